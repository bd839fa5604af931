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
  // The curves the path holds, in one figure, for MovableExtent.
  PathData movable;
};

// Out of line: where the room is reached through a pointer, not through the
// thread's block looked up again at each use.
[[gnu::noinline]] FigureScratch& Scratch() {
  static thread_local FigureScratch s;
  return s;
}

// Bitmaps of more words than this are left to the path.
constexpr std::size_t kMostWords = std::size_t(1) << 14;

// The sampler's weights of each step for pieces of few steps, worked out
// once as it works them out: step i of m at Weights(m)[i - 1].
constexpr int kWeighed = 32;
struct StepWeights {
  double b0, b1, b2, b3;
};

const StepWeights* Weights(int m) {
  static const std::vector<StepWeights> table = [] {
    std::vector<StepWeights> t;
    for (int n = 2; n <= kWeighed; ++n) {
      for (int i = 1; i < n; ++i) {
        const double s = double(i) / n, u = 1 - s;
        t.push_back({u * u * u, 3 * u * u * s, 3 * u * s * s, s * s * s});
      }
    }
    return t;
  }();
  return table.data() + (m - 2) * (m - 1) / 2;
}

// PieceSamplesInto's samples into `out` (room for 1026): how many; `total`
// gets the steps between them (the longer axis's), as ThinOpenChainEach
// counts them.
std::size_t PieceSamplesAt(const P64& from, const P64& c1, const P64& c2, const P64& end, P64* out,
                           std::int64_t& total) {
  auto f = [](const P64& p) { return PointF{float(p.x), float(p.y)}; };
  const PointF p0 = f(from), p1 = f(c1), p2 = f(c2), p3 = f(end);
  P64* o = out;
  *o = {DcImpl::RoundHalfAway(p0.x), DcImpl::RoundHalfAway(p0.y)};
  const int m = DcImpl::BezierSteps(p0, p1, p2, p3);
  std::int64_t steps = 0;
  auto step = [&steps](std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) {
    const std::int64_t dx = bx > ax ? bx - ax : ax - bx, dy = by > ay ? by - ay : ay - by;
    steps += dx > dy ? dx : dy;
  };
#if defined(__SSE2__)
  // Both coordinates at once, each lane's products and sums as the
  // sampler's; a float's rounding half away from zero as RoundHalfAway's
  // (the points lie well within 2^31).
  const __m128d q0 = _mm_setr_pd(p0.x, p0.y), q1 = _mm_setr_pd(p1.x, p1.y), q2 = _mm_setr_pd(p2.x, p2.y),
                q3 = _mm_setr_pd(p3.x, p3.y);
  const __m128d sign = _mm_set1_pd(-0.0), half = _mm_set1_pd(0.5);
  std::int64_t lx = o->x, ly = o->y;
  // Each sample written past the last kept one and kept where it moved on
  // (the steps of one that did not are none), without branching on it.
  auto sample = [&](double b0, double b1, double b2, double b3) {
    const __m128d s = _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(b0), q0), _mm_mul_pd(_mm_set1_pd(b1), q1)),
                                            _mm_mul_pd(_mm_set1_pd(b2), q2)),
                                 _mm_mul_pd(_mm_set1_pd(b3), q3));
    const __m128d d = _mm_cvtps_pd(_mm_cvtpd_ps(s));
    // d >= 0 takes +0.5: -0 truncates to 0 from either side.
    const __m128i r = _mm_cvttpd_epi32(_mm_add_pd(d, _mm_or_pd(_mm_and_pd(d, sign), half)));
    const std::int64_t xy = _mm_cvtsi128_si64(r);
    const std::int64_t x = std::int32_t(xy), y = std::int32_t(xy >> 32);
    step(lx, ly, x, y);
    o[1] = {x, y};
    o += ((x ^ lx) | (y ^ ly)) != 0;
    lx = x, ly = y;
  };
  if (m <= kWeighed && m >= 2) {
    const StepWeights* const weighed = Weights(m);
    for (int i = 1; i < m; ++i) sample(weighed[i - 1].b0, weighed[i - 1].b1, weighed[i - 1].b2, weighed[i - 1].b3);
  } else {
    for (int i = 1; i < m; ++i) {
      const double t = double(i) / m, u = 1 - t;
      sample(u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t);
    }
  }
  step(lx, ly, end.x, end.y);
  o += ((end.x ^ lx) | (end.y ^ ly)) != 0;
  *o = end;
#else
  DcImpl::BezierSamples(p0, p1, p2, p3, [&](const PointF& p) {
    const P64 q{DcImpl::RoundHalfAway(p.x), DcImpl::RoundHalfAway(p.y)};
    if (o->x != q.x || o->y != q.y) {
      step(o->x, o->y, q.x, q.y);
      *++o = q;
    }
  });
  *o = end;
