// What the design view leaves on its window while something is dragged or
// placed: XOR feedback that is drawn is erased where it was drawn, and the
// previews show the shape that comes out.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <tuple>
#include <vector>

#include "app/designview.h"
#include "app/document.h"
#include "app/rulers.h"
#include "app/selecttracker.h"
#include "framework/clock.h"
#include "model/groupobject.h"
#include "model/pathobject.h"
#include "model/rectobject.h"
#include "model/settings.h"
#include "model/transformdlg.h"
#include "model/transformobject.h"
#include "platform/gmem.h"
#include "view_fixture.h"

using namespace apptest;

namespace {

class ViewMarksTest : public StartedViewTest {
 protected:
  ViewMarksTest() : StartedViewTest(kPageView) {}

  void Down(int x, int y, fw::UINT flags = 0) { view->OnLButtonDown(flags | fw::MK_LBUTTON, fw::POINT{x, y}); }
  void Move(int x, int y, fw::UINT flags = 0) { view->OnMouseMove(flags | fw::MK_LBUTTON, fw::POINT{x, y}); }
  void Up(int x, int y, fw::UINT flags = 0) { view->OnLButtonUp(flags, fw::POINT{x, y}); }
  // The view's pixels as a paint of the whole view leaves them.
  std::vector<std::uint32_t> FreshPaint() {
    view->Invalidate(fw::TRUE);
    view->UpdateWindow();
    return Shown();
  }
  // The drawing area's physical pixels (the rulers cover the rest).
  std::vector<std::uint32_t> Shown() {
    return Pixels(view->GetSurface().surface(), view->GetRulers()->GetThickness());
  }
  void AtRatio(double ratio) {
    view->GetSurface().SetRatio(ratio);
    FreshPaint();
  }

  // Every path of an object (a group's children).
  static void PathsOf(const CGraphObject* o, std::vector<const CPathObject*>& out) {
    if (auto* p = dynamic_cast<const CPathObject*>(o)) out.push_back(p);
    if (auto* g = dynamic_cast<const CGroupObject*>(o))
      for (const CGraphObject* c : g->children.Objects()) PathsOf(c, out);
  }
  std::pair<int, int> TracedAll(const CGraphObject& o, const plat::Surface& shown, const plat::Surface& fresh) {
    std::vector<const CPathObject*> paths;
    PathsOf(&o, paths);
    int inked = 0, sampled = 0;
    for (const CPathObject* p : paths) {
      const auto [i, n] = Traced(*p, shown, fresh);
      inked += i, sampled += n;
    }
    return {inked, sampled};
  }

  // Of the sampled points of a path (its nodes and the middles of its straight
  // pieces, in the drawing area), how many show ink `shown` has and `fresh`
  // has not, within a pixel; and how many were sampled.
  std::pair<int, int> Traced(const CPathObject& path, const plat::Surface& shown, const plat::Surface& fresh) {
    const int t = view->GetRulers()->GetThickness();
    const fw::SIZE c = view->GetClientSize();
    int inked = 0, sampled = 0;
    auto sample = [&](CFPoint page) {
      const plat::POINT d = view->PageToDevice(page);
      if (d.x < t + 2 || d.y < t + 2 || d.x > c.cx - 3 || d.y > c.cy - 3) return;
      ++sampled;
      // Every physical pixel of the logical pixels around.
      const double k = shown.ratio();
      const plat::LONG x0 = plat::LONG((d.x - 1) * k), x1 = plat::LONG((d.x + 2) * k);
      const plat::LONG y0 = plat::LONG((d.y - 1) * k), y1 = plat::LONG((d.y + 2) * k);
      for (plat::LONG y = y0; y < y1; ++y)
        for (plat::LONG x = x0; x < x1; ++x)
          if (shown.row(y)[x] != fresh.row(y)[x]) {
            ++inked;
            return;
          }
    };
    plat::GlobalLockGuard g(path.points);
    const auto* r = g.as<PathPoint>();
    for (int i = 0; i < path.count && r[i].flags != PP_END; ++i) {
      if (r[i].flags >= PP_SPECIAL || !(r[i].flags & PP_NODE)) continue;
      const CFPoint a{r[i].x, r[i].y};
      sample(a);
      if (i + 1 < path.count && r[i + 1].flags < PP_SPECIAL && (r[i + 1].flags & PP_NODE) &&
          !(r[i + 1].flags & PP_START))
        sample(CFPoint{(a.x + r[i + 1].x) / 2, (a.y + r[i + 1].y) / 2});
    }
    return {inked, sampled};
  }

