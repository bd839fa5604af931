// Paths given whole (DC::StrokeFigures) against the same calls made one by
// one: the same pixels, the same kept stroke (set again where it was and
// moved), the same position left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/dc.h"

using namespace plat;

namespace {

struct Board {
  DC dc;
  HBITMAP bmp;
  HBITMAP old;
  Board(LONG w, LONG h) {
    bmp = CreateBitmap(w, h, 1, 32, nullptr);
    old = dc.SelectObject(bmp);
    dc.FillSolidRect({0, 0, w, h}, RGB(250, 240, 230));
  }
  ~Board() {
    dc.SelectStockObject(BLACK_PEN);
    dc.SelectObject(old);
    DeleteObject(bmp);
  }
  std::vector<std::uint32_t> Pixels() {
    const Surface& s = dc.GetSurface();
    std::vector<std::uint32_t> out;
    for (LONG y = 0; y < s.height(); ++y) out.insert(out.end(), s.row(y), s.row(y) + s.width());
    return out;
  }
};

struct Rng {
  std::uint32_t s;
  int Next(int n) {
    s = s * 1664525u + 1013904223u;
    return int((s >> 8) % std::uint32_t(n));
  }
};

// The program's calls, one by one.
void Replay(DC& dc, const PathProgram& p) {
  dc.BeginPath();
  std::size_t k = 0;
  for (std::uint8_t op : p.ops) {
    if (op == PathProgram::kMove) {
      dc.MoveTo(p.pts[k++]);
    } else if (op == PathProgram::kLine) {
      dc.LineTo(p.pts[k++]);
    } else {
      dc.PolyBezierTo(p.pts.data() + k, 3);
      k += 3;
    }
  }
  dc.EndPath();
}

// A program stroked with pen at once on a and call by call on b, each
// keeping its stroke.
struct StrokedBothWays {
  Board a{64, 48}, b{64, 48};
  KeptStroke ka, kb;
  StrokedBothWays(const PathProgram& prog, HPEN pen) {
    a.dc.SelectObject(pen);
    b.dc.SelectObject(pen);
    a.dc.StrokeFigures(prog, &ka);
    Replay(b.dc, prog);
    b.dc.StrokePath(&kb);
  }
};

// A glyph-like program near (cx, cy): contours of small and large pieces,
// lines, pieces that come back to where they start, repeated points; some
// without a move first.
PathProgram Glyph(Rng& r, LONG cx, LONG cy, LONG size) {
  PathProgram p;
  auto near = [&](LONG c) { return c + r.Next(2 * size + 1) - size; };
  POINT at{near(cx), near(cy)};
  if (r.Next(16) != 0) {
    p.ops.push_back(PathProgram::kMove);
    p.pts.push_back(at);
  }
  const int contours = 1 + r.Next(3);
  for (int c = 0; c < contours; ++c) {
    if (c > 0) {
      at = {near(cx), near(cy)};
      p.ops.push_back(PathProgram::kMove);
      p.pts.push_back(at);
    }
    const POINT start = at;
    const int pieces = 2 + r.Next(24);
    for (int i = 0; i < pieces; ++i) {
      const int step = r.Next(8) == 0 ? size : 1 + r.Next(4);
      auto by = [&](LONG v) { return v + r.Next(2 * step + 1) - step; };
      switch (r.Next(6)) {
        case 0:
          p.ops.push_back(PathProgram::kLine);
          p.pts.push_back(at = {by(at.x), by(at.y)});
          break;
        case 1:  // back where it started
          p.ops.push_back(PathProgram::kBezier);
          p.pts.insert(p.pts.end(), {{by(at.x), by(at.y)}, {by(at.x), by(at.y)}, at});
          break;
        default: {
          const POINT c1{by(at.x), by(at.y)}, c2{by(at.x), by(at.y)}, e{by(at.x), by(at.y)};
          p.ops.push_back(PathProgram::kBezier);
          p.pts.insert(p.pts.end(), {c1, c2, e});
          at = e;
        }
      }
    }
    if (r.Next(2)) {
      p.ops.push_back(PathProgram::kLine);
      p.pts.push_back(at = start);
    }
  }
  return p;
}

}  // namespace

