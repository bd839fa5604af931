// The design program under the presentation, where a user meets it: the save question
// on closing, the way back from the cut view in the frame, keys after a tool-bar click,
// the arrows of every dialog's spin, and every open design reached by the mouse, the
// keys and the Window menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/appids.h"
#include "app/designview.h"
#include "app/document.h"
#include "app/mainframe.h"
#include "app/selecttracker.h"
#include "app/shapedlgs.h"
#include "app/tindrelapp.h"
#include "app/viewcmd_transform.h"
#include "framework/docview.h"
#include "framework/controls.h"
#include "framework/dialog.h"
#include "framework/wnd.h"
#include "model/pathobject.h"
#include "platform/report.h"
#include "presentation/host.h"
#include "presentation/tests/started_program.h"
#include "presentation/widgets.h"
#include "text/fontdlgs.h"

namespace {

using prestest::Pump;

class DesignRoadTest : public ::testing::Test, protected prestest::StartedProgram {
 protected:
  void SetUp() override {
    Begin("road");
    ASSERT_NO_FATAL_FAILURE(Start());
    top = host->TopOf(main->m_hWnd);
    ASSERT_NE(top, nullptr);
    top->activateWindow();
    Pump();
  }
  void TearDown() override { Stop(); }
  CPathObject* AddRect(float l, float t, float r, float b) {
    auto* raw = new CPathObject();
    raw->AddRectangle(l, t, r, b);
    raw->EndPoints();
    view->GetDoc()->AddObject(raw, false);
    return raw;
  }
  // A key as the user types it: to the widget that has Qt's focus.
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : top;
    QTest::keyClick(to, key, mods);
    Pump();
  }

  QWidget* top = nullptr;
};

// The window's close box with a changed design: the question comes, Cancel keeps the
// program and the design; No lets it end.
TEST_F(DesignRoadTest, TheCloseBoxAsksForTheChangedDesign) {
  AddRect(10, 10, 50, 30);
  view->GetDoc()->SetModifiedFlag(fw::TRUE);
  sink.replies = {plat::IDCANCEL};
  top->close();
  Pump();
  ASSERT_EQ(sink.boxes.size(), 1u);
  EXPECT_NE(sink.boxes[0].text.find("Save changes to"), std::string::npos);
  ASSERT_EQ(app->m_pMainWnd, main);
  EXPECT_TRUE(top->isVisible());
  EXPECT_EQ(view->GetDoc()->GetObjectCount(), 1);
  sink.replies = {plat::IDNO};
  top->close();
  Pump();
  EXPECT_EQ(sink.boxes.size(), 2u);
  EXPECT_EQ(app->m_pMainWnd, nullptr);
  EXPECT_TRUE(fw::QuitReceived());
}

// A click on a tool bar's button leaves the keys to the design view: Ctrl+A selects
// everything afterwards.
TEST_F(DesignRoadTest, KeysReachTheViewAfterAToolBarClick) {
  AddRect(10, 10, 50, 30);
  AddRect(60, 10, 90, 30);
  auto* bar = dynamic_cast<fw::CToolBar*>(main->GetControlBar(appid::IDT_CONTEXT_SELECT));
  ASSERT_NE(bar, nullptr);
  QWidget* barWidget = host->WidgetOf(bar->m_hWnd);
  ASSERT_NE(barWidget, nullptr);
  for (std::uint32_t tool : {ID_TOOL_RECT, appid::ID_TOOL_SELECT}) {
    SCOPED_TRACE(tool);
    view->Tracker()->ClearSelection(nullptr, true);
    fw::RECT r{};
    bar->GetItemRect(bar->CommandToIndex(tool), &r);
    QTest::mouseClick(barWidget, Qt::LeftButton, {}, QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    Pump();
    EXPECT_EQ(view->GetCurrentTool(), tool);
    EXPECT_EQ(fw::CWnd::GetFocus(), view);
    if (tool != appid::ID_TOOL_SELECT) continue;
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view->Tracker()->GetSelectedCount(), 2);
  }
}

