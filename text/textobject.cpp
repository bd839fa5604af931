#include "text/textobject.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "model/groupobject.h"
#include "model/palette.h"
#include "model/pathobject.h"
#include "model/pathpoints.h"
#include "model/records.h"
#include "model/services.h"
#include "model/undoitems.h"
#include "platform/bytes.h"
#include "platform/dc.h"
#include "platform/font.h"
#include "platform/workers.h"
#include "text/fontcatalog.h"
#include "text/glyphsource.h"

namespace {

// Values by a 64-bit key, in one list by open addressing: no allocation for
// each. A value of V{} marks a free slot; the first value kept for a key
// stays.
template <class V>
struct KeyTable {
  std::vector<std::pair<std::uint64_t, V>> slots;
  std::size_t used = 0;
  bool empty() const { return used == 0; }
  std::size_t Home(std::uint64_t key) const {
    return std::size_t((key * 0x9E3779B97F4A7C15ull) >> 20) & (slots.size() - 1);
  }
  V Find(std::uint64_t key) const {
    if (used == 0) return V{};
    for (std::size_t i = Home(key);; i = (i + 1) & (slots.size() - 1)) {
      if (slots[i].second == V{}) return V{};
      if (slots[i].first == key) return slots[i].second;
    }
  }
  // The value kept for key: v where there was none. Room is made for
  // `expect` keys as the table first grows.
  V Add(std::uint64_t key, V v, std::size_t expect) {
    if (2 * (used + 1) > slots.size()) {
      std::vector<std::pair<std::uint64_t, V>> old;
      old.swap(slots);
      std::size_t n = 64;
      while (n < 2 * std::max(expect, 2 * (used + 1))) n *= 2;
      slots.assign(n, {0, V{}});
      used = 0;
      for (const auto& e : old)
        if (e.second != V{}) Add(e.first, e.second, 0);
    }
    for (std::size_t i = Home(key);; i = (i + 1) & (slots.size() - 1)) {
      if (slots[i].second == V{}) {
        slots[i] = {key, v};
        ++used;
        return v;
      }
      if (slots[i].first == key) return slots[i].second;
    }
  }
};

bool BoxContains(const CFRect& b, float x, float y) {
  return std::min(b.left, b.right) <= x && x <= std::max(b.left, b.right) &&
         std::min(b.top, b.bottom) <= y && y <= std::max(b.top, b.bottom);
}

// The page point in the text's own units; false when the matrix cannot be inverted.
bool ToTextUnits(const CMatrix3& m, float& x, float& y) {
  if (m.IsIdentity()) return true;
  if (!m.IsInvertible()) return false;
  CFPoint p{x, y};
  m.CreateInverse()->TransformPoint(p);
  x = p.x;
  y = p.y;
  return true;
}

// Outlines gathered first and written once into one block of their total
// size: each glyph's records as its list would have them once its pending
// matrix is applied (ApplyTransform), up to its end record.
class OutlineCollector {
 public:
  explicit OutlineCollector(std::size_t items) { items_.reserve(items); }
  // The raw outline under the pending matrix and bounds of `under`; a fresh
  // outline is kept until the end.
  void Add(const CPathPointList& raw, const CPathPointList& under,
           std::unique_ptr<CPathPointList> fresh) {
    if (!raw.points) return;
    std::size_t k;
    {
      pathrec::Records r(raw.points);
      const std::size_t n = std::min<std::size_t>(std::size_t(std::max(raw.count, 0)), r.n);
      k = 0;
      while (k < n && r.p[k].flags != PP_END) ++k;
    }
    total_ += k;
    items_.push_back({&raw, under.matrix, under.bounds, under.hasBounds, k, std::move(fresh)});
  }
  CPathPointList* Finish() {
    if (items_.empty()) return nullptr;
    const std::size_t n = total_ + 1;
    auto list = std::make_unique<CPathPointList>();
    // Every byte is written: the records, the end record and two zero ones.
    list->points = plat::GlobalAlloc(plat::GMEM_MOVEABLE, (n + 2) * sizeof(PathPoint));
    if (!list->points) return nullptr;
    {
      pathrec::Records block(list->points);
      PathPoint* out = block.p;
      for (const Item& item : items_) {
        Write(item, out);
        out += item.records;
      }
      *out = PathPoint{0.0f, 0.0f, PP_END};
      std::memset(static_cast<void*>(out + 1), 0, 2 * sizeof(PathPoint));
    }
    list->count = std::int32_t(n);
    list->capacity = std::int32_t(n);
    list->bounds = bounds_;
    list->hasBounds = any_;
    return list.release();
  }

 private:
  struct Item {
    const CPathPointList* raw;
    CMatrix3 matrix;
    CFRect bounds;
    bool hasBounds;
    std::size_t records;  // before its end record
    std::unique_ptr<CPathPointList> fresh;
  };