// Random glyph-like paths inside, across and outside the clip box, on
// surfaces of ratio 1 and 2, through clips and origins, in several raster
// operations, on a context that keeps only: the pixels, the kept stroke set
// again (also moved by whole pixels) and the position left are those of the
// calls made one by one.
TEST(DcFigures, StrokedAtOnceAsCallByCall) {
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(20, 60, 200));
  Rng r{11};
  int drawn = 0, moved = 0;
  for (int round = 0; round < 600; ++round) {
    const double ratio = round % 5 == 4 ? 2.0 : 1.0;
    const int rop = round % 7 == 3 ? R2_XORPEN : round % 11 == 5 ? R2_NOTCOPYPEN : R2_COPYPEN;
    const bool clipped = round % 3 == 1, moveOrg = round % 4 == 2;
    const LONG size = round % 10 == 0 ? 60 : 3 + r.Next(12);
    const PathProgram prog = Glyph(r, r.Next(140), r.Next(110), size);
    const POINT by{r.Next(31) - 15, r.Next(31) - 15};
    WindowSurface wa, wb;
    for (WindowSurface* w : {&wa, &wb}) {
      w->SetRatio(ratio);
      w->Resize(128, 96);
    }
    DC a(wa), b(wb);
    for (DC* dc : {&a, &b}) {
      dc->FillSolidRect({0, 0, 128, 96}, RGB(250, 240, 230));
      dc->SelectObject(pen);
      dc->SetROP2(rop);
      if (clipped) dc->IntersectClipRect(10, 8, 118, 88);
      if (moveOrg) dc->SetViewportOrg(3, -2);
    }
    KeptStroke ka, kb;
    if (round % 13 == 6) {
      // Kept by a context that keeps only, on another thread.
      std::thread([&] {
        DC keeper(a, DC::KeepOnly{});
        keeper.SelectObject(pen);
        keeper.StrokeFigures(prog, &ka);
      }).join();
      ASSERT_TRUE(a.StrokeKept(ka) || !ka.IsKept()) << round;
    } else {
      a.StrokeFigures(prog, &ka);
    }
    Replay(b, prog);
    b.StrokePath(&kb);
    ASSERT_EQ(ka.IsKept(), kb.IsKept()) << round;
    auto pixels = [](WindowSurface& w) {
      std::vector<std::uint32_t> out;
      for (LONG y = 0; y < w.surface().height(); ++y)
        out.insert(out.end(), w.surface().row(y), w.surface().row(y) + w.surface().width());
      return out;
    };
    if (round % 13 != 6 || ka.IsKept()) {
      ASSERT_EQ(pixels(wa), pixels(wb)) << round;
    }
    ASSERT_EQ(a.GetCurrentPosition(), b.GetCurrentPosition()) << round;
    ASSERT_FALSE(a.InPath()) << round;
    drawn += ka.IsKept();
    // Set again, and moved, on clean surfaces.
    for (DC* dc : {&a, &b}) dc->FillSolidRect({0, 0, 128, 96}, RGB(250, 240, 230));
    ASSERT_EQ(a.StrokeKept(ka), b.StrokeKept(kb)) << round;
    ASSERT_EQ(pixels(wa), pixels(wb)) << round;
    const bool ma = a.StrokeKept(ka, by.x, by.y), mb = b.StrokeKept(kb, by.x, by.y);
    ASSERT_EQ(ma, mb) << round;
    ASSERT_EQ(pixels(wa), pixels(wb)) << round;
    moved += ma;
  }
  EXPECT_GT(drawn, 300);
  EXPECT_GT(moved, 50);
  DeleteObject(pen);
}

