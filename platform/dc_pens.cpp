// Pens and lines: thin and wide strokes, dash patterns, kept strokes, and the
// line-drawing calls.
#include <bit>

#include "platform/dc_impl.h"

namespace plat {

// Draws a one-pixel line from a toward b in device pixels, leaving out b itself, with the pen's
// colour and the DC's ROP2. Styles outside PS_DASH..PS_DASHDOTDOT draw solid. Dashed styles take
// their pattern phase from styleState_ and store the phase they end on back into it.
void DcImpl::ThinLine(DC& dc, P64 a, P64 b) {
  Surface& s = Target(dc);
  const Box box = ClipBox(dc);
  const std::uint32_t pc = MapColor(s, dc.pen_->color());
  const raster::SpanFn fn = raster::SpanFor(dc.rop2_);
  const int style = dc.pen_->style();
  a = {ClampCoord(a.x), ClampCoord(a.y)};
  b = {ClampCoord(b.x), ClampCoord(b.y)};
  // Marks the unclipped bounding box of both endpoints as touched. The +1 makes the right and
  // bottom edges exclusive, so a zero-length line still marks its one pixel.
  Touch(dc, box, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1);
  if (style < PS_DASH || style > PS_DASHDOTDOT) {
    // Horizontal solid line: one span. With an empty clip box it falls through to the general
    // path, where nothing is inside.
    if (a.y == b.y && !box.empty()) {
      if (a.y < box.y0 || a.y >= box.y1) return;
      // Left to right the span is a.x..b.x-1. Right to left it shifts by one so that a is still
      // drawn and b is not. For example, a.x=10 and b.x=4 give x0=5 and x1=11, which is pixels 5
      // to 10.
      std::int64_t x0 = a.x, x1 = b.x;  // [x0, x1) or (x1, x0]
      if (x1 < x0) {
        const std::int64_t t = x0;
        x0 = x1 + 1;
        x1 = t + 1;
      }
      x0 = std::max<std::int64_t>(x0, box.x0);
      x1 = std::min<std::int64_t>(x1, box.x1);
      // A zero-length line gives x1 == x0 and draws nothing.
      if (x1 > x0) fn(s.row(LONG(a.y)) + x0, x1 - x0, pc);
      return;
    }
    std::uint32_t* const px = s.data();
    const std::size_t w = std::size_t(s.width());
    auto inside = [&](const P64& p) { return p.x >= box.x0 && p.x < box.x1 && p.y >= box.y0 && p.y < box.y1; };
    // WithRop2 hands in an op whose type carries the ROP2 index as a compile-time value. This
    // instantiates the pixel writer once per operation, and plain copy becomes a bare store.
    raster::WithRop2(dc.rop2_, [&](auto op) {
      constexpr int T = decltype(op)::value;
      if (inside(a) && inside(b)) {
        // So is every pixel between: the pixels RasterLine sets, by a
        // pointer stepped along the major axis and across on each carry.
        const std::int64_t dx = b.x - a.x, dy = b.y - a.y;
        const std::int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
        const bool xmajor = adx >= ady;
        // Integer line stepping: r starts at half of mod and gains twice the minor delta per step,
        // and a carry moves one pixel across. For a=(0,0) and b=(4,1): n=4, step=2, mod=8. The
        // pixels set are (0,0), (1,0), then the carry at r=8 gives (2,1) and (3,1); b is excluded.
        const std::int64_t n = xmajor ? adx : ady, step = 2 * (xmajor ? ady : adx), mod = 2 * n;
        // A move of one row is w pixels in this layout.
        const std::ptrdiff_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -std::ptrdiff_t(w) : std::ptrdiff_t(w);
        const std::ptrdiff_t major = xmajor ? sx : sy, minor = xmajor ? sy : sx;
        std::uint32_t* d = px + std::size_t(a.y) * w + std::size_t(a.x);
        std::int64_t r = n;
        for (std::int64_t i = 0; i < n; ++i) {
          if constexpr (T == R2_COPYPEN - 1)
            *d = pc;
          else
            raster::Span<T>(d, 1, pc);
          d += major;
          r += step;
          if (r >= mod) {
            r -= mod;
            d += minor;
          }
        }
        return;
      }
      // At least one endpoint lies outside the box, so RasterLine clips against the box and
      // reports each pixel it keeps.
      raster::RasterLine(a.x, a.y, b.x, b.y, box.x0, box.y0, box.x1, box.y1,
                         [&](LONG x, LONG y, std::int64_t) {
                           raster::Span<T>(px + std::size_t(y) * w + std::size_t(x), 1, pc);
                         });
    });
    return;
  }
  const Dash dash = DashFor(style);
  // The segment's step count advances the pattern, so the next connected line continues the dash
  // where this one stopped.
  const std::int64_t n = raster::LineSteps(a.x, a.y, b.x, b.y);
  const bool opaque = dc.bkMode_ == OPAQUE;
  const std::uint32_t bc = MapColor(s, dc.bkColor_);
  const std::int64_t st = dc.styleState_;
  raster::RasterLine(a.x, a.y, b.x, b.y, box.x0, box.y0, box.x1, box.y1,
                     [&](LONG x, LONG y, std::int64_t i) {
                       // On-pixels take the pen colour. Off-pixels take the background colour only
                       // in OPAQUE mode and are otherwise left untouched.
                       if (dash.on[std::size_t((st + i) % dash.period)])
                         fn(s.row(y) + x, 1, pc);
                       else if (opaque)
                         fn(s.row(y) + x, 1, bc);
                     });
  dc.styleState_ = int((st + n) % dash.period);
}

// Collects pixels instead of drawing them. Pen pixels go into on, and dash-gap pixels go into gap
// only in OPAQUE mode. Each figure's segments run between consecutive points, and closed figures
// add a segment back to the first point. The dash phase carries from segment to segment and from
// figure to figure through styleState_.
void DcImpl::ThinStrokeSets(DC& dc, const std::vector<std::vector<P64>>& figs,
                            const std::vector<bool>& closed, RunSet& on, RunSet& gap) {
  const Box box = ClipBox(dc);
  const Dash dash = DashFor(dc.pen_->style());
  const bool opaque = dc.bkMode_ == OPAQUE;
  on.Bound(box.x0, box.y0, box.x1, box.y1);
  gap.Bound(box.x0, box.y0, box.x1, box.y1);
  for (std::size_t f = 0; f < figs.size(); ++f) {
    const auto& pts = figs[f];
    const std::size_t n = pts.size();
    if (n == 0) continue;
    // An open single-point figure has no segments and draws nothing.
    const std::size_t segs = closed[f] ? n : n - 1;
    if (n == 1 && closed[f]) {
      // a single point closed figure: one pixel
      if (pts[0].x >= box.x0 && pts[0].x < box.x1 && pts[0].y >= box.y0 && pts[0].y < box.y1)
        on.AddPixel(LONG(pts[0].x), LONG(pts[0].y));
      continue;
    }
    // A solid pen's pixels form a set: a segment just drawn again (a dense
    // zigzag between the same pixels) adds nothing.
    const bool dedupe = dash.period == 0 && segs > 4096;
    if (dash.period == 0 && !dedupe) {
      // Solid: every pixel of every segment, the pen's; a step of one pixel
      // (as along a curve's pixel chain) its first pixel.
      auto put = [&](LONG x, LONG y, std::int64_t) { on.AddPixel(x, y); };
      // Bounding box of the raw, unclamped points. If it fits in the clip box, the figure skips
      // clamping and the per-point inside test.
      std::int64_t x0 = pts[0].x, y0 = pts[0].y, x1 = x0, y1 = y0;
      for (const P64& p : pts) {
        x0 = p.x < x0 ? p.x : x0, x1 = x1 < p.x ? p.x : x1;
        y0 = p.y < y0 ? p.y : y0, y1 = y1 < p.y ? p.y : y1;
      }
      if (x0 >= box.x0 && x1 < box.x1 && y0 >= box.y0 && y1 < box.y1) {
        // All in the clip box (within the clamp): as below without clamping
        // or asking of each point.
        P64 a = pts[0];
        for (std::size_t i = 0; i < segs; ++i) {
          // For a closed figure, the last segment wraps to pts[0].
          const P64& b = pts[i + 1 == n ? 0 : i + 1];
          const std::int64_t dx = b.x - a.x, dy = b.y - a.y;
          // A step of at most one pixel per axis adds only its start pixel; its end arrives as the
          // next segment's start. A repeated point adds nothing.
          if (dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1) {
            if (dx != 0 || dy != 0) on.AddPixel(LONG(a.x), LONG(a.y));
          } else if (!ShortSegment(a, b, box, put)) {
            raster::RasterLine(a.x, a.y, b.x, b.y, box.x0, box.y0, box.x1, box.y1, put);
          }
          a = b;
        }
        continue;
      }
      // Clamped points can still lie outside the box, so each single-step pixel here checks the
      // box itself.
      P64 a{ClampCoord(pts[0].x), ClampCoord(pts[0].y)};
      for (std::size_t i = 0; i < segs; ++i) {
        const P64& q = pts[i + 1 == n ? 0 : i + 1];
        const P64 b{ClampCoord(q.x), ClampCoord(q.y)};
        const std::int64_t dx = b.x - a.x, dy = b.y - a.y;
        if (dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1) {
          if ((dx != 0 || dy != 0) && a.x >= box.x0 && a.x < box.x1 && a.y >= box.y0 && a.y < box.y1)
            on.AddPixel(LONG(a.x), LONG(a.y));
        } else if (!ShortSegment(a, b, box, put)) {
          raster::RasterLine(a.x, a.y, b.x, b.y, box.x0, box.y0, box.x1, box.y1, put);
        }
        a = b;
      }
      continue;
    }
    // Ring of the last four segments drawn, indexed by drawn % 4. A segment equal to any of them
    // is skipped. This happens only for solid pens, so no dash phase is lost.
    std::array<std::array<std::int64_t, 4>, 4> recent{};
    std::size_t drawn = 0;
    for (std::size_t i = 0; i < segs; ++i) {
      P64 a = pts[i], b = pts[(i + 1) % n];
      a = {ClampCoord(a.x), ClampCoord(a.y)};
      b = {ClampCoord(b.x), ClampCoord(b.y)};
      if (dedupe) {
        const std::array<std::int64_t, 4> seg{a.x, a.y, b.x, b.y};
        bool again = false;
        // The r < drawn bound keeps unfilled slots out of the comparison while fewer than four
        // segments are recorded.
        for (std::size_t r = 0; r < 4 && r < drawn && !again; ++r) again = recent[r] == seg;
        if (again) continue;
        recent[drawn++ % 4] = seg;
      }
      const std::int64_t steps = raster::LineSteps(a.x, a.y, b.x, b.y);
      // k counts steps within this segment, so (st + k) gives the pattern position along the whole
      // figure.
      const std::int64_t st = dc.styleState_;
      SegmentPixels(a, b, steps, box, [&](LONG x, LONG y, std::int64_t k) {
        if (dash.period == 0 || dash.on[std::size_t((st + k) % dash.period)])
          on.AddPixel(x, y);
        else if (opaque)
          gap.AddPixel(x, y);
      });
      if (dash.period != 0) dc.styleState_ = int((st + steps) % dash.period);
    }
  }
  // After normalizing, gap loses every pixel that is also in on, so where ink and gap overlap the
  // ink wins.
  on.Normalize();
  gap.Normalize();
  gap.Subtract(on);
}

// Draws thin solid outlines straight onto the surface as a plain copy of the pen colour. ROP2 and
// dash style play no part. Because every store writes the same value, a pixel reached twice needs
// no deduplication.
void DcImpl::ThinSolidStrokes(DC& dc, const std::vector<std::vector<P64>>& figs,
                              const std::vector<bool>& closed) {
  const Box box = ClipBox(dc);
  TouchFigures(dc, box, figs, 1);
  Surface& s = Target(dc);
  const std::uint32_t pc = MapColor(s, dc.pen_->color());
  std::uint32_t* const px = s.data();
  const std::size_t w = std::size_t(s.width());
  auto set = [&](LONG x, LONG y, std::int64_t) {
    raster::Span<R2_COPYPEN - 1>(px + std::size_t(y) * w + std::size_t(x), 1, pc);
  };
  for (std::size_t f = 0; f < figs.size(); ++f) {
    const auto& pts = figs[f];
    const std::size_t n = pts.size();
    if (n == 0) continue;
    if (n == 1 && closed[f]) {
      if (pts[0].x >= box.x0 && pts[0].x < box.x1 && pts[0].y >= box.y0 && pts[0].y < box.y1)
        set(LONG(pts[0].x), LONG(pts[0].y), 0);
      continue;
    }
    const std::size_t segs = closed[f] ? n : n - 1;
    for (std::size_t i = 0; i < segs; ++i) {
      P64 a = pts[i], b = pts[(i + 1) % n];
      a = {ClampCoord(a.x), ClampCoord(a.y)};
      b = {ClampCoord(b.x), ClampCoord(b.y)};
      SegmentPixels(a, b, raster::LineSteps(a.x, a.y, b.x, b.y), box, set);
    }
  }
}

// Builds a wide pen's pixels as a filled union of polygons. There is a disc around every point,
// giving round joins and ends, and a rectangle of the pen's width along each segment. All polygons
// are filled in one pass into on.
void DcImpl::WideStrokeSet(DC& dc, const std::vector<std::vector<P64>>& figs,
                           const std::vector<bool>& closed, RunSet& on) {
  const Box box = ClipBox(dc);
  const double half = PenWidth(dc) / 2.0;
  std::vector<std::vector<PointF>> polys;
  // The shoelace sum is twice the signed area. Negative polygons are reversed so that every piece
  // winds the same way and overlapping pieces do not cancel each other.
  auto orient = [](std::vector<PointF>& p) {
    double a = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
      const PointF& u = p[i];
      const PointF& v = p[(i + 1) % p.size()];
      a += double(u.x) * v.y - double(v.x) * u.y;
    }
    if (a < 0) std::reverse(p.begin(), p.end());
  };
  // The vertex count grows with the radius within 8 to 64. Width 5 gives half 2.5 and 18 vertices.
  // Width 30 gives 68, which is capped at 64.
  const int k = std::clamp(int(half * 4) + 8, 8, 64);
  auto disc = [&](double cx, double cy) {
    std::vector<PointF> c;
    for (int i = 0; i < k; ++i) {
      const double t = 2 * M_PI * i / k;
      c.push_back({float(cx + half * std::cos(t)), float(cy + half * std::sin(t))});
    }
    orient(c);
    polys.push_back(std::move(c));
  };
  for (std::size_t f = 0; f < figs.size(); ++f) {
    const auto& pts = figs[f];
    const std::size_t n = pts.size();
    if (n == 0) continue;
    for (const P64& p : pts) disc(double(ClampCoord(p.x)), double(ClampCoord(p.y)));
    const std::size_t segs = closed[f] ? n : n - 1;
    // A closed single-point figure would only form a zero-length segment, so it gets just its
    // disc.
    for (std::size_t i = 0; i < segs && n > 1; ++i) {
      const double ax = double(ClampCoord(pts[i].x)), ay = double(ClampCoord(pts[i].y));
      const double bx = double(ClampCoord(pts[(i + 1) % n].x)),
                   by = double(ClampCoord(pts[(i + 1) % n].y));
      const double dx = bx - ax, dy = by - ay, len = std::sqrt(dx * dx + dy * dy);
      // A repeated point has no direction; its disc already covers it.
      if (len == 0) continue;
      // The unit normal scaled to half the width. For a segment from (0,0) to (10,0) with half 2,
      // the offset is (0,2), so the rectangle spans y from -2 to 2.
      const double nx = -dy / len * half, ny = dx / len * half;
      std::vector<PointF> q{{float(ax + nx), float(ay + ny)},
                            {float(bx + nx), float(by + ny)},
                            {float(bx - nx), float(by - ny)},
                            {float(ax - nx), float(ay - ny)}};
      orient(q);
      polys.push_back(std::move(q));
    }
  }
  std::vector<raster::FillPoly> fp;
  // fp points into polys' buffers, so polys must stay unchanged until FillPolygons returns.
  for (const auto& p : polys) fp.push_back({p.data(), int(p.size())});
  raster::FillPolygons(fp, true, box.x0, box.y0, box.x1, box.y1,
                       [&](LONG y, LONG x0, LONG x1) { on.AddRun(y, x0, x1); });
  on.Normalize();
}

