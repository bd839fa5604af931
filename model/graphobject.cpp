/*
 * Gives drawing objects their shared base behaviour. Most virtual operations here do nothing or
 * return zero or null, and the rest route input. Mouse, hover and draw calls go by the view's
 * current tool, while keys, characters and deletes go by the object's `editMode`. The Select-tool
 * handle drag and the node drag work in three steps: the press sets `hitIndex` and the shared
 * `g_drag.start` and `last`, a move latches `g_drag.moved` past the threshold and XOR-draws before
 * and after each change, and the release appends undo records and clears `hitIndex`. The file also
 * draws rubber bands and outlines in XOR, sizes the property window to the object's panel, and
 * clones an object by writing its record and reading it back.
 */
#include "model/graphobject.h"

#include <cmath>

#include "model/bezier.h"
#include "model/records.h"
#include "model/undoitems.h"
#include "platform/report.h"

namespace {

// The only drag record, reached through `ObjectDrag()`. Every object and view reads and writes
// this same `start`, `last`, `moved` and `dragKind`.
ObjectDragState g_drag;

// The test is per axis and strict. With 0.5 units per pixel the threshold is 1.5, so moving x from
// 10 to 11.6 counts as moved, but a move of exactly 1.5 does not.
bool IsMoved(const CViewServices* view, float x, float y) {
  const double threshold = DragThreshold(view);
  return std::fabs(static_cast<double>(g_drag.start.x - x)) > threshold ||
         std::fabs(static_cast<double>(g_drag.start.y - y)) > threshold;
}

// Selects the shared pens into a DC for XOR drawing and restores it after.
class XorScope {
 public:
  // Selects the pen and brush only when they are non-null and keeps the old ones for restoring.
  // Under R2_NOTXORPEN, drawing the same shape twice restores the pixels, which is what lets
  // callers erase feedback by redrawing it.
  XorScope(plat::DC* dc, plat::HPEN pen, plat::HBRUSH brush) : dc_(dc) {
    if (pen) oldPen_ = dc_->SelectObject(pen);
    if (brush) oldBrush_ = dc_->SelectObject(brush);
    oldRop_ = dc_->SetROP2(plat::R2_NOTXORPEN);
  }
  // Restores only what the constructor saved. An `oldRop_` of 0 means `SetROP2` reported no
  // previous mode, so no mode is set back.
  ~XorScope() {
    if (oldPen_) dc_->SelectObject(oldPen_);
    if (oldBrush_) dc_->SelectObject(oldBrush_);
    if (oldRop_) dc_->SetROP2(oldRop_);
  }
  // Copying is disabled so the saved pen, brush and mode cannot be restored twice.
  XorScope(const XorScope&) = delete;
  XorScope& operator=(const XorScope&) = delete;

 private:
  plat::DC* dc_;
  plat::HPEN oldPen_ = nullptr;
  plat::HBRUSH oldBrush_ = nullptr;
  int oldRop_ = 0;
};

// Truncates the corners to device integers and traces the closed rectangle with four `LineTo`
// calls. Because only lines are drawn, the brush never fills the rectangle.
void DrawRectOutline(plat::DC* dc, const CFRect& r) {
  const plat::LONG l = TruncToLong(r.left), t = TruncToLong(r.top);
  const plat::LONG rt = TruncToLong(r.right), b = TruncToLong(r.bottom);
  XorScope xs(dc, SharedTools().xorPen, SharedTools().xorBrush);
  dc->MoveTo(l, t);
  dc->LineTo(rt, t);
  dc->LineTo(rt, b);
  dc->LineTo(l, b);
  dc->LineTo(l, t);
}


}  // namespace

ObjectDragState& ObjectDrag() { return g_drag; }

// A null view counts as one unit per pixel, giving 3.0. At 2 units per pixel the threshold is 6.0.
double DragThreshold(const CViewServices* view) {
  return 3.0 * (view ? view->GetUnitsPerPixel() : 1.0);
}

CGraphObject::CGraphObject() = default;
CGraphObject::~CGraphObject() = default;

const void* CGraphObject::GetRuntimeClass() const { return nullptr; }
void CGraphObject::Serialize(void*) {}

// --- Empty or zero bases ----------------------------------------------------