  // The item's records into out; its bounds into the text's.
  void Write(const Item& item, PathPoint* out) {
    pathrec::Records r(item.raw->points);
    const std::size_t k = item.records;
    CFRect b = item.bounds;
    bool has = item.hasBounds;
    const CMatrix3& m = item.matrix;
    if (m.IsIdentity()) {
      if (k) std::memcpy(out, r.p, k * sizeof(PathPoint));
    } else {
      // Every point record before the end record is transformed; their box
      // is the new bounds, when there is one. The box as the points are
      // written, the first one starting it (std::min and std::max alike, ties
      // and NaN too).
      // x and y go together in the lanes of one register: x' = x a + y c + e,
      // y' = x b + y d + f, the box's low and high corners likewise.
      typedef float V4 __attribute__((vector_size(16)));
      const V4 ma = {m.m00, m.m01, 0, 0}, mc = {m.m10, m.m11, 0, 0}, me = {m.m20, m.m21, 0, 0};
      V4 lo = {0, 0, 0, 0}, hi = lo;
      bool any = false;
      std::size_t i = 0;
      for (; i < k; ++i) {
        const PathPoint p = r.p[i];
        if (!pathrec::IsPoint(p.flags)) {
          out[i] = p;
          continue;
        }
        const V4 x = {p.x, p.x, 0, 0}, y = {p.y, p.y, 0, 0};
        const V4 q = x * ma + y * mc + me;
        // x' and y' are the record's first eight bytes.
        std::memcpy(static_cast<void*>(out + i), &q, 2 * sizeof(float));
        out[i].flags = p.flags;
        if (any) {
          lo = q < lo ? q : lo;
          hi = hi < q ? q : hi;
        } else {
          lo = hi = q;
          any = true;
        }
      }
      float l = lo[0], t = lo[1], rt = hi[0], bt = hi[1];
      std::size_t lim = k;
      while (lim < r.n && r.p[lim].flags != PP_END) ++lim;
      for (i = k; i < lim; ++i) {
        PathPoint p = r.p[i];
        if (!pathrec::IsPoint(p.flags)) continue;
        m.TransformPathPoint(p);
        if (!any) {
          l = rt = p.x;
          t = bt = p.y;
          any = true;
        } else {
          l = std::min(l, p.x);
          rt = std::max(rt, p.x);
          t = std::min(t, p.y);
          bt = std::max(bt, p.y);
        }
      }
      if (any) {
        b = CFRect(l, t, rt, bt);
        has = true;
      }
    }
    if (has) {
      if (!any_) {
        bounds_ = b;
        any_ = true;
      } else {
        bounds_ = CFRect(std::min(bounds_.left, b.left), std::min(bounds_.top, b.top),
                         std::max(bounds_.right, b.right), std::max(bounds_.bottom, b.bottom));
      }
    }
  }

  std::vector<Item> items_;
  std::size_t total_ = 0;
  CFRect bounds_;
  bool any_ = false;
};

// How far a character's glyph may reach out of its box, in text units: half
// an em (a descent below the line), more where it is skewed or turned.
inline float GlyphReach(const CBoxChar& c) {
  const float em = std::max(std::fabs(c.sizeX), std::fabs(c.sizeY));
  float ems = 0.5f;
  if (c.skewX != 0.0f || c.skewY != 0.0f || c.angle != 0.0f) [[unlikely]] {
    constexpr float kDegree = 3.14159265f / 180.0f;
    auto slant = [](float degrees) { return std::fabs(std::tan(std::clamp(degrees, -85.0f, 85.0f) * kDegree)); };
    ems += slant(c.skewX) + slant(c.skewY) + (c.angle != 0.0f ? 0.5f : 0.0f);
  }
  const float reach = em * ems;
  return std::isfinite(reach) ? reach : 0.0f;
}

// Keeps a character's angle at 0 for a scope (the along-path arrangement
// turns characters itself).
class ZeroAngle {
 public:
  ZeroAngle(CBoxChar* c, bool active) : c_(active ? c : nullptr), angle_(c->angle) {
    if (c_) c_->angle = 0.0f;
  }
  ~ZeroAngle() {
    if (c_) c_->angle = angle_;
  }

 private:
  CBoxChar* c_;
  float angle_;
};

// A batch of fresh strokes handed to the group, made there through a context
// that only keeps them; the batch is left empty.
void SendStrokes(plat::TaskGroup& strokes, plat::DC* dc, std::vector<CBoxChar::PendingStroke>& batch) {
  strokes.Run([dc, batch = std::move(batch)] {
    plat::DC keeper(*dc, plat::DC::KeepOnly{});
    for (const CBoxChar::PendingStroke& p : batch) CBoxChar::MakeStroke(keeper, p);
  });
  batch.clear();
}

}  // namespace

// ---------------------------------------------------------------------------

CTextObject::CTextObject() { kind = OBJ_TEXT; }

CTextObject::CTextObject(int variant, float left, float top, float right, float bottom)
    : CTextObject() {
  bounds = CFRect(left, top, right, bottom);
  layoutRect = bounds;
  if (variant >= 0 && variant < 4) {
    arrange = std::make_unique<CLineArrange>(left, top, right, bottom, &matrix, &chars);
    arrange->kind = std::uint8_t(variant);
  }
  caretSide = 1;
}

CTextObject::~CTextObject() {
  chars.DeleteAll();
  arrange.reset();
}

std::unique_ptr<CTextArrange> CTextObject::SetArrange(std::unique_ptr<CTextArrange> a) {
  std::unique_ptr<CTextArrange> old = std::move(arrange);
  arrange = std::move(a);
  if (arrange) {
    arrange->items = &chars;
    arrange->matrix = &matrix;
  }
  return old;
}

// --- Records ----------------------------------------------------------------

std::unique_ptr<CGraphObject> CTextObject::LoadFromRecord(const std::uint8_t* rec,
                                                          std::uint32_t length) {
  if (!rec || length < kRecordOverhead || rec[0] != REC_TEXT) return nullptr;
  CRecordReader reader(rec, length);
  auto text = std::make_unique<CTextObject>();
  if (!ReadRecordHead(reader, REC_TEXT, *text)) return nullptr;
  reader.ReadRect(text->layoutRect);
  reader.ReadMatrix(text->matrix);
  if (reader.Failed()) return nullptr;

  // Everything after the matrix up to the end byte.
  const std::uint8_t* body = rec + kArrangeOffset;
  const std::size_t bodySize = length - kRecordOverhead;
  std::size_t arrangeSize = 0;
  bool located = true;
  std::unique_ptr<CTextArrange> a = CreateArrange(body, bodySize);
  if (a) {
    arrangeSize = plat::GetU32(body + 1);
  } else if (bodySize > 0 && body[0] == BOXBLOCK_KIND) {
    arrangeSize = 0;  // written without an arrangement
  } else if (bodySize >= 5 && plat::GetU32(body + 1) >= 5 && plat::GetU32(body + 1) <= bodySize) {
    arrangeSize = plat::GetU32(body + 1);  // a kind this program cannot read
  } else {
    located = false;
  }
  if (!a) {
    // Keep the characters where they stand under a straight arrangement.
    const CFRect& r = text->layoutRect;
    a = std::make_unique<CLineArrange>(r.left, r.top, r.right, r.bottom, nullptr, nullptr);
  }
  text->SetArrange(std::move(a));
  if (located && arrangeSize < bodySize) {
    if (std::unique_ptr<CBoxArray> items =
            CBoxArray::UnpackFromBuffer(body + arrangeSize, bodySize - arrangeSize)) {
      text->InsertAtCaret(*items);
    }
  }
  text->caretIndex = -1;
  text->caretSide = 1;
  return text;
}