// The cut view in the frame (Print Preview) goes by Escape and by its Close button;
// the menu bar and the bars come back.
TEST_F(DesignRoadTest, PrintPreviewHasAWayBack) {
  std::vector<fw::CControlBar*> shown;
  for (fw::CControlBar* b : main->GetControlBars())
    if (b->IsVisible()) shown.push_back(b);
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way == 0 ? "Escape" : "Close");
    view->SendMessage(fw::WM_COMMAND, ID_CUT_VIEW_IN_FRAME, 0);
    Pump();
    ASSERT_TRUE(main->IsInPreviewMode());
    fw::CControlBar* bar = main->GetControlBar(fw::AFX_IDW_PREVIEW_BAR);
    ASSERT_NE(bar, nullptr);
    QWidget* close = host->WidgetOf(bar->GetDlgItem(fw::AFX_ID_PREVIEW_CLOSE)->m_hWnd);
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->isVisible());
    if (way == 0) {
      Key(Qt::Key_Escape);
    } else {
      auto* button = close->findChild<QAbstractButton*>();
      ASSERT_NE(button, nullptr);
      QTest::mouseClick(button, Qt::LeftButton);
    }
    Pump();
    EXPECT_FALSE(main->IsInPreviewMode());
    EXPECT_EQ(main->GetActiveView(), view);
    EXPECT_NE(main->GetMenu(), nullptr);
    for (fw::CControlBar* b : shown) EXPECT_TRUE(b->IsVisible());
  }
}