// Gathers every piece of DC state that a kept stroke's pixel runs depend on, and replay requires
// an equal key. Pen colour and ROP2 are not part of it, because StrokeKept applies the current
// ones when it draws.
KeptStroke::Key DcImpl::KeyOf(DC& dc) {
  Surface& s = Target(dc);
  KeptStroke::Key k;
  k.width = s.width();
  k.height = s.height();
  k.clipped = dc.clipped_;
  // The clip rectangle is copied only when clipping is on, so unclipped keys compare with the
  // default clip.
  if (dc.clipped_) k.clip = dc.clip_;
  k.org = dc.org_;
  k.ratio = Ratio(dc);
  k.penStyle = dc.pen_ ? dc.pen_->style() : PS_NULL;
  k.penWidth = dc.pen_ ? dc.pen_->width() : 0;
  return k;
}

// Returns true when the pen and brush lay down one identical ink. That needs a thin solid pen, a
// solid brush, equal mapped colours, and a ROP2 that inverts none of the colour's bits under
// kMask.
bool DcImpl::OneInk(DC& dc) {
  if (PenNull(dc) || BrushNull(dc) || dc.pen_->width() > 1 || dc.brush_->style() != BS_SOLID) return false;
  if (DashFor(dc.pen_->style()).period != 0) return false;
  const Surface& s = Target(dc);
  const std::uint32_t p = MapColor(s, dc.pen_->color());
  if (p != MapColor(s, dc.brush_->color())) return false;
  // t is the ROP2's truth table: bit (2·pen + dst) gives the result for that pen bit and
  // destination bit. Out-of-range codes count as copy.
  const int t = (dc.rop2_ < R2_BLACK || dc.rop2_ > R2_WHITE ? R2_COPYPEN : dc.rop2_) - 1;
  std::uint32_t flipped = 0;  // bits the operation inverts
  // A pen bit of 1 that turns 0 into 1 and 1 into 0 inverts. For example, R2_XORPEN (t=6) flips
  // exactly the bits set in p, so it passes only when p has none under kMask.
  if ((t & 4) != 0 && (t & 8) == 0) flipped |= p;
  if ((t & 1) != 0 && (t & 2) == 0) flipped |= ~p;
  return (flipped & raster::kMask) == 0;
}

