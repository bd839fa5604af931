// Paths given whole (StrokeFigures): where a thin solid pen's stroke is kept
// and every point lies inside the clip box, the figures go straight to a
// bitmap of their box (no path is built), read off as the kept runs.
#include "platform/dc_impl.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plat {

namespace {

// A thread's working room, kept from stroke to stroke.
struct FigureScratch {
  std::vector<P64> dev;      // the program's points in device units
  std::vector<P64> samples;  // a piece's rounded samples
  std::vector<P64> chain;
  std::vector<std::uint64_t> bits;
  std::vector<LONG> runs;
  // What MarkMovable looks at: one figure of the points' box corners and the
  // curves the path holds.
  PathData movable;
};

FigureScratch& Scratch() {
  static thread_local FigureScratch s;
  return s;
}

// Bitmaps of more words than this are left to the path.
constexpr std::size_t kMostWords = std::size_t(1) << 14;

// PieceSamplesInto's samples into `out` (room for 1026): how many.
std::size_t PieceSamplesAt(const P64& from, const P64& c1, const P64& c2, const P64& end, P64* out) {
  auto f = [](const P64& p) { return PointF{float(p.x), float(p.y)}; };
  const PointF p0 = f(from), p1 = f(c1), p2 = f(c2), p3 = f(end);
  P64* o = out;
  *o = {DcImpl::RoundHalfAway(p0.x), DcImpl::RoundHalfAway(p0.y)};
  const int m = DcImpl::BezierSteps(p0, p1, p2, p3);
#if defined(__SSE2__)
  // Both coordinates at once, each lane's products and sums as the
  // sampler's; a float's rounding half away from zero as RoundHalfAway's
  // (the points lie well within 2^31).
  const __m128d q0 = _mm_setr_pd(p0.x, p0.y), q1 = _mm_setr_pd(p1.x, p1.y), q2 = _mm_setr_pd(p2.x, p2.y),
                q3 = _mm_setr_pd(p3.x, p3.y);
  const __m128d sign = _mm_set1_pd(-0.0), half = _mm_set1_pd(0.5);
  std::int64_t lx = o->x, ly = o->y;
  for (int i = 1; i < m; ++i) {
    const double t = double(i) / m, u = 1 - t;
    const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
    const __m128d s = _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(b0), q0), _mm_mul_pd(_mm_set1_pd(b1), q1)),
                                            _mm_mul_pd(_mm_set1_pd(b2), q2)),
                                 _mm_mul_pd(_mm_set1_pd(b3), q3));
    const __m128d d = _mm_cvtps_pd(_mm_cvtpd_ps(s));
    // d >= 0 takes +0.5: -0 truncates to 0 from either side.
    const __m128i r = _mm_cvttpd_epi32(_mm_add_pd(d, _mm_or_pd(_mm_and_pd(d, sign), half)));
    const std::int64_t xy = _mm_cvtsi128_si64(r);
    const std::int64_t x = std::int32_t(xy), y = std::int32_t(xy >> 32);
    if (x != lx || y != ly) {
      *++o = {x, y};
      lx = x, ly = y;
    }
  }
  if (end.x != lx || end.y != ly) ++o;
  *o = end;
#else
  DcImpl::BezierSamples(p0, p1, p2, p3, [&o](const PointF& p) {
    const P64 q{DcImpl::RoundHalfAway(p.x), DcImpl::RoundHalfAway(p.y)};
    if (o->x != q.x || o->y != q.y) *++o = q;
  });
  *o = end;
#endif
  return std::size_t(o - out) + 1;
}

}  // namespace

