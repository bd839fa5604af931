// The node commands on the edited path, and the view's right button, double
// click and keys.
#include <memory>

#include "app/designview.h"
#include "app/document.h"
#include "app/selecttracker.h"
#include "app/viewcmd.h"
#include "framework/app.h"
#include "model/pathobject.h"
#include "model/records.h"
#include "model/undoitems.h"

namespace {

// The first two ids are posted to the main window by a double click with the select tool.
// kBandRect is the dragKind that marks a right-button rubber band between press and release.
constexpr std::uint32_t ID_SHOW_PROPERTY = 32807;
constexpr std::uint32_t ID_PAGE_SET = 40061;
constexpr std::uint16_t kBandRect = 0x21;

// Null unless an object is being edited, its kind is OBJ_PATH and the cast succeeds. Every node
// command returns at once on null.
CPathObject* EditedPath(CVORLAN98View& view) {
  CGraphObject* edit = view.GetEditObject();
  return edit && edit->kind == OBJ_PATH ? dynamic_cast<CPathObject*>(edit) : nullptr;
}

// A segment was hit by the last pointer press on the path.
bool SegmentHit(const CPathObject& path) { return path.hitParam > 0.0f; }

// Scoped undo record: it is built after a command's checks, starts a record, and ends it on every
// way out of the scope, so the path change becomes one undo step. Copying is deleted so no record
// is ended twice.
class Bracket {
 public:
  explicit Bracket(CVORLAN98View& view) : undo_(*view.GetUndoList()) { undo_.StartRecord(0); }
  ~Bracket() { undo_.EndRecord(); }
  Bracket(const Bracket&) = delete;
  Bracket& operator=(const Bracket&) = delete;

 private:
  CUndoList& undo_;
};

// With a segment hit, the node goes in at once. Otherwise the insert tool is armed, so a later
// click on the path picks the place.
void OnNodeInsert(CVORLAN98View& view) {
  CPathObject* path = EditedPath(view);
  if (!path) return;
  if (SegmentHit(*path))
    path->InsertNode(&view);
  else
    view.ArmTool(ID_TOOL_NODE_INSERT);
}

void OnNodeDelete(CVORLAN98View& view) {
  CPathObject* path = EditedPath(view);
  if (!path) return;
  // With no selected node, the delete tool is armed instead. This return comes before the Bracket,
  // so arming records nothing.
  if (path->selectedCount < 1) return view.ArmTool(ID_TOOL_NODE_DELETE);
  Bracket step(view);
  path->DeleteSelectedNodes(&view);
}

void OnNodeBreak(CVORLAN98View& view) {
  CPathObject* path = EditedPath(view);
  if (!path) return;
  // Breaking needs exactly one selected node; zero or several arm the break tool instead.
  if (path->selectedCount != 1) return view.ArmTool(ID_TOOL_NODE_BREAK);
  Bracket step(view);
  path->BreakAtNode(&view);
}

void OnNodeLink(CVORLAN98View& view) {
  CPathObject* path = EditedPath(view);
  // Joining needs two or more selected nodes; with fewer, nothing happens and no tool is armed.
  if (!path || path->selectedCount <= 1) return;
  Bracket step(view);
  path->JoinNodes(&view);
}

void OnToCurve(CVORLAN98View& view) {
  CPathObject* path = EditedPath(view);
  if (!path) return;
  // With no segment hit, the tool is armed so the next click chooses the segment; OnToLine follows
  // the same pattern.
  if (!SegmentHit(*path)) return view.ArmTool(ID_TOOL_TO_CURVE);
  Bracket step(view);
  path->SegmentToCurve(&view);
}

void OnToLine(CVORLAN98View& view) {
  CPathObject* path = EditedPath(view);
  if (!path) return;
  if (!SegmentHit(*path)) return view.ArmTool(ID_TOOL_TO_LINE);
  Bracket step(view);
  path->SegmentToLine(&view);
}

// Delete a contour, replace contours with a circle or a rectangle.
void OnContourCommand(CVORLAN98View& view, fw::UINT id) {
  CPathObject* path = EditedPath(view);
  // Every contour command needs a selected node. Any id in the mapped range other than the delete
  // and circle ids falls to the rectangle case.
  if (!path || path->selectedCount < 1) return;
  Bracket step(view);
  if (id == ID_DELETE_CONTOUR)
    path->DeleteSelectedContours(&view, nullptr);
  else if (id == ID_CONTOUR_TO_CIRCLE)
    path->ReplaceContoursWithCircle(&view);
  else
    path->ReplaceContoursWithRectangle(&view);
}

void OnReplaceCurve(CVORLAN98View& view) {
  CPathObject* path = EditedPath(view);
  // The tool is armed only when the path accepts the start; OnRButtonUp then steps it back through
  // ObjectDrag's pointIndex.
  if (path && path->BeginReplaceNodesWithCurve(&view)) view.ArmTool(ID_TOOL_REPLACE_CURVE);
}

}  // namespace

