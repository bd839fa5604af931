// Editing a text in place: caret, selection, typing with the layout timer,
// keys, mouse, deletes, clipboard, indents and character flags.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/segarray.h"
#include "model/services.h"
#include "model/undoitems.h"
#include "platform/dc.h"
#include "text/arrange.h"
#include "text/fontcatalog.h"
#include "text/language.h"
#include "text/textobject.h"
#include "text/textundo.h"

namespace {

constexpr std::uint32_t kKeyShift = 4;  // OnKeyDown's modifier bits
constexpr std::uint32_t kKeyControl = 8;
// This is compared against the key code, not the modifier mask, so it shares the value 8 with
// kKeyControl without a clash.
constexpr std::uint32_t kBackspace = 8;

// Every undo append below is guarded by this test. Without a view, or outside a recording, edits
// leave no undo entries and removed items are deleted at once.
bool Recording(CViewServices* view) { return view && view->GetUndoRecordDepth() != 0; }

// Before an edit, while the view records: the whole text, for undo to give back.
void RecordState(CTextObject* text, CViewServices* view) {
  if (Recording(view)) AppendUndo(view, std::make_unique<CUndoTextState>(text));
}

// These are the double-byte ids that CTextAttr::SetLanguage keeps as they are; 133, which
// SetLanguage maps to 134, is not matched here.
bool IsDoubleByteLanguage(std::uint32_t lang) {
  return lang == 128 || lang == 129 || lang == 134 || lang == 136;
}

// Length of the vector (vx, vy) carried through the matrix without translation.
float VectorLength(const CMatrix3& m, float vx, float vy) {
  // The vector is multiplied as a row by the 2x2 part. For a matrix that doubles x, (40, 0) gives
  // 80.
  return std::hypot(vx * m.m00 + vy * m.m10, vx * m.m01 + vy * m.m11);
}

// Sizes that show at (sizeX, sizeY) on the page after the matrix: along the
// direction the matrix gives each axis, the page length carried back.
void PageSizeToText(const CMatrix3& m, const CMatrix3& inverse, float& sizeX, float& sizeY) {
  // lx and ly are the lengths of the images of the two unit axes; a zero or non-finite length
  // leaves that size as it was. For example, with m doubling x, lx is 2, and sizeX 40 becomes the
  // length of (40, 0) through the inverse, which is 20, so the text shows 40 on the page.
  const float lx = std::hypot(m.m00, m.m01), ly = std::hypot(m.m10, m.m11);
  if (lx > 0.0f && std::isfinite(lx))
    sizeX = VectorLength(inverse, sizeX * m.m00 / lx, sizeX * m.m01 / lx);
  if (ly > 0.0f && std::isfinite(ly))
    sizeY = VectorLength(inverse, sizeY * m.m10 / ly, sizeY * m.m11 / ly);
}

// Text matrix then view matrix.
CMatrix3 ToDevice(const CMatrix3& textMatrix, const CViewServices* view) {
  CMatrix3 m = textMatrix;
  // With no view matrix, only the text matrix is used.
  if (view && view->GetViewMatrix()) m.Multiply(*view->GetViewMatrix());
  return m;
}

}  // namespace

void ScaleBoxItems(CBoxArray& items, const CMatrix3& m) {
  // Only character em sizes change; positions, boxes and codes are left as they are, and
  // translation plays no part. A pure rotation keeps every size.
  if (m.IsIdentity()) return;
  for (CBoxItem* item : items.Items()) {
    if (!item->IsChar()) continue;
    auto* c = static_cast<CBoxChar*>(item);
    const float sx = VectorLength(m, c->sizeX, 0.0f);
    const float sy = VectorLength(m, 0.0f, c->sizeY);
    c->sizeX = sx;
    c->sizeY = sy;
  }
}

// --- Caret ------------------------------------------------------------------

int CTextObject::NextCharIndex(int i) const { return chars.NextCharIndex(i); }

int CTextObject::PrevCharIndex(int i) const {
  // The search runs from the last item before i down to index 0, skipping codes; an i past the end
  // counts from the last item. The result is -1 when no character comes before i.
  for (int k = std::min(i, chars.GetSize()) - 1; k >= 0; --k)
    if (chars.GetAt(k)->IsChar()) return k;
  return -1;
}

void CTextObject::NormalizeCaret(int& index, int& side) const {
  // A negative index moves to the first character, before it (side 1), or stays -1 on a text
  // without characters.
  if (index < 0) {
    index = NextCharIndex(-1);
    side = 1;
    if (index < 0) index = -1;
    return;
  }
  // An index already on a character keeps its side. An index on a code or past the end moves to
  // the next character's front, then to the previous character's back (side 0), and finally to -1
  // with side 1.
  if (index < chars.GetSize() && chars.GetAt(index)->IsChar()) return;
  const int next = NextCharIndex(index);
  if (next >= 0) {
    index = next;
    side = 1;
    return;
  }
  const int prev = PrevCharIndex(index);
  index = prev;
  side = prev >= 0 ? 0 : 1;
}

void CTextObject::DeviceCaretLine(const CMatrix3* vm, CFPoint* a, CFPoint* b) const {
  *a = caretLine[0];
  *b = caretLine[1];
  // caretLine is kept in text units; the text matrix and then the optional view matrix give device
  // points.
  matrix.TransformPoint(*a);
  matrix.TransformPoint(*b);
  if (vm) {
    vm->TransformPoint(*a);
    vm->TransformPoint(*b);
  }
}

