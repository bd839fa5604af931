// The design view's tools, hints, selection colour, paste, page painting,
// right-button zoom, ruler painting and the guide lines in the file.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/designview.h"
#include "app/document.h"
#include "app/rulers.h"
#include "app_fixture.h"
#include "framework/clipboard.h"
#include "framework/input.h"
#include "model/guideline.h"
#include "model/palette.h"
#include "model/segarray.h"
#include "model/tests/shape_fixtures.h"
#include "platform/bytes.h"
#include "platform/font.h"
#include "platform/gmem.h"
#include "platform/text_out.h"

using namespace apptest;

namespace {

// An object whose editing, emptiness and drawing the tests decide.
class EditObject : public CGraphObject {
 public:
  // Fixes the bounds at 10..40 on both axes, so every instance has a known rectangle. `empty` is
  // what IsEmpty answers and `accept` what EndEdit answers: EditObject(1) behaves as an empty
  // text, and EditObject(0, 0) as one that refuses to end its editing.
  explicit EditObject(int empty = 0, int accept = 1) : empty_(empty), accept_(accept) { bounds = CFRect(10, 10, 40, 40); }
  // Counts each call in `ends` and answers `accept_`. The busy text below relies on a 0 answer
  // keeping the tool and the edit object as they were.
  int EndEdit(CViewServices*) override {
    ++ends;
    return accept_;
  }
  // Counts each call in `begins` and always answers 1.
  int BeginEdit(std::uint32_t, CViewServices*) override {
    ++begins;
    return 1;
  }
  int IsEmpty() override { return empty_; }
  // Paints nothing. It only counts the call and keeps the matrix pointer, so a test can compare it
  // with view->GetViewMatrix() to see which matrix the view drew with.
  void Draw(plat::DC*, const CMatrix3* m, const CFRect*) override {
    ++draws;
    drawnWith = m;
  }
  // Start at zero for each new object and are read after tool switches and document updates.
  int ends = 0, begins = 0, draws = 0;
  const CMatrix3* drawnWith = nullptr;

 private:
  int empty_, accept_;
};

using shapetest::RecordsOf;

// An open polyline of three vertices as the multi-click tools leave it.
std::unique_ptr<CPathObject> Polyline() {
  // Three vertices with distinct flag values, (0,0), (50,0) and (50,40), then EndPoints.
  // RecalcBounds makes the bounds 0..50 by 0..40 before the path is handed to the view as its
  // pending object.
  auto p = std::make_unique<CPathObject>();
  p->AddPoint(0, 0, 0x11);
  p->AddPoint(50, 0, 0x01);
  p->AddPoint(50, 40, 0x21);
  p->EndPoints();
  p->RecalcBounds();
  return p;
}

// Starts no view in SetUp. Each test that needs one calls Start with the drawing area it wants,
// and the ruler bar tests never start one.
class ToolsTest : public AppTest {
 protected:
  // Returns nullptr when no view started, so ASSERT_TRUE(Start()) ends the test. The window gets
  // the same 15 + 16 extra pixels per axis as the started-view fixture. The pump lets the resize
  // and the first paint happen before a test reads update rects.
  CVORLAN98View* Start(int areaW = 800, int areaH = 600) {
    view = StartDesignView(&main);
    if (!view) return nullptr;
    doc = view->GetDoc();
    view->MoveWindow(0, 0, areaW + 15 + 16, areaH + 15 + 16);
    view->SetPageSize(0.0f, 0.0f, doc->GetPageWidth(), doc->GetPageHeight());
    fw::PumpPendingMessages();
    return view;
  }
  // True only for an update region that is not empty. Tests pump pending messages first, so that
  // an earlier paint request does not count.
  bool Invalid() {
    fw::RECT r;
    return view->GetUpdateRect(&r) && !r.empty();
  }
  // Tests bracket a tool switch or a paste in StartRecord / EndRecord. The single UndoLastStep
  // that follows then takes back everything recorded between them.
  CUndoList& Undo() { return *view->GetUndoList(); }

