/*
 * Finds the TrueType faces that can draw a Han character through fontconfig and asks the platform,
 * for each one, which pixel sizes it wants drawn without grey. For each such face it writes match
 * rules that turn antialiasing off and hinting on at those sizes, then loads them all into the
 * current configuration as a single document. The work runs once per process, and the count it
 * produced is cached for later calls.
 */
#include "presentation/facerendering.h"

#include <fontconfig/fontconfig.h>

#include <mutex>

namespace pres {

namespace {

// Faces looked at; a machine with more Han faces keeps the toolkit's drawing for the rest.
constexpr int kMaxFaces = 400;

// Paths go inside XML text, so the five markup characters become entities and a path containing &
// or < cannot break the document; every other byte is copied unchanged.
std::string XmlEscaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

// Writes one match block per size range, so an empty list gives an empty string. For example, from
// 12 to 16 tests pixelsize >= 11.5 and < 16.5.
std::string FullInkRules(const std::string& file, int index, const std::vector<plat::PixelSizes>& sizes) {
  std::string rules;
  const std::string path = XmlEscaped(file);
  for (const plat::PixelSizes& s : sizes) {
    // Pixel sizes are fractional: a size rounds to the table's whole sizes.
    rules += "<match target=\"font\">"
             "<test name=\"file\"><string>" + path + "</string></test>"
             "<test name=\"index\"><int>" + std::to_string(index) + "</int></test>"
             "<test name=\"pixelsize\" compare=\"more_eq\"><double>" + std::to_string(s.from - 0.5) + "</double></test>"
             "<test name=\"pixelsize\" compare=\"less\"><double>" + std::to_string(s.to + 0.5) + "</double></test>"
             "<edit name=\"antialias\" mode=\"assign\"><bool>false</bool></edit>"
             "<edit name=\"hinting\" mode=\"assign\"><bool>true</bool></edit>"
             "</match>";
  }
  return rules;
}

int DrawHanFacesAsTheyAsk() {
  static std::once_flag once;
  static int given = 0;
  std::call_once(once, [] {
    FcConfig* config = FcConfigGetCurrent();
    if (!config) return;
    FcPattern* pattern = FcPatternCreate();
    // The faces that can draw Han, whatever their language.
    FcCharSet* han = FcCharSetCreate();
    FcCharSetAddChar(han, 0x4E2D);
    FcPatternAddCharSet(pattern, FC_CHARSET, han);
    FcCharSetDestroy(han);
    // The table speaks of TrueType's own grid fitting.
    FcPatternAddString(pattern, FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("TrueType"));
    FcObjectSet* wanted = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
    FcFontSet* faces = FcFontList(config, pattern, wanted);
    FcObjectSetDestroy(wanted);
    FcPatternDestroy(pattern);
    if (!faces) return;
    std::string rules;
    // Faces past kMaxFaces are skipped. A face with no file is skipped too, and a missing index
    // stays 0.
    for (int i = 0; i < faces->nfont && i < kMaxFaces; ++i) {
      FcChar8* file = nullptr;
      int index = 0;
      if (FcPatternGetString(faces->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file) continue;
      FcPatternGetInteger(faces->fonts[i], FC_INDEX, 0, &index);
      const std::string path(reinterpret_cast<const char*>(file));
      const std::vector<plat::PixelSizes> sizes = plat::FaceSizesWithoutGrey(path, index);
      if (sizes.empty()) continue;
      rules += FullInkRules(path, index, sizes);
      ++given;
    }
    FcFontSetDestroy(faces);
    if (rules.empty()) return;
    const std::string doc = "<?xml version=\"1.0\"?><fontconfig>" + rules + "</fontconfig>";
    // If fontconfig rejects the document, given drops to 0, so callers never count rules that did
    // not load.
    if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(doc.c_str()), FcFalse)) given = 0;
  });
  return given;
}

}  // namespace pres
