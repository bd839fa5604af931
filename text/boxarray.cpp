/*
 * Holds the items of a text box: code items that change text attributes as the text is walked, and
 * character items that carry size, placement and a glyph outline. A CBoxArray owns them as raw
 * pointers. Each item class has one field table (BoxRecord), which drives writing, reading and
 * cloning of its fixed-size typed record. The array packs those records into a global block and
 * unpacks them again. Characters measure themselves, fetch and transform outlines and draw through
 * a DC, keeping a stroke that can be replayed or shifted by whole pixels. Removals pass through
 * Dispose, so an undo record can take the removed item.
 */
#include "text/boxarray.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "model/palette.h"
#include "model/pathpoints.h"
#include "model/segarray.h"
#include "model/services.h"
#include "model/undoitems.h"
#include "platform/bytes.h"
#include "platform/dc.h"
#include "platform/report.h"
#include "text/glyphsource.h"
#include "text/textattr.h"

using plat::GetF32;
using plat::GetU16;
using plat::GetU32;
using plat::PutF32;
using plat::PutU16;
using plat::PutU32;

namespace {

constexpr float kPi = 3.1415926f;
// Glyph design units per em. Metrics and outline bounds are scaled from this square to sizeX and
// sizeY, and 512 below is its centre.
constexpr float kEm = 1024.0f;

float Tan(float degrees) { return std::tan(degrees * kPi / 180.0f); }

// True for a double-byte code with lead byte 0xA1..0xAF and trail byte at least 0xA1. For example,
// 0xA3AC has lead 0xA3 and trail 0xAC, so it counts, while 0xB0A1 does not.
bool IsSymbolRow(std::uint16_t code) {
  const unsigned lead = code >> 8, trail = code & 0xFF;
  return lead >= 0xA1 && lead <= 0xAF && trail >= 0xA1;
}

// Skew of x about y = cy and of y about x = cx (degrees).
CMatrix3 SkewAbout(float skewX, float skewY, float cx, float cy) {
  // tx and ty are the angles' tangents. The offsets keep the row y = cy and the column x = cx
  // fixed: x' = x + (y - cy) tx and y' = y + (x - cx) ty.
  const float tx = Tan(skewX), ty = Tan(skewY);
  return CMatrix3(1.0f, ty, tx, 1.0f, -cy * tx, -cx * ty);
}

CMatrix3 RotateAbout(float degrees, float cx, float cy) {
  // Gives x' = cx + (x-cx)c - (y-cy)s and y' = cy + (x-cx)s + (y-cy)c, so (cx, cy) stays put. At
  // 90 degrees about (512, 512), the point (1024, 512) goes to (512, 1024).
  const float r = degrees * kPi / 180.0f;
  const float c = std::cos(r), s = std::sin(r);
  return CMatrix3(c, s, -s, c, cx - cx * c + cy * s, cy - cx * s - cy * c);
}

bool Finite(float v) { return std::isfinite(v); }

// Field visitors for the item records: one writes, one reads.
struct StoreField {
  std::uint8_t* out;
  void operator()(std::size_t at, std::uint16_t v) const { PutU16(out + at, v); }
  void operator()(std::size_t at, std::uint32_t v) const { PutU32(out + at, v); }
  void operator()(std::size_t at, float v) const { PutF32(out + at, v); }
};

struct LoadField {
  const std::uint8_t* rec;
  void operator()(std::size_t at, std::uint16_t& v) const { v = GetU16(rec + at); }
  void operator()(std::size_t at, std::uint32_t& v) const { v = GetU32(rec + at); }
  void operator()(std::size_t at, float& v) const { v = GetF32(rec + at); }
};

// Type, length and stored fields (with their offsets) of each item record.
template <class Item>
struct BoxRecord;

// The record header is shared: byte 0 is the record type and bytes 1 to 4 the record length, so
// fields start at offset 5. The code record's fields follow in the order listed here.
template <>
struct BoxRecord<CBoxCode> {
  static constexpr std::uint8_t kType = BOXREC_CODE;
  static constexpr std::uint32_t kSize = BOXREC_CODE_SIZE;
  template <class Code, class Visit>
  static void Fields(Code& c, const Visit& f) {
    f(5, c.kind);
    f(7, c.code);
    f(9, c.value);
    f(13, c.selector);
    f(17, c.third);
  }
};

// The character record uses the same five-byte header. Offsets 41 to 53 hold the box corners and
// 57 and 61 the position; the glyph and kept stroke are not stored.
template <>
struct BoxRecord<CBoxChar> {
  static constexpr std::uint8_t kType = BOXREC_CHAR;
  static constexpr std::uint32_t kSize = BOXREC_CHAR_SIZE;
  template <class Char, class Visit>
  static void Fields(Char& c, const Visit& f) {
    f(5, c.kind);
    f(7, c.sizeX);
    f(11, c.sizeY);
    f(15, c.extentX);
    f(19, c.extentY);
    f(23, c.advanceRatio);
    f(27, c.code);
    f(29, c.angle);
    f(33, c.skewX);
    f(37, c.skewY);
    f(41, c.box.left);
    f(45, c.box.top);
    f(49, c.box.right);
    f(53, c.box.bottom);
    f(57, c.x);
    f(61, c.y);
    f(65, c.color);
    f(69, c.fontId);
    f(71, c.reserved);
    f(73, c.flags);
  }
};

// Writes the type byte, the length and then the fields. The caller must give at least kSize bytes,
// and the returned kSize is how far the packer advances.
template <class Item>
std::uint32_t WriteItemRecord(const Item& item, std::uint8_t* out) {
  using R = BoxRecord<Item>;
  out[0] = R::kType;
  PutU32(out + 1, R::kSize);
  R::Fields(item, StoreField{out});
  return R::kSize;
}

// The fields as stored, the kind word too.
template <class Item>
std::unique_ptr<Item> ReadItemRecord(const std::uint8_t* rec) {
  // No type or length check is made here: the Create and Load callers check the buffer before
  // reading.
  auto item = std::make_unique<Item>();
  BoxRecord<Item>::Fields(*item, LoadField{rec});
  return item;
}

// A copy through the record: every stored field, nothing else.
template <class Item>
std::unique_ptr<CBoxItem> CopyThroughRecord(const Item& item) {
  // A stack buffer of exactly one record. Members not in the field table start default-constructed
  // in the copy.
  std::uint8_t rec[BoxRecord<Item>::kSize];
  WriteItemRecord(item, rec);
  return ReadItemRecord<Item>(rec);
}

}  // namespace

// ---------------------------------------------------------------------------
// Items.

std::uint32_t CBoxItem::WriteRecord(std::uint8_t*) const { return 0; }

// The millimetres are stored bit for bit in the value word, and FloatValue copies the same bytes
// back, so 2.5 returns as 2.5 exactly.
std::unique_ptr<CBoxCode> CBoxCode::MakeGap(std::uint16_t code, float mm) {
  auto item = std::make_unique<CBoxCode>();
  item->code = code;
  std::memcpy(&item->value, &mm, sizeof mm);
  return item;
}

float CBoxCode::FloatValue() const {
  float f;
  std::memcpy(&f, &value, sizeof f);
  return f;
}

std::unique_ptr<CBoxItem> CBoxCode::Clone() const { return CopyThroughRecord(*this); }

std::uint32_t CBoxCode::WriteRecord(std::uint8_t* out) const { return WriteItemRecord(*this, out); }

