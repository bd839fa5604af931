// Inside the font services: the face table over fontconfig and FreeType and
// the realised state of a logical font. Not for use outside platform/.
#pragma once
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/font.h"

namespace plat {

// A face file's glyf table, mapped: simple glyphs read straight from it
// (LoadSimpleGlyph).
struct GlyfData {
  const std::uint8_t* base = nullptr;  // the file
  std::size_t size = 0;
  std::size_t glyf = 0, glyfLen = 0, loca = 0, locaLen = 0, hmtx = 0, hmtxLen = 0;
  unsigned numGlyphs = 0, maxIns = 0, hMetrics = 0;
  bool longLoca = false;
  void* map = nullptr;  // owned mapping
  std::size_t mapLen = 0;
  GlyfData() = default;
  GlyfData(const GlyfData&) = delete;
  GlyfData& operator=(const GlyfData&) = delete;
  ~GlyfData();
};
// The tables of face `index` of the font bytes (not owned); false where they
// are not whole, or the glyphs may vary or are not TrueType's.
bool ReadGlyfTables(const std::uint8_t* data, std::size_t size, int index, GlyfData* out);
// The file mapped with its tables read; null where ReadGlyfTables fails.
std::shared_ptr<const GlyfData> MapGlyf(const std::string& path, int index);
// A simple glyph's unscaled outline as FreeType loads it, in arrays of the
// calling thread kept until its next call; false for any glyph it cannot
// tell for sure (none, a composite, records out of order or cut short),
// which FreeType is to load.
bool LoadSimpleGlyph(const GlyfData& g, unsigned glyph, FT_Outline* out);
// The same glyph's points straight from the file as GlyphPointsOf gives
// them through whole 16.16 steps per font unit (ix, iy: a transform of no
// rotation or shear), into out (grown as needed), *written of them; false
// where the glyph is LoadSimpleGlyph's to load, where a contour has a
// single point or starts off the curve, or where a product leaves the
// 32-bit range (GlyphPointsOf then tells).
bool SimpleGlyphPoints(const GlyfData& g, unsigned glyph, std::int64_t ix, std::int64_t iy,
                       std::vector<Font::GlyphPoint>* out, std::size_t* written);

// One font file (or face of a collection) that passed the TrueType checks.
struct FaceFile {
  std::string path;
  int index = 0;
  std::string english;  // English family name (name id 1)
  std::string gbkName;  // zh-CN family name as GBK, or empty
  int weight = 400;
  bool italic = false;
  unsigned charsetMask = 0;  // bit i set: kCharSets[i] covered
  // Metrics in font units.
  int upem = 2048;
  int winAscent = 0;
  int winDescent = 0;
  int hheaAscent = 0;
  int hheaDescent = 0;  // negative
  int lineGap = 0;
  int xAvgCharWidth = 0;
  int maxAdvance = 0;
  FT_Face face = nullptr;  // opened on first use, kept
  // Its glyf table, mapped when the face is opened (none for a tricky face,
  // one of variations, or one without TrueType outlines).
  std::shared_ptr<const GlyfData> glyf;
};

struct FontFamily {
  std::string faceName;  // GBK name shown
  std::string english;
  std::vector<int> members;  // indexes into FaceTable::files
  unsigned charsetMask = 0;
};

// The reported character sets, in the order of their bits.
extern const BYTE kCharSets[13];

struct FaceTable {
  std::vector<FaceFile> files;
  std::vector<FontFamily> families;
  std::vector<FontFace> faces;  // what the enumeration reports
  std::map<std::string, int> matched;  // fontconfig's answers, by request
};

// Character codes of a code page (lead << 8 | trail or one byte) to Unicode
// through a table made once per code page; 0 when the code is no character.
char32_t FontCodeToChar(UINT codePage, UINT code);
// The table FontCodeToChar reads: the character of each code below its size
// (0: none; a lead byte alone is none).
const std::vector<char32_t>& FontCodeChars(UINT codePage);
// Code-page text to characters; a broken or unknown code gives 0xFFFF.
std::u32string FontDecode(UINT codePage, std::string_view text);

// The process-wide face table, read once. Guard FreeType calls with FontMutex().
FaceTable& Faces();
std::recursive_mutex& FontMutex();
// Reads one font file's names, metrics and character sets; false when it is
// not a usable TrueType face.
bool ReadFaceFile(const char* path, int index, FaceFile* f);
// Opens the face of a file (under FontMutex); null when it cannot be opened.
FT_Face OpenFace(FaceFile& f);
// The calling thread's own face of the file (null where it cannot be
// opened); no lock needed.
FT_Face ThreadFace(const FaceFile& f);
// Best member of a family for a weight (0: normal) and slant.
int PickMember(const FaceTable& t, const FontFamily& fam, LONG weight, bool italic);
// Family index for a logical font (under FontMutex); -1 when no face is
// installed at all.
int FindFamily(FaceTable& t, const LOGFONT& lf);

// An outline in 16.16 device units, y up, after scaling and the transform,
// kept as the native buffer holds it: for each polygon its header, then each
// curve's type and point count followed by its points.
struct GlyphOutline {
  std::unique_ptr<unsigned char[]> bytes;
  std::size_t size = 0;  // bytes of the native buffer
  std::size_t cap = 0;
  double advX = 0, advY = 0;  // transformed advance, pixels
  bool empty = true;          // no contours
  bool bounded = false;                           // the bounds below are worked out
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // exact bounds, pixels
  void clear() {
    size = 0;
    bounded = false;
    advX = advY = 0;
    empty = true;
    xMin = yMin = xMax = yMax = 0;
  }
  // contour(start) for each polygon, then curve(type, points, count) for each
  // of its curves, in their order.
  template <class ContourFn, class CurveFn>
  void Walk(ContourFn&& contour, CurveFn&& curve) const {
    const unsigned char* b = bytes.get();
    std::size_t pos = 0;
    while (pos + sizeof(TTPOLYGONHEADER) <= size) {
      TTPOLYGONHEADER h;
      std::memcpy(&h, b + pos, sizeof h);
      const std::size_t end = pos + h.cb;
      contour(h.pfxStart);
      for (std::size_t q = pos + sizeof h; q + 4 <= end;) {
        WORD w[2];
        std::memcpy(w, b + q, sizeof w);
        q += 4;
        curve(w[0], reinterpret_cast<const POINTFX*>(b + q), std::size_t(w[1]));
        q += std::size_t(w[1]) * sizeof(POINTFX);
      }
      pos = end;
    }
  }
};

// The points of an unscaled glyph through t (as BuildGlyphOutline takes it)
// as Font::WalkGlyphPoints hands them over, into out (grown as needed);
// the number written.
std::size_t GlyphPointsOf(const FT_Outline& ol, const double t[4], std::vector<Font::GlyphPoint>* out);

// The outline of an unscaled glyph through t (xx, xy, yx, yy: font units to
// pixels as x' = xx x + xy y, y' = yx x + yy y) into out: its native buffer
// and, with `bounds`, its exact bounds (the advance is left as it is).
void BuildGlyphOutline(const FT_Outline& ol, const double t[4], GlyphOutline* out, bool bounds = true);

class FontImpl {
 public:
  FaceFile* file = nullptr;
  UINT codePage = 936;
  double ppem = 0;
  double sx = 0, sy = 0;  // pixels per font unit
  bool synBold = false;
  bool synItalic = false;
  TEXTMETRIC tm;