  CMDIMainFrame* main = nullptr;
  CVORLAN98View* view = nullptr;
  CVORLAN98Doc* doc = nullptr;
};

TEST_F(ToolsTest, LeavingTextRemovesAnEmptyTextThatOneUndoBringsBack) {
  ASSERT_TRUE(Start());
  view->SetTool(ID_TOOL_TEXT);
  auto* text = new EditObject(1);
  doc->AddObject(text, false);
  view->SetEditObject(text);
  // The switch to Select ends the empty text and removes it. It happens inside the record, so one
  // step holds the removal, the lost edit object and the old tool.
  Undo().StartRecord(0);
  view->SetTool(ID_TOOL_SELECT);
  Undo().EndRecord();
  EXPECT_EQ(text->ends, 1);
  EXPECT_EQ(doc->GetObjectCount(), 0);
  EXPECT_EQ(view->GetEditObject(), nullptr);
  EXPECT_EQ(view->GetCurrentTool(), ID_TOOL_SELECT);

  // One undo restores all three at once: the same pointer back in the document, in editing, and
  // with the Text tool current.
  ASSERT_TRUE(Undo().UndoLastStep(*view));
  ASSERT_EQ(doc->GetObjectCount(), 1);
  EXPECT_EQ(doc->GetObjectAt(0), text);
  EXPECT_EQ(view->GetEditObject(), text);
  EXPECT_EQ(view->GetCurrentTool(), ID_TOOL_TEXT);

  // A text that refuses to end its editing keeps the Text tool.
  auto* busy = new EditObject(0, 0);
  // The restored text is still in the document, hence a count of 2. Because EndEdit answers 0, the
  // switch to Rect changes nothing.
  doc->AddObject(busy, false);
  view->SetEditObject(busy);
  view->SetTool(ID_TOOL_RECT);
  EXPECT_EQ(view->GetCurrentTool(), ID_TOOL_TEXT);
  EXPECT_EQ(view->GetEditObject(), busy);
  EXPECT_EQ(doc->GetObjectCount(), 2);
}

TEST_F(ToolsTest, MultiClickToolsHandTheirPathToTheDocument) {
  ASSERT_TRUE(Start());
  // Open for the polyline, closed for the polygon, curved for the Bezier.
  for (std::uint32_t tool : {ID_TOOL_POLYLINE, ID_TOOL_POLYGON, ID_TOOL_BEZIER}) {
    // Each pass adds exactly one object at index `before`, so that is where the new path is looked
    // for.
    const int before = doc->GetObjectCount();
    view->SetTool(tool);
    view->SetPendingObject(Polyline());
    // Marks a multi-click placement as under way. Switching to Select is expected to hand the
    // pending path over and reset this to 0.
    ObjectDrag().multiClickOpen = 1;
    Undo().StartRecord(0);
    view->SetTool(ID_TOOL_SELECT);
    Undo().EndRecord();
    ASSERT_EQ(doc->GetObjectCount(), before + 1) << tool;
    EXPECT_EQ(view->GetPendingObject(), nullptr);
    EXPECT_EQ(ObjectDrag().multiClickOpen, 0);
    auto* path = dynamic_cast<CPathObject*>(doc->GetObjectAt(before));
    ASSERT_NE(path, nullptr);
    // At least four records are expected: the three vertices plus whatever the tool adds on
    // handing the path over.
    const std::vector<PathPoint> r = RecordsOf(*path);
    ASSERT_GE(r.size(), 4u);
    // Each flag is an OR over all records. Any 0x20 bit counts as open, any 0x40 bit as closed,
    // and any record without 0x01 as a control point, as the comment above the loop reads them.
    bool open = false, closed = false, control = false;
    for (const PathPoint& p : r) {
      if (p.flags == 0xFF) continue;
      open |= (p.flags & 0x20) != 0;
      closed |= (p.flags & 0x40) != 0;
      control |= (p.flags & 0x01) == 0;
    }
    // The open bit is required for the polyline and the Bezier and left unchecked for the polygon.
    // The closed and control bits must match their own tool exactly.
    if (tool != ID_TOOL_POLYGON) EXPECT_TRUE(open) << tool;
    EXPECT_EQ(closed, tool == ID_TOOL_POLYGON) << tool;
    EXPECT_EQ(control, tool == ID_TOOL_BEZIER) << tool;
  }
  // One undo step takes the last one away again.
  ASSERT_TRUE(Undo().UndoLastStep(*view));
  // Three passes added three paths. Undoing only the last one leaves two, so each switch made a
  // step of its own.
  EXPECT_EQ(doc->GetObjectCount(), 2);
  // No vertex placed: nothing.
  view->SetTool(ID_TOOL_POLYLINE);
  // Without SetPendingObject these switches have nothing to hand over, so the count stays at 2.
  view->SetTool(ID_TOOL_POLYGON);
  view->SetTool(ID_TOOL_SELECT);
  EXPECT_EQ(doc->GetObjectCount(), 2);
  // A polygon's pending object that is no path is dropped.
  view->SetTool(ID_TOOL_POLYGON);
  view->SetPendingObject(std::make_unique<EditObject>());
  view->SetTool(ID_TOOL_SELECT);
  EXPECT_EQ(doc->GetObjectCount(), 2);
  EXPECT_EQ(view->GetPendingObject(), nullptr);
}

TEST_F(ToolsTest, NodeSubToolsKeepNodeEditingAndOtherToolsEndIt) {
  ASSERT_TRUE(Start());
  view->SetTool(ID_TOOL_NODE);
  auto* path = new EditObject();
  doc->AddObject(path, false);
  // Cleared here, so the IsModified check at the end shows that ending node editing is what marks
  // the document.
  doc->SetModifiedFlag(fw::FALSE);
  view->SetEditObject(path);
  // Every node sub-tool, and Node itself last, becomes current. None of them calls EndEdit, and
  // the edit object stays.
  for (std::uint32_t sub : {ID_TOOL_NODE_INSERT, ID_TOOL_NODE_DELETE, ID_TOOL_TO_CURVE, ID_TOOL_EXTEND,
                            ID_TOOL_NODE}) {
    view->SetTool(sub);
    EXPECT_EQ(view->GetCurrentTool(), sub);
  }
  EXPECT_EQ(path->ends, 0);
  EXPECT_EQ(view->GetEditObject(), path);
  // Switching to To Line first means the move to Select starts from a sub-tool. Exactly one
  // EndEdit follows, and the drag kind is back to 0.
  view->SetTool(ID_TOOL_TO_LINE);
  view->SetTool(ID_TOOL_SELECT);  // from a sub-tool too
  EXPECT_EQ(path->ends, 1);
  EXPECT_EQ(view->GetEditObject(), nullptr);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(ObjectDrag().dragKind, 0);
}

TEST_F(ToolsTest, LeavingTheOutputAreaSelectionRepaints) {
  ASSERT_TRUE(Start());
  view->SetTool(ID_TOOL_SELECT_OUTAREA);
  // The pump paints whatever Start and the first switch asked for, so the ASSERT below starts from
  // a valid view.
  fw::PumpPendingMessages();
  ASSERT_FALSE(Invalid());
  // Going back and forth between the two output-area tools asks for no repaint. Only leaving them
  // for another tool, here Rect, invalidates the view.
  view->SetTool(ID_TOOL_SET_OUTAREA);
  view->SetTool(ID_TOOL_SELECT_OUTAREA);
  view->SetTool(ID_TOOL_SET_OUTAREA);
  EXPECT_FALSE(Invalid());
  view->SetTool(ID_TOOL_SELECT_OUTAREA);
  view->SetTool(ID_TOOL_RECT);
  EXPECT_TRUE(Invalid());
}

TEST_F(ToolsTest, ToolSwitchesAreUndoneAndFollowedByTheBars) {
  ASSERT_TRUE(Start());
  view->SendMessage(fw::WM_COMMAND, ID_TOOL_NODE);  // its own undo step
  EXPECT_EQ(view->GetCurrentTool(), ID_TOOL_NODE);
  // The context bar's group is compared with fixed numbers. It must stay the same when a node
  // sub-tool is chosen, and change under Select.
  EXPECT_EQ(main->GetContextBar().GetGroup(), 40118u);
  view->SendMessage(fw::WM_COMMAND, ID_TOOL_NODE_INSERT);
  view->SetTool(ID_TOOL_NODE_INSERT);
  EXPECT_EQ(main->GetContextBar().GetGroup(), 40118u);  // the node bar stays
  view->SendMessage(fw::WM_COMMAND, ID_TOOL_SELECT);
  EXPECT_EQ(main->GetContextBar().GetGroup(), 40070u);
  // Under Select the mode bar is expected to show Text, and it follows a direct SetTool to
  // GRAPHLIB.
  EXPECT_EQ(main->GetModeBar().GetMode(), ID_TOOL_TEXT);
  view->SetTool(ID_TOOL_GRAPHLIB);
  EXPECT_EQ(main->GetModeBar().GetMode(), ID_TOOL_GRAPHLIB);
  view->SendMessage(fw::WM_COMMAND, ID_TOOL_SELECT);
  // The last Select command is undone back to GRAPHLIB, the tool SetTool had set just before it.
  ASSERT_TRUE(Undo().UndoLastStep(*view));
  EXPECT_EQ(view->GetCurrentTool(), ID_TOOL_GRAPHLIB);
}

TEST_F(ToolsTest, UpdateHintsDrawInvalidateOrRepaint) {
  ASSERT_TRUE(Start());
  // Flushes Start's paint, so the Invalid() check after the hint 1 add sees only what that add
  // caused.
  fw::PumpPendingMessages();
  auto* drawn = new EditObject();
  doc->AddObject(drawn, true);  // hint 1: drawn at once through the view matrix
  EXPECT_EQ(drawn->draws, 1);
  EXPECT_EQ(drawn->drawnWith, view->GetViewMatrix());
  EXPECT_FALSE(Invalid());

  CSegArray more;
  auto* a = new EditObject();
  a->bounds = CFRect(100, 100, 110, 120);
  more.Add(a);
  doc->AddObjects(more);  // hint 3: the new objects' bounds, 3 pixels more
  fw::RECT r;
  // The rect must reach at least 3 pixels past the object's device corners on the left and the
  // right, but stay under 30 wide. A rect covering the whole client would fail the width bound.
  ASSERT_TRUE(view->GetUpdateRect(&r));
  CFRect b = a->bounds;
  plat::POINT p0 = view->PageToDevice(CFPoint{b.left, b.top}), p1 = view->PageToDevice(CFPoint{b.right, b.bottom});
  EXPECT_LE(r.left, p0.x - 3);
  EXPECT_GE(r.right, p1.x + 3);
  EXPECT_LT(r.right - r.left, 30);
  fw::PumpPendingMessages();

  view->OnUpdate(nullptr, 7, nullptr);  // any other: the whole view
  ASSERT_TRUE(view->GetUpdateRect(&r));
  fw::RECT c;
  view->GetClientRect(&c);
  // Any hint other than those above invalidates exactly the client rect.
  EXPECT_EQ(r, c);
}

TEST_F(ToolsTest, PaletteColourGoesToTheSelectionAndMarksTheDocument) {
  ASSERT_TRUE(Start());
  CPathObject* a = MakeRectPath(0, 0, 10, 10).release();
  CPathObject* b = MakeRectPath(20, 0, 30, 10).release();
  doc->AddObject(a, false);
  doc->AddObject(b, false);
  // Only the object with `selected` set takes the colour, which comes in the message's last
  // argument. b keeps its default 0.
  a->selected = 1;
  doc->SetModifiedFlag(fw::FALSE);
  view->SendMessage(fw::WM_COMMAND, ID_SELECTION_COLOR, 0x123456);
  EXPECT_EQ(a->color, 0x123456u);
  EXPECT_EQ(b->color, 0u);
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(ToolsTest, PasteMovesTheObjectsInOneUndoStep) {
  ASSERT_TRUE(Start());
  {
    CSegArray list;
    list.Add(MakeRectPath(0, 0, 10, 10));
    list.Add(MakeLinePath(0, 20, 10, 20));
    ASSERT_NO_FATAL_FAILURE(PutObjectList(view, list));
  }
  // The offset shifts every pasted object. The rect at 0,0 lands at 5,7, and the line at y 20 gets
  // a top of 27.
  CFPoint offset{5.0f, 7.0f};
  Undo().StartRecord(0);
  view->PasteObjects(&offset);
  Undo().EndRecord();
  ASSERT_EQ(doc->GetObjectCount(), 2);
  EXPECT_FLOAT_EQ(doc->GetObjectAt(0)->bounds.left, 5.0f);
  EXPECT_FLOAT_EQ(doc->GetObjectAt(0)->bounds.top, 7.0f);
  EXPECT_FLOAT_EQ(doc->GetObjectAt(1)->bounds.top, 27.0f);
  // The record made both pasted objects one step, so a single undo leaves none.
  ASSERT_TRUE(Undo().UndoLastStep(*view));
  EXPECT_EQ(doc->GetObjectCount(), 0);
  // Without the format nothing happens.
  ASSERT_TRUE(fw::OpenClipboard(view));
  fw::EmptyClipboard();
  fw::CloseClipboard();
  view->PasteObjects(nullptr);
  EXPECT_EQ(doc->GetObjectCount(), 0);
}

TEST_F(ToolsTest, PageShadowAndGridPixels) {
  ASSERT_TRUE(Start(800, 600));
  CPageInfo& page = doc->GetPageInfo();
  page.m_backColor = MakePackedRGB(255, 255, 0);
  page.m_gridColor = MakePackedRGB(0, 0, 0);
  const plat::COLORREF back = plat::RGB(255, 255, 0), shadow = plat::RGB(128, 128, 128),
                       white = plat::RGB(255, 255, 255), line = plat::RGB(0, 0, 255);
  // Two zooms, a 400 square and a 1200 square. Every check works in device pixels from
  // PageToDevice, so the same offsets hold at both.
  for (float zoomW : {400.0f, 1200.0f}) {  // two zooms
    view->ZoomToRect(CFRect(0, 0, zoomW, zoomW));
    // Set before the PagePixels below is made, so this block sees the page with the grid off.
    page.m_gridSize = 0;
    {
      PagePixels px(view);
      const plat::POINT p0 = view->PageToDevice(CFPoint{0, 0});
      const plat::POINT p1 = view->PageToDevice(CFPoint{400, 900});
      // The sample row is capped at 400 and kept one above the page's bottom edge. That keeps it
      // beside the page at both zooms.
      const int midY = std::min(p1.y - 1, 400);
      EXPECT_EQ(px.At(p0.x, p0.y), back);
      EXPECT_EQ(px.At(p1.x - 1, midY), back);
      // Five pixels of shadow on the right, from five pixels below the top.
      for (int i = 0; i < 5; ++i) EXPECT_EQ(px.At(p1.x + i, midY), shadow) << zoomW << " " << i;
      EXPECT_EQ(px.At(p1.x + 5, midY), white);
      EXPECT_EQ(px.At(p1.x, p0.y + 4), white);
      EXPECT_EQ(px.At(p1.x, p0.y + 5), shadow);
      // The bottom shadow is checked only when it fits in the client. At the 400 zoom, where a
      // 400-unit square fills the view, the 900-tall page runs past the bottom.
      if (p1.y + 5 < int(view->GetClientSize().cy)) {
        for (int i = 0; i < 5; ++i) EXPECT_EQ(px.At(p0.x + 10, p1.y + i), shadow) << zoomW;
        EXPECT_EQ(px.At(p0.x + 10, p1.y + 5), white);
        EXPECT_EQ(px.At(p0.x + 4, p1.y), white);
      }
      // No grid at 0.
      const plat::POINT g = view->PageToDevice(CFPoint{50, 50});
      EXPECT_EQ(px.At(g.x, g.y + 3), back);
    }
    // A second PagePixels after this change sees the grid drawn every 50 units, first at page
    // point (50, 50).
    page.m_gridSize = 50;
    {
      PagePixels px(view);
      const plat::POINT g = view->PageToDevice(CFPoint{50, 50});
      const plat::POINT p0 = view->PageToDevice(CFPoint{0, 0});
      // NOT-XOR of black over yellow gives blue; crossings twice give yellow.
      EXPECT_EQ(px.At(g.x, g.y + 3), line);
      EXPECT_EQ(px.At(g.x + 3, g.y), line);
      EXPECT_EQ(px.At(g.x, g.y), back);
      // Row p0.y on the line x 50 is still the background, and row p0.y + 1 is line.
      EXPECT_EQ(px.At(g.x, p0.y), back);  // one pixel inside the top edge
      EXPECT_EQ(px.At(g.x, p0.y + 1), line);
      EXPECT_EQ(px.At(p0.x, g.y + 3), back);  // no line on the page edge
    }
  }
}

// The page fitted at opening, and by Zoom Normal, shows whole with its edge and
// shadow, and follows the window's later resizes (the frame's last layout comes
// after the document opened) until the user zooms.
TEST_F(ToolsTest, AFittedPageShowsWholeWithItsShadowThroughResizesUntilTheUserZooms) {
  // A small area of 400 x 300 to start from. The window is then moved to the three sizes below for
  // every page.
  ASSERT_TRUE(Start(400, 300));
  doc->AddObject(MakeRectPath(10, 10, 50, 30).release(), false);
  CPageInfo& page = doc->GetPageInfo();
  auto pageFits = [&] {
    const fw::SIZE c = view->GetClientSize();
    const plat::POINT p0 = view->PageToDevice(CFPoint{0, 0});
    const plat::POINT p1 = view->PageToDevice(CFPoint{page.m_pageWidth, page.m_pageHeight});
    // The page and its 5-pixel shadow inside the client area, clear of the rulers
    // and the scroll bars.
    return p0.x >= 15 && p0.y >= 15 && p1.x + 5 <= c.cx && p1.y + 5 <= c.cy;
  };
  // The sample's page, a tall one, and a long banner whose margins are a few pixels.
  for (fw::SIZE size : {fw::SIZE{400, 200}, fw::SIZE{400, 900}, fw::SIZE{30000, 300}}) {
    page.m_pageWidth = float(size.cx);
    page.m_pageHeight = float(size.cy);
    // Zoom Normal fits the current page. The inner loop then resizes the window, with 300 x 200
    // smaller than the start, and the page must stay fitted.
    view->SendMessage(fw::WM_COMMAND, ID_ZOOM_NORMAL, 0);
    EXPECT_TRUE(pageFits()) << size.cx;
    for (fw::SIZE area : {fw::SIZE{1440, 886}, fw::SIZE{300, 200}, fw::SIZE{1600, 1000}}) {
      view->MoveWindow(0, 0, area.cx + 15 + 16, area.cy + 15 + 16);
      EXPECT_TRUE(pageFits()) << size.cx << " in " << area.cx;
      // Stays true through every resize, because no user zoom has happened yet.
      EXPECT_TRUE(view->ShowsFittedPage());
    }
  }
  // Once zoomed by the user the view keeps the user's zoom.
  view->ZoomToRect(CFRect(0, 0, 50, 50));
  const double zoom = view->GetScale();
  view->MoveWindow(0, 0, 700, 500);
  // Compared exactly, because a resize after a user zoom must leave the scale as it was.
  EXPECT_EQ(view->GetScale(), zoom);
  EXPECT_FALSE(view->ShowsFittedPage());
}

TEST_F(ToolsTest, HugePageFromAFilePaintsInBoundedTime) {
  ASSERT_TRUE(Start(800, 600));
  CPageInfo& page = doc->GetPageInfo();
  // A grid line every unit on a page of FLT_MAX or 1e7 units. The first PagePixels paints the
  // whole page at the fitted zoom before the close zoom is checked.
  page.m_gridSize = 1;
  page.m_backColor = MakePackedRGB(255, 255, 255);
  page.m_gridColor = MakePackedRGB(128, 128, 128);
  for (float size : {std::numeric_limits<float>::max(), 1.0e7f}) {
    page.m_pageWidth = page.m_pageHeight = size;
    view->SetPageSize(0, 0, size, size);
    PagePixels px(view);
    view->ZoomToRect(CFRect(0, 0, 1, 1));  // 50 pixels a millimetre
    PagePixels close(view);
    // At 50 pixels a unit the point (1, 0.5) lies on the grid line at x 1. Twenty-five pixels to
    // its right is halfway to the next line, so it is background white.
    const plat::POINT g = view->PageToDevice(CFPoint{1.0f, 0.5f});
    EXPECT_EQ(close.At(g.x, g.y), plat::RGB(128, 128, 128)) << size;  // a grid line every 50 px
    EXPECT_EQ(close.At(g.x + 25, g.y), plat::RGB(255, 255, 255)) << size;
  }
}

TEST_F(ToolsTest, ShiftRightDragZoomsAndSmallOnesShowThePageOrZoomOut) {
  ASSERT_TRUE(Start(800, 600));
  const fw::SIZE c = view->GetClientSize();
  auto drag = [&](fw::POINT a, fw::POINT b) {
    view->OnRButtonDown(fw::MK_SHIFT | fw::MK_RBUTTON, a);
    // Pressing with Shift must start the view's right-button drag kind, fixed here as 0x21. The
    // release must end it and free the mouse capture.
    EXPECT_EQ(view->GetDragKind(), 0x21);
    view->OnMouseMove(fw::MK_SHIFT | fw::MK_RBUTTON, b);
    view->OnRButtonUp(fw::MK_SHIFT, b);
    EXPECT_EQ(view->GetDragKind(), 0);
    EXPECT_EQ(fw::CWnd::GetCapture(), nullptr);
  };
  // 2 x 2 pixels with Select: the page with 25 mm to its top left.
  drag({300, 300}, {302, 302});
  // A 2 x 2 drag counts as small. With Select it shows the page at an exactly fixed scale, with
  // the top origin at -25.
  EXPECT_DOUBLE_EQ(view->GetScale(), 925.0 / 600.0);
  CFPoint o = view->GetRulers()->GetOrigin();
  EXPECT_FLOAT_EQ(o.y, -25.0f);
  // A real rectangle becomes the view.
  const CFRect want = view->DeviceRectToPage(100, 100, 500, 400);
  drag({500, 400}, {100, 100});
  EXPECT_NEAR(view->GetScale(), double(want.right - want.left) / 800.0, 1e-6);
  // With the node tool a small drag zooms out, as Alt does.
  const double before = view->GetScale();
  // SetCurrentTool changes the tool without the Node switch that SetTool would do, so only the
  // drag rule changes.
  view->SetCurrentTool(ID_TOOL_NODE);
  drag({300, 300}, {301, 300});
  // The client widened by half its size (in whole pixels) on every side.
  auto widened = [&](double z) {
    // Halving is integer: a width of 801 widens to 801 + 2 * 400 = 1601. The expected scale is
    // whichever of the widened width or height needs more units a pixel.
    return std::max((c.cx + 2 * (c.cx / 2)) * z / 800.0, (c.cy + 2 * (c.cy / 2)) * z / 600.0);
  };
  const double out = widened(before);
  EXPECT_NEAR(view->GetScale(), out, out * 1e-5);
  const double mid = view->GetScale();
  // A release with Alt down zooms out by the same rule, from the scale the node drag left. The key
  // is cleared at once, so the no-Shift check below does not see it.
  fw::SetKeyDown(fw::VK_MENU, true);
  view->OnRButtonUp(0, {10, 10});
  fw::SetKeyDown(fw::VK_MENU, false);
  const double out2 = widened(mid);
  EXPECT_NEAR(view->GetScale(), out2, out2 * 1e-5);
  // No Shift: nothing.
  view->OnRButtonDown(0, {10, 10});
  view->OnRButtonUp(0, {10, 10});
  EXPECT_NEAR(view->GetScale(), out2, out2 * 1e-5);
}

TEST_F(ToolsTest, RulerBarsDrawTicksLabelsAndTheVerticalFont) {
  // Bars are made without a view. SetScale(10, -400, 1.5) puts -400 at pixel 0 at 1.5 units a
  // pixel, so 100 units span 66.7 pixels and label 0 starts at 1 + 266 = 267.
  CRulerBar horz(false), vert(true);
  for (CRulerBar* bar : {&horz, &vert}) {
    bar->SetThickness(16);
    bar->SetScale(10, -400.0f, 1.5);
  }
  plat::DC dc;
  // From here the DC records each call as a DcCall (op, points, text and font fields) that the
  // loops below filter.
  dc.StartRecording();
  horz.Paint(&dc, 800);
  std::vector<plat::DcCall> labels, ticks;
  const std::vector<plat::DcCall>& calls = dc.Recorded();
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].op == "TextOut") labels.push_back(calls[i]);
    // A tick is a MoveTo on the bottom row, y 15, followed by a LineTo that leaves it. The
    // LineTo's y is where the tick ends: 8, 12 or 4 for the three kinds checked below.
    if (calls[i].op == "LineTo" && i > 0 && calls[i - 1].op == "MoveTo" && calls[i - 1].points[0].y == 15 &&
        calls[i].points[0].y != 15)
      ticks.push_back(calls[i]);
  }
  // -400 .. 800 mm in steps of 100 mm, at one pixel right of the tick.
  ASSERT_GE(labels.size(), 12u);
  // Labels carry trailing spaces after their digits. The later tests cut at the first space to get
  // the number.
  EXPECT_EQ(labels[0].text, "-400  ");
  EXPECT_EQ(labels[0].points[0], (plat::POINT{1, 0}));
  EXPECT_EQ(labels[1].text, "-300  ");
  EXPECT_EQ(labels[1].points[0], (plat::POINT{67, 0}));
  EXPECT_EQ(labels[4].text, "0     ");
  EXPECT_EQ(labels[4].points[0], (plat::POINT{267, 0}));
  EXPECT_EQ(labels[4].fontEscapement, 0);
  // Ticks: -400 medium (half), -390 short (a quarter), 0 long (three quarters).
  ASSERT_GE(ticks.size(), 41u);
  // Ticks come every 10 units, that is 6.67 pixels, so the second tick lands at 6 and the 41st, at
  // value 0, lands at 266.
  EXPECT_EQ(ticks[0].points[0], (plat::POINT{0, 8}));
  EXPECT_EQ(ticks[1].points[0], (plat::POINT{6, 12}));
  EXPECT_EQ(ticks[40].points[0], (plat::POINT{266, 4}));

  dc.ClearRecording();
  vert.Paint(&dc, 600);
  labels.clear();
  for (const plat::DcCall& call : dc.Recorded())
    if (call.op == "TextOut") labels.push_back(call);
  ASSERT_GE(labels.size(), 9u);
  EXPECT_EQ(labels[4].text, "0     ");
  // A vertical label starts 3 pixels past its tick, not 1 as on the horizontal bar. The tick gap
  // test below relies on both offsets.
  EXPECT_EQ(labels[4].points[0], (plat::POINT{12, 269}));
  // Escapement is in tenths of a degree, so -900 turns the text a quarter turn for the vertical
  // bar.
  EXPECT_EQ(labels[4].fontEscapement, -900);
  EXPECT_EQ(labels[4].fontWeight, plat::FW_BOLD);
  EXPECT_EQ(labels[4].fontHeight, 8);
  EXPECT_EQ(labels[4].fontWidth, 6);
  EXPECT_EQ(labels[4].fontFace, "Arial");
  // No font is left selected in the DC after Paint.
  EXPECT_EQ(dc.GetCurrentFont(), nullptr);
}