// Folds one code into attr. Codes 1 and 2 set the gaps from the float value; 4, 8 and 16 replace
// mode; the indent codes step indentLevel. Codes 256, 512 and 1024 set or clear their own bit of
// mode according to selector, and any other code leaves attr alone. Example: mode 4 with code 512
// and a non-zero selector gives 516; selector 0 then brings it back to 4.
void CBoxCode::ApplyTo(CTextAttr& attr) const {
  switch (code) {
    case 1: attr.boxGap = FloatValue(); break;
    case 2: attr.lineGap = FloatValue(); break;
    case 4: attr.mode = 4; break;
    case 8: attr.mode = 8; break;
    case 16: attr.mode = 16; break;
    case BOXC_INDENT: attr.indentLevel = std::uint16_t(attr.indentLevel + 1); break;
    case BOXC_UNINDENT: attr.indentLevel = std::uint16_t(attr.indentLevel - 1); break;
    case 256:
    case 512:
    case 1024:
      if (selector)
        attr.mode = std::uint16_t(attr.mode | code);
      else
        attr.mode = std::uint16_t(attr.mode & ~code);
      break;
    default: break;
  }
}

std::unique_ptr<CBoxCode> CreateBoxCodeFromRecord(const std::uint8_t* rec, std::size_t available) {
  // Accepts only a non-null buffer of at least one code record that starts with the code type
  // byte.
  if (!rec || available < BOXREC_CODE_SIZE || rec[0] != BOXREC_CODE) return nullptr;
  auto c = ReadItemRecord<CBoxCode>(rec);
  // The record type decides the class: the kind word cannot say otherwise.
  c->kind = std::uint16_t(c->kind | BOX_KIND_CODE);
  return c;
}

// --- Characters -------------------------------------------------------------

CBoxChar::CBoxChar(std::uint16_t c, const CTextAttr& attr) { Make(0, c, attr, true); }

// The caller picks the language, and Make takes flags from attr.tmState rather than clearing them.
CBoxChar::CBoxChar(std::uint8_t languageId, std::uint16_t c, const CTextAttr& attr) {
  Make(languageId, c, attr, false);
}

namespace {

using PointBox = CPathPointList::PointsBox;

// A glyph's DeviceFractions through one matrix, found at its first move
// across a binade.
struct Fractions {
  CMatrix3 at;
  CPathPointList::Fractions of;
  bool known = false, ok = false;
};

}  // namespace

// Per-character state for replaying a stroke: the matrix it was stroked through, the stroke, and
// the glyph's point box. The box is valid only once measured is true.
struct CBoxChar::KeptDraw {
  CMatrix3 matrix;
  plat::KeptStroke stroke;
  PointBox box;  // of the glyph, which stays while this is kept
  bool measured = false;
  // Made by the first move that wants them: few strokes ever do, and every
  // character of a page drawn keeps one of these.
  std::unique_ptr<Fractions> fractions;
};

CBoxChar::CBoxChar() = default;
CBoxChar::~CBoxChar() = default;

// The box starts as (-1, -1, -1, -1), whose zero width makes InvalidateBox skip it until a real
// box is set.
void CBoxChar::Make(std::uint8_t lang, std::uint16_t c, const CTextAttr& attr, bool fromCode) {
  box = CFRect(-1.0f, -1.0f, -1.0f, -1.0f);
  code = c;
  sizeX = attr.sizeX;
  sizeY = attr.sizeY;
  auto take = [&](std::uint8_t id, bool doubleByte) {
    // kind packs the double-byte bit, the language id in the low byte and the font type's low four
    // bits in bits 8 to 11. For example, id 129 with font type 3 gives 0x381 plus the double-byte
    // bit.
    kind = std::uint16_t((doubleByte ? BOX_KIND_DOUBLE : 0) | id |
                         ((attr.FontTypeOf(id) & 0x0F) << 8));
    fontId = attr.FontIdOf(id);
  };
  if (fromCode) {
    // Codes below 256 take language 0, its font and no flags, whatever the double-byte language
    // is.
    if (c < 256) {
      take(0, false);
      flags = 0;
      return;
    }
    lang = attr.doubleByteLanguage;
    // A double-byte code whose attr language is none of those listed becomes a bare double-byte
    // kind with font 0. Measure checks for exactly this kind word.
    if (lang != 128 && lang != 129 && lang != 133 && lang != 134 && lang != 136) {
      kind = BOX_KIND_DOUBLE;
      fontId = 0;
      flags = 0;
      return;
    }
  }
  if (lang == 128 || lang == 129 || lang == 136) {
    take(lang, true);
    flags = fromCode ? 0 : attr.tmState;
  } else if (lang == 133 || lang == 134) {
    // Symbol rows drop the size-mode bits, so GlyphMatrixInto does not fit the symbol's outline to
    // the em square.
    if (IsSymbolRow(c)) {
      // The symbols' own slot where the table has one; else the GB slot's
      // fonts, which hold the symbols too.
      take(GetGlyphSource().FindSlot(133) >= 0 ? 133 : 134, true);
      flags = std::uint16_t(attr.tmState & ~BOXF_SIZE_MODE);
    } else {
      take(134, true);
      flags = fromCode ? 0 : attr.tmState;
    }
  } else {
    // Reached only from the language-id constructor, since a code with an unlisted language
    // returned above.
    take(lang, false);
    flags = attr.tmState;
  }
}

// The cached outline and the font state stay behind.
std::unique_ptr<CBoxItem> CBoxChar::Clone() const { return CopyThroughRecord(*this); }

std::uint32_t CBoxChar::WriteRecord(std::uint8_t* out) const { return WriteItemRecord(*this, out); }

// Clears the code bit that CreateBoxCodeFromRecord sets, so IsCode follows the record type. There
// is no check here: CreateBoxCharFromRecord makes it.
std::unique_ptr<CBoxChar> CBoxChar::FromRecord(const std::uint8_t* rec) {
  auto c = ReadItemRecord<CBoxChar>(rec);
  c->kind = std::uint16_t(c->kind & ~BOX_KIND_CODE);
  return c;
}

std::unique_ptr<CBoxChar> CreateBoxCharFromRecord(const std::uint8_t* rec, std::size_t available) {
  if (!rec || available < BOXREC_CHAR_SIZE || rec[0] != BOXREC_CHAR) return nullptr;
  return CBoxChar::FromRecord(rec);
}

// Reads the five-byte header first. The stored length must fit in available and be at least the
// class's record size. A longer length is accepted, and the unpacker skips the extra bytes, since
// it advances by the stored length. With 100 bytes available, a character record declaring 120
// gives null.
std::unique_ptr<CBoxItem> CreateBoxItemFromRecord(const std::uint8_t* rec, std::size_t available) {
  if (!rec || available < 5) return nullptr;
  const std::uint32_t length = GetU32(rec + 1);
  if (length > available) return nullptr;
  if (rec[0] == BOXREC_CODE && length >= BOXREC_CODE_SIZE)
    return CreateBoxCodeFromRecord(rec, available);
  if (rec[0] == BOXREC_CHAR && length >= BOXREC_CHAR_SIZE)
    return CreateBoxCharFromRecord(rec, available);
  return nullptr;
}

// Overwrites an existing item's stored fields in place. The class comes from item.IsCode, and a
// record of the other type is refused. The glyph and kept stroke are left untouched.
bool LoadItemFields(CBoxItem& item, const std::uint8_t* rec, std::size_t available) {
  if (!rec) return false;
  if (item.IsCode()) {
    if (available < BOXREC_CODE_SIZE || rec[0] != BOXREC_CODE) return false;
    auto& c = static_cast<CBoxCode&>(item);
    BoxRecord<CBoxCode>::Fields(c, LoadField{rec});
    c.kind = std::uint16_t(c.kind | BOX_KIND_CODE);
    return true;
  }
  if (available < BOXREC_CHAR_SIZE || rec[0] != BOXREC_CHAR) return false;
  auto& c = static_cast<CBoxChar&>(item);
  BoxRecord<CBoxChar>::Fields(c, LoadField{rec});
  c.kind = std::uint16_t(c.kind & ~BOX_KIND_CODE);
  return true;
}

// Comma, full stop and semicolon in single-byte form, plus a fixed set of double-byte codes.
bool CBoxChar::IsPunctuation() const {
  switch (code) {
    case 44: case 46: case 59: case 0xA1A2: case 0xA1A3: case 0xA1B1: case 0xA1B7:
    case 0xA3AC: case 0xA3AE: case 0xA3BB:
      return true;
    default:
      return false;
  }
}