// Each dialog's spin, pressed up and down through its Qt arrows, moves its value the
// way the dialog's rule has it for the arrow the platform reports.
TEST_F(DesignRoadTest, SpinArrowsMoveEveryDialogsValue) {
  AddRect(10, 10, 50, 30);
  view->Tracker()->SelectAll();
  struct Case {
    const char* what;
    std::function<void()> open;
    fw::UINT spin, edit;
    const char* start;
    const char* up;
    const char* down;
  };
  const Case cases[] = {
      {"expand size", [&] { view->SendMessage(fw::WM_COMMAND, 40153, 0); }, transformdlg::IDC_EXPAND_SIZE_SPIN,
       transformdlg::IDC_EXPAND_SIZE, "5.0", "6.0", "4.0"},
      {"expand accuracy", [&] { view->SendMessage(fw::WM_COMMAND, 40153, 0); },
       transformdlg::IDC_EXPAND_ACCURATE_SPIN, transformdlg::IDC_EXPAND_ACCURATE, "-10", "-9", "-11"},
      {"polygon sides", [&] { view->SendMessage(fw::WM_COMMAND, 40105, 0); }, shapedlg::IDC_POLY_SPIN, shapedlg::IDC_POLY_SIDES, "5",
       "6", "4"},
      {"font size", [&] { view->SendMessage(fw::WM_COMMAND, appid::ID_FONT_SET, 0); }, IDC_FONT_SPIN_X,
       IDC_FONT_SIZE_X, "2", "3.00", "1.00"},
      {"baseline", [&] { view->SendMessage(fw::WM_COMMAND, appid::ID_BASELINE_SET, 0); }, IDC_BASE_SPIN,
       IDC_BASE_VALUE, "0.20", "0.25", "0.15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string afterUp, afterDown;
    modal->Then([&](fw::CDialog& d) {
      Pump();
      auto* spin = d.Item<fw::CSpinButtonCtrl>(c.spin);
      ASSERT_NE(spin, nullptr);
      QWidget* w = host->WidgetOf(spin->m_hWnd);
      ASSERT_NE(w, nullptr);
      const QList<QToolButton*> arrows = w->findChildren<QToolButton*>();
      ASSERT_EQ(arrows.size(), 2);
      QToolButton* up = arrows[0]->arrowType() == Qt::UpArrow ? arrows[0] : arrows[1];
      QToolButton* down = up == arrows[0] ? arrows[1] : arrows[0];
      d.TypeText(c.edit, c.start);
      QTest::mouseClick(up, Qt::LeftButton);
      Pump();
      afterUp = d.GetDlgItemText(c.edit);
      d.TypeText(c.edit, c.start);
      QTest::mouseClick(down, Qt::LeftButton);
      Pump();
      afterDown = d.GetDlgItemText(c.edit);
      d.EndDialog(fw::IDCANCEL);
    });
    c.open();
    Pump();
    EXPECT_EQ(modal->Pending(), 0u);
    EXPECT_EQ(afterUp, c.up);
    EXPECT_EQ(afterDown, c.down);
  }
}

// ---- several designs

class DesignWindowsTest : public DesignRoadTest {
 protected:
  // A new design through the keys, as the user makes one; its view.
  CVORLAN98View* NewDesign() {
    Key(Qt::Key_N, Qt::ControlModifier);
    fw::CMDIChildWnd* child = main->MDIGetActive();
    return child ? dynamic_cast<CVORLAN98View*>(child->GetActiveView()) : nullptr;
  }
  fw::CMDIChildWnd* FrameOf(fw::CView* v) { return dynamic_cast<fw::CMDIChildWnd*>(v->GetParentFrame()); }
  std::string Title() { return top->windowTitle().toStdString(); }
  static std::string TitleFor(CVORLAN98View* v) { return "Tindrel - " + v->GetDoc()->GetTitle(); }
  // A popup of the menu bar as the user opens it: filled by the program first.
  QMenu* OpenMenu(const QString& title) {
    Pump();
    auto* bar = top->findChild<QMenuBar*>();
    if (!bar) return nullptr;
    for (QAction* a : bar->actions())
      if (a->menu() && a->text() == title) {
        emit a->menu()->aboutToShow();
        Pump();
        return a->menu();
      }
    return nullptr;
  }
  static QAction* Item(QMenu* m, const QString& text) {
    for (QAction* a : m ? m->actions() : QList<QAction*>())
      if (a->text() == text) return a;
    return nullptr;
  }
  // The active design: its frame in front, the frame's title naming it, its view
  // with the keys in the framework and in Qt.
  void ExpectActive(CVORLAN98View* v) {
    EXPECT_EQ(main->MDIGetActive(), FrameOf(v));
    EXPECT_EQ(main->GetActiveView(), v);
    EXPECT_EQ(Title(), TitleFor(v));
    EXPECT_EQ(fw::CWnd::GetFocus(), v);
    EXPECT_EQ(QApplication::focusWidget(), host->WidgetOf(v->m_hWnd)->FocusTarget());
  }
  QWidget* Client() { return host->WidgetOf(main->GetMDIClient()->m_hWnd); }
  // The design the user sees: its frame shown on top of the other designs (the
  // widget under its corners and middle is its own), maximised over the whole client
  // or not, and the client's pixels where it lies are its own pixels.
  void ExpectInSight(CVORLAN98View* v, bool maximised) {
    fw::CMDIChildWnd* frame = FrameOf(v);
    QWidget* shown = host->WidgetOf(frame->m_hWnd);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(frame->IsZoomed(), maximised);
    if (maximised) {
      EXPECT_EQ(shown->geometry(), Client()->rect());
    }
    const QRect at = shown->geometry();
    for (QPoint p : {at.center(), at.topLeft() + QPoint(3, 3), at.topRight() + QPoint(-3, 3),
                     at.bottomLeft() + QPoint(3, -3), at.bottomRight() + QPoint(-3, -3)}) {
      QWidget* hit = Client()->childAt(p);
      EXPECT_TRUE(hit == shown || shown->isAncestorOf(hit)) << "another window over " << p.x() << "," << p.y();
    }
    const QImage screen = Client()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage own = shown->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Pictures in device pixels; the geometry in logical ones.
    const qreal ratio = own.devicePixelRatio();
    ASSERT_EQ(screen.devicePixelRatio(), ratio);
    ASSERT_EQ(own.deviceIndependentSize().toSize(), at.size());
    const QPoint origin = (QPointF(at.topLeft()) * ratio).toPoint();
    int differ = 0;
    for (int y = 0; y < own.height(); y += 2)
      for (int x = 0; x < own.width(); x += 2) differ += screen.pixel(origin.x() + x, origin.y() + y) != own.pixel(x, y);
    EXPECT_EQ(differ, 0) << "pixels of another design in sight";
  }
  CVORLAN98View* Active() { return dynamic_cast<CVORLAN98View*>(main->GetActiveView()); }
  // Three designs that look different: the first with two rectangles, the new ones
  // with one each at another place.
  std::vector<CVORLAN98View*> ThreeDesigns() {
    AddRect(10, 10, 50, 30);
    AddRect(60, 10, 90, 30);
    std::vector<CVORLAN98View*> all = {view};
    for (float at : {20.f, 70.f}) {
      CVORLAN98View* v = NewDesign();
      if (!v) return {};
      auto* raw = new CPathObject();
      raw->AddRectangle(at, 40, at + 30, 90);
      raw->EndPoints();
      v->GetDoc()->AddObject(raw, false);
      v->Invalidate();
      all.push_back(v);
    }
    Pump();
    return all;
  }
  // A press (or a double click) where the user sees the point in the client: the
  // widget shown there takes it.
  void ClickInClient(QPoint p, bool twice = false) {
    QWidget* w = Client()->childAt(p);
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->mapFrom(Client(), p));
    if (twice) {
      QTest::mouseDClick(w, Qt::LeftButton, {}, w->mapFrom(Client(), p));
    }
    Pump();
  }
  // The Window menu's numbered entry for a design.
  void ChooseInWindowMenu(CVORLAN98View* v) {
    const std::vector<fw::CMDIChildWnd*> order = main->GetMDIChildrenInOrder();
    const auto n = std::find(order.begin(), order.end(), FrameOf(v)) - order.begin();
    QAction* a = Item(OpenMenu("&Window"), QString("&%1 %2").arg(n + 1).arg(QString::fromStdString(v->GetDoc()->GetTitle())));
    ASSERT_NE(a, nullptr);
    a->trigger();
    Pump();
  }
};

