// Paths and fills: brushes over spans, polygon and rectangle fills, figure
// outlines with their fills, and the path calls.
#include <type_traits>

#include "platform/dc_impl.h"

namespace plat {

// Writes every run of the set with the span function for the context's own rop2, using a colour
// the caller has already mapped. A run covers row y from x0 up to but not including x1. For
// example, {y=5, x0=2, x1=6} writes four pixels starting at column 2. TouchRuns is told of the
// runs before any pixel changes.
void DcImpl::ApplyRuns(DC& dc, const RunSet& set, std::uint32_t color) {
  TouchRuns(dc, set.runs());
  Surface& s = Target(dc);
  const raster::SpanFn fn = raster::SpanFor(dc.rop2_);
  for (const Run& r : set.runs()) fn(s.row(r.y) + r.x0, r.x1 - r.x0, color);
}

// Paints runs with a brush under the given rop2 rather than the context's own. A null brush or
// BS_NULL style writes nothing. A solid brush fills each run as one span. Any other style decides
// pixel by pixel from HatchBit: set bits take the brush colour, and clear bits take the background
// colour only when opaqueBack is true.
void DcImpl::BrushRuns(DC& dc, const std::vector<Run>& runs, const Brush* b, int rop2,
                       bool opaqueBack) {
  if (b == nullptr || b->style() == BS_NULL) return;
  TouchRuns(dc, runs);
  Surface& s = Target(dc);
  const raster::SpanFn fn = raster::SpanFor(rop2);
  // The brush colour is mapped to the surface format once, before any loop runs.
  const std::uint32_t bc = MapColor(s, b->color());
  if (b->style() == BS_SOLID) {
    for (const Run& r : runs) fn(s.row(r.y) + r.x0, r.x1 - r.x0, bc);
    return;
  }
  // The background colour is needed only on the hatched path, so it is mapped only after the solid
  // case has returned.
  const std::uint32_t back = MapColor(s, dc.bkColor_);
  for (const Run& r : runs) {
    std::uint32_t* row = s.row(r.y);
    for (LONG x = r.x0; x < r.x1; ++x) {
      if (HatchBit(b->hatch(), x, r.y))
        fn(row + x, 1, bc);
      else if (opaqueBack)
        fn(row + x, 1, back);
    }
  }
}

// Fills the polygons, clipped to box, with the brush, leaving out any pixel covered by holes. The
// holes must be sorted by row and then by x0, because the cursor k only moves forward. Spans must
// therefore arrive row by row and left to right within a row, or a hole could be passed over.
void DcImpl::PaintBrush(DC& dc, const std::vector<raster::FillPoly>& fp, bool winding,
                        const Box& box, const Brush* b, int rop2, bool opaqueBack,
                        const std::vector<Run>* holes) {
  if (b == nullptr || b->style() == BS_NULL || box.empty()) return;
  TouchPolygons(dc, box, fp);
  Surface& s = Target(dc);
  const std::uint32_t bc = MapColor(s, b->color());
  // The cursor is shared by every span of one call, so each hole is stepped past at most once.
  std::size_t k = 0;  // the first hole not left behind
  auto fill = [&](auto&& paint) {
    raster::FillPolygons(fp, winding, box.x0, box.y0, box.x1, box.y1,
                         [&](LONG y, LONG x0, LONG x1) {
                           if (holes == nullptr || holes->empty()) {
                             paint(y, x0, x1);
                             return;
                           }
                           const std::vector<Run>& h = *holes;
                           while (k < h.size() && (h[k].y < y || (h[k].y == y && h[k].x1 <= x0))) ++k;
                           LONG x = x0;
                           // Paints the gaps between this row's holes that begin before the span
                           // ends. For a span [0,10) with holes [2,4) and [6,8), it paints [0,2)
                           // and [4,6), and then [8,10) after the loop.
                           for (std::size_t m = k; m < h.size() && h[m].y == y && h[m].x0 < x1; ++m) {
                             if (h[m].x0 > x) paint(y, x, h[m].x0);
                             // Taking the maximum keeps x from moving back when holes overlap or
                             // nest.
                             x = std::max(x, h[m].x1);
                           }
                           if (x < x1) paint(y, x, x1);
                         });
  };
  if (b->style() == BS_SOLID && rop2 == R2_COPYPEN && (holes == nullptr || holes->empty())) {
    // The common case: each span a straight fill, inline.
    std::uint32_t* const px = s.data();
    // The stride is the row length in 32-bit pixels, so a pixel's address is data + y*stride + x0.
    const std::size_t stride = std::size_t(s.width());
    raster::FillPolygons(fp, winding, box.x0, box.y0, box.x1, box.y1,
                         [px, stride, bc](LONG y, LONG x0, LONG x1) __attribute__((always_inline)) {
                           raster::Fill(px + std::size_t(y) * stride + x0, x1 - x0, bc);
                         });
    return;
  }
  if (b->style() == BS_SOLID) {
    // WithRop2 hands over the raster op as a compile-time value, so Span is specialised per op and
    // not dispatched per span.
    raster::WithRop2(rop2, [&](auto op) {
      fill([&](LONG y, LONG x0, LONG x1) {
        raster::Span<decltype(op)::value>(s.row(y) + x0, x1 - x0, bc);
      });
    });
    return;
  }
  // Hatched brushes go pixel by pixel, as BrushRuns does, through a span function picked at run
  // time.
  const raster::SpanFn fn = raster::SpanFor(rop2);
  const std::uint32_t back = MapColor(s, dc.bkColor_);
  const int hatch = b->hatch();
  fill([&](LONG y, LONG x0, LONG x1) {
    std::uint32_t* row = s.row(y);
    for (LONG x = x0; x < x1; ++x) {
      if (HatchBit(hatch, x, y))
        fn(row + x, 1, bc);
      else if (opaqueBack)
        fn(row + x, 1, back);
    }
  });
}

// The FillPoly entries point into area's own storage, so area must stay unchanged until PaintBrush
// returns. Any fillMode other than WINDING fills as alternate.
void DcImpl::FillArea(DC& dc, const std::vector<std::vector<PointF>>& area, int fillMode) {
  std::vector<raster::FillPoly> fp;
  fp.reserve(area.size());
  for (const auto& p : area) fp.push_back({p.data(), int(p.size())});
  PaintBrush(dc, fp, fillMode == WINDING, ClipBox(dc), dc.brush_, dc.rop2_, dc.bkMode_ == OPAQUE);
}

// Draws stroked figures, optionally filled, choosing one of several routes in order. The first is
// fill only when there is no pen. The second is fill then thin outline when OneInk holds. The
// third builds a kept solid stroke, the fourth is a thin solid copy-pen stroke, and the last is
// general runs with the outline cut out of the fill.
void DcImpl::DrawFigures(DC& dc, const std::vector<std::vector<P64>>& outline,
                         const std::vector<bool>& closed,
                         const std::vector<std::vector<PointF>>* fill, int fillMode,
                         KeptStroke* keep) {
  // Clearing first means every early return leaves keep empty rather than holding an older stroke.
  if (keep) keep->Clear();
  // A context that only keeps strokes sets no pixel.
  if (dc.keepOnly_ && (!keep || fill != nullptr || PenNull(dc) || DashFor(dc.pen_->style()).period != 0))
    return;
  // An empty clip box draws nothing and stores nothing in keep.
  const Box box = ClipBox(dc);
  if (box.empty()) return;
  const bool pen = !PenNull(dc);
  if (!pen) {
    if (fill != nullptr) FillArea(dc, *fill, fillMode);
    return;
  }
  if (fill != nullptr && OneInk(dc)) {
    // A pixel of both gets the same value either way: the brush, then the
    // outline straight over it.
    FillArea(dc, *fill, fillMode);
    ThinOutline(dc, outline, closed);
    return;
  }
  const bool solid = DashFor(dc.pen_->style()).period == 0;
  // Builds the pen's runs, draws them unless the context only keeps strokes, and stores them in
  // keep with the context key and current position. Gap runs are computed for the thin case but
  // are neither drawn nor stored.
  if (keep && fill == nullptr && solid) {
    RunSet on, gap;
    if (dc.pen_->width() > 1)
      WideStrokeSet(dc, outline, closed, on);
    else
      ThinStrokeSets(dc, outline, closed, on, gap);
    if (!dc.keepOnly_) ApplyRuns(dc, on, MapColor(Target(dc), dc.pen_->color()));
    keep->key_ = KeyOf(dc);
    keep->cur_ = dc.cur_;
    // Sized to fit: a stroke kept at a larger scale before leaves no room behind.
    std::vector<LONG> runs;
    runs.reserve(3 * on.runs().size());
    // Each run is flattened into three LONGs in the order y, x0, x1, so two runs take six entries.
    for (const Run& r : on.runs()) runs.insert(runs.end(), {r.y, r.x0, r.x1});
    keep->runs_ = std::move(runs);
    keep->kept_ = true;
    return;
  }
  // A thin, solid, copy-pen outline with no fill is handed straight to ThinSolidStrokes, and no
  // run sets are built.
  if (fill == nullptr && dc.pen_->width() <= 1 && solid && dc.rop2_ == R2_COPYPEN) {
    ThinSolidStrokes(dc, outline, closed);
    return;
  }
  RunSet on, gap;
  if (pen) {
    if (dc.pen_->width() > 1)
      WideStrokeSet(dc, outline, closed, on);
    else
      ThinStrokeSets(dc, outline, closed, on, gap);
  }
  // The pen and gap runs become holes in the fill, so the brush never touches an outline pixel.
  // Each outline pixel is then written once, by the pen or background colour below.
  if (fill != nullptr && !BrushNull(dc)) {
    // The outline's pixels (pen and gaps, apart) as one ordered list of holes.
    std::vector<Run> holes(on.runs().size() + gap.runs().size());
    // std::merge needs the on and gap runs each already sorted by row and then x0. The result
    // keeps that order, which PaintBrush's forward cursor needs.
    std::merge(on.runs().begin(), on.runs().end(), gap.runs().begin(), gap.runs().end(),
               holes.begin(), [](const Run& a, const Run& b) {
                 return a.y != b.y ? a.y < b.y : a.x0 < b.x0;
               });
    std::vector<raster::FillPoly> fp;
    fp.reserve(fill->size());
    for (const auto& p : *fill) fp.push_back({p.data(), int(p.size())});
    PaintBrush(dc, fp, fillMode == WINDING, box, dc.brush_, dc.rop2_, dc.bkMode_ == OPAQUE,
               &holes);
  }
  if (pen) {
    Surface& s = Target(dc);
    ApplyRuns(dc, on, MapColor(s, dc.pen_->color()));
    // Gap runs, the spaces between dashes, take the background colour.
    ApplyRuns(dc, gap, MapColor(s, dc.bkColor_));
  }
}

std::vector<PointF> DcImpl::ToF(const std::vector<P64>& p) {
  std::vector<PointF> r;
  r.reserve(p.size());
  // Each coordinate goes through ClampCoord before the conversion to float.
  for (const P64& q : p) r.push_back({float(ClampCoord(q.x)), float(ClampCoord(q.y))});
  return r;
}

// Draws one closed outline filled with the same points in the context's fill mode. With a null pen
// it takes the fill-only route, without building a figure list.
void DcImpl::DrawClosed(DC& dc, const std::vector<P64>& outline) {
  std::vector<std::vector<PointF>> fill;
  fill.push_back(ToF(outline));
  if (PenNull(dc)) {
    FillArea(dc, fill, dc.fillMode_);
    return;
  }
  DrawFigures(dc, {outline}, {true}, &fill, dc.fillMode_);
}

namespace {

// A path used is kept per thread for the next BeginPath, with its figures
// emptied as spares, their lists' room kept.
struct PathPool {
  std::unique_ptr<PathData> path;