void CGraphObject::ReplaceFont(std::uint16_t, int, std::uint16_t, int) {}
void CGraphObject::ListUsedFonts(const CLanguage*, CListBoxServices*) {}
void CGraphObject::RecalcBounds() {}
// The base treats every object as non-empty.
int CGraphObject::IsEmpty() { return 0; }
void CGraphObject::Print(plat::DC*, const CMatrix3*, const PrintSettings*) {}
// With both capability checks at 0, `BeginNodeEdit` and `BeginTextEdit` refuse base objects and
// `editMode` stays 0.
int CGraphObject::CanNodeEdit() { return 0; }
int CGraphObject::CanTextEdit() { return 0; }
void CGraphObject::OnNodeEditBegun(CViewServices*) {}
int CGraphObject::DoCommand(CViewServices*, std::uint32_t) { return 0; }
int CGraphObject::IsCommandEnabled(CViewServices*, std::uint32_t) { return 0; }
void CGraphObject::DeleteAtCaretInText(CViewServices*) {}
void CGraphObject::DeleteBeforeCaretInText(CViewServices*) {}
void CGraphObject::DeleteSelectedNodes(CViewServices*) {}
void CGraphObject::BackspaceInNodeEdit(CViewServices*) {}
int CGraphObject::CanDeleteInEdit(CViewServices*) { return 0; }
void CGraphObject::DrawTextEditMarks(plat::DC*, const CMatrix3*) {}
void CGraphObject::DrawNodeMarks(plat::DC*, const CMatrix3*) {}
int CGraphObject::OnMouseOverText(CViewServices*, std::uint32_t, float, float) { return 0; }
int CGraphObject::OnMouseOverTextDrag(CViewServices*, std::uint32_t, float, float) { return 0; }
int CGraphObject::OnCharText(CViewServices*, std::uint32_t, std::uint32_t) { return 0; }
int CGraphObject::OnCharNode(CViewServices*, std::uint32_t, std::uint32_t) { return 0; }
int CGraphObject::OnKeyDownNode(CViewServices*, std::uint32_t, std::uint32_t) { return 0; }
int CGraphObject::OnKeyDownText(CViewServices*, std::uint32_t, std::uint32_t) { return 0; }
int CGraphObject::OnTimer(CViewServices*, std::uint32_t) { return 0; }
int CGraphObject::OnLButtonDownText(CViewServices*, std::uint32_t, float, float) { return 0; }
int CGraphObject::OnLButtonUpText(CViewServices*, std::uint32_t, float, float) { return 0; }
int CGraphObject::OnRButtonDown(CViewServices*, std::uint32_t, float, float) { return 0; }
int CGraphObject::OnRButtonUp(CViewServices*, std::uint32_t, float, float) { return 0; }
int CGraphObject::OnLButtonDblClk(CViewServices*, std::uint32_t, float, float) { return 0; }
int CGraphObject::Reserved60(std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t) {
  return 0;
}
int CGraphObject::RunNodeCommand(std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t) {
  return 0;
}
int CGraphObject::Reserved62(std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t) {
  return 0;
}
void CGraphObject::DrawHandleDragXor(CViewServices*, int, float, float) {}
void CGraphObject::MoveHandle(CViewServices*, int, float, float) {}
// A zero result here makes `OnLButtonDownSelect` return 0 without starting a handle drag.
int CGraphObject::HitTestHandle(CViewServices*, float, float, int*) { return 0; }
void CGraphObject::Transform(const CMatrix3&) {}
CPathPointList* CGraphObject::MakeOutline(const CMatrix3*, int) { return nullptr; }
void CGraphObject::Relayout(CViewServices*, int) {}
void CGraphObject::CollectText(std::vector<std::string>&) {}
void CGraphObject::AppendPlainText(std::string&) {}
std::unique_ptr<CGraphObject> CGraphObject::ConvertToPath(int) { return nullptr; }
void CGraphObject::SetColorIndex(CViewServices*, std::uint32_t, int) {}
std::unique_ptr<CGraphObject> CGraphObject::MakeTransformedCopy(std::uint32_t, const CFRect&) {
  return nullptr;
}
void CGraphObject::AddColorToList(CListBoxServices*) {}
// A zero result means `OnLButtonDownNode` starts no drag and `OnMouseOverNode` leaves `hoverTool`
// unchanged.
int CGraphObject::HitTestNode(CViewServices*, float, float, int*) { return 0; }
void CGraphObject::MoveNode(CViewServices*, int, float, float, std::uint32_t) {}
void CGraphObject::DrawNodeDragXor(CViewServices*, int, float, float) {}
void CGraphObject::FillPropertyPanel(CWindowServices*) {}
int CGraphObject::ApplyPropertyPanel(CWindowServices*) { return 0; }
CBoxArray* CGraphObject::GetBoxArray() { return nullptr; }
void CGraphObject::DrawOutline(plat::DC*, const CMatrix3*, const CFRect*) {}
void CGraphObject::DrawFilled(plat::DC*, const CMatrix3*, const CFRect*) {}

