// The straight arrangement: lines left to right (kind 0) or right to left
// (1), columns placed rightwards (2) or leftwards (3).
#include <algorithm>
#include <cmath>
#include <vector>

#include "model/pathobject.h"
#include "model/services.h"
#include "model/shapebuilders.h"
#include "platform/bytes.h"
#include "platform/dc.h"
#include "text/arrange.h"
#include "text/boxarray.h"
#include "text/textattr.h"

namespace {

// Width of a character's cell across a column.
float CellWidth(const CBoxChar* c) { return c->code >= 256 ? c->sizeX : c->sizeY; }

// Advance of a placed character along its column.
float ColumnAdvance(const CBoxChar* c) {
  // Codes of 256 and above stand upright in a column and advance by their height, while smaller
  // codes are drawn turned a quarter, so their width becomes the advance; both are scaled by
  // advanceRatio.
  return c->code >= 256 ? c->sizeY * c->advanceRatio : c->sizeX * c->advanceRatio;
}

// Bit 0x20 marks an indent code and BOXC_CLOSE tells a closing one from an opening one; Layout and
// LayoutLine use these to push and pop the indent stack.
bool IsIndentOpen(const CBoxCode* c) { return (c->code & 0x20) && !(c->code & BOXC_CLOSE); }
bool IsIndentClose(const CBoxCode* c) { return (c->code & 0x20) && (c->code & BOXC_CLOSE); }

// pos is where the first character after the indent's opening code was placed along the line; set
// stays false until such a character arrives, and only set entries move a line's start.
struct Indent {
  float pos = 0.0f;
  bool set = false;
};

// Code 16 only sets bit 16 of mode; every other code changes the attributes through its own
// ApplyTo.
void ApplyRunning(const CBoxCode* c, CTextAttr& attr) {
  if (c->code == 16)
    attr.mode = std::uint16_t(attr.mode | 16);
  else
    c->ApplyTo(attr);
}

}  // namespace

// What a line needs of the lines before it.
struct LineState {
  CTextAttr attr;
  // Stays true until LayoutLine places a line, so Layout can tell that no line was laid out and
  // the frame must keep its size.
  bool firstLine = true;
  float prevLine = 0.0f;   // baseline, or column x
  float prevWidth = 0.0f;  // width of the previous column
  // Open indents, innermost last; LayoutLine starts a line at the innermost entry whose position
  // is set.
  std::vector<Indent> indents;
};

CLineArrange::CLineArrange(float ax1, float ay1, float ax2, float ay2, CMatrix3* m, CBoxArray* a)
    : x1(ax1), y1(ay1), x2(ax2), y2(ay2) {
  matrix = m;
  items = a;
}

// The tag byte '1' to '4' gives kind 0 to 3, so '3' yields kind 2; byte 5 is not read. Returns
// null when the buffer is null or shorter than kRecordSize, the tag is out of range, or the stored
// length is below kRecordSize or beyond available.
std::unique_ptr<CLineArrange> CLineArrange::FromRecord(const std::uint8_t* rec,
                                                       std::size_t available) {
  if (!rec || available < kRecordSize || rec[0] < '1' || rec[0] > '4') return nullptr;
  const std::uint32_t length = plat::GetU32(rec + 1);
  if (length < kRecordSize || length > available) return nullptr;
  auto a = std::make_unique<CLineArrange>();
  a->kind = std::uint8_t(rec[0] - '1');
  a->x1 = plat::GetF32(rec + 6);
  a->y1 = plat::GetF32(rec + 10);
  a->x2 = plat::GetF32(rec + 14);
  a->y2 = plat::GetF32(rec + 18);
  return a;
}

// Allocates 32 bytes but reports kRecordSize. On allocation failure returns 0 and leaves *out as
// 0; with a null out the buffer is freed and only the size is returned.
std::uint32_t CLineArrange::WriteRecord(plat::HGLOBAL* out) {
  if (out) *out = 0;
  plat::HGLOBAL h = plat::GlobalAlloc(plat::GHND, 32);
  if (!h) return 0;
  {
    plat::GlobalLockGuard g(h);
    std::uint8_t* p = g.bytes();
    p[0] = std::uint8_t('1' + (kind & 3));
    plat::PutU32(p + 1, kRecordSize);
    p[5] = kind;
    plat::PutF32(p + 6, x1);
    plat::PutF32(p + 10, y1);
    plat::PutF32(p + 14, x2);
    plat::PutF32(p + 18, y2);
  }
  if (out)
    *out = h;
  else
    plat::GlobalFree(h);
  return kRecordSize;
}

