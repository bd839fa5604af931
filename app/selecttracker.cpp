/*
 * Keeps the select tool's selection over the document's objects and carries out what is done to
 * it. The selection lives in each object's selected field. GetSelectionRect recounts it from the
 * document into the per-kind counts, the bounding rectangle m_rect and the current object, and it
 * is called again after objects change. Marks are drawn with XOR, so DrawSelected comes in pairs
 * around a change: one erases with the old state, one draws with the new. While the view records
 * an undo step, selection changes, moves, matrices and deletions each append an undo item.
 * ApplyDrag turns a finished handle drag into a move, resize, rotation or centre shift; Control
 * keeps copies where the objects started by packing them first and pasting the block back after
 * the change.
 */
#include "app/selecttracker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/fwdefs.h"
#include "model/geomutil.h"
#include "model/graphobject.h"
#include "model/records.h"
#include "model/segarray.h"
#include "model/undoitems.h"
#include "platform/gmem.h"

using tracker::ViewDC;

namespace {

// The shared dotted pen is used when there is one; otherwise one pen is created on first use and
// kept in the static.
plat::HPEN DottedBluePen() {
  static plat::HPEN own = nullptr;
  if (SharedTools().dottedBluePen) return SharedTools().dottedBluePen;
  if (!own) own = plat::CreatePen(plat::PS_DOT, 1, plat::RGB(0, 0, 255));
  return own;
}

// Selects each unselected object of the document that `take` accepts, with
// an undo item while the view records a step.
template <class Take>
void SelectEach(CDocumentServices* doc, CViewServices* view, Take take) {
  // Recording is read once. Objects already selected are skipped, so they get no second undo item.
  const int n = doc ? doc->GetObjectCount() : 0;
  const bool recording = view && view->GetUndoRecordDepth() != 0;
  for (int i = 0; i < n; ++i) {
    CGraphObject* o = doc->GetObjectAt(i);
    if (!o || o->selected == OBJ_SELECTED || !take(*o)) continue;
    o->selected = OBJ_SELECTED;
    if (recording) AppendUndo(view, std::make_unique<CUndoSelect>(o));
  }
}

}  // namespace

// ---------------------------------------------------------------------------

CSelectTracker::CSelectTracker(CDesignViewServices* owner) : CHandleTracker(true, true), m_owner(owner) {}

CDocumentServices* CSelectTracker::Objects() const {
  return m_view ? m_view->GetObjectListServices() : nullptr;
}

// With Alt held the tracker refuses the press, while mouse moves are taken under the select tool
// regardless.
bool CSelectTracker::TakesPress(std::uint32_t) const {
  return m_view->GetCurrentTool() == ID_TOOL_SELECT && !m_view->IsKeyDown(fw::VK_MENU);
}

bool CSelectTracker::TakesMouse() const { return m_view->GetCurrentTool() == ID_TOOL_SELECT; }

plat::HPEN CSelectTracker::FeedbackPen() const { return DottedBluePen(); }

// ---------------------------------------------------------------------------
// Bookkeeping.

void CSelectTracker::Select(CGraphObject* object) {
  // Counts are first recomputed from the document, so the union below starts from the true
  // selection. The new object is not marked yet, so the erasing DrawSelected covers only the old
  // marks.
  if (!object) return;
  if (object->selected == OBJ_SELECTED) {
    // Already in the selection: the counts stay, the marks are drawn afresh.
    Refresh();
    return;
  }
  // The undo item is appended before any state changes.
  if (m_view && m_view->GetUndoRecordDepth() != 0)
    AppendUndo(m_view, std::make_unique<CUndoSelect>(object));
  GetSelectionBounds(nullptr);
  // With nothing selected nothing was drawn, so no erase is needed; the object becomes current and
  // size handles are set.
  if (m_count == 0) {
    m_rect = object->bounds;
    m_current = object;
    m_handleMode = kModeSize;
    m_count = 1;
  } else {
    DrawSelected(nullptr, nullptr);
    m_rect.left = std::min(m_rect.left, object->bounds.left);
    m_rect.top = std::min(m_rect.top, object->bounds.top);
    m_rect.right = std::max(m_rect.right, object->bounds.right);
    m_rect.bottom = std::max(m_rect.bottom, object->bounds.bottom);
    ++m_count;
  }
  object->selected = OBJ_SELECTED;
  switch (object->kind) {
    case OBJ_TEXT: ++m_textCount; break;
    case OBJ_PATH: ++m_pathCount; break;
    case OBJ_LIBPIC: ++m_libCount; break;
    case OBJ_IMAGE: ++m_imageCount; break;
    default: break;
  }
  // The tracker centres on the grown rectangle before the marks are drawn.
  CentreOnRect();
  DrawSelected(nullptr, nullptr);
}