// Double-byte codes take the full sizeX and a carriage return has no width. Other codes scale by
// advanceRatio, which stays 0 until Measure sets it: sizeX 12 with ratio 0.6 gives 7.2.
float CBoxChar::BoxWidth() const {
  if (code >= 256) return sizeX;
  if (code == 13) return 0.0f;
  if (code == 32) return sizeX / 2.0f;
  return sizeX * advanceRatio;
}

void CBoxChar::Offset(float dx, float dy) {
  x += dx;
  box.left += dx;
  box.right += dx;
  y += dy;
  box.top += dy;
  box.bottom += dy;
}

// Variants 0 and 1 take (x, y) as the bottom corner, with the box running right or left. Variants
// 2 and 3 take it as the top-left corner; there, single-byte characters swap width and height,
// because GetPlacementMatrix turns them. Any other variant leaves the box as it is.
void CBoxChar::SetBoxFromPosition(int variant) {
  const float w = BoxWidth();
  switch (variant) {
    case 0:
      box = CFRect(x, y - sizeY, x + w, y);
      break;
    case 1:
      box = CFRect(x - w, y - sizeY, x, y);
      break;
    case 2:
    case 3:
      if (code >= 256)
        box = CFRect(x, y, x + sizeX, y + sizeY);
      else
        box = CFRect(x, y, x + sizeY, y + w);
      break;
    default:
      break;
  }
}

namespace {

// Double-byte codes that Measure narrows to half width when BOXF_HALF_WIDTH is set.
bool IsHalfWidthSymbol(std::uint16_t c) {
  switch (c) {
    case 0xA1A2: case 0xA1A3: case 0xA3A1: case 0xA3A8: case 0xA3A9: case 0xA3AC:
    case 0xA3AE: case 0xA3BA: case 0xA3BB:
      return true;
    default:
      return (c >= 0xA1AE && c <= 0xA1B7) || (c >= 0xA1BC && c <= 0xA1BF);
  }
}

}  // namespace

// advanceRatio 0 means not yet measured, so extents are filled once and then reused. With metrics
// blackBoxX 512 and advanceX 600 at sizeX 10, extentX is 5 and advanceRatio is 600/1024, about
// 0.586, giving an advance of about 5.86. Missing metrics or a zero black box fall back to half
// width.
float CBoxChar::Measure(int variant) {
  if (advanceRatio == 0.0f) {
    if (code >= 256) {
      extentX = sizeX;
      extentY = sizeY;
      advanceRatio = 1.0f;
    } else if (code == 0 || code == 10 || code == 13) {
      sizeX = 0.0f;
      extentX = 0.0f;
      extentY = sizeY;
    } else if (code == 32) {
      extentX = sizeX / 2.0f;
      extentY = sizeY;
      advanceRatio = 0.5f;
    } else {
      GlyphMetrics gm;
      if (GetGlyphSource().GetMetrics(LanguageId(), fontId, code, gm) && gm.blackBoxX != 0) {
        extentX = float(gm.blackBoxX) * sizeX / kEm;
        extentY = float(gm.blackBoxY) * sizeY / kEm;
        advanceRatio = float(gm.advanceX) / kEm;
      } else {
        extentX = sizeX / 2.0f;
        extentY = sizeY;
        advanceRatio = 0.5f;
      }
    }
  }
  // Columns return before the double-byte override below, so advanceRatio is not forced to 1 for
  // them.
  if (variant == 2 || variant == 3) return (code >= 256 ? sizeY : sizeX) * advanceRatio;
  float advance = sizeX * advanceRatio;
  // Holds only for the bare double-byte kind that Make sets for an unlisted language. Kinds that
  // carry language or font bits keep their measured ratio.
  if (kind == BOX_KIND_DOUBLE) {
    advanceRatio = 1.0f;
    advance = sizeX;
    if ((flags & BOXF_HALF_WIDTH) && IsHalfWidthSymbol(code)) {
      advance = sizeX / 2.0f;
      advanceRatio = 0.5f;
    }
  }
  if (advanceRatio == 0.0f) y = 0.0f;
  return advance;
}

// --- Glyphs -----------------------------------------------------------------

void CBoxChar::DropGlyph() {
  // A kept stroke belongs to the old outline, so both go together, and the next fetch asks the
  // glyph source again.
  glyph_.reset();
  kept_.reset();
}

// The slot check comes first, so a char whose language has no slot gets null even while holding a
// glyph. Double-byte outlines are shared and kept in glyph_. Single-byte ones are handed to the
// caller in fresh and not kept. When drawing, type-0 fonts skip codes up to 32.
const CPathPointList* CBoxChar::FetchGlyph(std::unique_ptr<CPathPointList>& fresh,
                                           bool forDrawing) {
  CGlyphSource& source = GetGlyphSource();
  const int slot = source.FindSlot(LanguageId());
  if (slot < 0) return nullptr;
  if (glyph_) return glyph_.get();
  const std::uint8_t type = FontType();
  if (type == 0 && forDrawing && code <= 32) return nullptr;
  if (IsDoubleByte()) {
    // Kept: made shared at once.
    std::shared_ptr<const CPathPointList> outline =
        source.GetSharedOutline(type, LanguageId(), slot, fontId, code);
    if (!outline || !outline->points) return nullptr;
    glyph_ = std::move(outline);
    fontGlyph_ = true;
    return glyph_.get();
  }
  std::unique_ptr<CPathPointList> outline =
      source.GetOutline(type, LanguageId(), slot, fontId, code);
  if (!outline || !outline->points) return nullptr;
  fresh = std::move(outline);
  return fresh.get();
}

// Unlike FetchGlyph, this keeps a single-byte outline in glyph_, so later draws can keep strokes
// for it.
const CPathPointList* CBoxChar::LoadGlyph() {
  if (glyph_) return glyph_.get();
  std::unique_ptr<CPathPointList> fresh;
  const CPathPointList* raw = FetchGlyph(fresh, false);
  if (fresh) {
    glyph_ = std::move(fresh);
    fontGlyph_ = true;
  }
  return raw ? glyph_.get() : nullptr;
}

// An outside outline: HasFontGlyph becomes false, so ShareFontGlyph will not pass it on. The kept
// stroke of the old outline is dropped.
void CBoxChar::SetGlyph(std::unique_ptr<CPathPointList> glyph) {
  glyph_ = std::move(glyph);
  fontGlyph_ = false;
  kept_.reset();
}

bool CBoxChar::ShareFontGlyph(const CBoxChar& other) {
  // Shares only into a double-byte char with no glyph of its own, from a char holding a font glyph
  // with the same GlyphKey. The shared pointer is copied, not the outline.
  if (glyph_ || !IsDoubleByte() || !other.HasFontGlyph() || other.GlyphKey() != GlyphKey()) return false;
  glyph_ = other.glyph_;
  fontGlyph_ = true;
  // Nothing kept holds (it was of no glyph); its room stays where it is.
  if (kept_) *kept_ = KeptDraw();
  return true;
}

// Null when no fit, skew or rotation applies, so callers skip the Transform.
std::unique_ptr<CMatrix3> CBoxChar::GetGlyphMatrix(const CPathPointList* outline) const {
  CMatrix3 m;
  return GlyphMatrixInto(outline, m) ? std::make_unique<CMatrix3>(m) : nullptr;
}