// x is the start of the character along the line and y its baseline. Double-byte characters use
// the full sizeX, CR takes no width, space half of sizeX, others sizeX times advanceRatio.
// Example: kind 0 at (100, 50) with sizeX 20, ratio 0.6, sizeY 24 gives box (100, 26, 112, 50).
void CLineArrange::PlaceChar(CBoxChar* c) {
  if (!c || !c->IsChar()) return;
  const float ox = c->x, oy = c->y, sx = c->sizeX, sy = c->sizeY, r = c->advanceRatio;
  const bool db = c->code >= 256;
  const float w = db ? sx : c->code == 13 ? 0.0f : c->code == 32 ? sx / 2.0f : sx * r;
  switch (kind) {
    case 0: c->box = CFRect(ox, oy - sy, ox + w, oy); break;
    // In kind 1 x is the right edge of the character, so the box extends leftwards.
    case 1: c->box = CFRect(ox - w, oy - sy, ox, oy); break;
    default:
      if (db)
        c->box = CFRect(ox, oy, ox + sx, oy + sy);
      else
        c->box = CFRect(ox, oy, ox + sy,
                        c->code == 13 ? oy : c->code == 32 ? oy + sx / 2.0f : oy + sx * r);
      break;
  }
}

namespace {

// Glyphs are defined in a 1024-unit square; the scale maps that square onto sizeX by sizeY. Kind 0
// anchors the square at the top of the cell and kind 1 first shifts it left by the advance,
// because x is then the right edge.
CMatrix3 LineCharMatrix(int kind, const CBoxChar& c) {
  const float a = c.sizeX / 1024.0f, d = c.sizeY / 1024.0f;
  switch (kind) {
    case 0: return CMatrix3(a, 0.0f, 0.0f, d, c.x, c.y - c.sizeY);
    case 1: return CMatrix3(a, 0.0f, 0.0f, d, c.x - c.sizeX * c.advanceRatio, c.y - c.sizeY);
    default: {
      if (c.code >= 256) return CMatrix3(a, 0.0f, 0.0f, d, c.x, c.y);
      CMatrix3 m(a, 0.0f, 0.0f, d, c.x, c.y - c.sizeY);
      // Small codes in columns are drawn turned a quarter by this rotation, matching PlaceChar's
      // swapped box.
      m.Multiply(CMatrix3(0.0f, 1.0f, -1.0f, 0.0f, c.x + c.y, c.y - c.x));
      return m;
    }
  }
}

}  // namespace

std::unique_ptr<CMatrix3> CLineArrange::GetCharMatrix(const CBoxChar* c) const {
  if (!c) return nullptr;
  return std::make_unique<CMatrix3>(LineCharMatrix(kind, *c));
}

// Fails when items is null or the index holds no character, such as a control code.
bool CLineArrange::CharMatrixAt(int index, CMatrix3& out) const {
  const CBoxChar* c = items ? items->CharAt(index) : nullptr;
  if (!c) return false;
  out = LineCharMatrix(kind, *c);
  return true;
}

// Horizontal kinds put both handles on the top edge; kind 2 puts them on the left edge and kind 3
// on the right edge, from y1 to y2.
void CLineArrange::GetHandlePoints(CFPoint& h1, CFPoint& h2) const {
  switch (kind) {
    case 2:
      h1 = {x1, y1};
      h2 = {x1, y2};
      break;
    case 3:
      h1 = {x2, y1};
      h2 = {x2, y2};
      break;
    default:
      h1 = {x1, y1};
      h2 = {x2, y1};
      break;
  }
}