// The range entry routes every id from ID_DELETE_CONTOUR to ID_CONTOUR_TO_RECT to
// OnContourCommand, which receives the id.
FW_BEGIN_COMMAND_FAMILY(CVORLAN98View, viewcmd::NodeMap)
VIEW_ON_COMMAND(ID_TOOL_NODE_INSERT, OnNodeInsert)
VIEW_ON_COMMAND(ID_TOOL_NODE_DELETE, OnNodeDelete)
VIEW_ON_COMMAND(ID_TOOL_NODE_BREAK, OnNodeBreak)
VIEW_ON_COMMAND(ID_NODE_LINK, OnNodeLink)
VIEW_ON_COMMAND(ID_TOOL_TO_CURVE, OnToCurve)
VIEW_ON_COMMAND(ID_TOOL_TO_LINE, OnToLine)
VIEW_ON_COMMAND_RANGE(ID_DELETE_CONTOUR, ID_CONTOUR_TO_RECT, OnContourCommand)
VIEW_ON_COMMAND(ID_TOOL_REPLACE_CURVE, OnReplaceCurve)
FW_END_COMMAND_FAMILY()

// ---------------------------------------------------------------------------
// Mouse shortcuts and keys.

void CVORLAN98View::ArmTool(std::uint32_t tool) {
  m_currentTool = tool;
  SetToolCursor(tool);
}

void CVORLAN98View::OnRButtonDown(fw::UINT flags, fw::POINT pt) {
  CVORLANView::OnRButtonDown(flags, pt);
  // Capture keeps the release coming to this view when the pointer leaves it; OnRButtonUp releases
  // it.
  fw::CWnd::SetCapture();
  const CFPoint p = DeviceToPage(pt.x, pt.y);
  ObjectDragState& d = ObjectDrag();
  d.start = d.last = p;
  CSelectTracker* tracker = Tracker();
  // The selection tracker, then the edited object, may take the press; either one ends the handler
  // before any band starts.
  if (tracker && tracker->OnRButtonDown(flags, p.x, p.y)) return;
  if (m_edit && m_edit->OnRButtonDown(this, flags, p.x, p.y)) return;
  // Shift starts a band and resets pointIndex; Ctrl with the node tool starts one without touching
  // pointIndex. The band is drawn once here and drawn again on release while dragKind is still
  // kBandRect.
  if (flags & fw::MK_SHIFT) {
    d.pointIndex = 0;
    d.dragKind = kBandRect;
    DrawRubberBand(nullptr);
  } else if (m_currentTool == ID_TOOL_NODE && (flags & fw::MK_CONTROL)) {
    d.dragKind = kBandRect;
    DrawRubberBand(nullptr);
  }
}