void CTextObject::DrawCaretOn(plat::DC* dc, const CMatrix3* vm) const {
  if (!dc) return;
  CFPoint a, b;
  DeviceCaretLine(vm, &a, &b);
  // The 3-pixel pen in colour 0 under NOTXOR lets a second identical draw restore the pixels.
  // HideCaret erases this way, so caretLine must not change while the caret is shown; that is why
  // every mover hides first.
  plat::HPEN pen = plat::CreatePen(plat::PS_SOLID, 3, 0);
  plat::HPEN oldPen = dc->SelectObject(pen);
  const int rop = dc->SetROP2(plat::R2_NOTXORPEN);
  dc->MoveTo(TruncToLong(a.x), TruncToLong(a.y));
  dc->LineTo(TruncToLong(b.x), TruncToLong(b.y));
  dc->SetROP2(rop);
  dc->SelectObject(oldPen);
  // The pen is deleted only after the old one is selected back into the DC.
  plat::DeleteObject(reinterpret_cast<plat::HGDIOBJ>(pen));
}

void CTextObject::DrawCaret(CViewServices* view) {
  if (!view) return;
  plat::DC* dc = view->GetDC();
  if (!dc) return;
  DrawCaretOn(dc, view->GetViewMatrix());
  view->ReleaseDC(dc);
}

void CTextObject::ComputeCaretLine() {
  // Without an arrangement the previous caretLine is kept. With no caret or no characters, the
  // default caret is placed using the default record's sizes.
  if (!arrange) return;
  if (caretIndex < 0 || NextCharIndex(-1) < 0) {
    const CTextAttr& d = DefaultTextAttr();
    arrange->GetDefaultCaret(&caretLine[0], &caretLine[1], d.sizeX, d.sizeY);
  } else {
    arrange->GetCaretLine(caretIndex, int(caretSide), &caretLine[0], &caretLine[1]);
  }
}

void CTextObject::ShowCaret(CViewServices* view) {
  // The old XOR line is erased before caretLine is recomputed. Without a view the line is still
  // computed, but caretShown stays 0.
  HideCaret(view);
  if (caretIndex < 0) caretSide = 1;
  ComputeCaretLine();
  if (!view) return;
  DrawCaret(view);
  caretShown = 1;
  PlaceViewCaret(view);
}

void CTextObject::HideCaret(CViewServices* view) {
  if (!caretShown) return;
  DrawCaret(view);
  caretShown = 0;
  PlaceViewCaret(view);
}

void CTextObject::PlaceViewCaret(CViewServices* view) const {
  if (!view) return;
  // With the caret hidden, the view is told to clear its caret box.
  if (!caretShown) {
    view->PlaceCaret(nullptr);
    return;
  }
  CFPoint a, b;
  DeviceCaretLine(view->GetViewMatrix(), &a, &b);
  // The line's box, the pen's width across it.
  const plat::LONG x0 = TruncToLong(std::min(a.x, b.x)), x1 = TruncToLong(std::max(a.x, b.x));
  const plat::LONG y0 = TruncToLong(std::min(a.y, b.y)), y1 = TruncToLong(std::max(a.y, b.y));
  const plat::RECT r{plat::SatAdd(x0, -1), plat::SatAdd(y0, -1), plat::SatAdd(x1, 2), plat::SatAdd(y1, 2)};
  view->PlaceCaret(&r);
}

void CTextObject::UpdateCaret(CViewServices* view) {
  // When hidden, only the stored line is refreshed, so a later ShowCaret draws at the new place.
  if (caretShown)
    ShowCaret(view);
  else
    ComputeCaretLine();
}

void CTextObject::MoveCaret(CViewServices* view, int index, int side) {
  HideCaret(view);
  // The caret always lands on a character, or on -1 for a text without characters; any nonzero
  // side is stored as 1.
  NormalizeCaret(index, side);
  caretIndex = index;
  caretSide = side ? 1u : 0u;
  ShowCaret(view);
}

bool CTextObject::SetCaretFromPoint(CViewServices* view, float x, float y) {
  int index = -1;
  // On a miss the caret is not touched and false is returned. The point is taken in page units and
  // brought into text units through the inverse matrix; a non-invertible matrix passes it
  // unchanged.
  if (!arrange || !HitTestChar(x, y, 2, &index)) return false;
  HideCaret(view);
  float tx = x, ty = y;
  if (!matrix.IsIdentity() && matrix.IsInvertible()) {
    CFPoint p{x, y};
    matrix.CreateInverse()->TransformPoint(p);
    tx = p.x;
    ty = p.y;
  }
  const int side = arrange->CaretFromPoint(index, tx, ty, &caretLine[0], &caretLine[1]);
  caretIndex = index;
  caretSide = side ? 1u : 0u;
  ShowCaret(view);
  return true;
}

// --- Selection --------------------------------------------------------------

int CTextObject::CountSelected() const {
  int n = 0;
  for (CBoxItem* item : chars.Items())
    if (item->IsChar() && item->IsSelected() && !static_cast<CBoxChar*>(item)->IsReturn()) ++n;
  return n;
}

void CTextObject::ClearSelection() {
  for (CBoxItem* item : chars.Items())
    if (item->IsChar()) static_cast<CBoxChar*>(item)->flags &= std::uint16_t(~BOXF_SELECTED);
  selectedCount = 0;
}

void CTextObject::SelectRange(int a, int b) {
  // The range is inclusive, taken in either order and clamped to the items. It adds to any
  // existing selection rather than replacing it.
  if (a > b) std::swap(a, b);
  a = std::max(a, 0);
  b = std::min(b, chars.GetSize() - 1);
  for (int k = a; k <= b; ++k)
    if (CBoxChar* c = chars.CharAt(k)) c->flags |= BOXF_SELECTED;
  selectedCount = std::uint32_t(CountSelected());
}