// Clears the caller's handle so that `Clone` sees no block and returns null.
std::uint32_t CGraphObject::WriteRecord(plat::HGLOBAL* out) {
  if (out) *out = 0;
  return 0;
}

// --- Geometry ---------------------------------------------------------------

void CGraphObject::ScaleToRect(float l, float t, float r, float b) {
  // Scales each axis so the bounds span the target. An axis with zero extent keeps scale 1. For
  // example, bounds 2..6 mapped to 0..8 give sx = 2 and tx = 0 - 2*2 = -4, so 2 maps to 0 and 6
  // maps to 8.
  const float sx = bounds.right != bounds.left ? (r - l) / (bounds.right - bounds.left) : 1.0f;
  const float sy = bounds.top != bounds.bottom ? (b - t) / (bounds.bottom - bounds.top) : 1.0f;
  const float tx = l - sx * bounds.left;
  const float ty = t - sy * bounds.top;
  CMatrix3 m;
  m.m00 = sx;
  m.m11 = sy;
  m.m20 = tx;
  m.m21 = ty;
  // The same scale-and-translate is folded into the object's matrix and applied to `bounds`, which
  // keeps the two in step.
  matrix.Multiply(m);
  m.TransformRectBounds(bounds);
}

// Moves `bounds` only and leaves `matrix` unchanged.
void CGraphObject::Offset(float dx, float dy) {
  bounds.left += dx;
  bounds.right += dx;
  bounds.top += dy;
  bounds.bottom += dy;
}

// Stores the corners as given, without normalizing. The range test in `HitTest` expects left ≤
// right and top ≤ bottom.
void CGraphObject::SetRect(float left, float top, float right, float bottom) {
  bounds = CFRect(left, top, right, bottom);
}

// `u` is the page size of one pixel. A zero-width box tests only the x distance against 3 pixels,
// and a zero-height box tests only the y distance. Any other box is grown by one pixel on each
// side with strict bounds: with u = 1 and bounds 10..20, x = 20.5 hits but x = 21 does not.
int CGraphObject::HitTest(CViewServices* view, float x, float y) {
  const double u = view ? view->GetUnitsPerPixel() : 1.0;
  const double dx = x, dy = y;
  if (bounds.left == bounds.right) return std::fabs(dx - bounds.left) < 3.0 * u;
  if (bounds.top == bounds.bottom) return std::fabs(dy - bounds.top) < 3.0 * u;
  return bounds.left - u < dx && dx < bounds.right + u && bounds.top - u < dy &&
         dy < bounds.bottom + u;
}

// The undo record is built while `flags` still holds the old value. The active view is used only
// for undo, while invalidation needs the caller's view. The new value clears `mask`, then ORs in
// `bits`: flags 0x0105 with mask 0x0100 and bits 0 become 0x0005. Bits outside the mask are still
// set.
void CGraphObject::SetFlags(CViewServices* view, std::uint16_t bits, std::uint16_t mask) {
  CViewServices* v = view ? view : GetActiveView();
  if (v && v->GetUndoRecordDepth() != 0) AppendUndo(v, std::make_unique<CUndoFlags>(this));
  flags = static_cast<std::uint16_t>((flags & ~mask) | bits);
  if (view) InvalidateObjectRect(view, false);
}

// Normalizes a copy, so `bounds` itself may stay inverted.
CFRect CGraphObject::GetPaintBounds() {
  CFRect b = bounds;
  b.Normalize();
  return b;
}

// Maps the paint bounds through the view matrix when there is one, then truncates them to device
// integers before growing them.
void CGraphObject::InvalidateObjectRect(CViewServices* view, bool erase) {
  if (!view) return;
  CFRect r = GetPaintBounds();
  if (const CMatrix3* m = view->GetViewMatrix()) m->TransformRect(r);
  const plat::RECT rc{TruncToLong(r.left), TruncToLong(r.top), TruncToLong(r.right), TruncToLong(r.bottom)};
  view->InvalidateRect(plat::GrowRect(rc, 3, 3), erase);
}