// Draws thin solid outlines of every figure with the DC's ROP2. It uses the same clipping,
// single-step and horizontal-span rules as the solid path of ThinLine and ThinStrokeSets.
void DcImpl::ThinOutline(DC& dc, const std::vector<std::vector<P64>>& figs, const std::vector<bool>& closed) {
  Surface& s = Target(dc);
  const Box box = ClipBox(dc);
  TouchFigures(dc, box, figs, 1);
  const std::uint32_t pc = MapColor(s, dc.pen_->color());
  auto inside = [&](const P64& p) { return p.x >= box.x0 && p.x < box.x1 && p.y >= box.y0 && p.y < box.y1; };
  raster::WithRop2(dc.rop2_, [&](auto op) {
    constexpr int T = decltype(op)::value;
    auto put = [&](LONG x, LONG y) {
      std::uint32_t* const d = s.row(y) + x;
      if constexpr (T == R2_COPYPEN - 1)
        *d = pc;
      else
        raster::Span<T>(d, 1, pc);
    };
    for (std::size_t f = 0; f < figs.size(); ++f) {
      const auto& pts = figs[f];
      const std::size_t n = pts.size();
      if (n == 0) continue;
      if (n == 1 && closed[f]) {
        if (inside(pts[0])) put(LONG(pts[0].x), LONG(pts[0].y));
        continue;
      }
      const std::size_t segs = closed[f] ? n : n - 1;
      for (std::size_t i = 0; i < segs; ++i) {
        const P64 a{ClampCoord(pts[i].x), ClampCoord(pts[i].y)};
        const P64 b{ClampCoord(pts[i + 1 == n ? 0 : i + 1].x), ClampCoord(pts[i + 1 == n ? 0 : i + 1].y)};
        const std::int64_t dx = b.x - a.x, dy = b.y - a.y;
        if (dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1) {
          // One step (or none): its first pixel.
          if ((dx != 0 || dy != 0) && inside(a)) put(LONG(a.x), LONG(a.y));
          continue;
        }
        if (dy == 0) {
          if (a.y < box.y0 || a.y >= box.y1) continue;
          // Same end convention as ThinLine: a is drawn and b is not, in either direction.
          std::int64_t x0 = a.x, x1 = b.x;  // [x0, x1) or (x1, x0]
          if (x1 < x0) {
            x0 = b.x + 1;
            x1 = a.x + 1;
          }
          x0 = std::max<std::int64_t>(x0, box.x0);
          x1 = std::min<std::int64_t>(x1, box.x1);
          if (x1 > x0) raster::Span<T>(s.row(LONG(a.y)) + x0, x1 - x0, pc);
          continue;
        }
        raster::RasterLine(a.x, a.y, b.x, b.y, box.x0, box.y0, box.x1, box.y1,
                           [&](LONG x, LONG y, std::int64_t) { put(x, y); });
      }
    }
  });
}