void CTextObject::ExtendSelection(CViewServices* view, int index, int side) {
  // Positions are gaps between items: before the item (side 1) or after it.
  const int from = caretIndex < 0 ? 0 : caretIndex + (caretSide ? 0 : 1);
  const int to = index < 0 ? 0 : index + (side ? 0 : 1);
  const int lo = std::max(std::min(from, to), 0);
  const int hi = std::min(std::max(from, to), chars.GetSize());
  for (int k = lo; k < hi; ++k) {
    CBoxChar* c = chars.CharAt(k);
    if (!c) continue;
    // Crossing a character again gives it up (Shift+Left after Shift+Right).
    c->flags ^= BOXF_SELECTED;
    InvalidateCharBox(view, c);
  }
  selectedCount = std::uint32_t(CountSelected());
}

int CTextObject::GetSelectionEnd(int* side) const {
  // The caret is the moving end of a selection, so it is what is returned here.
  if (side) *side = int(caretSide);
  return caretIndex;
}

namespace {
// XOR paints the boxes of the selected characters through the matrix.
void PaintSelection(const CBoxArray& chars, plat::DC* dc, const CMatrix3& m) {
  // Black brush, null pen and NOTXOR make a second paint with the same matrix remove the
  // highlight. The selection must therefore be erased before the bits or the matrices change.
  plat::HBRUSH oldBrush =
      dc->SelectObject(static_cast<plat::HBRUSH>(plat::GetStockObject(plat::BLACK_BRUSH)));
  plat::HPEN oldPen = dc->SelectObject(static_cast<plat::HPEN>(plat::GetStockObject(plat::NULL_PEN)));
  const int rop = dc->SetROP2(plat::R2_NOTXORPEN);
  for (CBoxItem* item : chars.Items()) {
    if (!item->IsChar() || !item->IsSelected()) continue;
    CFPoint q[4];
    m.TransformRectToQuad(static_cast<CBoxChar*>(item)->box, q);
    const plat::POINT pts[4] = {{TruncToLong(q[0].x), TruncToLong(q[0].y)},
                                {TruncToLong(q[1].x), TruncToLong(q[1].y)},
                                {TruncToLong(q[3].x), TruncToLong(q[3].y)},
                                {TruncToLong(q[2].x), TruncToLong(q[2].y)}};
    dc->Polygon(pts, 4);
  }
  dc->SetROP2(rop);
  dc->SelectObject(oldPen);
  dc->SelectObject(oldBrush);
}
}  // namespace

// The erase flag is not read: under XOR the same call both draws and erases.
void CTextObject::DrawSelection(CViewServices* view, plat::DC* dc, bool) {
  if (!dc || selectedCount == 0) return;
  PaintSelection(chars, dc, ToDevice(matrix, view));
}

namespace {
// Only a box collapsed to a single point counts as not laid out; a box with zero width but some
// height still counts.
bool Placed(const CFRect& box) { return !(box.left == box.right && box.top == box.bottom); }

bool FiniteRect(const CFRect& r) {
  return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom);
}

// A device rectangle in whole pixels round it, the pen's width beyond.
void InvalidateDeviceRect(CViewServices* view, const CFRect& b) {
  // A non-finite rectangle is skipped rather than converted to whole pixels.
  if (!FiniteRect(b)) return;
  const plat::RECT r{TruncToLong(std::floor(b.left)), TruncToLong(std::floor(b.top)),
                     TruncToLong(std::ceil(b.right)), TruncToLong(std::ceil(b.bottom))};
  view->InvalidateRect(plat::GrowRect(r, 2, 2), false);
}
}  // namespace

CFRect CTextObject::CharDeviceExtent(CViewServices* view, CBoxChar* item, float* reach) {
  // The result is the device box grown to the glyph outline's bounds. reach is how far the outline
  // pokes past the box on its furthest side: a box left at 100 with a glyph left at 96 gives at
  // least 4.
  if (reach) *reach = 0.0f;
  const CMatrix3 device = ToDevice(matrix, view);
  CFRect b = item->box;
  device.TransformRectBounds(b);
  b.Normalize();
  // The glyph reaches out of its box (below the line, skewed, turned): its
  // outline's bounds through the matrices it is drawn through. A glyph far
  // out of sight is not fetched for it.
  const plat::RECT client = view->GetClientRect();
  const float w = b.right - b.left, h = b.bottom - b.top;
  // A box counts as near when it lies within one box width or height of the client area; an empty
  // client area makes every box near. A 20-wide box whose right edge is 15 left of the client's
  // left edge still counts as near.
  const bool near = client.right <= client.left || client.bottom <= client.top ||
                    (b.left - w <= float(client.right) && b.right + w >= float(client.left) &&
                     b.top - h <= float(client.bottom) && b.bottom + h >= float(client.top));
  std::unique_ptr<CMatrix3> m = near && arrange ? arrange->GetCharMatrix(item) : nullptr;
  if (!m) return b;
  m->Multiply(device);
  // Along a path the arrangement turns the characters itself.
  const float angle = item->angle;
  // The angle is zeroed only for the fetch and restored right after it, before any return.
  if (arrange->GetKind() == ARR_PATH) item->angle = 0.0f;
  QuietGlyphFetches quiet;  // the drawing tells of a missing glyph
  std::unique_ptr<CPathPointList> fresh;
  CPathPointList under;
  const CPathPointList* raw = item->GlyphUnder(m.get(), fresh, &under);
  item->angle = angle;
  if (!raw || !under.hasBounds) return b;
  CFRect g = under.bounds;
  g.Normalize();
  if (!FiniteRect(g)) return b;
  if (reach)
    *reach = std::max({0.0f, b.left - g.left, b.top - g.top, g.right - b.right, g.bottom - b.bottom});
  return CFRect(std::min(b.left, g.left), std::min(b.top, g.top), std::max(b.right, g.right),
                std::max(b.bottom, g.bottom));
}