// --- Drawing ----------------------------------------------------------------

void CGraphObject::Draw(plat::DC* dc, const CMatrix3* m, const CFRect* visible) {
  // Both base drawing paths are empty, so the `OBJF_FILLED` bit only matters to subclasses.
  if (flags & OBJF_FILLED)
    DrawFilled(dc, m, visible);
  else
    DrawOutline(dc, m, visible);
}

// Passes the rectangle through `TransformRectBounds`, while `DrawXorMovedOutline` uses
// `TransformRect`. Both draw in XOR, so a second identical call erases the outline.
void CGraphObject::DrawXorOutline(plat::DC* dc, const CMatrix3* m) {
  if (!dc) return;
  CFRect r = bounds;
  if (m) m->TransformRectBounds(r);
  DrawRectOutline(dc, r);
}

void CGraphObject::DrawXorMovedOutline(plat::DC* dc, const CMatrix3* m) {
  if (!dc) return;
  CFRect r = bounds;
  if (m) m->TransformRect(r);
  DrawRectOutline(dc, r);
}

// A `dragKind` of 0 means no band. A view DC is opened only when the caller passes none. The low
// four bits pick the pen: 0 is dotted blue, 1 the stock black pen, 2 the XOR pen, 3 blue, and any
// other value leaves the DC's pen as it is. The remaining value picks the shape: 16-19 a line,
// 32-35 or 544 a rectangle, 48-51 an ellipse, 160-163 a Bezier. For example, 544 & 15 = 0 gives a
// dotted-blue rectangle.
void CGraphObject::DrawDragBand(CViewServices* view, plat::DC* given) {
  const std::uint16_t kind = g_drag.dragKind;
  if (kind == 0) return;
  ViewDC own(given ? nullptr : view);
  plat::DC* dc = given ? given : own.get();
  if (!dc) return;

  plat::HPEN pen = nullptr;
  switch (kind & 15) {
    case 0: pen = SharedTools().dottedBluePen; break;
    case 1: pen = static_cast<plat::HPEN>(plat::GetStockObject(plat::BLACK_PEN)); break;
    case 2: pen = SharedTools().xorPen; break;
    case 3: pen = SharedTools().bluePen; break;
    default: break;
  }
  // The null brush keeps rectangles and ellipses hollow.
  XorScope xs(dc, pen, static_cast<plat::HBRUSH>(plat::GetStockObject(plat::NULL_BRUSH)));

  const CMatrix3* vm = view ? view->GetViewMatrix() : nullptr;
  // Without a view matrix the page point is simply truncated; with one, `TransformPointToInt`
  // overwrites that result.
  auto toDevice = [vm](CFPoint p) {
    plat::POINT out{TruncToLong(p.x), TruncToLong(p.y)};
    if (vm) vm->TransformPointToInt(p, &out);
    return out;
  };
  const plat::POINT a = toDevice(g_drag.start);
  const plat::POINT b = toDevice(g_drag.last);

  if (kind >= 16 && kind <= 19) {
    dc->MoveTo(a);
    dc->LineTo(b);
  } else if ((kind >= 32 && kind <= 35) || kind == DRAG_BAND_RECT) {
    dc->Rectangle(a.x, a.y, b.x, b.y);
  } else if (kind >= 48 && kind <= 51) {
    dc->Ellipse(a.x, a.y, b.x, b.y);
  } else if (kind >= DRAG_BEZIER_MIN && kind <= DRAG_BEZIER_MIN + 3) {
    // Draws the two handle lines P0–P1 and P2–P3 in device points. The curve itself is flattened
    // from the control points mapped through the view matrix, after the pen moves back to the
    // first point.
    plat::POINT d[4];
    for (int i = 0; i < 4; ++i) d[i] = toDevice(g_drag.dragPoints[i]);
    dc->MoveTo(d[0]);
    dc->LineTo(d[1]);
    dc->MoveTo(d[2]);
    dc->LineTo(d[3]);
    CBezierSegment seg;
    CFPoint* sp[4] = {&seg.P0, &seg.P1, &seg.P2, &seg.P3};
    for (int i = 0; i < 4; ++i) {
      *sp[i] = g_drag.dragPoints[i];
      if (vm) vm->TransformPoint(*sp[i]);
    }
    dc->MoveTo(d[0]);
    seg.DrawFlattened(dc, 20.0f);
  }
}

