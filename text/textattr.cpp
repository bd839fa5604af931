/*
 * Fills text attribute records from the profile and INI settings, maps language ids and locale ids
 * to one double-byte and one single-byte language, and looks up per-slot fonts through the glyph
 * source's slot table. It also replays an arrangement's items to find the attributes and line
 * position in force at a given item. The process-wide default record is a function-local static.
 * Loading defaults into that record also stores its double-byte language in a file-scope variable,
 * which ProfileDoubleByteLanguage returns and which holds 134 until then. GetRunningTextAttr
 * returns a heap record that the caller must delete.
 */
#include "text/textattr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "model/settingranges.h"
#include "model/settings.h"
#include "platform/codepage.h"
#include "text/arrange.h"
#include "text/boxarray.h"
#include "text/glyphsource.h"

namespace {

// Maps a language id to an index into fontType and fontId. It gives -1 when the glyph source finds
// no slot or gives one outside 0 to kLanguageSlots-1, so callers never index the arrays out of
// range.
int SlotOf(std::uint8_t languageId) {
  const int slot = GetGlyphSource().FindSlot(languageId);
  return slot >= 0 && slot < kLanguageSlots ? slot : -1;
}

}  // namespace

namespace {
std::uint8_t g_profileDoubleByte = 134;
}  // namespace

bool CTextAttr::LoadDefaults() {
  const bool loaded = LoadDefaults(g_Profile, g_IniFile, plat::GetSystemDefaultLangID());
  // Only the shared default record updates the profile value; loading into any other record leaves
  // ProfileDoubleByteLanguage as it was.
  if (this == &DefaultTextAttr()) g_profileDoubleByte = doubleByteLanguage;
  return loaded;
}

std::uint8_t ProfileDoubleByteLanguage() { return g_profileDoubleByte; }

bool CTextAttr::LoadDefaults(const CProfile& profile, const CIniFile& ini,
                             std::uint16_t systemLangId) {
  sizeX = profile.GetFloat("SystemParam", "FONTSIZEX", 40.0f, setrange::kFontSize);
  sizeY = profile.GetFloat("SystemParam", "FONTSIZEY", 40.0f, setrange::kFontSize);
  for (int slot = 0; slot < kLanguageSlots; ++slot) {
    char section[32];
    std::snprintf(section, sizeof section, "Language%d", slot);
    const int type = ini.GetInt(section, "DefaultType", -1);
    // A slot without DefaultType keeps its current type and id; a slot with a type but no
    // DefaultID keeps its current id.
    if (type == -1) continue;
    fontType[slot] = std::uint8_t(type);
    const int id = ini.GetInt(section, "DefaultID", -1);
    if (id != -1) fontId[slot] = std::uint16_t(id);
  }
  angle = profile.GetFloat("SystemParam", "FONTANGLE", 0.0f);
  skewX = profile.GetFloat("SystemParam", "FONTSKEWX", 0.0f, setrange::kFontSkew);
  skewY = profile.GetFloat("SystemParam", "FONTSKEWY", 0.0f, setrange::kFontSkew);
  lineGap = profile.GetFloat("SystemParam", "LineGaps", 0.0f);
  boxGap = profile.GetFloat("SystemParam", "BoxGaps", 0.0f);
  tmState = std::uint16_t(profile.GetInt("SystemParam", "TMState", 0));
  mode = 0;
  // The locale step runs last and resets both languages, so a language set earlier through
  // SetLanguage is overwritten here.
  SetLanguageFromLocale(systemLangId);
  return true;
}

int CTextAttr::SetLanguage(std::uint8_t id) {
  switch (id) {
    // Only one of the two languages changes per call: SetLanguage(204) leaves the double-byte
    // language as it was, and SetLanguage(128) leaves the single-byte one.
    case 128: case 129: case 134: case 136: doubleByteLanguage = id; break;
    case 133: doubleByteLanguage = 134; break;
    case 204: case 222: singleByteLanguage = id; break;
    default: singleByteLanguage = 0; break;
  }
  return 1;
}