std::uint32_t CTextObject::WriteRecord(plat::HGLOBAL* out) {
  if (out) *out = 0;
  plat::GlobalBlock arrangeBlock;
  std::uint32_t a = 0;
  if (arrange) {
    plat::HGLOBAL h = 0;
    a = arrange->WriteRecord(&h);
    arrangeBlock.reset(h);
    if (a && (!h || plat::GlobalSize(h) < a)) return 0;
  }
  plat::GlobalBlock boxBlock;
  std::uint32_t b = 0;
  if (!chars.IsEmpty()) {
    plat::HGLOBAL h = 0;
    b = chars.PackToGlobal(&h);
    boxBlock.reset(h);
    // A text whose characters could not be packed is not written at all.
    if (!b || !h) return 0;
  }
  CRecordWriter w(REC_TEXT, *this);
  w.PutRect(layoutRect);
  w.PutMatrix(matrix);
  if (a) {
    plat::GlobalLockGuard g(arrangeBlock.get());
    w.PutBytes(g.bytes(), a);
  }
  if (b) {
    plat::GlobalLockGuard g(boxBlock.get());
    w.PutBytes(g.bytes(), b);
  }
  return w.Finish(out);
}

void RegisterTextRecordReaders() { RegisterRecordReader(REC_TEXT, &CTextObject::ReadRecord); }

// --- Items ------------------------------------------------------------------

int CTextObject::InsertAtCaret(CBoxItem* item) {
  if (!item) return 0;
  if (caretIndex < 0) {
    caretIndex = 0;
    caretSide = 1;
  } else if (caretSide == 0) {
    ++caretIndex;
    caretSide = 1;
  }
  caretIndex = std::min(caretIndex, chars.GetSize());
  chars.InsertAt(caretIndex, item);
  return 1;
}

int CTextObject::InsertAtCaret(CBoxArray& array) {
  if (caretIndex < 0) {
    caretIndex = 0;
    caretSide = 1;
  } else if (caretSide == 0) {
    ++caretIndex;
    caretSide = 1;
  }
  caretIndex = std::min(caretIndex, chars.GetSize());
  chars.InsertArrayAt(caretIndex, array);
  return 1;
}

int CTextObject::InsertItemAtCaret(CBoxItem* item) {
  if (caretIndex < 0 && chars.IsEmpty()) {
    const CTextAttr& d = DefaultTextAttr();
    if (d.lineGap != 0.0f) {
      InsertAtCaret(CBoxCode::MakeGap(BOXC_LINE_GAP, d.lineGap).release());
      caretIndex = chars.GetSize();
    }
    if (d.boxGap != 0.0f) {
      InsertAtCaret(CBoxCode::MakeGap(BOXC_BOX_GAP, d.boxGap).release());
      caretIndex = chars.GetSize();
    }
  }
  InsertAtCaret(item);
  return caretIndex;
}

int CTextObject::GetCharCount() const {
  int n = 0;
  for (CBoxItem* item : chars.Items())
    if (item->IsChar() && !static_cast<CBoxChar*>(item)->IsReturn()) ++n;
  return n;
}

std::uint8_t CTextObject::GetArrangeKind() const { return arrange ? arrange->GetKind() : 0; }

bool CTextObject::GetCharSize(int index, float* x, float* y) const {
  const CBoxChar* c = chars.CharAt(index);
  if (!c) return false;
  float sx = c->sizeX, sy = c->sizeY;
  if (!matrix.IsIdentity()) {
    sx = std::hypot(c->sizeX * matrix.m00, c->sizeX * matrix.m01);
    sy = std::hypot(c->sizeY * matrix.m10, c->sizeY * matrix.m11);
  }
  if (x) *x = sx;
  if (y) *y = sy;
  return true;
}

bool CTextObject::HitTestChar(float x, float y, int mode, int* index) const {
  if (index) *index = -1;
  if (!ToTextUnits(matrix, x, y)) return false;
  for (int k = 0; k < chars.GetSize(); ++k) {
    const CBoxChar* c = chars.CharAt(k);
    if (!c || !BoxContains(c->box, x, y)) continue;
    const bool selected = c->IsSelected() != 0;
    if ((mode == 0 && selected) || (mode == 1 && !selected)) continue;
    if (index) *index = k;
    return true;
  }
  return false;
}

void CTextObject::SetCharColor(int first, int last, std::uint32_t color, bool invalidate,
                               CViewServices* view) {
  first = std::max(first, 0);
  last = std::min(last, chars.GetSize() - 1);
  for (int k = first; k <= last; ++k) {
    CBoxChar* c = chars.CharAt(k);
    if (!c || c->color == color) continue;
    c->color = color;
    if (invalidate) InvalidateCharBox(view ? view : GetActiveView(), c);
  }
}

void CTextObject::SetCharFlagsRange(int first, int last, std::uint16_t value, std::uint16_t mask,
                                    CViewServices* view) {
  CViewServices* v = view ? view : GetActiveView();
  first = std::max(first, 0);
  last = std::min(last, chars.GetSize() - 1);
  for (int k = first; k <= last; ++k) {
    CBoxChar* c = chars.CharAt(k);
    if (!c) continue;
    if (v && v->GetUndoRecordDepth() != 0) AppendUndo(v, std::make_unique<CUndoItemFlags>(c));
    c->flags = std::uint16_t((c->flags & ~mask) | value);
  }
}