// Points pass through the arrangement's matrix and then the view matrix before truncation to
// device pixels.
void CLineArrange::DrawHandles(plat::DC* dc, const CMatrix3* viewMatrix) {
  if (!dc) return;
  CFPoint h[2];
  GetHandlePoints(h[0], h[1]);
  plat::POINT p[2];
  for (int i = 0; i < 2; ++i) {
    if (matrix) matrix->TransformPoint(h[i]);
    if (viewMatrix) viewMatrix->TransformPoint(h[i]);
    p[i] = plat::POINT{TruncToLong(h[i].x), TruncToLong(h[i].y)};
  }
  // NOT-XOR drawing means a second call with the same points erases the handles.
  const int oldRop = dc->SetROP2(plat::R2_NOTXORPEN);
  plat::HPEN oldPen = SharedTools().handlePen ? dc->SelectObject(SharedTools().handlePen) : nullptr;
  plat::HBRUSH oldBrush =
      dc->SelectObject(static_cast<plat::HBRUSH>(plat::GetStockObject(plat::NULL_BRUSH)));
  for (const plat::POINT& q : p) dc->Rectangle(plat::MarkRect(q, 3));
  dc->MoveTo(p[0]);
  dc->LineTo(p[1]);
  dc->SelectObject(oldBrush);
  if (oldPen) dc->SelectObject(oldPen);
  dc->SetROP2(oldRop);
}

int CLineArrange::HitTestHandle(CViewServices* view, float x, float y, int* handle) {
  // Three pixels in document units, or three units when no view is given; points are compared
  // after the arrangement's matrix only, so x and y must be in that space.
  const double tol = 3.0 * (view ? view->GetUnitsPerPixel() : 1.0);
  CFPoint h[2];
  GetHandlePoints(h[0], h[1]);
  for (int i = 0; i < 2; ++i) {
    if (matrix) matrix->TransformPoint(h[i]);
    if (std::fabs(double(x) - h[i].x) <= tol && std::fabs(double(y) - h[i].y) <= tol) {
      // Handles are numbered 1 and 2, in the order GetHandlePoints returns them.
      if (handle) *handle = i + 1;
      return 1;
    }
  }
  return 0;
}

// Handle 1 moves the start edge and handle 2 the far edge, changing only y in column kinds and
// only x in line kinds; the other coordinate is ignored. Any other handle returns 0 and changes
// nothing.
int CLineArrange::MoveHandle(std::uint32_t, int handle, float a, float b, const CFPoint*) {
  const bool vertical = Vertical();
  if (handle == 1) {
    if (vertical)
      y1 = b;
    else
      x1 = a;
  } else if (handle == 2) {
    if (vertical)
      y2 = b;
    else
      x2 = a;
  } else {
    return 0;
  }
  return 1;
}

void CLineArrange::OffsetBy(float dx, float dy) {
  x1 += dx;
  x2 += dx;
  y1 += dy;
  y2 += dy;
}

void CLineArrange::SetRect(float a, float b, float c, float d) {
  x1 = a;
  y1 = b;
  x2 = c;
  y2 = d;
}

// Caret for text without characters, at the frame's starting corner: h long downwards for lines, w
// long across for columns, leftwards in kind 3.
void CLineArrange::GetDefaultCaret(CFPoint* p1, CFPoint* p2, float w, float h) {
  CFPoint a, b;
  switch (kind) {
    case 0: a = {x1, y1}; b = {x1, y1 + h}; break;
    case 1: a = {x2, y1}; b = {x2, y1 + h}; break;
    case 2: a = {x1, y1}; b = {x1 + w, y1}; break;
    default: a = {x2, y1}; b = {x2 - w, y1}; break;
  }
  if (p1) *p1 = a;
  if (p2) *p2 = b;
}