// Two designs tiled: a click in the one behind brings it forward (title and keys:
// Ctrl+A selects there), and so does a click on its caption.
TEST_F(DesignWindowsTest, AClickInTheOtherDesignBringsItForward) {
  AddRect(10, 10, 50, 30);
  AddRect(60, 10, 90, 30);
  CVORLAN98View* second = NewDesign();
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second, view);
  ExpectActive(second);
  main->SendMessage(fw::WM_COMMAND, fw::ID_WINDOW_TILE_HORZ, 0);
  Pump();
  ExpectActive(second);

  QWidget* first = host->WidgetOf(view->m_hWnd);
  QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(first->width() / 2, first->height() - 8));
  Pump();
  ExpectActive(view);
  view->Tracker()->ClearSelection(nullptr, true);
  Key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(view->Tracker()->GetSelectedCount(), 2);

  // The caption of the other one: above its view, in its frame.
  fw::CMDIChildWnd* frame = FrameOf(second);
  const fw::RECT inFrame = second->GetRectInParent();
  ASSERT_GT(inFrame.top, 4) << "the frame shows a caption above its view";
  QTest::mouseClick(host->WidgetOf(frame->m_hWnd), Qt::LeftButton, {}, QPoint(40, inFrame.top / 2));
  Pump();
  ExpectActive(second);
}