  static constexpr std::size_t kFigs = 1024;
  static constexpr std::size_t kRoom = std::size_t(1) << 12;
  // Readies a used path for reuse. Figures move to the spare list, up to 1024 spares in all. A
  // figure is skipped, and so freed, if its point or curve list has room for more than 4096
  // elements. The pool holds one path, so a path given earlier is destroyed when replaced.
  void Give(std::unique_ptr<PathData> p) {
    std::vector<PathData::Fig>& spare = p->spare;
    for (PathData::Fig& f : p->figs) {
      if (spare.size() >= kFigs) break;
      if (f.pts.capacity() > kRoom || f.curves.capacity() > kRoom) continue;
      f.pts.clear();
      f.curves.clear();
      f.closed = false;
      spare.push_back(std::move(f));
    }
    p->figs.clear();
    if (p->figs.capacity() > kRoom) p->figs.shrink_to_fit();
    // A path taken from the pool by NewPath therefore starts out building.
    p->building = true;
    path = std::move(p);
  }
};

PathPool& Paths() {
  static thread_local PathPool pool;
  return pool;
}

}  // namespace

// Ownership passes to the caller, which stores the raw pointer in the context's path_. The pool is
// left empty until the next Give.
PathData* DcImpl::NewPath() {
  PathPool& pool = Paths();
  if (pool.path) return pool.path.release();
  return new PathData;
}

// Prefers a spare figure, which Give left with no points or curves and not closed, so its list
// room is reused.
void DcImpl::NewFigure(DC& dc) {
  PathData& p = *dc.path_;
  if (p.spare.empty()) {
    p.figs.emplace_back();
    return;
  }
  p.figs.push_back(std::move(p.spare.back()));
  p.spare.pop_back();
}

PathData::Fig& DcImpl::Figure(DC& dc) {
  PathData& p = *dc.path_;
  // Starts a new figure when there is none or the last one is closed. The new figure begins at the
  // current position in device coordinates.
  if (p.figs.empty() || p.figs.back().closed) {
    NewFigure(dc);
    const P64 c = Dev(dc, dc.cur_.x, dc.cur_.y);
    p.figs.back().pts.push_back({float(c.x), float(c.y)});
  }
  return p.figs.back();
}

// Always starts a new figure at p. Any open figure before it stays in the path as it is.
void DcImpl::PathMove(DC& dc, P64 p) {
  NewFigure(dc);
  dc.path_->figs.back().pts.push_back({float(p.x), float(p.y)});
}

std::vector<P64> DcImpl::PieceSamples(const P64& from, const P64& c1, const P64& c2, const P64& end) {
  std::vector<PointF> piece;
  std::vector<P64> r;
  PieceSamplesInto(from, c1, c2, end, piece, r);
  return r;
}

// Samples the cubic in single precision and rounds each sample half away from zero. A sample is
// dropped when it rounds to the same point as the one before. The last entry is then overwritten
// with the exact end, so r always ends at end. If every sample matched the start, r holds end
// alone.
void DcImpl::PieceSamplesInto(const P64& from, const P64& c1, const P64& c2, const P64& end,
                              std::vector<PointF>& piece, std::vector<P64>& r) {
  (void)piece;
  auto f = [](const P64& p) { return PointF{float(p.x), float(p.y)}; };
  const PointF p0 = f(from);
  // As BezierPoints then RoundInto, each sample rounded as it comes.
  r.clear();
  r.push_back({RoundHalfAway(p0.x), RoundHalfAway(p0.y)});
  BezierSamples(p0, f(c1), f(c2), f(end), [&r](const PointF& p) {
    const P64 q{RoundHalfAway(p.x), RoundHalfAway(p.y)};
    if (r.back().x != q.x || r.back().y != q.y) r.push_back(q);
  });
  r.back() = end;
}

void DcImpl::PathCurve(DC& dc, const P64& start, const POINT* pts, int count) {
  PathData::Fig* f = nullptr;
  P64 from = start;
  // Coordinates below 2^24 pass through single precision unchanged.
  auto small = [](const P64& p) { return std::abs(p.x) < (1 << 24) && std::abs(p.y) < (1 << 24); };
  auto rounded = [](std::int64_t v) { return std::int64_t(std::llround(double(float(v)))); };
  // Takes the points three at a time, each group following the previous end. Points left over
  // after the last full group of three are ignored.
  for (int i = 0; i + 2 < count; i += 3) {
    const P64 was = from;
    const P64 ctl[4] = {was, Dev(dc, pts[i].x, pts[i].y), Dev(dc, pts[i + 1].x, pts[i + 1].y),
                        Dev(dc, pts[i + 2].x, pts[i + 2].y)};
    const P64& end = ctl[3];
    from = end;
    PathData::Curve c;
    // The curve keeps its four control points. The figure's pts are not changed, and the curve is
    // placed by at, the number of points that come before it.
    c.pts = {was.x, was.y, ctl[1].x, ctl[1].y, ctl[2].x, ctl[2].y, end.x, end.y};
    // The ends are compared as sampling would see them. Small values are compared exactly, and
    // larger ones after a round trip through float. Curves whose ends differ are known to leave
    // their start without being sampled.
    const bool apart = small(was) && small(end)
                           ? was.x != end.x || was.y != end.y
                           : rounded(was.x) != rounded(end.x) || rounded(was.y) != rounded(end.y);
    if (apart) {
      // Its samples round to more than one point; they lie within the
      // control points' box, give or take the rounding.
      std::int64_t x0 = was.x, y0 = was.y, x1 = x0, y1 = y0, far = 0;
      for (const P64& p : ctl) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
        far = std::max({far, std::abs(p.x), std::abs(p.y)});
      }
      // The margin grows with magnitude to cover float rounding. When far < 2^23, m is 1. When far
      // is 2^24, m is 3.
      const std::int64_t m = 1 + (far >> 23);
      c.box = {x0 - m, y0 - m, x1 + m, y1 + m};
    } else {
      // When the ends coincide, the curve is sampled to find whether it leaves its start at all,
      // and its box comes from the actual samples.
      const std::vector<P64> r = PieceSamples(was, ctl[1], ctl[2], end);
      if (r.size() < 2) {
        from = was;  // nothing added: the next piece starts where this one did
        continue;
      }
      c.box = {was.x, was.y, was.x, was.y};
      for (const P64& p : r)
        c.box = {std::min(c.box[0], p.x), std::min(c.box[1], p.y), std::max(c.box[2], p.x), std::max(c.box[3], p.y)};
    }
    // The figure is fetched only when a curve is kept, so a call whose curves are all dropped
    // starts no new figure.
    if (f == nullptr) f = &Figure(dc);
    c.at = f->pts.size();
    f->curves.push_back(c);
  }
}