// Wide pens go through DrawFigures as one open figure. Thin pens draw segment by segment through
// ThinLine, so the dash phase flows along the polyline. Fewer than two points draw nothing.
void DcImpl::DrawOpen(DC& dc, const std::vector<P64>& pts) {
  if (PenNull(dc) || pts.size() < 2) return;
  if (dc.pen_->width() > 1) {
    DrawFigures(dc, {pts}, {false}, nullptr, ALTERNATE);
    return;
  }
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) ThinLine(dc, pts[i], pts[i + 1]);
}

// Decides whether a kept stroke may later be replayed at an offset. Only thin pens qualify. It
// takes the bounding box of all figure points and of every curve's four control points, which
// bound the curve. A curve for which LongLegs holds leaves it unmovable.
void DcImpl::MarkMovable(DC& dc, const PathData& path, KeptStroke& keep) {
  keep.movable_ = false;
  if (dc.pen_->width() > 1) return;
  // An empty path leaves x0 above x1, which MarkMovableIn rejects.
  std::int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
  auto add = [&](std::int64_t x, std::int64_t y) {
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  };
  for (const PathData::Fig& f : path.figs) {
    if (!f.pts.empty()) {
      // The figure's points are whole numbers in floats: their box, then
      // converted once (truncation keeps order).
      float fx0 = f.pts[0].x, fy0 = f.pts[0].y, fx1 = fx0, fy1 = fy0;
      for (const PointF& p : f.pts) {
        fx0 = p.x < fx0 ? p.x : fx0, fx1 = fx1 < p.x ? p.x : fx1;
        fy0 = p.y < fy0 ? p.y : fy0, fy1 = fy1 < p.y ? p.y : fy1;
      }
      add(std::int64_t(fx0), std::int64_t(fy0));
      add(std::int64_t(fx1), std::int64_t(fy1));
    }
    for (const PathData::Curve& c : f.curves) {
      for (int i = 0; i < 8; i += 2) add(c.pts[i], c.pts[i + 1]);
      if (LongLegs(c.pts)) return;
    }
  }
  MarkMovableIn(dc, x0, y0, x1, y1, path, keep);
}