std::unique_ptr<CPathObject> CTextObject::MakeBoxOutline() {
  if (!arrange) return nullptr;
  std::unique_ptr<CPathObject> path = arrange->MakeBoxOutline();
  if (path && !matrix.IsIdentity()) {
    path->Transform(matrix);
    path->ApplyTransform();
  }
  return path;
}

std::string CTextObject::GetText() const { return chars.GetText(); }
void CTextObject::AppendTextTo(std::string& text) const { chars.AppendTextTo(text); }
void CTextObject::CollectText(std::vector<std::string>& texts) { texts.push_back(GetText()); }
// The clipboard's plain text: the characters only, no separator after them.
void CTextObject::AppendPlainText(std::string& text) { chars.ExtractText(text); }

// --- Slots ------------------------------------------------------------------

void CTextObject::ReplaceFont(std::uint16_t oldSource, int oldIndex, std::uint16_t newSource,
                              int newIndex) {
  for (CBoxItem* item : chars.Items()) {
    if (!item->IsChar()) continue;
    auto* c = static_cast<CBoxChar*>(item);
    // A character whose font the check found (and remapped) keeps it.
    if (c->fontState == 1) continue;
    if (c->FontSource() != (oldSource & 0x0FFF) || c->fontId != std::uint16_t(oldIndex)) continue;
    c->kind = std::uint16_t((c->kind & 0xF000) | (newSource & 0x0FFF));
    c->fontId = std::uint16_t(newIndex);
    c->advanceRatio = 0.0f;
    c->DropGlyph();
  }
}

void CTextObject::ListUsedFonts(const CLanguage* fontTable, CListBoxServices* list) {
  CGlyphSource& source = GetGlyphSource();
  bool haveLast = false;
  std::uint8_t lastLang = 0, lastType = 0;
  std::uint16_t lastId = 0;
  bool lastNamed = false;
  int lastFound = -1;
  std::string name;
  for (CBoxItem* item : chars.Items()) {
    if (!item->IsChar()) continue;
    auto* c = static_cast<CBoxChar*>(item);
    // A remapped font id indexes the installed fonts, no longer the table.
    if (c->fontState == 1) continue;
    const std::uint8_t lang = c->LanguageId(), type = c->FontType();
    const std::uint16_t id = c->fontId;
    if (!haveLast || lang != lastLang || type != lastType || id != lastId) {
      name.clear();
      lastNamed = source.GetTableFontName(fontTable, lang, type, id, name);
      // A name holds no byte past its terminator.
      name = std::string(name.c_str());
      lastFound = lastNamed ? source.FindInstalledFont(lang, type, name) : -1;
      haveLast = true;
      lastLang = lang;
      lastType = type;
      lastId = id;
    }
    if (!lastNamed) continue;
    if (lastFound >= 0) {
      if (c->fontId != std::uint16_t(lastFound)) {
        c->fontId = std::uint16_t(lastFound);
        c->DropGlyph();
      }
      c->fontState = 1;
      continue;
    }
    c->fontState = 2;
    if (!list) continue;
    char line[160];
    std::snprintf(line, sizeof line, "%-40s  -[%d,%d,%d] -{0,0}", name.c_str(), int(lang),
                  int(type), int(id));
    if (list->FindStringExact(line) < 0) list->AddString(line);
  }
}

void CTextObject::RecalcBounds() {
  bool any = false;
  CFRect page, own;
  for (CBoxItem* item : chars.Items()) {
    if (!item->IsChar()) continue;
    const CFRect& b = static_cast<CBoxChar*>(item)->box;
    if (b.top == b.bottom) continue;
    CFRect t = b;
    matrix.TransformRectBounds(t);
    if (!any) {
      page = t;
      own = b;
      any = true;
      continue;
    }
    page = CFRect(std::min(page.left, t.left), std::min(page.top, t.top),
                  std::max(page.right, t.right), std::max(page.bottom, t.bottom));
    own = CFRect(std::min(own.left, b.left), std::min(own.top, b.top),
                 std::max(own.right, b.right), std::max(own.bottom, b.bottom));
  }
  if (!any) return;
  bounds = page;
  layoutRect = page;
  if (arrange) arrange->SetRect(own.left, own.top, own.right, own.bottom);
}

int CTextObject::IsEmpty() {
  for (CBoxItem* item : chars.Items())
    if (item->IsChar()) return 0;
  return 1;
}

void CTextObject::SetFlags(CViewServices* view, std::uint16_t bits, std::uint16_t mask) {
  CGraphObject::SetFlags(view, bits, mask);
  if (!(mask & OBJF_FILLED)) return;
  const std::uint16_t value = (bits & OBJF_FILLED) ? BOXF_FILLED : 0;
  int first = 0, last = chars.GetSize() - 1;
  if (editMode == ID_TOOL_TEXT) {
    if (!chars.FindFirst(&first)) return;
    chars.FindLast(&last);
  }
  SetCharFlagsRange(first, last, value, BOXF_FILLED, view);
}

std::unique_ptr<CMatrix3> CTextObject::CharMatrix(int index, const CMatrix3* after) const {
  CMatrix3 m;
  return CharMatrixInto(index, after, m) ? std::make_unique<CMatrix3>(m) : nullptr;
}

bool CTextObject::CharMatrixInto(int index, const CMatrix3* after, CMatrix3& m) const {
  if (!arrange || !arrange->CharMatrixAt(index, m)) return false;
  m.Multiply(matrix);
  if (after) m.Multiply(*after);
  return true;
}