// Without a kept stroke, and with pens it does not make at once (dashed,
// wide, none), the program strokes as its calls do.
TEST(DcFigures, OtherPensStrokeAsCallByCall) {
  Rng r{5};
  const PathProgram prog = Glyph(r, 30, 20, 10);
  for (HPEN pen : {CreatePen(PS_DASH, 1, RGB(0, 0, 0)), CreatePen(PS_SOLID, 3, RGB(200, 0, 0)),
                   CreatePen(PS_NULL, 1, 0), CreatePen(PS_SOLID, 1, RGB(0, 90, 0))}) {
    for (bool keep : {false, true}) {
      Board a(64, 48), b(64, 48);
      a.dc.SelectObject(pen);
      b.dc.SelectObject(pen);
      KeptStroke ka, kb;
      a.dc.StrokeFigures(prog, keep ? &ka : nullptr);
      Replay(b.dc, prog);
      if (keep)
        b.dc.StrokePath(&kb);
      else
        b.dc.StrokePath();
      EXPECT_EQ(a.Pixels(), b.Pixels());
      EXPECT_EQ(ka.IsKept(), kb.IsKept());
      a.dc.SelectStockObject(BLACK_PEN);
      b.dc.SelectStockObject(BLACK_PEN);
    }
    DeleteObject(pen);
  }
}

// A piece whose samples all round to its start adds nothing to the path:
// its control points, a pixel above the rest, do not narrow where the kept
// stroke may move.
TEST(DcFigures, PieceOfOnePointLeavesTheReachAlone) {
  PathProgram prog;
  prog.ops = {PathProgram::kMove, PathProgram::kBezier, PathProgram::kLine};
  prog.pts = {{10, 10}, {10, 9}, {10, 10}, {10, 10}, {13, 10}};
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  {
    StrokedBothWays s(prog, pen);
    EXPECT_EQ(s.a.Pixels(), s.b.Pixels());
    EXPECT_TRUE(s.b.dc.StrokeKept(s.kb, 0, -8));
    EXPECT_TRUE(s.a.dc.StrokeKept(s.ka, 0, -8));
    EXPECT_EQ(s.a.Pixels(), s.b.Pixels());
  }
  DeleteObject(pen);
}

// Programs short of points: what the calls do with the points there are
// (none given where one is missing), at once or not.
TEST(DcFigures, ShortProgramsStrokeAsCallByCall) {
  struct Case {
    std::vector<std::uint8_t> ops;
    std::vector<POINT> pts;
  };
  const Case cases[] = {
      {{PathProgram::kMove}, {}},
      {{PathProgram::kMove, PathProgram::kLine}, {{10, 10}}},
      {{PathProgram::kMove, PathProgram::kLine, PathProgram::kBezier}, {{10, 10}, {20, 12}, {22, 20}, {30, 30}}},
  };
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  for (std::size_t c = 0; c < std::size(cases); ++c) {
    PathProgram prog;
    prog.ops = cases[c].ops;
    prog.pts = cases[c].pts;
    Board a(64, 48), b(64, 48);
    a.dc.SelectObject(pen);
    b.dc.SelectObject(pen);
    KeptStroke ka;
    a.dc.StrokeFigures(prog, &ka);
    b.dc.StrokeFigures(prog, nullptr);
    EXPECT_EQ(a.Pixels(), b.Pixels()) << c;
    EXPECT_EQ(a.dc.GetCurrentPosition(), b.dc.GetCurrentPosition()) << c;
    a.dc.SelectStockObject(BLACK_PEN);
    b.dc.SelectStockObject(BLACK_PEN);
  }
  DeleteObject(pen);
}

// An op other than a move or a line is a piece, at once as call by call,
// also for the box a piece left out leaves: where the kept stroke may move.
TEST(DcFigures, OtherOpsArePiecesForTheReachToo) {
  PathProgram prog;
  prog.ops = {PathProgram::kMove, 7, PathProgram::kBezier, PathProgram::kLine};
  prog.pts = {{10, 10}, {12, 13}, {14, 13}, {15, 10}, {15, 9}, {15, 10}, {15, 10}, {18, 10}};
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  const POINT moves[] = {{0, 0}, {43, 0}, {44, 0}, {45, 0}, {46, 0}, {47, 0}, {0, -7}, {0, -8}, {0, -9}};
  for (const POINT by : moves) {
    const LONG dx = by.x, dy = by.y;
    StrokedBothWays s(prog, pen);
    EXPECT_EQ(s.a.Pixels(), s.b.Pixels());
    EXPECT_EQ(s.a.dc.StrokeKept(s.ka, dx, dy), s.b.dc.StrokeKept(s.kb, dx, dy)) << dx << "," << dy;
    EXPECT_EQ(s.a.Pixels(), s.b.Pixels()) << dx << "," << dy;
  }
  DeleteObject(pen);
}