bool DcImpl::NearBox(DC& dc, bool stroke, Box& out) {
  const bool pen = stroke && !PenNull(dc);
  if (pen && dc.pen_->width() <= 1 && dc.pen_->style() >= PS_DASH && dc.pen_->style() <= PS_DASHDOTDOT)
    return false;
  const LONG m = 3 + (pen ? LONG(std::ceil(PenWidth(dc))) : 0);
  const Box b = ClipBox(dc);
  out = {b.x0 - m, b.y0 - m, b.x1 + m, b.y1 + m};
  return true;
}

namespace {

// Lists a path's use works in, kept per thread from path to path so that
// their room stays; one in use is not lent again (a nested use gets its own).
struct PathScratch {
  std::vector<PointF> piece, points;
  std::vector<P64> samples, pixels, chain;
  std::vector<std::vector<P64>> outlines;    // spare, moved out and back
  std::vector<std::vector<PointF>> areas;    // spare, moved out and back
  std::vector<std::vector<P64>> outline;
  std::vector<std::vector<PointF>> area;
  std::vector<bool> closed;
  bool busy = false;

  // Lists grown past this many elements give their room back.
  static constexpr std::size_t kKeep = std::size_t(1) << 16;
  // Swapping with an empty vector frees the storage, which clear alone would keep.
  template <class V>
  static void Trim(V& v) {
    if (v.capacity() > kKeep) V().swap(v);
  }
  // Readies the scratch for its next user. Oversized lists give back their room, and the inner
  // outline and area lists go to the spare lists, capped at 256 each. busy is then cleared.
  void Release() {
    Trim(piece), Trim(points), Trim(samples), Trim(pixels), Trim(chain);
    for (auto& o : outline) Trim(o), outlines.push_back(std::move(o));
    for (auto& a : area) Trim(a), areas.push_back(std::move(a));
    outline.clear();
    area.clear();
    if (outlines.size() > 256) outlines.resize(256);
    if (areas.size() > 256) areas.resize(256);
    busy = false;
  }
  template <class V>
  static V Take(std::vector<V>& spare) {
    if (spare.empty()) return V();
    V v = std::move(spare.back());
    spare.pop_back();
    v.clear();
    return v;
  }
};

PathScratch& ThreadScratch() {
  static thread_local PathScratch s;
  return s;
}

}  // namespace