template <class Shown>
void CTextObject::FetchAhead(const Shown& shown) {
  // The glyphs the characters shown lack, from fonts that can be asked from
  // several threads: one fetch for each glyph, side by side; later
  // characters of a glyph then take the one fetched. A missing glyph is left
  // for the drawing to ask for again and tell.
  constexpr std::size_t kFew = 8;     // glyphs: fewer are fetched as they are drawn
  constexpr std::size_t kBatch = 32;  // glyphs a task
  CGlyphSource& source = GetGlyphSource();
  // The characters lacking a glyph by what names it, in their order: the
  // first of each glyph fetches it.
  struct Wanting {
    std::uint64_t key;
    int k;
    CBoxChar* c;
  };
  std::vector<Wanting> wanting;
  for (const auto& [k, c] : shown) {
    if (c->CachedGlyph() || !c->IsDoubleByte() || !source.FetchesSideBySide(c->FontType())) continue;
    wanting.push_back({c->GlyphKey(), k, c});
  }
  if (wanting.size() < kFew) return;
  std::sort(wanting.begin(), wanting.end(),
            [](const Wanting& a, const Wanting& b) { return a.key != b.key ? a.key < b.key : a.k < b.k; });
  std::vector<std::pair<CBoxChar*, CBoxChar*>> later;  // a character, the first of its glyph
  std::vector<CBoxChar*> fetch;
  for (std::size_t i = 0; i < wanting.size(); ++i) {
    if (i > 0 && wanting[i].key == wanting[i - 1].key)
      later.emplace_back(wanting[i].c, fetch.back());
    else
      fetch.push_back(wanting[i].c);
  }
  if (fetch.size() < kFew) return;
  plat::TaskGroup fetches;
  for (std::size_t i = 0; i < fetch.size(); i += kBatch) {
    fetches.Run([&fetch, i, n = std::min(kBatch, fetch.size() - i)] {
      QuietGlyphFetches quiet;
      plat::Font::OwnFaces faces;
      for (std::size_t j = i; j < i + n; ++j) fetch[j]->LoadGlyph();
    });
  }
  fetches.Wait();
  for (auto& [c, f] : later) c->ShareFontGlyph(*f);
}