bool CBoxChar::GlyphMatrixInto(const CPathPointList* outline, CMatrix3& m) const {
  m.SetIdentity();
  bool any = false;
  const int sizeMode = flags & BOXF_SIZE_MODE;
  if (code >= 256 && (sizeMode == 1 || sizeMode == 2) && outline && outline->hasBounds) {
    const CFRect& b = outline->bounds;
    const float w = b.right - b.left, h = b.bottom - b.top;
    // A flat axis has no extent to scale to: it stays unscaled.
    const bool hasW = w > 0.0f && Finite(w), hasH = h > 0.0f && Finite(h);
    const float sx = hasW ? kEm / w : 1.0f, sy = hasH ? kEm / h : 1.0f;
    if (sizeMode == 1) {
      float s = 1.0f;
      if (hasW && hasH)
        s = std::min(sx, sy);
      else if (hasW)
        s = sx;
      else if (hasH)
        s = sy;
      const float cx = (b.left + b.right) / 2.0f, cy = (b.top + b.bottom) / 2.0f;
      m = CMatrix3(s, 0.0f, 0.0f, s, 512.0f - cx * s, 512.0f - cy * s);
    } else {
      m = CMatrix3(sx, 0.0f, 0.0f, sy, -b.left * sx, -b.top * sy);
    }
    any = true;
  }
  if (skewX != 0.0f || skewY != 0.0f) {
    m.Multiply(SkewAbout(skewX, skewY, 512.0f * advanceRatio, 512.0f));
    any = true;
  }
  if (angle != 0.0f) {
    m.Multiply(RotateAbout(angle, 512.0f * advanceRatio, 512.0f));
    any = true;
  }
  return any;
}

// Maps em units to document units, scaled by sizeX/1024 and sizeY/1024 and placed at x and at y -
// sizeY, or at y for double-byte columns. Null means identity.
std::unique_ptr<CMatrix3> CBoxChar::GetPlacementMatrix(int variant) const {
  CMatrix3 m;
  const float px = x + advanceRatio / 2.0f, py = y - sizeY / 2.0f;
  if (skewX != 0.0f || skewY != 0.0f) m.Multiply(SkewAbout(skewX, skewY, px, py));
  if (angle != 0.0f) m.Multiply(RotateAbout(angle, px, py));
  m.m00 = sizeX / kEm;
  m.m11 = sizeY / kEm;
  if (variant == 2 || variant == 3) {
    m.m20 = x;
    m.m21 = code >= 256 ? y : y - sizeY;
    // This matrix sends X, Y to (x + y - Y, X + y - x), a quarter turn that fixes (x, y). This
    // lays single-byte characters on their side in a column.
    if (code < 256) m.Multiply(CMatrix3(0.0f, 1.0f, -1.0f, 0.0f, x + y, y - x));
  } else {
    m.m20 = x;
    m.m21 = y - sizeY;
  }
  if (m.IsIdentity()) return nullptr;
  return std::make_unique<CMatrix3>(m);
}

// Only the matrix and bounds are copied into under, not the points. under then carries the
// combined matrix while the points stay in raw. With bounds false, hasBounds is dropped.
const CPathPointList* CBoxChar::GlyphUnder(const CMatrix3* matrix,
                                           std::unique_ptr<CPathPointList>& fresh,
                                           CPathPointList* under, bool bounds) {
  const CPathPointList* raw = FetchGlyph(fresh, true);
  if (!raw) return nullptr;
  under->matrix = raw->matrix;
  under->bounds = raw->bounds;
  under->hasBounds = raw->hasBounds && bounds;
  if (std::unique_ptr<CMatrix3> gm = GetGlyphMatrix(raw)) under->Transform(gm.get());
  under->Transform(matrix);
  return raw;
}

// Builds the same composition as GlyphUnder as a bare matrix: raw's own matrix, then the glyph
// matrix, then the caller's. No outline is copied.
const CPathPointList* CBoxChar::GlyphAndMatrix(const CMatrix3* matrix, std::unique_ptr<CPathPointList>& fresh,
                                               CMatrix3& out) {
  const CPathPointList* raw = FetchGlyph(fresh, true);
  if (!raw) return nullptr;
  out = raw->matrix;
  CMatrix3 gm;
  if (GlyphMatrixInto(raw, gm)) out.Multiply(gm);
  if (matrix) out.Multiply(*matrix);
  return raw;
}

// Returns an outline the caller owns: the fresh single-byte one, or a clone of the kept one, with
// the combined matrix and bounds set on it.
std::unique_ptr<CPathPointList> CBoxChar::GetGlyphOutline(const CMatrix3* matrix) {
  std::unique_ptr<CPathPointList> fresh;
  CPathPointList under;
  const CPathPointList* raw = GlyphUnder(matrix, fresh, &under);
  if (!raw) return nullptr;
  std::unique_ptr<CPathPointList> result = fresh ? std::move(fresh) : raw->Clone();
  if (!result) return nullptr;
  result->matrix = under.matrix;
  result->bounds = under.bounds;
  result->hasBounds = under.hasBounds;
  return result;
}

// Extents are refreshed from the outline's em bounds here: bounds 0..768 wide at sizeX 16 give
// extentX 12.
std::unique_ptr<CPathPointList> CBoxChar::GetPlacedOutline(const CMatrix3* matrix, int variant) {
  std::unique_ptr<CPathPointList> fresh;
  const CPathPointList* raw = FetchGlyph(fresh, false);
  if (!raw) return nullptr;
  if (raw->hasBounds) {
    extentX = std::fabs(raw->bounds.right - raw->bounds.left) * sizeX / kEm;
    extentY = std::fabs(raw->bounds.bottom - raw->bounds.top) * sizeY / kEm;
  }
  std::unique_ptr<CPathPointList> result = fresh ? std::move(fresh) : raw->Clone();
  if (!result) return nullptr;
  if (std::unique_ptr<CMatrix3> pm = GetPlacementMatrix(variant)) result->Transform(pm.get());
  result->Transform(matrix);
  return result;
}

// Skips a zero-width or zero-height box, such as the one Make sets. The far edges get 1 added
// before truncation, so the last partial pixel is covered: left 10.7 and right 20.2 become 10 and
// 21.
void CBoxChar::InvalidateBox(CViewServices* view, const CMatrix3* matrix) const {
  if (box.left == box.right || box.top == box.bottom) return;
  CViewServices* v = view ? view : GetActiveView();
  if (!v) return;
  CFRect r = box;
  if (matrix) matrix->TransformRectBounds(r);
  plat::RECT rc{TruncToLong(std::min(r.left, r.right)), TruncToLong(std::min(r.top, r.bottom)),
                TruncToLong(std::max(r.left, r.right) + 1.0f),
                TruncToLong(std::max(r.top, r.bottom) + 1.0f)};
  v->InvalidateRect(rc, true);
}