bool DcImpl::StrokeFiguresAtOnce(DC& dc, const PathProgram& program, KeptStroke& keep) {
  if (dc.recording_ || PenNull(dc) || dc.pen_->width() > 1 || DashFor(dc.pen_->style()).period != 0) return false;
  const std::size_t nops = program.ops.size(), npts = program.pts.size();
  if (nops == 0 || program.ops[0] != PathProgram::kMove) return false;
  const Box box = ClipBox(dc);
  if (box.empty()) return false;
  FigureScratch& w = Scratch();
  // The points in device units and their box; nothing of the path may reach
  // within a pixel of the clip box's edges.
  if (w.dev.size() < npts) w.dev.resize(npts);
  P64* const dev = w.dev.data();
  std::int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
  const double ratio = Ratio(dc);
  const std::int64_t ox = dc.org_.x, oy = dc.org_.y;
  const POINT* const pts = program.pts.data();
  for (std::size_t i = 0; i < npts; ++i) {
    const P64 d = ratio == 1.0 ? P64{pts[i].x + ox, pts[i].y + oy}
                               : P64{Scaled(pts[i].x + ox, ratio), Scaled(pts[i].y + oy, ratio)};
    dev[i] = d;
    x0 = d.x < x0 ? d.x : x0, x1 = x1 < d.x ? d.x : x1;
    y0 = d.y < y0 ? d.y : y0, y1 = y1 < d.y ? d.y : y1;
  }
  if (x0 <= box.x0 || y0 <= box.y0 || x1 + 1 >= box.x1 || y1 + 1 >= box.y1) return false;
  // The bitmap: a pixel either side of the box.
  const LONG bx = LONG(x0 - 1), by = LONG(y0 - 1);
  const std::size_t words = std::size_t((x1 + 1 - bx) / 64 + 1), rows = std::size_t(y1 + 1 - by + 1);
  if (words * rows > kMostWords) return false;
  w.bits.assign(words * rows, 0);
  std::uint64_t* const bits = w.bits.data();
  std::size_t sets = 0;  // at most one run each
  auto set = [bits, bx, by, words, &sets](std::int64_t x, std::int64_t y) {
    ++sets;
    const std::size_t dx = std::size_t(x - bx);
    bits[std::size_t(y - by) * words + dx / 64] |= std::uint64_t(1) << (dx % 64);
  };
  // The figure's last point; each new one strokes the segment to it as
  // ThinStrokeSets does inside the clip box (the last pixel left out).
  P64 last{};
  auto to = [&](const P64& q) {
    const std::int64_t dx = q.x - last.x, dy = q.y - last.y;
    if (dx == 0 && dy == 0) return;
    if (dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1) {
      set(last.x, last.y);
    } else if (dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2) {
      set(last.x, last.y);
      set(last.x + (dx > 0) - (dx < 0), last.y + (dy > 0) - (dy < 0));
    } else {
      raster::RasterLine(last.x, last.y, q.x, q.y, box.x0, box.y0, box.x1, box.y1,
                         [&](LONG x, LONG y, std::int64_t) { set(x, y); });
    }
    last = q;
  };
  if (w.movable.figs.empty()) w.movable.figs.emplace_back();
  w.movable.figs.resize(1);
  PathData::Fig& mf = w.movable.figs[0];
  mf.curves.clear();
  if (w.samples.size() < 1026) w.samples.resize(1026);
  P64* const samples = w.samples.data();
  std::vector<P64>& chain = w.chain;
  bool skipped = false;  // a curve whose samples are one point: no part of the path
  P64 cur{};
  std::size_t k = 0;
  const std::uint8_t* const ops = program.ops.data();
  for (std::size_t i = 0; i < nops; ++i) {
    const std::uint8_t op = ops[i];
    if (op == PathProgram::kLine) {
      if (k + 1 > npts) return false;
      cur = dev[k++];
      to(cur);
    } else if (op == PathProgram::kMove) {
      if (k + 1 > npts) return false;
      last = cur = dev[k++];
    } else {
      if (k + 3 > npts) return false;
      const P64 was = cur, c1 = dev[k], c2 = dev[k + 1], end = dev[k + 2];
      k += 3;
      const std::size_t m = PieceSamplesAt(was, c1, c2, end, samples);
      if (m < 2 && was.x == end.x && was.y == end.y) {
        skipped = true;
        continue;
      }
      PathData::Curve c;
      c.pts = {was.x, was.y, c1.x, c1.y, c2.x, c2.y, end.x, end.y};
      mf.curves.push_back(c);
      ThinOpenChainEach(samples, m, chain, to);
      cur = end;
    }
  }
  // The pixels by rows, as runs.
  std::vector<LONG>& runs = w.runs;
  if (runs.size() < 3 * sets) runs.resize(3 * sets);
  LONG* r = runs.data();
  for (std::size_t row = 0; row < rows; ++row) {
    const LONG y = by + LONG(row);
    const std::uint64_t* bw = bits + row * words;
    bool open = false;  // a run being read, from rx
    LONG rx = 0;
    for (std::size_t wd = 0; wd < words; ++wd) {
      const LONG base = bx + LONG(wd * 64);
      std::uint64_t b = bw[wd];
      for (;;) {
        if (open) {
          const std::uint64_t z = ~b;
          if (z == 0) break;
          const int e = __builtin_ctzll(z);
          r[0] = y, r[1] = rx, r[2] = base + e;
          r += 3;
          open = false;
          b &= ~std::uint64_t(0) << e;
        }
        if (b == 0) break;
        const int s = __builtin_ctzll(b);
        rx = base + s;
        open = true;
        b |= (std::uint64_t(1) << s) - 1;
      }
    }
    if (open) {
      r[0] = y, r[1] = rx, r[2] = bx + LONG(words * 64);
      r += 3;
    }
  }
  const std::size_t nruns = std::size_t(r - runs.data());
  if (!dc.keepOnly_) {
    Surface& s = Target(dc);
    const std::uint32_t color = MapColor(s, dc.pen_->color());
    const LONG* q = runs.data();
    if (dc.rop2_ == R2_COPYPEN) {
      std::uint32_t* const px = s.data();
      const std::size_t stride = std::size_t(s.width());
      for (std::size_t i = 0; i < nruns; i += 3)
        raster::Fill(px + std::size_t(q[i]) * stride + std::size_t(q[i + 1]), q[i + 2] - q[i + 1], color);
    } else {
      const raster::SpanFn fn = raster::SpanFor(dc.rop2_);
      for (std::size_t i = 0; i < nruns; i += 3) fn(s.row(q[i]) + q[i + 1], q[i + 2] - q[i + 1], color);
    }
  }
  // As StrokePath leaves the context: no path, at the last point.
  delete dc.path_;
  dc.path_ = nullptr;
  dc.cur_ = pts[k - 1];
  dc.styleState_ = 0;
  keep.key_ = KeyOf(dc);
  keep.cur_ = dc.cur_;
  // Sized to fit: room left by a stroke kept at a larger scale goes.
  if (keep.runs_.capacity() < nruns || keep.runs_.capacity() > 2 * nruns + 48)
    keep.runs_ = std::vector<LONG>(runs.data(), runs.data() + nruns);
  else
    keep.runs_.assign(runs.data(), runs.data() + nruns);
  keep.kept_ = true;
  keep.movable_ = false;
  if (skipped) {
    // The box of the points the path holds: a curve left out adds none.
    x0 = y0 = INT64_MAX, x1 = y1 = INT64_MIN;
    auto add = [&](const P64& d) {
      x0 = d.x < x0 ? d.x : x0, x1 = x1 < d.x ? d.x : x1;
      y0 = d.y < y0 ? d.y : y0, y1 = y1 < d.y ? d.y : y1;
    };
    std::size_t j = 0;
    for (std::size_t i = 0; i < nops; ++i) {
      if (ops[i] != PathProgram::kBezier) {
        add(dev[j++]);
        continue;
      }
      const P64 was = dev[j - 1];
      if (!(dev[j + 2].x == was.x && dev[j + 2].y == was.y) ||
          PieceSamplesAt(was, dev[j], dev[j + 1], dev[j + 2], samples) >= 2)
        add(dev[j]), add(dev[j + 1]), add(dev[j + 2]);
      j += 3;
    }
  }
  mf.pts.assign({PointF{float(x0), float(y0)}, PointF{float(x1), float(y1)}});
  MarkMovable(dc, w.movable, keep);
  if (runs.size() > kMostWords) std::vector<LONG>().swap(runs);
  return true;
}

BOOL DC::StrokeFigures(const PathProgram& program, KeptStroke* keep) {
  if (keep && DcImpl::StrokeFiguresAtOnce(*this, program, *keep)) return 1;
  BeginPath();
  const std::size_t n = program.pts.size();
  std::size_t k = 0;
  for (std::size_t i = 0; i < program.ops.size(); ++i) {
    const std::uint8_t op = program.ops[i];
    if (op == PathProgram::kMove) {
      if (k + 1 > n) break;
      MoveTo(program.pts[k++]);
    } else if (op == PathProgram::kLine) {
      // Lines that follow one another in one call.
      std::size_t m = 1;
      while (i + m < program.ops.size() && program.ops[i + m] == PathProgram::kLine) ++m;
      if (k + m > n) break;
      PolylineTo(program.pts.data() + k, int(m));
      k += m;
      i += m - 1;
    } else {
      if (k + 3 > n) break;
      PolyBezierTo(program.pts.data() + k, 3);
      k += 3;
    }
  }
  EndPath();
  return keep ? StrokePath(keep) : StrokePath();
}

}  // namespace plat