void CTextObject::InvalidateCharBox(CViewServices* view, CBoxChar* item, const CFRect* formerBox) {
  if (!view || !item) return;
  float reach = 0.0f;
  // An unplaced item invalidates nothing here and keeps reach at 0 for the former box.
  if (Placed(item->box)) InvalidateDeviceRect(view, CharDeviceExtent(view, item, &reach));
  // Where it was drawn before a move: the box it had, the glyph reaching as far out.
  if (formerBox && Placed(*formerBox)) {
    CFRect b = *formerBox;
    ToDevice(matrix, view).TransformRectBounds(b);
    b.Normalize();
    // The old glyph is not fetched again; the current glyph's reach widens the former box instead.
    InvalidateDeviceRect(view, CFRect(b.left - reach, b.top - reach, b.right + reach, b.bottom + reach));
  }
}

namespace {
// Draws the marks on the view's own device context.
void DrawSelectionIn(CTextObject& text, CViewServices* view, bool erase) {
  if (!view || text.selectedCount == 0) return;
  if (plat::DC* dc = view->GetDC()) {
    text.DrawSelection(view, dc, erase);
    view->ReleaseDC(dc);
  }
}
}  // namespace

// --- Removing ---------------------------------------------------------------

void CTextObject::DisposeItemAt(CViewServices* view, int index) {
  // The character's area is invalidated before the item is handed to undo or deleted, because its
  // box is read there. While recording, the undo entry takes the item; otherwise it is freed here.
  CBoxItem* item = chars.RemoveAt(index);
  if (!item) return;
  if (item->IsChar()) InvalidateCharBox(view, static_cast<CBoxChar*>(item));
  if (Recording(view))
    AppendUndo(view, std::make_unique<CUndoRemoveItem>(&chars, item, index));
  else
    delete item;
}

std::unique_ptr<CBoxArray> CTextObject::CopySelection() const {
  // Every selected item is cloned, codes included. The result is null when nothing was cloned, and
  // the caller owns it.
  auto copy = std::make_unique<CBoxArray>();
  for (CBoxItem* item : chars.Items())
    if (item->IsSelected())
      if (std::unique_ptr<CBoxItem> c = item->Clone()) copy->Add(std::move(c));
  if (copy->IsEmpty()) return nullptr;
  return copy;
}

std::unique_ptr<CBoxArray> CTextObject::CutSelection(CViewServices* view) {
  int first = -1;
  // With nothing selected, the result is null and the text is left unchanged.
  if (!chars.FindFirst(&first)) return nullptr;
  std::unique_ptr<CBoxArray> cut;
  if (Recording(view)) {
    // Undo keeps the originals and puts them back (selected as they stood
    // while the text is still edited); the caller gets copies.
    RecordState(this, view);
    cut = CopySelection();
    AppendUndo(view, std::make_unique<CUndoTextAnchor>(this, pendingLayoutStart));
    AppendUndo(view, std::make_unique<CUndoCaret>(this, caretIndex, int(caretSide)));
    // Removing from the end backwards keeps the indexes of items not yet visited valid.
    for (int k = chars.GetSize() - 1; k >= first; --k) {
      CBoxItem* item = chars.GetAt(k);
      if (!item->IsSelected()) continue;
      // Characters lose their selected bit before undo takes them, so a restored character does
      // not come back highlighted.
      if (item->IsChar()) static_cast<CBoxChar*>(item)->flags &= std::uint16_t(~BOXF_SELECTED);
      DisposeItemAt(view, k);
    }
  } else {
    cut = std::make_unique<CBoxArray>();
    std::vector<CBoxItem*> taken;
    for (int k = chars.GetSize() - 1; k >= 0; --k) {
      if (!chars.GetAt(k)->IsSelected()) continue;
      CBoxItem* item = chars.RemoveAt(k);
      if (item->IsChar()) InvalidateCharBox(view, static_cast<CBoxChar*>(item));
      taken.push_back(item);
    }
    // taken holds the items last to first, so reversing it gives the cut in text order.
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) cut->Add(*it);
  }
  // The caret is normalized at the first removed position; unlike DeleteSelection, no relayout
  // runs here.
  selectedCount = 0;
  int index = first, side = 1;
  NormalizeCaret(index, side);
  caretIndex = index;
  caretSide = std::uint32_t(side);
  return cut;
}

void CTextObject::DeleteSelection(CViewServices* view) {
  int first = -1;
  if (!chars.FindFirst(&first)) {
    selectedCount = 0;
    return;
  }
  if (Recording(view)) {
    // The state, layout anchor and caret are recorded before any removal, so undo can give them
    // back in that order.
    RecordState(this, view);
    AppendUndo(view, std::make_unique<CUndoTextAnchor>(this, pendingLayoutStart));
    AppendUndo(view, std::make_unique<CUndoCaret>(this, caretIndex, int(caretSide)));
  }
  for (int k = chars.GetSize() - 1; k >= first; --k)
    if (chars.GetAt(k)->IsSelected()) DisposeItemAt(view, k);
  selectedCount = 0;
  int index = first, side = 1;
  NormalizeCaret(index, side);
  caretIndex = index;
  caretSide = std::uint32_t(side);
  Relayout(view, first);
}