void CTextObject::Draw(plat::DC* dc, const CMatrix3* viewMatrix, const CFRect* visible) {
  if (!dc || !arrange) return;
  // Many fresh strokes (a first drawing, a zoom) are made side by side, the
  // glyphs fetched ahead; the drawing then sets them in order.
  constexpr int kAhead = 32;  // characters at least
  const bool sideBySide = chars.GetSize() >= kAhead && plat::PoolThreads() > 0 && !dc->IsRecording();
  // The threads started before the arrays below grow, so that the large
  // ones come from the heap: a mapping given back while the threads run
  // interrupts every processor they are on.
  if (sideBySide) plat::StartPool();
  const bool alongPath = arrange->GetKind() == ARR_PATH;
  // The glyphs fetched in this drawing, by what names them: a character of
  // the same glyph takes the one fetched (as a fetch now would give it).
  KeyTable<const CBoxChar*> fetched;
  // The character at k (a character) where it is in sight; null otherwise.
  const bool transformed = !matrix.IsIdentity();
  auto shown = [&](int k) -> CBoxChar* {
    CBoxChar* c = static_cast<CBoxChar*>(chars.Items()[std::size_t(k)]);
    if (!visible) return c;
    const float reach = GlyphReach(*c);
    CFRect b(c->box.left - reach, c->box.top - reach, c->box.right + reach, c->box.bottom + reach);
    if (transformed) matrix.TransformRectBounds(b);
    return visible->left <= b.right && b.left <= visible->right && b.top <= visible->bottom &&
                   visible->top <= b.bottom
               ? c
               : nullptr;
  };
  // The matrices found by a look ahead over the characters, for the drawing.
  std::vector<CMatrix3> matrices;
  std::vector<std::uint8_t> placed;  // 1: matrices[i] holds that of inSight[i]
  // The characters in sight, found once for every pass below.
  std::vector<std::pair<int, CBoxChar*>> inSight;
  std::size_t lacking = 0;  // characters with a glyph to fetch
  const std::vector<CBoxItem*>& items = chars.Items();
  // Items are read a few ahead (each its own allocation, seldom cached).
  auto ask = [](const void* p) {
    __builtin_prefetch(p);
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(p) + 64));
  };
  constexpr std::size_t kAsk = 16;  // items ahead
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (k + kAsk < items.size() && items[k + kAsk]) ask(items[k + kAsk]);
    if (items[k] && items[k]->IsChar())
      if (CBoxChar* c = shown(int(k))) {
        inSight.emplace_back(int(k), c);
        lacking += !c->CachedGlyph() && c->IsDoubleByte();
      }
  }
  // Each character of inSight[from, to) drawn (placed), in order: `use`
  // with its place in inSight, the character and its matrix, its glyph
  // shared where one of the same was fetched.
  auto eachChar = [&](std::size_t from, std::size_t to, auto&& use) {
    constexpr std::size_t kFar = 6, kNear = 2;  // characters ahead
    for (std::size_t i = from; i < to; ++i) {
      const auto [k, c] = inSight[i];
      if (i + kAsk < to) ask(inSight[i + kAsk].second);
      if (i + kFar < to) inSight[i + kFar].second->PrefetchDraw(0);
      if (i + kNear < to) inSight[i + kNear].second->PrefetchDraw(1);
      CMatrix3 m;
      if (!placed.empty() && placed[i]) {
        m = matrices[i];
      } else {
        if (!CharMatrixInto(k, viewMatrix, m)) continue;
        if (!matrices.empty()) {
          matrices[i] = m;
          placed[i] = 1;
        }
      }
      ZeroAngle keep(c, alongPath);
      const bool had = c->CachedGlyph() != nullptr;
      if (!had && c->IsDoubleByte() && !fetched.empty()) {
        if (const CBoxChar* f = fetched.Find(c->GlyphKey())) c->ShareFontGlyph(*f);
      }
      use(i, c, m);
      if (!had && c->HasFontGlyph()) fetched.Add(c->GlyphKey(), c, std::size_t(chars.GetSize()));
    }
  };
  // What was found ahead for inSight[i]: its kind, and what to draw.
  std::vector<CBoxChar::Ahead> found;
  std::vector<CBoxChar::PendingStroke> pending;
  // One pen for each run of characters of a colour, not one for each.
  plat::HPEN held = nullptr, oldPen = nullptr;
  std::uint32_t heldColor = 0;
  auto drawOne = [&](std::size_t i, CBoxChar* c, const CMatrix3& m) {
    const CBoxChar::Ahead a = found.empty() ? CBoxChar::Ahead::kLeft : found[i];
    if (a == CBoxChar::Ahead::kNothing) {
      // Not asked for again: as Draw without a glyph.
      c->flags = std::uint16_t(c->flags & ~BOXF_MOVED);
      return;
    }
    if (!held || heldColor != c->color) {
      if (plat::HPEN pen = ThePaletteStore().CreateColorPen(c->color, plat::PS_SOLID, 1)) {
        plat::HPEN prev = dc->SelectObject(pen);
        if (held)
          plat::DeleteObject(held);
        else
          oldPen = prev;
        held = pen;
        heldColor = c->color;
      }
    }
    if (a == CBoxChar::Ahead::kLeft)
      c->Draw(dc, &m);
    else
      c->DrawAhead(dc, pending[i]);
  };
  constexpr std::size_t kBatch = 64;  // strokes a task
  const std::size_t n = inSight.size();
  // The strokes of all characters in sight made: the glyphs the fonts give
  // side by side fetched by tasks, one for each thread, each taking a run of
  // glyphs at a time, fetching them, then stroking their characters (the
  // glyphs' records still in its processor's cache); the others' fresh
  // strokes sent in batches as they are found. The stroke rooms are made in
  // order here: the drawing reads them in order.
  auto firstDrawing = [&] {
    struct Wanting {
      std::uint64_t key;
      std::size_t i;
    };
    std::vector<Wanting> wanting;
    CGlyphSource& source = GetGlyphSource();
    plat::TaskGroup strokes;
    std::vector<CBoxChar::PendingStroke> batch;
    auto send = [&] { SendStrokes(strokes, dc, batch); };
    try {
      eachChar(0, n, [&](std::size_t i, CBoxChar* c, const CMatrix3& m) {
        if (!c->CachedGlyph() && c->IsDoubleByte() && source.FetchesSideBySide(c->FontType())) {
          wanting.push_back({c->GlyphKey(), i});
          c->MakeKeptRoom();
          return;
        }
        CBoxChar::PendingStroke& p = pending[i];
        const CBoxChar::Ahead a = c->StrokeAhead(*dc, &m, &p);
        found[i] = a;
        if (a != CBoxChar::Ahead::kStroke) return;
        batch.push_back(p);
        if (batch.size() == kBatch) send();
      });
      if (!batch.empty()) send();
      // The characters by glyph, the glyphs in the order of their first
      // characters, each glyph's characters in order: its first fetches it.
      // Found through a table of the glyphs' keys, without sorting.
      std::vector<std::uint32_t> glyphOf(wanting.size());
      std::vector<std::uint32_t> glyphs;  // each glyph's count, then where its characters start in `order`
      {
        KeyTable<std::uint32_t> table;  // glyph + 1
        for (std::size_t w = 0; w < wanting.size(); ++w) {
          const std::uint32_t fresh = std::uint32_t(glyphs.size() + 1);
          const std::uint32_t g = table.Add(wanting[w].key, fresh, wanting.size());
          if (g == fresh) glyphs.push_back(0);
          glyphOf[w] = g - 1;
          ++glyphs[glyphOf[w]];
        }
      }
      const std::size_t count = glyphs.size();
      std::uint32_t total = 0;
      for (std::uint32_t& g : glyphs) total += std::exchange(g, total);
      glyphs.push_back(total);
      std::vector<std::size_t> order(wanting.size());  // places in inSight
      {
        std::vector<std::uint32_t> next(glyphs.begin(), glyphs.end() - 1);
        for (std::size_t w = 0; w < wanting.size(); ++w) order[next[glyphOf[w]]++] = wanting[w].i;
      }
      // A glyph fetched, shared with its other characters, their strokes
      // made; a missing glyph is left for the drawing to ask for again and
      // tell.
      auto fetch = [&](std::size_t g) {
        CBoxChar* first = inSight[order[glyphs[g]]].second;
        if (!first->LoadGlyph()) return;
        for (std::size_t w = glyphs[g] + 1; w < glyphs[g + 1]; ++w) inSight[order[w]].second->ShareFontGlyph(*first);
      };
      auto stroke = [&](std::size_t g, plat::DC& keeper) {
        for (std::size_t w = glyphs[g]; w < glyphs[g + 1]; ++w) {
          const std::size_t i = order[w];
          CBoxChar* c = inSight[i].second;
          if (!c->CachedGlyph()) continue;
          ZeroAngle keep(c, alongPath);
          const CBoxChar::Ahead a = c->StrokeAhead(*dc, &matrices[i], &pending[i]);
          found[i] = a;
          if (a == CBoxChar::Ahead::kStroke) CBoxChar::MakeStroke(keeper, pending[i]);
        }
      };
      // Each task has its own share of runs of glyphs, taken in order; a
      // task done with its share takes from the others'. The tasks start
      // apart, not on neighbouring glyphs, and a thread takes the share of
      // its place in the pool, the same in each drawing: like glyphs in a
      // like order go to the thread (and the processor it keeps to) whose
      // caches and heap the last such drawing left warm.
      constexpr std::size_t kTake = 16;  // glyphs at a time
      const std::size_t runs = (count + kTake - 1) / kTake;
      const std::size_t tasks = std::min<std::size_t>(plat::PoolThreads() + 1, runs);
      struct alignas(64) Share {
        std::atomic<std::size_t> next{0};  // the next run
        std::size_t end = 0;
      };
      std::vector<Share> shares(tasks);
      for (std::size_t t = 0; t < tasks; ++t) {
        shares[t].next.store(runs * t / tasks, std::memory_order_relaxed);
        shares[t].end = runs * (t + 1) / tasks;
      }
      auto work = [&] {
        QuietGlyphFetches quiet;
        plat::Font::OwnFaces faces;
        plat::DC keeper(*dc, plat::DC::KeepOnly{});
        const std::size_t home = plat::PoolThreadPlace() % tasks;
        for (std::size_t k = 0; k < tasks; ++k) {
          Share& share = shares[(home + k) % tasks];
          for (std::size_t run; (run = share.next.fetch_add(1, std::memory_order_relaxed)) < share.end;) {
            const std::size_t from = run * kTake, to = std::min(from + kTake, count);
            for (std::size_t g = from; g < to; ++g) fetch(g);
            for (std::size_t g = from; g < to; ++g) stroke(g, keeper);
          }
        }
      };
      // A group of their own, after all they use: left by an exception
      // (a task not taken), it waits for those taken before that goes.
      plat::TaskGroup side;
      for (std::size_t t = 0; t < tasks; ++t) side.Run(work);
      side.Wait();
      strokes.Wait();
    } catch (...) {
      strokes.Wait();
      throw;
    }
  };
  if (sideBySide) {
    found.assign(n, CBoxChar::Ahead::kLeft);
    pending.resize(n);
    matrices.resize(n);
    placed.assign(n, 0);
    std::size_t drawn = 0;  // characters drawn before the windows below
    if (2 * lacking > n) {
      // Most glyphs to fetch (a first drawing): each fetched by the thread
      // that strokes its characters, then all drawn in order.
      firstDrawing();
      eachChar(0, n, drawOne);
      drawn = n;
    } else if (lacking) {
      FetchAhead(inSight);
    }
    std::size_t queued = 0;
    // The strokes of inSight[from, to) handed to the group.
    auto ahead = [&](plat::TaskGroup& strokes, std::size_t from, std::size_t to) {
      std::vector<CBoxChar::PendingStroke> batch;
      auto send = [&] { SendStrokes(strokes, dc, batch); };
      eachChar(from, to, [&](std::size_t i, CBoxChar* c, const CMatrix3& m) {
        CBoxChar::PendingStroke& p = pending[i];
        const CBoxChar::Ahead a = c->StrokeAhead(*dc, &m, &p);
        found[i] = a;
        if (a != CBoxChar::Ahead::kStroke) return;
        ++queued;
        batch.push_back(p);
        if (batch.size() == kBatch) send();
      });
      if (!batch.empty()) send();
    };
    // The strokes of inSight[from, to) made; where most are made afresh (a
    // zoom, a first drawing), those of the rest too, side by side. Returns
    // where the strokes made end.
    auto made = [&](std::size_t from, std::size_t to) {
      plat::TaskGroup strokes;
      try {
        const std::size_t before = queued;
        ahead(strokes, from, to);
        if (2 * (queued - before) > to - from) {
          ahead(strokes, to, n);
          to = n;
        }
      } catch (...) {
        strokes.Wait();
        throw;
      }
      strokes.Wait();
      return to;
    };
    // Otherwise (a scroll, a repaint: most strokes kept) by windows, whose
    // characters stay cached from the look ahead to the drawing.
    constexpr std::size_t kWindow = 256;  // characters
    for (std::size_t from = drawn; from < n;) {
      const std::size_t to = made(from, std::min(n, from + kWindow));
      eachChar(from, to, drawOne);
      from = to;
    }
  } else {
    eachChar(0, n, drawOne);
  }
  if (held) {
    dc->SelectObject(oldPen);
    plat::DeleteObject(held);
  }
}