// One screen of 1440 physical pixels across showing 450 mm, at ratio 1, 1.5 and
// 2: the labels come as often as they fit a digit's width apart (every 20 mm at
// ratio 1, where three digits every 10 mm would leave less), not only every
// 100 mm because the logical pixels are fewer.
TEST_F(ToolsTest, RulerLabelsComeAsOftenAsTheyFit) {
  for (bool vertical : {false, true}) {
    for (double ratio : {1.0, 1.5, 2.0}) {
      SCOPED_TRACE(std::string(vertical ? "vertical" : "horizontal") + " at ratio " + std::to_string(ratio));
      // The logical length is 1440 physical pixels over the ratio: 1440, 960 or 720. So 450 mm is
      // 0.3125, 0.46875 or 0.625 mm a logical pixel.
      const int length = int(1440 / ratio);
      double zoom = 450.0 / length;
      const std::uint32_t unit = RulerTickUnit(zoom);
      CRulerBar bar(vertical);
      bar.SetThickness(16);
      bar.SetScale(unit, -25.0f, zoom);
      plat::HBITMAP bmp = plat::CreateCompatibleBitmap(nullptr, 1, 1);
      // The surface carries the ratio, so text extents are measured on the same physical pixels
      // the bar paints at that ratio.
      ASSERT_TRUE(bmp->surface().Create(vertical ? 16 : length, vertical ? length : 16, false, 0xFFFFFF, ratio));
      plat::DC dc;
      plat::HBITMAP old = dc.SelectObject(bmp);
      dc.StartRecording();
      bar.Paint(&dc, length);
      struct Label {
        int at, value, width;
      };
      std::vector<Label> labels;
      for (const plat::DcCall& call : dc.Recorded()) {
        if (call.op != "TextOut") continue;
        // Measured in the label's own font.
        plat::Font* font = plat::CreateFont(call.fontHeight, call.fontWidth, call.fontEscapement, 0, call.fontWeight, 0,
                                            0, 0, 0, 0, 0, 0, 0, call.fontFace.c_str());
        // The font is selected only when the call recorded a face. Otherwise the DC's own font
        // measures the digits.
        plat::Font* before = call.fontFace.empty() ? nullptr : dc.SelectFont(font);
        plat::SIZE size{};
        // The digits run up to the first space, sign included, so std::stoi reads negative values
        // such as -400 as well.
        const std::string digits = call.text.substr(0, call.text.find(' '));
        plat::GetTextExtentPoint32(&dc, digits, &size);
        if (!call.fontFace.empty()) dc.SelectFont(before);
        plat::DeleteFont(font);
        labels.push_back({vertical ? call.points[0].y : call.points[0].x, std::stoi(digits), int(size.cx)});
      }
      dc.SelectObject(old);
      plat::DeleteObject(bmp);
      ASSERT_GE(labels.size(), 3u);
      const int step = labels[1].value - labels[0].value;
      // Only the horizontal bar at ratio 1 has an exact step of 20. Every other case just needs a
      // step below 100.
      if (ratio == 1.0 && !vertical) EXPECT_EQ(step, 20);
      EXPECT_LT(step, 100) << "as at ratio 1 where they fit";
      for (std::size_t i = 0; i + 1 < labels.size(); ++i) {
        EXPECT_EQ(labels[i + 1].value - labels[i].value, step);
        // Neighbouring labels must start at least their width plus 2 logical pixels apart.
        EXPECT_GE(labels[i + 1].at - labels[i].at, labels[i].width + 2) << labels[i].value << " touches the next";
      }
    }
  }
}