void CTextObject::DeleteCharAtCaret(CViewServices* view, bool stateRecorded) {
  // The item at the caret is removed whether it is a character or a code. stateRecorded lets a
  // caller take the snapshot itself before moving the caret.
  if (caretIndex < 0 || caretIndex >= chars.GetSize()) return;
  // Recorded so that undo puts the character back before any earlier
  // insertion is undone (which then finds it in the text).
  if (Recording(view)) {
    if (!stateRecorded) RecordState(this, view);
    AppendUndo(view, std::make_unique<CUndoTextAnchor>(this, pendingLayoutStart));
    AppendUndo(view, std::make_unique<CUndoCaret>(this, caretIndex, int(caretSide)));
  }
  const int at = caretIndex;
  DisposeItemAt(view, at);
  // A caret after the removed character (side 0) moves to the back of the previous character. For
  // example, in ABC with the caret after B, deleting B leaves the caret after A.
  if (caretSide == 0) {
    const int prev = PrevCharIndex(at);
    if (prev >= 0) {
      caretIndex = prev;
    } else {
      caretIndex = at;
      caretSide = 1;
    }
  }
  int index = caretIndex, side = int(caretSide);
  NormalizeCaret(index, side);
  caretIndex = index;
  caretSide = std::uint32_t(side);
  // The layout restarts one item earlier so the preceding character reflows. The pending start is
  // cleared because this layout covers it.
  Relayout(view, std::max(at - 1, 0));
  pendingLayoutStart = -1;
}

// --- Clipboard --------------------------------------------------------------

void CTextObject::CopyToClipboard(CViewServices*) {
  std::unique_ptr<CBoxArray> copy = CopySelection();
  if (!copy) return;
  CClipboardServices* clip = GetClipboardServices();
  if (!clip || !clip->Open()) return;
  clip->Empty();
  std::string text;
  copy->ExtractText(text);
  // The string is cut at its first zero byte, so the text block holds no embedded zero.
  text.resize(std::strlen(text.c_str()));
  // Sized to the text: its bytes and two zeros.
  plat::GlobalBlock t(plat::GHND, text.size() + 2);
  if (t) {
    {
      plat::GlobalLockGuard lock(t.get());
      if (lock && !text.empty()) std::memcpy(lock.bytes(), text.data(), text.size());
    }
    // release() runs only after SetData succeeds; on failure the block stays with t.
    if (clip->SetData(CClipboardServices::kTextFormat, t.get())) t.release();
  }
  // The box copy is scaled by the text matrix so the clipboard holds page sizes;
  // PasteFromClipboard scales back through the inverse.
  ScaleBoxItems(*copy, matrix);
  const std::uint32_t format = RegisteredClipboardFormats().boxItems;
  plat::HGLOBAL h = 0;
  // The handle is freed when SetData refuses it or when packing fails but still left a handle. The
  // copies are deleted in either case.
  if (format && copy->PackToGlobal(&h) && h) {
    if (!clip->SetData(format, h)) plat::GlobalFree(h);
  } else if (h) {
    plat::GlobalFree(h);
  }
  copy->DeleteAll();
  clip->Close();
}

int CTextObject::PasteFromClipboard(CViewServices* view) {
  CClipboardServices* clip = GetClipboardServices();
  // The result is 0 only when the clipboard cannot be opened; an empty or unreadable clipboard
  // still gives 1.
  if (!clip || !clip->Open()) return 0;
  std::unique_ptr<CBoxArray> items;
  const std::uint32_t format = RegisteredClipboardFormats().boxItems;
  // The box-item format is preferred over plain text. The clipboard is closed before the text is
  // edited.
  if (format && clip->IsFormatAvailable(format)) {
    items = CBoxArray::UnpackFromGlobal(clip->GetData(format));
  } else if (clip->IsFormatAvailable(CClipboardServices::kTextFormat)) {
    const plat::HGLOBAL h = clip->GetData(CClipboardServices::kTextFormat);
    plat::GlobalLockGuard lock(h);
    if (lock) {
      // Within the block, whether or not it holds its terminating zero.
      const auto* p = reinterpret_cast<const char*>(lock.bytes());
      const std::string text(p, strnlen(p, lock.size()));
      items = TextToBoxArray(text.c_str());
    }
  }
  clip->Close();
  if (!items || items->IsEmpty()) return 1;
  // The clipboard holds page sizes; the text's own units are before its matrix.
  if (!matrix.IsIdentity() && matrix.IsInvertible()) ScaleBoxItems(*items, *matrix.CreateInverse());
  for (CBoxItem* item : items->Items())
    if (item->IsChar()) static_cast<CBoxChar*>(item)->flags &= std::uint16_t(~BOXF_SELECTED);
  HideCaret(view);
  InsertItemsAtCaret(view, *items);
  // The caret is shown again only while the text tool is active.
  if (editMode == ID_TOOL_TEXT) ShowCaret(view);
  return 1;
}

int CTextObject::InsertItemsAtCaret(CViewServices* view, CBoxArray& items) {
  if (items.IsEmpty()) return -1;
  // The pointers are copied before insertion, so the undo entries name the inserted items whatever
  // InsertAtCaret leaves in items.
  std::vector<CBoxItem*> inserted(items.Items());
  RecordState(this, view);
  InsertAtCaret(items);
  const int first = caretIndex;
  if (Recording(view)) {
    AppendUndo(view, std::make_unique<CUndoTextAnchor>(this, pendingLayoutStart));
    for (CBoxItem* item : inserted) AppendUndo(view, std::make_unique<CUndoInsertChar>(item, this));
  }
  // The caret ends after the last inserted item: three items with first at 5 give caret 7 with
  // side 0.
  caretIndex = first + int(inserted.size()) - 1;
  caretSide = 0;
  int index = caretIndex, side = 0;
  NormalizeCaret(index, side);
  caretIndex = index;
  caretSide = std::uint32_t(side);
  Relayout(view, std::max(first - 1, 0));
  pendingLayoutStart = -1;
  return first;
}

// --- Flags and indents ------------------------------------------------------