// The figure's points with its curves as pixel chains, each handed to put:
// a point as it is, a chain's pixel (or a chord's end) as a P64 that stands
// for the PointF it makes.
template <class Put>
static void WalkFigure(const PathData::Fig& f, const Box* near, PathScratch& w, Put&& put) {
  // Points before each curve's at index come out first. Then, by how the curve's box meets near,
  // come either its end alone, a chain clipped to near, or its full pixel chain.
  std::size_t i = 0;
  auto plain = [&](std::size_t to) {
    for (; i < to; ++i) put(f.pts[i]);
  };
  for (const PathData::Curve& c : f.curves) {
    plain(c.at);
    const P64 end{c.pts[6], c.pts[7]};
    // The box's right and bottom edges are inclusive, while near's are exclusive, so a box that
    // only touches near's far edge counts as outside.
    if (near && (c.box[2] < near->x0 || c.box[0] >= near->x1 || c.box[3] < near->y0 || c.box[1] >= near->y1)) {
      put(end);  // its chord, as ThinChainNear leaves it
      continue;
    }
    const bool inside = near && c.box[0] >= near->x0 && c.box[2] < near->x1 && c.box[1] >= near->y0 &&
                        c.box[3] < near->y1;
    DcImpl::PieceSamplesInto({c.pts[0], c.pts[1]}, {c.pts[2], c.pts[3]}, {c.pts[4], c.pts[5]}, end, w.piece,
                             w.samples);
    if (near && !inside) {
      w.chain = DcImpl::ThinChainNear(w.samples, *near);
      // The chain's first element is the curve's start, which is already out as the previous
      // point, so output begins at index 1.
      for (std::size_t k = 1; k < w.chain.size(); ++k) put(w.chain[k]);
    } else {
      DcImpl::ThinOpenChainEach(w.samples, w.pixels, put);
    }
  }
  plain(f.pts.size());
}

