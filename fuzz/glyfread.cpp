// A face file's simple glyphs read straight from its glyf table, against
// FreeType's unscaled load of the same bytes: a glyph read is FreeType's,
// and its points read straight are those of its outline's walk.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/font_impl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  plat::GlyfData tables;
  if (!plat::ReadGlyfTables(data, size, 0, &tables)) return 0;
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) std::abort();
    return l;
  }();
  // The glyf table is read only for a face FreeType has opened.
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(lib, data, FT_Long(size), 0, &face) != 0) return 0;
  for (unsigned g = 0; g < tables.numGlyphs && g < 64; ++g) {
    // Its points read straight through whole steps (before the load below:
    // both use the thread's arrays), and those of the loaded outline's walk.
    const std::int64_t ix = g % 2 ? 65536 : std::int64_t(1) << 28, iy = g % 3 ? 32768 : -65536;
    std::vector<plat::Font::GlyphPoint> straight;
    std::size_t n = 0;
    const bool quick = plat::SimpleGlyphPoints(tables, g, ix, iy, &straight, &n);
    FT_Outline mine;
    if (!plat::LoadSimpleGlyph(tables, g, &mine)) {
      if (quick) std::abort();
      continue;
    }
    if (quick) {
      const double t[4] = {double(ix) / 65536.0, 0, 0, double(iy) / 65536.0};
      std::vector<plat::Font::GlyphPoint> walked;
      if (plat::GlyphPointsOf(mine, t, &walked) != n) std::abort();
      for (std::size_t i = 0; i < n; ++i)
        if (straight[i].x != walked[i].x || straight[i].y != walked[i].y || straight[i].kind != walked[i].kind)
          std::abort();
    }
    // Read here: FreeType loads the glyph alike.
    if (FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE) != 0) std::abort();
    const FT_Outline& ft = face->glyph->outline;
    if (ft.n_points != mine.n_points || ft.n_contours != mine.n_contours) std::abort();
    for (int c = 0; c < ft.n_contours; ++c)
      if (ft.contours[c] != mine.contours[c]) std::abort();
    for (int i = 0; i < ft.n_points; ++i)
      if (ft.points[i].x != mine.points[i].x || ft.points[i].y != mine.points[i].y ||
          FT_CURVE_TAG(ft.tags[i]) != FT_CURVE_TAG(mine.tags[i]))
        std::abort();
  }
  FT_Done_Face(face);
  return 0;
}
