// The design view's left mouse button: who gets each event (output-area
// hook, edited object, rulers, selection tracker, then the tool), the rubber
// bands and what each tool makes on release, zoom, Alt panning and the text
// tool's steps.
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/appids.h"
#include "app/designview.h"
#include "app/document.h"
#include "app/mainframe.h"
#include "app/rulers.h"
#include "platform/gmem.h"
#include "app/selecttracker.h"
#include "app/shapedlgs.h"
#include "framework/app.h"
#include "model/ellipseobject.h"
#include "model/lineobject.h"
#include "model/pathobject.h"
#include "model/polygonobject.h"
#include "model/records.h"
#include "model/rectobject.h"
#include "model/settingranges.h"
#include "model/settings.h"
#include "model/undoitems.h"
#include "text/libbrowser.h"
#include "text/textobject.h"
#include "text/textundo.h"

namespace {

// Band kinds of the tools: shape and pen.
constexpr std::uint16_t kBandLine = 0x11;
// Values stored in ObjectDrag().dragKind and read by DrawRubberBand and DrawObjectBand.
// OnMouseMove and OnLButtonUp treat kBandLine as the Alt pan band whenever Alt is held, so a line
// band released with Alt down scrolls the view and makes no line.
constexpr std::uint16_t kBandRect = 0x21;
constexpr std::uint16_t kBandEllipse = 0x31;
constexpr std::uint16_t kBandOutArea = 0x22;
constexpr std::uint16_t kBandMeasure = 0x12;
constexpr std::uint16_t kBandPending = 0xB1;

// Command ids that SendStatus passes to the main window. The position comes as two floats, the
// size as two (last minus start), and the measure as four (start x, start y, pointer x, pointer
// y).
constexpr std::uint32_t kStatusMouse = 0x8046;
constexpr std::uint32_t kStatusSize = 0x8047;
constexpr std::uint32_t kStatusMeasure = 0x804A;

// Tools whose Shift drag turns the band into a square in OnMouseMove. ID_TOOL_CIRCLE is here, so
// Shift gives a circle.
bool IsSquareTool(std::uint32_t t) {
  return t == ID_TOOL_RECT || t == ID_TOOL_CIRCLE || t == ID_TOOL_TABLE || t == ID_TOOL_GRAPHLIB ||
         t == ID_TOOL_GET_IMAGE;
}
// Tools whose Shift drag runs the band through CFRect::ConstrainLine. The band's end point becomes
// the constrained corner.
bool IsLineTool(std::uint32_t t) {
  return t == ID_TOOL_LINE || t == ID_TOOL_POLYGON || t == ID_TOOL_POLYLINE || t == ID_TOOL_BEZIER ||
         t == ID_TOOL_LINE_CUT;
}

// The float array lives on the caller's stack, so it is passed through the send and not a post.
// With no main window nothing is sent.
void SendStatus(std::uint32_t id, const float* values) {
  if (fw::CWnd* main = fw::AfxGetMainWnd())
    main->SendMessage(fw::WM_COMMAND, id, fw::LPARAM(reinterpret_cast<std::intptr_t>(values)));
}

// Compares against the min and max of each axis, so bounds with left > right or top > bottom still
// match, such as an ellipse's bounds, which are kept in drag order. Edges count as inside.
// Example: bounds (10, 0, 0, 5) hold the point (3, 2).
bool InBounds(const CFRect& b, float x, float y) {
  return std::min(b.left, b.right) <= x && x <= std::max(b.left, b.right) && std::min(b.top, b.bottom) <= y &&
         y <= std::max(b.top, b.bottom);
}

// Closes the view's undo bracket at the end of a handler.
class UndoScope {
 public:
  // Records nest. The handlers open one scope and the AddXFromDrag helpers open one more, so
  // AppendObject sees a nonzero depth and records its CUndoAddObject even when called outside a
  // handler. The destructor closes the level on every return path.
  explicit UndoScope(CUndoList& undo) : undo_(undo) { undo_.StartRecord(0); }
  ~UndoScope() { undo_.EndRecord(); }