// Side 1 puts the caret before the character and side 0 after it. A negative index means before
// the first character, and an index past the end clamps to the last item. Returns the first end
// point.
CFPoint CLineArrange::GetCaretLine(int index, int side, CFPoint* p1, CFPoint* p2) {
  CFPoint a{x1, y1}, b{x1, y1};
  const int n = items ? items->GetSize() : 0;
  if (index < 0) {
    index = NextCharIndex(-1);
    side = 1;
  }
  if (index >= n) index = n - 1;
  if (index >= 0 && !items->CharAt(index)) {
    // A control item: before the next character, else after the previous one.
    const int next = NextCharIndex(index);
    if (next >= 0) {
      index = next;
      side = 1;
    } else {
      index = PrevCharIndex(index);
      side = 0;
    }
  }
  const CBoxChar* c = index >= 0 ? items->CharAt(index) : nullptr;
  if (!c) {
    GetDefaultCaret(&a, &b, 0.0f, 0.0f);
  } else if (!Vertical()) {
    const float adv = c->sizeX * c->advanceRatio;
    const bool lineEnd = side == 0 && (c->flags & BOXF_LINE_END);
    // After a line's last character the caret is shown at the start of the following line, below
    // the baseline, rather than past the end.
    if (lineEnd) {
      const float edge = kind == 0 ? x1 : x2;
      a = {edge, c->y};
      b = {edge, c->y + c->sizeY};
    } else {
      a = {c->x, c->y};
      b = {c->x, c->y - c->sizeY};
      if (side == 0) {
        const float dx = kind == 0 ? adv : -adv;
        a.x += dx;
        b.x += dx;
      }
    }
  } else {
    const float cell = CellWidth(c);
    const bool lineEnd = side == 0 && (c->flags & BOXF_LINE_END);
    if (lineEnd) {
      // After a column's last character the caret moves one cell into the next column, at its top.
      const float nx = kind == 2 ? c->x + cell : c->x - cell;
      a = {nx, y1};
      b = {nx + cell, y1};
    } else {
      a = {c->x, c->y};
      b = {c->x + cell, c->y};
      if (side == 0) {
        a.y += ColumnAdvance(c);
        b.y += ColumnAdvance(c);
      }
    }
  }
  if (p1) *p1 = a;
  if (p2) *p2 = b;
  return a;
}

// Maps the point back through the glyph and character matrices into the 1024-unit glyph square,
// then compares it with half the advance. Returns 1 (before) when there is no character or the
// matrix cannot be inverted; kind 1 reverses the test because its lines run leftwards.
int CLineArrange::SideAtPoint(int index, float x, float y) {
  const CBoxChar* c = items ? items->CharAt(index) : nullptr;
  if (!c) return 1;
  CMatrix3 m;
  if (std::unique_ptr<CMatrix3> g = c->GetGlyphMatrix(c->CachedGlyph())) m = *g;
  if (std::unique_ptr<CMatrix3> cm = GetCharMatrix(c)) m.Multiply(*cm);
  if (!m.IsInvertible()) return 1;
  std::unique_ptr<CMatrix3> inv = m.CreateInverse();
  CFPoint p{x, y};
  inv->TransformPoint(p);
  const bool db = c->code >= 256;
  const float half = db ? 512.0f : 512.0f * c->advanceRatio;
  switch (kind) {
    case 0: return p.x < half ? 1 : 0;
    case 1: return p.x >= half ? 1 : 0;
    // Upright column characters are measured along y in glyph space; turned ones along x, since
    // the rotation brings the column direction onto the glyph's x.
    default: return (db ? p.y : p.x) < half ? 1 : 0;
  }
}

int CLineArrange::CaretFromPoint(int index, float x, float y, CFPoint* p1, CFPoint* p2) {
  const int side = SideAtPoint(index, x, y);
  GetCaretLine(index, side, p1, p2);
  return side;
}

// --- Layout -----------------------------------------------------------------

int CLineArrange::LineFirstChar(int i) const {
  // Walks back to the nearest character flagged as a line end; the character after it starts the
  // line. Without one the line is the first.
  for (int k = PrevCharIndex(i); k >= 0; k = PrevCharIndex(k))
    if (items->CharAt(k)->flags & BOXF_LINE_END) return NextCharIndex(k);
  return NextCharIndex(-1);
}

int CLineArrange::LineLastChar(int i) const {
  int last = -1;
  // Starts at i when it is a character, else at the next one; returns -1 when no character
  // follows.
  for (int k = items->CharAt(i) ? i : NextCharIndex(i); k >= 0; k = NextCharIndex(k)) {
    last = k;
    if (items->CharAt(k)->flags & BOXF_LINE_END) break;
  }
  return last;
}