// The figure's points with its curves as pixel chains, into `out`.
static void FigurePointsInto(const PathData::Fig& f, const Box* near, std::vector<PointF>& out,
                             PathScratch& w) {
  out.clear();
  // Eight points per curve is only an initial estimate, and the list still grows as needed.
  out.reserve(f.pts.size() + 8 * f.curves.size());
  WalkFigure(f, near, w, [&](const auto& p) { out.push_back(PointF{float(p.x), float(p.y)}); });
}

// The same rounded as RoundInto rounds them, into `out`.
static void FigureRoundedInto(const PathData::Fig& f, const Box* near, std::vector<P64>& out, PathScratch& w) {
  out.clear();
  out.reserve(f.pts.size() + 8 * f.curves.size());
  // RoundHalfAway, inline: within 2^52 the sum truncated.
  auto round = [](float v) {
    const double d = v;
    if (!(std::fabs(d) < 4503599627370496.0)) return DcImpl::RoundHalfAway(v);
    return std::int64_t(d + (d >= 0 ? 0.5 : -0.5));
  };
  // A whole number below 2^24 comes back from float as it was.
  auto back = [&](std::int64_t v) { return v > -(1 << 24) && v < (1 << 24) ? v : round(float(v)); };
  WalkFigure(f, near, w, [&](const auto& p) {
    P64 q;
    if constexpr (std::is_same_v<std::decay_t<decltype(p)>, P64>)
      q = {back(p.x), back(p.y)};
    else
      q = {round(p.x), round(p.y)};
    // Consecutive duplicates are dropped, as they are when a point list is rounded.
    if (out.empty() || out.back().x != q.x || out.back().y != q.y) out.push_back(q);
  });
}