// Labels a bar paints: where each starts along the bar, its value, and the
// widths of its digits and of one digit in the label's own font.
struct RulerLabel {
  // All fields are in logical pixels apart from `value`, which is in ruler units.
  int at, value, width, digit;
};
// Returns an empty list when the surface cannot be made. Callers ASSERT at least two labels, which
// turns that into a failure. Each label is measured in its own recorded font, together with the
// width of "0".
std::vector<RulerLabel> PaintedRulerLabels(CRulerBar& bar, bool vertical, int length, double ratio) {
  std::vector<RulerLabel> labels;
  plat::HBITMAP bmp = plat::CreateCompatibleBitmap(nullptr, 1, 1);
  if (!bmp->surface().Create(vertical ? 16 : length, vertical ? length : 16, false, 0xFFFFFF, ratio)) return labels;
  plat::DC dc;
  plat::HBITMAP old = dc.SelectObject(bmp);
  dc.StartRecording();
  bar.Paint(&dc, length);
  for (const plat::DcCall& call : dc.Recorded()) {
    if (call.op != "TextOut") continue;
    plat::Font* font = plat::CreateFont(call.fontHeight, call.fontWidth, call.fontEscapement, 0, call.fontWeight, 0, 0,
                                        0, 0, 0, 0, 0, 0, call.fontFace.c_str());
    plat::Font* before = call.fontFace.empty() ? nullptr : dc.SelectFont(font);
    const std::string digits = call.text.substr(0, call.text.find(' '));
    plat::SIZE size{}, digit{};
    plat::GetTextExtentPoint32(&dc, digits, &size);
    plat::GetTextExtentPoint32(&dc, "0", &digit);
    if (!call.fontFace.empty()) dc.SelectFont(before);
    plat::DeleteFont(font);
    labels.push_back({vertical ? call.points[0].y : call.points[0].x, std::stoi(digits), int(size.cx), int(digit.cx)});
  }
  dc.SelectObject(old);
  plat::DeleteObject(bmp);
  return labels;
}