void DcImpl::MarkMovableIn(DC& dc, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                           const PathData& path, KeptStroke& keep) {
  keep.movable_ = false;
  // The box must be non-negative and below kMaxMovableExtent, otherwise the stroke stays
  // unmovable.
  if (x1 < x0 || x0 < 0 || y0 < 0 || x1 >= kMaxMovableExtent || y1 >= kMaxMovableExtent) return;
  // The reach widens the point box by 2 pixels on the left and top and 3 on the right and bottom
  // (exclusive). Points spanning x 10..20 give left 8 and right 23.
  keep.reach_ = {LONG(x0 - 2), LONG(y0 - 2), LONG(x1 + 3), LONG(y1 + 3)};
  // Moves stay in the clip box: past kMovableExtent only where it reaches.
  const Box box = ClipBox(dc);
  const LONG far = std::max({box.x1, box.y1, keep.reach_.right, keep.reach_.bottom});
  // MovableExtent is computed only when the clip box or reach passes kMovableExtent.
  keep.extent_ = far <= kMovableExtent ? kMovableExtent : MovableExtent(path, far);
  keep.movable_ = Movable(dc, keep.reach_, keep.extent_);
}

LONG DcImpl::MovableExtent(const PathData& path, LONG limit) {
  // A sample is N / m^3 exactly, N an integer: the weights below sum to m^3.
  // One short of a half by a / (2 m^3) rounds as it should below 2^k where
  // a 2^(24 - k) > m^3 (half a float's spacing below 2^k is 2^(k - 25)); the
  // double sums' error is far below that margin for these m. Only a curve of
  // m^3 >= 2^(24 - want) can hold a sample that fails below 2^want.
  const int want = std::bit_width(std::uint32_t(std::min(limit, kMaxMovableExtent) - 1));
  const std::int64_t few = std::int64_t(1) << (24 - want);
  int k = want;
  for (const PathData::Fig& f : path.figs) {
    for (const PathData::Curve& c : f.curves) {
      const std::array<std::int64_t, 8>& p = c.pts;
      const int m = BezierSteps({float(p[0]), float(p[1])}, {float(p[2]), float(p[3])}, {float(p[4]), float(p[5])},
                                {float(p[6]), float(p[7])});
      const std::int64_t cube = std::int64_t(m) * m * m;
      if (cube < few) continue;
      auto check = [&](std::int64_t n) {
        const std::int64_t r = n % cube;
        if (2 * r >= cube) return;  // a half or past it rounds up either way
        // The fewest doublings s of a = cube - 2r past cube: k = 24 - s at most.
        const std::int64_t a = cube - 2 * r;
        int s = 0;
        while ((a << s) <= cube) ++s;
        k = std::min(k, 24 - s);
      };
      // Interior samples only; the endpoints at i=0 and i=m are the integer control points
      // themselves.
      for (std::int64_t i = 1; i < m; ++i) {
        const std::int64_t u = m - i;
        const std::int64_t w0 = u * u * u, w1 = 3 * u * u * i, w2 = 3 * u * i * i, w3 = i * i * i;
        check(w0 * p[0] + w1 * p[2] + w2 * p[4] + w3 * p[6]);
        check(w0 * p[1] + w1 * p[3] + w2 * p[5] + w3 * p[7]);
      }
      if (k <= 12) return kMovableExtent;
    }
  }
  return LONG(1) << k;
}

