// Internals shared by the device-context files: the object registry, the
// path being built, pixel helpers and DcImpl, the friend that draws.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/dc.h"
#include "platform/raster.h"

namespace plat {

using raster::Run;
using raster::RunSet;

struct GdiRegistry {
  std::mutex m;
  std::unordered_set<GdiObject*> live;
  std::size_t nonStock = 0;
  static GdiRegistry& Get() {
    static GdiRegistry* r = new GdiRegistry;  // lives for the process
    return *r;
  }
  template <class T>
  static T* Add(T* o) {
    GdiRegistry& r = Get();
    std::lock_guard<std::mutex> lock(r.m);
    r.live.insert(o);
    if (!o->stock_) ++r.nonStock;
    return o;
  }
  static bool Has(const GdiObject* o) {
    if (o == nullptr) return false;
    GdiRegistry& r = Get();
    std::lock_guard<std::mutex> lock(r.m);
    return r.live.count(const_cast<GdiObject*>(o)) != 0;
  }
  static void Acquire(GdiObject* o) {
    if (o != nullptr && !o->stock_) ++o->selected_;
  }
  static void Release(GdiObject* o) {
    if (o == nullptr || o->stock_) return;
    if (--o->selected_ <= 0) {
      o->selected_ = 0;
      if (o->deletePending_) Destroy(o);
    }
  }
  static void MarkStock(GdiObject* o) { o->stock_ = true; }
  static BOOL Delete(GdiObject* o) {
    if (!Has(o)) return 0;
    if (o->stock_) return 1;
    if (o->selected_ > 0) {
      o->deletePending_ = true;
      return 1;
    }
    Destroy(o);
    return 1;
  }
  static void Destroy(GdiObject* o) {
    {
      GdiRegistry& r = Get();
      std::lock_guard<std::mutex> lock(r.m);
      if (r.live.erase(o) == 0) return;
      if (!o->stock_) --r.nonStock;
    }
    delete o;
  }
};

// ---------------------------------------------------------------- context internals

struct PathData {
  // A cubic piece in device units from the point before it, its pixel chain
  // made when the path is used, for the clip box and pen of then; it goes
  // before pts[at]. `box` bounds its rounded sample points.
  struct Curve {
    std::size_t at = 0;
    std::array<std::int64_t, 8> pts{};  // from, control, control, end
    std::array<std::int64_t, 4> box{};  // x0, y0, x1, y1 (inclusive)
  };
  struct Fig {
    std::vector<PointF> pts;
    std::vector<Curve> curves;
    bool closed = false;
  };
  std::vector<Fig> figs;
  std::vector<Fig> spare;  // figures of paths used before, emptied, their room kept
  bool building = true;
};

struct Box {
  LONG x0, y0, x1, y1;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

struct P64 {
  std::int64_t x, y;
};

inline bool IsLight(COLORREF c) {
  const int lum = GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11;
  return lum >= 128 * 100;
}

inline std::uint32_t MapColor(const Surface& s, COLORREF c) {
  if (s.mono()) return IsLight(c) ? raster::kMask : 0;
  return PixelFromColor(c) & raster::kMask;
}

inline bool HatchBit(int hatch, LONG x, LONG y) {
  const unsigned ux = unsigned(x) & 7, uy = unsigned(y) & 7;
  switch (hatch) {
    case HS_HORIZONTAL: return uy == 0;
    case HS_VERTICAL: return ux == 0;
    case HS_FDIAGONAL: return ((ux - uy) & 7) == 0;
    case HS_BDIAGONAL: return ((ux + uy) & 7) == 7;
    case HS_CROSS: return ux == 0 || uy == 0;
    case HS_DIAGCROSS: return ((ux - uy) & 7) == 0 || ((ux + uy) & 7) == 7;
    default: return false;
  }
}

// Dash patterns of the cosmetic pens, in pixels: on, off, on, off, ...
struct Dash {
  std::array<bool, 24> on{};
  int period = 0;  // 0: solid
};
inline Dash DashFor(int style) {
  static const std::vector<int> dash{18, 6}, dot{3, 3}, dashdot{9, 6, 3, 6},
      dashdotdot{9, 3, 3, 3, 3, 3};
  const std::vector<int>* p = nullptr;
  switch (style) {
    case PS_DASH: p = &dash; break;
    case PS_DOT: p = &dot; break;
    case PS_DASHDOT: p = &dashdot; break;
    case PS_DASHDOTDOT: p = &dashdotdot; break;
    default: return {};
  }
  Dash d;
  int pos = 0;
  for (std::size_t i = 0; i < p->size(); ++i)
    for (int k = 0; k < (*p)[i]; ++k) d.on[std::size_t(pos++)] = (i % 2) == 0;
  d.period = pos;
  return d;
}

constexpr std::int64_t kCoordLimit = std::int64_t(1) << 40;
inline std::int64_t ClampCoord(std::int64_t v) { return std::clamp(v, -kCoordLimit, kCoordLimit); }

struct DcImpl {
  static Surface& Target(DC& dc) {
    return dc.window_ != nullptr ? dc.window_->surface() : dc.bitmap_->surface();
  }
  static Box ClipBox(DC& dc) {
    Surface& s = Target(dc);
    Box b{0, 0, s.width(), s.height()};
    if (dc.clipped_) {
      b.x0 = std::max(b.x0, dc.clip_.left);
      b.y0 = std::max(b.y0, dc.clip_.top);
      b.x1 = std::min(b.x1, dc.clip_.right);
      b.y1 = std::min(b.y1, dc.clip_.bottom);
    }
    if (b.empty()) b = {0, 0, 0, 0};
    return b;
  }