CFRect CTextObject::GetPaintBounds() {
  if (paintReach_ < 0.0f) {
    float reach = 0.0f;
    for (CBoxItem* item : chars.Items())
      if (item->IsChar()) reach = std::max(reach, GlyphReach(*static_cast<CBoxChar*>(item)));
    paintReach_ = reach;
  }
  CFRect b = CGraphObject::GetPaintBounds();
  // Text units to page units by the matrix's longer axis.
  const float r = paintReach_ * std::max(std::hypot(matrix.m00, matrix.m01), std::hypot(matrix.m10, matrix.m11));
  if (!(r > 0.0f) || !std::isfinite(r)) return b;
  return CFRect(b.left - r, b.top - r, b.right + r, b.bottom + r);
}

void CTextObject::Print(plat::DC* dc, const CMatrix3* m, const PrintSettings*) {
  if (!dc || !arrange) return;
  for (int k = 0; k < chars.GetSize(); ++k) {
    CBoxChar* c = chars.CharAt(k);
    if (!c) continue;
    std::unique_ptr<CMatrix3> cm = CharMatrix(k, m);
    if (cm) c->Draw(dc, cm.get());
  }
}

int CTextObject::OnLButtonUpSelect(CViewServices* view, std::uint32_t fl, float x, float y) {
  const bool moved = ObjectDrag().moved != 0;
  const int r = CGraphObject::OnLButtonUpSelect(view, fl, x, y);
  if (moved) Relayout(view, -1);
  return r;
}

void CTextObject::DrawXorOutline(plat::DC* dc, const CMatrix3* m) {
  if (arrange) arrange->DrawHandles(dc, m);
}

void CTextObject::DrawHandleDragXor(CViewServices* view, int, float, float) {
  if (!view || !arrange) return;
  if (plat::DC* dc = view->GetDC()) {
    arrange->DrawHandles(dc, view->GetViewMatrix());
    view->ReleaseDC(dc);
  }
}

void CTextObject::MoveHandle(CViewServices*, int handle, float x, float y) {
  if (!arrange || !ToTextUnits(matrix, x, y)) return;
  CFPoint p{x, y};
  arrange->MoveHandle(MK_LBUTTON, handle, x, y, &p);
}

int CTextObject::HitTestHandle(CViewServices* view, float x, float y, int* index) {
  return arrange ? arrange->HitTestHandle(view, x, y, index) : 0;
}