namespace {

// 2^e and the exponent of v, for normal doubles.
double Pow2(int e) { return std::bit_cast<double>(std::uint64_t(e + 1023) << 52); }
// Reads the biased exponent field back: Exponent(3.0) is 1, and Pow2(1) is 2.0.
int Exponent(double v) { return int((std::bit_cast<std::uint64_t>(v) >> 52) & 0x7FF) - 1023; }

// The whole-pixel move of every device coordinate (a truncated float sum of
// products and the matrix's offset) from offset t0 to t1, told from the
// range of the products alone: t1 - t0 is an integer k, and where every sum
// before and after the move lies within one binade of at most 2^22 (one
// sign, one spacing of which k is an even multiple) the rounding and the
// truncation move by k as well. Otherwise, below 2^14, as the sums'
// fractions at t0 tell (all sums at least 1). An offset that stays is no
// move at all.
bool AxisMove(double lo, double hi, double err, float t0, float t1, const CPathPointList::Fractions* f, int axis,
              std::int64_t& k) {
  // An offset that does not change moves nothing, whatever the range of the points.
  if (t0 == t1) {
    k = 0;
    return true;
  }
  // Only zero, or magnitudes in [2^-8, 2^22), are treated. Other offsets give up, and the caller
  // strokes anew.
  auto plain = [](float t) { return t == 0.0f || (std::fabs(t) >= 0x1p-8f && std::fabs(t) < 0x1p22f); };
  if (!plain(t0) || !plain(t1)) return false;
  // u and v bound every sum at either offset, widened by the products' error.
  double u = std::min(lo - err + t0, lo - err + t1), v = std::max(hi + err + t0, hi + err + t1);
  if (f && u >= 1.0 && v < 0x1p14) return f->Moves(axis, t0, t1, v, &k);
  const double d = double(t1) - double(t0);  // exact for such offsets
  if (d != std::trunc(d)) return false;
  k = std::int64_t(d);
  if (v < 0) {
    const double w = -u;
    u = -v, v = w;
  }
  // After folding a wholly negative range to positive, every sum must lie in [1, 2^22).
  if (!(u >= 1.0 && v < 0x1p22)) return false;
  const int e = Exponent(u);
  // Pow2(e+1) - Pow2(e-23) is the largest float below 2^(e+1), so u and v share u's binade. For u
  // = 100, e is 6 and v must not pass 128 - 2^-17.
  return v <= Pow2(e + 1) - Pow2(e - 23);
}

// The range of the products x a + y b over the box's points, and their error
// (two products and their sum, each rounded to single precision).
void ProductRange(const PointBox& kept, double a, double b, double& lo, double& hi, double& err) {
  // The products are linear in x and y, so their extremes over the box lie at its four corners.
  const double c[4] = {kept.x0 * a + kept.y0 * b, kept.x1 * a + kept.y0 * b, kept.x0 * a + kept.y1 * b,
                       kept.x1 * a + kept.y1 * b};
  lo = std::min({c[0], c[1], c[2], c[3]});
  hi = std::max({c[0], c[1], c[2], c[3]});
  // A relative bound of 2^-21 on the largest terms covers the rounding of the two products and
  // their sum.
  err = (std::max(std::fabs(kept.x0), std::fabs(kept.x1)) * std::fabs(a) +
         std::max(std::fabs(kept.y0), std::fabs(kept.y1)) * std::fabs(b)) * 0x1p-21;
}

bool BoxMove(const PointBox& kept, const Fractions* f, const CMatrix3& from, const CMatrix3& to, plat::POINT* by) {
  // Only a pure change of offset qualifies. Identity matrices are left out, and both axes must
  // move by whole pixels.
  if (!kept.boxed || from.m00 != to.m00 || from.m01 != to.m01 || from.m10 != to.m10 || from.m11 != to.m11 ||
      from.IsIdentity() || to.IsIdentity())
    return false;
  const CPathPointList::Fractions* of = f && f->ok ? &f->of : nullptr;
  double lo, hi, err;
  std::int64_t kx, ky;
  // The x axis takes m00 and m10, the y axis m01 and m11, the same pairing OutOfSight uses for
  // device places.
  ProductRange(kept, from.m00, from.m10, lo, hi, err);
  if (!AxisMove(lo, hi, err, from.m20, to.m20, of, 0, kx)) return false;
  ProductRange(kept, from.m01, from.m11, lo, hi, err);
  if (!AxisMove(lo, hi, err, from.m21, to.m21, of, 1, ky)) return false;
  *by = {plat::LONG(kx), plat::LONG(ky)};
  return true;
}

// Whether the glyph of the box stroked through m sets no pixel on dc: its
// points' places (the products' range with its error, plus the offsets),
// grown by 3 pixels for the rounding, the curves and the pen, lie wholly
// out of the clip box (a glyph drawn for its reach past the sight).
bool OutOfSight(plat::DC& dc, const PointBox& box, const CMatrix3& m) {
  // Recording contexts and empty clips are always drawn, because nothing can be told from their
  // clip.
  if (!box.boxed || dc.IsRecording()) return false;
  plat::RECT clip{};
  if (dc.GetClipBox(&clip) == plat::NULLREGION) return false;
  double lo, hi, err;
  ProductRange(box, m.m00, m.m10, lo, hi, err);
  const double x0 = lo - err + m.m20 - 3.0, x1 = hi + err + m.m20 + 3.0;
  ProductRange(box, m.m01, m.m11, lo, hi, err);
  const double y0 = lo - err + m.m21 - 3.0, y1 = hi + err + m.m21 + 3.0;
  // A non-finite range cannot be placed, so the glyph is drawn.
  if (!(std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1))) return false;
  return x1 < clip.left || x0 >= clip.right || y1 < clip.top || y0 >= clip.bottom;
}

// The kept stroke set again through m: as it was, or moved by whole pixels
// (a scroll) when every point moves alike.
bool KeptFits(plat::DC& dc, const CPathPointList& outline, const CMatrix3& keptMatrix,
              const plat::KeptStroke& stroke, PointBox& box, bool& measured, std::unique_ptr<Fractions>& made,
              const CMatrix3& m) {
  // Compared bit for bit, so a matrix equal in value but differing in bits (0.0 against -0.0)
  // takes the longer path below.
  if (std::memcmp(&keptMatrix, &m, sizeof m) == 0) return dc.StrokeKept(stroke);
  // Another scale or turn moves points apart.
  if (keptMatrix.m00 != m.m00 || keptMatrix.m01 != m.m01 || keptMatrix.m10 != m.m10 || keptMatrix.m11 != m.m11)
    return false;
  // The box is gathered once per kept glyph and reused by every later move test.
  if (!measured) box = outline.BoxOfPoints();
  measured = true;
  plat::POINT by{};
  if (BoxMove(box, nullptr, keptMatrix, m, &by)) return dc.StrokeKept(stroke, by.x, by.y);
  // The moves looked for below lie within two pixels of the offsets' own
  // (truncated sums of the same products): none the context could set
  // (a stroke clipped where it was kept, or moved out), none to look for.
  const double ox = std::nearbyint(double(m.m20) - double(keptMatrix.m20)),
               oy = std::nearbyint(double(m.m21) - double(keptMatrix.m21));
  // The 2^30 limit keeps the rounded moves in range for LONG. Beyond it the context is not asked,
  // and the fraction and shift tests below decide.
  if (std::fabs(ox) < 0x1p30 && std::fabs(oy) < 0x1p30 && !dc.MayStrokeKept(stroke, plat::LONG(ox), plat::LONG(oy), 2))
    return false;
  // Across a binade: the glyph's fractions, found once for the kept matrix.
  if (!made) made = std::make_unique<Fractions>();
  Fractions& fractions = *made;
  // Fractions are computed again only when the kept matrix changed since they were found.
  if (!fractions.known || std::memcmp(&fractions.at, &keptMatrix, sizeof keptMatrix) != 0) {
    fractions.at = keptMatrix;
    fractions.known = true;
    fractions.ok = outline.DeviceFractions(keptMatrix, &fractions.of);
  }
  // DeviceShift is the last resort, tried when the fraction test is not available or gives no
  // move.
  if ((fractions.ok && BoxMove(box, &fractions, keptMatrix, m, &by)) || outline.DeviceShift(keptMatrix, m, &by))
    return dc.StrokeKept(stroke, by.x, by.y);
  return false;
}

}  // namespace

void CBoxChar::DrawWith(plat::DC* dc, const CPathPointList& outline, const CMatrix3& m,
                        bool filled, KeptDraw* kept) {
  // A pen of this kind already selected (the text's, held over its
  // characters) draws alike.
  const plat::HPEN current = dc->GetCurrentPen();
  // Reuses the current pen when it already matches a one-pixel solid pen in this colour, which
  // saves making a pen per character.
  const bool penThere = current && current->style() == plat::PS_SOLID && current->width() == 1 &&
                        current->color() == PackedRGBToColorRef(color);
  plat::HPEN pen = penThere ? nullptr : ThePaletteStore().CreateColorPen(color, plat::PS_SOLID, 1);
  plat::HPEN oldPen = pen ? dc->SelectObject(pen) : nullptr;
  plat::HBRUSH brush = nullptr, oldBrush = nullptr;
  if (filled) {
    brush = ThePaletteStore().CreateColorBrush(color, plat::BS_SOLID);
    if (brush) oldBrush = dc->SelectObject(brush);
    outline.DrawFilledThrough(dc, m);
  } else if (!kept) {
    outline.DrawOutlineThrough(dc, m);
  } else if (!(kept->stroke.IsKept() &&
                 KeptFits(*dc, outline, kept->matrix, kept->stroke, kept->box, kept->measured, kept->fractions, m)) &&
             !(kept->measured && OutOfSight(*dc, kept->box, m))) {
    // Set before stroking, so the next draw compares against the matrix this stroke was made with.
    kept->matrix = m;
    // The glyph's box, wanted for a scroll, gathered by its first stroke.
    outline.DrawOutlineThrough(dc, m, &kept->stroke, kept->measured ? nullptr : &kept->box);
    kept->measured = true;
  }
  // The old tools go back in before ours are deleted.
  if (brush) {
    dc->SelectObject(oldBrush);
    plat::DeleteObject(brush);
  }
  if (pen) {
    dc->SelectObject(oldPen);
    plat::DeleteObject(pen);
  }
}