void CTextObject::SetCharFlags(CViewServices* view, int first, int last, std::uint16_t value,
                               std::uint16_t mask) {
  // Each character in the inclusive range gets (flags & ~mask) | (value & mask): flags 0x0005 with
  // mask 0x0004 and value 0 give 0x0001. Only changed characters get undo entries.
  first = std::max(first, 0);
  last = std::min(last, chars.GetSize() - 1);
  if (first > last) return;
  const bool rec = Recording(view);
  RecordState(this, view);
  if (rec) AppendUndo(view, std::make_unique<CUndoTextAnchor>(this, pendingLayoutStart));
  for (int k = first; k <= last; ++k) {
    CBoxChar* c = chars.CharAt(k);
    if (!c) continue;
    const std::uint16_t flagsNow = std::uint16_t((c->flags & ~mask) | (value & mask));
    if (flagsNow == c->flags) continue;
    if (rec) AppendUndo(view, std::make_unique<CUndoItemFlags>(c));
    c->flags = flagsNow;
  }
  // No relayout runs here; the next Relayout from pendingLayoutStart covers it, and EndTextEdit
  // refuses while it is pending.
  pendingLayoutStart = first;
}

void CTextObject::Indent(CViewServices* view) {
  int first = -1, last = -1;
  if (!chars.FindFirst(&first)) return;
  const bool rec = Recording(view);
  RecordState(this, view);
  if (rec) AppendUndo(view, std::make_unique<CUndoTextAnchor>(this, pendingLayoutStart));
  // Indent pairs inside the selection are removed first, then the whole selection is wrapped in
  // one new pair.
  chars.RemovePairsInSelection(BOXC_INDENT);
  if (!chars.FindFirst(&first) || !chars.FindLast(&last)) return;
  auto* open = new CBoxCode(BOXC_INDENT, 0);
  auto* close = new CBoxCode(BOXC_UNINDENT, 0);
  // The closer goes in first, so first is still its index when the opener is inserted.
  chars.InsertAt(last + 1, close);
  chars.InsertAt(first, open);
  if (rec) {
    AppendUndo(view, std::make_unique<CUndoInsertChar>(close, this));
    AppendUndo(view, std::make_unique<CUndoInsertChar>(open, this));
  }
  // For example, with first 2 and last 4, a caret at 5 moves to 6 for the opener, then to 7
  // because it also lies past the closer.
  if (caretIndex >= first) ++caretIndex;
  if (caretIndex > last + 1) ++caretIndex;
  chars.RemoveEmptyPairs(BOXC_INDENT);
  int index = caretIndex, side = int(caretSide);
  NormalizeCaret(index, side);
  caretIndex = index;
  caretSide = std::uint32_t(side);
  Relayout(view, std::max(first - 1, 0));
}

namespace {
bool IsIndentCode(const CBoxItem* item, std::uint16_t code) {
  return item && item->IsCode() && static_cast<const CBoxCode*>(item)->code == code;
}
}  // namespace

void CTextObject::UnIndent(CViewServices* view) {
  int first = -1;
  if (!chars.FindFirst(&first)) return;
  // The innermost open indent before the first selected item.
  int open = -1, depth = 0;
  // Unindents met while scanning backwards raise the depth, and indents lower it; the first indent
  // at depth 0 is the enclosing opener. In [indent, indent, unindent, selection] this is index 0.
  for (int k = first - 1; k >= 0; --k) {
    const CBoxItem* item = chars.GetAt(k);
    if (IsIndentCode(item, BOXC_UNINDENT)) {
      ++depth;
    } else if (IsIndentCode(item, BOXC_INDENT)) {
      if (depth == 0) {
        open = k;
        break;
      }
      --depth;
    }
  }
  if (open < 0) return;
  int close = -1;
  depth = 0;
  // The matching closer is found the same way going forward. When none is found, only the opener
  // is removed.
  for (int k = open + 1; k < chars.GetSize(); ++k) {
    const CBoxItem* item = chars.GetAt(k);
    if (IsIndentCode(item, BOXC_INDENT)) {
      ++depth;
    } else if (IsIndentCode(item, BOXC_UNINDENT)) {
      if (depth == 0) {
        close = k;
        break;
      }
      --depth;
    }
  }
  RecordState(this, view);
  if (Recording(view)) AppendUndo(view, std::make_unique<CUndoTextAnchor>(this, pendingLayoutStart));
  // The closer first, so that undo puts the opener back before it.
  if (close >= 0) {
    DisposeItemAt(view, close);
    if (caretIndex > close) --caretIndex;
  }
  DisposeItemAt(view, open);
  if (caretIndex > open) --caretIndex;
  int index = caretIndex, side = int(caretSide);
  NormalizeCaret(index, side);
  caretIndex = index;
  caretSide = std::uint32_t(side);
  Relayout(view, std::max(open - 1, 0));
}

// --- Slots ------------------------------------------------------------------

int CTextObject::CanTextEdit() {
  // A lead byte left over from earlier typing is dropped, so it cannot join the next character.
  pendingLead = 0;
  pendingTrail = 0;
  return 1;
}

int CTextObject::CanDeleteInEdit(CViewServices*) { return editMode == ID_TOOL_TEXT ? 1 : 0; }

void CTextObject::DeleteAtCaretInText(CViewServices* view) {
  if (CountSelected() > 0) {
    DeleteSelection(view);
    UpdateCaret(view);
    return;
  }
  if (caretIndex < 0) return;
  bool recorded = false;
  // Forward delete: a caret after a character moves to the front of the next one and deletes it.
  // It does nothing at the end of the text, or when the caret item is a code.
  if (caretSide == 0) {
    const int next = NextCharIndex(caretIndex);
    if (next < 0) return;
    RecordState(this, view);  // the caret as it stands
    recorded = true;
    HideCaret(view);
    caretIndex = next;
    caretSide = 1;
  } else if (!chars.CharAt(caretIndex)) {
    return;
  }
  const bool shown = caretShown != 0;
  DeleteCharAtCaret(view, recorded);
  if (shown) ShowCaret(view);
}

