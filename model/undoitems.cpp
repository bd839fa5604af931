/*
 * Implements undo items that restore selection, position, matrix, flags, document membership and
 * order, edit mode, handle and node drags, and path point data. Undo runs UndoIn only when the
 * given view is a CViewServices. Items that delete an object first remove it from the document
 * and, through ForgetInOtherViews, clear it as edit object and empty other views' undo lists that
 * could still point to it. Objects detached elsewhere are deleted at once unless some undo list of
 * their document is suspended; then they wait in a process-wide pending list until
 * FlushDetachedObjects runs.
 */
#include "model/undoitems.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "model/groupobject.h"
#include "model/pathobject.h"
#include "model/segarray.h"

namespace {

CDocumentServices* DocumentOf(CViewServices& view) { return view.GetDocument(); }

}  // namespace

// The list being undone holds nothing newer (its later steps are already undone).
void ForgetInOtherViews(CViewServices& view, CDocumentServices* doc, const CGraphObject* object) {
  // The current view only loses the object as edit object. Every other view also has its undo list
  // emptied unless that list is suspended, since those items may point at the object about to be
  // deleted.
  if (view.GetEditObject() == object) view.SetEditObject(nullptr);
  for (int i = 0; i < doc->GetViewCount(); ++i) {
    CViewServices* v = doc->GetView(i);
    if (!v || v == &view) continue;
    if (v->GetEditObject() == object) v->SetEditObject(nullptr);
    CDesignViewServices* dv = v->GetDesignView();
    CUndoList* list = dv ? dv->GetUndoList() : nullptr;
    if (list && !list->IsSuspended()) list->DeleteAll();
  }
}

int CObjectUndoItem::Undo(CUndoView& view) {
  // Reports 1 whether or not UndoIn ran.
  if (auto* v = dynamic_cast<CViewServices*>(&view)) UndoIn(*v);
  return 1;
}

void CUndoSelect::UndoIn(CViewServices& view) {
  // The outline is erased only where the tracker shows it: an Undo that hid
  // the marks first would draw it again.
  CDesignViewServices* dv = view.GetDesignView();
  CTrackerServices* tracker = dv ? dv->GetSelectTracker() : nullptr;
  // Only an object still selected as 1 is XOR-erased; it ends deselected either way.
  if (m_object->selected == 1 && (!tracker || tracker->MarksShown())) {
    if (plat::DC* dc = view.GetDC()) {
      m_object->DrawXorOutline(dc, view.GetViewMatrix());
      view.ReleaseDC(dc);
    }
  }
  m_object->selected = 0;
}

void CUndoDeselect::UndoIn(CViewServices&) { m_object->selected = 1; }

void CUndoMove::UndoIn(CViewServices& view) {
  // Moving by the negated offset returns the object, e.g. a move of (5, -3) is undone by
  // Offset(-5, 3).
  m_object->Offset(-m_dx, -m_dy);
  view.RepaintView(false);
}

CUndoMatrix::CUndoMatrix(CGraphObject* object, const CMatrix3& applied)
    : m_object(object), m_bounds(object->bounds) {
  bool singular = false;
  // The inverse is kept only when both the singular flag and IsInvertible agree it exists.
  std::unique_ptr<CMatrix3> inverse = applied.CreateInverse(&singular);
  // A flattening transform has no inverse: the undivided adjugate would
  // squash the object once more, so only the bounds come back.
  if (!singular && applied.IsInvertible()) m_inverse = std::move(inverse);
}

void CUndoMatrix::UndoIn(CViewServices& view) {
  m_object->InvalidateObjectRect(&view, true);
  if (m_inverse) m_object->Transform(*m_inverse);
  // The saved bounds are restored even after the inverse is applied, so they match the pre-change
  // bounds exactly.
  m_object->bounds = m_bounds;
  m_object->InvalidateObjectRect(&view, true);
}

void CUndoFlags::UndoIn(CViewServices& view) {
  m_object->flags = m_flags;
  // Invalidating after setting lets the repaint use the restored flags.
  m_object->InvalidateObjectRect(&view, true);
}