// Where the labels of the step the ticks give would run together (wide
// negative numbers, ticks just 3 pixels apart), every other one or a coarser
// step is labelled: a digit's width between any two, all on long ticks.
TEST_F(ToolsTest, RulerLabelsKeepADigitsGapOrThinOut) {
  struct Case {
    double zoom;
    float origin;
  };
  // Zooms from 0.33 to 320 and origins from -1.4e6 to 99000. Several cases give long negative
  // labels on ticks only a few pixels apart.
  const Case cases[] = {{3.2, -1450.0f}, {3.0, -1400.0f}, {3.3, -20.0f}, {32.0, -14000.0f},
                        {0.33, -140.0f}, {31.0, -123456.0f}, {3.2, 99000.0f}, {320.0, -1.4e6f}};
  for (bool vertical : {false, true}) {
    for (double ratio : {1.0, 2.0}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(vertical ? "vertical" : "horizontal") + " at ratio " + std::to_string(ratio) +
                     ", zoom " + std::to_string(c.zoom) + " from " + std::to_string(c.origin));
        double zoom = c.zoom;
        const std::uint32_t unit = RulerTickUnit(zoom);
        CRulerBar bar(vertical);
        bar.SetThickness(16);
        bar.SetScale(unit, c.origin, zoom);
        const std::vector<RulerLabel> labels = PaintedRulerLabels(bar, vertical, 700, ratio);
        ASSERT_GE(labels.size(), 2u);
        const int step = labels[1].value - labels[0].value;
        // The label step must be a whole multiple of ten tick units. With unit 10, for example,
        // only 100, 200 and so on pass.
        EXPECT_EQ(step % int(10 * unit), 0) << "labels on the long ticks";
        for (std::size_t i = 0; i + 1 < labels.size(); ++i) {
          EXPECT_EQ(labels[i + 1].value - labels[i].value, step);
          // Each gap must hold the label's own width plus one digit's width in that label's font.
          EXPECT_GE(labels[i + 1].at - labels[i].at, labels[i].width + labels[i].digit)
              << labels[i].value << " runs into " << labels[i + 1].value;
        }
      }
    }
  }
}