void CTextObject::DeleteBeforeCaretInText(CViewServices* view) {
  const bool shown = caretShown != 0;
  HideCaret(view);
  if (CountSelected() > 0) {
    DeleteSelection(view);
    // After a selection is deleted, the caret moves to the back of the previous character when
    // there is one.
    const int prev = PrevCharIndex(caretIndex);
    if (prev >= 0) {
      caretIndex = prev;
      caretSide = 0;
    }
  } else if (caretIndex >= 0) {
    // With the caret before a character, the previous character is deleted; with the caret after
    // one, that character itself is deleted.
    if (caretSide == 1) {
      const int prev = PrevCharIndex(caretIndex);
      if (prev >= 0) {
        RecordState(this, view);  // the caret as it stands
        caretIndex = prev;
        DeleteCharAtCaret(view, true);
      }
    } else {
      DeleteCharAtCaret(view);
    }
  }
  if (shown) ShowCaret(view);
}

int CTextObject::EndTextEdit(CViewServices* view) {
  // The call refuses, returning 0, while typed text still waits for its layout.
  if (pendingLayoutStart >= 0) return 0;
  // The XOR selection is erased while its bits are still set, before ClearSelection removes them.
  DrawSelectionIn(*this, view, true);
  ClearSelection();
  HideCaret(view);
  caretIndex = -1;
  mouseAnchor = -1;
  editMode = 0;
  RecalcBounds();
  return 1;
}

void CTextObject::DrawTextEditMarks(plat::DC* dc, const CMatrix3* vm) {
  if (!dc) return;
  if (caretShown) DrawCaretOn(dc, vm);
  if (selectedCount == 0) return;
  CMatrix3 m = matrix;
  if (vm) m.Multiply(*vm);
  PaintSelection(chars, dc, m);
}

int CTextObject::OnMouseOverText(CViewServices*, std::uint32_t fl, float x, float y) {
  // Hover hit-testing is skipped while any mouse button is down.
  if (fl & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) return 1;
  int index = -1;
  if (HitTestChar(x, y, 1, &index)) {
    hitIndex = index;
    hoverTool = ID_TOOL_TEXT;
  }
  return 1;
}

int CTextObject::OnMouseOverTextDrag(CViewServices* view, std::uint32_t, float x, float y) {
  int index = -1;
  if (!HitTestChar(x, y, 2, &index)) return 0;
  hitIndex = index;
  hoverTool = ID_TOOL_TEXT_DRAG;
  if (view) view->SetCursor(SharedTools().moveCursor);
  SetCaretFromPoint(view, x, y);
  return 1;
}

int CTextObject::EndMouseOverTextDrag(CViewServices* view) {
  if (view) view->SetCursor(IDC_IBEAM);
  HideCaret(view);
  hitIndex = -1;
  return 1;
}

int CTextObject::OnCharText(CViewServices* view, std::uint32_t ch, std::uint32_t) {
  // Control characters are refused with 0, except 13.
  if (ch < 32 && ch != 13) return 0;
  CDesignViewServices* design = view ? view->GetDesignView() : nullptr;
  const std::uint32_t lang = design ? design->GetLanguageId() : DefaultTextAttr().doubleByteLanguage;
  const CTextAttr& attr = DefaultTextAttr();
  std::unique_ptr<CBoxChar> c;
  if (IsDoubleByteLanguage(lang)) {
    // Values above 256 are taken whole. A byte of 129 or more waits as a lead byte and returns 1
    // with nothing inserted; the next byte completes it, so 0x82 then 0xA0 give 0x82A0. Other
    // bytes use the single-byte language.
    if (ch > 256) {
      c = std::make_unique<CBoxChar>(std::uint8_t(lang), std::uint16_t(ch), attr);
    } else if (pendingLead != 0) {
      // The byte after a lead byte is its trail byte.
      pendingTrail = std::uint8_t(ch);
      c = std::make_unique<CBoxChar>(std::uint8_t(lang),
                                     std::uint16_t((pendingLead << 8) | pendingTrail), attr);
      pendingLead = 0;
      pendingTrail = 0;
    } else if (ch >= 129) {
      pendingLead = std::uint8_t(ch);
      return 1;
    } else {
      c = std::make_unique<CBoxChar>(attr.singleByteLanguage, std::uint16_t(ch), attr);
    }
  } else {
    c = std::make_unique<CBoxChar>(std::uint8_t(lang), std::uint16_t(ch), attr);
  }
  // The default sizes are page sizes; they are converted so the character shows at that size after
  // the text matrix.
  if (!matrix.IsIdentity() && matrix.IsInvertible())
    PageSizeToText(matrix, *matrix.CreateInverse(), c->sizeX, c->sizeY);

  RecordState(this, view);
  CBoxChar* item = c.release();
  InsertItemAtCaret(item);
  if (Recording(view)) AppendUndo(view, std::make_unique<CUndoInsertChar>(item, this));
  const int index = chars.IndexOf(item);
  caretIndex = index;
  caretSide = 0;
  // Typing does not lay out at once. pendingLayoutStart keeps the index of the first character
  // typed since the last layout, and every keystroke restarts the timer with idleTicks at 0.
  if (pendingLayoutStart < 0) pendingLayoutStart = index;
  idleTicks = 0;
  if (view) view->SetTimer(kTextLayoutTimer, kTextLayoutTimerMs);
  return 1;
}