// True when the moved reach lies inside the clip box and inside 0..extent on both axes.
bool DcImpl::Movable(DC& dc, const RECT& reach, LONG extent) {
  const Box box = ClipBox(dc);
  return reach.left >= box.x0 && reach.top >= box.y0 && reach.right <= box.x1 && reach.bottom <= box.y1 &&
         reach.left >= 0 && reach.top >= 0 && reach.right <= extent && reach.bottom <= extent;
}

POINT DC::MoveTo(LONG x, LONG y) {
  if (recording_) DcImpl::Record(*this, "MoveTo", {{x, y}});
  const POINT prev = cur_;
  cur_ = {x, y};
  // A new start point restarts the dash pattern.
  styleState_ = 0;
  if (DcImpl::Building(*this)) DcImpl::PathMove(*this, DcImpl::Dev(*this, x, y));
  return prev;
}

BOOL DC::LineTo(LONG x, LONG y) {
  // cur_ moves to (x, y) even with a null pen, and the call always reports success.
  if (recording_) DcImpl::Record(*this, "LineTo", {{x, y}});
  if (DcImpl::Building(*this)) {
    DcImpl::PathAdd(*this, DcImpl::Dev(*this, x, y));
  } else if (!DcImpl::PenNull(*this)) {
    if (pen_->width() > 1)
      DcImpl::DrawOpen(*this, {DcImpl::Dev(*this, cur_.x, cur_.y), DcImpl::Dev(*this, x, y)});
    else
      DcImpl::ThinLine(*this, DcImpl::Dev(*this, cur_.x, cur_.y), DcImpl::Dev(*this, x, y));
  }
  cur_ = {x, y};
  return 1;
}