void CUndoAddObject::UndoIn(CViewServices& view) {
  CDocumentServices* doc = DocumentOf(view);
  // Only an object that stood in the document is the document's to delete.
  if (!doc || doc->RemoveObject(m_object) < 0) return;
  m_object->InvalidateObjectRect(&view, true);
  ForgetInOtherViews(view, doc, m_object);
  // Deletion follows removal and ForgetInOtherViews, so no view or other list keeps the pointer.
  delete m_object;
  m_object = nullptr;
}

void CUndoDelete::UndoIn(CViewServices& view) {
  CDocumentServices* doc = DocumentOf(view);
  if (!doc || !m_object) return;
  m_object->selected = 1;
  // The object passes from the item to the document, so a second undo finds m_object null and
  // stops.
  doc->InsertObject(m_object.release(), m_index);
  view.RepaintView(false);
}

void CUndoRelink::UndoIn(CViewServices& view) {
  CDocumentServices* doc = DocumentOf(view);
  if (!doc) return;
  // An index of -1 means the object was linked in, so undo unlinks it; any other index puts it
  // back there selected. The object is never deleted here.
  if (m_index != -1) {
    m_object->selected = 1;
    doc->InsertObject(m_object, m_index);
  } else {
    doc->RemoveObject(m_object);
    m_object->selected = 0;
  }
}

void CUndoOrder::UndoIn(CViewServices& view) {
  CDocumentServices* doc = DocumentOf(view);
  if (!doc) return;
  // Removing, then inserting at the saved index, restores the stacking position.
  doc->RemoveObject(m_object);
  doc->InsertObject(m_object, m_index);
  view.RepaintView(false);
}

void CUndoEnterEdit::UndoIn(CViewServices& view) {
  // The object leaves edit mode and the view's edit object is cleared to match.
  m_object->EndEdit(&view);
  view.SetEditObject(nullptr);
}

void CUndoLeaveEdit::UndoIn(CViewServices& view) {
  // The saved edit mode is entered again and the view's edit object set to match.
  m_object->BeginEdit(m_editMode, &view);
  view.SetEditObject(m_object);
}

void CUndoTool::UndoIn(CViewServices& view) {
  if (CDesignViewServices* dv = view.GetDesignView()) dv->SetTool(m_tool);
}

// Reads the handle index and drag ends from the shared state at construction, so it must be built
// while that state still describes the finished drag.
CUndoHandleDrag::CUndoHandleDrag(CGraphObject* object, std::uint32_t keyFlags)
    : m_object(object),
      m_keyFlags(keyFlags),
      m_index(object->hitIndex),
      m_start(ObjectDrag().start),
      m_end(ObjectDrag().last) {}

void CUndoHandleDrag::UndoIn(CViewServices& view) {
  // The move operation sees the drag running backwards.
  ObjectDrag().start = m_end;
  ObjectDrag().last = m_start;
  // The saved index is used, not whatever handle is hit now, and the handle is placed at the
  // drag's original start.
  m_object->MoveHandle(&view, m_index, m_start.x, m_start.y);
  view.RepaintView(false);
}

void CUndoNodeDrag::UndoIn(CViewServices& view) {
  ObjectDrag().start = m_end;
  ObjectDrag().last = m_start;
  m_object->MoveNode(&view, m_index, m_start.x, m_start.y, m_keyFlags);
  view.RepaintView(false);
}

void CUndoTextAnchor::UndoIn(CViewServices& view) {
  // Setting the pending layout start and laying out from it is laying out
  // from the saved start, or from 0 when none was pending.
  m_text->Relayout(&view, m_start < 0 ? 0 : m_start);
  m_text->RecalcBounds();
}

// ---------------------------------------------------------------------------
// Object lists and groups.

CUndoAddObjects::~CUndoAddObjects() {
  if (!m_list) return;
  // The objects live in the document; only the list is this item's.
  m_list->RemoveAll();
  delete m_list;
}

void CUndoAddObjects::UndoIn(CViewServices& view) {
  CDocumentServices* doc = DocumentOf(view);
  if (!m_list) return;
  // Only objects the document actually gave up are deleted, and only after the list is emptied and
  // freed. With no document nothing is deleted.
  std::vector<CGraphObject*> taken;
  if (doc) {
    for (CGraphObject* o : m_list->Objects())
      if (o && doc->RemoveObject(o) >= 0) taken.push_back(o);
  }
  view.RepaintView(true);
  m_list->RemoveAll();
  delete m_list;
  m_list = nullptr;
  // Objects no longer in the document are not the list's to delete.
  for (CGraphObject* o : taken) {
    ForgetInOtherViews(view, doc, o);
    delete o;
  }
}