  fw::ManualClock clock;
  fw::ScopedClock useClock{&clock};
};

CRectObject* FilledRect(float l, float t, float r, float b) {
  auto* o = new CRectObject();
  o->x1 = l, o->y1 = t, o->x2 = r, o->y2 = b;
  o->bounds = CFRect(l, t, r, b);
  o->color = MakePackedRGB(0, 128, 255);
  o->flags |= OBJF_FILLED;
  return o;
}

}  // namespace

// A select band, a move and a resize dragged against the window's edge until
// the view scrolls under them, then back and released: the view shows what a
// fresh paint shows, at ratio 1 and 2, on both axes.
TEST_F(ViewMarksTest, FeedbackThatScrollsTheViewIsErasedWhereItWasDrawn) {
  doc->AddObject(FilledRect(60, 60, 160, 160), false);
  view->SendMessage(fw::WM_COMMAND, ID_TOOL_SELECT, 0);
  const fw::SIZE c = view->GetClientSize();
  const int t = view->GetRulers()->GetThickness();
  struct Drag {
    const char* what;
    CFPoint from;  // page point pressed
    bool selectFirst;
  };
  const Drag drags[] = {
      {"band", CFPoint{300, 300}, false},
      {"move", CFPoint{110, 110}, true},
  };
  struct Edge {
    const char* what;
    int x, y;  // device point at the edge, relative to the press
  };
  for (double ratio : {1.0, 2.0}) {
    for (const Drag& drag : drags) {
      for (const Edge& edge : {Edge{"right", c.cx - 4, -1}, Edge{"bottom", -1, c.cy - 4}, Edge{"left", t + 3, -1}}) {
        SCOPED_TRACE(std::string(drag.what) + " to the " + edge.what + " at ratio " + std::to_string(ratio));
        view->SetPageSize(0.0f, 0.0f, doc->GetPageWidth(), doc->GetPageHeight());
        view->Tracker()->ClearSelection(nullptr, true);
        if (drag.selectFirst) view->Tracker()->Select(doc->GetObjectAt(0));
        AtRatio(ratio);
        const plat::POINT p = view->PageToDevice(drag.from);
        const CFPoint originBefore = view->GetRulers()->GetOrigin();
        Down(p.x, p.y);
        Move(p.x + 40, p.y + 30);
        const int ex = edge.x < 0 ? p.x + 60 : edge.x, ey = edge.y < 0 ? p.y + 40 : edge.y;
        clock.Advance(500);
        Move(ex, ey);
        clock.Advance(500);
        Move(ex, ey + 2);
        const CFPoint originAfter = view->GetRulers()->GetOrigin();
        ASSERT_TRUE(originAfter.x != originBefore.x || originAfter.y != originBefore.y) << "the view scrolled";
        Move(p.x + 30, p.y + 20);
        Up(p.x + 30, p.y + 20);
        view->UpdateWindow();  // what the release invalidated
        const std::vector<std::uint32_t> shown = Shown();
        EXPECT_EQ(Differing(shown, FreshPaint()), 0);
      }
    }
  }
}