int CTextObject::HitTest(CViewServices*, float x, float y) {
  const CFRect b = bounds;
  if (x < std::min(b.left, b.right) || x > std::max(b.left, b.right) ||
      y < std::min(b.top, b.bottom) || y > std::max(b.top, b.bottom))
    return 0;
  return HitTestChar(x, y, 2, nullptr) ? 1 : 0;
}

void CTextObject::Offset(float dx, float dy) {
  CGraphObject::Offset(dx, dy);
  if (matrix.IsIdentity()) {
    for (CBoxItem* item : chars.Items())
      if (item->IsChar()) static_cast<CBoxChar*>(item)->Offset(dx, dy);
    if (arrange) arrange->OffsetBy(dx, dy);
  } else {
    matrix.m20 += dx;
    matrix.m21 += dy;
  }
}

void CTextObject::SetRect(float left, float top, float right, float bottom) {
  ScaleToRect(left, top, right, bottom);
  bounds = CFRect(left, top, right, bottom);
}

void CTextObject::Transform(const CMatrix3& m) {
  matrix.Multiply(m);
  RecalcBounds();
}

CPathPointList* CTextObject::MakeOutline(const CMatrix3* m, int) {
  if (!arrange) return nullptr;
  OutlineCollector out(std::size_t(std::max(chars.GetSize(), 0)));
  for (int k = 0; k < chars.GetSize(); ++k) {
    CBoxChar* c = chars.CharAt(k);
    if (!c) continue;
    std::unique_ptr<CMatrix3> cm = CharMatrix(k, m);
    if (!cm) continue;
    std::unique_ptr<CPathPointList> fresh;
    CPathPointList under;
    if (const CPathPointList* raw = c->GlyphUnder(cm.get(), fresh, &under))
      out.Add(*raw, under, std::move(fresh));
  }
  return out.Finish();
}

std::unique_ptr<CGraphObject> CTextObject::ConvertToPath(int colorFilter) {
  if (!arrange) return nullptr;
  const bool alongPath = arrange->GetKind() == ARR_PATH;
  auto group = std::make_unique<CGroupObject>();
  for (int k = 0; k < chars.GetSize(); ++k) {
    CBoxChar* c = chars.CharAt(k);
    if (!c || (colorFilter != -1 && c->color != std::uint32_t(colorFilter))) continue;
    std::unique_ptr<CMatrix3> cm = CharMatrix(k, nullptr);
    if (!cm) continue;
    std::unique_ptr<CPathPointList> o;
    {
      ZeroAngle keep(c, alongPath);
      o = c->GetGlyphOutline(cm.get());
    }
    if (!o) continue;
    o->ApplyTransform();
    auto path = std::make_unique<CPathObject>();
    path->count = o->count;
    path->points = o->DetachPoints();
    path->capacity = std::max<std::int32_t>(0, std::int32_t(path->BlockRecords()) - 2);
    path->bounds = o->bounds;
    path->color = c->color;
    if (c->flags & BOXF_FILLED) path->flags |= OBJF_FILLED;
    group->AddChild(std::move(path));
  }
  if (group->GetChildCount() == 0) return nullptr;
  if (group->GetChildCount() == 1) return group->children.Detach(0);
  return group;
}

void CTextObject::SetColorIndex(CViewServices* view, std::uint32_t color, int redraw) {
  SetCharColor(0, chars.GetSize() - 1, color, redraw != 0, view);
}

void CTextObject::AddColorToList(CListBoxServices* list) {
  if (!list) return;
  for (CBoxItem* item : chars.Items()) {
    if (!item->IsChar()) continue;
    auto* c = static_cast<CBoxChar*>(item);
    if (c->code == 13 || c->code == 32) continue;
    const std::string text = std::to_string(c->color);
    if (list->FindStringExact(text) < 0) list->AddString(text);
  }
}

void CTextObject::Relayout(CViewServices* view, int fromIndex) {
  const bool shown = caretShown != 0;
  HideCaret(view);
  const int start = fromIndex >= 0 ? fromIndex : pendingLayoutStart >= 0 ? pendingLayoutStart : 0;
  pendingLayoutStart = -1;
  paintReach_ = -1.0f;
  if (!arrange) return;
  arrange->Layout(start);
  bool any = false;
  CFRect u;
  for (CBoxItem* item : chars.Items()) {
    if (!item->IsChar()) continue;
    auto* c = static_cast<CBoxChar*>(item);
    if (c->IsReturn()) continue;
    if (c->flags & BOXF_MOVED) {
      const CFRect was = c->box;
      arrange->PlaceChar(c);
      InvalidateCharBox(view, c, &was);
      c->flags = std::uint16_t(c->flags & ~BOXF_MOVED);
    }
    const CFRect& b = c->box;
    if (!any) {
      u = b;
      any = true;
    } else {
      u = CFRect(std::min(u.left, b.left), std::min(u.top, b.top), std::max(u.right, b.right),
                 std::max(u.bottom, b.bottom));
    }
  }
  if (any) {
    matrix.TransformRectBounds(u);
    bounds = u;
  }
  if (shown) MoveCaret(view, caretIndex, int(caretSide));
}

std::uint32_t CTextObject::GetPropertyDialogId() {
  return arrange ? arrange->GetPageId() : CGraphObject::GetPropertyDialogId();
}

void CTextObject::SetPropertyTitle(CWindowServices* prop) {
  if (arrange)
    arrange->SetPageTitle(prop);
  else
    CGraphObject::SetPropertyTitle(prop);
}

CWindowServices* CTextObject::CreatePropertyPanel(CWindowServices* parent) {
  return arrange ? arrange->CreatePage(parent) : CGraphObject::CreatePropertyPanel(parent);
}

void CTextObject::FillPropertyPanel(CWindowServices* prop) {
  if (arrange) arrange->FillPage(prop);
}

int CTextObject::ApplyPropertyPanel(CWindowServices* panel) {
  if (!arrange) return 0;
  const int changed = arrange->ReadPage(panel);
  Relayout(GetActiveView(), -1);
  return changed;
}