#endif
  total = steps;
  return std::size_t(o - out) + 1;
}

// The stroke of the program's points `dev` (device units, all at least a
// pixel inside the clip box; their box x0..y1) into a bitmap of `words`
// 64-bit words a row (kOne: a word), its runs into `runs`.
template <bool kOne>
struct Strokes {
  std::uint64_t* bits;
  LONG bx, by;
  std::size_t words;

  void Set(std::int64_t x, std::int64_t y) {
    const std::size_t dx = std::size_t(x - bx);
    if constexpr (kOne)
      bits[std::size_t(y - by)] |= std::uint64_t(1) << dx;
    else
      bits[std::size_t(y - by) * words + dx / 64] |= std::uint64_t(1) << (dx % 64);
  }
  // Pixel (x, y) where `on` (0 or 1).
  void SetIf(std::int64_t x, std::int64_t y, std::uint64_t on) {
    const std::size_t dx = std::size_t(x - bx);
    if constexpr (kOne)
      bits[std::size_t(y - by)] |= on << dx;
    else
      bits[std::size_t(y - by) * words + dx / 64] |= on << (dx % 64);
  }
  // The pixels of the segment from a towards b, b's left out, as
  // ThinStrokeSets sets them inside the clip box; none where a is b.
  void Segment(const P64& a, const P64& b) {
    const std::int64_t dx = b.x - a.x, dy = b.y - a.y;
    const std::int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const std::int64_t most = adx > ady ? adx : ady;
    if (most <= 2) {
      // Without branches on the data: a where b is another point, and the
      // step towards b where b is two away.
      SetIf(a.x, a.y, std::uint64_t(most != 0));
      SetIf(a.x + (dx > 0) - (dx < 0), a.y + (dy > 0) - (dy < 0), std::uint64_t(most == 2));
      return;
    }
    // RasterLine's steps: pixel i along the major axis, across by the
    // rounding of i times the slope (halves up).
    const bool xmajor = adx >= ady;
    const std::int64_t n = xmajor ? adx : ady, step = 2 * (xmajor ? ady : adx), mod = 2 * n;
    const std::int64_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    std::int64_t x = a.x, y = a.y, r = n;
    for (std::int64_t i = 0; i < n; ++i) {
      Set(x, y);
      r += step;
      if (xmajor) {
        x += sx;
        if (r >= mod) r -= mod, y += sy;
      } else {
        y += sy;
        if (r >= mod) r -= mod, x += sx;
      }
    }
  }
};

// The piece from `was` over c1 and c2 to `end` stroked on from `last`, its
// points kept in `curves` where given: the last point it stroked to and
// whether its legs are too long for the stroke to move, or none (nothing
// done) where its samples are one point. Apart from the walk that calls it:
// the walk's lines keep what they use in registers.
struct PieceStroked {
  P64 last;
  bool stroked;
  bool longLegs;
};
template <bool kOne>
[[gnu::noinline]] PieceStroked StrokePiece(Strokes<kOne> st, P64 last, const P64& was, const P64& c1, const P64& c2,
                                           const P64& end, P64* samples, std::vector<P64>& chain,
                                           std::vector<PathData::Curve>* curves) {
  std::int64_t total;
  const std::size_t m = PieceSamplesAt(was, c1, c2, end, samples, total);
  if (m < 2 && was.x == end.x && was.y == end.y) return {last, false, false};
  PathData::Curve c;
  c.pts = {was.x, was.y, c1.x, c1.y, c2.x, c2.y, end.x, end.y};
  if (curves) curves->push_back(c);
  const bool longLegs = DcImpl::LongLegs(c.pts);
  DcImpl::ThinOpenChainSteps(
      samples, m, total, chain,
      [&](const P64& q) {
        st.Segment(last, q);
        last = q;
      },
      [&](const P64& q) {
        // Segment's pixels for a step to a pixel about `last`: `last`
        // where q is another.
        st.SetIf(last.x, last.y, std::uint64_t((last.x != q.x) | (last.y != q.y)));
        last = q;
      });
  return {last, true, longLegs};
}

}  // namespace