  // --- tracking: each call that sets pixels tells where (Touch) while the
  // context tracks them, for a page whose blank parts need not be read.
  static void Track(DC& dc) {
    dc.tracking_ = true;
    dc.touched_ = {};
  }
  // The box of the pixels set since the last call (empty for none); the
  // whole surface once GetSurface handed it out.
  static RECT TakeTouched(DC& dc) { return std::exchange(dc.touched_, RECT{}); }
  // Pixels of [x0, x1) x [y0, y1) within `box` may have been set.
  static void Touch(DC& dc, const Box& box, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
    if (!dc.tracking_) return;
    const Box b{LONG(std::max<std::int64_t>(x0, box.x0)), LONG(std::max<std::int64_t>(y0, box.y0)),
                LONG(std::min<std::int64_t>(x1, box.x1)), LONG(std::min<std::int64_t>(y1, box.y1))};
    if (b.empty()) return;
    RECT& t = dc.touched_;
    if (t.right <= t.left || t.bottom <= t.top)
      t = {b.x0, b.y0, b.x1, b.y1};
    else
      t = {std::min(t.left, b.x0), std::min(t.top, b.y0), std::max(t.right, b.x1), std::max(t.bottom, b.y1)};
  }
  // The whole surface.
  static Box SurfaceBox(DC& dc) {
    const Surface& s = Target(dc);
    return {0, 0, s.width(), s.height()};
  }
  // The pixels of runs.
  template <class Runs>
  static void TouchRuns(DC& dc, const Runs& runs) {
    if (!dc.tracking_ || runs.empty()) return;
    std::int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    for (const auto& r : runs) {
      x0 = std::min<std::int64_t>(x0, r.x0), x1 = std::max<std::int64_t>(x1, r.x1);
      y0 = std::min<std::int64_t>(y0, r.y), y1 = std::max<std::int64_t>(y1, std::int64_t(r.y) + 1);
    }
    Touch(dc, SurfaceBox(dc), x0, y0, x1, y1);
  }
  // Pixels at most `grow` from the figures' points (whole pixels), in `box`.
  static void TouchFigures(DC& dc, const Box& box, const std::vector<std::vector<P64>>& figs, std::int64_t grow) {
    if (!dc.tracking_) return;
    std::int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    for (const auto& f : figs)
      for (const P64& p : f) {
        const std::int64_t x = ClampCoord(p.x), y = ClampCoord(p.y);
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
    if (x1 >= x0) Touch(dc, box, x0 - grow, y0 - grow, x1 + 1 + grow, y1 + 1 + grow);
  }
  // Pixels a fill of polygons may set: about their points' box, in `box`
  // (all of it where a point is not finite).
  static void TouchPolygons(DC& dc, const Box& box, const std::vector<raster::FillPoly>& fp) {
    if (!dc.tracking_) return;
    float x0 = HUGE_VALF, y0 = HUGE_VALF, x1 = -HUGE_VALF, y1 = -HUGE_VALF;
    bool finite = true;
    for (const raster::FillPoly& p : fp)
      for (int i = 0; i < p.count; ++i) {
        const PointF& q = p.pts[i];
        finite = finite && std::isfinite(q.x) && std::isfinite(q.y);
        x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
      }
    if (!finite || !(std::fabs(x0) < 0x1p40f && std::fabs(x1) < 0x1p40f && std::fabs(y0) < 0x1p40f &&
                     std::fabs(y1) < 0x1p40f)) {
      Touch(dc, box, box.x0, box.y0, box.x1, box.y1);
      return;
    }
    if (x1 < x0) return;
    Touch(dc, box, std::int64_t(std::floor(x0)) - 2, std::int64_t(std::floor(y0)) - 2, std::int64_t(std::ceil(x1)) + 3,
          std::int64_t(std::ceil(y1)) + 3);
  }
  static double Ratio(const DC& dc) {
    return dc.window_ != nullptr ? dc.window_->surface().ratio() : dc.bitmap_->surface().ratio();
  }
  // A device coordinate at the surface's ratio: the nearest physical pixel
  // edge, so that neighbouring logical pixels share their edges.
  static std::int64_t Scaled(std::int64_t v, double r) {
    return r == 1.0 ? v : std::int64_t(std::floor(double(v) * r + 0.5));
  }
  static P64 Dev(const DC& dc, std::int64_t x, std::int64_t y) {
    const double r = Ratio(dc);
    return {Scaled(x + dc.org_.x, r), Scaled(y + dc.org_.y, r)};
  }
  // A pen's width in physical pixels; 0 and 1 stay 1.
  static double PenWidth(const DC& dc) {
    const int w = dc.pen_->width();
    return w <= 1 ? 1.0 : w * Ratio(dc);
  }

  static void Record(DC& dc, const char* op, std::vector<POINT> pts, DWORD rop3 = 0,
                     COLORREF color = 0) {
    if (!dc.recording_) return;
    DcCall c;
    c.op = op;
    c.points = std::move(pts);
    if (dc.pen_ != nullptr) {
      c.penStyle = dc.pen_->style();
      c.penWidth = dc.pen_->width();
      c.penColor = dc.pen_->color();
    }
    if (dc.brush_ != nullptr) {
      c.brushStyle = dc.brush_->style();
      c.brushColor = dc.brush_->color();
      c.brushHatch = dc.brush_->hatch();
    }
    c.rop2 = dc.rop2_;
    c.rop3 = rop3;
    c.color = color;
    dc.calls_.push_back(std::move(c));
  }
  static std::vector<POINT> Pts(const POINT* p, int n) {
    if (p == nullptr || n <= 0) return {};
    return std::vector<POINT>(p, p + n);
  }

  static bool PenNull(const DC& dc) { return dc.pen_ == nullptr || dc.pen_->style() == PS_NULL; }
  static bool BrushNull(const DC& dc) {
    return dc.brush_ == nullptr || dc.brush_->style() == BS_NULL;
  }

  // --- pen strokes
  // Draws one width-1 line straight onto the surface.
  static void ThinLine(DC& dc, P64 a, P64 b);

  // Pixels of width-1 strokes into run sets (pen pixels, gap pixels).
  static void ThinStrokeSets(DC& dc, const std::vector<std::vector<P64>>& figs,
                             const std::vector<bool>& closed, RunSet& on, RunSet& gap);

  // RasterLine of a segment of `steps` steps; a one-step segment (as the
  // pixel chains of curves are made of) is its first pixel.
  template <class F>
  static void SegmentPixels(P64 a, P64 b, std::int64_t steps, const Box& box, F&& f) {
    if (steps == 1) {
      if (a.x >= box.x0 && a.x < box.x1 && a.y >= box.y0 && a.y < box.y1) f(LONG(a.x), LONG(a.y), 0);
      return;
    }
    raster::RasterLine(a.x, a.y, b.x, b.y, box.x0, box.y0, box.x1, box.y1, f);
  }

  // The pixels of a segment of at most two steps with both ends in `box`,
  // as RasterLine sets them (the last left out): true, or false and nothing
  // set. The middle pixel of two steps is one step along each axis that moves.
  template <class F>
  static bool ShortSegment(const P64& a, const P64& b, const Box& box, F&& f) {
    const std::int64_t dx = b.x - a.x, dy = b.y - a.y;
    if (dx < -2 || dx > 2 || dy < -2 || dy > 2) return false;
    if (!(a.x >= box.x0 && a.x < box.x1 && a.y >= box.y0 && a.y < box.y1 && b.x >= box.x0 &&
          b.x < box.x1 && b.y >= box.y0 && b.y < box.y1))
      return false;
    if (dx == 0 && dy == 0) return true;
    f(LONG(a.x), LONG(a.y), 0);
    if (dx < -1 || dx > 1 || dy < -1 || dy > 1)
      f(LONG(a.x + std::clamp<std::int64_t>(dx, -1, 1)), LONG(a.y + std::clamp<std::int64_t>(dy, -1, 1)), 1);
    return true;
  }

  // ThinChain(v, false) but for its first pixel, each handed to put as it
  // is kept; `chain` is working room (its size, not its contents, kept).
  template <class Put>
  static void ThinOpenChainEach(const std::vector<P64>& v, std::vector<P64>& chain, Put&& put) {
    ThinOpenChainEach(v.data(), v.size(), chain, put);
  }
  template <class Put>
  static void ThinOpenChainEach(const P64* v, std::size_t m, std::vector<P64>& chain, Put&& put) {
    std::int64_t total = 0;
    for (std::size_t i = 0; i + 1 < m; ++i) {
      const P64 &a = v[i], &b = v[i + 1];
      const std::int64_t dx = b.x > a.x ? b.x - a.x : a.x - b.x, dy = b.y > a.y ? b.y - a.y : a.y - b.y;
      total += dx > dy ? dx : dy;
    }
    ThinOpenChainEach(v, m, total, chain, put);
  }
  // The same where the steps between the points (the longer axis's) add up
  // to `total`.
  template <class Put>
  static void ThinOpenChainEach(const P64* v, std::size_t m, std::int64_t total, std::vector<P64>& chain,
                                Put&& put) {
    ThinOpenChainSteps(v, m, total, chain, put, put);
  }
  // The same, the chain's pixels handed to `step` (each one of the eight
  // about the one before, or that one again; the first about v[0]), and to
  // `put` the points themselves where no chain is made of them.
  template <class Put, class Step>
  static void ThinOpenChainSteps(const P64* v, std::size_t m, std::int64_t total, std::vector<P64>& chain,
                                 Put&& put, Step&& step) {
    if (m < 2) return;
    auto whole = [&] {
      for (std::size_t k = 1; k < m; ++k) put(v[k]);
    };
    if (total > (std::int64_t(1) << 16)) return whole();
    // A segment sets at most its steps' pixels; room for one more written.
    if (chain.size() < std::size_t(total) + 2) chain.resize(std::size_t(total) + 2);
    P64* c = chain.data();
    auto add = [&c](LONG x, LONG y, std::int64_t) { *c++ = {x, y}; };
    auto inside = [](const P64& p) {
      return p.x >= INT32_MIN && p.x < INT32_MAX && p.y >= INT32_MIN && p.y < INT32_MAX;
    };
    for (std::size_t i = 0; i + 1 < m; ++i) {
      const P64 a = v[i], b = v[i + 1];
      const std::int64_t dx = b.x - a.x, dy = b.y - a.y;
      const std::int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
      const std::int64_t most = adx > ady ? adx : ady;
      if (most <= 2 && inside(a) && inside(b)) {
        // As ShortSegment, without branching on the data: a where b is
        // another point, and the step towards b where b is two away.
        c[0] = a;
        c[1] = {a.x + (dx > 0) - (dx < 0), a.y + (dy > 0) - (dy < 0)};
        c += std::size_t(most != 0) + std::size_t(most == 2);
      } else {
        raster::RasterLine(a.x, a.y, b.x, b.y, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, add);
      }
    }
    *c++ = v[m - 1];
    const std::size_t n = std::size_t(c - chain.data());
    if (n < 2) return whole();
    // A pixel between two that touch is left out; those kept gathered in place.
    P64* const ch = chain.data();
    P64 last = ch[0];
    std::size_t kept = 1;
    for (std::size_t i = 1; i + 1 < n; ++i) {
      const P64 here = ch[i], next = ch[i + 1];
      const std::int64_t dx = last.x - next.x, dy = last.y - next.y;
      // Told without branching on the pixels.
      const bool skip = (n > 4) & (dx >= -1) & (dx <= 1) & (dy >= -1) & (dy <= 1) & ((dx | dy) != 0);
      ch[kept] = here;
      kept += std::size_t(!skip);
      last = skip ? last : here;
    }
    for (std::size_t k = 1; k < kept; ++k) step(ch[k]);
    step(ch[n - 1]);
  }

  // Width-1 solid strokes copied onto the surface as their pixels come:
  // setting a pixel twice is setting it once.
  static void ThinSolidStrokes(DC& dc, const std::vector<std::vector<P64>>& figs,
                               const std::vector<bool>& closed);

  // Outline of a wide pen: segments as rectangles with round joins and caps,
  // all oriented alike and filled together with the winding rule (their union).
  static void WideStrokeSet(DC& dc, const std::vector<std::vector<P64>>& figs,
                            const std::vector<bool>& closed, RunSet& on);

  static void ApplyRuns(DC& dc, const RunSet& set, std::uint32_t color);

  // Brush over runs, through `rop2`; hatch backgrounds in the background
  // colour when `opaqueBack`.
  static void BrushRuns(DC& dc, const std::vector<Run>& runs, const Brush* b, int rop2,
                        bool opaqueBack);

  // The brush over the polygons' area, span by span as the filler finds them
  // (its spans never overlap, rows come in order, spans left to right), less
  // the pixels of `holes` (runs sorted by row and x, not overlapping).
  static void PaintBrush(DC& dc, const std::vector<raster::FillPoly>& fp, bool winding,
                         const Box& box, const Brush* b, int rop2, bool opaqueBack,
                         const std::vector<Run>* holes = nullptr);

  static void FillArea(DC& dc, const std::vector<std::vector<PointF>>& area, int fillMode);

  // A closed or open figure set: brush over the fill polygons less the outline,
  // then the outline. Every pixel is touched once.
  // What a stroke's pixels are kept under.
  static KeptStroke::Key KeyOf(DC& dc);

  // With `keep` (strokes only), a solid pen's pixels are kept there.
  static void DrawFigures(DC& dc, const std::vector<std::vector<P64>>& outline,
                          const std::vector<bool>& closed,
                          const std::vector<std::vector<PointF>>* fill, int fillMode,
                          KeptStroke* keep = nullptr);

  // True when a thin solid pen and a solid brush give one pixel value and the
  // raster operation with it gives the same pixel when applied twice.
  static bool OneInk(DC& dc);

  // A thin solid pen's figures drawn line by line onto the surface: the
  // pixels of ThinStrokeSets, a pixel met twice drawn twice.
  static void ThinOutline(DC& dc, const std::vector<std::vector<P64>>& figs, const std::vector<bool>& closed);

  static std::vector<PointF> ToF(const std::vector<P64>& p);

  static void DrawClosed(DC& dc, const std::vector<P64>& outline);

  // An open polyline, segment by segment as separate lines.
  static void DrawOpen(DC& dc, const std::vector<P64>& pts);

  // --- curves
  // True when a curve from `start` over the device points cannot show: the box
  // of its control points, widened by the pen and by the rounding of the
  // flattening, misses the clip box. Not for a path being built, nor for a
  // thin dashed pen, whose pattern runs on into the next line.
  static bool CurveHidden(DC& dc, const P64& start, const POINT* pts, int count);

  static void BezierPoints(const PointF& p0, const PointF& p1, const PointF& p2, const PointF& p3,
                           std::vector<PointF>& out);
  // How many steps BezierPoints takes: half the control polygon's length
  // (hypot's), plus one, within [1, 1024]. The plain square roots are
  // within a few units of 1e-16 of it: where that decides, theirs is taken.
  static int BezierSteps(const PointF& p0, const PointF& p1, const PointF& p2, const PointF& p3) {
    auto quick = [](const PointF& a, const PointF& b) {
      const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
      return std::sqrt(dx * dx + dy * dy);
    };
    const double v = (quick(p0, p1) + quick(p1, p2) + quick(p2, p3)) / 2.0 + 1.0;
    if (v >= 1.0 && v < 1025.0) {
      const double whole = std::floor(v);
      if (v - whole > 1e-9 && whole + 1.0 - v > 1e-9) return int(std::min(whole, 1024.0));
    } else if (v < 0.999 || (v > 1025.001 && v <= 1e300)) {
      return v < 1.0 ? 1 : 1024;
    }
    auto dist = [](const PointF& a, const PointF& b) {
      return std::hypot(double(b.x) - a.x, double(b.y) - a.y);
    };
    const double len = dist(p0, p1) + dist(p1, p2) + dist(p2, p3);
    return std::isfinite(len) ? int(std::clamp(len / 2.0 + 1.0, 1.0, 1024.0)) : 1;
  }
  // The same samples handed to put one by one, the last p3.
  template <class Put>
  static void BezierSamples(const PointF& p0, const PointF& p1, const PointF& p2, const PointF& p3,
                            Put&& put) {
    const int m = BezierSteps(p0, p1, p2, p3);
    for (int i = 1; i < m; ++i) {
      const double t = double(i) / m, u = 1 - t;
      const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
      put(PointF{float(b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x),
                 float(b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y)});
    }
    put(p3);
  }

  // llround of a float: below 2^52, v +- 0.5 in double reaches the next
  // integer only from a half or beyond (a float short of a half is at least
  // 2^-25 short), so truncating it rounds.
  static std::int64_t RoundHalfAway(float v) {
    const double d = v;
    if (!(std::fabs(d) < 4503599627370496.0)) [[unlikely]] return RoundHalfAwayFar(v);
    return std::int64_t(d + (d >= 0 ? 0.5 : -0.5));
  }
  static std::int64_t RoundHalfAwayFar(float v);

  static void RoundInto(const std::vector<PointF>& pts, std::vector<P64>& r);
  static std::vector<P64> Round(const std::vector<PointF>& pts);

  // The pixels of a closed outline as one 8-connected chain without corner
  // pixels (a pixel whose neighbours in the chain touch each other is dropped),
  // so that curves are one pixel thin. Large outlines stay as they are.
  static std::vector<P64> ThinChain(const std::vector<P64>& v, bool closed = true);
  // The same into `out`, the chain's pixels held in `chain`.
  static void ThinChainInto(const std::vector<P64>& v, bool closed, std::vector<P64>& chain, std::vector<P64>& out);

  // ThinChain of an open polyline for drawing within `near` (a box in device
  // units, wide enough for the pen): where a stretch of its pieces lies wholly
  // outside, the stretch keeps the polyline's own points, which stay outside
  // as the chain's pixels do, so strokes and fills inside come out the same.
  // The chain is walked only near the box: its thinning looks at a pixel's
  // neighbours and at the last pixel kept, which is found again after a
  // stretch left out.
  static std::vector<P64> ThinChainNear(const std::vector<P64>& v, const Box& near);

  // Device ellipse outline inside the box (pixel centres l..r-1), symmetric.
  static std::vector<P64> EllipseOutline(std::int64_t l, std::int64_t t, std::int64_t r,
                                         std::int64_t b);

  // Arc points counter-clockwise (on screen) from the start to the end radial.
  static std::vector<PointF> ArcPoints(std::int64_t l, std::int64_t t, std::int64_t r,
                                       std::int64_t b, P64 s, P64 e);

  static void Normalize(std::int64_t& l, std::int64_t& t, std::int64_t& r, std::int64_t& b);
  // The device box of a shape's corners, ordered; false when it holds no pixel.
  static bool ShapeBox(const DC& dc, LONG l, LONG t, LONG r, LONG b, P64& a, P64& c);

  // --- paths
  // A path to build, with room kept from paths used before.
  static PathData* NewPath();
  // A new figure at the path's end.
  static void NewFigure(DC& dc);
  static PathData::Fig& Figure(DC& dc);
  static bool Building(const DC& dc) { return dc.path_ != nullptr && dc.path_->building; }
  static void PathMove(DC& dc, P64 p);
  static void PathAdd(DC& dc, P64 p) { Figure(dc).pts.push_back({float(p.x), float(p.y)}); }
  // The rounded sample points of a cubic piece in device units, from the
  // end of the one before; the last is its end exactly.
  static std::vector<P64> PieceSamples(const P64& from, const P64& c1, const P64& c2, const P64& end);
  // The same into `r`, the unrounded samples held in `piece`.
  static void PieceSamplesInto(const P64& from, const P64& c1, const P64& c2, const P64& end,
                               std::vector<PointF>& piece, std::vector<P64>& r);
  // Cubic pieces from `start` over logical points onto the figure; a piece
  // whose samples are one point adds nothing (and makes no figure).
  static void PathCurve(DC& dc, const P64& start, const POINT* pts, int count);
  // The box outside which a curve's chain cannot show: the clip box grown
  // by the pen (when stroking) and the rounding. False where every pixel of
  // the chain counts: a thin dashed pen's pattern runs on along it.
  static bool NearBox(DC& dc, bool stroke, Box& out);
  // A figure's points with its curves' chains in their places.
  static std::vector<PointF> FigurePoints(const PathData::Fig& f, const Box* near);
  // A piece's samples as a thin chain of pixel positions; with `near`, only
  // near that box.
  static std::vector<P64> PieceChainOf(const std::vector<P64>& r, const Box* near);
  static void PathClosed(DC& dc, const std::vector<P64>& pts);

  // A closed figure goes into the path being built, or is drawn and filled.
  static void ClosedFigure(DC& dc, const std::vector<P64>& outline);

  static void UsePath(DC& dc, bool stroke, bool fill, KeptStroke* keep = nullptr);
  // StrokeFigures of a thin solid pen kept, made in one pass where every
  // point lies inside the clip box: false (nothing done) elsewhere.
  static bool StrokeFiguresAtOnce(DC& dc, std::span<const std::uint8_t> ops, std::span<const POINT> pts,
                                  KeptStroke& keep);

  // Below this a curve's samples and the pixels of its chain, and so a thin
  // solid stroke's, move exactly with its points by whole pixels: a sample
  // is a multiple of 1/m^3 (m <= 14 steps), farther from a half than a
  // float's rounding there (under 2^-13) and the double sums' error.
  static constexpr LONG kMovableExtent = 4096;
  static constexpr std::int64_t kMovableCurveLegs = 28;
  // Whether a curve's legs (start, controls, end: x0 y0 ... x3 y3) are too
  // long for its stroke to move by whole pixels.
  static bool LongLegs(const std::array<std::int64_t, 8>& p) {
    std::int64_t legs = 0;
    for (int i = 2; i < 8; i += 2) legs += std::abs(p[i] - p[i - 2]) + std::abs(p[i + 1] - p[i - 1]);
    return legs >= kMovableCurveLegs;
  }
  // Beyond kMovableExtent a float rounds more coarsely; a path's own samples
  // tell how far it still moves exactly (MovableExtent), up to this.
  static constexpr LONG kMaxMovableExtent = LONG(1) << 22;
  // The stroke's points all inside the clip box by its pen and rounding:
  // nothing of it was clipped or chorded.
  static void MarkMovable(DC& dc, const PathData& path, KeptStroke& keep);
  // The same for a path of that box (device units) whose curves all have
  // fewer than kMovableCurveLegs legs (those of `path`, read only where the
  // stroke may move past kMovableExtent).
  static void MarkMovableIn(DC& dc, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                            const PathData& path, KeptStroke& keep);
  // The power of two (kMovableExtent up to `limit`) below which every sample
  // of the path's curves, whose points lie at or right of and below the
  // origin, rounds from single precision as its exact value does: one just
  // short of a half by no more than half a float's spacing there would
  // round up. Curves of fewer than kMovableCurveLegs legs only.
  static LONG MovableExtent(const PathData& path, LONG limit);
  static bool Movable(DC& dc, const RECT& reach, LONG extent);
  // A move of d logical pixels in device pixels, where every device
  // coordinate moves alike: Dev rounds (v + org) r, which moves by d r for
  // every v only where d r is whole and the products are exact (r times
  // 2^16 whole: any LONG times r, plus a half, is exact in a double).
  static bool DeviceMove(const DC& dc, std::int64_t d, std::int64_t& out) {
    const double r = Ratio(dc);
    if (r == 1.0) {
      out = d;
      return true;
    }
    const double q = r * 65536.0, m = double(d) * r;
    if (q != std::trunc(q) || m != std::trunc(m)) return false;
    out = std::int64_t(m);
    return true;
  }

  // --- block transfers
  static std::uint32_t PatternAt(DC& dc, const Surface& s, LONG x, LONG y);

  // Bilinear copy of the source rectangle (sx0, sy0, ws, hs) stretched onto
  // (dx0, dy0, w, h), inside `out` of the destination; samples stay within
  // the source rectangle and surface.
  static void SmoothCopy(Surface& d, const Surface& s, const Box& out, std::int64_t dx0, std::int64_t dy0,
                         std::int64_t w, std::int64_t h, std::int64_t sx0, std::int64_t sy0,
                         std::int64_t ws, std::int64_t hs);

  static BOOL Blt(DC& dc, LONG x, LONG y, LONG w, LONG h, DC* src, LONG xs, LONG ys, LONG ws,
                  LONG hs, DWORD rop, bool stretch);
};

}  // namespace plat