// Uses a scratch of its own rather than the per-thread one, so it can be called while that one is
// busy.
std::vector<PointF> DcImpl::FigurePoints(const PathData::Fig& f, const Box* near) {
  PathScratch w;
  std::vector<PointF> out;
  FigurePointsInto(f, near, out, w);
  return out;
}

std::vector<P64> DcImpl::PieceChainOf(const std::vector<P64>& r, const Box* near) {
  return near ? ThinChainNear(r, *near) : ThinChain(r, false);
}

// Appends a new closed figure directly and does not draw from the spare figures.
void DcImpl::PathClosed(DC& dc, const std::vector<P64>& pts) {
  PathData::Fig f;
  for (const P64& p : pts) f.pts.push_back({float(p.x), float(p.y)});
  f.closed = true;
  dc.path_->figs.push_back(std::move(f));
}

// While a path is being built, the outline is added to it as a closed figure. Otherwise
// styleState_ is reset and the outline is drawn at once.
void DcImpl::ClosedFigure(DC& dc, const std::vector<P64>& outline) {
  if (Building(dc)) {
    PathClosed(dc, outline);
    return;
  }
  dc.styleState_ = 0;
  DrawClosed(dc, outline);
}

// Takes the ended path out of the context, turns each figure with points into an outline, an area
// or both, and draws them. The path always goes back to the thread's pool afterwards. For a
// context that only keeps strokes, anything but a stroke alone with keep given just clears keep.
void DcImpl::UsePath(DC& dc, bool stroke, bool fill, KeptStroke* keep) {
  std::unique_ptr<PathData> path(dc.path_);
  dc.path_ = nullptr;
  if (dc.keepOnly_ && (fill || !stroke || !keep)) {
    if (keep) keep->Clear();
    Paths().Give(std::move(path));
    return;
  }
  PathScratch& shared = ThreadScratch();
  std::unique_ptr<PathScratch> own;
  // A nested call finds the thread's scratch busy and gets a fresh one, so the outer call's lists
  // are never reused mid-use.
  if (shared.busy) own = std::make_unique<PathScratch>();
  PathScratch& w = own ? *own : shared;
  w.busy = true;
  // The guard releases the scratch on every way out of this function.
  struct Done {
    PathScratch& w;
    ~Done() { w.Release(); }
  } done{w};
  Box nearBox;
  const Box* near = NearBox(dc, stroke, nearBox) ? &nearBox : nullptr;
  // The area is wanted for a fill; a stroke alone rounds each figure's points.
  const bool areaWanted = fill || !stroke;
  w.closed.clear();
  for (const auto& f : path->figs) {
    // Figures with no points are skipped, and closed stays parallel to the outline and area lists.
    if (f.pts.empty()) continue;
    if (!areaWanted) {
      // A stroke alone: the points rounded as they come.
      w.outline.push_back(PathScratch::Take(w.outlines));
      if (f.curves.empty())
        RoundInto(f.pts, w.outline.back());
      else
        FigureRoundedInto(f, near, w.outline.back(), w);
      w.closed.push_back(f.closed);
      continue;
    }
    const std::vector<PointF>* pts = &f.pts;
    if (!f.curves.empty()) {
      FigurePointsInto(f, near, w.points, w);
      pts = &w.points;
    }
    w.area.push_back(PathScratch::Take(w.areas));
    w.area.back().assign(pts->begin(), pts->end());
    if (stroke) {
      w.outline.push_back(PathScratch::Take(w.outlines));
      // When both fill and stroke are wanted, the outline is rounded from the same points as the
      // area, so fill and stroke follow one shape.
      RoundInto(*pts, w.outline.back());
    }
    w.closed.push_back(f.closed);
  }
  if (!stroke) {
    // fill only: brush without outline
    FillArea(dc, w.area, dc.fillMode_);
    Paths().Give(std::move(path));
    return;
  }
  DrawFigures(dc, w.outline, w.closed, fill ? &w.area : nullptr, dc.fillMode_, keep);
  if (keep && keep->kept_) MarkMovable(dc, *path, *keep);
  Paths().Give(std::move(path));
}