void CLineArrange::Layout(int from) {
  if (!items) return;
  const int n = items->GetSize();
  if (n == 0) return;
  // The clamp keeps from a valid index, so any value may be passed.
  from = std::clamp(from, 0, n - 1);

  // Start at the line holding the character before `from`, and one line
  // earlier when that line wrapped into it, so an edit can pull characters up.
  int c0 = PrevCharIndex(from);
  // With no character before from, the relayout begins at from itself or the first character after
  // it.
  if (c0 < 0) c0 = items->CharAt(from) ? from : NextCharIndex(from);
  int first = c0 >= 0 ? LineFirstChar(c0) : -1;
  if (first >= 0) {
    const int before = PrevCharIndex(first);
    // The previous line ended by wrapping rather than with a CR, so an edit here can pull
    // characters up onto it.
    if (before >= 0 && !items->CharAt(before)->IsReturn()) first = LineFirstChar(before);
  }
  const int lastBefore = first >= 0 ? PrevCharIndex(first) : -1;
  // Items after the last character of the preceding line, including codes in between, are laid out
  // again so their attributes and indents are applied.
  const int start = lastBefore >= 0 ? lastBefore + 1 : 0;

  LineState state;
  {
    std::unique_ptr<CTextAttr> running(GetRunningTextAttr(this, start, nullptr, nullptr));
    state.attr = *running;
  }
  // The preceding line seeds the cross position; kind 2 also needs the widest cell of that column,
  // because the next column starts after it.
  if (lastBefore >= 0) {
    const CBoxChar* prev = items->CharAt(lastBefore);
    state.firstLine = false;
    state.prevLine = Vertical() ? prev->x : prev->y;
    if (kind == 2) {
      float width = 0.0f;
      for (int k = LineFirstChar(lastBefore); k >= 0 && k <= lastBefore; k = NextCharIndex(k))
        width = std::max(width, CellWidth(items->CharAt(k)));
      state.prevWidth = width;
    }
  }
  // Replays the indent codes before start to rebuild the indent stack; each unset indent takes the
  // position of the first character placed after it.
  for (int k = 0; k < start; ++k) {
    const CBoxItem* item = items->GetAt(k);
    if (item->IsCode()) {
      const auto* c = static_cast<const CBoxCode*>(item);
      if (IsIndentOpen(c))
        state.indents.push_back(Indent{});
      else if (IsIndentClose(c) && !state.indents.empty())
        state.indents.pop_back();
      continue;
    }
    const auto* c = static_cast<const CBoxChar*>(item);
    for (Indent& in : state.indents)
      if (!in.set) in = Indent{Vertical() ? c->y : c->x, true};
  }

  // Each LayoutLine call consumes at least one item, since a line's first character is always
  // kept, so the loop ends.
  for (int k = start; k < n;) k = LayoutLine(k, state);
  if (state.firstLine) return;  // no line at all
  // The frame's cross edge is moved to the last line's position, growing or shrinking it to fit
  // the text.
  switch (kind) {
    case 2: x2 = state.prevLine; break;
    case 3: x1 = state.prevLine; break;
    default: y2 = state.prevLine; break;
  }
}