std::uint8_t CSelectTracker::GetSelectionRect(CFRect* out) {
  // Any non-zero selected value counts here, while Select and DrawSelected test for OBJ_SELECTED.
  m_count = m_textCount = m_pathCount = m_libCount = m_imageCount = m_otherCount = 0;
  m_current = nullptr;
  std::uint8_t kind = 0;
  CDocumentServices* doc = Objects();
  const int n = doc ? doc->GetObjectCount() : 0;
  for (int i = 0; i < n; ++i) {
    CGraphObject* o = doc->GetObjectAt(i);
    if (!o || o->selected == 0) continue;
    // The first selected object in document order sets the rectangle, the returned kind and
    // m_current. With none selected, kind is 0 and m_rect keeps its last value.
    if (++m_count == 1) {
      m_rect = o->bounds;
      kind = o->kind;
      m_current = o;
    } else {
      const CFRect& b = o->bounds;
      if (b.left < m_rect.left) m_rect.left = b.left;
      if (b.top < m_rect.top) m_rect.top = b.top;
      if (b.right > m_rect.right) m_rect.right = b.right;
      if (b.bottom > m_rect.bottom) m_rect.bottom = b.bottom;
    }
    switch (o->kind) {
      case OBJ_PATH: ++m_pathCount; break;
      case OBJ_TEXT: ++m_textCount; break;
      case OBJ_LIBPIC: ++m_libCount; break;
      case OBJ_IMAGE: ++m_imageCount; break;
      default: ++m_otherCount; break;
    }
  }
  if (out) *out = m_rect;
  return kind;
}

// Works like GetSelectionRect, through a local copy.
std::uint8_t CSelectTracker::GetSelectionBounds(CFRect* out) {
  CFRect copy;
  const std::uint8_t kind = GetSelectionRect(&copy);
  if (out) *out = copy;
  return kind;
}

void CSelectTracker::ClearSelection(plat::DC* dc, bool unselect) {
  // Marks are erased first, while the counts still describe what was drawn.
  DrawSelected(dc, nullptr);
  // Without unselect, objects stay selected and only the counts are refreshed.
  if (!unselect) {
    GetSelectionRect(nullptr);
    return;
  }
  m_count = m_textCount = m_pathCount = m_libCount = m_imageCount = m_otherCount = 0;
  m_handleMode = kModeNone;
  m_currentHandle = -1;
  m_current = nullptr;
  CDocumentServices* doc = Objects();
  const int n = doc ? doc->GetObjectCount() : 0;
  const bool recording = m_view && m_view->GetUndoRecordDepth() != 0;
  for (int i = 0; i < n; ++i) {
    CGraphObject* o = doc->GetObjectAt(i);
    if (!o) continue;
    // Only objects that were selected get a deselect undo item, but every object's flag is
    // cleared.
    if (recording && o->selected != 0) AppendUndo(m_view, std::make_unique<CUndoDeselect>(o));
    o->selected = 0;
  }
}

CGraphObject* CSelectTracker::FindSelected(std::uint8_t kind) {
  if (m_count == 0) return nullptr;
  CDocumentServices* doc = Objects();
  const int n = doc ? doc->GetObjectCount() : 0;
  for (int i = 0; i < n; ++i) {
    CGraphObject* o = doc->GetObjectAt(i);
    // Kind 255 matches any kind; the first match in document order is returned, else null.
    if (o && o->selected != 0 && (kind == 255 || o->kind == kind)) return o;
  }
  return nullptr;
}

