// Simple glyphs read straight from the glyf table against FreeType's
// unscaled load: every glyph it reads is FreeType's to the point, in the
// test faces and in damaged copies of one; their points read straight
// through whole steps are those of the outline's walk.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/font_impl.h"

using namespace plat;

namespace {

// The points read straight from the file through whole steps against the
// walk of the outline loaded: the same wherever they are read, and read for
// every glyph loaded whose contours have two points or more and start on
// the curve, and whose products fit in 32 bits.
std::string CompareWalk(const GlyfData& g, unsigned glyph) {
  // One and a half pixels per unit, a mirror, and products too large.
  const std::int64_t steps[][2] = {{65536, 65536}, {32768, 98304}, {-65536, 65536}, {std::int64_t(1) << 30, 3}};
  for (const auto& step : steps) {
    const std::int64_t ix = step[0], iy = step[1];
    std::vector<Font::GlyphPoint> straight;
    std::size_t n = 0;
    const bool quick = SimpleGlyphPoints(g, glyph, ix, iy, &straight, &n);
    FT_Outline ol;
    const bool read = LoadSimpleGlyph(g, glyph, &ol);
    if (!read) {
      if (quick) return "read straight only";
      continue;
    }
    bool expected = ol.n_points > 0;
    for (int c = 0, first = 0; c < ol.n_contours; first = ol.contours[c++] + 1)
      expected = expected && ol.contours[c] > first && FT_CURVE_TAG(ol.tags[first]) == FT_CURVE_TAG_ON;
    for (int i = 0; i < ol.n_points; ++i)
      for (std::int64_t v : {std::int64_t(ol.points[i].x) * ix, std::int64_t(ol.points[i].y) * iy})
        expected = expected && v >= INT32_MIN && v <= INT32_MAX;
    if (quick != expected) return quick ? "read straight, but not to be" : "not read straight";
    if (!quick) continue;
    const double t[4] = {double(ix) / 65536.0, 0, 0, double(iy) / 65536.0};
    std::vector<Font::GlyphPoint> walked;
    if (GlyphPointsOf(ol, t, &walked) != n) return "other counts read straight";
    for (std::size_t i = 0; i < n; ++i)
      if (straight[i].x != walked[i].x || straight[i].y != walked[i].y || straight[i].kind != walked[i].kind)
        return "other points read straight";
  }
  return {};
}

// What both give, or why not.
std::string Compare(FT_Face face, const GlyfData& g, unsigned glyph, bool* read) {
  if (std::string why = CompareWalk(g, glyph); !why.empty()) return why;
  FT_Outline mine;
  *read = LoadSimpleGlyph(g, glyph, &mine);
  if (!*read) return {};
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) != 0) return "FreeType refuses it";
  const FT_Outline& ft = face->glyph->outline;
  if (ft.n_points != mine.n_points || ft.n_contours != mine.n_contours) return "other counts";
  for (int c = 0; c < ft.n_contours; ++c)
    if (ft.contours[c] != mine.contours[c]) return "other contour ends";
  for (int i = 0; i < ft.n_points; ++i) {
    if (ft.points[i].x != mine.points[i].x || ft.points[i].y != mine.points[i].y) return "other points";
    if (FT_CURVE_TAG(ft.tags[i]) != FT_CURVE_TAG(mine.tags[i])) return "other tags";
  }
  return {};
}

std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Every glyph of every test face: those read are FreeType's; the simple
// glyphs of the TrueType faces are nearly all read.
TEST(FontGlyf, GlyphsReadAreFreeTypes) {
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  int faces = 0;
  for (const FaceFile& f : Faces().files) {
    const std::shared_ptr<const GlyfData> g = MapGlyf(f.path, f.index);
    if (!g) continue;
    FT_Face face;
    ASSERT_EQ(FT_New_Face(lib, f.path.c_str(), f.index, &face), 0) << f.path;
    long read = 0, simple = 0;
    for (FT_Long glyph = 0; glyph < face->num_glyphs; ++glyph) {
      bool got;
      const std::string why = Compare(face, *g, unsigned(glyph), &got);
      ASSERT_TRUE(why.empty()) << f.path << " glyph " << glyph << ": " << why;
      read += got;
      if (FT_Load_Glyph(face, FT_UInt(glyph), FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE) == 0 &&
          face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_contours > 0)
        ++simple;
    }
    EXPECT_GE(read * 100, simple * 99) << f.path;
    FT_Done_Face(face);
    ++faces;
  }
  FT_Done_FreeType(lib);
  EXPECT_GT(faces, 0);
}