  const std::vector<char32_t>* codeChars = nullptr;  // FontCodeChars(codePage)

  // Glyph index for a character code of the font's code page; 0 when the face
  // has none.
  unsigned GlyphIndexOfCode(UINT code) const;
  // The same with FontMutex() held.
  unsigned GlyphIndexOfCodeLocked(UINT code) const;
  // The glyph of a code-page code in a face of this font's file; 0 for none.
  unsigned GlyphIndexIn(FT_Face face, UINT code) const {
    const char32_t ch = code < codeChars->size() ? (*codeChars)[code] : 0;
    return ch == 0 || ch == 0xFFFF ? 0 : FT_Get_Char_Index(face, ch);
  }
  unsigned GlyphIndexOfChar(char32_t ch) const;
  // Outline of a glyph with an extra 2x2 transform (xx, xy, yx, yy as
  // x' = xx x + xy y, y' = yx x + yy y); null when the glyph cannot be loaded.
  // The result lives until the next call; hold FontMutex() while using it.
  // Without `bounds` the outline may come without them (bounded false).
  const GlyphOutline* Outline(unsigned glyph, const double m[4], bool bounds = true) const;
  // The glyph loaded into the face's slot (emboldened for a synthetic bold)
  // and the transform from its font units to pixels through m; null when it
  // cannot be loaded. Hold FontMutex().
  const FT_Outline* Load(unsigned glyph, const double m[4], double t[4], double* advance) const {
    return LoadFrom(file->face, glyph, m, t, advance);
  }
  const FT_Outline* LoadFrom(FT_Face face, unsigned glyph, const double m[4], double t[4], double* advance) const;
  // The transform from font units to pixels through m that LoadFrom gives.
  void Through(const double m[4], double t[4]) const;
  // The last outline made: a size query and the fetch that follows it make
  // the outline once.
  mutable unsigned lastGlyph = 0;
  mutable double lastM[4] = {};
  mutable GlyphOutline last;
  // The last character code asked for and its glyph.
  mutable bool lastCodeKnown = false;
  mutable UINT lastCode = 0;
  mutable unsigned lastCodeGlyph = 0;
  // Rounded advance in pixels of a glyph (untransformed).
  LONG Advance(unsigned glyph) const;
};

}  // namespace plat
