/*
 * Exercises the flexoril library in two ways: through its exported functions, loaded by name into
 * a fixture, and through flx functions called directly. Each exported operation takes shapes or
 * record blocks and returns a new global block holding one record. MeasureResult checks that
 * block's framing, reads the record, sums closed-contour areas with holes subtracted, and frees
 * the block. Every result a fixture test receives must therefore pass through it, or be freed, for
 * TearDown's live-block count to match. The direct tests compare the default resolution against
 * Resolve::EveryPath, check NestingOf against a table and a brute-force reading, and pin transform
 * maps, handle data, mouse replies, info and drawing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "outside/flexoril/clip.h"
#include "outside/flexoril/nesting.h"
#include "outside/flexoril/transforms.h"
#include "outside/tests/records.h"
#include "platform/dc.h"
#include "platform/font.h"
#include "platform/library.h"
#include "platform/tests/block_bytes.h"
#include "platform/tests/native_outline.h"

namespace flxtest {

// Takes ownership of a result block and returns its measurements. Byte 0 is the record's letter
// and bytes 1 to 4 its length. Areas come from the polygon through each closed contour's start and
// segment ends. Within one path, the first closed contour fixes the sign, and every contour
// turning the other way is counted as a hole whose area is subtracted. Open contours are only
// counted.
Measure MeasureResult(plat::HGLOBAL result) {
  Measure m;
  // A null result frees nothing and returns the Measure as default-constructed; callers expecting
  // no result rely on its `ok` being false then.
  if (!result) return m;
  {
    plat::GlobalLockGuard g(result);
    // The stored record length, read from just after the letter byte.
    const std::uint32_t length = plat::GetU32(g.bytes() + 1);
    // The record, 255 after it, zeros to the end of the block.
    EXPECT_EQ(g.size(), length + 9u);
    EXPECT_EQ(g.bytes()[length], 255);
    for (std::size_t i = length + 1; i < g.size(); ++i) EXPECT_EQ(g.bytes()[i], 0) << i;
    // The record is read with exactly its stated length, so a reader needing more or fewer bytes
    // fails here.
    const std::optional<flx::Node> node = flx::ReadNode(g.bytes(), length);
    EXPECT_TRUE(node.has_value());
    if (node) {
      m.ok = true;
      // '#' marks a single path and ')' a group in the results these tests inspect.
      m.letter = char(g.bytes()[0]);
      std::vector<const flx::Path*> paths;
      flx::CollectPaths(*node, paths);
      m.paths = int(paths.size());
      // Colour and flags are taken from the first path only; tests use them to see which operand a
      // result kept.
      if (!paths.empty()) {
        m.colour = paths[0]->colour;
        m.flags = paths[0]->flags;
      }
      // The sign is reset per path, so each path's first closed contour counts as outer, whatever
      // its direction.
      for (const flx::Path* p : paths) {
        double sign = 0;
        for (const flx::Contour& c : p->contours) {
          if (!c.closed) {
            ++m.open;
            continue;
          }
          // The points are exact corners only because no segment is a curve, which the next check
          // demands.
          std::vector<flx::Pt> pts{c.start};
          for (const flx::Segment& s : c.segs) {
            EXPECT_FALSE(s.curve);
            pts.push_back(s.to);
          }
          const double a = SignedArea(pts);
          ++m.contours;
          // A first contour of exactly zero area sets the sign to -1 and adds nothing.
          if (sign == 0) sign = a > 0 ? 1 : -1;
          if (a * sign < 0) ++m.holes;
          // For the ring, the outer adds +100 and the hole, running the other way, gives a*sign =
          // -16, so the area is 84 and one hole is counted.
          m.area += a * sign;
        }
      }
    }
  }
  // Freed after the guard's scope has closed; a null result never reaches here.
  plat::GlobalFree(result);
  return m;
}

// Every point of every contour under the node, path by path: each start followed by each segment's
// end. Used to check bounds and exact corner positions.
std::vector<flx::Pt> Points(const flx::Node& node) {
  std::vector<flx::Pt> out;
  std::vector<const flx::Path*> paths;
  flx::CollectPaths(node, paths);
  for (const flx::Path* p : paths)
    for (const flx::Contour& c : p->contours) {
      out.push_back(c.start);
      for (const flx::Segment& s : c.segs) out.push_back(s.to);
    }
  return out;
}

}  // namespace flxtest

namespace {

using namespace flxtest;
using flexoril::kLButtonDown;
using flexoril::kLButtonUp;
using flexoril::kMkLButton;
using flexoril::kMouseMove;

// The library loaded by name, as the program loads it.
class Flexoril : public ::testing::Test {
 protected:
  // A fatal failure in SetUp skips the test body. The global pointers are cleared before `live` is
  // taken, so blocks the library allocates in that call are part of the baseline. Tests that set a
  // view matrix reset it the same way.
  void SetUp() override {
    module = plat::LoadLibrary(flexoril::kFileName);
    ASSERT_NE(module, nullptr) << plat::GetLastErrorDetail();
    weld = Get<flexoril::WeldFn>("dllWeld");
    cut = Get<flexoril::WeldFn>("dllWeldCut");
    both = Get<flexoril::WeldFn>("dllWeldAnd");
    xr = Get<flexoril::WeldFn>("dllWeldXor");
    lineCut = Get<flexoril::LineCutFn>("dllLineCut");
    figureCut = Get<flexoril::FigureCutFn>("dllFigureCut");
    selfWeld = Get<flexoril::SelfWeldFn>("dllSelfWeld");
    expand = Get<flexoril::ExpandFn>("dllExpand");
    expandOutLine = Get<flexoril::ExpandFn>("dllExpandOutLine");
    info = Get<flexoril::GetTransformInfoFn>("dllGetTransformInfo");
    init = Get<flexoril::InitTransformSegFn>("dllInitTransformSeg");
    transSeg = Get<flexoril::TransSegDataFn>("dllTFTransSegData");
    mouse = Get<flexoril::DoMouseCmdFn>("dllDoMouseCmd");
    onChar = Get<flexoril::OnCharFn>("dllTFOnChar");
    doTransform = Get<flexoril::DoTransformFn>("dllDoTransform");
    createData = Get<flexoril::CreateDataFn>("dllTFCreateData");
    fromData = Get<flexoril::CreateFromDataFn>("dllTFCreateTransformFromData");
    remove = Get<flexoril::DeleteTransformFn>("dllDeleteTransform");
    globals = Get<flexoril::SetGlobalVarPointerFn>("dllSetGlobalVarPointer");
    matrixOf = Get<flexoril::GetTransformMatrixFn>("dllTFGetTransformMatrix");
    draw = Get<flexoril::DrawTransformFn>("dllDrawTransform");
    globals(nullptr, nullptr, nullptr, nullptr);
    live = plat::GlobalLiveCount();
  }
  void TearDown() override {
    // Each test must free its inputs and pass every result through MeasureResult, or this count
    // differs.
    EXPECT_EQ(plat::GlobalLiveCount(), live);  // inputs freed by the tests, results by Measure
    if (module) plat::FreeLibrary(module);
  }
  // A missing export is a non-fatal failure that returns null, so only a test that calls that
  // pointer is affected.
  template <class F>
  F Get(const char* name) {
    F f = plat::GetProcAddressAs<F>(module, name);
    EXPECT_NE(f, nullptr) << name;
    return f;
  }
  // The handle's data.
  Bytes Data(std::uint32_t handle) {
    plat::HGLOBAL h = 0;
    const std::uint32_t n = createData(handle, &h);
    return blocktest::TakeBytes(h, n);
  }
  // Handle points follow a 32-byte header as pairs of f32 x and y, 8 bytes each; curved-envelope
  // data of 32 + 8 * 12 bytes gives 12 points.
  std::vector<flx::Pt> Handles(std::uint32_t handle) {
    const Bytes d = Data(handle);
    std::vector<flx::Pt> out;
    for (std::size_t at = 32; at + 8 <= d.size(); at += 8)
      out.push_back({plat::GetF32(&d[at]), plat::GetF32(&d[at + 4])});
    return out;
  }

  plat::HMODULE module = nullptr;
  std::size_t live = 0;
  flexoril::WeldFn weld{}, cut{}, both{}, xr{};
  flexoril::LineCutFn lineCut{};
  flexoril::FigureCutFn figureCut{};
  flexoril::SelfWeldFn selfWeld{};
  flexoril::ExpandFn expand{}, expandOutLine{};
  flexoril::GetTransformInfoFn info{};
  flexoril::InitTransformSegFn init{};
  flexoril::TransSegDataFn transSeg{};
  flexoril::DoMouseCmdFn mouse{};
  flexoril::OnCharFn onChar{};
  flexoril::DoTransformFn doTransform{};
  flexoril::CreateDataFn createData{};
  flexoril::CreateFromDataFn fromData{};
  flexoril::DeleteTransformFn remove{};
  flexoril::SetGlobalVarPointerFn globals{};
  flexoril::GetTransformMatrixFn matrixOf{};
  flexoril::DrawTransformFn draw{};
};

// A glyph-like outline: a 10 x 10 ring around a 4 x 4 hole, both contours
// drawn the same way round, so only the even-odd rule makes the hole.
std::vector<P> Ring() { return Join(Square(0, 0, 10, 10), Square(3, 3, 7, 7)); }

// The expected areas follow from the squares. Weld: 100 + 100 - 25 = 175. Cut: 100 - 25 = 75. And:
// 25. Xor: 175 - 25 = 150 in two pieces. For the ring (84) and the 14 x 2 bar: the bar covers 20
// of the band's width, 8 of it over the hole, so the ring loses 12. Weld gives 84 + 4 outside + 8
// in the hole = 100. Cut gives 72, and 12, and xor 84 + 28 - 24 = 88.
TEST_F(Flexoril, BooleanOperationsOnSquaresAndRings) {
  struct Case {
    const char* name;
    std::vector<P> a, b;
    // Indexes the fn array below in this order.
    int op;  // 0 weld, 1 cut, 2 and, 3 xor
    double area;
    // A contour count of 0 means no result is expected at all; -1 skips the count checks.
    int contours, holes;
  };
  const std::vector<Case> cases = {
      {"weld squares", Square(0, 0, 10, 10), Square(5, 5, 15, 15), 0, 175, 1, 0},
      {"cut squares", Square(0, 0, 10, 10), Square(5, 5, 15, 15), 1, 75, 1, 0},
      {"and squares", Square(0, 0, 10, 10), Square(5, 5, 15, 15), 2, 25, 1, 0},
      {"xor squares", Square(0, 0, 10, 10), Square(5, 5, 15, 15), 3, 150, 2, 0},
      {"weld apart", Square(0, 0, 10, 10), Square(20, 0, 30, 10), 0, 200, 2, 0},
      {"and apart", Square(0, 0, 10, 10), Square(20, 0, 30, 10), 2, 0, 0, 0},
      // The bar crosses the ring and its hole.
      {"weld ring", Ring(), Square(-2, 4, 12, 6), 0, 100, 3, 2},
      {"cut ring", Ring(), Square(-2, 4, 12, 6), 1, 72, 2, 0},
      {"and ring", Ring(), Square(-2, 4, 12, 6), 2, 12, 2, 0},
      {"xor ring", Ring(), Square(-2, 4, 12, 6), 3, 88, -1, 0},  // pieces touch at corners
      // A square inside the hole stays an island after its hole.
      {"weld island", Ring(), Square(4, 4, 6, 6), 0, 88, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The operands carry different colours and flags so the checks below can tell which one the
    // result kept.
    Shape a(PathRec(c.a, 42, 0x104)), b(PathRec(c.b, 9, 0));
    const flexoril::WeldFn fn[] = {weld, cut, both, xr};
    const Measure m = MeasureResult(fn[c.op](&a, &b));
    // Disjoint operands under "and" give a null block, not an empty record.
    if (c.contours == 0) {
      EXPECT_FALSE(m.ok);
      continue;
    }
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.letter, '#');
    EXPECT_NEAR(m.area, c.area, 1e-3);
    if (c.contours > 0) {
      EXPECT_EQ(m.contours, c.contours);
      EXPECT_EQ(m.holes, c.holes);
    }
    EXPECT_EQ(m.colour, 42u);  // the first operand's colour and flags
    EXPECT_EQ(m.flags, 0x104);
  }
}

// Reads the raw record. A 3 x 3 float matrix sits at byte 24, the point count at 64, and points of
// 9 bytes each from 68: two f32 coordinates, then a flag byte.
TEST_F(Flexoril, ResultContoursAreStraightOutersBeforeHoles) {
  Shape a(PathRec(Ring())), b(PathRec(Square(20, 20, 21, 21)));
  plat::HGLOBAL h = weld(&a, &b);
  ASSERT_NE(h, 0u);
  {
    plat::GlobalLockGuard g(h);
    const std::uint8_t* r = g.bytes();
    // Indices 0, 4 and 8 are the diagonal, so the matrix must be the identity.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(plat::GetF32(r + 24 + 4 * i), (i % 4 == 0) ? 1.0f : 0.0f);
    const std::uint32_t n = plat::GetU32(r + 64);
    std::vector<std::uint8_t> flags;
    // The flag byte is the ninth byte of each 9-byte point.
    for (std::uint32_t i = 0; i < n; ++i) flags.push_back(r[68 + 9 * i + 8]);
    // Three contours: each 0x11, 0x01..., 0x41; the end record last.
    int starts = 0;
    // Stops before the last entry, which is the end record checked separately.
    for (std::size_t i = 0; i + 1 < flags.size(); ++i) {
      if (flags[i] == 0x11) ++starts;
      EXPECT_TRUE(flags[i] == 0x11 || flags[i] == 0x01 || flags[i] == 0x41) << int(flags[i]);
    }
    // Three contours: the ring's outer, its hole and the far unit square.
    EXPECT_EQ(starts, 3);
    EXPECT_EQ(flags.back(), 0xFF);
  }
  {
    // The ring's hole follows the ring's outer.
    plat::GlobalLockGuard g(h);
    const auto node = flx::ReadNode(g.bytes(), plat::GetU32(g.bytes() + 1));
    std::vector<double> areas;
    for (const flx::Contour& c : node->path.contours) {
      std::vector<flx::Pt> pts{c.start};
      for (const flx::Segment& s : c.segs) pts.push_back(s.to);
      areas.push_back(std::fabs(SignedArea(pts)));
    }
    ASSERT_EQ(areas.size(), 3u);
    // The hole is found by its area of 16 and must not be first, so its outer can precede it.
    const auto hole = std::find_if(areas.begin(), areas.end(), [](double a) { return std::fabs(a - 16) < 1e-6; });
    ASSERT_NE(hole, areas.end());
    ASSERT_NE(hole, areas.begin());
    EXPECT_NEAR(*(hole - 1), 100, 1e-6);
  }
  const Measure m = MeasureResult(h);
  // The ring's 84 plus the unit square.
  EXPECT_NEAR(m.area, 84 + 1, 1e-3);
}

// The open line runs from x = -5 to 15 along y = 5. The cutter spans 15 x 12 = 180 and overlaps
// the square by 5 x 10 = 50. Weld: 100 + 180 - 50 = 230, with the whole 20-long line kept. Xor:
// 230 - 50 = 180. And: 50, keeping the 10 of line inside the cutter. Cut: 100 - 50 = 50, keeping
// the 10 outside it.
TEST_F(Flexoril, OpenContoursAreClippedByAndAndCutAndKeptByWeldAndXor) {
  // A square and an open line through it and beyond.
  const std::vector<P> a = Join(Square(0, 0, 10, 10), {{-5, 5, 0x11}, {15, 5, 0x21}});
  Shape sa(PathRec(a)), sb(PathRec(Square(5, -1, 20, 11)));
  // Sums straight-segment lengths of open contours across all paths. Its lock scope closes before
  // returning, so MeasureResult can free the block afterwards.
  auto openLength = [](plat::HGLOBAL h) {
    double len = 0;
    {
      plat::GlobalLockGuard g(h);
      const auto node = flx::ReadNode(g.bytes(), plat::GetU32(g.bytes() + 1));
      std::vector<const flx::Path*> paths;
      flx::CollectPaths(*node, paths);
      for (const flx::Path* p : paths)
        for (const flx::Contour& c : p->contours) {
          if (c.closed) continue;
          flx::Pt from = c.start;
          for (const flx::Segment& s : c.segs) {
            len += std::hypot(s.to.x - from.x, s.to.y - from.y);
            from = s.to;
          }
        }
    }
    return len;
  };
  struct Row {
    flexoril::WeldFn fn;
    double open;
    double area;
  };
  for (const Row& row : {Row{weld, 20, 230}, Row{xr, 20, 180}, Row{both, 10, 50}, Row{cut, 10, 50}}) {
    plat::HGLOBAL h = row.fn(&sa, &sb);
    ASSERT_NE(h, 0u);
    EXPECT_NEAR(openLength(h), row.open, 1e-3);
    const Measure m = MeasureResult(h);
    EXPECT_EQ(m.open, 1);
    EXPECT_NEAR(m.area, row.area, 1e-3);
  }
  // The second operand's open contours take no part.
  Shape line(PathRec({{-5, 5, 0x11}, {15, 5, 0x21}}));
  // The cutter alone (15 x 12); the line given as second operand leaves no open contour.
  const Measure m = MeasureResult(weld(&sb, &line));
  EXPECT_EQ(m.open, 0);
  EXPECT_NEAR(m.area, 15 * 12, 1e-3);
}

TEST_F(Flexoril, CurvesAreFlattenedWithinAHundredthOfAMillimetre) {
  // A circle of radius 10 from four cubic quarters.
  const float k = 10 * 0.5522847f;
  const std::vector<P> circle = {{10, 0, 0x11},  {10, k, 0},  {k, 10, 0},   {0, 10, 0x01},  {-k, 10, 0},
                                 {-10, k, 0},    {-10, 0, 1}, {-10, -k, 0}, {-k, -10, 0},   {0, -10, 1},
                                 {k, -10, 0},    {10, -k, 0}, {10, 0, 0x41}};
  // The unit square far away is the second operand, so the weld returns the circle unchanged but
  // flattened.
  Shape a(PathRec(circle)), b(PathRec(Square(100, 100, 101, 101)));
  const Measure m = MeasureResult(weld(&a, &b));
  EXPECT_NEAR(m.area, M_PI * 100 + 1, 0.5);  // chords lose at most 0.01 mm along the rim
  // Losing at most 0.011 mm across the whole rim, 2π·10 long, bounds the loss near 0.69.
  EXPECT_GT(m.area, M_PI * 100 + 1 - 2 * M_PI * 10 * 0.011);
}

// The second square is moved 5 in x by its own matrix, so the union is 15 x 10. The group's scale
// of 2 makes it 30 x 20 = 600, plus the unit square: two contours.
TEST_F(Flexoril, GroupsAreTheUnionOfTheirPathsThroughTheirMatrices) {
  // Two squares, the second moved by its own matrix and the group's.
  const float move[6] = {1, 0, 0, 1, 5, 0};
  const float scale[6] = {2, 0, 0, 2, 0, 0};
  Shape a(GroupRec({PathRec(Square(0, 0, 10, 10)), PathRec(Square(0, 0, 10, 10), 7, 0, move)}, scale));
  Shape b(PathRec(Square(1000, 1000, 1001, 1001)));
  const Measure m = MeasureResult(weld(&a, &b));
  EXPECT_NEAR(m.area, 20 * 30 + 1, 1e-3);
  EXPECT_EQ(m.contours, 2);
}

// The first child must lie wholly at x >= 3 (area 70) and the second at x <= 3 (area 30).
TEST_F(Flexoril, LineCutGivesBothSidesFirstTheNormalsSide) {
  Shape a(PathRec(Square(0, 0, 10, 10)));
  // Downwards line at x = 3: (-dy, dx) points to +x.
  plat::HGLOBAL h = lineCut(&a, 3, 20, 3, -20);
  ASSERT_NE(h, 0u);
  {
    plat::GlobalLockGuard g(h);
    EXPECT_EQ(g.bytes()[0], ')');
    const auto node = flx::ReadNode(g.bytes(), plat::GetU32(g.bytes() + 1));
    ASSERT_TRUE(node && node->group && node->children.size() == 2);
    for (const flx::Pt& p : Points(node->children[0])) EXPECT_GE(p.x, 3.0 - 1e-6);
    for (const flx::Pt& p : Points(node->children[1])) EXPECT_LE(p.x, 3.0 + 1e-6);
  }
  const Measure m = MeasureResult(h);
  EXPECT_EQ(m.paths, 2);
  EXPECT_NEAR(m.area, 70 + 30, 1e-3);
  // No second side, or no line: nothing.
  EXPECT_EQ(lineCut(&a, 20, 0, 20, 10), 0u);
  EXPECT_EQ(lineCut(&a, 3, 3, 3, 3), 0u);
  EXPECT_EQ(lineCut(&a, NAN, 3, 3, 5), 0u);
}

// The cutter takes a 5 x 5 corner from each square. Mode 0 keeps only what lies outside it: 75 +
// 75 = 150 in two paths. Mode 1 adds the inside pieces: 4 paths, 200.
TEST_F(Flexoril, FigureCutModes) {
  Shape a(GroupRec({PathRec(Square(0, 0, 10, 10), 1), PathRec(Square(20, 0, 30, 10), 2)}));
  Shape b(PathRec(Square(5, -5, 25, 5)));
  struct Row {
    std::uint32_t mode;
    int paths;
    double area;
  };
  for (const Row& row : {Row{0, 2, 150}, Row{1, 4, 200}}) {
    SCOPED_TRACE(row.mode);
    const Measure m = MeasureResult(figureCut(&a, &b, row.mode));
    EXPECT_EQ(m.letter, ')');
    EXPECT_EQ(m.paths, row.paths);
    EXPECT_NEAR(m.area, row.area, 1e-3);
  }
  // Each piece keeps its own path's colour: inside then outside.
  plat::HGLOBAL h = figureCut(&a, &b, 1);
  {
    plat::GlobalLockGuard g(h);
    const auto node = flx::ReadNode(g.bytes(), plat::GetU32(g.bytes() + 1));
    ASSERT_EQ(node->children.size(), 4u);
    EXPECT_EQ(node->children[0].path.colour, 1u);
    EXPECT_EQ(node->children[3].path.colour, 2u);
  }
  // Called only to free the block and check its framing.
  MeasureResult(h);
  // A cutter covering everything leaves nothing in mode 0.
  Shape all(PathRec(Square(-100, -100, 100, 100)));
  EXPECT_EQ(figureCut(&a, &all, 0), 0u);
}

// Under the nonzero rule, overlapping squares merge to 100 + 100 - 25 = 175. The open line is
// dropped and the colour is kept.
TEST_F(Flexoril, SelfWeldUnitesByTheNonzeroRule) {
  // Two overlapping squares drawn the same way round, and an open line, dropped.
  Shape a(PathRec(Join(Join(Square(0, 0, 10, 10), Square(5, 5, 15, 15)), {{0, 20, 0x11}, {5, 20, 0x21}}), 3));
  const Measure m = MeasureResult(selfWeld(&a));
  EXPECT_EQ(m.letter, '#');
  EXPECT_NEAR(m.area, 175, 1e-3);
  EXPECT_EQ(m.open, 0);
  EXPECT_EQ(m.colour, 3u);
  // The ring's hole runs the same way: nonzero fills it.
  Shape ring(PathRec(Ring()));
  EXPECT_NEAR(MeasureResult(selfWeld(&ring)).area, 100, 1e-3);
}

// Growing the 10 x 10 square by 1 gives these areas. Miter: 12 x 12 = 144. Square corners each cut
// a triangle, losing 4(√2 - 1)², about 0.69. Round: 100 + 4·10 + π. Shrinking gives 8 x 8. A
// 10-long line gives 2 x 10 with butt ends, 2 x 12 with square ends, or 20 + π with round ends.
TEST_F(Flexoril, ExpandPerCornerModeAndOpenEnds) {
  const Bytes square = PathRec(Square(0, 0, 10, 10));
  struct Row {
    const char* name;
    Bytes rec;
    double size;
    std::int32_t mode;
    double area, tolerance;
  };
  // The total area removed from the four square-mode corners.
  const double chamfer = 4 * (std::sqrt(2.0) - 1) * (std::sqrt(2.0) - 1);
  const std::vector<Row> rows = {
      {"miter", square, 1, 0, 144, 1e-3},
      {"square", square, 1, 1, 144 - chamfer, 1e-2},
      {"round", square, 1, 2, 140 + M_PI, 0.06},  // chords within 0.01 mm
      {"other mode is square", square, 1, 7, 144 - chamfer, 1e-2},
      {"shrink", square, -1, 0, 64, 1e-3},
      {"line butt", PathRec({{0, 0, 0x11}, {10, 0, 0x21}}), 1, 0, 20, 1e-3},
      {"line square", PathRec({{0, 0, 0x11}, {10, 0, 0x21}}), 1, 1, 24, 1e-3},
      {"line round", PathRec({{0, 0, 0x11}, {10, 0, 0x21}}), 1, 2, 20 + M_PI, 0.06},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    plat::HGLOBAL in = Block(row.rec);
    const Measure m = MeasureResult(expand(in, row.size, 120, 50, 1e-10, row.mode));
    // The input block belongs to the test and is freed here, as the live-count check in TearDown
    // requires.
    plat::GlobalFree(in);
    EXPECT_EQ(m.letter, ')');
    EXPECT_EQ(m.paths, 1);
    EXPECT_NEAR(m.area, row.area, row.tolerance);
  }
  // A sharp corner: the limit in degrees bounds the miter.
  // The tip needs 1/sin 9.5° ~ 6.1 times the size.
  plat::HGLOBAL spike = Block(PathRec({{0, 0, 0x11}, {30, 5, 1}, {0, 10, 1}, {0, 0, 0x41}}));
  const double wide = MeasureResult(expand(spike, 1, 0, 10, 0, 0)).area;    // limit 1/sin 5° ~ 11.5
  const double narrow = MeasureResult(expand(spike, 1, 0, 180, 0, 0)).area;  // limit 2
  // A larger miter limit lets the sharp tip reach further, so the wide limit must add more than
  // one square millimetre.
  EXPECT_GT(wide, narrow + 1);
  plat::GlobalFree(spike);
  // Too large or not a number: nothing.
  plat::HGLOBAL in = Block(square);
  // A size of 1000 is still accepted, but 1001 and NaN give no result.
  EXPECT_EQ(expand(in, 1001, 0, 0, 0, 0), 0u);
  EXPECT_EQ(expand(in, NAN, 0, 0, 0, 0), 0u);
  EXPECT_NE(MeasureResult(expand(in, 1000, 0, 0, 0, 1)).paths, 0);
  plat::GlobalFree(in);
}

// Expanded alone, each square becomes 12 x 12, giving 288 in two paths. As one outline, the 15 x
// 10 union becomes 17 x 12 = 204 in one path, and shrinking it gives 13 x 8 = 104.
TEST_F(Flexoril, ExpandEachPathAloneOrTheUnionAsOne) {
  plat::HGLOBAL in = Block(GroupRec({PathRec(Square(0, 0, 10, 10)), PathRec(Square(5, 0, 15, 10))}));
  const Measure alone = MeasureResult(expand(in, 1, 0, 0, 0, 0));
  const Measure one = MeasureResult(expandOutLine(in, 1, 0, 0, 0, 0));
  EXPECT_EQ(alone.paths, 2);
  EXPECT_NEAR(alone.area, 2 * 144, 1e-3);
  EXPECT_EQ(one.paths, 1);
  EXPECT_NEAR(one.area, 17 * 12, 1e-3);
  // Shrinking the union is not shrinking each alone.
  const Measure shrunk = MeasureResult(expandOutLine(in, -1, 0, 0, 0, 0));
  EXPECT_NEAR(shrunk.area, 13 * 8, 1e-3);
  plat::GlobalFree(in);
}

TEST_F(Flexoril, MalformedInputsGiveNothing) {
  const Bytes good = PathRec(Square(0, 0, 10, 10));
  // Copies the good record with one byte replaced.
  auto with = [&](std::size_t at, std::uint8_t v) {
    Bytes b = good;
    b[at] = v;
    return b;
  };
  // Byte 68 + 9 is the second point's x, since points are 9 bytes each from 68.
  auto pointAt = [&](float x) {
    Bytes b = good;
    plat::PutF32(&b[68 + 9], x);
    return b;
  };
  Bytes deep = PathRec(Square(0, 0, 1, 1));
  // 65 group levels around the path are refused, while 64 (below) are read.
  for (int i = 0; i < 65; ++i) deep = GroupRec({deep});
  Bytes deepest = PathRec(Square(0, 0, 1, 1));
  for (int i = 0; i < 64; ++i) deepest = GroupRec({deepest});
  Bytes countTooBig = good;
  // A point count larger than the record holds.
  plat::PutU32(&countTooBig[64], 1000);
  Bytes foreign = good;
  foreign[0] = '$';
  Bytes badMatrix = good;
  plat::PutF32(&badMatrix[24], INFINITY);
  struct Row {
    const char* name;
    Bytes rec;
    bool ok;
  };
  const std::vector<Row> rows = {
      {"good", good, true},
      {"letter", foreign, false},
      {"end byte", with(good.size() - 1, 0), false},
      {"count", countTooBig, false},
      {"nan point", pointAt(NAN), false},
      {"far point", pointAt(2.0e6f), false},
      {"matrix", badMatrix, false},
      {"groups 64 deep", deepest, true},
      {"groups 65 deep", deep, false},
      {"group list end", [] {
         Bytes g = GroupRec({PathRec(Square(0, 0, 1, 1))});
         // Clears the second-to-last byte of the group record, where the tests expect the group's
         // list to end.
         g[g.size() - 2] = 0;
         return g;
       }(),
       false},
  };
  Shape other(PathRec(Square(5, 5, 15, 15)));
  // Each malformed record is tried as either operand. Results are freed through MeasureResult even
  // when null is expected, which also checks any block that comes back.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Shape a(row.rec);
    const plat::HGLOBAL h = weld(&a, &other);
    EXPECT_EQ(h != 0, row.ok);
    MeasureResult(h);
    MeasureResult(weld(&other, &a));
  }
  // The block's length must be the record's.
  Shape a(good);
  // The block's stated length must equal the record's exact size: one byte short and a huge value
  // are both refused.
  a.block.length -= 1;
  EXPECT_EQ(weld(&a, &other), 0u);
  a.block.length = 1u << 30;
  EXPECT_EQ(weld(&a, &other), 0u);
  a.block.length = std::uint32_t(good.size());
  EXPECT_EQ(weld(nullptr, &other), 0u);
  // A default shape has no record to read.
  WeldShape none{};
  EXPECT_EQ(weld(&a, &none), 0u);
  EXPECT_EQ(selfWeld(nullptr), 0u);
  EXPECT_EQ(expand(0, 1, 0, 0, 0, 0), 0u);
}

// Xor run twice must give identical bytes. The input record must be byte-for-byte unchanged, and
// the library must leave it unlocked.
TEST_F(Flexoril, SameInputSameBytesAndInputsUntouched) {
  const Bytes ra = PathRec(Ring()), rb = PathRec(Square(-2, 4, 12, 6));
  Shape a(ra), b(rb);
  auto bytes = [](plat::HGLOBAL h) {
    Bytes out;
    {
      plat::GlobalLockGuard g(h);
      out.assign(g.bytes(), g.bytes() + g.size());
    }
    plat::GlobalFree(h);
    return out;
  };
  const Bytes first = bytes(xr(&a, &b));
  EXPECT_EQ(bytes(xr(&a, &b)), first);
  plat::GlobalLockGuard g(a.block.record);
  EXPECT_EQ(Bytes(g.bytes(), g.bytes() + ra.size()), ra);
  // Counts only the guard `g` above, so no lock from the library may remain.
  EXPECT_EQ(plat::GlobalLockCount(a.block.record), 1u);  // ours only
}

// Glyph outlines of the Chinese face as path records in millimetres, 6 mm
// high in cells of 7 mm, 10 to a row from (x, y); its quadratic pieces raised
// to cubic ones. Empty when the face is missing.
std::vector<Bytes> GlyphPaths(int count, float x, float y) {
  // The negative height asks for a 1000-unit em. The realized family is checked, because a
  // substituted face would give other outlines.
  plat::LOGFONT lf;
  lf.lfHeight = -1000;
  lf.lfCharSet = plat::GB2312_CHARSET;
  lf.SetFaceName("AR PL SungtiL GB");
  plat::Font font(lf);
  if (font.RealizedFamily() != "AR PL SungtiL GB") return {};
  std::vector<Bytes> out;
  // Codes without an outline are skipped, so `out.size()` is the cell index, placing glyphs 10 to
  // a row in 7 mm cells.
  for (plat::UINT code = 0xB0A1; int(out.size()) < count && code < 0xB0FF; ++code) {
    std::vector<plat::NativeContour> contours;
    if (!fonttest::NativeContours(font, code, &contours)) continue;
    const float ox = x + 7.0f * float(out.size() % 10), oy = y + 7.0f * float(out.size() / 10);
    auto at = [&](const plat::POINTFX& q) {
      // 1000 font units become 6 mm, and y is flipped so the glyph sits within its cell from oy
      // downward. Every point starts flagged 1, on the curve.
      return P{ox + float(plat::FixedToDouble(q.x)) * 0.006f, oy + 6.0f - float(plat::FixedToDouble(q.y)) * 0.006f, 1};
    };
    std::vector<P> pts;
    for (const plat::NativeContour& c : contours) {
      P cur = at(c.start);
      cur.f = 0x11;
      pts.push_back(cur);
      for (const plat::NativeCurve& piece : c.curves) {
        const std::size_t k = piece.points.size();
        for (std::size_t i = 0; i < k; ++i) {
          P next = at(piece.points[i]);
          // A quadratic piece with control point c from p0 to p2 becomes cubic controls at p0 +
          // 2/3(c - p0) and p2 + 2/3(c - p2). For example (0,0), (3,3), (6,0) gives (2,2) and
          // (4,2). Between two control points the end is their midpoint; the last pair uses the
          // real end point, which is then skipped.
          if (piece.type == plat::TT_PRIM_QSPLINE && i + 1 < k) {
            const P after = at(piece.points[i + 1]);
            const P end = i + 2 == k ? after : P{(next.x + after.x) / 2, (next.y + after.y) / 2, 1};
            pts.push_back({cur.x + (next.x - cur.x) * 2 / 3, cur.y + (next.y - cur.y) * 2 / 3, 0});
            pts.push_back({end.x + (next.x - end.x) * 2 / 3, end.y + (next.y - end.y) * 2 / 3, 0});
            pts.push_back(end);
            cur = end;
            if (i + 2 == k) ++i;
            continue;
          }
          pts.push_back(next);
          cur = next;
        }
      }
      // Marks the contour's last point as closing it.
      pts.back().f |= 0x40;
    }
    out.push_back(PathRec(pts));
  }
  return out;
}

// Paths of several contours that neither cross nor touch are oriented by
// their nesting instead of being unioned alone: every operation that takes
// several paths gives the same bytes as when each path is unioned alone.
TEST(FlexorilResolve, DisjointContoursGiveWhatAUnionOfTheirOwnGives) {
  using flx::Resolve;
  // Two sets of glyphs offset by half a cell, so they overlap each other.
  const std::vector<Bytes> glyphsA = GlyphPaths(30, 0, 0), glyphsB = GlyphPaths(30, 3.5f, 3.5f);
  if (glyphsA.empty()) GTEST_SKIP() << "AR PL SungtiL GB is not installed";
  // Joins several contours into one path record.
  auto path = [](std::vector<std::vector<P>> contours) {
    std::vector<P> pts;
    for (const auto& c : contours) pts.insert(pts.end(), c.begin(), c.end());
    return PathRec(pts);
  };
  auto tri = [](float x0, float y0, float x1, float y1, float x2, float y2) {
    return std::vector<P>{{x0, y0, 0x11}, {x1, y1, 1}, {x2, y2, 0x41}};
  };
  // Crosses itself at (5,5), giving a figure eight.
  const std::vector<P> eight{{0, 0, 0x11}, {10, 10, 1}, {10, 0, 1}, {0, 10, 0x41}};
  struct Case {
    const char* what;
    std::vector<Bytes> a, b;
  };
  const std::vector<Case> cases{
      {"glyph groups", glyphsA, glyphsB},
      {"nested: outer, hole, island, a triangle beside",
       {path({Square(0, 0, 20, 20), Square(2, 2, 18, 18), Square(5, 5, 15, 15), tri(30, 0, 40, 0, 35, 8)}),
        PathRec(Square(10, -5, 35, 3))},
       {PathRec(Square(-3, 8, 50, 12))}},
      {"crossing squares", {path({Square(0, 0, 10, 10), Square(5, 5, 15, 15)}), PathRec(Square(20, 0, 25, 5))},
       {PathRec(Square(8, -2, 22, 4))}},
      {"squares sharing a side", {path({Square(0, 0, 10, 10), Square(10, 0, 20, 10)}), PathRec(Square(30, 0, 31, 1))},
       {PathRec(Square(5, 5, 25, 6))}},
      {"squares sharing a corner", {path({Square(0, 0, 10, 10), Square(10, 10, 20, 20)}), PathRec(Square(30, 0, 31, 1))},
       {PathRec(Square(5, 5, 15, 15))}},
      {"a hole touching its outer", {path({Square(0, 0, 10, 10), tri(0, 0, 5, 2, 2, 5)}), PathRec(Square(30, 0, 31, 1))},
       {PathRec(Square(1, 1, 3, 3))}},
      {"a figure eight", {path({eight, Square(20, 0, 30, 10)}), PathRec(Square(40, 0, 41, 1))},
       {PathRec(Square(2, 4, 25, 6))}},
      {"a contour folding back on itself",
       {path({{{0, 0, 0x11}, {10, 0, 1}, {10, 10, 1}, {10, 5, 1}, {0, 10, 0x41}}, Square(20, 0, 30, 10)}),
        PathRec(Square(40, 0, 41, 1))},
       {PathRec(Square(2, 4, 25, 6))}},
  };
  // A single record is used as it is; several are wrapped in a group.
  auto node = [](const std::vector<Bytes>& paths) {
    const Bytes rec = paths.size() == 1 ? paths[0] : GroupRec(paths);
    return *flx::ReadNode(rec.data(), rec.size());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const flx::Node a = node(c.a), b = node(c.b);
    for (flx::BoolOp op : {flx::BoolOp::Union, flx::BoolOp::Difference, flx::BoolOp::Intersection, flx::BoolOp::Xor}) {
      // Resolving every path alone is the reference. The default must give the same bytes, both
      // where contours are apart and in the cases where they cross, touch or fold.
      const Bytes want = flx::Weld(a, b, op, Resolve::EveryPath);
      EXPECT_FALSE(want.empty());
      EXPECT_EQ(flx::Weld(a, b, op), want) << int(op);
    }
    EXPECT_EQ(flx::LineCut(a, 4, -100, 6, 100), flx::LineCut(a, 4, -100, 6, 100, Resolve::EveryPath));
    for (bool asOne : {false, true})
      EXPECT_EQ(flx::Expand(a, 0.5, 0, 2, asOne), flx::Expand(a, 0.5, 0, 2, asOne, Resolve::EveryPath)) << asOne;
  }
}

// A closed polygon of k corners on the circle.
std::vector<P> Circle(float cx, float cy, float r, int k = 96) {
  std::vector<P> pts;
  for (int i = 0; i < k; ++i) {
    const double a = 2 * M_PI * i / k;
    pts.push_back({cx + r * float(std::cos(a)), cy + r * float(std::sin(a)), std::uint8_t(i == 0 ? 0x11 : 0x01)});
  }
  pts.push_back({pts[0].x, pts[0].y, 0x41});
  return pts;
}

// The contours' nesting, or that two of them meet: a table.
TEST(FlexorilNesting, DepthsAndParentsOrThatContoursMeet) {
  namespace cl = ClipperLib;
  // Four corners in the order given, which sets the contour's direction.
  auto sq = [](cl::cInt l, cl::cInt t, cl::cInt r, cl::cInt b) {
    return cl::Path{{l, t}, {r, t}, {r, b}, {l, b}};
  };
  struct Case {
    const char* what;
    cl::Paths contours;
    bool apart;
    std::vector<std::uint32_t> depth;
    std::vector<std::int32_t> parent;
  };
  const std::vector<Case> cases{
      {"side by side", {sq(0, 0, 10, 10), sq(20, 0, 30, 10)}, true, {0, 0}, {-1, -1}},
      {"island in a hole, listed inside out",
       {sq(4, 4, 6, 6), sq(0, 0, 10, 10), sq(2, 2, 8, 8), sq(12, 0, 14, 2)},
       true,
       {2, 0, 1, 0},
       {2, -1, 1, -1}},
      // The ray from the inner square's corner passes the outer's corner level.
      {"a diamond around a square", {sq(-1, -1, 1, 1), {{0, -5}, {5, 0}, {0, 5}, {-5, 0}}}, true, {1, 0}, {1, -1}},
      // Rays along a corner of the diamond, and along the lower corner of a
      // triangle beside the square, which the ray passes over.
      {"a corner of the one around on the ray",
       {{{0, -50}, {50, 0}, {0, 50}, {-50, 0}}, sq(-10, 0, 10, 20)},
       true,
       {0, 1},
       {-1, 0}},
      {"a corner of one beside on the ray",
       {{{0, -50}, {50, 0}, {0, 50}, {-50, 0}}, sq(0, 0, 10, 10), {{-25, 0}, {-20, 15}, {-30, 15}}},
       true,
       {0, 1, 1},
       {-1, 0, 0}},
      {"two holes, one holding an island",
       {sq(0, 0, 30, 10), sq(2, 2, 8, 8), sq(12, 2, 18, 8), sq(14, 4, 16, 6)},
       true,
       {0, 1, 1, 2},
       {-1, 0, 0, 2}},
      {"crossing", {sq(0, 0, 10, 10), sq(5, 5, 15, 15)}, false, {}, {}},
      {"sharing a side", {sq(0, 0, 10, 10), sq(10, 0, 20, 10)}, false, {}, {}},
      {"sharing a corner", {sq(0, 0, 10, 10), sq(10, 10, 20, 20)}, false, {}, {}},
      {"a hole touching its outer", {sq(0, 0, 10, 10), {{0, 0}, {5, 2}, {2, 5}}}, false, {}, {}},
      {"a figure eight", {{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}, false, {}, {}},
      {"folding back", {{{0, 0}, {10, 0}, {10, 10}, {10, 5}, {0, 10}}}, false, {}, {}},
      {"a two-point contour", {{{0, 0}, {10, 0}}}, false, {}, {}},
      // The second contour's side dips into the first and out again before a
      // third begins between them.
      {"crossing in and out below a contour between them",
       {sq(0, 0, 10, 30), {{20, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 16}, {5, 14}, {20, 12}}, {{14, 20}, {16, 20}, {15, 22}}},
       false,
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The default call refuses any touching.
    const std::optional<flx::Nesting> got = flx::NestingOf(c.contours);
    ASSERT_EQ(got.has_value(), c.apart);
    if (!got) continue;
    EXPECT_EQ(got->depth, c.depth);
    EXPECT_EQ(got->parent, c.parent);
  }
  // Touching at corners allowed: sectors at their apex, corners, a hole at
  // its outer's corner; still refused where a contour passes into another.
  using Tri = cl::Path;
  // The same table form, with touching at corners allowed.
  const std::vector<Case> touching{
      {"sectors about their apex",
       {Tri{{0, 0}, {10, -5}, {10, 5}}, Tri{{0, 0}, {-10, 5}, {-10, -5}}, Tri{{0, 0}, {5, 10}, {-5, 10}},
        Tri{{0, 0}, {-5, -10}, {5, -10}}},
       true,
       {0, 0, 0, 0},
       {-1, -1, -1, -1}},
      {"sharing a corner", {sq(0, 0, 10, 10), sq(10, 10, 20, 20)}, true, {0, 0}, {-1, -1}},
      {"corner to corner, edges in line", {sq(0, 0, 10, 10), Tri{{10, 10}, {10, 20}, {20, 10}}}, true, {0, 0}, {-1, -1}},
      {"a hole at its outer's corner", {sq(0, 0, 10, 10), Tri{{0, 0}, {5, 2}, {2, 5}}}, true, {0, 1}, {-1, 0}},
      {"an island at its hole's corner",
       {sq(0, 0, 20, 20), sq(2, 2, 18, 18), Tri{{2, 2}, {8, 4}, {4, 8}}},
       true,
       {0, 1, 2},
       {-1, 0, 1}},
      {"passing in at a shared corner", {sq(0, 0, 10, 10), Tri{{10, 10}, {5, 8}, {15, 20}}}, false, {}, {}},
      {"a corner on a side", {sq(0, 0, 10, 10), Tri{{10, 5}, {20, 0}, {20, 10}}}, false, {}, {}},
      {"sharing a side", {sq(0, 0, 10, 10), sq(10, 0, 20, 10)}, false, {}, {}},
      {"crossing", {sq(0, 0, 10, 10), sq(5, 5, 15, 15)}, false, {}, {}},
  };
  for (const Case& c : touching) {
    SCOPED_TRACE(c.what);
    const std::optional<flx::Nesting> got = flx::NestingOf(c.contours, true);
    ASSERT_EQ(got.has_value(), c.apart);
    if (!got) continue;
    EXPECT_EQ(got->depth, c.depth);
    EXPECT_EQ(got->parent, c.parent);
    // Runs only for accepted cases: each of them touches somewhere, so the default call must
    // refuse it.
    EXPECT_FALSE(flx::NestingOf(c.contours).has_value());  // they touch
  }
  // A thousand concentric rings: each inside all larger ones, the next larger its parent.
  cl::Paths rings;
  // Radii fall from 100000 to 100 as the index rises, so ring i lies in all i rings before it, and
  // its parent is ring i - 1.
  for (int i = 1000; i >= 1; --i) {
    cl::Path c;
    for (int k = 0; k < 64; ++k) {
      const double a = 2 * M_PI * k / 64;
      // 64 corners rounded to the integer grid; the largest coordinate, 100000, is well inside the
      // range NestingOf accepts.
      c.push_back({cl::cInt(std::llround(i * 100 * std::cos(a))), cl::cInt(std::llround(i * 100 * std::sin(a)))});
    }
    rings.push_back(std::move(c));
  }
  const std::optional<flx::Nesting> nested = flx::NestingOf(rings);
  ASSERT_TRUE(nested.has_value());
  for (std::uint32_t i = 0; i < rings.size(); ++i) {
    ASSERT_EQ(nested->depth[i], i) << i;
    ASSERT_EQ(nested->parent[i], std::int32_t(i) - 1) << i;
  }
}

// Whether two results hold the same contours in the same order, their points
// alike within a few steps of the clipper's grid, where it rounds a crossing
// of nearly parallel edges to the rows of its own sweep.
::testing::AssertionResult SamePieces(const Bytes& got, const Bytes& want) {
  // Both results must read, hold exactly one path, and match contour by contour: closed flag,
  // segment count, start and every end point within 5e-3.
  const std::optional<flx::Node> g = flx::ReadNode(got.data(), got.size());
  const std::optional<flx::Node> w = flx::ReadNode(want.data(), want.size());
  if (!g || !w) return ::testing::AssertionFailure() << "unreadable result";
  std::vector<const flx::Path*> gp, wp;
  flx::CollectPaths(*g, gp);
  flx::CollectPaths(*w, wp);
  if (gp.size() != 1 || wp.size() != 1) return ::testing::AssertionFailure() << "not one path";
  const auto &gc = gp[0]->contours, &wc = wp[0]->contours;
  if (gc.size() != wc.size()) return ::testing::AssertionFailure() << gc.size() << " contours, want " << wc.size();
  auto near = [](const flx::Pt& a, const flx::Pt& b) {
    return std::fabs(a.x - b.x) <= 5e-3 && std::fabs(a.y - b.y) <= 5e-3;
  };
  for (std::size_t i = 0; i < gc.size(); ++i) {
    if (gc[i].closed != wc[i].closed || gc[i].segs.size() != wc[i].segs.size() || !near(gc[i].start, wc[i].start)) {
      // Prints both contours' points for the failure message.
      auto dump = [](const flx::Contour& c) {
        std::string out = std::to_string(c.start.x) + "," + std::to_string(c.start.y);
        for (const auto& s : c.segs) out += " " + std::to_string(s.to.x) + "," + std::to_string(s.to.y);
        return out;
      };
      return ::testing::AssertionFailure() << "contour " << i << " differs:\n" << dump(gc[i]) << "\n" << dump(wc[i]);
    }
    for (std::size_t k = 0; k < gc[i].segs.size(); ++k)
      if (!near(gc[i].segs[k].to, wc[i].segs[k].to))
        return ::testing::AssertionFailure() << "contour " << i << " point " << k << " differs";
  }
  return ::testing::AssertionSuccess();
}

// Against a plain reading over random contours on a coarse grid, where
// corners fall on edges and edges run along each other often: whether any
// two edges meet (but neighbours at their corner, not folding back), each
// contour's depth by point in polygon, and the deepest one around it.
TEST(FlexorilNesting, AgreesWithAPlainReadingOverRandomContours) {
  namespace cl = ClipperLib;
  using I = __int128;
  // Brute-force versions of the same geometry as NestingOf: turn sign computed in 128 bits, a
  // point on a segment, and segments sharing any point.
  auto turn = [](const cl::IntPoint& a, const cl::IntPoint& b, const cl::IntPoint& c) {
    const I t = I(b.X - a.X) * (c.Y - a.Y) - I(b.Y - a.Y) * (c.X - a.X);
    return t > 0 ? 1 : t < 0 ? -1 : 0;
  };
  auto on = [&](const cl::IntPoint& a, const cl::IntPoint& b, const cl::IntPoint& c) {
    return turn(a, b, c) == 0 && std::min(a.X, b.X) <= c.X && c.X <= std::max(a.X, b.X) && std::min(a.Y, b.Y) <= c.Y &&
           c.Y <= std::max(a.Y, b.Y);
  };
  auto meet = [&](const cl::IntPoint& a, const cl::IntPoint& b, const cl::IntPoint& c, const cl::IntPoint& d) {
    if (turn(a, b, c) * turn(a, b, d) < 0 && turn(c, d, a) * turn(c, d, b) < 0) return true;
    return on(a, b, c) || on(a, b, d) || on(c, d, a) || on(c, d, b);
  };
  // Checks every pair of edges once, with j starting past i within a contour. Neighbours in a
  // contour, including the last edge with the first, may share their corner only. Any other pair
  // must not meet at all.
  auto apart = [&](const cl::Paths& ps) {
    for (std::size_t k = 0; k < ps.size(); ++k)
      for (std::size_t l = k; l < ps.size(); ++l)
        for (std::size_t i = 0; i < ps[k].size(); ++i)
          for (std::size_t j = (k == l ? i + 1 : 0); j < ps[l].size(); ++j) {
            const cl::IntPoint a = ps[k][i], b = ps[k][(i + 1) % ps[k].size()];
            const cl::IntPoint c = ps[l][j], d = ps[l][(j + 1) % ps[l].size()];
            const std::size_t n = ps[k].size();
            if (k == l && (j == i + 1 || (i == 0 && j == n - 1))) {
              // Neighbours: the far ends must not lie on the other edge.
              const bool next = j == i + 1;
              // For j = i + 1 the shared corner is b = c, so the far ends are a and d. For the
              // wrapped pair i = 0, j = n - 1, the far ends are b and c.
              const cl::IntPoint far1 = next ? a : b, far2 = next ? d : c;
              if (on(c, d, far1) || on(a, b, far2)) return false;
              continue;
            }
            if (meet(a, b, c, d)) return false;
          }
    return true;
  };
  // Even-odd crossing count of a ray from p towards +x. The products are sign-corrected by the
  // edge's direction, so the comparison is p.X against where the edge crosses p's row, without
  // dividing.
  auto inside = [](const cl::IntPoint& p, const cl::Path& poly) {
    bool in = false;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
      const cl::IntPoint a = poly[j], b = poly[i];
      if ((a.Y > p.Y) != (b.Y > p.Y) &&
          I(p.X - a.X) * (b.Y - a.Y) * ((b.Y > a.Y) ? 1 : -1) < I(p.Y - a.Y) * (b.X - a.X) * ((b.Y > a.Y) ? 1 : -1))
        in = !in;
    }
    return in;
  };
  // A fixed seed keeps every round the same between runs; the generator's low 8 bits are dropped.
  std::uint32_t seed = 12345;
  auto next = [&](int n) {
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % std::uint32_t(n));
  };
  int apartCases = 0, meetCases = 0;
  for (int round = 0; round < 1500; ++round) {
    cl::Paths ps;
    // Alternating a narrow and a wide spread crowds contours in half the rounds, so both meeting
    // and apart cases come up.
    const int spread = round % 2 ? 40 : 14;
    const int count = 2 + next(10);
    for (int k = 0; k < count; ++k) {
      const int cx = next(spread), cy = next(spread);
      // A copy halved towards the earlier contour's first corner, jittered by 0 or 1, often lies
      // inside it or touches it.
      if (next(3) == 0 && !ps.empty()) {
        // A smaller copy of an earlier contour about its first corner's side.
        const cl::Path& o = ps[std::size_t(next(int(ps.size())))];
        cl::Path c;
        for (const cl::IntPoint& q : o) c.push_back({(q.X + o[0].X) / 2 + next(2), (q.Y + o[0].Y) / 2 + next(2)});
        ps.push_back(c);
        continue;
      }
      // 3 to 6 corners on a radius of 1 to 6, each angle jittered by up to half a step, then
      // rounded to the grid.
      const int corners = 3 + next(4), r = 1 + next(6);
      cl::Path c;
      for (int i = 0; i < corners; ++i) {
        const double a = 2 * M_PI * (i + next(100) / 200.0) / corners;
        c.push_back({cx + cl::cInt(std::lround(r * std::cos(a))), cy + cl::cInt(std::lround(r * std::sin(a)))});
      }
      ps.push_back(c);
    }
    // Drop repeated corners; a contour of fewer than three is refused.
    bool usable = true;
    // Only consecutive repeats are dropped, including a last corner equal to the first. Repeats
    // elsewhere stay, and the reference counts them as meeting.
    for (cl::Path& c : ps) {
      cl::Path d;
      for (const cl::IntPoint& q : c)
        if (d.empty() || !(d.back() == q)) d.push_back(q);
      while (d.size() > 1 && d.front() == d.back()) d.pop_back();
      c = d;
      usable = usable && c.size() >= 3;
    }
    if (!usable) continue;
    SCOPED_TRACE(round);
    // Both readings must agree on refusal before nesting is compared.
    const bool want = apart(ps);
    const std::optional<flx::Nesting> got = flx::NestingOf(ps);
    ASSERT_EQ(got.has_value(), want);
    if (!want) {
      ++meetCases;
      continue;
    }
    ++apartCases;
    for (std::size_t k = 0; k < ps.size(); ++k) {
      std::uint32_t depth = 0;
      std::int32_t parent = -1;
      // How many other contours hold each contour's first corner. While contours are apart, no
      // corner lies on another's edge, so a single point decides.
      std::vector<std::uint32_t> depths(ps.size());
      for (std::size_t l = 0; l < ps.size(); ++l)
        for (std::size_t m = 0; m < ps.size(); ++m)
          if (m != l && inside(ps[l][0], ps[m])) ++depths[l];
      for (std::size_t l = 0; l < ps.size(); ++l) {
        if (l == k || !inside(ps[k][0], ps[l])) continue;
        ++depth;
        // The parent is the containing contour that is itself held by the most others, which is
        // the innermost one.
        if (parent < 0 || depths[l] > depths[std::size_t(parent)]) parent = std::int32_t(l);
      }
      ASSERT_EQ(got->depth[k], depth) << k;
      ASSERT_EQ(got->parent[k], parent) << k;
    }
  }
  // Both kinds came up often enough to mean something.
  EXPECT_GT(apartCases, 100);
  EXPECT_GT(meetCases, 100);
}

// An intersection with a path of many contours that neither cross nor touch
// (a cut pattern of rings or strips) is clipped area by area: the pieces of
// one call with the whole path, in the same order.
TEST(FlexorilParts, ManyAreasGiveThePiecesOfOneCall) {
  // Joins contours into one path record.
  auto path = [](const std::vector<std::vector<P>>& contours) {
    std::vector<P> pts;
    for (const auto& c : contours) pts.insert(pts.end(), c.begin(), c.end());
    return PathRec(pts);
  };
  // Rings from a disc outwards, every other one drawn, as the circle cut lays them.
  auto rings = [](float cx, float cy, int count, float step, int corners) {
    std::vector<std::vector<P>> out;
    for (int i = 0; i < count; i += 2) {
      if (i > 0) out.push_back(Circle(cx, cy, step * float(i), corners));
      out.push_back(Circle(cx, cy, step * float(i + 1), corners));
    }
    return out;
  };
  std::vector<std::vector<P>> strips;
  // 60 strips, 0.7 high with 0.7 gaps, rotated by 0.5 radians.
  for (int i = 0; i < 60; ++i) {
    const float c = std::cos(0.5f), s = std::sin(0.5f), y0 = -40 + 1.4f * float(i);
    auto at = [&](float x, float y, std::uint8_t f) { return P{x * c - y * s, x * s + y * c, f}; };
    strips.push_back({at(-80, y0, 0x11), at(80, y0, 1), at(80, y0 + 0.7f, 1), at(-80, y0 + 0.7f, 1), at(-80, y0, 0x41)});
  }
  std::vector<std::vector<P>> nested;  // squares within squares, beside a cluster of small ones
  // 40 squares each 0.5 smaller on every side, then a 6 x 5 grid of 1.5 mm squares 3 apart.
  for (int i = 0; i < 40; ++i) nested.push_back(Square(float(i) * 0.5f, float(i) * 0.5f, 60 - float(i) * 0.5f, 60 - float(i) * 0.5f));
  for (int i = 0; i < 30; ++i) nested.push_back(Square(70 + float(i % 6) * 3, float(i / 6) * 3, 71.5f + float(i % 6) * 3, 1.5f + float(i / 6) * 3));
  std::vector<std::vector<P>> crossing;  // not apart: one call as ever
  // 40 radius-10 circles a unit apart overlap, so this pattern is not apart and takes the
  // single-call way.
  for (int i = 0; i < 40; ++i) crossing.push_back(Circle(float(i), 0, 10));

  // The ring, a rectangle crossing it, and an open line through both: the shape every pattern is
  // intersected with.
  const Bytes shape = PathRec(Join(Join(Ring(), Square(12, 12, 40, 30)), {{-5, 15, 0x11}, {45, 25, 0x21}}));
  std::vector<Bytes> glyphs = GlyphPaths(20, 5, 5);
  struct Case {
    const char* what;
    Bytes a, b;
    // The least number of result contours expected, so the pattern really was cut into many
    // pieces.
    std::size_t pieces;  // at least
  };
  std::vector<Case> cases{
      {"rings around a corner", shape, path(rings(0, 0, 120, 0.45f, 96)), 40},
      {"rings around the middle", shape, path(rings(20, 15, 61, 0.3f, 48)), 40},
      {"strips at an angle", shape, path(strips), 20},
      {"squares in squares and a cluster", GroupRec({shape, PathRec(Square(60, -1, 90, 20))}), path(nested), 20},
      {"crossing circles", shape, path(crossing), 1},
  };
  if (!glyphs.empty()) cases.push_back({"rings over glyphs", GroupRec(glyphs), path(rings(0, 0, 200, 0.3f, 64)), 100});
  // Sectors meet at their apex inside the shape, and a contour crossing
  // itself is resolved alone: pieces touching at a point come out apart, the
  // same area as one call.
  std::vector<std::vector<P>> sectors;
  // 40 sectors of one 80th of a turn each, sharing the apex (20, 20) inside the shape.
  for (int i = 0; i < 80; i += 2) {
    const double a1 = 2 * M_PI * i / 80, a2 = 2 * M_PI * (i + 1) / 80;
    sectors.push_back({{20, 20, 0x11},
                       {20 + 60 * float(std::cos(a1)), 20 + 60 * float(std::sin(a1)), 1},
                       {20 + 60 * float(std::cos(a2)), 20 + 60 * float(std::sin(a2)), 1},
                       {20, 20, 0x41}});
  }
  std::vector<std::vector<P>> eightAmongSquares;
  // 40 squares of 1.5 in an 8 x 5 grid ending at y = 26, then a self-crossing quad above them at y
  // 27.5 to 29.5. At least 42 pieces: one per square and the eight's two lobes.
  for (int i = 0; i < 40; ++i) eightAmongSquares.push_back(Square(12.5f + float(i % 8) * 3, 12.5f + float(i / 8) * 3, 14 + float(i % 8) * 3, 14 + float(i / 8) * 3));
  eightAmongSquares.push_back({{13, 27.5f, 0x11}, {20, 29.5f, 1}, {20, 27.5f, 1}, {13, 29.5f, 1}, {13, 27.5f, 0x41}});
  // Total absolute area and count of closed contours in the result's top path.
  auto measure = [](const Bytes& r) {
    const flx::Node n = *flx::ReadNode(r.data(), r.size());
    double area = 0;
    std::size_t contours = 0;
    for (const flx::Contour& c : n.path.contours) {
      if (!c.closed) continue;
      std::vector<flx::Pt> pts{c.start};
      for (const flx::Segment& sg : c.segs) pts.push_back(sg.to);
      area += std::fabs(SignedArea(pts)), ++contours;
    }
    return std::pair{area, contours};
  };
  // Here the pieces may split differently at the touching points, so only the area must match, and
  // the default may give more contours.
  for (const auto& [what, contours, least] :
       {std::tuple{"sectors about a point of the shape", sectors, 40u}, std::tuple{"a figure eight among squares", eightAmongSquares, 42u}}) {
    SCOPED_TRACE(what);
    const Bytes b = path(contours);
    const flx::Node a = *flx::ReadNode(shape.data(), shape.size()), nb = *flx::ReadNode(b.data(), b.size());
    const auto got = measure(flx::Weld(a, nb, flx::BoolOp::Intersection));
    const auto want = measure(flx::Weld(a, nb, flx::BoolOp::Intersection, flx::Resolve::EveryPath));
    EXPECT_NEAR(got.first, want.first, 1e-3);
    EXPECT_GE(got.second, want.second);
    EXPECT_GE(got.second, least);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const flx::Node a = *flx::ReadNode(c.a.data(), c.a.size()), b = *flx::ReadNode(c.b.data(), c.b.size());
    const Bytes want = flx::Weld(a, b, flx::BoolOp::Intersection, flx::Resolve::EveryPath);
    const Bytes got = flx::Weld(a, b, flx::BoolOp::Intersection);
    // Where contours are apart, the default must give the same pieces in the same order as
    // resolving every path, within the grid tolerance.
    EXPECT_TRUE(SamePieces(got, want));
    const std::optional<flx::Node> result = flx::ReadNode(got.data(), got.size());
    ASSERT_TRUE(result.has_value());
    std::vector<const flx::Path*> paths;
    flx::CollectPaths(*result, paths);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_GE(paths[0]->contours.size(), c.pieces);
  }
}

// --- Transforms --------------------------------------------------------------------

TEST(FlexorilTransforms, EachTransformAtChosenPoints) {
  // The expected points are pinned values for each transform's default handles on a 100 x 100
  // rectangle.
  const FlexRect r{0, 0, 100, 100};
  struct Row {
    std::uint16_t number;
    flx::Pt in, out;
  };
  const std::vector<Row> rows = {
      {flx::kPerspective, {0, 0}, {25, 0}},
      {flx::kPerspective, {100, 0}, {75, 0}},
      {flx::kPerspective, {100, 100}, {100, 100}},
      {flx::kPerspective, {50, 50}, {50, 100.0 / 3}},  // where the diagonals cross
      {flx::kEnvelope, {100, 0}, {100, 25}},
      {flx::kEnvelope, {100, 50}, {100, 50}},
      {flx::kEnvelope, {50, 0}, {50, 12.5}},
      {flx::kCurvedEnvelope, {0, 0}, {0, 0}},
      {flx::kCurvedEnvelope, {50, 0}, {50, -18.75}},
      {flx::kCurvedEnvelope, {50, 100}, {50, 100 - 18.75}},
      {flx::kCurvedEnvelope, {0, 50}, {0, 50}},
      {flx::kArch, {50, 0}, {50, -25}},
      {flx::kArch, {50, 50}, {50, 50 - 12.5}},
      {flx::kArch, {50, 100}, {50, 100}},
      {flx::kArch, {0, 0}, {0, 0}},
      {flx::kBulge, {50, 0}, {50, -25}},
      {flx::kBulge, {50, 50}, {50, 50}},
      {flx::kBulge, {50, 100}, {50, 125}},
      {flx::kBulge, {0, 0}, {0, 0}},
      {flx::kWave, {25, 0}, {25, -12.5}},
      {flx::kWave, {75, 40}, {75, 52.5}},
      {flx::kWave, {50, 0}, {50, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(flx::TransformName(row.number)) + " " + std::to_string(row.in.x) + "," +
                 std::to_string(row.in.y));
    const flx::Transform t = flx::Transform::Default(row.number, r);
    const flx::Pt p = t.Map(row.in);
    EXPECT_NEAR(p.x, row.out.x, 1e-4);
    EXPECT_NEAR(p.y, row.out.y, 1e-4);
  }
  // A flat rectangle maps without dividing by zero.
  const flx::Transform flat = flx::Transform::Default(flx::kBulge, FlexRect{0, 5, 100, 5});
  EXPECT_TRUE(std::isfinite(flat.Map({50, 5}).y));
}

TEST(FlexorilTransforms, PerspectiveRefusesAConcaveQuad) {
  flx::Transform t = flx::Transform::Default(flx::kPerspective, FlexRect{0, 0, 100, 100});
  // Moving handle 0 to (80, 80) would make the quad concave, so the move is refused and the handle
  // stays at x = 25. Moving it outwards to (-10, -10) is accepted.
  EXPECT_FALSE(t.MoveHandle(0, {80, 80}));
  EXPECT_EQ(t.handles[0].x, 25);
  EXPECT_TRUE(t.MoveHandle(0, {-10, -10}));
  EXPECT_EQ(t.handles[0].x, -10);
  // The one-handle transforms move their handle up and down only.
  flx::Transform arch = flx::Transform::Default(flx::kArch, FlexRect{0, 0, 100, 100});
  // The arch keeps its handle at x = 50 and takes only the new y.
  EXPECT_TRUE(arch.MoveHandle(0, {10, -40}));
  EXPECT_EQ(arch.handles[0].x, 50);
  EXPECT_EQ(arch.handles[0].y, -40);
}

TEST_F(Flexoril, DoTransformMapsWithinToleranceAndKeepsTheLetter) {
  // Handles for created transforms start at kFirstHandle. Smaller values passed to doTransform
  // name a default transform instead, as the group case below shows.
  const std::uint32_t h = init(flx::kWave, FlexRect{0, 0, 100, 100});
  ASSERT_GE(h, flexoril::kFirstHandle);
  // A straight line along the top: the wave bends it, so it is divided.
  Shape line(PathRec({{0, 0, 0x11}, {100, 0, 0x21}}, 5, 0x100));
  plat::HGLOBAL out = doTransform(h, &line);
  ASSERT_NE(out, 0u);
  {
    plat::GlobalLockGuard g(out);
    EXPECT_EQ(g.bytes()[0], '#');
    const auto node = flx::ReadNode(g.bytes(), plat::GetU32(g.bytes() + 1));
    ASSERT_TRUE(node);
    EXPECT_EQ(node->path.colour, 5u);
    EXPECT_EQ(node->path.flags, 0x100);
    const std::vector<flx::Pt> pts = Points(*node);
    // The wave bends the straight line, so it comes back as many short pieces.
    EXPECT_GT(pts.size(), 20u);
    // Every piece's midpoint lies within 0.02 mm of the true curve.
    const flx::Transform t = flx::Transform::Default(flx::kWave, FlexRect{0, 0, 100, 100});
    // The chord midpoints are compared with the exact map of the original line at the same x.
    for (std::size_t i = 1; i < pts.size(); ++i) {
      const double x = (pts[i - 1].x + pts[i].x) / 2;
      EXPECT_NEAR((pts[i - 1].y + pts[i].y) / 2, t.Map({x, 0}).y, 0.021);
    }
  }
  MeasureResult(out);
  // A group stays a group; numbers 1..6 are the default shaping on the target.
  Shape group(GroupRec({PathRec(Square(0, 0, 100, 100))}));
  // With a number instead of a handle, the default transform is built on the shape's target
  // rectangle.
  group.block.target = FlexRect{0, 0, 100, 100};
  plat::HGLOBAL viaNumber = doTransform(flx::kPerspective, &group);
  ASSERT_NE(viaNumber, 0u);
  {
    plat::GlobalLockGuard g(viaNumber);
    EXPECT_EQ(g.bytes()[0], ')');
    const auto node = flx::ReadNode(g.bytes(), plat::GetU32(g.bytes() + 1));
    const std::vector<flx::Pt> pts = Points(*node);
    // Four corners plus the closing point; the top corners land at 25 and 75 as in the transform
    // table.
    ASSERT_EQ(pts.size(), 5u);  // straight lines stay straight under a perspective
    EXPECT_EQ(pts[0].x, 25);
    EXPECT_EQ(pts[1].x, 75);
  }
  MeasureResult(viaNumber);
  // Neither a number above 6 nor an unknown handle gives a result.
  EXPECT_EQ(doTransform(0x7FFFFFFF, &group), 0u);
  EXPECT_EQ(doTransform(7, &group), 0u);
  remove(h);
}

TEST_F(Flexoril, DataRoundTripsAndHandlesAreNeverReused) {
  const std::uint32_t a = init(flx::kCurvedEnvelope, FlexRect{1, 2, 30, 40});
  const Bytes data = Data(a);
  // A 32-byte header and 12 handle points of 8 bytes each.
  ASSERT_EQ(data.size(), 32u + 8 * 12);
  EXPECT_EQ(plat::GetU32(&data[0]), data.size());
  EXPECT_EQ(std::memcmp(&data[4], "FLXT", 4), 0);
  EXPECT_EQ(plat::GetU16(&data[10]), flx::kCurvedEnvelope);
  const std::uint32_t b = fromData(data.data());
  // A rebuilt transform gets a new, larger handle and gives back the same data.
  EXPECT_GT(b, a);
  EXPECT_EQ(Data(b), data);
  remove(a);
  remove(b);
  const std::uint32_t c = init(flx::kArch, FlexRect{0, 0, 1, 1});
  // Handles keep increasing after removal, and removed ones give no data.
  EXPECT_GT(c, b);
  EXPECT_EQ(Data(a), Bytes{});
  // Every field is checked.
  for (std::size_t at : {0u, 4u, 8u, 10u, 28u}) {
    Bytes bad = data;
    bad[at] ^= 0x40;
    EXPECT_EQ(fromData(bad.data()), 0u) << at;
  }
  Bytes nan = data;
  // Byte 40 is the second handle point's x; a NaN coordinate is refused.
  plat::PutF32(&nan[40], NAN);
  EXPECT_EQ(fromData(nan.data()), 0u);
  EXPECT_EQ(fromData(nullptr), 0u);
  // Number 0 or 7, or an infinite rectangle, creates nothing.
  EXPECT_EQ(init(0, FlexRect{}), 0u);
  EXPECT_EQ(init(7, FlexRect{}), 0u);
  EXPECT_EQ(init(1, FlexRect{0, 0, INFINITY, 1}), 0u);
  remove(c);
}

TEST_F(Flexoril, MouseProtocolMovesHandles) {
  const std::uint32_t h = init(flx::kPerspective, FlexRect{0, 0, 100, 100});
  // Registered by pointer, so setting m20 later moves where the handles are found on the page.
  FlexMatrix pending;  // kept by pointer: later changes count
  transSeg(h, &pending);
  // No view matrix: 1 mm catches.
  EXPECT_EQ(mouse(h, kLButtonDown, kMkLButton, 40, 40), 0u);
  EXPECT_EQ(mouse(h, kLButtonUp, 0, 40, 40), 0u);
  EXPECT_EQ(mouse(h, kLButtonDown, kMkLButton, 75.5f, 0.5f), 2u);
  // Without the button flag, a move changes nothing.
  EXPECT_EQ(mouse(h, kMouseMove, 0, 90, -10), 0u);  // button not held
  EXPECT_EQ(mouse(h, kMouseMove, kMkLButton, 90, -10), 1u);
  // Releasing after an accepted move reports a change.
  EXPECT_EQ(mouse(h, kLButtonUp, 0, 90, -10), 1u);
  EXPECT_EQ(Handles(h)[1].x, 90);
  EXPECT_EQ(Handles(h)[1].y, -10);
  // A concave move is refused; the button-up then reports no change.
  EXPECT_EQ(mouse(h, kLButtonDown, kMkLButton, 90, -10), 2u);
  // The move towards (10, 90) would make the quad concave. The move still returns 1, but the
  // release reports no change and the handle stays at (90, -10).
  EXPECT_EQ(mouse(h, kMouseMove, kMkLButton, 10, 90), 1u);
  EXPECT_EQ(mouse(h, kLButtonUp, 0, 10, 90), 0u);
  EXPECT_EQ(Handles(h)[1].x, 90);
  // Through the pending matrix: handles are found on the page, moved in source space.
  pending.m20 = 100;
  // m20 shifts the page by 100 in x, so handle 0 at (25, 0) is caught at (125, 0). The move to
  // (120, -5) puts it at (20, -5) in source space.
  EXPECT_EQ(mouse(h, kLButtonDown, kMkLButton, 125, 0), 1u);
  EXPECT_EQ(mouse(h, kMouseMove, kMkLButton, 120, -5), 1u);
  EXPECT_EQ(mouse(h, kLButtonUp, 0, 120, -5), 1u);
  EXPECT_EQ(Handles(h)[0].x, 20);
  EXPECT_EQ(Handles(h)[0].y, -5);
  // 3 pixels of a view of 10 pixels per mm: 0.3 mm.
  FlexMatrix view;
  view.m00 = view.m11 = 10;
  globals(nullptr, &view, nullptr, nullptr);
  // A view scale of 10 makes 3 pixels 0.3 mm. A press 0.5 mm away misses; one 0.25 mm away catches
  // handle 0.
  EXPECT_EQ(mouse(h, kLButtonDown, kMkLButton, 120.5f, -5), 0u);
  EXPECT_EQ(mouse(h, kLButtonDown, kMkLButton, 120.25f, -5), 1u);
  mouse(h, kLButtonUp, 0, 0, 0);
  globals(nullptr, nullptr, nullptr, nullptr);
  // Other messages and keys; 'r' resets.
  EXPECT_EQ(mouse(h, 0x204, 0, 0, 0), 0u);
  EXPECT_EQ(onChar(h, 'x', 0), 0u);
  EXPECT_EQ(onChar(h, 'r', 0), 1u);
  EXPECT_EQ(Handles(h)[0].x, 25);
  FlexMatrix got;
  matrixOf(h, &got);
  // The matrix reported is the registered pending one, still carrying m20 = 100.
  EXPECT_EQ(got.m20, 100);
  remove(h);
  // A removed handle catches nothing.
  EXPECT_EQ(mouse(h, kLButtonDown, kMkLButton, 25, 0), 0u);
}

TEST_F(Flexoril, InfoNamesAndPictures) {
  // A zero index returns the count of transforms, and the high 16 bits of the index are ignored.
  EXPECT_EQ(info(0, nullptr, nullptr), 6u);
  EXPECT_EQ(info(0xABCD0000u, nullptr, nullptr), 6u);  // high bits ignored
  const char* names[] = {"Perspective", "Envelope", "Curved Envelope", "Arch", "Bulge", "Wave"};
  for (std::uint32_t i = 1; i <= 6; ++i) {
    // Filled with 'x' first, so the name must be written with its terminator.
    char name[40];
    std::memset(name, 'x', sizeof name);
    plat::HBITMAP bmp = nullptr;
    EXPECT_EQ(info(i, name, &bmp), 1u);
    EXPECT_STREQ(name, names[i - 1]);
    ASSERT_NE(bmp, nullptr);
    plat::BITMAP bm{};
    ASSERT_TRUE(plat::GetBitmapInfo(bmp, &bm));
    EXPECT_EQ(bm.bmWidth, 60);
    EXPECT_EQ(bm.bmHeight, 60);
    // Red ground, black grid lines.
    plat::HDC dc = plat::CreateCompatibleDC(nullptr);
    plat::HBITMAP old = dc->SelectObject(bmp);
    // 0x0000FF is red, in a colour value with red in the low byte.
    EXPECT_EQ(dc->GetPixel(1, 1), 0x0000FFu);
    int black = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 60; ++x) black += dc->GetPixel(x, y) == 0;
    EXPECT_GT(black, 150);
    dc->SelectObject(old);
    plat::DeleteDC(dc);
    // The bitmap from info belongs to the caller and is deleted here.
    plat::DeleteObject(bmp);
  }
  EXPECT_EQ(info(7, nullptr, nullptr), 0u);
}

TEST_F(Flexoril, DrawsTheHandleSquaresOnly) {
  const std::uint32_t h = init(flx::kArch, FlexRect{0, 0, 40, 40});
  plat::HBITMAP bmp = plat::CreateBitmap(100, 100, 1, 32, nullptr);
  plat::HDC dc = plat::CreateCompatibleDC(nullptr);
  plat::HBITMAP old = dc->SelectObject(bmp);
  dc->SelectStockObject(plat::WHITE_PEN);
  FlexMatrix m;
  // Translation by 30 in both axes moves the handle square to around (50, 20) on the bitmap.
  m.m20 = m.m21 = 30;
  draw(dc, h, &m);
  // The handle square around (50, 20); no frame along the bottom edge.
  EXPECT_NE(dc->GetPixel(47, 22), 0u);
  EXPECT_NE(dc->GetPixel(53, 18), 0u);
  // The middle and the mapped bottom edge at y = 70 stay black, so only the handle square is
  // drawn.
  EXPECT_EQ(dc->GetPixel(50, 50), 0u);
  EXPECT_EQ(dc->GetPixel(50, 70), 0u);
  dc->SelectObject(old);
  plat::DeleteDC(dc);
  plat::DeleteObject(bmp);
  remove(h);
}

// Every byte of each input block, set to values that stress the reader.
TEST_F(Flexoril, EveryMutatedInputByteIsSafe) {
  const float k = 0.55f;
  // One cubic quarter closed by straight lines, then an open line, so mutations hit both curve and
  // open-contour reading.
  const Bytes path = PathRec({{0, 0, 0x11}, {k, 0, 0}, {1, 1 - k, 0}, {1, 1, 1}, {0, 1, 0x41}, {5, 5, 0x11}, {6, 6, 0x21}});
  const Bytes group = GroupRec({path, PathRec(Square(0, 0, 2, 2))});
  const std::uint32_t handle = init(flx::kCurvedEnvelope, FlexRect{0, 0, 2, 2});
  Shape other(PathRec(Square(0.5f, 0.5f, 3, 3)));
  for (const Bytes* base : {&path, &group}) {
    for (std::size_t at = 0; at < base->size(); ++at) {
      // Zero, all ones, 0x7F and the byte with its low bit flipped are tried at every offset of
      // both records.
      for (std::uint8_t v : {std::uint8_t(0), std::uint8_t(0xFF), std::uint8_t(0x7F), std::uint8_t((*base)[at] ^ 1)}) {
        Bytes b = *base;
        b[at] = v;
        Shape s(b);
        // Every entry point is fed the mutated shape. MeasureResult frees whatever comes back and
        // checks its framing, and TearDown then checks nothing leaked.
        MeasureResult(weld(&s, &other));
        MeasureResult(xr(&other, &s));
        MeasureResult(lineCut(&s, 1, 0, 1, 1));
        MeasureResult(figureCut(&s, &other, 1));
        MeasureResult(selfWeld(&s));
        MeasureResult(doTransform(handle, &s));
        MeasureResult(expandOutLine(s.block.record, 0.5, 0, 0, 0, 2));
      }
    }
  }
  const Bytes data = Data(handle);
  for (std::size_t at = 0; at < data.size(); ++at)
    for (std::uint8_t v : {std::uint8_t(0), std::uint8_t(0xFF), std::uint8_t(data[at] ^ 1)}) {
      Bytes b = data;
      b[at] = v;
      // fromData may give 0 for a refused block; whatever it gives is removed at once.
      remove(fromData(b.data()));
    }
  remove(handle);
}

}  // namespace
