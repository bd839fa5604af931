// Curve samples and path building checked against plain reference forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/dc_impl.h"

namespace plat {
namespace {

// The samples as first written: all of them in floats, then each rounded
// half away from zero, repeats dropped, the last the end exactly.
std::vector<P64> ReferenceSamples(const P64& from, const P64& c1, const P64& c2, const P64& end) {
  auto f = [](const P64& p) { return PointF{float(p.x), float(p.y)}; };
  const PointF p0 = f(from), p1 = f(c1), p2 = f(c2), p3 = f(end);
  auto dist = [](const PointF& a, const PointF& b) {
    return std::hypot(double(b.x) - a.x, double(b.y) - a.y);
  };
  const double len = dist(p0, p1) + dist(p1, p2) + dist(p2, p3);
  const int m = std::isfinite(len) ? int(std::clamp(len / 2.0 + 1.0, 1.0, 1024.0)) : 1;
  std::vector<PointF> pts{p0};
  for (int i = 1; i < m; ++i) {
    const double t = double(i) / m, u = 1 - t;
    const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
    pts.push_back({float(b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x),
                   float(b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y)});
  }
  pts.push_back(p3);
  std::vector<P64> r;
  for (const PointF& p : pts) {
    const P64 q{std::int64_t(std::llround(double(p.x))), std::int64_t(std::llround(double(p.y)))};
    if (r.empty() || r.back().x != q.x || r.back().y != q.y) r.push_back(q);
  }
  r.back() = end;
  return r;
}

std::vector<std::pair<std::int64_t, std::int64_t>> Pairs(const std::vector<P64>& v) {
  std::vector<std::pair<std::int64_t, std::int64_t>> r;
  for (const P64& p : v) r.emplace_back(p.x, p.y);
  return r;
}

TEST(DcCurveSamples, PieceSamplesMatchTheReferenceOverATableOfCurves) {
  // Spans from a glyph's few pixels to far beyond where floats hold whole
  // numbers, each about an origin: at zero, at 2^24, at 2^40.
  const std::int64_t spans[] = {3, 40, 600, 9000, 1 << 20, std::int64_t(1) << 33};
  const std::int64_t origins[] = {0, -1000, (1 << 24) - 50, -(std::int64_t(1) << 40)};
  std::mt19937_64 rng(20261212);
  std::size_t checked = 0;
  for (std::int64_t span : spans) {
    for (std::int64_t o : origins) {
      std::uniform_int_distribution<std::int64_t> d(-span, span);
      for (int k = 0; k < 300; ++k) {
        P64 p[4];
        for (P64& q : p) q = {o + d(rng), o + d(rng)};
        if (k % 5 == 0) p[3] = p[0];  // closed loops, as a dot's outline
        SCOPED_TRACE(::testing::Message() << p[0].x << "," << p[0].y << " " << p[1].x << "," << p[1].y
                                          << " " << p[2].x << "," << p[2].y << " " << p[3].x << ","
                                          << p[3].y);
        ASSERT_EQ(Pairs(DcImpl::PieceSamples(p[0], p[1], p[2], p[3])),
                  Pairs(ReferenceSamples(p[0], p[1], p[2], p[3])));
        ++checked;
      }
    }
  }
  // Samples at exact halves, both signs, and coordinates past 2^52.
  const std::int64_t big = std::int64_t(1) << 53;
  const P64 edges[][4] = {{{0, 0}, {1, 1}, {2, 2}, {3, 3}},
                          {{-3, -3}, {-2, -2}, {-1, -1}, {0, 0}},
                          {{-7, 5}, {-7, 5}, {7, -5}, {7, -5}},
                          {{big, -big}, {big + 4096, -big}, {big, -big - 8192}, {big + 8192, -big}},
                          {{INT32_MIN, 0}, {0, INT32_MAX}, {INT32_MAX, 0}, {0, INT32_MIN}},
                          // Control polygons of whole lengths: steps on the
                          // turn (4, 16, 1024, 1025), and a step and a half.
                          {{0, 0}, {2, 0}, {4, 0}, {6, 0}},
                          {{0, 0}, {6, 8}, {12, 16}, {18, 24}},
                          {{5, 5}, {5, 2051}, {5, 2051}, {5, 2051}},
                          {{5, 5}, {5, 2053}, {5, 2053}, {5, 2053}},
                          {{0, 0}, {3, 4}, {3, 4}, {3, 4}},
                          {{-9, 3}, {-9, 3}, {-9, 3}, {-9, 3}}};
  for (const auto& e : edges) {
    EXPECT_EQ(Pairs(DcImpl::PieceSamples(e[0], e[1], e[2], e[3])),
              Pairs(ReferenceSamples(e[0], e[1], e[2], e[3])));
    ++checked;
  }
  EXPECT_EQ(checked, std::size_t(6 * 4 * 300 + 11));
}

// Every segment of up to two steps from every pixel about a small box's
// corner: its pixels, where ShortSegment takes it, are RasterLine's.
TEST(DcCurveSamples, ShortSegmentsSetRasterLinePixels) {
  const Box box{10, 20, 14, 23};
  using Px = std::vector<std::tuple<LONG, LONG, std::int64_t>>;
  std::size_t taken = 0, left = 0;
  for (std::int64_t x = 7; x <= 16; ++x) {
    for (std::int64_t y = 17; y <= 25; ++y) {
      for (std::int64_t dx = -3; dx <= 3; ++dx) {
        for (std::int64_t dy = -3; dy <= 3; ++dy) {
          const P64 a{x, y}, b{x + dx, y + dy};
          Px mine, line;
          const bool took =
              DcImpl::ShortSegment(a, b, box, [&](LONG px, LONG py, std::int64_t i) { mine.emplace_back(px, py, i); });
          raster::RasterLine(a.x, a.y, b.x, b.y, box.x0, box.y0, box.x1, box.y1,
                             [&](LONG px, LONG py, std::int64_t i) { line.emplace_back(px, py, i); });
          if (!took) {
            EXPECT_TRUE(mine.empty());
            ++left;
            continue;
          }
          ++taken;
          EXPECT_EQ(mine, line) << x << "," << y << " by " << dx << "," << dy;
          EXPECT_LE(std::max(std::abs(dx), std::abs(dy)), 2);
        }
      }
    }
  }
  EXPECT_GT(taken, std::size_t(100));
  EXPECT_GT(left, std::size_t(1000));
}

// A curve's open chain handed on pixel by pixel is ThinChain's but for its
// first pixel: sample lists of steps of one or two pixels (as curves give),
// longer, past the chain's size limit, and beyond the LONG range.
TEST(DcCurveSamples, OpenChainsHandedOnAreThinChains) {
  std::mt19937_64 rng(7);
  const std::int64_t far = std::int64_t(1) << 33;
  struct Kind {
    std::int64_t origin, step;
    int count;
  };
  const Kind kinds[] = {{0, 1, 2}, {0, 1, 3}, {0, 1, 4}, {0, 3, 2}, {5, 1, 12}, {-40, 2, 30}, {100, 6, 20}, {0, 3000, 40},
                        {INT32_MAX - 20, 4, 12}, {far, 2, 8}, {-far, 5, 3}};
  std::size_t lists = 0;
  for (const Kind& k : kinds) {
    std::uniform_int_distribution<std::int64_t> d(-k.step, k.step);
    for (int r = 0; r < 200; ++r) {
      std::vector<P64> v{{k.origin, k.origin / 2}};
      while (int(v.size()) < k.count) {
        const P64 q{v.back().x + d(rng), v.back().y + d(rng)};
        if (q.x != v.back().x || q.y != v.back().y) v.push_back(q);
      }
      std::vector<std::pair<std::int64_t, std::int64_t>> handed, thin;
      std::vector<P64> room;
      DcImpl::ThinOpenChainEach(v, room, [&](const P64& p) { handed.emplace_back(p.x, p.y); });
      const std::vector<P64> t = DcImpl::ThinChain(v, false);
      for (std::size_t i = 1; i < t.size(); ++i) thin.emplace_back(t[i].x, t[i].y);
      ASSERT_EQ(handed, thin) << "kind " << (&k - kinds) << " list " << r;
      ++lists;
    }
  }
  EXPECT_EQ(lists, std::size_t(11 * 200));
}

struct Canvas {
  DC dc;
  HBITMAP bmp = CreateBitmap(48, 40, 1, 32, nullptr);
  HGDIOBJ old = dc.SelectObject(bmp);
  Canvas() { dc.FillSolidRect({0, 0, 48, 40}, RGB(255, 255, 255)); }
  ~Canvas() {
    dc.SelectObject(old);
    DeleteObject(bmp);
  }
  std::vector<std::uint32_t> Pixels() {
    const Surface& s = dc.GetSurface();
    return std::vector<std::uint32_t>(s.data(), s.data() + std::size_t(s.width()) * std::size_t(s.height()));
  }
};

// An open figure of a line and a curve, stroked or filled.
void OpenPath(DC& dc, bool fill) {
  const POINT curve[] = {{30, 2}, {44, 30}, {20, 36}};
  dc.BeginPath();
  dc.MoveTo(4, 30);
  dc.LineTo(12, 6);
  dc.PolyBezierTo(curve, 3);
  dc.EndPath();
  if (fill)
    dc.StrokeAndFillPath();
  else
    dc.StrokePath();
}

// Paths built after others on the same thread (whose figures' room is used
// again) draw as on a context that never built one: nothing of an earlier
// figure (its curves, its being closed) stays with a later one.
TEST(DcCurveSamples, PathsAfterOthersDrawAsAlone) {
  for (bool fill : {false, true}) {
    Canvas fresh;
    fresh.dc.SelectStockObject(GRAY_BRUSH);
    OpenPath(fresh.dc, fill);
    Canvas after;
    after.dc.SelectStockObject(GRAY_BRUSH);
    // Earlier paths: closed figures with curves, one replaced by a new
    // BeginPath, one abandoned, one used.
    const POINT loop[] = {{40, 4}, {46, 20}, {2, 38}};
    for (int k = 0; k < 3; ++k) {
      after.dc.BeginPath();
      for (int f = 0; f < 5; ++f) {
        after.dc.MoveTo(2 + f, 2 + f);
        after.dc.PolyBezierTo(loop, 3);
        after.dc.LineTo(3, 30);
        after.dc.CloseFigure();
      }
      if (k == 1) {
        after.dc.AbortPath();
      } else if (k == 2) {
        after.dc.EndPath();
        after.dc.FillPath();
      }
    }
    after.dc.FillSolidRect({0, 0, 48, 40}, RGB(255, 255, 255));
    OpenPath(after.dc, fill);
    EXPECT_EQ(after.Pixels(), fresh.Pixels()) << (fill ? "stroked and filled" : "stroked");
    Canvas blank;
    EXPECT_NE(after.Pixels(), blank.Pixels());
  }
}

}  // namespace
}  // namespace plat
