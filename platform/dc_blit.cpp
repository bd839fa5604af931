// Surfaces and bitmaps, and the block transfers between them.
#include "platform/dc_impl.h"

namespace plat {

// ---------------------------------------------------------------- surfaces

namespace {
// A non-finite ratio such as NaN or infinity falls back to 1.0. Any finite ratio is clamped into
// [kMinPixelRatio, kMaxPixelRatio].
double ValidRatio(double r) {
  return std::isfinite(r) ? std::clamp(r, kMinPixelRatio, kMaxPixelRatio) : 1.0;
}
// Physical side of a logical one; false when either is out of bounds.
bool PhysicalSide(LONG logical, double r, LONG* out) {
  if (logical < 0 || logical > kMaxSurfaceSide) return false;
  // A ratio of exactly 1 keeps the side exact. Other ratios round up, and the small epsilon stops
  // float noise just above an integer from adding a pixel. For example, 101 at 1.5 gives 151.5,
  // which becomes 152.
  const double p = r == 1.0 ? double(logical) : std::ceil(double(logical) * r - 1e-9);
  if (p > double(kMaxSurfaceSide)) return false;
  *out = LONG(p);
  return true;
}
// Both sides must map within bounds, and their product is checked in 64 bits against
// kMaxSurfacePixels. On failure the outputs may already be partly written.
bool SizeFits(LONG w, LONG h, double r, LONG* pw, LONG* ph) {
  return PhysicalSide(w, r, pw) && PhysicalSide(h, r, ph) &&
         std::int64_t(*pw) * std::int64_t(*ph) <= kMaxSurfacePixels;
}
}  // namespace

// The new buffer is built first and swapped in only on success. A false return, from bad sizes or
// a failed allocation, therefore leaves every member as it was. A successful call always ends any
// deferred fill.
bool Surface::Create(LONG lw, LONG lh, bool mono, std::uint32_t fill, double ratio) {
  ratio = ValidRatio(ratio);
  LONG w = 0, h = 0;
  if (!SizeFits(lw, lh, ratio, &w, &h)) return false;
  // Monochrome surfaces store only 0 or kMask, so any nonzero colour bits become kMask.
  if (mono) fill = (fill & raster::kMask) != 0 ? raster::kMask : 0;
  try {
    std::vector<std::uint32_t> px(std::size_t(w) * std::size_t(h), fill & raster::kMask);
    px_.swap(px);
  } catch (const std::bad_alloc&) {
    return false;
  }
  w_ = w;
  h_ = h;
  lw_ = lw;
  lh_ = lh;
  ratio_ = ratio;
  mono_ = mono;
  pending_ = false;
  return true;
}

// Materialises a deferred fill by allocating w_ × h_ pixels of pendingFill_. This const method
// mutates px_ and pending_.
void Surface::RealizeNow() const {
  px_.assign(std::size_t(w_) * std::size_t(h_), pendingFill_);
  pending_ = false;
}

bool Surface::Resize(LONG lw, LONG lh, std::uint32_t fill) {
  // The same logical size succeeds without touching pixels, ratio or mono state.
  if (lw == lw_ && lh == lh_) return true;
  LONG w = 0, h = 0;
  if (!SizeFits(lw, lh, ratio_, &w, &h)) return false;
  std::uint32_t value = fill & raster::kMask;
  if (mono_) value = value != 0 ? raster::kMask : 0;
  // There is nothing to keep if the surface is empty or is only a deferred fill of the same value.
  // In that case the buffer is released and the new size becomes a deferred fill. A zero-width or
  // zero-height result is left with no pending state.
  if (w_ == 0 || h_ == 0 || (pending_ && pendingFill_ == value)) {
    std::vector<std::uint32_t>().swap(px_);
    w_ = w;
    h_ = h;
    lw_ = lw;
    lh_ = lh;
    pending_ = w > 0 && h > 0;
    pendingFill_ = value;
    return true;
  }
  // Otherwise a full new surface filled with `fill` is built, and the overlapping top-left cw × ch
  // block of physical pixels is copied into it. If Create fails, this surface is unchanged.
  Surface n;
  if (!n.Create(lw, lh, mono_, fill, ratio_)) return false;
  const LONG cw = std::min(w, w_), ch = std::min(h, h_);
  for (LONG y = 0; y < ch; ++y) std::copy(row(y), row(y) + cw, n.row(y));
  *this = std::move(n);
  return true;
}

COLORREF Surface::GetPixel(LONG x, LONG y) const {
  // Coordinates outside the physical size give CLR_INVALID. A deferred surface answers with its
  // fill value without allocating.
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return CLR_INVALID;
  if (pending_) return ColorFromPixel(pendingFill_);
  return ColorFromPixel(row(y)[x]);
}

void Surface::Fill(std::uint32_t value) {
  if (mono_) value = (value & raster::kMask) != 0 ? raster::kMask : 0;
  // On a deferred surface only the pending value changes, so filling never forces an allocation.
  if (pending_) {
    pendingFill_ = value & raster::kMask;
    return;
  }
  std::fill(px_.begin(), px_.end(), value & raster::kMask);
}

// Area added by growing is filled white (0xFFFFFF).
bool WindowSurface::Resize(LONG w, LONG h) { return surface_.Resize(w, h, 0xFFFFFF); }

// Returns false when the validated ratio equals the current one or the empty surface cannot be
// created. Otherwise the contents are discarded: an empty surface at the new ratio is resized to
// the old logical size as a deferred white fill. If that Resize fails, the surface stays 0 × 0.
bool WindowSurface::SetRatio(double ratio) {
  ratio = ValidRatio(ratio);
  if (ratio == surface_.ratio()) return false;
  Surface n;
  if (!n.Create(0, 0, false, 0xFFFFFF, ratio)) return false;
  const LONG w = surface_.logicalWidth(), h = surface_.logicalHeight();
  surface_ = std::move(n);
  surface_.Resize(w, h, 0xFFFFFF);
  return true;
}

// Only total depths of 1, 24 or 32 bits are accepted, and the bitmap starts filled with 0. Source
// rows are padded to a multiple of 16 bits. For example, w = 10 at depth 24 is 240 bits, which
// gives (240 + 15) / 16 = 15 words, or 30 bytes per row.
HBITMAP CreateBitmap(LONG w, LONG h, UINT planes, UINT bitsPerPixel, const void* bits) {
  const UINT depth = planes * bitsPerPixel;
  if (planes == 0 || (depth != 1 && depth != 24 && depth != 32)) return nullptr;
  auto bmp = std::make_unique<Bitmap>();
  if (!bmp->surface().Create(w, h, depth == 1, 0)) return nullptr;
  if (bits != nullptr) {
    const auto* src = static_cast<const BYTE*>(bits);
    const std::size_t rowBytes = ((std::size_t(w) * depth + 15) / 16) * 2;
    Surface& s = bmp->surface();
    for (LONG y = 0; y < h; ++y) {
      const BYTE* r = src + rowBytes * std::size_t(y);
      std::uint32_t* d = s.row(y);
      for (LONG x = 0; x < w; ++x) {
        // At depth 1 the top bit of each byte is the leftmost pixel, and a set bit becomes kMask.
        // At depths 24 and 32 the first three bytes fill bits 0–7, 8–15 and 16–23, and the fourth
        // byte of a 32-bit pixel is dropped.
        if (depth == 1)
          d[x] = ((r[x >> 3] >> (7 - (x & 7))) & 1) ? raster::kMask : 0;
        else if (depth == 24)
          d[x] = std::uint32_t(r[3 * x]) | (std::uint32_t(r[3 * x + 1]) << 8) |
                 (std::uint32_t(r[3 * x + 2]) << 16);
        else
          d[x] = std::uint32_t(r[4 * x]) | (std::uint32_t(r[4 * x + 1]) << 8) |
                 (std::uint32_t(r[4 * x + 2]) << 16);
      }
    }
  }
  // The registry takes ownership of the released bitmap and supplies the handle.
  return GdiRegistry::Add(bmp.release());
}

HBITMAP CreateCompatibleBitmap(HDC dc, LONG w, LONG h) {
  // The result is monochrome only when dc is a memory DC whose selected bitmap is monochrome. A
  // null dc or a monochrome result uses ratio 1; otherwise the DC's pixel ratio is used.
  bool mono = false;
  if (dc != nullptr && dc->IsMemoryDC() && dc->GetCurrentBitmap() != nullptr)
    mono = dc->GetCurrentBitmap()->surface().mono();
  const double ratio = dc != nullptr && !mono ? dc->GetPixelRatio() : 1.0;
  // Ratio 1 reuses CreateBitmap without bits. Any other ratio builds a colour surface at that
  // ratio directly.
  if (ratio == 1.0) return CreateBitmap(w, h, 1, mono ? 1 : 32, nullptr);
  auto bmp = std::make_unique<Bitmap>();
  if (!bmp->surface().Create(w, h, false, 0, ratio)) return nullptr;
  return GdiRegistry::Add(bmp.release());
}

bool GetBitmapInfo(HBITMAP bmp, BITMAP* out) {
  // Fails for handles not in the registry, handles of another kind, or a null output.
  if (!GdiRegistry::Has(bmp) || bmp->kind() != GdiKind::Bitmap || out == nullptr) return false;
  out->bmType = 0;
  out->bmWidth = bmp->width();
  out->bmHeight = bmp->height();
  out->bmBitsPixel = WORD(bmp->bitsPixel());
  out->bmPlanes = 1;
  // Rows use the same 16-bit padding as CreateBitmap. The 64-bit product keeps width × depth from
  // overflowing.
  out->bmWidthBytes = LONG(((std::int64_t(bmp->width()) * bmp->bitsPixel() + 15) / 16) * 2);
  out->bmBits = nullptr;
  return true;
}

// ---------------------------------------------------------------- block transfers

std::uint32_t DcImpl::PatternAt(DC& dc, const Surface& s, LONG x, LONG y) {
  // With no brush or a BS_NULL brush the pattern is 0. Solid brushes give their colour mapped for
  // surface s. Hatched brushes pick the brush colour where the hatch bit at (x, y) is set, and the
  // DC background colour elsewhere.
  const Brush* b = dc.brush_;
  if (b == nullptr || b->style() == BS_NULL) return 0;
  if (b->style() == BS_SOLID) return MapColor(s, b->color());
  return HatchBit(b->hatch(), x, y) ? MapColor(s, b->color()) : MapColor(s, dc.bkColor_);
}

void DcImpl::SmoothCopy(Surface& d, const Surface& s, const Box& out, std::int64_t dx0, std::int64_t dy0,
                        std::int64_t w, std::int64_t h, std::int64_t sx0, std::int64_t sy0,
                        std::int64_t ws, std::int64_t hs) {
  // Taps are limited to source pixels that lie both inside the requested source rectangle and
  // inside the source surface.
  const std::int64_t lx = std::max<std::int64_t>(sx0, 0), hx = std::min<std::int64_t>(sx0 + ws, s.width()) - 1;
  const std::int64_t ly = std::max<std::int64_t>(sy0, 0), hy = std::min<std::int64_t>(sy0 + hs, s.height()) - 1;
  if (hx < lx || hy < ly) return;
  struct Tap {
    LONG a, b;
    unsigned f;  // weight of b in 256ths
  };
  // For each destination coordinate p, u is the source position of the pixel centre: a is its
  // floor and f its fraction in 256ths. Both taps are clamped into [lo, hi], so edge pixels
  // repeat. For example, with sn = 2, n = 4 and zero origins, p = 0 gives u = −0.25, so a = −1
  // clamps to 0 and b = 0. Then p = 1 gives u = 0.25, so a = 0, b = 1 and f = 64.
  auto taps = [](std::int64_t from, std::int64_t to, std::int64_t d0, std::int64_t n, std::int64_t s0,
                 std::int64_t sn, std::int64_t lo, std::int64_t hi) {
    std::vector<Tap> t;
    t.reserve(std::size_t(to - from));
    for (std::int64_t p = from; p < to; ++p) {
      const double u = double(s0) + (double(p - d0) + 0.5) * double(sn) / double(n) - 0.5;
      const double fl = std::floor(u);
      std::int64_t a = std::int64_t(fl);
      unsigned f = unsigned(std::lround((u - fl) * 256));
      // A fraction that rounds up to 256 moves to the next pixel with weight 0.
      if (f >= 256) ++a, f = 0;
      const std::int64_t b = std::clamp<std::int64_t>(a + 1, lo, hi);
      t.push_back({LONG(std::clamp<std::int64_t>(a, lo, hi)), LONG(b), f});
    }
    return t;
  };
  const std::vector<Tap> cols = taps(out.x0, out.x1, dx0, w, sx0, ws, lx, hx);
  const std::vector<Tap> rows = taps(out.y0, out.y1, dy0, h, sy0, hs, ly, hy);
  // Red and blue blend in one multiply because their 8-bit fields are 8 bits apart. The weights
  // sum to 256, so the largest product, 0xFF00FF00, still fits in 32 bits without carries between
  // fields. Only the 24 colour bits are produced.
  auto mix = [](std::uint32_t p, std::uint32_t q, unsigned f) {
    const std::uint32_t rb = (((p & 0xFF00FF) * (256 - f) + (q & 0xFF00FF) * f) >> 8) & 0xFF00FF;
    const std::uint32_t g = (((p & 0x00FF00) * (256 - f) + (q & 0x00FF00) * f) >> 8) & 0x00FF00;
    return rb | g;
  };
  for (std::size_t j = 0; j < rows.size(); ++j) {
    const Tap& r = rows[j];
    const std::uint32_t* ra = s.row(r.a);
    const std::uint32_t* rb = s.row(r.b);
    std::uint32_t* dst = d.row(LONG(out.y0 + std::int64_t(j))) + out.x0;
    for (std::size_t i = 0; i < cols.size(); ++i) {
      const Tap& c = cols[i];
      // Each output pixel is blended horizontally in the two source rows, and the two results are
      // then blended vertically.
      const std::uint32_t top = mix(ra[c.a] & raster::kMask, ra[c.b] & raster::kMask, c.f);
      const std::uint32_t bottom = mix(rb[c.a] & raster::kMask, rb[c.b] & raster::kMask, c.f);
      dst[i] = mix(top, bottom, r.f);
    }
  }
}

BOOL DcImpl::Blt(DC& dc, LONG x, LONG y, LONG w, LONG h, DC* src, LONG xs, LONG ys, LONG ws,
                 LONG hs, DWORD rop, bool stretch) {
  // t is the ternary raster-op truth table, indexed by P·4 + S·2 + D. Entries that differ only in
  // S are 2 apart and entries that differ only in P are 4 apart. So a mismatch under mask 0x33
  // means the result depends on the source, and one under mask 0x0F means it depends on the
  // pattern. For example, 0xCC uses the source but not the pattern.
  const unsigned t = (rop >> 16) & 0xFF;
  const bool usesSrc = (((t >> 2) ^ t) & 0x33) != 0;
  const bool usesPat = (((t >> 4) ^ t) & 0x0F) != 0;
  // An operation that needs a source fails without one. Empty sizes succeed without drawing.
  if (usesSrc && src == nullptr) return 0;
  if (w == 0 || h == 0) return 1;
  if (stretch && usesSrc && (ws == 0 || hs == 0)) return 1;
  if (!stretch) {
    ws = w;
    hs = h;
  }
  Surface& d = Target(dc);
  const Box box = ClipBox(dc);
  // destination rectangle in device units; sizes from here on are physical
  const P64 d0 = Dev(dc, x, y), d1 = Dev(dc, std::int64_t(x) + w, std::int64_t(y) + h);
  const std::int64_t dx0 = d0.x, dy0 = d0.y;
  const std::int64_t W = d1.x - d0.x, H = d1.y - d0.y;
  if (W == 0 || H == 0) return 1;
  // The normalised destination rectangle is intersected with the clip box. Touch is then given
  // only the visible part.
  std::int64_t rx0 = W > 0 ? dx0 : dx0 + W, rx1 = W > 0 ? dx0 + W : dx0;
  std::int64_t ry0 = H > 0 ? dy0 : dy0 + H, ry1 = H > 0 ? dy0 + H : dy0;
  rx0 = std::max<std::int64_t>(rx0, box.x0);
  ry0 = std::max<std::int64_t>(ry0, box.y0);
  rx1 = std::min<std::int64_t>(rx1, box.x1);
  ry1 = std::min<std::int64_t>(ry1, box.y1);
  if (rx1 <= rx0 || ry1 <= ry0) return 1;
  Touch(dc, box, rx0, ry0, rx1, ry1);
  // source in its device units; a copy when it is the destination itself
  const Surface* sp = nullptr;
  Surface copy;
  std::int64_t sx0 = 0, sy0 = 0, WS = W, HS = H;
  std::uint32_t srcBack = 0;
  bool smooth = false;
  if (usesSrc) {
    Surface& ss = Target(*src);
    // The source rectangle goes through the source DC's own mapping.
    const P64 s0 = Dev(*src, xs, ys), s1 = Dev(*src, std::int64_t(xs) + ws, std::int64_t(ys) + hs);
    sx0 = s0.x;
    sy0 = s0.y;
    WS = s1.x - s0.x;
    HS = s1.y - s0.y;
    if (WS == 0 || HS == 0) return 1;
    // Surfaces of different ratios: the source stretched onto the
    // destination, smoothed where a plain colour copy grows.
    if (WS != W || HS != H) {
      stretch = true;
      smooth = t == 0xCC && !ss.mono() && !d.mono() && Ratio(*src) < Ratio(dc) && W > 0 && H > 0 &&
               WS > 0 && HS > 0;
    }
    // The source DC's background colour decides which colour pixels become set when copying to a
    // monochrome surface.
    srcBack = PixelFromColor(src->bkColor_) & raster::kMask;
    sp = &ss;
    // When source and destination are one surface, reads come from a copy. Overlapping rectangles
    // therefore see the original pixels.
    if (&ss == &d) {
      copy = ss;
      sp = &copy;
    }
  }
  const bool dMono = d.mono();
  const bool sMono = sp != nullptr && sp->mono();
  const std::uint32_t fore = MapColor(d, dc.textColor_), back = MapColor(d, dc.bkColor_);
  // Monochrome to colour turns set pixels into the destination background colour and clear ones
  // into its text colour. Colour to monochrome sets only pixels equal to srcBack. All other pairs
  // pass through unchanged.
  auto convert = [&](std::uint32_t v) -> std::uint32_t {
    if (sMono && !dMono) return v != 0 ? back : fore;
    if (!sMono && dMono) return v == srcBack ? raster::kMask : 0;
    return v;
  };
  // source coordinate of a destination pixel: floor(s0 + (2 (p - d0) + 1) ws / (2 w))
  auto mapX = [&](std::int64_t px) {
    // The floor is computed exactly in 128-bit integers, with the sign moved onto the numerator so
    // the divisor is positive. For example, with W = 4, WS = 2 and zero origins, pixels 0 to 3 map
    // to 0, 0, 1, 1. A negative W walks the source backwards.
    if (!stretch) return sx0 + (px - dx0);
    const __int128 num = __int128(2 * (px - dx0) + 1) * WS;
    const __int128 den = __int128(2) * W;
    return std::int64_t(sx0 + raster::detail::FloorDiv128(den < 0 ? -num : num,
                                                           den < 0 ? -den : den));
  };
  auto mapY = [&](std::int64_t py) {
    if (!stretch) return sy0 + (py - dy0);
    const __int128 num = __int128(2 * (py - dy0) + 1) * HS;
    const __int128 den = __int128(2) * H;
    return std::int64_t(sy0 + raster::detail::FloorDiv128(den < 0 ? -num : num,
                                                           den < 0 ? -den : den));
  };
  // A plain copy between surfaces of one kind: the columns whose source
  // pixel exists, row by row.
  if (t == 0xCC && !stretch && sMono == dMono) {
    // The columns [a, b) are the clipped ones whose source column sx0 + (px − dx0) falls inside
    // the source width. Rows outside the source are skipped, and the destination keeps its pixels
    // there.
    const std::int64_t a = std::max(rx0, dx0 - sx0), b = std::min(rx1, dx0 - sx0 + sp->width());
    if (b <= a) return 1;
    for (std::int64_t py = ry0; py < ry1; ++py) {
      const std::int64_t sy = sy0 + (py - dy0);
      if (sy < 0 || sy >= sp->height()) continue;
      std::uint32_t* dst = d.row(LONG(py)) + a;
      const std::uint32_t* src = sp->row(LONG(sy)) + (sx0 + a - dx0);
      for (std::int64_t k = 0; k < b - a; ++k) dst[k] = src[k] & raster::kMask;
    }
    return 1;
  }
  if (smooth) {
    SmoothCopy(d, *sp, {LONG(rx0), LONG(ry0), LONG(rx1), LONG(ry1)}, dx0, dy0, W, H, sx0, sy0, WS, HS);
    return 1;
  }
  // Source columns are computed once per destination column and reused for every row.
  std::vector<std::int64_t> colMap;
  if (usesSrc) {
    colMap.resize(std::size_t(rx1 - rx0));
    for (std::int64_t px = rx0; px < rx1; ++px) colMap[std::size_t(px - rx0)] = mapX(px);
  }
  for (std::int64_t py = ry0; py < ry1; ++py) {
    std::uint32_t* drow = d.row(LONG(py));
    const std::uint32_t* srow = nullptr;
    if (usesSrc) {
      const std::int64_t sy = mapY(py);
      // Destination pixels whose mapped source row or column lies outside the source are left
      // untouched.
      if (sy < 0 || sy >= sp->height()) continue;
      srow = sp->row(LONG(sy));
    }
    for (std::int64_t px = rx0; px < rx1; ++px) {
      std::uint32_t S = 0;
      if (usesSrc) {
        const std::int64_t sx = colMap[std::size_t(px - rx0)];
        if (sx < 0 || sx >= sp->width()) continue;
        S = convert(srow[sx]);
      }
      const std::uint32_t P = usesPat ? PatternAt(dc, d, LONG(px), LONG(py)) : 0;
      std::uint32_t& D = drow[px];
      std::uint32_t v;
      // Common operations are computed directly and any other code goes through Rop3. Every result
      // is masked to the colour bits.
      switch (t) {
        case 0xCC: v = S; break;
        case 0x66: v = S ^ D; break;
        case 0x88: v = S & D; break;
        case 0xEE: v = S | D; break;
        case 0xF0: v = P; break;
        default: v = raster::Rop3(t, P, S, D); break;
      }
      D = v & raster::kMask;
    }
  }
  return 1;
}

BOOL DC::BitBlt(LONG x, LONG y, LONG w, LONG h, DC* src, LONG xs, LONG ys, DWORD rop) {
  // The call is recorded before the negative-size check, so rejected calls are recorded too.
  DcImpl::Record(*this, "BitBlt", {{x, y}, {w, h}, {xs, ys}}, rop);
  if (w < 0 || h < 0) return 0;
  return DcImpl::Blt(*this, x, y, w, h, src, xs, ys, w, h, rop, false);
}

BOOL DC::StretchBlt(LONG x, LONG y, LONG w, LONG h, DC* src, LONG xs, LONG ys, LONG ws, LONG hs,
                    DWORD rop) {
  DcImpl::Record(*this, "StretchBlt", {{x, y}, {w, h}, {xs, ys}, {ws, hs}}, rop);
  // Negative sizes are allowed here and mirror through the signed extents.
  return DcImpl::Blt(*this, x, y, w, h, src, xs, ys, ws, hs, rop, true);
}

BOOL DC::PatBlt(LONG x, LONG y, LONG w, LONG h, DWORD rop) {
  DcImpl::Record(*this, "PatBlt", {{x, y}, {w, h}}, rop);
  const unsigned t = (rop >> 16) & 0xFF;
  // Operations that read a source are refused. Blt then runs with no source, and the source
  // extents are unused.
  if ((((t >> 2) ^ t) & 0x33) != 0) return 0;  // uses a source
  return DcImpl::Blt(*this, x, y, w, h, nullptr, 0, 0, w, h, rop, true);
}

}  // namespace plat