BOOL DC::Polyline(const POINT* pts, int count) {
  // Returns before recording, so rejected calls leave no record.
  if (pts == nullptr || count < 2) return 0;
  if (recording_) DcImpl::Record(*this, "Polyline", DcImpl::Pts(pts, count));
  if (DcImpl::Building(*this)) {
    // Each call opens a new figure at the first point. Unlike PolylineTo, cur_ is left unchanged.
    DcImpl::PathMove(*this, DcImpl::Dev(*this, pts[0].x, pts[0].y));
    for (int i = 1; i < count; ++i) DcImpl::PathAdd(*this, DcImpl::Dev(*this, pts[i].x, pts[i].y));
    return 1;
  }
  std::vector<P64> p;
  for (int i = 0; i < count; ++i) p.push_back(DcImpl::Dev(*this, pts[i].x, pts[i].y));
  // Each polyline starts its dash pattern afresh.
  styleState_ = 0;
  DcImpl::DrawOpen(*this, p);
  return 1;
}

BOOL DC::PolylineTo(const POINT* pts, int count) {
  if (pts == nullptr || count < 1) return 0;
  if (recording_) DcImpl::Record(*this, "PolylineTo", DcImpl::Pts(pts, count));
  if (DcImpl::Building(*this)) {
    // Into the one open figure, as PathAdd point by point.
    std::vector<PointF>& fig = DcImpl::Figure(*this).pts;
    // Room for a glyph contour's worth at once, then doubling.
    if (fig.capacity() - fig.size() < std::size_t(count))
      fig.reserve(std::max({fig.size() + std::size_t(count), 2 * fig.capacity(), std::size_t(64)}));
    const double r = DcImpl::Ratio(*this);
    if (r == 1.0) {
      // At ratio 1 the device point is the logical point plus the origin. It is summed in 64 bits
      // so the addition cannot overflow LONG before the conversion to float.
      for (int i = 0; i < count; ++i)
        fig.push_back({float(std::int64_t(pts[i].x) + org_.x), float(std::int64_t(pts[i].y) + org_.y)});
    } else {
      for (int i = 0; i < count; ++i) {
        const P64 p = DcImpl::Dev(*this, pts[i].x, pts[i].y);
        fig.push_back({float(p.x), float(p.y)});
      }
    }
  } else {
    // Drawing starts from the current position, so the first segment joins cur_ to pts[0].
    std::vector<P64> p{DcImpl::Dev(*this, cur_.x, cur_.y)};
    for (int i = 0; i < count; ++i) p.push_back(DcImpl::Dev(*this, pts[i].x, pts[i].y));
    DcImpl::DrawOpen(*this, p);
  }
  cur_ = pts[count - 1];
  return 1;
}

BOOL DC::StrokePath() {
  DcImpl::Record(*this, "StrokePath", {});
  // Fails while the path is still being built or when there is none.
  if (path_ == nullptr || path_->building) return 0;
  styleState_ = 0;
  DcImpl::UsePath(*this, true, false);
  return 1;
}

BOOL DC::StrokePath(KeptStroke* keep) {
  // keep is cleared even when the call then fails.
  if (keep) keep->Clear();
  DcImpl::Record(*this, "StrokePath", {});
  if (path_ == nullptr || path_->building) return 0;
  styleState_ = 0;
  DcImpl::UsePath(*this, true, false, keep);
  return 1;
}

bool DC::StrokeKept(const KeptStroke& keep) { return StrokeKept(keep, 0, 0); }

bool DC::HoldsKept(const KeptStroke& keep) {
  // Same test as StrokeKept's first check, for a replay without a move.
  return !recording_ && !keepOnly_ && keep.kept_ && keep.key_ == DcImpl::KeyOf(*this);
}

// Reports whether some logical move within slack of (dx, dy) on each axis could be replayed. Each
// range is widened to device pixels and compared with the moves that keep the reach valid.
bool DC::MayStrokeKept(const KeptStroke& keep, LONG dx, LONG dy, LONG slack) {
  if (recording_ || keepOnly_ || !keep.kept_ || !(keep.key_ == DcImpl::KeyOf(*this))) return false;
  // The logical moves within the slack span these device ones.
  const double ratio = DcImpl::Ratio(*this);
  auto span = [&](LONG d) {
    const std::int64_t lo = std::int64_t(d) - slack, hi = std::int64_t(d) + slack;
    if (ratio == 1.0) return std::pair{lo, hi};
    // Floor and ceil widen the range. For ratio 2, d=5 and slack 1, the logical range 4..6 becomes
    // device range 8..12.
    return std::pair{std::int64_t(std::floor(double(lo) * ratio)), std::int64_t(std::ceil(double(hi) * ratio))};
  };
  const auto sx = span(dx), sy = span(dy);
  auto near = [](std::pair<std::int64_t, std::int64_t> s, std::int64_t from, std::int64_t to) {
    return s.second >= from && s.first <= to;
  };
  // An unmovable stroke replays only without a move, so the range must contain zero.
  if (!keep.movable_) return near(sx, 0, 0) && near(sy, 0, 0);
  // Per axis the moves that keep the reach in the clip box and below the
  // extent (as StrokeKept asks).
  const Box box = DcImpl::ClipBox(*this);
  const RECT& r = keep.reach_;
  auto fits = [&](LONG lo, LONG hi, LONG b0, LONG b1, std::pair<std::int64_t, std::int64_t> s) {
    // Moves from from to to keep the reach inside the clip box, at or above 0, and at or below the
    // extent. For reach 8..23, box 0..100 and a large extent, that is -8 to 77. A zero move is
    // accepted on its own terms.
    const std::int64_t from = std::int64_t(std::max<LONG>(b0, 0)) - lo, to = std::int64_t(std::min(b1, keep.extent_)) - hi;
    return (from <= to && near(s, from, to)) || near(s, 0, 0);
  };
  return fits(r.left, r.right, box.x0, box.x1, sx) && fits(r.top, r.bottom, box.y0, box.y1, sy);
}