void CBoxChar::Draw(plat::DC* dc, const CMatrix3* matrix) {
  // Cleared even when dc is null or no glyph is found.
  flags = std::uint16_t(flags & ~BOXF_MOVED);
  if (!dc) return;
  // Straight from the kept outline through its matrix: nothing is copied. A
  // kept glyph's stroke keeps its pixels, set again while nothing changed.
  std::unique_ptr<CPathPointList> fresh;
  // Drawing takes the matrix alone.
  CMatrix3 under;
  const CPathPointList* raw = GlyphAndMatrix(matrix, fresh, under);
  if (!raw) return;
  const bool filled = (flags & BOXF_FILLED) != 0;
  KeptDraw* kept = nullptr;
  // Only an outline held in glyph_ outlives this call. A fresh single-byte outline dies here, so
  // it gets no kept stroke.
  if (!filled && raw == glyph_.get()) {
    if (!kept_) kept_ = std::make_unique<KeptDraw>();
    kept = kept_.get();
  }
  DrawWith(dc, *raw, under, filled, kept);
}

CBoxChar::Ahead CBoxChar::StrokeAhead(plat::DC& dc, const CMatrix3* matrix, PendingStroke* out) {
  // As Draw: a filled glyph keeps nothing, a single-byte one is fetched anew.
  if ((flags & BOXF_FILLED) != 0 || (!glyph_ && !IsDoubleByte())) return Ahead::kLeft;
  std::unique_ptr<CPathPointList> fresh;
  CMatrix3 m;
  const CPathPointList* raw = GlyphAndMatrix(matrix, fresh, m);
  if (!raw) return Ahead::kNothing;
  if (raw != glyph_.get()) return Ahead::kLeft;
  if (!kept_) kept_ = std::make_unique<KeptDraw>();
  const CMatrix3& k = kept_->matrix;
  out->outline = raw;
  out->matrix = m;
  out->kept = kept_.get();
  // Set again as it is, or moved by whole pixels: DrawAhead tells.
  if (dc.HoldsKept(kept_->stroke) && k.m00 == m.m00 && k.m01 == m.m01 && k.m10 == m.m10 && k.m11 == m.m11)
    return Ahead::kKept;
  return Ahead::kStroke;
}

void CBoxChar::MakeKeptRoom() {
  // Filled characters never keep a stroke, so they get no room.
  if (!kept_ && (flags & BOXF_FILLED) == 0) kept_ = std::make_unique<KeptDraw>();
}

void CBoxChar::DrawAhead(plat::DC* dc, const PendingStroke& pending) {
  // As Draw, from what StrokeAhead found.
  flags = std::uint16_t(flags & ~BOXF_MOVED);
  if (!dc) return;
  DrawWith(dc, *pending.outline, pending.matrix, false, pending.kept);
}

void CBoxChar::PrefetchDraw(int stage) const {
  const KeptDraw* const k = kept_.get();
  // Stage 1 touches only the stroke's own data. Other stages touch KeptDraw in 64-byte steps and
  // the glyph, through the GCC and Clang prefetch hint.
  if (stage == 1) {
    if (k) k->stroke.Prefetch();
    return;
  }
  if (k)
    for (std::size_t at = 0; at < sizeof(KeptDraw); at += 64) __builtin_prefetch(reinterpret_cast<const char*>(k) + at);
  if (glyph_) __builtin_prefetch(glyph_.get());
}

void CBoxChar::MakeStroke(plat::DC& keeper, const PendingStroke& pending) {
  KeptDraw& k = *pending.kept;
  try {
    // The matrix is set before stroking, so KeptFits compares against what the stroke was made
    // through.
    k.matrix = pending.matrix;
    pending.outline->DrawOutlineThrough(&keeper, pending.matrix, &k.stroke, k.measured ? nullptr : &k.box);
    k.measured = true;
  } catch (...) {
    // Draw strokes it itself.
    k.stroke.Clear();
  }
}

void CBoxChar::DrawPlaced(plat::DC* dc, const CMatrix3* matrix, int variant) {
  flags = std::uint16_t(flags & ~BOXF_MOVED);
  if (!dc) return;
  // The outline is owned here and no kept state is passed, so placed drawing strokes anew each
  // time, through the matrix carried on the outline.
  if (auto outline = GetPlacedOutline(matrix, variant)) DrawWith(dc, *outline, outline->matrix, false);
}

void CBoxChar::DrawPlacedFilled(plat::DC* dc, const CMatrix3* matrix, int variant) {
  flags = std::uint16_t(flags & ~BOXF_MOVED);
  if (!dc) return;
  if (auto outline = GetPlacedOutline(matrix, variant)) DrawWith(dc, *outline, outline->matrix, true);
}

// ---------------------------------------------------------------------------
// The array.

CBoxArray::~CBoxArray() { DeleteAll(); }

void CBoxArray::DeleteAll() {
  // The array owns its items, and deletes each one.
  for (CBoxItem* item : items_) delete item;
  items_.clear();
}

CBoxItem* CBoxArray::GetAt(int index) const {
  // An out-of-range index gives null rather than failing.
  return index >= 0 && index < GetSize() ? items_[std::size_t(index)] : nullptr;
}

CBoxChar* CBoxArray::CharAt(int index) const {
  CBoxItem* item = GetAt(index);
  return item && item->IsChar() ? static_cast<CBoxChar*>(item) : nullptr;
}

int CBoxArray::Add(CBoxItem* item) {
  // A null item is not added, and -1 is returned.
  if (!item) return -1;
  items_.push_back(item);
  return GetSize() - 1;
}

void CBoxArray::InsertAt(int index, CBoxItem* item) {
  if (!item) return;
  // The index is clamped: -3 inserts at the front, and anything past the end appends.
  index = std::clamp(index, 0, GetSize());
  items_.insert(items_.begin() + index, item);
}

void CBoxArray::InsertArrayAt(int index, CBoxArray& other) {
  // Takes ownership of the other array's items and empties it. Inserting an array into itself does
  // nothing.
  if (&other == this) return;
  index = std::clamp(index, 0, GetSize());
  items_.insert(items_.begin() + index, other.items_.begin(), other.items_.end());
  other.items_.clear();
}

int CBoxArray::IndexOf(const CBoxItem* item) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == item) return int(i);
  return -1;
}

int CBoxArray::Remove(const CBoxItem* item) {
  // Searches from the end, so the last match goes. The item is not deleted.
  for (int i = GetSize() - 1; i >= 0; --i) {
    if (items_[std::size_t(i)] == item) {
      items_.erase(items_.begin() + i);
      return i;
    }
  }
  return -1;
}

CBoxItem* CBoxArray::RemoveAt(int index) {
  CBoxItem* item = GetAt(index);
  // The caller now owns the returned item.
  if (item) items_.erase(items_.begin() + index);
  return item;
}

int CBoxArray::PrevCharIndex(int i) const {
  // Returns i itself when no character lies before it, unlike NextCharIndex, which gives -1. For
  // example, i = 0 returns 0.
  for (int k = std::min(i, GetSize()) - 1; k >= 0; --k)
    if (items_[std::size_t(k)]->IsChar()) return k;
  return i;
}