bool DcImpl::StrokeFiguresAtOnce(DC& dc, std::span<const std::uint8_t> program, std::span<const POINT> points,
                                 KeptStroke& keep) {
  if (dc.recording_ || PenNull(dc) || dc.pen_->width() > 1 || DashFor(dc.pen_->style()).period != 0) return false;
  const std::size_t nops = program.size(), npts = points.size();
  if (nops == 0 || npts == 0 || program[0] != PathProgram::kMove) return false;
  const Box box = ClipBox(dc);
  if (box.empty()) return false;
  FigureScratch& w = Scratch();
  // The points' box, logical (the device's is its corners': a device
  // coordinate grows with the logical one); nothing of the path may reach
  // within a pixel of the clip box's edges.
  const POINT* const pts = points.data();
  LONG lx0, ly0, lx1, ly1;
#if defined(__SSE2__)
  {
    auto pick = [](__m128i gt, __m128i v, __m128i u) { return _mm_or_si128(_mm_and_si128(gt, v), _mm_andnot_si128(gt, u)); };
    const __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pts));
    __m128i lo = _mm_unpacklo_epi64(first, first), hi = lo;
    std::size_t i = 1;
    for (; i + 2 <= npts; i += 2) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pts + i));
      lo = pick(_mm_cmpgt_epi32(lo, v), v, lo);
      hi = pick(_mm_cmpgt_epi32(v, hi), v, hi);
    }
    if (i < npts) {
      const __m128i one = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pts + i));
      const __m128i v = _mm_unpacklo_epi64(one, one);
      lo = pick(_mm_cmpgt_epi32(lo, v), v, lo);
      hi = pick(_mm_cmpgt_epi32(v, hi), v, hi);
    }
    const __m128i lo2 = _mm_shuffle_epi32(lo, _MM_SHUFFLE(1, 0, 3, 2)), hi2 = _mm_shuffle_epi32(hi, _MM_SHUFFLE(1, 0, 3, 2));
    lo = pick(_mm_cmpgt_epi32(lo, lo2), lo2, lo);
    hi = pick(_mm_cmpgt_epi32(hi2, hi), hi2, hi);
    lx0 = _mm_cvtsi128_si32(lo), ly0 = _mm_cvtsi128_si32(_mm_shuffle_epi32(lo, 1));
    lx1 = _mm_cvtsi128_si32(hi), ly1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(hi, 1));
  }
#else
  lx0 = lx1 = pts[0].x, ly0 = ly1 = pts[0].y;
  for (std::size_t i = 1; i < npts; ++i) {
    lx0 = std::min(lx0, pts[i].x), lx1 = std::max(lx1, pts[i].x);
    ly0 = std::min(ly0, pts[i].y), ly1 = std::max(ly1, pts[i].y);
  }