// "Click Ok" and the button held on the page: the preview is the pattern made at
// the pointer (sectors or rings), drawn along its own edges and made again as the
// pointer moves; the release leaves no mark.
TEST_F(ViewMarksTest, ClickedOriginPreviewDrawsThePattern) {
  g_Profile.WriteInt("RadiationCut", "BisectrixCut", 1);
  g_Profile.WriteInt("RadiationCut", "CutParts", 6);
  g_Profile.WriteInt("CircleCut", "BisectrixCut", 1);
  g_Profile.WriteInt("CircleCut", "CutParts", 4);
  for (const char* section : {"RadiationCut", "CircleCut"}) g_Profile.WriteInt(section, "NoCut", 1);
  for (double ratio : {1.0, 2.0}) {
    for (std::uint32_t tool : {ID_TOOL_RADIATION_CUT, ID_TOOL_CIRCLE_CUT}) {
      SCOPED_TRACE(std::to_string(tool) + " at ratio " + std::to_string(ratio));
      Clear();
      view->SetTool(ID_TOOL_SELECT);
      AddRect(100, 100, 300, 250);
      view->SetTool(tool);
      AtRatio(ratio);
      const std::vector<CFPoint> at = {CFPoint{120, 260}, CFPoint{90, 240}};
      const plat::POINT p0 = view->PageToDevice(at[0]);
      Down(p0.x, p0.y);
      for (const CFPoint& q : at) {
        const plat::POINT d = view->PageToDevice(q);
        Move(d.x, d.y);
        const plat::Surface shown = view->GetSurface().surface();
        const CFPoint seen = view->DeviceToPage(d.x, d.y);
        std::unique_ptr<CPathObject> pattern = view->MakeCutPattern(tool, seen.x, seen.y, 0);
        ASSERT_NE(pattern, nullptr);
        FreshPaint();
        const auto [inked, sampled] = Traced(*pattern, shown, view->GetSurface().surface());
        EXPECT_GT(sampled, 8);
        EXPECT_GE(inked, sampled * 9 / 10) << inked << " of " << sampled;
        // The drag goes on over the fresh paint: the preview is drawn again.
        view->DrawDragFeedback(nullptr);
      }
      const plat::POINT d = view->PageToDevice(at.back());
      Up(d.x, d.y);
      view->UpdateWindow();
      const std::vector<std::uint32_t> after = Shown();
      EXPECT_EQ(Differing(after, FreshPaint()), 0);
      EXPECT_EQ(doc->GetObjectCount(), 3) << "the source and the two passes";
    }
  }
}


// Transform with Perspective on a rectangle, and on three boxes of one path:
// while the envelope is edited the view shows the shape as it comes out, also
// while a handle is dragged; the release leaves what a fresh paint shows.
TEST_F(ViewMarksTest, ShapeUnderAnEnvelopeIsDrawnAsItWillComeOut) {
  struct Source {
    const char* what;
    std::unique_ptr<CPathObject> (*make)();
  };
  const Source sources[] = {
      {"rectangle", [] { return MakeRectPath(100, 60, 200, 140); }},
      {"three boxes",
       [] {
         auto p = std::make_unique<CPathObject>();
         p->AddRectangle(100, 60, 200, 80);
         p->AddRectangle(100, 95, 200, 115);
         p->AddRectangle(100, 125, 200, 140);
         p->EndPoints();
         return p;
       }},
  };
  for (double ratio : {1.0, 2.0}) {
    for (const Source& source : sources) {
      SCOPED_TRACE(std::string(source.what) + " at ratio " + std::to_string(ratio));
      Clear();
      view->SendMessage(fw::WM_COMMAND, ID_TOOL_SELECT, 0);
      view->ZoomToRect(CFRect(60, 20, 240, 180));
      AtRatio(ratio);
      const plat::Surface blank = view->GetSurface().surface();
      Add(source.make());
      ASSERT_TRUE(TransformSelection(*view, 1));
      view->UpdateWindow();
      auto* t = dynamic_cast<CTransformObject*>(view->GetEditObject());
      ASSERT_NE(t, nullptr);
      std::unique_ptr<CGraphObject> shape = t->ConvertToPath(-1);
      ASSERT_NE(shape, nullptr);
      auto [inked, sampled] = TracedAll(*shape, view->GetSurface().surface(), blank);
      EXPECT_GT(sampled, 6);
      EXPECT_GE(inked, sampled * 9 / 10) << "edited: " << inked << " of " << sampled;

      // The left top handle of the perspective (a quarter in from the left), dragged
      // up and left: the shape follows as it will come out.
      const plat::POINT h = view->PageToDevice(CFPoint{125, 60});
      Down(h.x, h.y);
      Move(h.x - 10, h.y - 10);
      Move(h.x - 30, h.y - 25);
      view->UpdateWindow();
      const plat::Surface dragging = view->GetSurface().surface();
      Up(h.x - 30, h.y - 25);
      view->UpdateWindow();
      std::unique_ptr<CGraphObject> moved = t->ConvertToPath(-1);
      ASSERT_NE(moved, nullptr);
      ASSERT_LT(moved->bounds.top, shape->bounds.top) << "the handle moved";
      std::tie(inked, sampled) = TracedAll(*moved, dragging, blank);
      EXPECT_GE(inked, sampled * 9 / 10) << "dragging: " << inked << " of " << sampled;
      std::tie(inked, sampled) = TracedAll(*moved, view->GetSurface().surface(), blank);
      EXPECT_GE(inked, sampled * 9 / 10) << "released: " << inked << " of " << sampled;
      const std::vector<std::uint32_t> shown = Shown();
      EXPECT_EQ(Differing(shown, FreshPaint()), 0);
      view->SendMessage(fw::WM_COMMAND, ID_TOOL_SELECT, 0);
    }
  }
}