void CUndoRelinkGroup::UndoIn(CViewServices& view) {
  CDocumentServices* doc = DocumentOf(view);
  if (!doc || !m_group) return;
  if (m_index != -1) {
    // A set index reinserts the group selected.
    m_group->selected = 1;
    doc->InsertObject(m_group, m_index);
    return;
  }
  // Only a group the document held is deleted; its children live on.
  if (doc->RemoveObject(m_group) < 0) return;
  ForgetInOtherViews(view, doc, m_group);
  m_group->children.RemoveAll();
  delete m_group;
  m_group = nullptr;
}

// ---------------------------------------------------------------------------
// Path nodes.

CUndoPathPoint::CUndoPathPoint(CPathObject* path, int index) : m_path(path), m_index(index) {
  // One PathPoint record is saved only when the index lies inside the block; otherwise the item
  // stays invalid and its Undo does nothing.
  if (!path->points || index < 0 || std::size_t(index) >= path->BlockRecords()) return;
  plat::GlobalLockGuard g(path->points);
  std::memcpy(m_record, g.bytes() + std::size_t(index) * sizeof(PathPoint), sizeof m_record);
  m_valid = true;
}

void CUndoPathPoint::UndoIn(CViewServices&) {
  // The block may have changed since: write only where it still holds the index.
  if (!m_valid || !m_path->points || std::size_t(m_index) >= m_path->BlockRecords()) return;
  plat::GlobalLockGuard g(m_path->points);
  std::memcpy(g.bytes() + std::size_t(m_index) * sizeof(PathPoint), m_record, sizeof m_record);
}

CUndoPathState::CUndoPathState(CPathObject* path)
    : m_path(path), m_state(std::make_unique<PathEditState>(path->SaveEditState())) {}

CUndoPathState::~CUndoPathState() = default;

void CUndoPathState::UndoIn(CViewServices&) { m_path->RestoreEditState(*m_state); }

// The whole point block is duplicated, with the edit state and bounds, so Undo can swap the copy
// in.
CUndoPathSnapshot::CUndoPathSnapshot(CPathObject* path)
    : m_path(path),
      m_block(path->points ? plat::GlobalDuplicate(path->points) : 0),
      m_state(std::make_unique<PathEditState>(path->SaveEditState())),
      m_bounds(path->bounds) {}

CUndoPathSnapshot::~CUndoPathSnapshot() {
  if (m_block) plat::GlobalFree(m_block);
}

void CUndoPathSnapshot::UndoIn(CViewServices&) {
  // The copy passes to the path, and m_block is zeroed so the destructor does not free it too.
  if (m_path->points) plat::GlobalFree(m_path->points);
  m_path->points = m_block;
  m_block = 0;
  m_path->RestoreEditState(*m_state);
  m_path->bounds = m_bounds;
}

// Selecting a node is undone by deselecting the same index.
void CUndoNodeSelect::UndoIn(CViewServices& view) { m_path->DeselectNode(m_index, &view); }

// Deselecting a node is undone by selecting the same index.
void CUndoNodeDeselect::UndoIn(CViewServices& view) { m_path->SelectNode(m_index, &view); }

CUndoNodesMove::CUndoNodesMove(CPathObject* path, std::uint32_t mode)
    : m_path(path),
      m_mode(mode),
      m_index(path->currentNode),
      m_start(ObjectDrag().start),
      m_end(ObjectDrag().last) {}

CFPoint CUndoNodesMove::Reverse() {
  // Swaps the recorded ends and returns the reverse displacement, e.g. a drag from (0,0) to (4,2)
  // gives (-4,-2).
  ObjectDrag().start = m_end;
  ObjectDrag().last = m_start;
  return CFPoint{m_start.x - m_end.x, m_start.y - m_end.y};
}

void CUndoNodesMove::UndoIn(CViewServices& view) {
  const CFPoint d = Reverse();
  m_path->MoveSelectedNodes(d.x, d.y, m_mode);
  // Bounds are recomputed after the nodes move back.
  m_path->RecomputeBounds();
  view.RepaintView(false);
}