// Returns 0 for a null list or fewer than two points, with nothing recorded.
BOOL DC::Polygon(const POINT* pts, int count) {
  if (pts == nullptr || count < 2) return 0;
  if (recording_) DcImpl::Record(*this, "Polygon", DcImpl::Pts(pts, count));
  std::vector<P64> p;
  p.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) p.push_back(DcImpl::Dev(*this, pts[i].x, pts[i].y));
  DcImpl::ClosedFigure(*this, p);
  return 1;
}

BOOL DC::Rectangle(LONG l, LONG t, LONG r, LONG b) {
  DcImpl::Record(*this, "Rectangle", {{l, t}, {r, b}});
  P64 a, c;
  // When ShapeBox fails, nothing is drawn but the call still reports success.
  if (!DcImpl::ShapeBox(*this, l, t, r, b, a, c)) return 1;
  // Corners are the pixels themselves, so right and bottom are pulled in by one. For example,
  // a=(0,0) and c=(4,3) give (0,0), (3,0), (3,2) and (0,2).
  const std::vector<P64> o{{a.x, a.y}, {c.x - 1, a.y}, {c.x - 1, c.y - 1}, {a.x, c.y - 1}};
  DcImpl::ClosedFigure(*this, o);
  return 1;
}

int DC::FillRect(const RECT& rc, HBRUSH brush) {
  // Fails without recording unless brush is a registered brush object.
  if (!GdiRegistry::Has(brush) || brush->kind() != GdiKind::Brush) return 0;
  DcImpl::Record(*this, "FillRect", {{rc.left, rc.top}, {rc.right, rc.bottom}});
  const Box box = DcImpl::ClipBox(*this);
  P64 a = DcImpl::Dev(*this, rc.left, rc.top), c = DcImpl::Dev(*this, rc.right, rc.bottom);
  // The rectangle is intersected with the clip box, keeping right and bottom exclusive. A
  // rectangle given reversed comes out empty and returns 1.
  const std::int64_t x0 = std::max<std::int64_t>(a.x, box.x0), x1 = std::min<std::int64_t>(c.x, box.x1);
  const std::int64_t y0 = std::max<std::int64_t>(a.y, box.y0), y1 = std::min<std::int64_t>(c.y, box.y1);
  if (x1 <= x0 || y1 <= y0) return 1;
  DcImpl::Touch(*this, box, x0, y0, x1, y1);
  // A solid brush fills the area directly as a copy. Other brushes go through BrushRuns with
  // R2_COPYPEN and an opaque background.
  if (brush->style() == BS_SOLID) {
    Surface& s = DcImpl::Target(*this);
    raster::FillArea(s.data(), std::size_t(s.width()), x0, x1, y0, y1, MapColor(s, brush->color()));
    return 1;
  }
  std::vector<Run> runs;
  // Builds one run per row across the clipped width.
  for (std::int64_t y = y0; y < y1; ++y) runs.push_back({LONG(y), LONG(x0), LONG(x1)});
  DcImpl::BrushRuns(*this, runs, brush, R2_COPYPEN, true);
  return 1;
}

// Fills the clipped rectangle with the colour as a straight copy, whatever the context's rop2.
void DC::FillSolidRect(const RECT& rc, COLORREF color) {
  DcImpl::Record(*this, "FillSolidRect", {{rc.left, rc.top}, {rc.right, rc.bottom}}, 0, color);
  const Box box = DcImpl::ClipBox(*this);
  P64 a = DcImpl::Dev(*this, rc.left, rc.top), c = DcImpl::Dev(*this, rc.right, rc.bottom);
  const std::int64_t x0 = std::max<std::int64_t>(a.x, box.x0), x1 = std::min<std::int64_t>(c.x, box.x1);
  const std::int64_t y0 = std::max<std::int64_t>(a.y, box.y0), y1 = std::min<std::int64_t>(c.y, box.y1);
  if (x1 <= x0 || y1 <= y0) return;
  DcImpl::Touch(*this, box, x0, y0, x1, y1);
  Surface& s = DcImpl::Target(*this);
  raster::FillArea(s.data(), std::size_t(s.width()), x0, x1, y0, y1, MapColor(s, color));
}

BOOL DC::BeginPath() {
  DcImpl::Record(*this, "BeginPath", {});
  // Any path in progress is deleted, not returned to the pool, before one is taken from the pool.
  delete path_;
  path_ = DcImpl::NewPath();
  return 1;
}