void CSelectTracker::SelectInRect(float left, float top, float right, float bottom) {
  // Adds to the selection only: objects already selected stay selected whatever the rectangle.
  SelectEach(Objects(), m_view, [&](const CGraphObject& o) {
    return tracker::InsideBand(o.bounds, left, top, right, bottom);
  });
  GetSelectionRect(nullptr);
  CentreOnRect();
  Show(nullptr);
}

void CSelectTracker::SelectAll() {
  // Old marks are erased before the selection grows, then the whole new selection is drawn.
  DrawSelected(nullptr, nullptr);
  SelectEach(Objects(), m_view, [](const CGraphObject&) { return true; });
  GetSelectionRect(nullptr);
  // A non-empty selection without handles gets size handles.
  if (m_count > 0 && m_handleMode == kModeNone) m_handleMode = kModeSize;
  CentreOnRect();
  DrawSelected(nullptr, nullptr);
}

void CSelectTracker::Refresh() {
  // Erases with the old counts, recounts, then draws with the new; recounting first would erase
  // the wrong outlines.
  DrawSelected(nullptr, nullptr);
  GetSelectionRect(nullptr);
  DrawSelected(nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// Picking and hit tests.

bool CSelectTracker::PickObject(float x, float y, bool select) {
  // Returns whether an object was hit, selecting it only when asked.
  CGraphObject* o = tracker::PickObject(Objects(), m_view, x, y, Scale());
  if (!o) return false;
  if (select) Select(o);
  return true;
}

bool CSelectTracker::HitItemHandle(float x, float y, int* index) {
  CDocumentServices* doc = Objects();
  const int n = doc ? doc->GetObjectCount() : 0;
  for (int i = 0; i < n; ++i) {
    CGraphObject* o = doc->GetObjectAt(i);
    if (!o || o->selected != OBJ_SELECTED) continue;
    // The first selected object reporting a handle hit becomes current.
    if (o->HitTestHandle(m_view, x, y, index)) {
      m_current = o;
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// Mouse.

bool CSelectTracker::BeginItemDrag(std::uint32_t flags, float x, float y) {
  // The drag goes ahead only with handles enabled and exactly one object selected, and the
  // object's own press handler decides.
  return m_handlesEnabled && m_count == 1 && m_current && m_current->OnLButtonDown(m_view, flags, x, y);
}

void CSelectTracker::ItemDragMove(std::uint32_t flags, float x, float y) {
  if (m_current) m_current->OnMouseMove(m_view, flags, x, y);
}

void CSelectTracker::EndItemDrag(std::uint32_t flags, float x, float y) {
  // Marks come down before the object changes and go up after the recount, so they match its new
  // bounds.
  Hide(nullptr);
  if (m_current) m_current->OnLButtonUp(m_view, flags, x, y);
  GetSelectionRect(nullptr);
  CentreOnRect();
  Show(nullptr);
  if (m_current) m_current->InvalidateObjectRect(m_view, true);
  // The mouse is released even when there is no current object.
  m_view->ReleaseMouse();
}

void CSelectTracker::ToggleHandles() {
  // Flips between size and rotate. The test ignores the high bit, which the new value drops;
  // disabled handles leave the mode as it is.
  if (m_handlesEnabled) m_handleMode = (m_handleMode & 0x7F) == kModeRotate ? kModeSize : kModeRotate;
}

void CSelectTracker::AfterRelease() {
  // Nothing happens without a current object with a property dialog. The size shown is m_rect's
  // absolute width and height.
  if (m_current && m_current->GetPropertyDialogId() != IDD_NO_PROPERTIES) {
    if (CAppServices* app = GetAppServices())
      if (CWindowServices* props = app->GetPropertyFrame()) m_current->ShowProperties(props);
    ShowSize(std::fabs(m_rect.right - m_rect.left), std::fabs(m_rect.bottom - m_rect.top));
    if (CMainFrameServices* frame = GetMainFrame()) frame->SyncWithSelection();
  }
}

int CSelectTracker::OnKeyDown(CViewServices* view, std::uint32_t key, std::uint32_t, std::uint32_t) {
  if (m_count == 0) return 0;
  // One view pixel in page units per arrow, ten for Page Up, Page Down, Home and End. At 0.5 units
  // per pixel, an arrow moves 0.5 and Page Down 5. Without a view the pixel counts as 1.
  const float s = float((view ? view : m_view) ? (view ? view : m_view)->GetUnitsPerPixel() : 1.0);
  float dx = 0.0f, dy = 0.0f;
  switch (key) {
    case fw::VK_PRIOR: dy = -10.0f * s; break;
    case fw::VK_NEXT: dy = 10.0f * s; break;
    case fw::VK_END: dx = 10.0f * s; break;
    case fw::VK_HOME: dx = -10.0f * s; break;
    case fw::VK_LEFT: dx = -s; break;
    case fw::VK_UP: dy = -s; break;
    case fw::VK_RIGHT: dx = s; break;
    case fw::VK_DOWN: dy = s; break;
    default: return 0;
  }
  DrawSelected(nullptr, nullptr);
  // m_suspended blocks DrawSelected during the move, so the marks erased above are drawn once,
  // afterwards.
  m_suspended = 1;
  MoveSelected(dx, dy);
  m_suspended = 0;
  DrawSelected(nullptr, nullptr);
  return 1;
}

// ---------------------------------------------------------------------------
// The drag.

std::vector<std::uint8_t> CSelectTracker::PackSelected() const {
  // Packs the selected objects in document order into a byte block. The result is empty without a
  // document, without a packed handle, or when the block is no larger than an empty one.
  std::vector<std::uint8_t> bytes;
  CDocumentServices* doc = Objects();
  if (!doc) return bytes;
  CSegArray list;
  for (int i = 0; i < doc->GetObjectCount(); ++i) {
    CGraphObject* o = doc->GetObjectAt(i);
    if (o && o->selected != 0) list.Add(o);
  }
  plat::HGLOBAL h = 0;
  const std::uint32_t n = list.PackToGlobal(&h);
  list.RemoveAll();  // the objects stay the document's
  if (!h) return bytes;
  if (n > SEG_BLOCK_EMPTY) {
    // Bytes are copied out under the lock, and the global block is freed either way.
    plat::GlobalLockGuard lock(h);
    if (lock.bytes()) bytes.assign(lock.bytes(), lock.bytes() + n);
  }
  plat::GlobalFree(h);
  return bytes;
}

void CSelectTracker::PasteBack(const std::vector<std::uint8_t>& block) {
  if (m_owner && !block.empty()) m_owner->PasteObjectBlock(block.data(), block.size(), nullptr);
}

void CSelectTracker::ApplyDrag(std::uint32_t flags) {
  // Control copies only with handles enabled and an owner to paste into.
  const bool copy = (flags & MK_CONTROL) && m_handlesEnabled && m_owner;
  const float dx = m_dragCurrent.x - m_dragStart.x;
  const float dy = m_dragCurrent.y - m_dragStart.y;
  const std::uint16_t mode = m_handleMode & 0x7F;
  const int handle = m_currentHandle;
  // Handle 0 is the body. The dragged rectangle is snapped, and the move is the snapped left and
  // top minus the old ones. With m_rect left 10, a drag of 5.3 that snaps to 15 moves by 5.
  if (handle == 0) {
    std::vector<std::uint8_t> block;
    // Packing before the move means pasting the block back leaves copies where the objects
    // started.
    if (copy) block = PackSelected();
    CFRect moved = m_rect;
    moved.left += dx, moved.right += dx, moved.top += dy, moved.bottom += dy;
    m_view->SnapRect(moved, 0.0f);
    MoveSelected(moved.left - m_rect.left, moved.top - m_rect.top);
    if (copy) PasteBack(block);
  } else if (mode == kModeSize && handle >= 1 && handle <= 8) {
    // In size mode, handles 1 to 8 resize to the dragged rectangle.
    ResizeToDraggedRect(false);
  } else if (mode == kModeRotate) {
    // Handle 9 moves only the rotation centre; the objects stay.
    if (handle == 9) {
      m_centre.x += dx;
      m_centre.y += dy;
    } else if (std::unique_ptr<CMatrix3> m = MakeDragMatrix()) {
      // Only corner handles 1, 3, 6 and 8 copy under Control; the others transform in place.
      const bool corner = handle == 1 || handle == 3 || handle == 6 || handle == 8;
      std::vector<std::uint8_t> block;
      if (corner && copy) block = PackSelected();
      TransformSelected(*m);
      // The matrix is freed before UpdateNow repaints the view.
      m.reset();
      m_view->UpdateNow();
      GetSelectionRect(nullptr);
      if (corner && copy) PasteBack(block);
    }
  }
  // A recount after every case keeps m_rect on the objects.
  GetSelectionRect(nullptr);
}

// ---------------------------------------------------------------------------
// Operations.

void CSelectTracker::MoveSelected(float dx, float dy) {
  CDocumentServices* doc = Objects();
  if (m_count == 0 || !doc) return;
  const bool recording = m_view && m_view->GetUndoRecordDepth() != 0;
  bool any = false;
  for (int i = 0; i < doc->GetObjectCount(); ++i) {
    CGraphObject* o = doc->GetObjectAt(i);
    if (!o || o->selected == 0) continue;
    any = true;
    // Each object is invalidated before and after the offset, so both its old and new areas
    // repaint.
    o->InvalidateObjectRect(m_view, false);
    o->Offset(dx, dy);
    // Each object gets its own move undo item with the same offset.
    if (recording) AppendUndo(m_view, std::make_unique<CUndoMove>(o, dx, dy));
    o->InvalidateObjectRect(m_view, false);
  }
  // With no selected object found, rectangle and centre stay; otherwise the centre moves with the
  // objects.
  if (!any) return;
  GetSelectionRect(nullptr);
  m_centre.x += dx;
  m_centre.y += dy;
}

void CSelectTracker::ScaleSelected(const CFRect& from, const CFRect& to) {
  CDocumentServices* doc = Objects();
  if (!doc) return;
  // One matrix serves all objects. Each is placed where its own two corners land under the mapping
  // from one rectangle to the other.
  const CMatrix3 m = tracker::ScaleMatrix(from, to);
  const bool recording = m_view && m_view->GetUndoRecordDepth() != 0;
  for (int i = 0; i < doc->GetObjectCount(); ++i) {
    CGraphObject* o = doc->GetObjectAt(i);
    if (!o || o->selected != OBJ_SELECTED) continue;
    // The corners keep their order, so a flipped target flips the object.
    CFPoint a{o->bounds.left, o->bounds.top}, b{o->bounds.right, o->bounds.bottom};
    m.TransformPoint(a);
    m.TransformPoint(b);
    // The undo item is recorded before the change and holds the matrix.
    if (recording) AppendUndo(m_view, std::make_unique<CUndoMatrix>(o, m));
    o->InvalidateObjectRect(m_view, true);
    o->ScaleToRect(a.x, a.y, b.x, b.y);
    o->InvalidateObjectRect(m_view, true);
  }
}

void CSelectTracker::TransformSelected(const CMatrix3& m) {
  CDocumentServices* doc = Objects();
  if (!doc) return;
  // Each ClearSelection without unselect XOR-draws the marks and recounts; this first call takes
  // the marks down before the objects change.
  ClearSelection(nullptr, false);
  const bool recording = m_view && m_view->GetUndoRecordDepth() != 0;
  for (int i = 0; i < doc->GetObjectCount(); ++i) {
    CGraphObject* o = doc->GetObjectAt(i);
    if (!o || o->selected == 0) continue;
    o->InvalidateObjectRect(m_view, true);
    if (recording) AppendUndo(m_view, std::make_unique<CUndoMatrix>(o, m));
    o->Transform(m);
    o->InvalidateObjectRect(m_view, true);
  }
  ClearSelection(nullptr, false);
}

void CSelectTracker::UnRotateSelected() {
  CDocumentServices* doc = Objects();
  if (!doc) return;
  const bool recording = m_view && m_view->GetUndoRecordDepth() != 0;
  for (int i = 0; i < doc->GetObjectCount(); ++i) {
    CGraphObject* o = doc->GetObjectAt(i);
    if (!o || o->selected != OBJ_SELECTED) continue;
    // Reads the object's turn from where its matrix sends (0,0) and (100,0). atan2(100, 0) is a
    // quarter turn. Under the identity matrix p0 - p1 is (-100, 0), whose atan2 is minus a quarter
    // turn, so the angle is 0.
    CFPoint p0{0.0f, 0.0f}, p1{100.0f, 0.0f};
    o->matrix.TransformPoint(p0);
    o->matrix.TransformPoint(p1);
    const float angle =
        float((std::atan2(100.0, 0.0) + std::atan2(double(p0.x - p1.x), double(p0.y - p1.y))) / 3.1415926 * 180.0);
    // The rotation by that angle is built on the object's bounds.
    std::unique_ptr<CMatrix3> m =
        MakeRotateMatrix(o->bounds.left, o->bounds.top, o->bounds.right, o->bounds.bottom, angle);
    // Recorded first: the item keeps the bounds before the turn.
    if (recording) AppendUndo(m_view, std::make_unique<CUndoMatrix>(o, *m));
    o->Transform(*m);
  }
  // The whole view is repainted, then the marks are redrawn against the new bounds.
  if (m_view) m_view->RepaintView(false);
  Refresh();
}

int CSelectTracker::DeleteSelected() {
  CDocumentServices* doc = Objects();
  if (m_count == 0 || !doc) return 0;
  Hide(nullptr);
  const bool recording = m_view && m_view->GetUndoRecordDepth() != 0;
  int removed = 0;
  // Walks from the end so that removing an object does not shift the indices still to be visited.
  for (int i = doc->GetObjectCount() - 1; i >= 0; --i) {
    CGraphObject* o = doc->GetObjectAt(i);
    if (!o || o->selected == 0) continue;
    // A negative index means the document removed nothing, and the object is skipped.
    const int index = doc->RemoveObject(o);
    if (index < 0) continue;
    ++removed;
    o->InvalidateObjectRect(m_view, true);
    if (m_current == o) m_current = nullptr;
    // While recording, the undo item takes the object and its index. Otherwise the object is
    // deleted at once, through the view's document when there is one.
    if (recording)
      AppendUndo(m_view, std::make_unique<CUndoDelete>(o, index));
    else
      DeleteDetachedObject(m_view->GetDocument() ? m_view->GetDocument() : doc, o);
  }
  // Every flag is then cleared and the counts are reset.
  ClearSelection(nullptr, true);
  Show(nullptr);
  // Returns 1 when at least one object was removed.
  return removed ? 1 : 0;
}

int CSelectTracker::ShowProperties(CWindowServices* propertyWindow) {
  if (!m_current) return 0;
  return m_current->ShowProperties(propertyWindow);
}

// ---------------------------------------------------------------------------
// Marks.

void CSelectTracker::DrawSelected(plat::DC* given, const CMatrix3* matrix) {
  // Nothing is drawn with an empty selection or while a key move is in progress.
  if (m_count == 0 || m_suspended) return;
  CDocumentServices* doc = Objects();
  if (!doc) return;
  // ViewDC supplies the given context or one from the view; without a context nothing is drawn.
  ViewDC vdc(m_view, given);
  plat::DC* dc = vdc.get();
  if (!dc) return;
  // Uses the given matrix, else the view's.
  const CMatrix3* m = matrix ? matrix : &ViewMatrix();
  for (int i = 0; i < doc->GetObjectCount(); ++i) {
    CGraphObject* o = doc->GetObjectAt(i);
    // Draws XOR outlines of each selected object, then the handles; the same call again erases
    // them.
    if (o && o->selected == OBJ_SELECTED) o->DrawXorOutline(dc, m);
  }
  DrawHandles(dc, m);
}