int CTextObject::OnTimer(CViewServices* view, std::uint32_t timerId) {
  if (timerId != kTextLayoutTimer) return 0;
  ++idleTicks;
  // The layout runs on the fourth tick without typing. The timer is then killed and idleTicks set
  // to -1 until the next keystroke.
  if (idleTicks > 3) {
    if (view) view->KillTimer(kTextLayoutTimer);
    idleTicks = -1;
    const bool shown = caretShown != 0;
    Relayout(view, pendingLayoutStart);
    pendingLayoutStart = -1;
    if (!shown && editMode == ID_TOOL_TEXT) ShowCaret(view);
    if (view) view->UpdateNow();
  }
  return 1;
}

int CTextObject::OnKeyDownText(CViewServices* view, std::uint32_t key, std::uint32_t modifiers) {
  if (key == kBackspace) {
    // Backspace is refused while the caret is hidden.
    if (!caretShown) return 0;
    if (CountSelected() > 0) {
      DeleteSelection(view);
      UpdateCaret(view);
      return 1;
    }
    HideCaret(view);
    bool remove = true, recorded = false;
    if (caretSide == 1) {
      const int prev = PrevCharIndex(caretIndex);
      if (prev < 0) {
        remove = false;
      } else {
        RecordState(this, view);  // the caret as it stands
        recorded = true;
        caretIndex = prev;
      }
    }
    if (remove) DeleteCharAtCaret(view, recorded);
    ShowCaret(view);
    return 1;
  }
  // Only keys from NAV_END to NAV_DOWN move the caret, and only when the text has an arrangement.
  if (key < NAV_END || key > NAV_DOWN || !arrange) return 0;
  const bool shift = (modifiers & kKeyShift) != 0;
  int side = int(caretSide);
  int index = caretIndex;
  // Without Shift, an existing selection moves from its caret end and is then dropped.
  if (!shift && CountSelected() > 0) index = GetSelectionEnd(&side);
  if (index < 0) NormalizeCaret(index, side);
  const int next = arrange->NavigateKey(key, index, &side);
  if (next < 0) return 0;
  // The XOR selection is erased before any bits change and drawn again after the caret has moved.
  if (selectedCount > 0) DrawSelectionIn(*this, view, true);
  if (!shift) {
    ClearSelection();
  } else {
    caretIndex = index;
    ExtendSelection(view, next, side);
  }
  MoveCaret(view, next, side);
  DrawSelectionIn(*this, view, false);
  return 1;
}

int CTextObject::OnLButtonDownText(CViewServices* view, std::uint32_t, float x, float y) {
  int index = -1;
  // Hit mode 0 is used to start a drag-selection: the hit item becomes the anchor, and the drag
  // start is recorded for the movement threshold.
  if (!HitTestChar(x, y, 0, &index)) return 0;
  DrawSelectionIn(*this, view, true);
  ClearSelection();
  mouseAnchor = index;
  ObjectDrag().start = ObjectDrag().last = CFPoint{x, y};
  ObjectDrag().moved = 0;
  SetCaretFromPoint(view, x, y);
  return 1;
}

int CTextObject::OnMouseMoveText(CViewServices* view, std::uint32_t fl, float x, float y) {
  if (!(fl & MK_LBUTTON)) return 0;
  ObjectDragState& drag = ObjectDrag();
  if (!drag.moved) {
    const double t = DragThreshold(view);
    // The selection does not change until the pointer leaves the threshold box on either axis.
    // With t at 3, a move of (2, 2) is ignored and (4, 0) starts the drag.
    if (std::fabs(double(drag.start.x) - x) <= t && std::fabs(double(drag.start.y) - y) <= t) return 1;
    drag.moved = 1;
  }
  if (mouseAnchor < 0) return 1;
  int index = -1;
  if (!HitTestChar(x, y, 2, &index)) return 1;
  DrawSelectionIn(*this, view, true);
  ClearSelection();
  SetCaretFromPoint(view, x, y);
  // The selection runs from the anchor item to the caret item that SetCaretFromPoint has just
  // chosen.
  SelectRange(mouseAnchor, caretIndex);
  DrawSelectionIn(*this, view, false);
  return 1;
}

int CTextObject::OnLButtonUpText(CViewServices*, std::uint32_t, float, float) {
  const CBoxChar* c = chars.CharAt(caretIndex);
  CMainFrameServices* frame = GetMainFrame();
  if (c) {
    float sx = 0.0f, sy = 0.0f;
    GetCharSize(caretIndex, &sx, &sy);
    // The caret character's size becomes the default, so the next typed characters match it.
    DefaultTextAttr().sizeX = sx;
    DefaultTextAttr().sizeY = sy;
    if (frame) {
      // The em vectors after the glyph matrix and the text matrix.
      CMatrix3 m;
      if (std::unique_ptr<CMatrix3> g = c->GetGlyphMatrix(nullptr)) m = *g;
      m.Multiply(matrix);
      frame->ShowSize(VectorLength(m, c->sizeX, 0.0f), VectorLength(m, 0.0f, c->sizeY));
      const int slot = g_Language.FindId(c->LanguageId());
      frame->ShowText(slot >= 0 ? g_Language.GetName(slot) : std::string());
    }
  }
  if (frame) frame->SyncWithSelection();
  return 1;
}

int CTextObject::OnLButtonDblClk(CViewServices* view, std::uint32_t fl, float, float) {
  if (editMode != ID_TOOL_TEXT) return 0;
  CMainFrameServices* frame = GetMainFrame();
  // Ctrl without Shift copies the text editor's selection through the frame and pastes it here;
  // any other double-click opens the text editor. Both paths return 0.
  if ((fl & MK_CONTROL) && !(fl & MK_SHIFT)) {
    if (frame) frame->CopyTextEditorSelection();
    PasteFromClipboard(view);
  } else if (frame) {
    frame->OpenTextEditor();
  }
  return 0;
}