void CVORLAN98View::OnRButtonUp(fw::UINT flags, fw::POINT pt) {
  if (fw::CWnd::GetCapture() == this) fw::CWnd::ReleaseCapture();
  CVORLANView::OnRButtonUp(flags, pt);
  ReleaseMouse();
  ObjectDragState& d = ObjectDrag();
  // Only the band of the press above; an edited object's feedback is its own.
  if (d.dragKind == kBandRect) {
    DrawRubberBand(nullptr);
    d.dragKind = 0;
  }
  const CFPoint p = DeviceToPage(pt.x, pt.y);
  // One undo record wraps the handlers and any tool switch, and it is ended on both ways out.
  m_undo.StartRecord(0);
  CSelectTracker* tracker = Tracker();
  const bool taken = (tracker && tracker->OnRButtonUp(flags, p.x, p.y)) ||
                     (m_edit && m_edit->OnRButtonUp(this, flags, p.x, p.y));
  // A handled release, Shift or a held Alt key leaves the tool as it is.
  if (taken || (flags & fw::MK_SHIFT) || IsKeyDown(fw::VK_MENU)) {
    m_undo.EndRecord();
    return;
  }
  auto send = [this](std::uint32_t id) { SendMessage(fw::WM_COMMAND, id, 0); };
  const std::uint32_t tool = m_currentTool;
  // The right button otherwise steps tools back. Node with no edit sends select, and node while
  // editing ends the edit, clearing m_edit only when EndEdit returns true. Select goes to text,
  // text goes back to select, and the node sub-tools return to node.
  switch (tool) {
    case ID_TOOL_NODE:
      if (!m_edit)
        send(ID_TOOL_SELECT);
      else if (m_edit->EndEdit(this))
        m_edit = nullptr;
      break;
    case ID_TOOL_SELECT: send(ID_TOOL_TEXT); break;
    case ID_TOOL_TEXT:
    case ID_TOOL_TEXT_DRAG: send(ID_TOOL_SELECT); break;
    case ID_TOOL_SET_OUTAREA: send(ID_TOOL_SELECT_OUTAREA); break;
    case ID_TOOL_NODE_INSERT:
    case ID_TOOL_NODE_DELETE:
    case ID_TOOL_NODE_BREAK:
    case ID_TOOL_TO_CURVE:
    case ID_TOOL_TO_LINE: ArmTool(ID_TOOL_NODE); break;
    case ID_TOOL_REPLACE_CURVE:
      // Replace-curve counts its points down: any other index redraws the band and 2 steps to 1. A
      // release at 1 resets it to 0 and returns to the node tool with dragKind cleared.
      if (d.pointIndex == 1) {
        d.pointIndex = 0;
        ArmTool(ID_TOOL_NODE);
        d.dragKind = 0;
      } else {
        DrawRubberBand(nullptr);
        if (d.pointIndex == 2) d.pointIndex = 1;
      }
      break;
    default:
      // Tools from ID_TOOL_EXTEND to ID_TOOL_MOVE_CONTOUR also drop back to the node tool; any
      // other tool goes to select.
      if (tool >= ID_TOOL_EXTEND && tool <= ID_TOOL_MOVE_CONTOUR)
        ArmTool(ID_TOOL_NODE);
      else
        send(ID_TOOL_SELECT);
      break;
  }
  m_undo.EndRecord();
}

void CVORLAN98View::OnLButtonDblClk(fw::UINT flags, fw::POINT pt) {
  const CFPoint p = DeviceToPage(pt.x, pt.y);
  fw::CWnd::OnLButtonDblClk(flags, pt);
  if (m_currentTool == ID_TOOL_SELECT) {
    fw::CWnd* main = fw::AfxGetMainWnd();
    // Alt and Ctrl post a command to the main window, which runs after this handler returns, and
    // skip picking.
    if (IsKeyDown(fw::VK_MENU)) {
      if (main) main->PostMessage(fw::WM_COMMAND, ID_SHOW_PROPERTY, 0);
      return;
    }
    if (flags & fw::MK_CONTROL) {
      if (main) main->PostMessage(fw::WM_COMMAND, ID_PAGE_SET, 0);
      return;
    }
    CGraphObject* hit = PickObjectAt(p.x, p.y);
    // Entering edit and any traced path form one undo record; items are appended only while a
    // record is open.
    m_undo.StartRecord(1);
    if (hit && hit->BeginEdit(ID_TOOL_NODE, this)) {
      if (m_tracker) m_tracker->ClearSelection(nullptr, true);
      SetTool(ID_TOOL_NODE);
      CGraphObject* edited = hit;
      CVORLAN98Doc* doc = GetDoc();
      // The image's own edit is ended. The new path, colour 255, leaves its unique_ptr when
      // inserted at index 0, is recorded as added, and then enters node editing itself.
      if (hit->kind == OBJ_IMAGE && doc) {
        // An image is traced over: the nodes go into a new path below everything.
        hit->EndEdit(this);
        auto path = std::make_unique<CPathObject>();
        path->color = 255;
        edited = path.release();
        doc->InsertObject(edited, 0);
        if (m_undo.GetRecordDepth() > 0) m_undo.AppendUndoItem(std::make_unique<CUndoAddObject>(edited));
        edited->BeginEdit(ID_TOOL_NODE, this);
      }
      m_edit = edited;
      if (m_undo.GetRecordDepth() > 0) m_undo.AppendUndoItem(std::make_unique<CUndoEnterEdit>(edited));
    }
    m_undo.EndRecord();
  }
  // The double click then reaches the edited object, including one entered just above.
  if (m_edit) m_edit->OnLButtonDblClk(this, flags, p.x, p.y);
}

void CVORLAN98View::OnKeyDown(fw::UINT key, fw::UINT repeat, fw::UINT flags) {
  m_undo.StartRecord(0);
  // The edited object sees the key first, then the tracker, both inside one undo record. The base
  // view gets the key only when neither took it, after the record ends.
  int taken = m_edit ? m_edit->OnKeyDown(this, key, flags) : 0;
  if (!taken)
    if (CSelectTracker* tracker = Tracker()) taken = tracker->OnKeyDown(this, key, repeat, flags);
  m_undo.EndRecord();
  if (!taken) CVORLANView::OnKeyDown(key, repeat, flags);
}