int CTextAttr::SetLanguageFromLocale(std::uint32_t windowsLangId) {
  // Both languages are reset first, so an unlisted locale gives double-byte 134 and single-byte 0.
  // Only the low 16 bits are compared, so 0x00010411 matches as 1041.
  doubleByteLanguage = 134;
  singleByteLanguage = 0;
  switch (windowsLangId & 0xFFFF) {
    case 1028: case 3076: case 4100: doubleByteLanguage = 136; break;
    case 1041: doubleByteLanguage = 128; break;
    case 1042: case 2066: doubleByteLanguage = 129; break;
    case 2052: doubleByteLanguage = 134; break;
    case 1049: singleByteLanguage = 204; break;
    case 1054: singleByteLanguage = 222; break;
    default: break;
  }
  return 1;
}

CTextAttr& CTextAttr::Assign(const CTextAttr& o) {
  // Self-assignment returns at once; otherwise every field, both per-slot arrays included, is
  // copied member by member.
  if (this != &o) *this = o;
  return *this;
}

std::uint8_t CTextAttr::FontTypeOf(std::uint8_t languageId) const {
  const int slot = SlotOf(languageId);
  return slot < 0 ? 0 : fontType[slot];
}

std::uint16_t CTextAttr::FontIdOf(std::uint8_t languageId) const {
  const int slot = SlotOf(languageId);
  return slot < 0 ? 0 : fontId[slot];
}

CTextAttr& DefaultTextAttr() {
  static CTextAttr attr;
  return attr;
}

CTextAttr* GetRunningTextAttr(const CTextArrange* arrange, int n, float* lineExtent,
                              float* lineStart) {
  auto* attr = new CTextAttr();
  // The low four bits of the arrangement's kind choose the walk. A null arrangement gives variant
  // 0, a default-constructed frame and no items, so the result keeps all-zero attributes with
  // extent -999999.
  const int variant = arrange ? arrange->GetKind() & 0x0F : 0;
  const CFRect frame = arrange ? arrange->GetFrame() : CFRect();
  float start = variant == 2 ? frame.left : variant == 3 ? frame.right : frame.top;
  float extent = variant < 2 ? -999999.0f : 0.0f;
  const CBoxArray* items = arrange ? arrange->items : nullptr;
  if (items && n > 0) {
    // n is clamped to the item count, so asking past the end gives the state after the last item;
    // n of zero or less skips the walk.
    n = std::min(n, items->GetSize());
    bool inLine = false;
    float lineAt = 0.0f;
    for (int k = 0; k < n; ++k) {
      const CBoxItem* item = items->GetAt(k);
      if (item->IsCode()) {
        const auto* c = static_cast<const CBoxCode*>(item);
        // Code 16 only sets mode bit 16 (TA_MODE_16) on the running record; every other code
        // applies itself to it.
        if (c->code == 16)
          attr->mode = std::uint16_t(attr->mode | 16);
        else
          c->ApplyTo(*attr);
        continue;
      }
      const auto* c = static_cast<const CBoxChar*>(item);
      if (variant < 2) {
        if (c->flags & BOXF_LINE_END) start = c->y + attr->lineGap;
        const float h = c->sizeY + attr->lineGap;
        // The extent restarts whenever y changes, so it is the tallest character on the last line
        // reached. For example, characters at y 10 with heights 40 and 50 and then one at y 60
        // with height 30 give 30 plus the line gap.
        if (!inLine || c->y != lineAt) {
          inLine = true;
          lineAt = c->y;
          extent = h;  // the new line's first character counts
        } else {
          extent = std::max(extent, h);
        }
      } else {
        if (c->flags & BOXF_LINE_END)
          start = variant == 2 ? c->x + attr->lineGap : c->x - attr->lineGap;
        // Codes of 256 and above measure the cell by their sizeX; smaller codes use sizeY.
        const float cell = c->code >= 256 ? c->sizeX : c->sizeY;
        if (!inLine || c->x != lineAt) {
          inLine = true;
          lineAt = c->x;
          extent = cell;
        } else {
          extent = std::max(extent, cell);
        }
      }
    }
  }
  // Both outputs are optional; the returned record is filled either way.
  if (lineExtent) *lineExtent = extent;
  if (lineStart) *lineStart = start;
  return attr;
}