// --- Edit modes -------------------------------------------------------------

int CGraphObject::CanEdit(std::uint32_t tool) {
  // Tools other than text and node return 0.
  if (tool == ID_TOOL_TEXT) return CanTextEdit();
  if (tool == ID_TOOL_NODE) return CanNodeEdit();
  return 0;
}

int CGraphObject::BeginEdit(std::uint32_t tool, CViewServices* view) {
  if (tool == ID_TOOL_TEXT) return BeginTextEdit(view);
  if (tool == ID_TOOL_NODE) return BeginNodeEdit(view);
  return 0;
}

// `editMode` is set before `DrawEditMarks` because that method dispatches on it. The DC's scope
// ends before `OnNodeEditBegun`, so the hook runs after the DC is released.
int CGraphObject::BeginNodeEdit(CViewServices* view) {
  if (!CanNodeEdit()) return 0;
  {
    ViewDC dc(view);
    editMode = ID_TOOL_NODE;
    if (dc.get()) DrawEditMarks(dc.get(), view->GetViewMatrix());
  }
  OnNodeEditBegun(view);
  return 1;
}

int CGraphObject::BeginTextEdit(CViewServices* view) {
  if (!CanTextEdit()) return 0;
  ViewDC dc(view);
  editMode = ID_TOOL_TEXT;
  if (dc.get()) DrawEditMarks(dc.get(), view->GetViewMatrix());
  return 1;
}

// With no edit mode there is nothing to end, and this counts as success.
int CGraphObject::EndEdit(CViewServices* view) {
  if (editMode == ID_TOOL_TEXT) return EndTextEdit(view);
  if (editMode == ID_TOOL_NODE) return EndNodeEdit(view);
  return 1;
}

// Redraws the marks under R2_NOTXORPEN, restoring the old mode only when one was reported.
// `editMode` is cleared after drawing, because `DrawEditMarks` draws nothing once the mode is 0.
int CGraphObject::EndNodeEdit(CViewServices* view) {
  ViewDC dc(view);
  if (dc.get()) {
    const int old = dc.get()->SetROP2(plat::R2_NOTXORPEN);
    DrawEditMarks(dc.get(), view->GetViewMatrix());
    if (old) dc.get()->SetROP2(old);
  }
  editMode = 0;
  return 1;
}

// Same order as `EndNodeEdit`: the marks are drawn in the DC's current mode before `editMode` is
// cleared.
int CGraphObject::EndTextEdit(CViewServices* view) {
  ViewDC dc(view);
  if (dc.get()) DrawEditMarks(dc.get(), view->GetViewMatrix());
  editMode = 0;
  return 1;
}

// Draws nothing when no edit mode is set.
void CGraphObject::DrawEditMarks(plat::DC* dc, const CMatrix3* vm) {
  if (editMode == ID_TOOL_TEXT)
    DrawTextEditMarks(dc, vm);
  else if (editMode == ID_TOOL_NODE)
    DrawNodeMarks(dc, vm);
}

void CGraphObject::DeleteInEdit(CViewServices* view) {
  if (editMode == ID_TOOL_TEXT)
    DeleteAtCaretInText(view);
  else if (editMode == ID_TOOL_NODE)
    DeleteSelectedNodes(view);
}

void CGraphObject::BackspaceInEdit(CViewServices* view) {
  if (editMode == ID_TOOL_TEXT)
    DeleteBeforeCaretInText(view);
  else if (editMode == ID_TOOL_NODE)
    BackspaceInNodeEdit(view);
}

int CGraphObject::OnChar(CViewServices* view, std::uint32_t ch, std::uint32_t keyData) {
  if (editMode == ID_TOOL_TEXT) return OnCharText(view, ch, keyData);
  if (editMode == ID_TOOL_NODE) return OnCharNode(view, ch, keyData);
  return 0;
}

// `keyData` is ignored, and the handlers receive the modifier sum instead: Shift alone gives 4,
// Control alone 8, both 12. A null view gives 0.
int CGraphObject::OnKeyDown(CViewServices* view, std::uint32_t key, std::uint32_t) {
  std::uint32_t modifiers = 0;
  if (view && view->IsKeyDown(VK_SHIFT)) modifiers += 4;
  if (view && view->IsKeyDown(VK_CONTROL)) modifiers += 8;
  if (editMode == ID_TOOL_TEXT) return OnKeyDownText(view, key, modifiers);
  if (editMode == ID_TOOL_NODE) return OnKeyDownNode(view, key, modifiers);
  return 0;
}