// Beside a label's digits (above the fine ticks' reach) the bar shows the label
// alone, from the gap its own tick leaves before it to as far past it: a taller
// tick standing just after or under the label stays as short as the fine ones.
TEST_F(ToolsTest, RulerTicksKeepTheGapAfterALabelThatItHasBefore) {
  struct Case {
    double zoom;
    float origin;
  };
  const Case cases[] = {{3.2, -1450.0f}, {2.6, -1450.0f}, {2.9, -1420.0f}, {3.0, -1400.0f},
                        {0.33, -140.0f}, {31.0, -14000.0f}, {3.3, -20.0f}, {0.26, -1.0f}};
  // The thickness and the length used for both surfaces. The across band below is derived from t.
  constexpr int t = 15, length = 600;
  for (bool vertical : {false, true}) {
    for (double ratio : {1.0, 2.0}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(vertical ? "vertical" : "horizontal") + " at ratio " + std::to_string(ratio) +
                     ", zoom " + std::to_string(c.zoom) + " from " + std::to_string(c.origin));
        double zoom = c.zoom;
        const std::uint32_t unit = RulerTickUnit(zoom);
        CRulerBar bar(vertical);
        bar.SetThickness(t);
        bar.SetScale(unit, c.origin, zoom);
        const plat::LONG w = vertical ? t : length, h = vertical ? length : t;
        plat::HBITMAP painted = plat::CreateCompatibleBitmap(nullptr, 1, 1);
        // `painted` gets the bar's full paint. `alone` gets each label by itself, drawn on a
        // second DC at the same position.
        plat::HBITMAP alone = plat::CreateCompatibleBitmap(nullptr, 1, 1);
        ASSERT_TRUE(painted->surface().Create(w, h, false, 0xFFFFFF, ratio));
        ASSERT_TRUE(alone->surface().Create(w, h, false, 0xFFFFFF, ratio));
        plat::DC dc, text;
        plat::HBITMAP oldPainted = dc.SelectObject(painted);
        plat::HBITMAP oldAlone = text.SelectObject(alone);
        dc.StartRecording();
        bar.Paint(&dc, length);
        const plat::Surface& bar_ = painted->surface();
        plat::Surface& label = alone->surface();
        // Physical pixels by their place along and across the bar.
        auto black = [&](const plat::Surface& s, plat::LONG along, plat::LONG across) {
          // Along runs down rows on a vertical bar and across columns on a horizontal one. Only
          // pure black (0) counts.
          return (vertical ? s.row(along)[across] : s.row(across)[along]) == 0;
        };
        const plat::LONG alongEnd = plat::LONG(length * ratio);
        // The band goes from one logical pixel in to three quarters of the thickness. 15 * 3 / 4
        // is 11 by integer division, times the ratio, so 11 or 22 physical pixels.
        const plat::LONG across0 = plat::LONG(ratio), across1 = plat::LONG(t * 3 / 4 * ratio);
        int labels = 0;
        for (const plat::DcCall& call : dc.Recorded()) {
          if (call.op != "TextOut") continue;
          // Wiped for every call, so `alone` holds only the current label.
          label.Fill(0xFFFFFF);
          plat::Font* font = call.fontFace.empty()
                                 ? nullptr
                                 : plat::CreateFont(call.fontHeight, call.fontWidth, call.fontEscapement, 0,
                                                    call.fontWeight, 0, 0, 0, 0, 0, 0, 0, 0, call.fontFace.c_str());
          plat::Font* before = font ? text.SelectFont(font) : nullptr;
          // A transparent background lets the label blacken only its glyph pixels. The comparison
          // below then sees the label and nothing of a box around it.
          text.SetBkMode(plat::TRANSPARENT);
          plat::TextOut(&text, call.points[0].x, call.points[0].y, call.text);
          if (font) {
            text.SelectFont(before);
            plat::DeleteFont(font);
          }
          // The label's digits along the bar, and its tick's last pixel before them.
          plat::LONG first = -1, last = -1;
          for (plat::LONG a = 0; a < alongEnd; ++a)
            for (plat::LONG x = across0; x < across1; ++x)
              if (black(label, a, x)) {
                if (first < 0) first = a;
                last = a;
              }
          // The label's tick is taken to sit 1 logical pixel before a horizontal label and 3
          // before a vertical one. tickEnd is its last physical pixel: tick 266 at ratio 2 ends at
          // 533.
          const plat::LONG tickAt = vertical ? call.points[0].y - 3 : call.points[0].x - 1;
          const plat::LONG tickEnd = plat::LONG((tickAt + 1) * ratio) - 1;
          if (first < 0 || tickEnd < 0) continue;
          // The physical pixels between the tick and the first black of the digits. The same width
          // is then required after the last digit.
          const plat::LONG gap = first - tickEnd - 1;
          // Labels whose digits plus that gap pass the bar's end are skipped and not counted.
          if (last + gap >= alongEnd) continue;  // runs off the bar
          ++labels;
          int stray = 0;
          for (plat::LONG a = first; a <= last + gap; ++a)
            for (plat::LONG x = across0; x < across1; ++x) stray += black(bar_, a, x) != black(label, a, x);
          EXPECT_EQ(stray, 0) << call.text << "(gap before " << gap << " px)";
        }
        // At least two labels per case must reach the comparison, so skipped ones cannot hide a
        // failure.
        EXPECT_GE(labels, 2);
        dc.SelectObject(oldPainted);
        text.SelectObject(oldAlone);
        plat::DeleteObject(painted);
        plat::DeleteObject(alone);
      }
    }
  }
}