#endif
  const P64 d0 = Dev(dc, lx0, ly0), d1 = Dev(dc, lx1, ly1);
  std::int64_t x0 = d0.x, y0 = d0.y, x1 = d1.x, y1 = d1.y;
  if (x0 <= box.x0 || y0 <= box.y0 || x1 + 1 >= box.x1 || y1 + 1 >= box.y1) return false;
  // The points in device units: as they are without an origin or ratio.
  const bool plain = Ratio(dc) == 1.0 && dc.org_.x == 0 && dc.org_.y == 0;
  if (!plain) {
    if (w.dev.size() < npts) w.dev.resize(npts);
    for (std::size_t i = 0; i < npts; ++i) w.dev[i] = Dev(dc, pts[i].x, pts[i].y);
  }
  const P64* const dev = w.dev.data();
  // The bitmap: a pixel either side of the box.
  const LONG bx = LONG(x0 - 1), by = LONG(y0 - 1);
  const std::size_t words = std::size_t((x1 + 1 - bx) / 64 + 1), rows = std::size_t(y1 + 1 - by + 1);
  if (words * rows > kMostWords) return false;
  w.bits.assign(words * rows, 0);
  if (w.movable.figs.empty()) w.movable.figs.emplace_back();
  w.movable.figs.resize(1);
  PathData::Fig& mf = w.movable.figs[0];
  mf.curves.clear();
  if (w.samples.size() < 1026) w.samples.resize(1026);
  P64* const samples = w.samples.data();
  bool skipped = false;  // a curve whose samples are one point: no part of the path
  bool longLegs = false;  // a curve the kept stroke may not move with
  // The curves are wanted only where the stroke may move past
  // kMovableExtent (the box of the points the path holds lies in this one).
  const bool wantCurves = std::max(box.x1, box.y1) > kMovableExtent || std::max(x1, y1) + 3 > kMovableExtent;
  std::size_t k = 0;
  const std::uint8_t* const ops = program.data();
  // Each new point strokes the segment from the figure's last one, as
  // ThinStrokeSets does inside the clip box (the last pixel left out).
  auto walk = [&](auto& st, auto&& at) {
    P64 last{}, cur{};
    for (std::size_t i = 0; i < nops; ++i) {
      const std::uint8_t op = ops[i];
      if (op <= PathProgram::kLine) {
        // A line, or a move: a segment from its own point (no pixel), with
        // no branch on which.
        static_assert(PathProgram::kMove == 0 && PathProgram::kLine == 1);
        if (k + 1 > npts) return false;
        cur = at(k++);
        const P64 from = op == PathProgram::kLine ? last : cur;
        st.Segment(from, cur);
        last = cur;
      } else {
        if (k + 3 > npts) return false;
        const P64 was = cur, c1 = at(k), c2 = at(k + 1), end = at(k + 2);
        k += 3;
        const PieceStroked piece =
            StrokePiece(st, last, was, c1, c2, end, samples, w.chain, wantCurves ? &mf.curves : nullptr);
        if (!piece.stroked) {
          skipped = true;
          continue;
        }
        longLegs = longLegs || piece.longLegs;
        last = piece.last;
        cur = end;
      }
    }
    return true;
  };
  auto fromPts = [pts](std::size_t i) { return P64{pts[i].x, pts[i].y}; };
  auto fromDev = [dev](std::size_t i) { return dev[i]; };
  bool whole;
  if (words == 1) {
    Strokes<true> st{w.bits.data(), bx, by, words};
    whole = plain ? walk(st, fromPts) : walk(st, fromDev);
  } else {
    Strokes<false> st{w.bits.data(), bx, by, words};
    whole = plain ? walk(st, fromPts) : walk(st, fromDev);
  }
  if (!whole) return false;
  // The pixels by rows, as runs: a row's room (a run for each two of its
  // pixels) made before it is read.
  const std::uint64_t* const bits = w.bits.data();
  std::vector<LONG>& runs = w.runs;
  const std::size_t rowRoom = 3 * (words * 32 + 1);
  LONG* r = runs.data();
  for (std::size_t row = 0; row < rows; ++row) {
    if (runs.size() - std::size_t(r - runs.data()) < rowRoom) {
      const std::size_t at = std::size_t(r - runs.data());
      runs.resize(std::max(2 * runs.size(), at + rowRoom));
      r = runs.data() + at;
    }
    const LONG y = by + LONG(row);
    const std::uint64_t* bw = bits + row * words;
    if (words == 1) {
      // A word's runs from their first and last pixels (none reaches the
      // word's last bit: a pixel either side of the box).
      std::uint64_t starts = bw[0] & ~(bw[0] << 1), ends = bw[0] & ~(bw[0] >> 1);
      while (starts != 0) {
        r[0] = y, r[1] = bx + __builtin_ctzll(starts), r[2] = bx + __builtin_ctzll(ends) + 1;
        r += 3;
        starts &= starts - 1;
        ends &= ends - 1;
      }
      continue;
    }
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
    if (dc.tracking_ && nruns > 0) {
      LONG tx0 = q[1], tx1 = q[2];
      for (std::size_t i = 3; i < nruns; i += 3) tx0 = std::min(tx0, q[i + 1]), tx1 = std::max(tx1, q[i + 2]);
      Touch(dc, SurfaceBox(dc), tx0, q[0], tx1, std::int64_t(q[nruns - 3]) + 1);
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
    auto at = [&](std::size_t i) { return plain ? P64{pts[i].x, pts[i].y} : dev[i]; };
    std::size_t j = 0;
    std::int64_t total;
    for (std::size_t i = 0; i < nops; ++i) {
      // As the walk above tells them: any other op is a piece.
      if (ops[i] <= PathProgram::kLine) {
        add(at(j++));
        continue;
      }
      const P64 was = at(j - 1), c1 = at(j), c2 = at(j + 1), end = at(j + 2);
      if (!(end.x == was.x && end.y == was.y) || PieceSamplesAt(was, c1, c2, end, samples, total) >= 2)
        add(c1), add(c2), add(end);
      j += 3;
    }
  }
  if (!longLegs) MarkMovableIn(dc, x0, y0, x1, y1, w.movable, keep);
  if (runs.size() > kMostWords) std::vector<LONG>().swap(runs);
  return true;
}

BOOL DC::StrokeFigures(const PathProgram& program, KeptStroke* keep) {
  return StrokeFigures(std::span<const std::uint8_t>(program.ops), std::span<const POINT>(program.pts), keep);
}

BOOL DC::StrokeFigures(std::span<const std::uint8_t> ops, std::span<const POINT> pts, KeptStroke* keep) {
  if (keep && DcImpl::StrokeFiguresAtOnce(*this, ops, pts, *keep)) return 1;
  BeginPath();
  const std::size_t n = pts.size();
  std::size_t k = 0;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const std::uint8_t op = ops[i];
    if (op == PathProgram::kMove) {
      if (k + 1 > n) break;
      MoveTo(pts[k++]);
    } else if (op == PathProgram::kLine) {
      // Lines that follow one another in one call.
      std::size_t m = 1;
      while (i + m < ops.size() && ops[i + m] == PathProgram::kLine) ++m;
      if (k + m > n) break;
      PolylineTo(pts.data() + k, int(m));
      k += m;
      i += m - 1;
    } else {
      if (k + 3 > n) break;
      PolyBezierTo(pts.data() + k, 3);
      k += 3;
    }
  }
  EndPath();
  return keep ? StrokePath(keep) : StrokePath();
}

}  // namespace plat