int CLineArrange::LayoutLine(int start, LineState& st) {
  const int n = items->GetSize();
  const bool vertical = Vertical();
  // Kind 1 lines advance towards smaller x; every other kind advances towards larger coordinates.
  const float dir = kind == 1 ? -1.0f : 1.0f;
  const bool fit = (flags & ARRF_FIT) != 0;

  // A line starts at x1, x2 in kind 1, or y1 in columns, unless an indent with a set position
  // overrides it.
  float lineBegin = kind == 1 ? x2 : vertical ? y1 : x1;
  for (auto it = st.indents.rbegin(); it != st.indents.rend(); ++it) {
    if (it->set) {
      lineBegin = it->pos;
      break;
    }
  }
  auto farEdge = [&] { return kind == 0 ? x2 : kind == 1 ? x1 : y2; };
  auto frameLength = [&] { return vertical ? y2 - y1 : x2 - x1; };

  std::vector<int> line;
  std::vector<float> advances;
  float pen = lineBegin;
  float height = 0.0f;
  bool wrapped = false;
  int k = start;
  for (; k < n; ++k) {
    CBoxItem* item = items->GetAt(k);
    if (item->IsCode()) {
      const auto* c = static_cast<const CBoxCode*>(item);
      ApplyRunning(c, st.attr);
      if (IsIndentOpen(c))
        st.indents.push_back(Indent{});
      else if (IsIndentClose(c) && !st.indents.empty())
        st.indents.pop_back();
      continue;
    }
    auto* c = static_cast<CBoxChar*>(item);
    // The line-end flag is cleared so a character that no longer ends a line after an edit loses
    // it.
    c->flags = std::uint16_t(c->flags & ~BOXF_LINE_END);
    const float advance = c->Measure(kind);
    // boxGap is left out before the first character and when fitting, since fitting computes its
    // own spacing.
    const float at = line.empty() || fit ? pen : pen + dir * st.attr.boxGap;
    if (!c->IsReturn()) {
      if (line.empty()) {
        // A character wider than the whole frame widens it; the first
        // character of a line always stays on it.
        if (advance > frameLength()) {
          switch (kind) {
            case 0: x2 = x1 + advance + 1.0f; break;
            case 1: x1 = x2 - advance; break;
            default: y2 = y1 + advance; break;
          }
        }
      } else {
        const bool beyond = dir > 0 ? at + advance > farEdge() : at - advance < farEdge();
        // Punctuation may hang past the far edge instead of starting a new line.
        if (beyond && !c->IsPunctuation()) {
          wrapped = true;
          break;
        }
      }
    }
    if (vertical)
      c->y = at;
    else
      c->x = at;
    pen = at + dir * advance;
    line.push_back(k);
    advances.push_back(advance);
    // Line thickness is the tallest sizeY for lines and the widest cell for columns.
    height = std::max(height, vertical ? CellWidth(c) : c->sizeY);
    for (Indent& in : st.indents)
      if (!in.set) in = Indent{at, true};
    // A CR stays on its line, ends it, and the next line starts after it.
    if (c->IsReturn()) {
      c->flags |= BOXF_LINE_END;
      ++k;
      break;
    }
  }
  // Only codes remained, so no line was placed and the state keeps its previous line.
  if (line.empty()) return k;
  // The flag marks the break for the next Layout, the caret code and MakeBoxOutline.
  if (wrapped) items->CharAt(line.back())->flags |= BOXF_LINE_END;

  // Characters of the line other than CR.
  std::vector<std::size_t> glyphs;
  for (std::size_t i = 0; i < line.size(); ++i)
    if (!items->CharAt(line[i])->IsReturn()) glyphs.push_back(i);
  auto along = [&](CBoxChar* c) -> float& { return vertical ? c->y : c->x; };

  if (fit && glyphs.size() >= 2) {
    float sum = 0.0f;
    for (std::size_t i : glyphs) sum += advances[i];
    // Spreads the free space evenly between glyphs. Example: span 0 to 100 with three advances of
    // 20 gives a gap of 20 and starts at 0, 40 and 80, so the last ends at 100.
    const float gap = ((farEdge() - lineBegin) * dir - sum) / float(glyphs.size() - 1);
    float p = lineBegin;
    for (std::size_t i = 0; i < line.size(); ++i) {
      CBoxChar* c = items->CharAt(line[i]);
      along(c) = p;
      if (!c->IsReturn()) p += dir * (advances[i] + gap);
    }
    // A closing CR stands right after the last character.
    CBoxChar* last = items->CharAt(line.back());
    if (last->IsReturn() && line.size() >= 2) {
      CBoxChar* before = items->CharAt(line[line.size() - 2]);
      along(last) = along(before) + dir * advances[line.size() - 2];
    }
  } else if (wrapped && !fit && GetAutoFill() && glyphs.size() >= 2) {
    CBoxChar* last = items->CharAt(line[glyphs.back()]);
    const float end = along(last) + dir * advances[glyphs.back()];
    const float d = (farEdge() - end) * dir / float(glyphs.size() - 1);
    for (std::size_t j = 1; j < glyphs.size(); ++j)
      along(items->CharAt(line[glyphs[j]])) += dir * d * float(j);
  }

  // Across the lines.
  float position;
  if (!vertical) {
    // Baselines go down in y: the first sits one line height below y1, later ones lineGap plus
    // this line's height below the previous one.
    position = st.firstLine ? y1 + height : st.prevLine + st.attr.lineGap + height;
  } else if (kind == 2) {
    // Kind 2 columns grow rightwards and x is each column's left edge; kind 3 columns grow
    // leftwards, each placed its own width and lineGap left of the previous one.
    position = st.firstLine ? x1 : st.prevLine + st.prevWidth + st.attr.lineGap;
  } else {
    position = st.firstLine ? x2 - height : st.prevLine - st.attr.lineGap - height;
  }
  for (int index : line) {
    CBoxChar* c = items->CharAt(index);
    if (vertical)
      c->x = position;
    else
      c->y = position;
    // BOXF_MOVED is set on every placed character of the line.
    c->flags |= BOXF_MOVED;
  }
  st.firstLine = false;
  st.prevLine = position;
  // Kept as the previous column's width for kind 2's next column.
  st.prevWidth = height;
  return k;
}