TEST_F(ToolsTest, CursorMarksEraseToTheOldPixels) {
  ASSERT_TRUE(Start(800, 600));
  CRulerBar& bar = view->GetRulers()->Horizontal();
  fw::PumpPendingMessages();
  const plat::Surface& s = bar.GetSurface().surface();
  // Every physical pixel of the horizontal ruler before the pointer enters. The final comparison
  // needs the whole bar.
  const std::vector<std::uint32_t> before(s.data(), s.data() + std::size_t(s.width()) * s.height());
  view->OnMouseMove(0, fw::POINT{415, 300});
  // The ruler column under the pointer: the page x at device 415, less the bar's origin, over the
  // scale in units per pixel.
  const int at = int((view->DeviceToPage(415, 300).x - bar.GetOrigin()) / view->GetScale());
  EXPECT_NE(s.row(2)[at], before[std::size_t(2 * s.width() + at)]);
  // The second move must erase the first mark before drawing the next one. TrackMouse to a far-off
  // point then takes the mark off the bar, so every pixel must match the snapshot.
  view->OnMouseMove(0, fw::POINT{420, 300});
  view->GetRulers()->TrackMouse(CFPoint{-99999.0f, -99999.0f});
  const std::vector<std::uint32_t> after(s.data(), s.data() + std::size_t(s.width()) * s.height());
  EXPECT_EQ(after, before);
}