BOOL DC::EndPath() {
  DcImpl::Record(*this, "EndPath", {});
  // Fails unless a path is being built. After this, FillPath and StrokeAndFillPath may use the
  // path.
  if (!DcImpl::Building(*this)) return 0;
  path_->building = false;
  return 1;
}

BOOL DC::AbortPath() {
  DcImpl::Record(*this, "AbortPath", {});
  delete path_;
  path_ = nullptr;
  return 1;
}

BOOL DC::CloseFigure() {
  DcImpl::Record(*this, "CloseFigure", {});
  // Fails when not building or with no figure. Once closed, the next Figure call starts a new
  // figure.
  if (!DcImpl::Building(*this) || path_->figs.empty()) return 0;
  path_->figs.back().closed = true;
  return 1;
}

BOOL DC::FillPath() {
  DcImpl::Record(*this, "FillPath", {});
  // A path must exist and be ended. UsePath consumes it and leaves the context with no path.
  if (path_ == nullptr || path_->building) return 0;
  DcImpl::UsePath(*this, false, true);
  return 1;
}

BOOL DC::StrokeAndFillPath() {
  DcImpl::Record(*this, "StrokeAndFillPath", {});
  if (path_ == nullptr || path_->building) return 0;
  // styleState_ is reset before drawing, as ClosedFigure resets it for shapes drawn outside a
  // path.
  styleState_ = 0;
  DcImpl::UsePath(*this, true, true);
  return 1;
}

bool DC::InPath() const { return DcImpl::Building(*this); }

// Points are read one after another from pts, counts[i] for each polygon in turn. Each point is
// moved by org_ and scaled by Ratio, and a coordinate that is not finite becomes 0. The result is
// filled in colour under the context's rop2, not with its brush.
void DC::FillPolygonsF(const PointF* pts, const int* counts, int polyCount, int fillMode,
                       COLORREF color, bool keepThinParts) {
  if (pts == nullptr || counts == nullptr || polyCount <= 0) return;
  std::vector<std::vector<PointF>> polys;
  std::size_t at = 0;
  std::vector<POINT> rec;
  const float ratio = float(DcImpl::Ratio(*this));
  for (int i = 0; i < polyCount; ++i) {
    // A negative count ends the call before anything is recorded or drawn.
    if (counts[i] < 0) return;
    std::vector<PointF> p;
    p.reserve(std::size_t(counts[i]));
    for (int k = 0; k < counts[i]; ++k, ++at) {
      float x = pts[at].x + float(org_.x), y = pts[at].y + float(org_.y);
      if (ratio != 1.0f) x *= ratio, y *= ratio;
      if (!std::isfinite(x)) x = 0;
      if (!std::isfinite(y)) y = 0;
      p.push_back({x, y});
      // Recorded points are clamped to ±2e9 before rounding, so they fit a LONG.
      if (recording_) rec.push_back({LONG(std::lround(std::clamp(pts[at].x, -2e9f, 2e9f))),
                                     LONG(std::lround(std::clamp(pts[at].y, -2e9f, 2e9f)))});
    }
    polys.push_back(std::move(p));
  }
  DcImpl::Record(*this, "FillPolygonsF", std::move(rec), 0, color);
  const Box box = DcImpl::ClipBox(*this);
  // An empty clip box returns after recording, with nothing touched.
  if (box.empty()) return;
  std::vector<raster::FillPoly> fp;
  for (const auto& p : polys) fp.push_back({p.data(), int(p.size())});
  DcImpl::TouchPolygons(*this, box, fp);
  Surface& s = DcImpl::Target(*this);
  const std::uint32_t v = MapColor(s, color);
  if (keepThinParts) {
    // The filler's runs and the added pixels as one set: each pixel is drawn once.
    raster::RunSet runs;
    raster::FillPolygons(fp, fillMode == WINDING, box.x0, box.y0, box.x1, box.y1,
                         [&](LONG y, LONG x0, LONG x1) { runs.AddRun(y, x0, x1); });
    // AddDropouts adds its pixels to the same set after the filler's runs. Normalize then combines
    // them into the set that is drawn.
    raster::AddDropouts(fp, fillMode == WINDING, box.x0, box.y0, box.x1, box.y1, runs);
    runs.Normalize();
    const raster::SpanFn fn = raster::SpanFor(rop2_);
    for (const raster::Run& r : runs.runs()) fn(s.row(r.y) + r.x0, r.x1 - r.x0, v);
    return;
  }
  raster::WithRop2(rop2_, [&](auto op) {
    raster::FillPolygons(fp, fillMode == WINDING, box.x0, box.y0, box.x1, box.y1,
                         [&](LONG y, LONG x0, LONG x1) {
                           raster::Span<decltype(op)::value>(s.row(y) + x0, x1 - x0, v);
                         });
  });
}

}  // namespace plat