// --- Hover ------------------------------------------------------------------

int CGraphObject::OnMouseOver(CViewServices* view, std::uint32_t fl, float x, float y) {
  // Points outside the raw bounds are rejected before tool dispatch, and the edges count as
  // inside. `view` is dereferenced without a check. The text-drag tool is handled only while the
  // left button is down.
  if (!(bounds.left <= x && x <= bounds.right && bounds.top <= y && y <= bounds.bottom)) return 0;
  switch (view->GetCurrentTool()) {
    case ID_TOOL_SELECT: return OnMouseOverSelect(view, fl, x, y);
    case ID_TOOL_TEXT: return OnMouseOverText(view, fl, x, y);
    case ID_TOOL_NODE: return OnMouseOverNode(view, fl, x, y);
    case ID_TOOL_TEXT_DRAG:
      return (fl & MK_LBUTTON) ? OnMouseOverTextDrag(view, fl, x, y) : 0;
    default: return 0;
  }
}

// Does nothing while the button is down. On a hit it records `hoverTool` so that `EndMouseOver`
// picks the matching end handler.
int CGraphObject::OnMouseOverSelect(CViewServices* view, std::uint32_t fl, float x, float y) {
  if (fl & MK_LBUTTON) return 0;
  if (!HitTest(view, x, y)) return 0;
  view->SetClassCursor(SharedTools().moveCursor);
  hoverTool = ID_TOOL_SELECT;
  return 1;
}

// `HitTestNode` writes straight into `hitIndex`. The method returns 0 whether or not a node was
// hit.
int CGraphObject::OnMouseOverNode(CViewServices* view, std::uint32_t, float x, float y) {
  if (HitTestNode(view, x, y, &hitIndex)) {
    hoverTool = ID_TOOL_NODE;
    view->SetClassCursor(IDC_CROSS);
  }
  return 0;
}

// An unknown `hoverTool` returns 0 and leaves the state untouched. Only when the end handler
// reports success are `hoverTool` and `hitIndex` reset.
int CGraphObject::EndMouseOver(CViewServices* view) {
  int done = 0;
  switch (hoverTool) {
    case ID_TOOL_SELECT: done = EndMouseOverSelect(view); break;
    case ID_TOOL_TEXT: done = EndMouseOverText(view); break;
    case ID_TOOL_NODE: done = EndMouseOverNode(view); break;
    case ID_TOOL_TEXT_DRAG: done = EndMouseOverTextDrag(view); break;
    default: return 0;
  }
  if (done) {
    hoverTool = 0;
    hitIndex = -1;
  }
  return done;
}

// Each end handler resets the cursor its tool uses at rest and clears `hitIndex`.
int CGraphObject::EndMouseOverSelect(CViewServices* view) {
  view->SetClassCursor(IDC_ARROW);
  hitIndex = -1;
  return 1;
}

int CGraphObject::EndMouseOverText(CViewServices* view) {
  view->SetClassCursor(IDC_IBEAM);
  hitIndex = -1;
  return 1;
}

int CGraphObject::EndMouseOverNode(CViewServices* view) {
  view->SetClassCursor(IDC_CROSS);
  hitIndex = -1;
  return 1;
}

int CGraphObject::EndMouseOverTextDrag(CViewServices* view) {
  hitIndex = -1;
  view->SetClassCursor(IDC_IBEAM);
  return 1;
}

// --- Mouse dispatch ---------------------------------------------------------

int CGraphObject::OnLButtonDown(CViewServices* view, std::uint32_t fl, float x, float y) {
  switch (view->GetCurrentTool()) {
    case ID_TOOL_SELECT: return OnLButtonDownSelect(view, fl, x, y);
    case ID_TOOL_TEXT: return OnLButtonDownText(view, fl, x, y);
    case ID_TOOL_NODE: return OnLButtonDownNode(view, fl, x, y);
    default: return 0;
  }
}