void CUndoContoursMove::UndoIn(CViewServices& view) {
  const CFPoint d = Reverse();
  m_path->MoveSelectedContours(d.x, d.y, m_mode);
  m_path->RecomputeBounds();
  view.RepaintView(false);
}

CUndoSegmentDrag::CUndoSegmentDrag(CPathObject* path, std::uint32_t mode)
    : CUndoNodesMove(path, mode), m_param(path->hitParam), m_hitKind(path->hitKind) {}

void CUndoSegmentDrag::UndoIn(CViewServices& view) {
  const CFPoint d = Reverse();
  // The segment the drag reshaped, whatever was hit since.
  const int node = m_path->currentNode;
  const float param = m_path->hitParam;
  const std::uint16_t hit = m_path->hitKind;
  // The saved hit is installed only for DragSegment, and the live hit state is put back
  // afterwards.
  m_path->currentNode = m_index;
  m_path->hitParam = m_param;
  m_path->hitKind = m_hitKind;
  m_path->DragSegment(d.x, d.y, m_mode);
  m_path->currentNode = node;
  m_path->hitParam = param;
  m_path->hitKind = hit;
  m_path->RecomputeBounds();
  view.RepaintView(false);
}

// ---------------------------------------------------------------------------

int AppendUndo(CViewServices* view, std::unique_ptr<CUndoItem> item) {
  CUndoList* list = RecordingUndoList(view);
  // Returns -1 when no list is recording, otherwise the list's own answer.
  if (!list) return -1;
  return list->AppendUndoItem(std::move(item));
}

namespace {

// An object whose deletion waits, owned here, with the document it came from.
struct Detached {
  CDocumentServices* doc;
  std::unique_ptr<CGraphObject> object;
};

std::vector<Detached>& Pending() {
  // One pending list, shared by all documents.
  static std::vector<Detached> pending;
  return pending;
}

bool AnyListUndoing(CDocumentServices* doc) {
  // True when any view of the document has a suspended undo list.
  for (int i = 0; i < doc->GetViewCount(); ++i) {
    CViewServices* v = doc->GetView(i);
    CDesignViewServices* dv = v ? v->GetDesignView() : nullptr;
    CUndoList* list = dv ? dv->GetUndoList() : nullptr;
    if (list && list->IsSuspended()) return true;
  }
  return false;
}

// Every view's list is emptied, suspended or not, and the current view gets no exception.
void ClearUndoLists(CDocumentServices* doc, const CGraphObject* object) {
  for (int i = 0; i < doc->GetViewCount(); ++i) {
    CViewServices* v = doc->GetView(i);
    if (!v) continue;
    if (v->GetEditObject() == object) v->SetEditObject(nullptr);
    CDesignViewServices* dv = v->GetDesignView();
    if (CUndoList* list = dv ? dv->GetUndoList() : nullptr) list->DeleteAll();
  }
}

}  // namespace

void DeleteDetachedObject(CDocumentServices* doc, CGraphObject* object) {
  if (!object) return;
  // Ownership is taken at once, so a missing document means immediate deletion. While a list is
  // suspended the object waits in Pending. Otherwise lists are cleared, waiting objects are
  // flushed, and the object is deleted when owned goes out of scope.
  std::unique_ptr<CGraphObject> owned(object);
  if (!doc) return;
  if (AnyListUndoing(doc)) {
    Pending().push_back(Detached{doc, std::move(owned)});
    return;
  }
  ClearUndoLists(doc, object);
  FlushDetachedObjects(doc);
}

void FlushDetachedObjects(CDocumentServices* doc) {
  // Nothing is done while any list of the document is suspended.
  if (!doc || AnyListUndoing(doc)) return;
  auto& pending = Pending();
  bool any = false;
  // Each waiting object of this document has its references cleared from every view first; erasing
  // its entry then deletes it.
  for (const Detached& d : pending)
    if (d.doc == doc) {
      any = true;
      ClearUndoLists(doc, d.object.get());
    }
  if (!any) return;
  pending.erase(std::remove_if(pending.begin(), pending.end(),
                               [doc](const Detached& d) { return d.doc == doc; }),
                pending.end());
}

// Counts waiting objects across all documents.
std::size_t PendingDetachedObjects() { return Pending().size(); }