// Ctrl+F6 and Ctrl+Tab step through the designs, Ctrl+Shift+F6 and Ctrl+Shift+Tab
// step back; each step shows the design in front with the keys.
TEST_F(DesignWindowsTest, KeysStepThroughTheDesigns) {
  CVORLAN98View* second = NewDesign();
  CVORLAN98View* third = NewDesign();
  ASSERT_TRUE(second && third);
  const std::vector<CVORLAN98View*> all = {view, second, third};
  struct Step {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
  };
  for (const Step& s : {Step{"Ctrl+F6", Qt::Key_F6, Qt::ControlModifier}, Step{"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier}}) {
    SCOPED_TRACE(s.what);
    std::vector<CVORLAN98View*> seen;
    for (int i = 0; i < 3; ++i) {
      CVORLAN98View* was = dynamic_cast<CVORLAN98View*>(main->GetActiveView());
      Key(s.key, s.mods);
      auto* now = dynamic_cast<CVORLAN98View*>(main->GetActiveView());
      ASSERT_NE(now, was);
      ASSERT_NE(now, nullptr);
      ExpectActive(now);
      seen.push_back(now);
    }
    // Three steps visit each design once.
    for (CVORLAN98View* v : all) EXPECT_EQ(std::count(seen.begin(), seen.end(), v), 1);
  }
  for (const Step& s : {Step{"Ctrl+Shift+F6", Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier},
                        Step{"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier}}) {
    SCOPED_TRACE(s.what);
    auto* was = dynamic_cast<CVORLAN98View*>(main->GetActiveView());
    Key(Qt::Key_F6, Qt::ControlModifier);
    auto* forward = dynamic_cast<CVORLAN98View*>(main->GetActiveView());
    ASSERT_NE(forward, was);
    Key(s.key, s.mods);
    ExpectActive(was);
  }
}

// The Window menu lists the designs, numbered, the active one checked; choosing
// one brings it forward.
TEST_F(DesignWindowsTest, TheWindowMenuListsAndChoosesTheDesigns) {
  CVORLAN98View* second = NewDesign();
  ASSERT_NE(second, nullptr);
  QMenu* menu = OpenMenu("&Window");
  ASSERT_NE(menu, nullptr);
  const QString one = "&1 " + QString::fromStdString(view->GetDoc()->GetTitle());
  const QString two = "&2 " + QString::fromStdString(second->GetDoc()->GetTitle());
  QAction* a1 = Item(menu, one);
  QAction* a2 = Item(menu, two);
  ASSERT_TRUE(a1 && a2) << menu->actions().size();
  EXPECT_TRUE(a1->isEnabled() && a2->isEnabled());
  EXPECT_FALSE(a1->isChecked());
  EXPECT_TRUE(a2->isChecked());
  a1->trigger();
  Pump();
  ExpectActive(view);
  menu = OpenMenu("&Window");
  a1 = Item(menu, one);
  a2 = Item(menu, two);
  ASSERT_TRUE(a1 && a2);
  EXPECT_TRUE(a1->isChecked());
  EXPECT_FALSE(a2->isChecked());
  // Still two entries, not two more.
  int numbered = 0;
  for (QAction* a : menu->actions()) numbered += a->text().startsWith('&') && a->text().size() > 1 && a->text()[1].isDigit();
  EXPECT_EQ(numbered, 2);
}

// Maximised, the design's own menu at the left of the menu bar restores it and
// steps to the next design; restored, each design shows its caption, the active
// one's unlike the other's.
TEST_F(DesignWindowsTest, TheDesignsOwnMenuActsAndRestoredDesignsShowTheirCaptions) {
  CVORLAN98View* second = NewDesign();
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(FrameOf(second)->IsZoomed());
  QMenu* own = OpenMenu(QStringLiteral("\u2261"));
  ASSERT_NE(own, nullptr);
  QAction* restore = Item(own, "&Restore");
  QAction* close = Item(own, "&Close\tCtrl+F4");
  QAction* next = Item(own, "Nex&t\tCtrl+F6");
  ASSERT_TRUE(restore && close && next);
  EXPECT_TRUE(restore->isEnabled());
  EXPECT_TRUE(close->isEnabled());
  EXPECT_TRUE(next->isEnabled());
  next->trigger();
  Pump();
  ExpectActive(view);
  own = OpenMenu(QStringLiteral("\u2261"));
  restore = Item(own, "&Restore");
  ASSERT_NE(restore, nullptr);
  restore->trigger();
  Pump();
  EXPECT_FALSE(FrameOf(view)->IsZoomed());
  main->SendMessage(fw::WM_COMMAND, fw::ID_WINDOW_TILE_HORZ, 0);
  Pump();
  ExpectActive(view);
  // Each frame's caption: above its view, in one colour with the title's letters on it.
  std::vector<QRgb> faces;
  for (CVORLAN98View* v : {view, second}) {
    fw::CMDIChildWnd* frame = FrameOf(v);
    const fw::RECT r = v->GetRectInParent();
    ASSERT_GT(r.top, 4);
    const QImage& shown = host->WidgetOf(frame->m_hWnd)->image();
    ASSERT_FALSE(shown.isNull());
    const QRgb face = shown.pixel(int(frame->CloseBoxRect().left * shown.devicePixelRatio()) - 3, r.top / 2);
    int letters = 0;
    for (int y = 1; y < r.top - 1; ++y)
      for (int x = 2; x < 120 && x < shown.width(); ++x) letters += shown.pixel(x, y) != face;
    EXPECT_GT(letters, 20) << "the title on the caption";
    faces.push_back(face);
  }
  EXPECT_NE(faces[0], faces[1]) << "the active caption stands out";
}

// Each way of closing the active design: Ctrl+F4, the close button at the menu
// bar's right while it is maximised, the close box on its caption while tiled.
// Each asks File > Close's question for a changed design: Cancel keeps it, No
// closes it and the design behind comes forward.
TEST_F(DesignWindowsTest, ADesignClosesByCtrlF4AndByItsCloseButtons) {
  auto barButton = [&](const char* name) -> QToolButton* {
    Pump();
    auto* bar = top->findChild<QMenuBar*>();
    QWidget* corner = bar ? bar->cornerWidget(Qt::TopRightCorner) : nullptr;
    for (QToolButton* b : corner ? corner->findChildren<QToolButton*>() : QList<QToolButton*>())
      if (b->accessibleName() == QString::fromLatin1(name) && b->isVisible()) return b;
    return nullptr;
  };
  struct Way {
    const char* what;
    bool tiled;
    std::function<void(fw::CMDIChildWnd*)> close;
  };
  const Way ways[] = {
      {"Ctrl+F4", false, [&](fw::CMDIChildWnd*) { Key(Qt::Key_F4, Qt::ControlModifier); }},
      {"Ctrl+F4 tiled", true, [&](fw::CMDIChildWnd*) { Key(Qt::Key_F4, Qt::ControlModifier); }},
      {"menu bar button",
       false,
       [&](fw::CMDIChildWnd*) {
         QToolButton* close = barButton("Close");
         ASSERT_NE(close, nullptr);
         QTest::mouseClick(close, Qt::LeftButton);
         Pump();
       }},
      {"caption box",
       true,
       [&](fw::CMDIChildWnd* frame) {
         const fw::RECT box = frame->CloseBoxRect();
         ASSERT_FALSE(box.empty());
         QTest::mouseClick(host->WidgetOf(frame->m_hWnd), Qt::LeftButton, {},
                           QPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2));
         Pump();
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    CVORLAN98View* design = NewDesign();
    ASSERT_NE(design, nullptr);
    fw::CMDIChildWnd* frame = FrameOf(design);
    const fw::HWND handle = frame->m_hWnd;
    if (way.tiled) {
      main->SendMessage(fw::WM_COMMAND, fw::ID_WINDOW_TILE_HORZ, 0);
      Pump();
      ASSERT_FALSE(frame->IsZoomed());
      EXPECT_EQ(barButton("Close"), nullptr) << "no buttons on the bar while no design is maximised";
      // The box shows on the caption: its face and cross, not the caption's colour.
      const fw::RECT box = frame->CloseBoxRect();
      ASSERT_FALSE(box.empty());
      const QImage& shown = host->WidgetOf(frame->m_hWnd)->image();
      const qreal k = shown.devicePixelRatio();
      const QRgb caption = shown.pixel(int(4 * k), int(2 * k));
      int face = 0;
      for (int y = int(box.top * k); y < int(box.bottom * k); ++y)
        for (int x = int(box.left * k); x < int(box.right * k); ++x) face += shown.pixel(x, y) != caption;
      EXPECT_GT(face, int(box.width() * box.height() * k * k / 2));
    } else {
      ASSERT_TRUE(frame->IsZoomed());
      ASSERT_NE(barButton("Close"), nullptr);
      EXPECT_NE(barButton("Restore"), nullptr);
    }
    design->GetDoc()->SetModifiedFlag(fw::TRUE);
    sink.clear();
    sink.replies = {plat::IDCANCEL};
    way.close(frame);
    Pump();
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_NE(sink.boxes[0].text.find("Save changes to"), std::string::npos);
    ASSERT_TRUE(fw::IsWindow(handle));
    EXPECT_EQ(main->MDIGetActive(), frame);
    sink.replies = {plat::IDNO};
    way.close(frame);
    Pump();
    EXPECT_EQ(sink.boxes.size(), 2u);
    EXPECT_FALSE(fw::IsWindow(handle));
    ExpectActive(view);
  }
}

// The last design closed, the frame takes the keys: Ctrl+N makes a new one.
TEST_F(DesignWindowsTest, KeysReachTheFrameAfterTheLastDesignCloses) {
  Key(Qt::Key_N, Qt::ControlModifier);
  ASSERT_NE(main->MDIGetActive(), nullptr);
  for (int i = 0; i < 2; ++i) {
    main->SendMessage(fw::WM_COMMAND, fw::ID_FILE_CLOSE, 0);
    Pump();
  }
  ASSERT_EQ(main->MDIGetActive(), nullptr);
  EXPECT_EQ(fw::CWnd::GetFocus(), main);
  // The maximised design's buttons on the menu bar went with it.
  int buttons = 0;
  if (auto* bar = top->findChild<QMenuBar*>())
    for (QToolButton* b : bar->findChildren<QToolButton*>())
      buttons += b->isVisible() && (b->accessibleName() == "Close" || b->accessibleName() == "Restore");
  EXPECT_EQ(buttons, 0);
  Key(Qt::Key_N, Qt::ControlModifier);
  auto* made = main->MDIGetActive() ? dynamic_cast<CVORLAN98View*>(main->MDIGetActive()->GetActiveView()) : nullptr;
  ASSERT_NE(made, nullptr);
  ExpectActive(made);
}

// Maximised designs (as they open): each way of switching shows the chosen design
// maximised in front, drawn, with the title and the keys; so does a new design, and
// the one behind when the front one closes.
TEST_F(DesignWindowsTest, TheChosenMaximisedDesignIsTheOneInSight) {
  const std::vector<CVORLAN98View*> all = ThreeDesigns();
  ASSERT_EQ(all.size(), 3u);
  ExpectInSight(all[2], true);
  struct Way {
    const char* what;
    std::function<void()> go;
  };
  const Way ways[] = {
      {"Window > 1", [&] { ChooseInWindowMenu(all[0]); }},
      {"Ctrl+F6", [&] { Key(Qt::Key_F6, Qt::ControlModifier); }},
      {"Ctrl+Shift+F6", [&] { Key(Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier); }},
      {"Ctrl+Tab", [&] { Key(Qt::Key_Tab, Qt::ControlModifier); }},
      {"Window > 2", [&] { ChooseInWindowMenu(all[1]); }},
      {"Ctrl+Shift+Tab", [&] { Key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier); }},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.what);
    CVORLAN98View* was = Active();
    w.go();
    CVORLAN98View* now = Active();
    ASSERT_NE(now, nullptr);
    ASSERT_NE(now, was);
    ExpectActive(now);
    ExpectInSight(now, true);
    for (CVORLAN98View* v : all) EXPECT_TRUE(v == now || !FrameOf(v)->IsZoomed()) << "a maximised design behind";
  }
  {
    SCOPED_TRACE("Ctrl+N");
    CVORLAN98View* made = NewDesign();
    ASSERT_NE(made, nullptr);
    Pump();
    ExpectActive(made);
    ExpectInSight(made, true);
  }
  {
    SCOPED_TRACE("File > Close");
    main->SendMessage(fw::WM_COMMAND, fw::ID_FILE_CLOSE, 0);
    Pump();
    ASSERT_NE(Active(), nullptr);
    ExpectActive(Active());
    ExpectInSight(Active(), true);
  }
}

// Cascaded designs: the active one in front after Cascade; the Window menu, Ctrl+F6,
// a press on a back design's caption or in its view bring that design in front; a
// double click on a back caption shows it maximised in front; Tile keeps the active
// one in sight.
TEST_F(DesignWindowsTest, TheChosenCascadedDesignComesInFront) {
  const std::vector<CVORLAN98View*> all = ThreeDesigns();
  ASSERT_EQ(all.size(), 3u);
  ChooseInWindowMenu(all[0]);
  main->SendMessage(fw::WM_COMMAND, fw::ID_WINDOW_CASCADE, 0);
  Pump();
  ExpectActive(all[0]);
  ExpectInSight(all[0], false);
  // The design at the back, cascaded again: the one whose caption and left edge peek
  // out at the client's top left.
  auto back = [&] {
    main->SendMessage(fw::WM_COMMAND, fw::ID_WINDOW_CASCADE, 0);
    Pump();
    const std::vector<fw::CMDIChildWnd*> kids = main->GetMDIChildren();
    for (CVORLAN98View* v : all)
      if (FrameOf(v) == kids.back()) return v;
    return static_cast<CVORLAN98View*>(nullptr);
  };
  auto caption = [&](CVORLAN98View* v) {
    const QRect r = host->WidgetOf(FrameOf(v)->m_hWnd)->geometry();
    return r.topLeft() + QPoint(40, fw::CMDIChildWnd::kCaptionHeight / 2);
  };
  struct Way {
    const char* what;
    std::function<CVORLAN98View*()> go;  // the design it chooses
  };
  const Way ways[] = {
      {"Window > 2",
       [&] {
         ChooseInWindowMenu(all[1]);
         return all[1];
       }},
      {"Ctrl+F6",
       [&] {
         CVORLAN98View* next = nullptr;
         const std::vector<fw::CMDIChildWnd*> kids = main->GetMDIChildren();
         for (CVORLAN98View* v : all)
           if (FrameOf(v) == kids[1]) next = v;
         Key(Qt::Key_F6, Qt::ControlModifier);
         return next;
       }},
      {"a press on the back caption",
       [&] {
         CVORLAN98View* v = back();
         ClickInClient(caption(v));
         return v;
       }},
      {"a press in the back design's view",
       [&] {
         CVORLAN98View* v = back();
         const QRect r = host->WidgetOf(FrameOf(v)->m_hWnd)->geometry();
         ClickInClient(QPoint(r.left() + 20, r.center().y()));
         return v;
       }},
      {"a press on the back design's ruler",
       [&] {
         CVORLAN98View* v = back();
         const QRect r = host->WidgetOf(FrameOf(v)->m_hWnd)->geometry();
         ClickInClient(QPoint(r.left() + 8, r.center().y()));
         return v;
       }},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.what);
    CVORLAN98View* want = w.go();
    ASSERT_NE(want, nullptr);
    ExpectActive(want);
    ExpectInSight(want, false);
  }
  {
    SCOPED_TRACE("a double click on the back caption");
    CVORLAN98View* v = back();
    ClickInClient(caption(v), true);
    ExpectActive(v);
    ExpectInSight(v, true);
  }
  {
    SCOPED_TRACE("Window > Tile");
    main->SendMessage(fw::WM_COMMAND, fw::ID_WINDOW_TILE_HORZ, 0);
    Pump();
    ExpectInSight(Active(), false);
  }
}

// At start the design's view has the keys, in the framework and in Qt: its own
// shortcut (Ctrl+A) works without a click first, also when the main window comes
// forward only after the view took the keys (a window manager activates it late).
TEST_F(DesignWindowsTest, TheViewHasTheKeysAtStart) {
  ExpectActive(view);
  AddRect(10, 10, 50, 30);
  Key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(view->Tracker()->GetSelectedCount(), 1);

  // The main window behind another one, without a focus widget of Qt's: as it is
  // before its first activation.
  QApplication::focusWidget()->clearFocus();
  QWidget other;
  other.show();
  other.activateWindow();
  Pump();
  ASSERT_FALSE(top->isActiveWindow());
  top->activateWindow();
  Pump();
  ASSERT_TRUE(top->isActiveWindow());
  ExpectActive(view);
  view->Tracker()->ClearSelection(nullptr, true);
  Key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(view->Tracker()->GetSelectedCount(), 1);
}

}  // namespace