namespace {

// The sign's frame and its arrow, unselected.
void FrameAndArrow(CVORLAN98Doc& doc) {
  doc.AddObject(MakeRectPath(10, 10, 390, 190).release(), false);
  auto arrow = std::make_unique<CPathObject>();
  const float pts[][2] = {{40, 80}, {200, 80}, {200, 50}, {300, 100}, {200, 150}, {200, 120}, {40, 120}};
  for (std::size_t i = 0; i < std::size(pts); ++i) arrow->AddPoint(pts[i][0], pts[i][1], i == 0 ? 0x11 : 0x01);
  arrow->AddPoint(40, 80, 0x41);
  arrow->EndPoints();
  doc.AddObject(arrow.release(), false);
}

}  // namespace

// The arrow picked by its top edge with the Select tool, then moved, deleted
// or left as it is, and Undo pressed until nothing is left to undo (and once
// more): after every Undo the view shows what a fresh paint shows, whatever
// the step held (the pick itself, a move, a delete, or none).
TEST_F(ViewMarksTest, UndoLeavesNoSelectionMarks) {
  struct Case {
    const char* what;
    int undos;  // the steps the action and the pick leave
  };
  const Case cases[] = {{"pick", 1}, {"move", 2}, {"delete", 2}};
  for (double ratio : {1.0, 2.0}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " at ratio " + std::to_string(ratio));
      Clear();
      view->GetUndoList()->DeleteAll();
      view->SendMessage(fw::WM_COMMAND, ID_TOOL_SELECT, 0);
      view->GetUndoList()->DeleteAll();
      FrameAndArrow(*doc);
      AtRatio(ratio);
      const plat::POINT p = view->PageToDevice(CFPoint{120, 80});
      Down(p.x, p.y);
      Up(p.x, p.y);
      view->UpdateWindow();
      ASSERT_EQ(view->Tracker()->GetSelectedCount(), 1);
      ASSERT_EQ(view->Tracker()->GetCurrentObject(), doc->GetObjectAt(1)) << "the arrow picked";
      if (std::string(c.what) == "move") {
        Down(p.x, p.y);
        Move(p.x + 20, p.y + 15);
        Move(p.x + 30, p.y + 20);
        Up(p.x + 30, p.y + 20);
      } else if (std::string(c.what) == "delete") {
        Command(ID_EDIT_DELETE);
        ASSERT_EQ(doc->GetObjectCount(), 1);
      }
      view->UpdateWindow();
      ASSERT_EQ(Steps(), c.undos);
      for (int i = 0; i <= c.undos; ++i) {
        SCOPED_TRACE("undo " + std::to_string(i + 1));
        Command(fw::ID_EDIT_UNDO);
        view->UpdateWindow();
        const std::vector<std::uint32_t> shown = Shown();
        EXPECT_EQ(Differing(shown, FreshPaint()), 0);
      }
      EXPECT_EQ(Steps(), 0);
      EXPECT_EQ(doc->GetObjectCount(), 2);
      EXPECT_EQ(view->Tracker()->GetSelectedCount(), 0);
    }
  }
}