// --- Frame ------------------------------------------------------------------

bool CLineArrange::GetTextFrame(CFRect& frame) const {
  if (!items) return false;
  int last = -1;
  // minX takes the advance to the left of x because kind 1 characters extend leftwards from x.
  float maxX = -1e30f, minX = 1e30f, maxY = -1e30f;
  for (int k = 0; k < items->GetSize(); ++k) {
    const CBoxChar* c = items->CharAt(k);
    if (!c) continue;
    last = k;
    const float adv = c->sizeX * c->advanceRatio;
    if (!Vertical()) {
      maxX = std::max(maxX, c->x + adv);
      minX = std::min(minX, c->x - adv);
    } else {
      maxX = std::max(maxX, c->x + CellWidth(c));
      maxY = std::max(maxY, c->y + ColumnAdvance(c));
    }
  }
  // Returns false and leaves frame unchanged when there are no characters.
  if (last < 0) return false;
  const CBoxChar* lc = items->CharAt(last);
  frame = CFRect(x1, y1, x2, y2);
  switch (kind) {
    case 0:
      // Line kinds end the frame at the last character's baseline; column kinds end it at the
      // lowest character end.
      frame.bottom = lc->y;
      frame.right = maxX;
      break;
    case 1:
      frame.bottom = lc->y;
      frame.left = minX;
      break;
    case 2:
      frame.right = maxX;
      frame.bottom = maxY;
      break;
    default:
      frame.left = lc->x;
      frame.bottom = maxY;
      break;
  }
  return true;
}

// Outlines the text frame and adds a segment across it at the start of each line, including the
// first: along the baseline for lines, down the column's x for columns. Returns null without
// characters.
std::unique_ptr<CPathObject> CLineArrange::MakeBoxOutline() {
  CFRect frame;
  if (!GetTextFrame(frame)) return nullptr;
  std::unique_ptr<CPathObject> path = MakeRectanglePathFromRect(frame);
  // Normalizing after building the rectangle gives left below right and top below bottom for the
  // line segments.
  frame.Normalize();
  path->RemoveEndRecords();
  bool lineStart = true;
  for (int k = 0; k < items->GetSize(); ++k) {
    const CBoxChar* c = items->CharAt(k);
    if (!c) continue;
    if (lineStart) {
      if (!Vertical()) {
        path->AddPoint(frame.left, c->y, 0x11);
        path->AddPoint(frame.right, c->y, 0x21);
      } else {
        path->AddPoint(c->x, frame.top, 0x11);
        path->AddPoint(c->x, frame.bottom, 0x21);
      }
    }
    lineStart = (c->flags & BOXF_LINE_END) != 0;
  }
  path->EndPoints();
  return path;
}

// --- Keys -------------------------------------------------------------------

int CLineArrange::MoveVertical(int index, int side, bool down, int* outSide) const {
  const CBoxChar* cur = items->CharAt(index);
  // Signed positions along the line: the start and end edge of a box.
  auto edges = [&](const CBoxChar* c, float& a0, float& a1) {
    switch (kind) {
      case 0: a0 = c->box.left; a1 = c->box.right; break;
      case 1: a0 = -c->box.right; a1 = -c->box.left; break;
      default: a0 = c->box.top; a1 = c->box.bottom; break;
    }
  };
  float c0, c1;
  edges(cur, c0, c1);
  const float u = side ? c0 : c1;
  const int first = LineFirstChar(index);
  const int last = LineLastChar(index);
  if (!down) {
    const int prevEnd = first >= 0 ? PrevCharIndex(first) : -1;
    if (prevEnd < 0) {
      *outSide = side;
      return index;
    }
    const int prevFirst = LineFirstChar(prevEnd);
    for (int k = prevEnd; k >= prevFirst && k >= 0; k = PrevCharIndex(k)) {
      const CBoxChar* c = items->CharAt(k);
      float a0, a1;
      edges(c, a0, a1);
      if (a1 == u) {
        *outSide = 0;
        return k;
      }
      if (a0 == u) {
        *outSide = 1;
        return k;
      }
      // Picks the nearer edge. Example: u 45 with a box from 40 to 60 gives side 1; u 50 is a tie
      // and gives side 0.
      if (a0 < u) {
        *outSide = (u - a0) < (a1 - u) ? 1 : 0;
        return k;
      }
    }
    *outSide = 1;
    return prevFirst;
  }
  const int nextFirst = last >= 0 ? NextCharIndex(last) : -1;
  if (nextFirst < 0) {
    *outSide = side;
    return index;
  }
  const int nextLast = LineLastChar(nextFirst);
  for (int k = nextFirst; k >= 0 && k <= nextLast; k = NextCharIndex(k)) {
    const CBoxChar* c = items->CharAt(k);
    float a0, a1;
    edges(c, a0, a1);
    if (a0 == u) {
      *outSide = 1;
      return k;
    }
    if (a1 == u) {
      *outSide = 0;
      return k;
    }
    if (a1 >= u) {
      *outSide = (u - a0) < (a1 - u) ? 1 : 0;
      return k;
    }
  }
  *outSide = 0;
  return nextLast;
}