// For Bezier kinds 160-162 (not 163) and the rectangle band, the old band is XOR-erased, its point
// is updated, and the band is redrawn. `pointIndex` is bounds-checked against the four control
// points. `g_drag.last` is updated only when the tool handler returns nonzero.
int CGraphObject::OnMouseMove(CViewServices* view, std::uint32_t fl, float x, float y) {
  const std::uint16_t kind = g_drag.dragKind;
  if (kind >= DRAG_BEZIER_MIN && kind <= DRAG_BEZIER_MIN + 2) {
    DrawDragBand(view, nullptr);
    if (g_drag.pointIndex < 4) g_drag.dragPoints[g_drag.pointIndex] = CFPoint{x, y};
    DrawDragBand(view, nullptr);
  } else if (kind == DRAG_BAND_RECT) {
    DrawDragBand(view, nullptr);
    g_drag.last = CFPoint{x, y};
    DrawDragBand(view, nullptr);
  }
  int result = 0;
  switch (view->GetCurrentTool()) {
    case ID_TOOL_SELECT: result = OnMouseMoveSelect(view, fl, x, y); break;
    case ID_TOOL_TEXT: result = OnMouseMoveText(view, fl, x, y); break;
    case ID_TOOL_NODE: result = OnMouseMoveNode(view, fl, x, y); break;
    default: break;
  }
  if (result) g_drag.last = CFPoint{x, y};
  return result;
}

// Returns the raw MK_LBUTTON bit, which is nonzero exactly while the left button is down.
int CGraphObject::OnMouseMoveText(CViewServices*, std::uint32_t fl, float, float) {
  return static_cast<int>(fl & MK_LBUTTON);
}

// Records the release point before dispatch, so tool handlers see it in `g_drag.last`.
int CGraphObject::OnLButtonUp(CViewServices* view, std::uint32_t fl, float x, float y) {
  g_drag.last = CFPoint{x, y};
  switch (view->GetCurrentTool()) {
    case ID_TOOL_SELECT: return OnLButtonUpSelect(view, fl, x, y);
    case ID_TOOL_TEXT: return OnLButtonUpText(view, fl, x, y);
    case ID_TOOL_NODE: return OnLButtonUpNode(view, fl, x, y);
    default: return 0;
  }
}

// --- Select-tool handle drag ------------------------------------------------

int CGraphObject::OnLButtonDownSelect(CViewServices* view, std::uint32_t, float x, float y) {
  // A hit with a negative index beeps but still records the start point and returns 1. The
  // following moves then ignore the drag because `hitIndex` < 0.
  if (!HitTestHandle(view, x, y, &hitIndex)) return 0;
  if (hitIndex < 0) plat::MessageBeep(0);
  g_drag.start = g_drag.last = CFPoint{x, y};
  return 1;
}

// `moved` latches once the pointer passes the threshold. Before that, the method still returns 1,
// so `OnMouseMove` keeps updating `g_drag.last`. Each step XOR-erases the old feedback, moves the
// handle, and draws the feedback again.
int CGraphObject::OnMouseMoveSelect(CViewServices* view, std::uint32_t fl, float x, float y) {
  if (!(fl & MK_LBUTTON) || hitIndex < 0) return 0;
  if (!g_drag.moved && IsMoved(view, x, y)) g_drag.moved = 1;
  if (g_drag.moved) {
    DrawHandleDragXor(view, hitIndex, x, y);
    MoveHandle(view, hitIndex, x, y);
    DrawHandleDragXor(view, hitIndex, x, y);
  }
  return 1;
}

// The undo records are constructed before the final `MoveHandle`. Text objects get an anchor
// record appended first.
int CGraphObject::OnLButtonUpSelect(CViewServices* view, std::uint32_t fl, float x, float y) {
  if (g_drag.moved) {
    if (view->GetUndoRecordDepth() != 0) {
      if (kind == OBJ_TEXT) AppendUndo(view, std::make_unique<CUndoTextAnchor>(this, -1));
      AppendUndo(view, std::make_unique<CUndoHandleDrag>(this, fl));
    }
    MoveHandle(view, hitIndex, x, y);
    g_drag.moved = 0;
  }
  // Every release ends the drag: a later move must not find an old handle.
  hitIndex = -1;
  return 1;
}

// --- Node-tool drag ---------------------------------------------------------

int CGraphObject::OnLButtonDownNode(CViewServices* view, std::uint32_t, float x, float y) {
  if (!HitTestNode(view, x, y, &hitIndex)) return 0;
  g_drag.start = g_drag.last = CFPoint{x, y};
  return 1;
}