 private:
  CUndoList& undo_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Finding objects.

CGraphObject* CVORLAN98View::FindObjectAt(float x, float y, std::uint8_t kind, int* index) const {
  // Set before the search, so a miss leaves -1 for the caller.
  if (index) *index = -1;
  CVORLAN98Doc* doc = GetDoc();
  if (!doc) return nullptr;
  // Returns the first match by index in document order, not the one drawn on top. A kind of 0
  // matches any object. Only the bounds rectangle is tested.
  for (int i = 0; i < doc->GetObjectCount(); ++i) {
    CGraphObject* o = doc->GetObjectAt(i);
    if (!o || (kind && o->kind != kind) || !InBounds(o->bounds, x, y)) continue;
    if (index) *index = i;
    return o;
  }
  return nullptr;
}

CGraphObject* CVORLAN98View::PickObjectAt(float x, float y) {
  // Unlike FindObjectAt, the hit test belongs to tracker::PickObject, which is given the view
  // scale.
  return tracker::PickObject(GetDoc(), this, x, y, GetScale());
}

bool CVORLAN98View::FindTextCharAt(float x, float y, int* objectIndex, int* charIndex, int mode) const {
  int i = -1;
  // Only text objects are searched. The first text whose bounds hold the point is the candidate.
  auto* text = dynamic_cast<CTextObject*>(FindObjectAt(x, y, OBJ_TEXT, &i));
  // The object index is reported even when the character test fails. TextToolMouseMove uses this
  // to tell "inside a text but on no character" (index >= 0) from "outside every text" (index <
  // 0).
  if (objectIndex) *objectIndex = i;
  int c = -1;
  const bool hit = text && text->HitTestChar(x, y, mode, &c);
  // The character index is -1 unless a character was hit.
  if (charIndex) *charIndex = hit ? c : -1;
  return hit;
}

// ---------------------------------------------------------------------------
// Objects made from the drag.

void CVORLAN98View::AppendObject(CGraphObject* object) {
  // Takes ownership of the object. Without a document the object is deleted here.
  CVORLAN98Doc* doc = GetDoc();
  if (!doc) {
    delete object;
    return;
  }
  // The addition is undoable only while a record is open. With depth 0 no undo item is made.
  if (m_undo.GetRecordDepth() != 0) m_undo.AppendUndoItem(std::make_unique<CUndoAddObject>(object));
  doc->AddObject(object, true);
}

void CVORLAN98View::AddLineFromDrag() {
  const ObjectDragState& d = ObjectDrag();
  auto line = std::make_unique<CLineObject>();
  // The line keeps the drag direction, from the press point to the release point. Only its bounds
  // are normalized.
  line->x1 = d.start.x, line->y1 = d.start.y, line->x2 = d.last.x, line->y2 = d.last.y;
  CFRect r(d.start.x, d.start.y, d.last.x, d.last.y);
  r.Normalize();
  line->bounds = r;
  UndoScope step(m_undo);
  AppendObject(line.release());
  // Clears the multi-click flag, so the next press starts a fresh band at its own point.
  ObjectDrag().multiClickOpen = 0;
}

void CVORLAN98View::AddRectangleFromDrag() {
  const ObjectDragState& d = ObjectDrag();
  CFRect r(d.start.x, d.start.y, d.last.x, d.last.y);
  r.Normalize();
  auto rect = std::make_unique<CRectObject>();
  // Corners come from the normalized rectangle, so x1 <= x2 and y1 <= y2. Example: a drag from
  // (50, 40) to (10, 20) gives x1 = 10, y1 = 20, x2 = 50, y2 = 40.
  rect->x1 = r.left, rect->y1 = r.top, rect->x2 = r.right, rect->y2 = r.bottom;
  rect->bounds = r;
  UndoScope step(m_undo);
  AppendObject(rect.release());
}

void CVORLAN98View::AddEllipseFromDrag() {
  const ObjectDragState& d = ObjectDrag();
  auto ellipse = std::make_unique<CEllipseObject>();
  ellipse->x1 = d.start.x, ellipse->y1 = d.start.y, ellipse->x2 = d.last.x, ellipse->y2 = d.last.y;
  // Coordinates and bounds stay in drag order, not normalized. InBounds still finds the ellipse
  // either way.
  ellipse->bounds = CFRect(d.start.x, d.start.y, d.last.x, d.last.y);
  ellipse->style = 0.0f;
  UndoScope step(m_undo);
  AppendObject(ellipse.release());
}

void CVORLAN98View::AddPolylineVertex() {
  ObjectDragState& d = ObjectDrag();
  const CFPoint p = d.last;
  // The first vertex click finds nothing pending and builds the path. Later clicks append to it.
  auto* path = dynamic_cast<CPathObject*>(m_pending.get());
  if (path) {
    // A click on the last vertex adds no second node there.
    const std::vector<CFPoint> nodes = PendingNodes();
    // Compares against the last node in the outline, so a release on the previous vertex, as in a
    // double click, adds nothing.
    if (nodes.empty() || !(nodes.back() == p)) {
      // The old shape's area is invalidated before the path changes, and the new one after it (the
      // call below the branch), so both get repainted.
      path->InvalidateObjectRect(this, true);
      path->RemoveEndRecords();
      path->ReopenLastContour();
      path->AddPoint(p.x, p.y, 0x21);
      path->EndPoints();
    }
  } else {
    auto fresh = std::make_unique<CPathObject>();
    fresh->AddPoint(d.start.x, d.start.y, 0x11);
    // When the release is at the press point, the path gets only one node. FinishTool discards
    // such paths because they have fewer than 2 nodes.
    if (!(d.start == p)) fresh->AddPoint(p.x, p.y, 0x21);
    fresh->EndPoints();
    m_pending = std::move(fresh);
    path = static_cast<CPathObject*>(m_pending.get());
  }
  path->InvalidateObjectRect(this, true);
  // Both ends of the band move to the new vertex, so the next band starts from it. OnLButtonDown
  // keeps them because multiClickOpen is set.
  d.start = d.last = p;
}

// Lists the nodes as MakeOutline produces them, stopping at the first PP_END record. Returns an
// empty list when nothing is pending or the pending object is no path.
std::vector<CFPoint> CVORLAN98View::PendingNodes() const {
  std::vector<CFPoint> out;
  auto* path = dynamic_cast<CPathObject*>(m_pending.get());
  if (!path) return out;
  std::unique_ptr<CPathPointList> list(path->MakeOutline(nullptr, 0));
  if (!list || !list->points) return out;
  plat::GlobalLockGuard g(list->points);
  const auto* r = g.as<PathPoint>();
  // The loop is bounded both by the list's own count (a negative count counts as 0) and by what
  // the locked block can hold. Whichever is smaller limits the loop.
  const std::size_t n = std::min<std::size_t>(std::size_t(std::max(list->count, 0)), g.size() / sizeof(PathPoint));
  for (std::size_t i = 0; i < n && r[i].flags != PP_END; ++i) out.push_back(CFPoint{r[i].x, r[i].y});
  return out;
}

// ---------------------------------------------------------------------------
// Zoom and panning.

void CVORLAN98View::ZoomAt(std::uint32_t tool, std::uint32_t flags) {
  const ObjectDragState& d = ObjectDrag();
  // GetScale is page units per pixel, as the Alt pan divides page distances by it to get pixels,
  // so 4.0 * s below is four pixels.
  const double s = GetScale();
  const fw::SIZE client = GetClientSize();
  CFRect r(d.start.x, d.start.y, d.last.x, d.last.y);
  r.Normalize();
  const bool ctrl = (flags & fw::MK_CONTROL) != 0;
  // Only ID_TOOL_ZOOM_IN with a band wider or taller than four pixels zooms to the band. Every
  // other release zooms around the release point.
  const bool dragged = tool == ID_TOOL_ZOOM_IN && (r.Width() > 4.0 * s || r.Height() > 4.0 * s);
  if (!dragged) {
    double fx = 1.0 / 8.0;
    // Ctrl swaps the direction. Zoom in without Ctrl and zoom out with Ctrl use 1/8 of the client
    // size for each half extent; the other two cases use 1.5. Example: an 800 px wide client at s
    // = 0.5 shows 400 units. A zoom-in click gives hw = 800 × 0.125 × 0.5 = 50, so 100 units are
    // shown, four times closer. A zoom-out gives hw = 600, so 1200 units are shown, three times
    // farther.
    if ((tool == ID_TOOL_ZOOM_IN) == ctrl) fx = 1.5;
    const double hw = client.cx * fx * s, hh = client.cy * fx * s;
    const CFPoint c = d.last;
    r = CFRect(float(c.x - hw), float(c.y - hh), float(c.x + hw), float(c.y + hh));
  }
  ZoomToRect(r);
  RepaintAll();
}

// ---------------------------------------------------------------------------
// Text tool.

bool CVORLAN98View::EndTextEditing() {
  if (!m_edit) return true;
  if (!m_edit->EndEdit(this)) return false;
  // A text left with no content does not stay in the document.
  if (m_edit->IsEmpty()) RemoveEmptyObject(m_edit);
  m_edit = nullptr;
  return true;
}

void CVORLAN98View::RemoveEmptyObject(CGraphObject* object) {
  CVORLAN98Doc* doc = GetDoc();
  if (!doc || !object) return;
  const int index = doc->RemoveObject(object);
  // An object the document does not hold is left alone. Nothing is invalidated and nothing is
  // deleted.
  if (index < 0) return;
  object->InvalidateObjectRect(this, true);
  // Both view pointers are cleared, so neither keeps pointing at a removed object.
  if (m_edit == object) m_edit = nullptr;
  if (m_hover == object) m_hover = nullptr;
  // Earlier undo items may point at it: while recording an item keeps it.
  if (m_undo.GetRecordDepth() != 0)
    m_undo.AppendUndoItem(std::make_unique<CUndoDelete>(object, index));
  else
    DeleteDetachedObject(doc, object);
}

void CVORLAN98View::TextToolButtonDown(std::uint32_t flags, CFPoint p) {
  int oi = -1, ci = -1;
  // A mode-1 hit, the same test DropDraggedText uses for a drop onto the selection, starts a
  // character drag instead of editing. The caret is hidden and caretIndex set to -1 while it runs.
  if (FindTextCharAt(p.x, p.y, &oi, &ci, 1)) {
    auto* text = static_cast<CTextObject*>(GetObjectAt(oi));
    text->HideCaret(this);
    text->caretIndex = -1;
    m_currentTool = ID_TOOL_TEXT_DRAG;
    if (text->OnMouseOver(this, flags, p.x, p.y)) m_hover = text;
    return;
  }
  // Ending the current editing may remove an emptied text, so the mode-2 search below runs on the
  // updated document.
  if (!EndTextEditing()) return;
  if (FindTextCharAt(p.x, p.y, &oi, &ci, 2)) {
    auto* text = static_cast<CTextObject*>(GetObjectAt(oi));
    m_edit = text;
    // The press character becomes the anchor that TextToolMouseMove selects from.
    text->mouseAnchor = ci;
    text->caretIndex = ci;
    text->BeginEdit(ID_TOOL_TEXT, this);
    // When the point gives no caret position, the caret goes to the hit character instead.
    if (!text->SetCaretFromPoint(this, p.x, p.y)) text->MoveCaret(this, ci, 1);
    // A new press: the selection waits for a move past the threshold.
    ObjectDrag().moved = 0;
  }
}

void CVORLAN98View::DrawTextSelection(CTextObject* text) {
  // Drawing toggles the marks: a call before a change erases them and a call after redraws them.
  // With no selected characters there is nothing to toggle.
  if (!text || text->selectedCount == 0) return;
  if (plat::DC* dc = GetDC()) {
    text->DrawSelection(this, dc, false);
    ReleaseDC(dc);
  }
}

void CVORLAN98View::TextToolMouseMove(std::uint32_t flags, CFPoint p) {
  int oi = -1, ci = -1;
  // Called only with the left button held. In plain text mode this is drag selection inside the
  // edited text.
  if (m_currentTool == ID_TOOL_TEXT && m_edit) {
    if (FindTextCharAt(p.x, p.y, &oi, &ci, 2)) {
      auto* text = dynamic_cast<CTextObject*>(m_edit);
      // A pointer over a different text leaves the selection as it is.
      if (text && GetObjectAt(oi) == text) {
        DrawTextSelection(text);  // erases the marks
        text->ClearSelection();
        text->SetCaretFromPoint(this, p.x, p.y);
        // Selects from the press anchor to the character under the pointer, in either direction.
        if (text->mouseAnchor >= 0) text->SelectRange(text->mouseAnchor, ci);
        DrawTextSelection(text);
      }
    } else if (oi < 0) {
      m_edit->EndTextEdit(this);
    }
  } else if (m_currentTool == ID_TOOL_TEXT_DRAG) {
    // The text under the pointer shows where the characters would go.
    CGraphObject* over = FindTextCharAt(p.x, p.y, &oi, &ci, 2) ? GetObjectAt(oi) : nullptr;
    // The old drop target loses its hover feedback before the new one gets it, so at most one text
    // shows it.
    if (m_hover && m_hover != over) {
      m_hover->EndMouseOver(this);
      m_hover = nullptr;
    }
    if (over && over->OnMouseOver(this, flags | fw::MK_LBUTTON, p.x, p.y)) m_hover = over;
  }
}

void CVORLAN98View::EndTextDrag() {
  // Returns to the plain text tool and its cursor, whichever way the drop ended.
  m_currentTool = ID_TOOL_TEXT;
  SetToolCursor(ID_TOOL_TEXT);
}

void CVORLAN98View::DropDraggedText(std::uint32_t flags, CFPoint p) {
  int oi = -1, ci = -1;
  auto* source = dynamic_cast<CTextObject*>(m_edit);
  auto* target = dynamic_cast<CTextObject*>(m_hover);
  if (m_hover) m_hover->EndMouseOver(this);
  m_hover = nullptr;
  // Onto the selection itself (or with nothing dragged): nothing moves.
  if (FindTextCharAt(p.x, p.y, &oi, &ci, 1) || !source || source->selectedCount == 0) {
    auto* text = oi >= 0 && ci >= 0 ? static_cast<CTextObject*>(GetObjectAt(oi)) : source;
    // Switches editing to the hit text only when the old editing could be ended.
    if (text && text != m_edit && EndTextEditing()) {
      m_edit = text;
      text->BeginEdit(ID_TOOL_TEXT, this);
    }
    if (text && text == m_edit) text->MoveCaret(this, ci >= 0 ? ci : text->caretIndex, 1);
    EndTextDrag();
    return;
  }
  CVORLAN98Doc* doc = GetDoc();
  if (!doc) {
    EndTextDrag();
    return;
  }
  const bool copy = (flags & fw::MK_CONTROL) != 0;
  // The drop gap in the target, counted without the items that leave it.
  int gap = 0;
  if (target) {
    // The gap counts slots between characters: side 0 puts the gap after the caret character and a
    // nonzero side puts it before. Example: caretIndex 4 with side 0 gives gap 5. If characters 1
    // and 3 are selected and cut from this same text, leaving = 2 and gap = 3.
    gap = target->caretIndex < 0 ? 0 : target->caretIndex + (target->caretSide ? 0 : 1);
    if (target == source && !copy) {
      int leaving = 0;
      for (int k = 0; k < std::min(gap, source->chars.GetSize()); ++k)
        if (source->chars.GetAt(k)->IsSelected()) ++leaving;
      gap -= leaving;
    }
  }
  // Ending the editing and undoing the items fit the frames to the
  // characters: undo puts both frames back after the characters.
  if (m_undo.GetRecordDepth() != 0) {
    m_undo.AppendUndoItem(std::make_unique<CUndoTextFrame>(source));
    if (target && target != source) m_undo.AppendUndoItem(std::make_unique<CUndoTextFrame>(target));
  }
  // A copy leaves the source's characters in place with their marks erased. A cut removes them
  // from the source.
  std::unique_ptr<CBoxArray> moved;
  if (copy) {
    moved = source->CopySelection();
    DrawTextSelection(source);  // erases the marks
    source->ClearSelection();
  } else {
    moved = source->CutSelection(this);
  }
  source->InvalidateObjectRect(this, true);
  // With nothing taken, the drag ends without inserting.
  if (!moved || moved->IsEmpty()) {
    EndTextDrag();
    return;
  }
  // Items are scaled by the source's matrix here and, below, by the inverse of the target's when
  // that is not identity and can be inverted, so they carry from one text's frame into the
  // other's.
  ScaleBoxItems(*moved, source->matrix);
  if (target == source) {
    // Moved within one text: it stays in editing, its frame as it is.
    const int n = target->chars.GetSize();
    // The gap is turned back into caret and side. Gap 3 in a 6-character text gives caretIndex 3,
    // side 1 (before character 3). A gap of 6 or more gives the last character, side 0 (after it).
    target->caretIndex = gap < n ? gap : n - 1;
    target->caretSide = gap < n ? 1u : 0u;
  } else {
    // The source is relaid out after a cut or when it has pending layout. Its editing then ends,
    // because editing moves to the target.
    if (source->pendingLayoutStart >= 0 || !copy) source->Relayout(this, 0);
    source->EndEdit(this);
    if (m_edit == source) m_edit = nullptr;
    if (!copy && source->IsEmpty()) RemoveEmptyObject(source);
  }

  if (target) {
    if (target != source) target->BeginEdit(ID_TOOL_TEXT, this);
    float sx = 0.0f, sy = 0.0f;
    // With Shift, the moved characters take the size of the character at the target's caret, when
    // the target can report one.
    if ((flags & fw::MK_SHIFT) && target->GetCharSize(target->caretIndex, &sx, &sy)) {
      for (CBoxItem* item : moved->Items())
        if (item->IsChar()) {
          static_cast<CBoxChar*>(item)->sizeX = sx;
          static_cast<CBoxChar*>(item)->sizeY = sy;
        }
    }
  } else {
    // Dropped outside every text: a new text at the drop point, as wide as the page, goes into the
    // document.
    auto fresh = std::make_unique<CTextObject>(0, p.x, p.y, p.x + doc->GetPageWidth(), p.y);
    target = fresh.get();
    AppendObject(fresh.release());
    target->BeginEdit(ID_TOOL_TEXT, this);
  }
  if (!target->matrix.IsIdentity() && target->matrix.IsInvertible())
    ScaleBoxItems(*moved, *target->matrix.CreateInverse());
  target->HideCaret(this);
  target->InsertItemsAtCaret(this, *moved);
  target->Relayout(this, 0);
  target->InvalidateObjectRect(this, true);
  // The count is taken from the characters after insertion, so the marks drawn next match what is
  // now selected.
  target->selectedCount = std::uint32_t(target->CountSelected());
  m_edit = target;
  DrawTextSelection(target);
  target->ShowCaret(this);
  EndTextDrag();
}

void CVORLAN98View::TextToolButtonUp(std::uint32_t flags, CFPoint p) {
  int oi = -1, ci = -1;
  if (m_currentTool == ID_TOOL_TEXT_DRAG) {
    // A release during a character drag always ends in DropDraggedText, which restores the plain
    // text tool.
    DropDraggedText(flags, p);
    return;
  }
  if (!EndTextEditing()) return;
  CVORLAN98Doc* doc = GetDoc();
  if (!doc) return;
  // A release on a character edits that text with the caret there. Anywhere else a new page-wide
  // text is made at the point, with its caret at 0.
  if (FindTextCharAt(p.x, p.y, &oi, &ci, 2)) {
    auto* text = static_cast<CTextObject*>(GetObjectAt(oi));
    m_edit = text;
    text->BeginEdit(ID_TOOL_TEXT, this);
    text->MoveCaret(this, ci, 1);
  } else {
    auto text = std::make_unique<CTextObject>(0, p.x, p.y, p.x + doc->GetPageWidth(), p.y);
    CTextObject* raw = text.get();
    AppendObject(text.release());
    raw->BeginEdit(ID_TOOL_TEXT, this);
    raw->MoveCaret(this, 0, 1);
    m_edit = raw;
  }
  // The main frame updates its controls to the newly edited text.
  if (CMDIMainFrame* main = dynamic_cast<CMDIMainFrame*>(fw::AfxGetMainWnd())) main->SyncWithSelection();
}

// ---------------------------------------------------------------------------
// The three handlers.

void CVORLAN98View::OnLButtonDown(fw::UINT flags, fw::POINT pt) {
  // The mouse is captured so the release reaches this view even outside it. OnLButtonUp releases
  // it.
  fw::CWnd::SetCapture();
  SetFocus();
  const CFPoint p = DeviceToPage(pt.x, pt.y);
  ObjectDragState& d = ObjectDrag();
  // Alt starts a pan instead of any tool: a line band from the press point that OnMouseMove and
  // OnLButtonUp handle before everything else.
  if (IsKeyDown(fw::VK_MENU)) {
    d.dragKind = kBandLine;
    d.start = d.last = d.refPoint = p;
    DrawRubberBand(nullptr);
    return;
  }
  // While a multi-click shape is open, the press keeps start at the last vertex so the band
  // continues from it.
  if (!d.multiClickOpen) d.start = d.last = p;
  // Everything the press does records into one undo level, closed when the handler returns by any
  // path.
  UndoScope bracket(m_undo);
  // The press goes to the first taker in this order: the output-area hook, the edited object, the
  // rulers (only for the select and node tools, in device coordinates), the selection tracker, and
  // last the tool.
  if (m_areaHook && m_areaHook->OnLButtonDown(flags, p.x, p.y)) return;
  if (m_edit && m_edit->OnLButtonDown(this, flags, p.x, p.y)) return;
  if ((m_currentTool == ID_TOOL_SELECT || m_currentTool == ID_TOOL_NODE) && m_rulers &&
      m_rulers->OnLButtonDown(flags, pt.x, pt.y))
    return;
  if (CSelectTracker* tracker = Tracker(); tracker && tracker->OnLButtonDown(flags, p.x, p.y)) return;
  switch (m_currentTool) {
    case ID_TOOL_TEXT:
      TextToolButtonDown(flags, p);
      break;
    case ID_TOOL_SET_OUTAREA:
      d.dragKind = kBandOutArea;
      DrawRubberBand(nullptr);
      break;
    case ID_TOOL_GET_IMAGE:
    case ID_TOOL_GRAPHLIB:
    case ID_TOOL_RECT:
    case ID_TOOL_TABLE:
    case ID_TOOL_ZOOM_IN:
      d.dragKind = kBandRect;
      DrawRubberBand(nullptr);
      break;
    case ID_TOOL_LINE:
    case ID_TOOL_LINE_CUT:
      d.dragKind = kBandLine;
      DrawRubberBand(nullptr);
      break;
    case ID_TOOL_CIRCLE:
      d.dragKind = kBandEllipse;
      DrawRubberBand(nullptr);
      break;
    case ID_TOOL_POLYGON:
    case ID_TOOL_POLYLINE:
    case ID_TOOL_BEZIER:
      // The band from the last vertex; drawn so that the first move's erase
      // takes it away again.
      d.dragKind = kBandLine;
      DrawRubberBand(nullptr);
      break;
    case ID_TOOL_RIGHT_POLYGON: {
      auto polygon = std::make_unique<CPolygonObject>();
      polygon->cx = d.start.x;
      polygon->cy = d.start.y;
      const CProfile profile;
      // Band width, side count and the sharp option come from the profile's SystemParam section.
      // The side count is clamped by setrange::kPolygonSides and defaults to 3.
      polygon->band = profile.GetFloat("SystemParam", "PolygonWidth", 2.0f);
      polygon->sides = profile.GetInt("SystemParam", "PolygonAmount", 3, setrange::kPolygonSides);
      polygon->r1 = 0.0f;  // the outer radius follows the drag
      polygon->r2 = 0.0f;
      polygon->start = 1.5707963f;
      // With SharpPolygon on, the shape turns by π divided by the side count, half of one side's
      // angle. Example: six sides give about 0.5236. std::max guards the division against a count
      // below 1.
      polygon->offset = profile.GetInt("SystemParam", "SharpPolygon", 0) != 0
                            ? 3.1415926f / float(std::max(1, polygon->sides))
                            : 0.0f;
      m_pending = std::move(polygon);
      // No band is drawn at the press: the polygon's radius is 0 until the first move.
      d.dragKind = kBandPending;
      break;
    }
    case ID_TOOL_PARALLEL_CUT:
    case ID_TOOL_RADIATION_CUT:
    case ID_TOOL_CIRCLE_CUT:
      // The pattern follows the pointer as its outline until the release cuts.
      d.dragKind = kBandPending;
      m_pending = MakeCutPattern(m_currentTool, p.x, p.y, 0);
      DrawRubberBand(nullptr);
      break;
    case ID_TOOL_MEASURE:
      d.dragKind = kBandMeasure;
      DrawRubberBand(nullptr);
      break;
    default:
      break;
  }
}

void CVORLAN98View::OnMouseMove(fw::UINT flags, fw::POINT pt) {
  // The base view sees every move first. The status bar gets the page position whether a button is
  // down or not.
  CVORLANView::OnMouseMove(flags, pt);
  CFPoint p = DeviceToPage(pt.x, pt.y);
  const float pos[2] = {p.x, p.y};
  SendStatus(kStatusMouse, pos);
  ObjectDragState& d = ObjectDrag();
  // Panning needs the button, Alt and a line band. Each step erases the old band, moves its end,
  // and draws it again.
  if ((flags & fw::MK_LBUTTON) && IsKeyDown(fw::VK_MENU) && d.dragKind == kBandLine) {
    DrawRubberBand(nullptr);
    d.last = d.refPoint = p;
    DrawRubberBand(nullptr);
    return;
  }
  // After the base view, moves go to the rulers (in device coordinates), the output-area hook, the
  // tracker and the edited object, in that order.
  if (m_rulers && m_rulers->OnMouseMove(flags, pt.x, pt.y)) return;
  if (m_areaHook && m_areaHook->OnMouseMove(flags, p.x, p.y)) return;
  if (CSelectTracker* tracker = Tracker(); tracker && tracker->OnMouseMove(flags, p.x, p.y)) return;
  // A character drag keeps its drop target until the pointer leaves it.
  if (m_currentTool != ID_TOOL_TEXT_DRAG) m_hover = nullptr;
  if (m_edit && m_edit->OnMouseMove(this, flags, p.x, p.y)) return;
  // Without the button held, only the takers above see the move.
  if (!(flags & fw::MK_LBUTTON)) return;
  // The band is erased here and redrawn at the end. No return lies between the two, so the XOR
  // drawing stays paired.
  DrawRubberBand(nullptr);
  if (flags & fw::MK_SHIFT) {
    CFRect r(d.start.x, d.start.y, p.x, p.y);
    if (IsSquareTool(m_currentTool)) {
      r.ConstrainSquare();
      // The constrained point replaces the pointer for everything below: the polygon radius, the
      // status values and the band end.
      p = CFPoint{r.right, r.bottom};
    } else if (IsLineTool(m_currentTool)) {
      r.ConstrainLine();
      p = CFPoint{r.right, r.bottom};
    }
  }
  switch (m_currentTool) {
    case ID_TOOL_TEXT:
    case ID_TOOL_TEXT_DRAG:
      TextToolMouseMove(flags, p);
      break;
    case ID_TOOL_RIGHT_POLYGON:
      if (auto* polygon = dynamic_cast<CPolygonObject*>(m_pending.get())) {
        // The radius is the smaller of the two offsets from the press point, and the inner radius
        // is half of it. Example: a drag of (+30, +20) gives r1 = 20, r2 = 10. A drag up or left
        // gives a negative r1.
        polygon->r1 = std::min(p.x - d.start.x, p.y - d.start.y);
        polygon->r2 = polygon->r1 / 2.0f;
        std::unique_ptr<CPathPointList>(polygon->MakeOutline(nullptr, 0));
      }
      break;
    case ID_TOOL_PARALLEL_CUT:
    case ID_TOOL_RADIATION_CUT:
    case ID_TOOL_CIRCLE_CUT:
      // The cut pattern is rebuilt at each pointer position, so the outline follows the pointer.
      m_pending = MakeCutPattern(m_currentTool, p.x, p.y, 0);
      break;
    case ID_TOOL_MEASURE: {
      const float r[4] = {d.start.x, d.start.y, p.x, p.y};
      SendStatus(kStatusMeasure, r);
      break;
    }
    default:
      break;
  }
  // refPoint and last both take the position, possibly constrained by Shift.
  d.refPoint = d.last = p;
  const float size[2] = {d.last.x - d.start.x, d.last.y - d.start.y};
  SendStatus(kStatusSize, size);
  DrawRubberBand(nullptr);
}

void CVORLAN98View::OnLButtonUp(fw::UINT flags, fw::POINT pt) {
  const CFPoint p = DeviceToPage(pt.x, pt.y);
  // Releases the capture taken in OnLButtonDown, but only when this view holds it.
  if (fw::CWnd::GetCapture() == this) fw::CWnd::ReleaseCapture();
  ObjectDragState& d = ObjectDrag();
  if (IsKeyDown(fw::VK_MENU) && d.dragKind == kBandLine) {
    DrawRubberBand(nullptr);
    d.dragKind = 0;
    const double s = GetScale();
    // Page distances become pixels through the scale. Example: at s = 0.25, a 2-unit drag is 8 px.
    // Under 3 px on both axes the band is erased and the view does not scroll.
    const long dx = std::lround((d.last.x - d.start.x) / s);
    const long dy = std::lround((d.last.y - d.start.y) / s);
    if (std::labs(dx) < 3 && std::labs(dy) < 3) return;
    if (m_rulers) m_rulers->ScrollBy(int(dx), int(dy));
    RepaintAll();
    return;
  }
  // Unlike the press, the rulers get the release first, then the output-area hook, the tracker and
  // the edited object.
  UndoScope bracket(m_undo);
  if (m_rulers && m_rulers->OnLButtonUp(flags, pt.x, pt.y)) {
    SetFocus();
    return;
  }
  if (m_areaHook && m_areaHook->OnLButtonUp(flags, p.x, p.y)) return;
  if (CSelectTracker* tracker = Tracker(); tracker && tracker->OnLButtonUp(flags, p.x, p.y)) {
    // A release the tracker handles marks the document changed.
    if (CVORLAN98Doc* doc = GetDoc()) doc->SetModifiedFlag(fw::TRUE);
    SetFocus();
    return;
  }
  SetFocus();
  if (m_edit && m_edit->OnLButtonUp(this, flags, p.x, p.y)) {
    d.dragKind = 0;
    return;
  }
  // The last band is erased before the tool acts on the release.
  DrawRubberBand(nullptr);
  const std::uint32_t tool = m_currentTool;
  switch (tool) {
    case ID_TOOL_TEXT:
    case ID_TOOL_TEXT_DRAG:
      TextToolButtonUp(flags, p);
      d.multiClickOpen = 0;
      break;
    case ID_TOOL_GRAPHLIB: {
      d.dragKind = 0;
      d.multiClickOpen = 0;
      // The picture chooser places its choice into the dragged rectangle.
      CLibInfoDlg chooser;
      // The dialog gets the dragged rectangle, normalized.
      chooser.target = CFRect(d.start.x, d.start.y, d.last.x, d.last.y);
      chooser.target.Normalize();
      chooser.DoModal();
      break;
    }
    case ID_TOOL_LINE:
      AddLineFromDrag();
      break;
    case ID_TOOL_LINE_CUT:
      LineCutObject(flags, p.x, p.y);
      break;
    case ID_TOOL_RECT:
    case ID_TOOL_CIRCLE: {
      // A release within three pixels of the press on both axes counts as a click. A click opens
      // the shape's dialog instead of making a shape.
      const double limit = 3.0 * GetScale();
      const bool click =
          std::fabs(double(d.last.x) - d.start.x) <= limit && std::fabs(double(d.last.y) - d.start.y) <= limit;
      d.dragKind = 0;
      d.multiClickOpen = 0;
      // A click opens the shape's dialog around the clicked point.
      if (!click) tool == ID_TOOL_RECT ? AddRectangleFromDrag() : AddEllipseFromDrag();
      else OpenShapeDialog(*this, tool);
      break;
    }
    case ID_TOOL_POLYGON:
    case ID_TOOL_POLYLINE:
    case ID_TOOL_BEZIER: {
      // The vertex goes where the button comes up (kept on its line with Shift).
      CFPoint v = p;
      if (flags & fw::MK_SHIFT) {
        CFRect r(d.start.x, d.start.y, p.x, p.y);
        r.ConstrainLine();
        v = CFPoint{r.right, r.bottom};
      }
      d.last = v;
      AddPolylineVertex();
      // Keeps the shape open, so the next press continues from this vertex. FinishTool closes it
      // when the tool changes.
      d.multiClickOpen = 1;
      break;
    }
    case ID_TOOL_RIGHT_POLYGON: {
      // The pending polygon is always taken out of m_pending. When it is not added to the
      // document, the unique_ptr deletes it.
      std::unique_ptr<CGraphObject> pending = std::move(m_pending);
      auto* polygon = dynamic_cast<CPolygonObject*>(pending.get());
      // A click without a drag makes no polygon.
      if (polygon && polygon->r1 != 0.0f) {
        std::unique_ptr<CPathPointList>(polygon->MakeOutline(nullptr, 0));
        UndoScope step(m_undo);
        AppendObject(pending.release());
      }
      d.dragKind = 0;
      break;
    }
    case ID_TOOL_TABLE:
      d.dragKind = 0;
      // The table tool opens its dialog on every release, dragged or not.
      OpenShapeDialog(*this, tool);
      break;
    case ID_TOOL_PARALLEL_CUT:
    case ID_TOOL_RADIATION_CUT:
    case ID_TOOL_CIRCLE_CUT:
      m_pending.reset();
      d.dragKind = 0;
      CutPatternAt(tool, p.x, p.y);
      break;
    case ID_TOOL_GET_IMAGE:
      d.dragKind = 0;
      // Image capture hands back to the select tool once the release is handled. Posting runs the
      // tool change after this handler.
      PostMessage(fw::WM_COMMAND, ID_TOOL_SELECT, 0);
      break;
    case ID_TOOL_ZOOM_IN:
    case ID_TOOL_ZOOM_OUT:
      d.last = p;
      // Zoom out always zooms around the release point, since start and last are the same.
      if (tool == ID_TOOL_ZOOM_OUT) d.start = p;
      ZoomAt(tool, flags);
      d.dragKind = 0;
      break;
    case ID_TOOL_NODE:
      // A release picks an object to node-edit only when nothing is being edited. The object must
      // accept BeginEdit.
      if (!m_edit) {
        CGraphObject* o = PickObjectAt(p.x, p.y);
        if (o && o->BeginEdit(ID_TOOL_NODE, this)) {
          if (m_undo.GetRecordDepth() != 0) m_undo.AppendUndoItem(std::make_unique<CUndoEnterEdit>(o));
          m_edit = o;
        }
      }
      break;
    case ID_TOOL_SET_OUTAREA:
      if (m_areaHook) {
        CFRect r(d.start.x, d.start.y, d.last.x, d.last.y);
        r.Normalize();
        // The dragged rectangle, normalized, becomes a new output area through the hook.
        m_areaHook->AddArea(r);
      }
      d.dragKind = 0;
      break;
    default:
      d.dragKind = 0;
      d.multiClickOpen = 0;
      break;
  }
}