int CLineArrange::NavigateKey(std::uint32_t key, int index, int* side) {
  if (!items || !side) return -1;
  // The key in this variant's directions.
  switch (kind) {
    case 1:
      if (key == NAV_HOME) key = NAV_END;
      else if (key == NAV_END) key = NAV_HOME;
      else if (key == NAV_LEFT) key = NAV_RIGHT;
      else if (key == NAV_RIGHT) key = NAV_LEFT;
      break;
    case 2:
      if (key == NAV_LEFT) key = NAV_UP;
      else if (key == NAV_RIGHT) key = NAV_DOWN;
      else if (key == NAV_UP) key = NAV_LEFT;
      else if (key == NAV_DOWN) key = NAV_RIGHT;
      break;
    case 3:
      if (key == NAV_LEFT) key = NAV_DOWN;
      else if (key == NAV_RIGHT) key = NAV_UP;
      else if (key == NAV_UP) key = NAV_LEFT;
      else if (key == NAV_DOWN) key = NAV_RIGHT;
      break;
    default:
      break;
  }
  // Only keys from NAV_END through NAV_DOWN are handled; others return -1.
  if (key < NAV_END || key > NAV_DOWN) return -1;
  if (index < 0 || index >= items->GetSize()) return -1;
  // A control item is replaced by the next character's leading side, else by the previous one's
  // trailing side.
  if (!items->CharAt(index)) {
    const int next = NextCharIndex(index);
    if (next >= 0) {
      index = next;
      *side = 1;
    } else {
      index = PrevCharIndex(index);
      *side = 0;
      if (index < 0) return -1;
    }
  }
  const CBoxChar* cur = items->CharAt(index);
  // A caret after a line's last character is shown on the following line, so Home and End act on
  // that line.
  const bool afterLineEnd = *side == 0 && (cur->flags & BOXF_LINE_END);
  switch (key) {
    case NAV_END: {
      int from = index;
      if (afterLineEnd) {
        const int next = NextCharIndex(index);
        if (next < 0) return index;
        from = next;
      }
      const int e = LineLastChar(from);
      // On a line ending in a CR, End lands after the character before the CR, or before the CR
      // when the line holds nothing else.
      if (items->CharAt(e)->IsReturn()) {
        const int before = PrevCharIndex(e);
        if (before >= 0 && before >= LineFirstChar(e)) {
          *side = 0;
          return before;
        }
        *side = 1;
        return e;
      }
      *side = 0;
      return e;
    }
    case NAV_HOME: {
      int from = index;
      if (afterLineEnd) {
        const int next = NextCharIndex(index);
        if (next < 0) return index;
        from = next;
      }
      *side = 1;
      return LineFirstChar(from);
    }
    case NAV_LEFT: {
      // Each press moves one caret position: from before a character to before the previous one,
      // and from after it to before it.
      if (*side) {
        const int prev = PrevCharIndex(index);
        return prev >= 0 ? prev : index;
      }
      *side = 1;
      return index;
    }
    case NAV_RIGHT: {
      if (*side) {
        *side = 0;
        return index;
      }
      // Stays on side 0, so the caret lands after the next character.
      const int next = NextCharIndex(index);
      return next >= 0 ? next : index;
    }
    case NAV_UP:
    case NAV_DOWN: {
      int s = *side;
      const int k = MoveVertical(index, *side, key == NAV_DOWN, &s);
      *side = s;
      return k;
    }
    default:
      return -1;
  }
}