// Damaged copies of a face: bytes of its glyph records, location table and
// header changed, the file cut short. What is still read is FreeType's.
TEST(FontGlyf, DamagedFacesReadOnlyWhatFreeTypeReads) {
  const FaceFile* file = nullptr;
  for (const FaceFile& f : Faces().files)
    if (f.english == "DejaVu Sans" && MapGlyf(f.path, f.index)) file = &f;
  if (!file) GTEST_SKIP() << "DejaVu Sans is not installed";
  const std::vector<std::uint8_t> good = FileBytes(file->path);
  GlyfData tables;
  ASSERT_TRUE(ReadGlyfTables(good.data(), good.size(), 0, &tables));
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  std::uint32_t seed = 3;
  auto next = [&](std::size_t n) {
    seed = seed * 1664525u + 1013904223u;
    return std::size_t((seed >> 8) % std::uint32_t(n));
  };
  int refused = 0;
  for (int round = 0; round < 60; ++round) {
    std::vector<std::uint8_t> bytes = good;
    // Glyph records, location entries or the header's numbers.
    for (int k = 0; k < 1 + round % 5; ++k) {
      const int where = (round + k) % 3;
      const std::size_t at = where == 0   ? tables.glyf + next(tables.glyfLen)
                             : where == 1 ? tables.loca + next(tables.locaLen)
                                          : next(std::min<std::size_t>(bytes.size(), 512));
      bytes[at] = std::uint8_t(next(256));
    }
    if (round % 7 == 6) bytes.resize(tables.glyf + next(tables.glyfLen));
    GlyfData g;
    if (!ReadGlyfTables(bytes.data(), bytes.size(), 0, &g)) {
      ++refused;
      continue;
    }
    FT_Face face;
    if (FT_New_Memory_Face(lib, bytes.data(), FT_Long(bytes.size()), 0, &face) != 0) continue;
    for (FT_Long glyph = 0; glyph < face->num_glyphs && glyph < 1500; ++glyph) {
      bool got;
      const std::string why = Compare(face, g, unsigned(glyph), &got);
      ASSERT_TRUE(why.empty()) << "round " << round << " glyph " << glyph << ": " << why;
    }
    FT_Done_Face(face);
  }
  EXPECT_LT(refused, 60);
  FT_Done_FreeType(lib);
}

// A glyph of two contours and more damaged one way at a time: contour ends
// out of order or negative, its record running past the table, instructions
// past its end, a flag repeated past its points, coordinates cut short.
// Each is left to FreeType, or read as FreeType reads it.
TEST(FontGlyf, DamagedGlyphsAreLeftToFreeType) {
  const FaceFile* file = nullptr;
  for (const FaceFile& f : Faces().files)
    if (f.english == "DejaVu Sans" && MapGlyf(f.path, f.index)) file = &f;
  if (!file) GTEST_SKIP() << "DejaVu Sans is not installed";
  const std::vector<std::uint8_t> good = FileBytes(file->path);
  GlyfData t;
  ASSERT_TRUE(ReadGlyfTables(good.data(), good.size(), 0, &t));
  auto loca = [&](const std::vector<std::uint8_t>& b, unsigned g) -> std::size_t {
    const std::uint8_t* p = b.data() + t.loca + (t.longLoca ? 4 : 2) * std::size_t(g);
    return t.longLoca ? std::size_t(p[0]) << 24 | std::size_t(p[1]) << 16 | std::size_t(p[2]) << 8 | p[3]
                      : 2 * (std::size_t(p[0]) << 8 | p[1]);
  };
  auto setLoca = [&](std::vector<std::uint8_t>& b, unsigned g, std::size_t v) {
    std::uint8_t* p = b.data() + t.loca + (t.longLoca ? 4 : 2) * std::size_t(g);
    if (t.longLoca) {
      p[0] = std::uint8_t(v >> 24), p[1] = std::uint8_t(v >> 16), p[2] = std::uint8_t(v >> 8), p[3] = std::uint8_t(v);
    } else {
      p[0] = std::uint8_t(v / 2 >> 8), p[1] = std::uint8_t(v / 2);
    }
  };
  // A simple glyph of two contours or more.
  unsigned glyph = 1;
  for (; glyph < t.numGlyphs; ++glyph) {
    const std::size_t at = t.glyf + loca(good, glyph);
    if (loca(good, glyph + 1) > loca(good, glyph) && std::int16_t(good[at] << 8 | good[at + 1]) >= 2) break;
  }
  ASSERT_LT(glyph, t.numGlyphs);
  const std::size_t start = t.glyf + loca(good, glyph);
  const std::size_t ends = start + 10;
  const int contours = good[start] << 8 | good[start + 1];
  const std::size_t ins = ends + 2 * std::size_t(contours);
  const std::size_t flags = ins + 2 + (std::size_t(good[ins]) << 8 | good[ins + 1]);
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
  };
  const Case cases[] = {
      {"ends out of order", [&](auto& b) { std::swap(b[ends], b[ends + 2]), std::swap(b[ends + 1], b[ends + 3]); }},
      {"a negative end", [&](auto& b) { b[ends] = 0xFF; }},
      {"past the table", [&](auto& b) { setLoca(b, glyph + 1, t.glyfLen + 40); }},
      {"instructions past its end", [&](auto& b) { b[ins] = 0xFF, b[ins + 1] = 0xF0; }},
      {"a flag repeated past its points", [&](auto& b) { b[flags] |= 8, b[flags + 1] = 0xFF; }},
      {"coordinates cut short", [&](auto& b) { setLoca(b, glyph + 1, loca(b, glyph) + (flags - start) + 3); }},
      {"bearings of zero",
       [&](auto& b) { std::fill(b.begin() + std::ptrdiff_t(t.hmtx), b.begin() + std::ptrdiff_t(t.hmtx + t.hmtxLen), 0); }},
  };
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = good;
    c.damage(bytes);
    GlyfData g;
    ASSERT_TRUE(ReadGlyfTables(bytes.data(), bytes.size(), 0, &g)) << c.what;
    FT_Face face;
    ASSERT_EQ(FT_New_Memory_Face(lib, bytes.data(), FT_Long(bytes.size()), 0, &face), 0) << c.what;
    bool got;
    const std::string why = Compare(face, g, glyph, &got);
    EXPECT_TRUE(why.empty()) << c.what << ": " << why;
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
}