int CBoxArray::NextCharIndex(int i) const {
  if (i >= GetSize()) return -1;
  // A negative i starts the search at index 0.
  for (int k = std::max(i, -1) + 1; k < GetSize(); ++k)
    if (items_[std::size_t(k)]->IsChar()) return k;
  return -1;
}

CBoxItem* CBoxArray::FindFirst(int* index) const {
  // Returns the first selected item, whether code or character.
  for (int k = 0; k < GetSize(); ++k) {
    if (items_[std::size_t(k)]->IsSelected()) {
      if (index) *index = k;
      return items_[std::size_t(k)];
    }
  }
  if (index) *index = -1;
  return nullptr;
}

CBoxItem* CBoxArray::FindLast(int* index) const {
  for (int k = GetSize() - 1; k >= 0; --k) {
    if (items_[std::size_t(k)]->IsSelected()) {
      if (index) *index = k;
      return items_[std::size_t(k)];
    }
  }
  if (index) *index = -1;
  return nullptr;
}

// Returns are left out. Unmeasured characters, with advanceRatio 0, add nothing.
float CBoxArray::GetTotalAdvance(int* count) const {
  float total = 0.0f;
  int n = 0;
  for (CBoxItem* item : items_) {
    if (!item->IsChar()) continue;
    auto* c = static_cast<CBoxChar*>(item);
    if (c->IsReturn()) continue;
    total += c->sizeX * c->advanceRatio;
    ++n;
  }
  if (count) *count = n;
  return total;
}

// With whole, advances are summed. Otherwise the distance from the first centre to the last is
// taken: advances 10, 6 and 8 give 24 whole, or 5+3+3+4 = 15 centre to centre.
float CBoxArray::MeasureLine(float* total, float* largestSizeY, int* count, bool whole) const {
  float sum = 0.0f, tallest = 0.0f, prevHalf = 0.0f;
  int n = 0;
  for (CBoxItem* item : items_) {
    if (!item->IsChar()) continue;
    auto* c = static_cast<CBoxChar*>(item);
    if (c->IsReturn()) continue;
    const float advance = c->sizeX * c->advanceRatio;
    if (whole) {
      sum += advance;
    } else {
      if (n > 0) sum += prevHalf + advance / 2.0f;
      prevHalf = advance / 2.0f;
    }
    tallest = std::max(tallest, c->sizeY);
    ++n;
  }
  if (total) *total = sum;
  if (largestSizeY) *largestSizeY = tallest;
  if (count) *count = n;
  return sum;
}

int CBoxArray::ApplyTextAttr(CTextAttr& attr, std::uint32_t mask) {
  // currentFont is cut to 12 bits and its low byte names the language: 0x1234 becomes 0x234, with
  // language 0x34.
  attr.currentFont = std::uint16_t(attr.currentFont % 4096);
  const std::uint8_t fontLang = std::uint8_t(attr.currentFont & 0xFF);
  for (CBoxItem* item : items_) {
    if (!item->IsChar()) continue;
    auto* c = static_cast<CBoxChar*>(item);
    // Mask bit 2 changes the font only for characters of that language. It keeps kind's top four
    // bits, resets the measurement and drops the glyph, so the next Measure and draw use the new
    // font.
    if ((mask & 2) && c->LanguageId() == fontLang) {
      c->kind = std::uint16_t((c->kind & 0xF000) | attr.currentFont);
      c->fontId = attr.FontIdOf(fontLang);
      c->advanceRatio = 0.0f;
      c->DropGlyph();
    }
    // Mask bit 1 copies sizes and zeroes extents, bit 4 copies the angle and bit 8 the skews. The
    // method always returns 1.
    if (mask & 1) {
      c->sizeX = attr.sizeX;
      c->sizeY = attr.sizeY;
      c->extentX = 0.0f;
      c->extentY = 0.0f;
    }
    if (mask & 4) c->angle = attr.angle;
    if (mask & 8) {
      c->skewX = attr.skewX;
      c->skewY = attr.skewY;
    }
  }
  return 1;
}

void CBoxArray::GetGapsAt(int index, CTextAttr& attr) const {
  // Codes before index are replayed in order, so the last gap code of each kind wins.
  const int end = std::min(index, GetSize());
  for (int k = 0; k < end; ++k) {
    CBoxItem* item = items_[std::size_t(k)];
    if (!item->IsCode()) continue;
    auto* c = static_cast<CBoxCode*>(item);
    if (c->code == BOXC_BOX_GAP) attr.boxGap = c->FloatValue();
    if (c->code == BOXC_LINE_GAP) attr.lineGap = c->FloatValue();
  }
}

// --- Removals ---------------------------------------------------------------

void CBoxArray::Dispose(CBoxItem* item, int index) {
  // When undo is being recorded and the record is appended, the undo record owns the item.
  // Otherwise it is deleted. Callers must take it out of the array first.
  CViewServices* view = GetActiveView();
  if (view && view->GetUndoRecordDepth() != 0 &&
      AppendUndo(view, std::make_unique<CUndoRemoveItem>(this, item, index)) >= 0)
    return;
  delete item;
}

bool CBoxArray::IsMaskedCode(const CBoxItem* item, std::uint16_t codeMask) const {
  // The close bit is masked out, so an opening code and its closing code match the same mask.
  return item && item->IsCode() &&
         (static_cast<const CBoxCode*>(item)->code & codeMask & ~BOXC_CLOSE) != 0;
}

void CBoxArray::RemoveCodesInRange(int first, int last, std::uint16_t codeMask) {
  first = std::max(first, 0);
  // Walks [first, last) backwards, so removals do not shift the indexes still to visit.
  for (int k = std::min(GetSize(), last) - 1; k >= first; --k) {
    CBoxItem* item = items_[std::size_t(k)];
    if (item->IsCode() && (static_cast<CBoxCode*>(item)->code & codeMask) != 0)
      Dispose(RemoveAt(k), k);
  }
}

// A gap code followed by another of the same kind before any character is overridden, so it is
// removed.
void CBoxArray::RemoveRedundantGapCodes() {
  for (int k = 0; k < GetSize(); ++k) {
    CBoxItem* item = items_[std::size_t(k)];
    if (!item->IsCode()) continue;
    const std::uint16_t code = static_cast<CBoxCode*>(item)->code;
    if (code != BOXC_BOX_GAP && code != BOXC_LINE_GAP) continue;
    for (int j = k + 1; j < GetSize(); ++j) {
      CBoxItem* next = items_[std::size_t(j)];
      if (next->IsChar()) break;
      if (static_cast<CBoxCode*>(next)->code == code) {
        Dispose(RemoveAt(k), k);
        // Steps back so the item that moved into k is checked next.
        --k;
        break;
      }
    }
  }
}

int CBoxArray::RemoveCodePairs(int& index, std::uint16_t codeMask) {
  // balance 1 counts the opener at index. Openers and closers inside it nest: open A, open B,
  // close B, close A, walked from A, reaches 0 at close A.
  int balance = 1;
  for (int k = index + 1; k >= 0 && k < GetSize(); ++k) {
    CBoxItem* item = items_[std::size_t(k)];
    if (!IsMaskedCode(item, codeMask)) continue;
    balance += (static_cast<CBoxCode*>(item)->code & BOXC_CLOSE) ? -1 : 1;
    if (balance == 0) {
      Dispose(RemoveAt(k), k);
      return 1;
    }
  }
  return 0;
}

int CBoxArray::RemoveCodePairsBackward(int& index, std::uint16_t codeMask) {
  int balance = 1;
  for (int k = std::min(index, GetSize()) - 1; k >= 0; --k) {
    CBoxItem* item = items_[std::size_t(k)];
    if (!IsMaskedCode(item, codeMask)) continue;
    balance += (static_cast<CBoxCode*>(item)->code & BOXC_CLOSE) ? 1 : -1;
    if (balance == 0) {
      // The opener lay before index, so its removal shifts the closer down by one.
      Dispose(RemoveAt(k), k);
      --index;
      return 1;
    }
  }
  return 0;
}