// Node tool on the frame, a corner node dragged 80 pixels (twice, the second
// time from where the first left it): after every release the view shows what
// a fresh paint shows, the marks of the node's old place gone and its new mark
// whole.
TEST_F(ViewMarksTest, NodeDragLeavesNoMarkOfTheOldPlace) {
  struct Case {
    const char* what;
    CFPoint corner;
    int dx, dy;
  };
  const Case cases[] = {
      {"top left inward", CFPoint{10, 10}, 80, 80},
      {"bottom right outward", CFPoint{390, 190}, 80, 0},
      {"top right up", CFPoint{390, 10}, 0, -80},
      {"bottom left inward", CFPoint{10, 190}, 80, -80},
  };
  for (double ratio : {1.0, 2.0}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " at ratio " + std::to_string(ratio));
      if (view->GetEditObject()) view->SetTool(ID_TOOL_SELECT);
      Clear();
      view->GetUndoList()->DeleteAll();
      FrameAndArrow(*doc);
      view->ZoomToRect(CFRect(-60, -60, 460, 260));
      view->SendMessage(fw::WM_COMMAND, ID_TOOL_NODE, 0);
      AtRatio(ratio);
      const plat::POINT edge = view->PageToDevice(CFPoint{200, 190});
      Down(edge.x, edge.y);
      Up(edge.x, edge.y);
      view->UpdateWindow();
      ASSERT_EQ(view->GetEditObject(), doc->GetObjectAt(0)) << "the frame in node editing";
      FreshPaint();
      plat::POINT at = view->PageToDevice(c.corner);
      for (int drag = 1; drag <= 2; ++drag) {
        SCOPED_TRACE("drag " + std::to_string(drag));
        Down(at.x, at.y);
        Move(at.x + c.dx / 2, at.y + c.dy / 2);
        Move(at.x + c.dx, at.y + c.dy);
        Up(at.x + c.dx, at.y + c.dy);
        view->UpdateWindow();
        const std::vector<std::uint32_t> shown = Shown();
        EXPECT_EQ(Differing(shown, FreshPaint()), 0);
        at = plat::POINT{at.x + c.dx, at.y + c.dy};
      }
      auto* frame = dynamic_cast<CPathObject*>(doc->GetObjectAt(0));
      ASSERT_NE(frame, nullptr);
      plat::GlobalLockGuard g(frame->points);
      const auto* r = g.as<PathPoint>();
      for (int i = 0; i < frame->count && r[i].flags != PP_END; ++i)
        EXPECT_FALSE(r[i].x == c.corner.x && r[i].y == c.corner.y) << "the corner moved";
    }
  }
  view->SetTool(ID_TOOL_SELECT);
}

// Each of the library's six transforms made on the arrow and on a group of
// letters-like boxes, at ratio 1 and 2: the view shows what a fresh paint
// shows, nothing of the old outline left where the new one does not reach.
TEST_F(ViewMarksTest, TransformLeavesNothingOfTheOldOutline) {
  const char* const names[] = {"", "perspective", "envelope", "curved envelope", "arch", "bulge", "wave"};
  for (double ratio : {1.0, 2.0}) {
    for (int target = 0; target < 2; ++target) {
      for (int number = 1; number <= 6; ++number) {
        SCOPED_TRACE(std::string(names[number]) + (target ? " of the group" : " of the arrow") + " at ratio " +
                     std::to_string(ratio));
        if (view->GetEditObject()) view->SetTool(ID_TOOL_SELECT);
        Clear();
        view->GetUndoList()->DeleteAll();
        view->SendMessage(fw::WM_COMMAND, ID_TOOL_SELECT, 0);
        FrameAndArrow(*doc);
        auto group = std::make_unique<CGroupObject>();
        group->AddChild(MakeRectPath(320, 30, 340, 60).release());
        group->AddChild(MakeRectPath(345, 30, 380, 40).release());
        group->AddChild(MakeRectPath(357, 40, 368, 60).release());
        doc->AddObject(group.release(), false);
        view->ZoomToRect(CFRect(-60, -60, 460, 260));
        AtRatio(ratio);
        view->Tracker()->Select(doc->GetObjectAt(target ? 2 : 1));
        view->UpdateWindow();
        ASSERT_TRUE(TransformSelection(*view, number));
        view->UpdateWindow();
        ASSERT_NE(dynamic_cast<CTransformObject*>(view->GetEditObject()), nullptr);
        const std::vector<std::uint32_t> shown = Shown();
        EXPECT_EQ(Differing(shown, FreshPaint()), 0);
      }
    }
  }
  view->SetTool(ID_TOOL_SELECT);
}