// With the button up, this only sets the cursor over a node. The probe uses a local index, so
// `hitIndex` from any earlier press is left intact.
int CGraphObject::OnMouseMoveNode(CViewServices* view, std::uint32_t fl, float x, float y) {
  if (!(fl & MK_LBUTTON)) {
    int index = -1;
    if (HitTestNode(view, x, y, &index)) view->SetCursor(IDC_CROSS);
    return 0;
  }
  if (hitIndex < 0) return 0;
  if (!g_drag.moved && IsMoved(view, x, y)) g_drag.moved = 1;
  if (g_drag.moved) {
    DrawNodeDragXor(view, hitIndex, x, y);
    MoveNode(view, hitIndex, x, y, fl);
    DrawNodeDragXor(view, hitIndex, x, y);
  }
  return 1;
}

// Unlike the Select release, the node is not moved again here. The undo record is added only for a
// real drag while undo is recording.
int CGraphObject::OnLButtonUpNode(CViewServices* view, std::uint32_t fl, float, float) {
  if (g_drag.moved && view->GetUndoRecordDepth() != 0)
    AppendUndo(view, std::make_unique<CUndoNodeDrag>(this, fl));
  // Cleared on every release, moved or not.
  hitIndex = -1;
  g_drag.moved = 0;
  return 1;
}

// --- Copy -------------------------------------------------------------------

std::unique_ptr<CGraphObject> CGraphObject::Clone() {
  // Round-trips the object through its own record. The block is freed after
  // `CreateObjectFromBlock` returns, whatever that call yields, and a null result passes through
  // to the caller.
  plat::HGLOBAL h = 0;
  WriteRecord(&h);
  if (!h) return nullptr;
  std::unique_ptr<CGraphObject> copy = CreateObjectFromBlock(h);
  plat::GlobalFree(h);
  return copy;
}

// --- Property panel ---------------------------------------------------------

std::uint32_t CGraphObject::GetPropertyDialogId() { return IDD_NO_PROPERTIES; }

// The first child's user data tells whether it is already panel `id`; any other panel is destroyed
// and recreated, and `create` may yield null. The bottom edge stays fixed. For the panel-less id
// with bottom 500 and caption 20, the window becomes 100×20 at top 480. A 300×200 panel instead
// gives a 310×220 window at top 280. A missing panel for any other id leaves the window unchanged.
void FitPropertyPanel(CWindowServices* window, std::uint32_t id,
                      CWindowServices* (*create)(void* owner, CWindowServices* window), void* owner, int caption,
                      int bareWidth) {
  CWindowServices* panel = window->GetFirstChild();
  if (panel && panel->GetUserData() != static_cast<std::intptr_t>(id)) {
    panel->Destroy();
    panel = nullptr;
  }
  if (!panel) panel = create(owner, window);

  const plat::RECT wr = window->GetWindowRect();
  if (id == IDD_NO_PROPERTIES) {
    if (panel) panel->Show(false);
    window->MoveWindow(wr.left, wr.bottom - caption, bareWidth, caption);
    window->Show(true);
  } else if (panel) {
    const plat::RECT cr = panel->GetClientRect();
    const int w = cr.width(), h = cr.height();
    window->MoveWindow(wr.left, wr.bottom - caption - h, w + 10, h + caption);
    window->Show(true);
  }
}

// The type name goes to the main frame even when `prop` is null. The capture-free lambda converts
// to `create`'s pointer type and gets `this` back as its owner. The title and fields are filled
// only after the panel has been fitted.
int CGraphObject::ShowProperties(CWindowServices* prop) {
  std::string name;
  if (ObjectTypeNameId(kind, name))
    if (CMainFrameServices* frame = GetMainFrame()) frame->ShowText(name);
  if (!prop) return 1;
  FitPropertyPanel(
      prop, GetPropertyDialogId(),
      [](void* self, CWindowServices* w) { return static_cast<CGraphObject*>(self)->CreatePropertyPanel(w); },
      this, 20, 100);
  SetPropertyTitle(prop);
  FillPropertyPanel(prop);
  return 1;
}

void CGraphObject::SetPropertyTitle(CWindowServices* prop) {
  if (prop) prop->SetText("无属性");
}

// The user data written here is what `FitPropertyPanel` compares against to decide whether to
// reuse the panel.
CWindowServices* CGraphObject::CreatePropertyPanel(CWindowServices* parent) {
  if (!parent) return nullptr;
  CWindowServices* panel = parent->CreateChildDialog(IDD_NO_PROPERTIES);
  if (panel) panel->SetUserData(IDD_NO_PROPERTIES);
  return panel;
}