void CBoxArray::RemovePairsInSelection(std::uint16_t codeMask) {
  int first = -1;
  if (!FindFirst(&first)) return;
  // From the nearest character at or before the first selected item.
  int k = first;
  while (k > 0 && !items_[std::size_t(k)]->IsChar()) --k;
  bool seenSelected = false;
  for (; k < GetSize(); ++k) {
    CBoxItem* item = items_[std::size_t(k)];
    if (item->IsChar()) {
      // Indexes shift as pairs go: the walk ends at the first unselected
      // character after a selected one, not at a saved index.
      if (item->IsSelected())
        seenSelected = true;
      else if (seenSelected)
        break;
      continue;
    }
    if (!IsMaskedCode(item, codeMask)) continue;
    int at = k;
    if (static_cast<CBoxCode*>(item)->code & BOXC_CLOSE) {
      RemoveCodePairsBackward(at, codeMask);
    } else {
      RemoveCodePairs(at, codeMask);
    }
    // The code is removed even when no partner was found.
    Dispose(RemoveAt(at), at);
    // The loop's ++k revisits position at, which now holds the item after the removed code.
    k = at - 1;
  }
}

// An opening code with no character directly inside it, at depth 1, is removed with its partner.
// Characters inside a nested pair do not count for the outer one, and an opener with no partner
// and no character after it goes too.
void CBoxArray::RemoveEmptyPairs(std::uint16_t codeMask) {
  for (int k = 0; k < GetSize(); ++k) {
    CBoxItem* item = items_[std::size_t(k)];
    if (!IsMaskedCode(item, codeMask) || (static_cast<CBoxCode*>(item)->code & BOXC_CLOSE))
      continue;
    int balance = 1, partner = -1;
    bool hasChar = false;
    for (int j = k + 1; j < GetSize(); ++j) {
      CBoxItem* next = items_[std::size_t(j)];
      if (next->IsChar()) {
        if (balance == 1) hasChar = true;
        continue;
      }
      if (!IsMaskedCode(next, codeMask)) continue;
      balance += (static_cast<CBoxCode*>(next)->code & BOXC_CLOSE) ? -1 : 1;
      if (balance == 0) {
        partner = j;
        break;
      }
    }
    if (hasChar) continue;
    if (partner >= 0) Dispose(RemoveAt(partner), partner);
    Dispose(RemoveAt(k), k);
    k = -1;  // the enclosing pairs may be empty now
  }
}

// --- Text -------------------------------------------------------------------

void CBoxArray::ExtractText(std::string& out) const { ExtractBoxText(out, *this); }

void ExtractBoxText(std::string& out, const CBoxArray& array) {
  for (CBoxItem* item : array.Items()) {
    if (!item->IsChar()) continue;
    const std::uint16_t code = static_cast<CBoxChar*>(item)->code;
    // Double-byte codes are written high byte first, so 0xA3AC gives the bytes 0xA3 then 0xAC.
    // Codes below 256 give one byte.
    if (code >> 8) out.push_back(char(code >> 8));
    out.push_back(char(code & 0xFF));
  }
}

std::string CBoxArray::GetText() const {
  std::string s;
  ExtractText(s);
  return s;
}

void CBoxArray::AppendTextTo(std::string& out) const {
  ExtractText(out);
  // The paragraph break is added only when at least one character was written.
  for (CBoxItem* item : items_) {
    if (item->IsChar()) {
      out += "\r\n\r\n";
      return;
    }
  }
}

std::unique_ptr<CBoxArray> TextToBoxArray(const char* text) {
  auto array = std::make_unique<CBoxArray>();
  const CTextAttr& attr = DefaultTextAttr();
  // Every code is built with the default attributes through the code constructor. Text giving no
  // codes returns null.
  for (std::uint16_t code : TextToCharCodes(text))
    array->Add(std::make_unique<CBoxChar>(code, attr));
  if (array->IsEmpty()) return nullptr;
  return array;
}

// --- Blocks -----------------------------------------------------------------

std::uint32_t CBoxArray::PackToGlobal(plat::HGLOBAL* out) const {
  // An empty array returns 0 and leaves out untouched.
  if (items_.empty()) return 0;
  if (out) *out = 0;
  plat::GlobalBlock block(plat::GHND, kFirstBlock);
  if (!block) return 0;
  // The 100 bytes of headroom are needed because each record is written before the size check, so
  // any one record must fit in them.
  std::size_t limit = kFirstBlock - 100;
  std::size_t pos = 5;
  auto* p = static_cast<std::uint8_t*>(plat::GlobalLock(block.get()));
  if (!p) return 0;
  p[0] = BOXBLOCK_KIND;
  for (CBoxItem* item : items_) {
    pos += item->WriteRecord(p + pos);
    if (pos > limit) {
      plat::GlobalUnlock(block.get());
      const std::size_t size = limit + kGrowBy;
      if (!plat::GlobalReAlloc(block.get(), size, plat::GHND)) return 0;
      limit = size - 100;
      p = static_cast<std::uint8_t*>(plat::GlobalLock(block.get()));
      if (!p) return 0;
    }
  }
  // The end byte follows the last record, and the stored length counts it. The final realloc trims
  // the block to pos + 11 bytes.
  p[pos] = BOXBLOCK_END;
  if (pos + 1 > 0xFFFFFFFFu) {
    plat::GlobalUnlock(block.get());
    return 0;
  }
  PutU32(p + 1, std::uint32_t(pos + 1));
  plat::GlobalUnlock(block.get());
  if (!plat::GlobalReAlloc(block.get(), pos + 11, plat::GHND)) return 0;
  // The block passes to the caller only through out.
  if (out) *out = block.release();
  return std::uint32_t(pos + 1);
}

std::unique_ptr<CBoxArray> CBoxArray::UnpackFromBuffer(const std::uint8_t* block,
                                                       std::size_t size) {
  // Six bytes are the least a block can have: the header and the end byte. The stored total is
  // clipped to the buffer size.
  if (!block || size < 6 || block[0] != BOXBLOCK_KIND) return nullptr;
  const std::size_t total = std::min<std::size_t>(GetU32(block + 1), size);
  auto array = std::make_unique<CBoxArray>();
  std::size_t pos = 5;
  while (pos < total && block[pos] != BOXBLOCK_END) {
    std::unique_ptr<CBoxItem> item = CreateBoxItemFromRecord(block + pos, total - pos);
    // A bad record stops the walk, and the items read so far are kept.
    if (!item) {
      ReportBadBlock("非法的CBoxArray数据结构!");
      break;
    }
    // The stored length was checked to be at least a record and no more than what remains, so pos
    // always grows and stays in range.
    pos += GetU32(block + pos + 1);
    array->Add(std::move(item));
  }
  if (array->IsEmpty()) return nullptr;
  return array;
}

std::unique_ptr<CBoxArray> CBoxArray::UnpackFromGlobal(plat::HGLOBAL h) {
  plat::GlobalLockGuard guard(h);
  // The lock is held for the whole unpack, and the guard releases it afterwards.
  if (!guard) return nullptr;
  return UnpackFromBuffer(guard.bytes(), guard.size());
}

// ---------------------------------------------------------------------------
// Undo kinds.

CUndoRemoveItem::~CUndoRemoveItem() { delete m_item; }

int CUndoRemoveItem::Undo(CUndoView&) {
  if (m_array && m_item) {
    // InsertAt clamps the saved index. Nulling the pointer hands ownership back to the array, so
    // the destructor does not delete the item.
    m_array->InsertAt(m_index, m_item);
    m_item = nullptr;
  }
  return 1;
}

int CUndoItemFlags::Undo(CUndoView&) {
  // Restores the flags saved in the undo record.
  if (m_item) m_item->flags = m_flags;
  return 1;
}