// Replays a kept stroke's pixel runs, optionally moved by (lx, ly) logical units. The current path
// is consumed as a stroke would consume it.
bool DC::StrokeKept(const KeptStroke& keep, LONG lx, LONG ly) {
  if (recording_ || keepOnly_ || !keep.kept_ || !(keep.key_ == DcImpl::KeyOf(*this))) return false;
  // The move in device pixels.
  LONG dx = 0, dy = 0;
  if (lx != 0 || ly != 0) {
    std::int64_t mx, my;
    // Any move needs a movable stroke, a device conversion that succeeds, a size below the extent
    // on each axis, and a moved reach that Movable accepts.
    if (!keep.movable_ || !DcImpl::DeviceMove(*this, lx, mx) || !DcImpl::DeviceMove(*this, ly, my) ||
        std::abs(mx) >= keep.extent_ || std::abs(my) >= keep.extent_)
      return false;
    dx = LONG(mx), dy = LONG(my);
    const RECT& r = keep.reach_;
    if (!DcImpl::Movable(*this, RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}, keep.extent_))
      return false;
  }
  delete path_;
  path_ = nullptr;
  // The current position follows the move, computed in 64 bits before narrowing.
  cur_ = {LONG(std::int64_t(keep.cur_.x) + lx), LONG(std::int64_t(keep.cur_.y) + ly)};
  styleState_ = 0;
  Surface& s = DcImpl::Target(*this);
  if (tracking_) {
    std::int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    // runs_ holds triples of row, start x and exclusive end x. The touched box is their union,
    // shifted by the move.
    for (std::size_t i = 0; i + 2 < keep.runs_.size(); i += 3) {
      y0 = std::min<std::int64_t>(y0, keep.runs_[i]), y1 = std::max<std::int64_t>(y1, keep.runs_[i] + 1);
      x0 = std::min<std::int64_t>(x0, keep.runs_[i + 1]), x1 = std::max<std::int64_t>(x1, keep.runs_[i + 2]);
    }
    DcImpl::Touch(*this, DcImpl::SurfaceBox(*this), x0 + dx, y0 + dy, x1 + dx, y1 + dy);
  }
  const std::uint32_t color = MapColor(s, pen_->color());
  const LONG* r = keep.runs_.data();
  // A trailing partial triple is ignored.
  const std::size_t n = keep.runs_.size() / 3 * 3;
  if (rop2_ == R2_COPYPEN) {
    // The usual case inline: most runs are a pixel or two, set by four
    // stores that cover up to four (some twice).
    std::uint32_t* const px = s.data() + dx;
    const std::size_t stride = std::size_t(s.width());
    if (keep.movable_) {
      // A large surface's rows are seldom cached (a fill streams past):
      // the rows a small stroke sets asked for at once.
      const RECT& b = keep.reach_;
      if (b.bottom - b.top <= 64 && b.right - b.left <= 64)
        for (LONG y = b.top + 2; y < b.bottom - 2; ++y) {
          const std::uint32_t* const row = px + std::size_t(y + dy) * stride;
          __builtin_prefetch(row + b.left + 2, 1);
          __builtin_prefetch(row + b.right - 3, 1);
        }
    }
    for (std::size_t i = 0; i < n; i += 3) {
      std::uint32_t* const d = px + std::size_t(r[i] + dy) * stride + std::size_t(r[i + 1]);
      const std::int64_t w = std::int64_t(r[i + 2]) - r[i + 1];
      // Widths 1 to 4 pass because w-1 is then unsigned and below 4; w=0 wraps to a huge value.
      // The four stores cover every pixel: w=3 writes offsets 0, 2, 1 and 1, and w=4 writes 0, 3,
      // 2 and 1. Runs of width 0 or less store nothing.
      if (std::uint64_t(w - 1) < 4) {
        d[0] = color;
        d[w - 1] = color;
        d[w >> 1] = color;
        d[(w - 1) >> 1] = color;
      } else if (w > 4) {
        raster::Fill(d, w, color);
      }
    }
    return true;
  }
  const raster::SpanFn fn = raster::SpanFor(rop2_);
  // Every other ROP2 writes each run through its span function.
  for (std::size_t i = 0; i < n; i += 3) fn(s.row(r[i] + dy) + r[i + 1] + dx, r[i + 2] - r[i + 1], color);
  return true;
}

}  // namespace plat
