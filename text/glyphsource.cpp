/*
 * Routes every glyph lookup through one process-wide CGlyphSource pointer. The pointer starts at
 * the font layer's source and can be swapped; each swap returns the previous pointer so the caller
 * can restore it. The font layer's source picks the installed fonts, the mounted TrueType table or
 * the vector fonts by font type, and applies each outline's own transform before handing it back.
 * The document font table handle is a plain global that the used-font check locks and reads afresh
 * on each call.
 */
#include "text/glyphsource.h"

#include "model/pathpoints.h"
#include "platform/font.h"
#include "text/cftfont.h"
#include "text/fontcatalog.h"
#include "text/language.h"

namespace {

// Owned by whoever passed it to SetDocumentFontTable; while it is 0, GetTableFontName answers
// false without locking anything.
plat::HGLOBAL g_documentFontTable = 0;

// The program's fonts: the language table's slots, the installed fonts,
// the mounted TrueType files and the own vector fonts.
class CFontLayerGlyphSource : public CGlyphSource {
 public:
  int FindSlot(std::uint8_t languageId) override { return g_Language.FindId(languageId); }
  std::unique_ptr<CPathPointList> GetOutline(std::uint8_t fontType, std::uint8_t languageId,
                                             int slot, std::uint16_t fontId,
                                             std::uint16_t code) override {
    std::unique_ptr<CPathPointList> out;
    // Type 0 looks up by language id and font id, type 1 by slot, and every higher type by slot
    // with mount group fontType - 2, so type 5 reads group 3.
    if (fontType == 0)
      out = GetTrueTypeGlyphOutline(languageId, fontId, code);
    else if (fontType == 1)
      out = g_TtfFontTable.GetGlyph(slot, fontId, code);
    else
      out = CCftFont::GetGlyph(slot, fontType - 2, fontId, code);
    // Applying the transform here hands every caller points already in the glyph's final frame; a
    // null result skips it.
    if (out) out->ApplyTransform();
    return out;
  }
  // An installed font's glyph made in the shared block itself.
  std::shared_ptr<const CPathPointList> GetSharedOutline(std::uint8_t fontType, std::uint8_t languageId,
                                                         int slot, std::uint16_t fontId,
                                                         std::uint16_t code) override {
    // Only installed fonts have a builder that fills a list in place; other types fall back to
    // GetOutline, whose unique_ptr converts into the shared_ptr.
    if (fontType != 0) return GetOutline(fontType, languageId, slot, fontId, code);
    auto out = std::make_shared<CPathPointList>();
    // Building inside the make_shared block avoids a second list and a copy; on a false return the
    // block is dropped and the glyph counts as missing.
    if (!GetTrueTypeGlyphOutlineInto(*out, languageId, fontId, code)) return nullptr;
    out->ApplyTransform();
    return out;
  }
  // The installed fonts are.
  bool FetchesSideBySide(std::uint8_t fontType) override { return fontType == 0; }
  bool GetMetrics(std::uint8_t languageId, std::uint16_t fontId, std::uint16_t code,
                  GlyphMetrics& metrics) override {
    plat::GLYPHMETRICS gm;
    g_FontCatalog.GetGlyphMetrics(languageId, fontId, code, &gm);
    metrics.blackBoxX = gm.gmBlackBoxX;
    metrics.blackBoxY = gm.gmBlackBoxY;
    metrics.advanceX = gm.gmCellIncX;
    // A glyph with neither a black-box width nor an advance is reported as having no metrics.
    return gm.gmBlackBoxX != 0 || gm.gmCellIncX != 0;
  }
  bool GetTableFontName(const CLanguage*, std::uint8_t languageId, std::uint8_t fontType,
                        std::uint16_t fontId, std::string& name) override {
    if (!g_documentFontTable) return false;
    plat::GlobalLockGuard g(g_documentFontTable);
    // Locking can fail, so the guard is tested before its bytes are read.
    if (!g) return false;
    return GetFontTableName(g.bytes(), g.size(), languageId, fontType, fontId, &name);
  }
  int FindInstalledFont(std::uint8_t languageId, std::uint8_t fontType,
                        const std::string& name) override {
    const int slot = g_Language.FindId(languageId);
    // A language id with no slot returns -1 without consulting the font lists.
    return slot < 0 ? -1 : g_Language.FindFontInSource(slot, fontType, name);
  }
};

CGlyphSource* FontLayer() {
  // A function-local static is built on first use, so Slot can point at it whatever the order of
  // static initialisation.
  static CFontLayerGlyphSource fonts;
  return &fonts;
}

CGlyphSource*& Slot() {
  // Set to the font layer once; later writes go through the returned reference.
  static CGlyphSource* source = FontLayer();
  return source;
}

}  // namespace

std::shared_ptr<const CPathPointList> CGlyphSource::GetSharedOutline(std::uint8_t fontType, std::uint8_t languageId,
                                                                     int slot, std::uint16_t fontId,
                                                                     std::uint16_t code) {
  return GetOutline(fontType, languageId, slot, fontId, code);
}

CGlyphSource* SetGlyphSource(CGlyphSource* source) {
  CGlyphSource* old = Slot();
  // Null reinstalls the font layer, which keeps GetGlyphSource's dereference valid.
  Slot() = source ? source : FontLayer();
  return old;
}

CGlyphSource& GetGlyphSource() { return *Slot(); }

plat::HGLOBAL SetDocumentFontTable(plat::HGLOBAL table) {
  const plat::HGLOBAL old = g_documentFontTable;
  g_documentFontTable = table;
  return old;
}