TEST_F(ToolsTest, GuideLinesGoIntoTheFileAndComeBackByteIdentical) {
  ASSERT_TRUE(Start());
  // Two guide lines on the view's rulers. The rect path makes sure the saved file holds an object
  // besides them.
  view->GetRulers()->GetGuideList().Add(std::make_unique<CGuideLine>(100.0f, 200.0f, 45.0));
  view->GetRulers()->GetGuideList().Add(std::make_unique<CGuideLine>(0.0f, 300.0f, 0.0));
  doc->AddObject(MakeRectPath(10, 10, 50, 50).release(), false);
  const std::string first = Path("guides.t98"), second = Path("again.t98");
  ASSERT_TRUE(doc->OnSaveDocument(first));
  std::vector<std::uint8_t> bytes = ReadBytes(first);
  ASSERT_GT(bytes.size(), 64u);
  EXPECT_NE(plat::GetU32(bytes.data() + 16 + 4 * 4), 0u);  // entry 4: the guide lines

  // Opening the saved file makes a second document with its own view. That view's rulers must hold
  // both guide lines.
  auto* opened = dynamic_cast<CVORLAN98Doc*>(app->OpenDocumentFile(first.c_str()));
  ASSERT_NE(opened, nullptr);
  fw::PumpPendingMessages();
  auto* other = dynamic_cast<CVORLAN98View*>(opened->GetViews().front());
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->GetRulers()->GetGuideList().GetSize(), 2);
  ASSERT_TRUE(opened->OnSaveDocument(second));
  // Saving the reopened document must give the first file byte for byte, so everything read back,
  // guide entry included, is written again unchanged.
  EXPECT_EQ(ReadBytes(second), bytes);
}

}  // namespace
