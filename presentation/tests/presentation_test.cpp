// The presentation over a small test program: a frame with a menu and an
// accelerator, a view drawing a known pattern, a dialog with an edit.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <algorithm>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QSlider>
#include <QTabBar>
#include <QTreeWidget>
#include <QColorDialog>
#include <QFileDialog>
#include <QScrollBar>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QCursor>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QFontMetrics>
#include <QTimer>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/bars.h"
#include "framework/clipboard.h"
#include "framework/controls.h"
#include "framework/dialog.h"
#include "framework/docview.h"
#include "framework/input.h"
#include "framework/resources.h"
#include "model/settings.h"
#include "app/appids.h"
#include "app/appresources.h"
#include "app/imagevectordlg.h"
#include "output/carveorigindlg.h"
#include "output/cutinfo.h"
#include "output/cutter.h"
#include "output/cutwindow.h"
#include "output/portsettingdlg.h"
#include "platform/codepage.h"
#include "platform/text_out.h"
#include "presentation/host.h"
#include "presentation/widgets.h"

using namespace fw;

namespace {

// One QApplication for the whole test program.
class QtEnvironment : public ::testing::Environment {
 public:
  // Makes the one QApplication before the first test runs. QApplication keeps a reference to argc
  // and to the argv array for its whole life, so both are statics rather than locals that would
  // die when SetUp returns.
  void SetUp() override {
    static int argc = 1;
    static char name[] = "presentation_tests";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  // Runs once after the last test. It deletes the application and clears the pointer so the
  // environment never holds a dangling one.
  void TearDown() override {
    delete app_;
    app_ = nullptr;
  }

 private:
  // Owned here: made in SetUp and deleted in TearDown.
  QApplication* app_ = nullptr;
};
// Registering at namespace scope makes gtest call SetUp before any test and TearDown after all of
// them. gtest takes ownership of the environment, and the variable only exists to force the call
// during static initialisation.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// IDR_TEST keys the frame's title string, its menu and its accelerator table in RegisterResources;
// LoadFrame reads all three by this id.
constexpr UINT IDR_TEST = 1;
// The In-view, In-doc, In-frame and In-app commands are each handled at one level of the command
// routing, so the log shows which level took a menu choice. ID_GREY has a handler but is also
// disabled by an update handler.
constexpr UINT ID_GREY = 101, ID_IN_VIEW = 102, ID_IN_DOC = 103, ID_IN_FRAME = 104, ID_IN_APP = 105;
// Bound to TestView::OnLongRun, the loop that pumps messages until Stop is clicked.
constexpr UINT ID_LONG_RUN = 106;
// IDD_NAME is NameDlg's template with the edit IDC_NAME. IDC_STOP is the button whose BN_CLICKED
// routes to TestView::OnStop.
constexpr UINT IDD_NAME = 200, IDC_NAME = 1000, IDC_STOP = 1001;

// Names of the command handlers that ran, in order. SetUp clears it, and the menu test clears it
// before each choice.
std::vector<std::string> g_log;

// The known pattern: bands of colour and a diagonal, so any shift or swap shows.
COLORREF PatternColor(int x, int y) {
  // Red grows by 7 per x and green by 11 per y, both wrapping at 256, and blue is 0 or 200 on an
  // 8-pixel checker. For example, PatternColor(8, 4) is red 56, green 44, and blue 200 because (1
  // + 0) % 2 is 1. A shift by one block or swapped axes therefore changes the colour.
  return plat::RGB(BYTE((x * 7) & 0xFF), BYTE((y * 11) & 0xFF), BYTE(((x / 8 + y / 8) % 2) * 200));
}

// An empty document whose only job is to take ID_IN_DOC when the view does not handle it.
class TestDoc : public CDocument {
  FW_DECLARE_DYNCREATE(TestDoc)
 public:
  // Reached only through the command routing from the view to its document, and logged as "doc".
  void OnInDoc() { g_log.push_back("doc"); }

 protected:
  FW_DECLARE_COMMAND_MAP()
};
FW_IMPLEMENT_DYNCREATE(TestDoc, CDocument)
FW_BEGIN_COMMAND_MAP(TestDoc, CDocument)
FW_ON_COMMAND(ID_IN_DOC, OnInDoc)
FW_END_COMMAND_MAP()

class TestView : public CView {
  FW_DECLARE_DYNCREATE(TestView)
 public:
  // Every WM_CHAR, WM_IME_CHAR and WM_INPUTLANGCHANGE the view receives, as message and wParam in
  // arrival order; the input tests compare this list whole.
  std::vector<std::pair<UINT, WPARAM>> chars;
  // Set by OnStop when the Stop button's click reaches the view; it ends OnLongRun's loop.
  bool stop = false;
  // Number of OnLongRun loop turns. More than one shows the loop pumped several messages before
  // the click arrived.
  int rounds = 0;
  // Fills the client in 4x4 squares, each coloured by PatternColor at its top-left corner. It then
  // draws a one-pixel yellow line from the top-left to the bottom-right corner. The old pen is
  // selected back before the new one is deleted, so the DC never holds a deleted pen.
  void OnDraw(plat::HDC dc) override {
    RECT r;
    GetClientRect(&r);
    for (int y = 0; y < r.bottom; y += 4)
      for (int x = 0; x < r.right; x += 4) dc->FillSolidRect(RECT{x, y, x + 4, y + 4}, PatternColor(x, y));
    plat::HPEN pen = plat::CreatePen(plat::PS_SOLID, 1, plat::RGB(255, 255, 0));
    plat::HGDIOBJ old = dc->SelectObject(pen);
    dc->MoveTo(0, 0);
    dc->LineTo(r.right, r.bottom);
    dc->SelectObject(old);
    plat::DeleteObject(pen);
  }
  // Mouse button messages with their lParam, packed as x low and y high. For WM_VSCROLL the scroll
  // code from wParam's low word is stored instead, because that is what the scroll checks compare.
  std::vector<std::pair<UINT, LPARAM>> mouse;
  // Records before calling CView::WindowProc, so a message is logged even when the base class
  // handles and consumes it.
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_CHAR || msg == WM_IME_CHAR || msg == WM_INPUTLANGCHANGE) chars.emplace_back(msg, wp);
    if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDOWN ||
        msg == WM_VSCROLL)
      mouse.emplace_back(msg, msg == WM_VSCROLL ? LPARAM(LOWORD(wp)) : lp);
    return CView::WindowProc(msg, wp, lp);
  }
  // Logged as "view" when ID_IN_VIEW reaches the view first in the routing.
  void OnInView() { g_log.push_back("view"); }
  // Only sets the flag. OnLongRun notices it at its next turn, after PumpMessage has dispatched
  // the click.
  void OnStop() { stop = true; }
  // A long operation that pumps one message at a time until Stop is clicked.
  void OnLongRun() {
    // The five-second limit ends the loop even if the click never comes, so a failure shows as
    // stop still false rather than a hang.
    QElapsedTimer t;
    t.start();
    while (!stop && t.elapsed() < 5000) {
      ++rounds;
      // One message per turn, so the click on Stop is dispatched from inside this running command
      // while SendMessage is still blocked in it.
      PumpMessage();
    }
  }

 protected:
  FW_DECLARE_COMMAND_MAP()
};
FW_IMPLEMENT_DYNCREATE(TestView, CView)
FW_BEGIN_COMMAND_MAP(TestView, CView)
FW_ON_COMMAND(ID_IN_VIEW, OnInView)
FW_ON_COMMAND(ID_LONG_RUN, OnLongRun)
FW_ON_BN_CLICKED(IDC_STOP, OnStop)
FW_END_COMMAND_MAP()

class TestFrame : public CFrameWnd {
  FW_DECLARE_DYNCREATE(TestFrame)
 public:
  // Counts OnInitMenu calls. The menu test expects exactly one per popup opening: one for the
  // first look and one for each of the four routed choices.
  int initMenus = 0;
  // Created by the long-run test as a child of the view with id IDC_STOP. It lives in the frame so
  // it is destroyed with it.
  CButton stopButton;
  void OnInFrame() { g_log.push_back("frame"); }
  // Counts and then passes on, so the base class still runs the update handlers that grey ID_GREY.
  void OnInitMenu(CMenu* m) override {
    ++initMenus;
    CFrameWnd::OnInitMenu(m);
  }

 protected:
  FW_DECLARE_COMMAND_MAP()
};
FW_IMPLEMENT_DYNCREATE(TestFrame, CFrameWnd)
FW_BEGIN_COMMAND_MAP(TestFrame, CFrameWnd)
FW_ON_COMMAND(ID_IN_FRAME, OnInFrame)
FW_END_COMMAND_MAP()

class TestApp : public CWinApp {
 public:
  // The string passed to CWinApp is the application name the framework keeps.
  TestApp() : CWinApp("Test") {}
  // Incremented by ID_FILE_NEW, which the menu and the Ctrl+N accelerator both send. The
  // accelerator test reads it.
  int news = 0;
  void OnNew() { ++news; }
  void OnInApp() { g_log.push_back("app"); }
  // Disables the item whatever its handler is. The menu shows &Grey greyed even though OnInApp is
  // mapped to ID_GREY.
  void OnUpdateGrey(CCmdUI* ui) { ui->Enable(FALSE); }

 protected:
  FW_DECLARE_COMMAND_MAP()
};
FW_BEGIN_COMMAND_MAP(TestApp, CWinApp)
FW_ON_COMMAND(ID_FILE_NEW, OnNew)
FW_ON_COMMAND(ID_IN_APP, OnInApp)
FW_ON_COMMAND(ID_GREY, OnInApp)
FW_ON_UPDATE_COMMAND_UI(ID_GREY, OnUpdateGrey)
FW_END_COMMAND_MAP()

class NameDlg : public CDialog {
 public:
  // Built from the IDD_NAME template that RegisterResources stores.
  NameDlg() : CDialog(IDD_NAME) {}
  // Starts as "old", so finding "old" in the Qt line edit shows DDX filled the control at init
  // time.
  std::string name = "old";
  // At init DDX copies name into the edit, and on OK it copies the edit's text back into name.
  // This is how the typed text reaches name after DoModal.
  void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, IDC_NAME, name); }
};

// Called by every SetUp, because TearDown clears all resources with res::Clear. The frame's
// LoadFrame needs the string, menu and accelerators under IDR_TEST.
void RegisterResources() {
  res::SetString(IDR_TEST, "Test");
  // The menu text keeps its tab and Ctrl+N. The menu test later finds the item by that exact text,
  // and no Qt shortcut is attached to it.
  res::SetMenu(IDR_TEST, {MenuItemDef("&File", {MenuItemDef("&New\tCtrl+N", ID_FILE_NEW), MenuItemDef("&Grey", ID_GREY),
                                                MenuItemDef("", 0, MF_SEPARATOR), MenuItemDef("In &view", ID_IN_VIEW),
                                                MenuItemDef("In &doc", ID_IN_DOC), MenuItemDef("In &frame", ID_IN_FRAME),
                                                MenuItemDef("In &app", ID_IN_APP)})});
  // Ctrl plus the virtual key N sends ID_FILE_NEW. The frame translates the key itself rather than
  // leaving it to a Qt shortcut.
  res::SetAccelerators(IDR_TEST, {ACCEL{FVIRTKEY | FCONTROL, WORD('N'), WORD(ID_FILE_NEW)}});
  // A 240 by 100 popup with one edit and OK and Cancel. BS_DEFPUSHBUTTON marks OK as the default
  // button.
  DialogTemplate t;
  t.caption = "Name";
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  t.rect = RECT{0, 0, 240, 100};
  t.items = {DlgItemDef(IDC_NAME, CtrlKind::Edit, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{10, 10, 230, 34}),
             DlgItemDef(IDOK, CtrlKind::Button, "OK", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, RECT{60, 60, 140, 86}),
             DlgItemDef(IDCANCEL, CtrlKind::Button, "Cancel", WS_CHILD | WS_VISIBLE, RECT{150, 60, 230, 86})};
  // Stored under IDD_NAME so NameDlg's constructor id finds it when DoModal creates the dialog.
  res::SetDialog(IDD_NAME, t);
}

// Pumps the framework and Qt until nothing waits.
void Settle() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::processEvents();
    PumpPendingMessages();
    if (pres::Host::Get()) pres::Host::Get()->Flush();
  }
}

// Each test gets a fresh application object, host, frame and view. Anything a test leaves is
// undone in TearDown.
struct PresentationTest : ::testing::Test {
  TestApp app;
  // Owned here and reset in TearDown after the windows are gone and the last pending work has run.
  std::unique_ptr<pres::Host> host;
  TestFrame* frame = nullptr;
  TestView* view = nullptr;

  // The order matters: resources must be registered before OpenFrame loads the menu and
  // accelerators, and the host is made before the frame creates its windows.
  void SetUp() override {
    g_log.clear();
    RegisterResources();
    host = std::make_unique<pres::Host>();
    frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    // Makes the frame the main window, so AfxGetMainWnd returns it until it is destroyed. The
    // dropped-input test checks that destruction clears it.
    app.m_pMainWnd = frame;
    view = dynamic_cast<TestView*>(frame->GetActiveView());
    ASSERT_NE(view, nullptr);
    // Lets the frame show and the view paint before the test body looks at widgets.
    Settle();
  }
  // A frame with its view over a new document, shown.
  static TestFrame* OpenFrame() {
    // A new document for each frame. The frame and view created through the context refer to it.
    auto* doc = new TestDoc;
    CCreateContext ctx;
    ctx.m_pNewViewClass = FW_RUNTIME_CLASS(TestView);
    ctx.m_pCurrentDoc = doc;
    auto* f = new TestFrame;
    // nullptr when the frame cannot load, for example when the IDR_TEST resources are missing. The
    // caller asserts on that.
    if (!f->LoadFrame(IDR_TEST, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, nullptr, &ctx)) return nullptr;
    // Attaches the view to the document and shows the frame (TRUE asks to make it visible).
    f->InitialUpdateFrame(doc, TRUE);
    return f;
  }
  // Windows are reset first, and Settle then runs what they queued while the host still exists.
  // Only after that is the host dropped. The final processEvents delivers Qt's own deletions
  // before the quit state, clipboard and resources are cleared for the next test.
  void TearDown() override {
    ResetWindowSystem();
    Settle();
    host.reset();
    QCoreApplication::processEvents();
    ResetQuit();
    ResetClipboard();
    res::Clear();
  }

  // The host's widget for a framework window handle; for the view, this is the widget that shows
  // its surface.
  QWidget* ViewWidget() { return host->WidgetOf(view->m_hWnd); }
  // The menu bar lives under the frame's top-level Qt window, not under the frame's own widget.
  QMenuBar* MenuBar() { return host->TopOf(frame->m_hWnd)->findChild<QMenuBar*>(); }
  // Matches the whole text, ampersand and tab included, and returns the first match or nullptr.
  QAction* Item(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
      if (a->text() == text) return a;
    return nullptr;
  }
  // The first menu of the bar, here &File. nullptr when the bar is missing or empty, so callers
  // can assert on it.
  QMenu* FileMenu() {
    QMenuBar* bar = MenuBar();
    return bar && !bar->actions().isEmpty() ? bar->actions().front()->menu() : nullptr;
  }
};

// The widget shows the surface pixel for pixel.
void ExpectSameAsSurface(QWidget* w, CWnd* wnd) {
  // Grabs what Qt would paint and compares the low 24 bits of each pixel with the surface row. The
  // sizes are asserted first so the loop never reads past either image.
  const plat::Surface& s = wnd->GetSurface().surface();
  QImage shown = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown.width(), s.width());
  ASSERT_EQ(shown.height(), s.height());
  int bad = 0;
  // ++bad runs only for a differing pixel, so the first four mismatches are reported one by one
  // and the rest only counted. With 100 bad pixels, four failures are listed and then bad == 100
  // is reported.
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x)
      if ((shown.pixel(x, y) & 0xFFFFFF) != s.row(y)[x] && ++bad < 5)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << shown.pixel(x, y) << " != " << s.row(y)[x];
  EXPECT_EQ(bad, 0);
}

TEST_F(PresentationTest, ViewWidgetShowsTheSurfaceAlsoAfterAnXorMark) {
  QWidget* w = ViewWidget();
  ASSERT_NE(w, nullptr);
  RECT c;
  view->GetClientRect(&c);
  // More than 100 pixels wide, so the XOR rectangle from 20 to 90 lies inside the client.
  ASSERT_GT(c.width(), 100);
  EXPECT_EQ(w->size(), QSize(c.width(), c.height()));
  // Pixel (9, 5) lies in the square that starts at (8, 4), and OnDraw colours each square by its
  // corner. The value is therefore PatternColor(8, 4), that is red 56, green 44, blue 200.
  EXPECT_EQ(view->GetSurface().surface().GetPixel(9, 5), PatternColor(8, 4));
  ExpectSameAsSurface(w, view);

  // A mark drawn outside painting, as trackers draw them.
  plat::HDC dc = view->GetDC();
  // XOR with a white pen inverts the pixels under the outline. Drawing the same rectangle twice
  // would restore them, as moving trackers rely on.
  dc->SetROP2(plat::R2_XORPEN);
  plat::HPEN pen = plat::CreatePen(plat::PS_SOLID, 1, plat::RGB(255, 255, 255));
  plat::HGDIOBJ old = dc->SelectObject(pen);
  // The null brush leaves the interior untouched, so only the outline changes.
  dc->SelectObject(plat::GetStockObject(plat::NULL_BRUSH));
  dc->Rectangle(20, 20, 90, 70);
  // The old pen is put back before the new one is deleted.
  dc->SelectObject(old);
  plat::DeleteObject(pen);
  view->ReleaseDC(dc);
  // (20, 40) lies on the rectangle's left edge, so XOR has changed it from the pattern.
  EXPECT_NE(view->GetSurface().surface().GetPixel(20, 40), PatternColor(20, 40));
  ExpectSameAsSurface(w, view);
}

// Sizes and marks taken one after another before Qt paints show as the
// surface holds them at the paint.
TEST_F(PresentationTest, PixelsTakenBeforeThePaintShowTheLatestSurface) {
  QWidget* w = ViewWidget();
  ASSERT_NE(w, nullptr);
  RECT r;
  frame->GetWindowRect(&r);
  int mark = 10;
  // Three resizes relative to the starting size (40 smaller, 30 larger, 10 smaller), each followed
  // by a NOT rectangle at 10, 25 and 40. No Settle runs between them, so Qt paints once at the end
  // and must show the surface as it is then.
  for (int step : {-40, 30, -10}) {
    frame->SetWindowPos(HWND_TOP, 0, 0, r.width() + step, r.height() + step, SWP_NOMOVE | SWP_NOZORDER);
    plat::HDC dc = view->GetDC();
    // R2_NOT inverts whatever is under the shape, so the marks differ from the pattern wherever
    // they land.
    dc->SetROP2(plat::R2_NOT);
    dc->Rectangle(mark, mark, mark + 40, mark + 30);
    view->ReleaseDC(dc);
    mark += 15;
  }
  // The only pump, so any picture Qt kept from before a resize would show as a mismatch.
  Settle();
  ExpectSameAsSurface(w, view);
}

// A new top-level window's first picture on screen is what its windows drew:
// Qt paints it only once they have painted.
TEST_F(PresentationTest, ANewWindowFirstShowsWhatItsWindowsDrew) {
  auto* doc = new TestDoc;
  CCreateContext ctx;
  ctx.m_pNewViewClass = FW_RUNTIME_CLASS(TestView);
  ctx.m_pCurrentDoc = doc;
  auto* second = new TestFrame;
  ASSERT_TRUE(second->LoadFrame(IDR_TEST, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, nullptr, &ctx));
  second->InitialUpdateFrame(doc, TRUE);  // shown at the next pump
  auto* v = dynamic_cast<TestView*>(second->GetActiveView());
  ASSERT_NE(v, nullptr);
  QWidget* vw = host->WidgetOf(v->m_hWnd);
  ASSERT_NE(vw, nullptr);
  // Counts paint events on the new view's widget, and separately those that arrive while the view
  // still has an invalid region, that is, before it has drawn.
  struct Watch : QObject {
    CWnd* view = nullptr;
    int paints = 0, beforeDrawn = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) {
        ++paints;
        // A non-zero answer means part of the view is still waiting for WM_PAINT, so Qt would be
        // showing undrawn pixels.
        if (view->GetUpdateRect(nullptr)) ++beforeDrawn;
      }
      // Returns false so the paint still reaches the widget.
      return false;
    }
  } watch;
  watch.view = v;
  vw->installEventFilter(&watch);
  Settle();
  EXPECT_GT(watch.paints, 0);
  // No paint may come before the view has drawn, and at least one must come after.
  EXPECT_EQ(watch.beforeDrawn, 0);
  ExpectSameAsSurface(vw, v);
  // Removed before watch goes out of scope, so the widget keeps no filter pointing at a dead
  // object.
  vw->removeEventFilter(&watch);
  // Destroying the second frame leaves the fixture's frame as the only one for TearDown.
  second->DestroyWindow();
  Settle();
}

TEST_F(PresentationTest, MenuChoicesRouteAndUpdateHandlersGrey) {
  QMenu* file = FileMenu();
  ASSERT_NE(file, nullptr);
  // Opening the popup runs WM_INITMENU once and the update handlers.
  file->popup(QPoint(0, 0));
  Settle();
  // One WM_INITMENU for opening the popup. Update handlers ran with it, which is why &Grey is
  // disabled next.
  EXPECT_EQ(frame->initMenus, 1);
  QAction* grey = Item(file, "&Grey");
  ASSERT_NE(grey, nullptr);
  EXPECT_FALSE(grey->isEnabled());
  QAction* news = Item(file, "&New\tCtrl+N");
  ASSERT_NE(news, nullptr);
  EXPECT_TRUE(news->isEnabled());
  // The Qt action carries no shortcut, so Ctrl+N cannot fire twice: once from Qt and once from the
  // frame's accelerator.
  EXPECT_TRUE(news->shortcut().isEmpty());  // the frame translates the keys
  file->hide();
  Settle();

  struct Case {
    const char* text;
    const char* handler;
  };
  // Each choice must reach exactly the one handler at its level of the routing: view, document,
  // frame, application.
  for (const Case& c : {Case{"In &view", "view"}, Case{"In &doc", "doc"}, Case{"In &frame", "frame"},
                        Case{"In &app", "app"}}) {
    g_log.clear();
    // Reopening the popup before each trigger runs WM_INITMENU again, so the count grows by one
    // per case.
    file->popup(QPoint(0, 0));
    QAction* a = Item(file, c.text);
    ASSERT_NE(a, nullptr) << c.text;
    a->trigger();
    file->hide();
    Settle();
    // Exactly one entry: a choice handled at one level must not run again at another.
    EXPECT_EQ(g_log, std::vector<std::string>{c.handler}) << c.text;
  }
  // One opening in the first part plus four here makes five.
  EXPECT_EQ(frame->initMenus, 5);
}

TEST_F(PresentationTest, CtrlNReachesTheAccelerator) {
  // With Ctrl held, N goes through the frame's accelerator table and becomes ID_FILE_NEW rather
  // than a character.
  QTest::keyClick(ViewWidget(), Qt::Key_N, Qt::ControlModifier);
  Settle();
  EXPECT_EQ(app.news, 1);
  // The same key without Ctrl is a character.
  QTest::keyClick(ViewWidget(), Qt::Key_N);
  Settle();
  EXPECT_EQ(app.news, 1);
  ASSERT_FALSE(view->chars.empty());
  // Without Shift the key's text is lowercase, so WM_CHAR carries 'n' and the accelerator does not
  // fire.
  EXPECT_EQ(view->chars.back(), std::make_pair(WM_CHAR, WPARAM('n')));
}

TEST_F(PresentationTest, ModalDialogDrivenLikeAUser) {
  NameDlg dlg;
  bool drove = false;
  // DoModal blocks in its own loop. A zero-length timer runs this lambda once that loop is
  // turning, with the dialog's widgets in place.
  QTimer::singleShot(0, [&] {
    QWidget* top = host->TopOf(dlg.m_hWnd);
    // An ASSERT inside the lambda only returns from the lambda. drove then stays false and the
    // later check fails.
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->isModal());
    auto* edit = top->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "old");  // DDX filled it
    // Selecting all means the committed text replaces "old" instead of being added to it.
    edit->selectAll();
    // Text from an input method arrives as a commit, not as key presses, and must land in the line
    // edit the same way.
    QInputMethodEvent chinese;
    chinese.setCommitString(QString::fromUtf8("标牌"));
    QCoreApplication::sendEvent(edit, &chinese);
    // Appended after the committed characters, so the expected result is the two characters
    // followed by " 40".
    QTest::keyClicks(edit, " 40");
    QPushButton* ok = nullptr;
    for (auto* b : top->findChildren<QPushButton*>())
      if (b->text() == "OK") ok = b;
    ASSERT_NE(ok, nullptr);
    // A real click on OK ends the loop with IDOK, and DDX then copies the edit's text into name.
    QTest::mouseClick(ok, Qt::LeftButton);
    drove = true;
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_TRUE(drove);
  EXPECT_EQ(dlg.name, "标牌 40");
}

// Counts the times its widget shows and hides.
class ShowCounter : public QObject {
 public:
  // Number of Show and Hide events seen since the filter was installed.
  int shows = 0, hides = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Show) ++shows;
    if (e->type() == QEvent::Hide) ++hides;
    // Returns false so the widget still gets the events.
    return false;
  }
};

// A dialog whose start lets the presentation catch up (a message box, a file
// dialog) stays hidden until its start is done.
class PumpingStartDlg : public NameDlg {
 public:
  // Installed on the dialog's top-level widget during OnInitDialog, so it counts every show and
  // hide from then on.
  ShowCounter counter;
  // Starts true, so it reads false only if the check in OnInitDialog actually found the window
  // hidden.
  bool visibleInStart = true;
  // Flushing the host and processing Qt events here stands for a start that lets the presentation
  // catch up. The dialog must stay hidden through it, because showing it now and again after the
  // start is the double show the test guards against.
  BOOL OnInitDialog() override {
    NameDlg::OnInitDialog();
    QWidget* top = pres::Host::Get()->TopOf(m_hWnd);
    if (top) top->installEventFilter(&counter);
    pres::Host::Get()->Flush();
    QCoreApplication::processEvents();
    visibleInStart = top && top->isVisible();
    // A zero timer posted now fires only once DoModal's loop has begun, after the one intended
    // show.
    QTimer::singleShot(0, atRun);  // once the run has begun
    return TRUE;
  }
  // Set by the test before DoModal. It reads the counters and ends the dialog.
  std::function<void()> atRun;
};

// A modal dialog shows once, already modal and placed: a window shown, hidden and
// shown again at once may stay unmapped under a window manager.
TEST_F(PresentationTest, ModalDialogShowsOnceAfterItsStart) {
  PumpingStartDlg dlg;
  int showsAtRun = -1, hidesAtRun = -1;
  bool modal = false;
  // Runs inside the modal loop. It records how often the window has shown and hidden by then,
  // checks it is modal and visible, and ends with IDCANCEL so DoModal returns.
  dlg.atRun = [&] {
    QWidget* top = host->TopOf(dlg.m_hWnd);
    ASSERT_NE(top, nullptr);
    showsAtRun = dlg.counter.shows;
    hidesAtRun = dlg.counter.hides;
    modal = top->isModal() && top->isVisible();
    dlg.EndDialog(IDCANCEL);
  };
  dlg.DoModal();
  EXPECT_FALSE(dlg.visibleInStart);
  EXPECT_TRUE(modal);
  // Exactly one show and no hide by the time the loop runs.
  EXPECT_EQ(showsAtRun, 1);
  EXPECT_EQ(hidesAtRun, 0);
}

// Escape ends a modal dialog even without a control to take the keyboard (the
// screen grab's window): a key the window system gives the Qt window itself,
// with no widget of it focused, reaches the dialog; Qt moving its focus within
// the window the dialog disabled (as that window hides) does not take the
// keyboard from the dialog.
TEST_F(PresentationTest, EscapeEndsAModalDialogWithoutControls) {
  // Template 303 has no controls, so no widget inside the dialog can take the keyboard focus.
  res::SetDialog(303, DialogTemplate{"", WS_POPUP, RECT{0, 0, 200, 100}, {}});
  CDialog dlg(303, frame);
  QObject during;  // the steps end with the test
  QTimer::singleShot(0, &during, [&] {
    QWidget* top = host->TopOf(dlg.m_hWnd);
    ASSERT_NE(top, nullptr);
    // A FocusIn delivered to the view's widget stands for Qt moving its focus inside the main
    // window the dialog disabled. It must not take the keyboard away from the dialog.
    QFocusEvent moved(QEvent::FocusIn, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(ViewWidget(), &moved);
    // The key goes to the top-level window itself, with none of its widgets focused.
    QTest::keyClick(top, Qt::Key_Escape);
    // The loop's next turn serves the key; a dialog still open then never got it.
    QTimer::singleShot(0, &during, [&] {
      QTimer::singleShot(0, &during, [&] {
        EXPECT_TRUE(dlg.IsEnded());
        // Ends the dialog anyway when the key was lost, so DoModal returns and the test fails
        // instead of hanging. IDOK then differs from the expected IDCANCEL.
        if (!dlg.IsEnded()) dlg.EndDialog(IDOK);
      });
    });
  });
  // Escape with no control must end the dialog as Cancel does.
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(PresentationTest, MessageBoxAnswers) {
  // MessageBox blocks, so a repeating timer checks every 10 ms for the box. It does nothing until
  // a QMessageBox is the active modal widget.
  QTimer poke;
  poke.setInterval(10);
  QObject::connect(&poke, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    EXPECT_EQ(box->text(), QString::fromUtf8("保存修改?"));
    EXPECT_EQ(box->windowTitle(), "Test");
    // Clicking No must make MessageBox return IDNO.
    box->button(QMessageBox::No)->click();
  });
  poke.start();
  EXPECT_EQ(plat::MessageBox("保存修改?", "Test", plat::MB_YESNOCANCEL | plat::MB_ICONQUESTION), plat::IDNO);
  poke.stop();
}

// A box with a short text is still wide enough for the window manager to show
// its whole caption beside the title bar's icon and (up to) three buttons.
TEST_F(PresentationTest, MessageBoxIsWideEnoughForItsCaption) {
  // Three captions of different lengths. Each box's text is short, so the caption alone must set
  // the width.
  for (const char* caption : {"Error!", "Tindrel", "Replace Fonts...."}) {
    SCOPED_TRACE(caption);
    QFont title = QApplication::font("QMdiSubWindowTitleBar");
    title.setBold(true);
    const QFontMetrics fm(title);
    // Room is the bold title text plus four squares of a line's height and 6 pixels: the icon and
    // up to three title-bar buttons. For example, a 17-pixel line and a 50-pixel caption need 50 +
    // 4 * 23 = 142 pixels.
    const int need = fm.horizontalAdvance(QString::fromUtf8(caption)) + 4 * (fm.height() + 6);
    int width = 0;
    QTimer poke;
    poke.setInterval(10);
    QObject::connect(&poke, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // Width is read only once the box is visible, when its size is final.
      if (!box || !box->isVisible()) return;
      width = box->width();
      box->button(QMessageBox::Ok)->click();
    });
    poke.start();
    // The trailing spaces in the text do not widen the box enough by themselves.
    plat::MessageBox("Open error!  ", caption, plat::MB_OK);
    poke.stop();
    EXPECT_GE(width, need);
  }
}

// A box that comes up before a new window has drawn (a question while the
// program starts) shows that window drawn behind it.
TEST_F(PresentationTest, AWindowShownJustBeforeABoxIsDrawnBehindIt) {
  // A second frame that has not yet been pumped, so its view has not drawn when the box comes up.
  TestFrame* second = OpenFrame();
  ASSERT_NE(second, nullptr);
  auto* shownView = dynamic_cast<TestView*>(second->GetActiveView());
  ASSERT_NE(shownView, nullptr);
  bool asked = false, updates = false;
  QRgb pixel = 0;
  QTimer poke;
  poke.setInterval(10);
  QObject::connect(&poke, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    asked = true;
    // The second window must not have its updates turned off while the box is up; otherwise it
    // would show blank behind it.
    updates = host->TopOf(second->m_hWnd)->updatesEnabled();
    // (9, 5) is in the square drawn with PatternColor(8, 4), so finding that colour means the view
    // was drawn before or while the box showed.
    pixel = host->WidgetOf(shownView->m_hWnd)->grab().toImage().pixel(9, 5) & 0xFFFFFF;
    box->button(QMessageBox::Yes)->click();
  });
  poke.start();
  plat::MessageBox("Open it here as well?", "Test", plat::MB_YESNO);
  poke.stop();
  ASSERT_TRUE(asked);
  EXPECT_TRUE(updates);
  const COLORREF want = PatternColor(8, 4);
  // The COLORREF is split into red, green and blue and rebuilt as a Qt colour, and both sides drop
  // alpha before comparing.
  EXPECT_EQ(pixel, qRgb(plat::GetRValue(want), plat::GetGValue(want), plat::GetBValue(want)) & 0xFFFFFF);
  second->DestroyWindow();
  Settle();
}

TEST_F(PresentationTest, TypedTextIsEncodedInTheInputCodePage) {
  // With a Chinese input locale, typed text is encoded in that locale's double-byte code page
  // before it reaches the window.
  host->SetInputLocale("zh_CN");
  Settle();
  // Cleared so only messages from the commit below are compared.
  view->chars.clear();
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("标a"));
  QCoreApplication::sendEvent(ViewWidget(), &commit);
  Settle();
  // A committed double-byte character comes as one WM_IME_CHAR with both bytes in wParam, lead
  // byte high. The ASCII letter comes as a plain WM_CHAR.
  std::vector<std::pair<UINT, WPARAM>> want = {{WM_IME_CHAR, 0xB1EA}, {WM_CHAR, 'a'}};
  EXPECT_EQ(view->chars, want);

  // A key's text in two bytes comes as two WM_CHAR; a character the code page lacks beeps.
  plat::RecordingSink rec;
  plat::ScopedReportSink scoped(&rec);
  view->chars.clear();
  // A key press whose text is a double-byte character is sent as two WM_CHAR messages, lead byte
  // first.
  QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("标"));
  QCoreApplication::sendEvent(ViewWidget(), &key);
  QInputMethodEvent smile;
  // A character outside the code page produces no message and one beep.
  smile.setCommitString(QString::fromUtf8("\U0001F600"));
  QCoreApplication::sendEvent(ViewWidget(), &smile);
  Settle();
  want = {{WM_CHAR, 0xB1}, {WM_CHAR, 0xEA}};
  EXPECT_EQ(view->chars, want);
  EXPECT_EQ(rec.beeps.size(), 1u);
}

TEST_F(PresentationTest, ClipboardBothWays) {
  // A private format registered by name. Zero would mean registration failed, and every later call
  // with it would be meaningless.
  UINT fmt = RegisterClipboardFormat("CutterVorlan V6.0 SegMulti");
  ASSERT_NE(fmt, 0u);
  // Allocates movable global memory and fills it through a lock guard, which unlocks when the
  // lambda returns. The handle is given to SetClipboardData, which owns it from then on.
  auto block = [](const std::string& bytes) {
    HGLOBAL h = plat::GlobalAlloc(plat::GMEM_MOVEABLE, bytes.size());
    plat::GlobalLockGuard g(h);
    std::memcpy(g.bytes(), bytes.data(), bytes.size());
    return h;
  };
  // Ours to the desktop: text as text, private formats under their MIME type.
  ASSERT_TRUE(OpenClipboard(frame));
  EmptyClipboard();
  // CF_TEXT holds code-page bytes ending in a NUL, so the UTF-8 text is converted and a zero byte
  // appended.
  SetClipboardData(CF_TEXT, block(plat::Utf8ToGbk("标牌") + std::string(1, '\0')));
  // The length is given explicitly because the bytes contain zeros, which a C string constructor
  // would stop at.
  SetClipboardData(fmt, block(std::string("\x02\x05\x00\x00\x00\xFE", 6)));
  CloseClipboard();
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->text(), QString::fromUtf8("标牌"));
  // The MIME name derived from the format name is lower case, with spaces turned into hyphens and
  // the dot dropped, under a fixed prefix.
  EXPECT_EQ(pres::Host::MimeTypeOf("CutterVorlan V6.0 SegMulti"), "application/x-tindrel-cuttervorlan-v60-segmulti");
  EXPECT_EQ(data->data("application/x-tindrel-cuttervorlan-v60-segmulti"), QByteArray("\x02\x05\x00\x00\x00\xFE", 6));

  // The desktop's to us.
  auto* theirs = new QMimeData;
  theirs->setText(QString::fromUtf8("外来"));
  theirs->setData("application/x-tindrel-cuttervorlan-v60-segmulti", QByteArray("\x02\x01", 2));
  QGuiApplication::clipboard()->setMimeData(theirs);
  // A private format offered by the desktop under its MIME type counts as available to the
  // program.
  ASSERT_TRUE(IsClipboardFormatAvailable(fmt));
  ASSERT_TRUE(OpenClipboard(frame));
  HGLOBAL text = GetClipboardData(CF_TEXT);
  ASSERT_NE(text, HGLOBAL(0));
  {
    plat::GlobalLockGuard g(text);
    // The text comes back converted to the code page and NUL-terminated, since std::string reads
    // up to the first zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g.bytes())), plat::Utf8ToGbk("外来"));
  }
  HGLOBAL own = GetClipboardData(fmt);
  ASSERT_NE(own, HGLOBAL(0));
  {
    plat::GlobalLockGuard g(own);
    // The private bytes are read using the block's size, so the exact two bytes are compared.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g.bytes()), g.size()), std::string("\x02\x01", 2));
  }
  CloseClipboard();
}

TEST_F(PresentationTest, OneMessagePumpSeesAClickOnStop) {
  // A child of the view with id IDC_STOP, so its BN_CLICKED is routed to the view's OnStop.
  ASSERT_TRUE(frame->stopButton.Create("Button", "Stop", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, RECT{4, 4, 80, 28},
                                       view, IDC_STOP));
  Settle();
  auto* button = host->WidgetOf(frame->stopButton.m_hWnd)->findChild<QPushButton*>();
  ASSERT_NE(button, nullptr);
  // The click is scheduled for 50 ms later, while SendMessage below is still inside OnLongRun's
  // loop.
  QTimer::singleShot(50, [&] { QTest::mouseClick(button, Qt::LeftButton); });
  // Blocks until OnLongRun returns: either after the click sets stop, or after five seconds.
  frame->SendMessage(WM_COMMAND, ID_LONG_RUN, 0);
  EXPECT_TRUE(view->stop);
  // More than one turn shows the loop pumped several messages and not only the click.
  EXPECT_GT(view->rounds, 1);
}

TEST_F(PresentationTest, CursorsFollowTheProgram) {
  // Every cursor the main frame loads has a picture of its own with its hot spot.
  for (UINT id : {146u, 158u, 153u, 156u, 154u, 163u, 162u, 184u, 129u, 148u, 202u, 149u, 187u, 189u, 188u, 198u, 199u,
                  195u, 196u, 272u, 197u, 262u, 164u, 217u, 1178u, 1179u, 1146u, 263u, 266u}) {
    // Each id must have its own picture rather than a fallback shape.
    EXPECT_TRUE(pres::HasCursorPicture(id)) << id;
    QCursor c = pres::CursorOf(id);
    EXPECT_EQ(c.shape(), Qt::BitmapCursor) << id;
    // Every picture is 32 by 32, with its hot spot taken from the picture's data.
    EXPECT_EQ(c.pixmap().size(), QSize(32, 32)) << id;
  }
  EXPECT_EQ(pres::CursorOf(188).hotSpot(), QPoint(11, 11));
  EXPECT_EQ(pres::CursorOf(195).hotSpot(), QPoint(1, 1));

  QWidget* w = ViewWidget();
  // Marks the view's widget as the one under the mouse, so SetCursor changes that widget's cursor.
  host->SetHovered(static_cast<pres::WindowWidget*>(w));
  SetCursor(IDC_CROSS);
  EXPECT_EQ(w->cursor().shape(), Qt::CrossCursor);
  SetCursor(188);
  EXPECT_EQ(w->cursor().shape(), Qt::BitmapCursor);
  // Hiding shows a blank cursor, and showing again brings back the last one set (188's bitmap),
  // not the default.
  ShowCursor(FALSE);
  EXPECT_EQ(w->cursor().shape(), Qt::BlankCursor);
  ShowCursor(TRUE);
  EXPECT_EQ(w->cursor().shape(), Qt::BitmapCursor);
}

TEST_F(PresentationTest, MouseAndScrollBarsReachTheWindow) {
  QWidget* w = ViewWidget();
  // A single click, so one down and one up.
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
  // The double click's second press reaches the window as WM_LBUTTONDBLCLK, not as another
  // WM_LBUTTONDOWN.
  QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
  // The release that ends the double click, which gives the second WM_LBUTTONUP in the expected
  // list.
  QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
  // Only the press is recorded, since WindowProc does not log WM_RBUTTONUP.
  QTest::mouseClick(w, Qt::RightButton, Qt::NoModifier, QPoint(7, 9));
  Settle();
  // The second press of a double click is the framework's WM_LBUTTONDBLCLK.
  std::vector<std::pair<UINT, LPARAM>> want = {{WM_LBUTTONDOWN, MAKELONG(30, 40)},
                                               {WM_LBUTTONUP, MAKELONG(30, 40)},
                                               {WM_LBUTTONDBLCLK, MAKELONG(30, 40)},
                                               {WM_LBUTTONUP, MAKELONG(30, 40)},
                                               {WM_RBUTTONDOWN, MAKELONG(7, 9)}};
  EXPECT_EQ(view->mouse, want);

  // A window with a vertical scroll bar: 16 pixels of it, the range and position shown.
  view->mouse.clear();
  // Adding WS_VSCROLL to a window that shows its surface gives it a framework scroll bar widget.
  view->ModifyStyle(0, WS_VSCROLL);
  view->SetScrollRange(SB_VERT, 0, 200);
  view->SetScrollPos(SB_VERT, 50);
  Settle();
  auto* bar = w->findChild<QScrollBar*>();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->width(), 16);
  // The bar sits just right of the client area, at x equal to the client width.
  EXPECT_EQ(bar->x(), view->GetClientSize().cx);
  EXPECT_EQ(bar->maximum(), 200);
  EXPECT_EQ(bar->value(), 50);
  // A step down on the bar is sent as WM_VSCROLL with SB_LINEDOWN.
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  // An angle delta of 120 is one notch upwards. The expected list shows it becomes three SB_LINEUP
  // messages.
  QWheelEvent wheel(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(w, &wheel);
  Settle();
  want = {{WM_VSCROLL, SB_LINEDOWN}, {WM_VSCROLL, SB_LINEUP}, {WM_VSCROLL, SB_LINEUP}, {WM_VSCROLL, SB_LINEUP}};
  EXPECT_EQ(view->mouse, want);
}

TEST_F(PresentationTest, ScrollBarsSpanTheClientThroughResizes) {
  QWidget* w = ViewWidget();
  view->ModifyStyle(0, WS_VSCROLL | WS_HSCROLL);
  // A range that includes negative positions; both bars must still lay out along the client edges.
  view->SetScrollRange(SB_VERT, -1800, 2700);
  view->SetScrollRange(SB_HORZ, -1800, 2700);
  Settle();
  // Each bar is 16 pixels thick along one client edge, and the widget covers the window's whole
  // rectangle in its parent, bars included. For example, a 300 by 200 window with a 284 by 184
  // client has its vertical bar at (284, 0, 16, 184).
  auto check = [&](const char* when) {
    QScrollBar* vert = nullptr;
    QScrollBar* horz = nullptr;
    for (QScrollBar* b : w->findChildren<QScrollBar*>())
      (b->orientation() == Qt::Vertical ? vert : horz) = b;
    ASSERT_NE(vert, nullptr) << when;
    ASSERT_NE(horz, nullptr) << when;
    const SIZE c = view->GetClientSize();
    RECT r = view->GetRectInParent();
    EXPECT_EQ(w->size(), QSize(r.width(), r.height())) << when;
    EXPECT_EQ(vert->geometry(), QRect(c.cx, 0, 16, c.cy)) << when;
    EXPECT_EQ(horz->geometry(), QRect(0, c.cy, c.cx, 16)) << when;
  };
  check("first");
  view->MoveWindow(0, 0, 300, 200);
  Settle();
  check("smaller");
  view->MoveWindow(0, 0, 700, 600);
  Settle();
  check("larger");
  // Maximising the frame resizes the view again through the frame's layout rather than by a direct
  // move.
  frame->ShowWindow(SW_SHOWMAXIMIZED);
  Settle();
  check("maximised");
}

TEST_F(PresentationTest, CommonDialogsAnswerThroughTheirChoice) {
  // Colours go both ways, the sixteen custom ones too.
  COLORREF* custom = CColorDialog::GetSavedCustomColors();
  custom[3] = plat::RGB(1, 2, 3);
  // Runs once the colour dialog's modal loop has started. It checks the starting colour and custom
  // slot 3, then sets slot 5 and a new current colour.
  QTimer::singleShot(0, [] {
    auto* d = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->currentColor(), QColor(200, 100, 50));
    EXPECT_EQ(QColorDialog::customColor(3), QColor(1, 2, 3));
    // A custom colour changed in the dialog must be written back to the saved array (checked at
    // slot 5 below).
    QColorDialog::setCustomColor(5, QColor(9, 8, 7));
    d->setCurrentColor(QColor(10, 20, 30));
    d->accept();
  });
  CColorDialog color(plat::RGB(200, 100, 50));
  EXPECT_EQ(color.DoModal(), IDOK);
  EXPECT_EQ(color.GetColor(), plat::RGB(10, 20, 30));
  EXPECT_EQ(custom[5], plat::RGB(9, 8, 7));

  // File filters match in any letter case; the default extension is added.
  QTemporaryDir dir;
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    // The filter's pattern is made case-insensitive by putting each letter into a bracket pair of
    // its two cases.
    EXPECT_EQ(d->nameFilters(), QStringList{"Design (*.[tT]98)"});
    // A name without an extension. Because the default extension is t98, the path comes back with
    // ".t98" added.
    d->selectFile(dir.path() + QString::fromUtf8("/标牌"));
    QMetaObject::invokeMethod(d, "accept");
  });
  CFileDialog save(FALSE, "t98", nullptr, OFN_OVERWRITEPROMPT, "Design|*.t98||");
  EXPECT_EQ(save.DoModal(), IDOK);
  EXPECT_EQ(save.GetPathName(), dir.path().toStdString() + "/标牌.t98");
  // Closing the dialog window counts as Cancel.
  QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
  CFileDialog open(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST, "Design|*.t98||");
  EXPECT_EQ(open.DoModal(), IDCANCEL);

  // The type box shows each filter by its name alone, the patterns matching any case.
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    auto* types = d->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    QStringList shown;
    for (int i = 0; i < types->count(); ++i) shown << types->itemText(i);
    // The type box shows each filter's name only. The first name already contains its own
    // parentheses and is not given the pattern a second time.
    EXPECT_EQ(shown, (QStringList{"Text File (*.TXT;*.)", "PLT File(*.plt)"}));
    // The pattern's parts separated by semicolons become space-separated, and each letter is
    // bracketed with its other case; "*." stays as it is.
    EXPECT_EQ(d->nameFilters().front(), "Text File (*.TXT;*.) (*.[tT][xX][tT] *.)");
    d->selectFile(dir.path() + "/sign.txt");
    QMetaObject::invokeMethod(d, "accept");
  });
  CFileDialog export_(FALSE, nullptr, nullptr, OFN_OVERWRITEPROMPT, "Text File (*.TXT;*.)|*.TXT;*.|PLT File(*.plt)|*.PLT||");
  EXPECT_EQ(export_.DoModal(), IDOK);
  EXPECT_EQ(export_.GetPathName(), dir.path().toStdString() + "/sign.txt");
}

// Records the notifications its controls send.
class ControlsDlg : public CDialog {
 public:
  // One entry per control notification, as control id and notification code.
  std::vector<std::pair<UINT, UINT>> notes;  // id, code
  // A non-zero lParam is the sending control's handle, so menu and accelerator commands are left
  // out of notes. Everything is still passed on to CDialog.
  BOOL OnCommand(WPARAM wp, LPARAM lp) override {
    if (lp) notes.emplace_back(LOWORD(wp), HIWORD(wp));
    return CDialog::OnCommand(wp, lp);
  }
};

TEST_F(PresentationTest, EveryControlKindShowsItsModelAndFeedsUserActions) {
  DialogTemplate t;
  t.caption = "Controls";
  t.style = WS_POPUP | WS_CAPTION;
  t.rect = RECT{0, 0, 400, 300};
  auto item = [](UINT id, CtrlKind k, const char* text, DWORD style, RECT r) { return DlgItemDef(id, k, text, style, r); };
  // One control of each kind. The two radio buttons form a group that starts at 11, so checking
  // one unchecks the other.
  t.items = {item(10, CtrlKind::Button, "&Check", BS_AUTOCHECKBOX, RECT{5, 5, 100, 25}),
             item(11, CtrlKind::Button, "One", BS_AUTORADIOBUTTON | WS_GROUP, RECT{5, 30, 100, 50}),
             item(12, CtrlKind::Button, "Two", BS_AUTORADIOBUTTON, RECT{5, 55, 100, 75}),
             item(13, CtrlKind::Static, "&Name:", 0, RECT{5, 80, 100, 100}),
             item(14, CtrlKind::ComboBox, "", CBS_DROPDOWNLIST, RECT{110, 5, 250, 120}),
             item(15, CtrlKind::ListBox, "", LBS_NOTIFY, RECT{110, 130, 250, 200}),
             item(16, CtrlKind::Slider, "", 0, RECT{260, 5, 390, 30}),
             item(17, CtrlKind::Progress, "", 0, RECT{260, 35, 390, 50}),
             item(18, CtrlKind::TabCtrl, "", 0, RECT{260, 55, 390, 80}),
             item(19, CtrlKind::ListView, "", LVS_REPORT, RECT{260, 85, 390, 200}),
             item(20, CtrlKind::Spin, "", 0, RECT{5, 105, 25, 135})};
  res::SetDialog(300, t);
  ControlsDlg dlg;
  ASSERT_TRUE(dlg.Create(300, frame));
  auto* combo = dlg.Item<CComboBox>(14);
  auto* list = dlg.Item<CListBox>(15);
  ASSERT_TRUE(combo && list);
  // The comma operator adds each string to the combo box and to the list box alike.
  for (const char* s : {"甲", "乙", "丙"}) combo->AddString(s), list->AddString(s);
  combo->SetCurSel(1);
  list->SetCurSel(2);
  dlg.Item<CSliderCtrl>(16)->SetRange(0, 50);
  dlg.Item<CSliderCtrl>(16)->SetPos(20);
  dlg.Item<CProgressCtrl>(17)->SetPos(70);
  dlg.Item<CTabCtrl>(18)->InsertItem(0, "A");
  dlg.Item<CTabCtrl>(18)->InsertItem(1, "B");
  dlg.Item<CTabCtrl>(18)->SetCurSel(1);
  auto* lv = dlg.Item<CListCtrl>(19);
  lv->InsertColumn(0, "Job", LVCFMT_LEFT, 80);
  lv->InsertItem(0, "one.plt");
  // Checks radio One before the first look, so the later click on Two must move the check within
  // the group.
  dlg.CheckDlgButton(11, BST_CHECKED);
  Settle();

  // The host's widget for a control. The Qt control that shows it is a child of that widget.
  auto native = [&](UINT id) { return host->WidgetOf(dlg.GetDlgItem(id)->m_hWnd); };
  auto* qcombo = native(14)->findChild<QComboBox*>();
  auto* qlist = native(15)->findChild<QListWidget*>();
  ASSERT_TRUE(qcombo && qlist);
  EXPECT_EQ(qcombo->count(), 3);
  EXPECT_EQ(qcombo->currentText(), QString::fromUtf8("乙"));
  EXPECT_TRUE(qlist->item(2)->isSelected());
  EXPECT_EQ(native(16)->findChild<QSlider*>()->value(), 20);
  EXPECT_EQ(native(17)->findChild<QProgressBar*>()->value(), 70);
  EXPECT_EQ(native(18)->findChild<QTabBar*>()->currentIndex(), 1);
  EXPECT_EQ(native(19)->findChild<QTreeWidget*>()->topLevelItem(0)->text(0), "one.plt");
  // The & before N marks a mnemonic and is not shown as text.
  EXPECT_EQ(native(13)->findChild<QLabel*>()->text(), "Name:");
  auto* one = native(11)->findChild<QRadioButton*>();
  auto* two = native(12)->findChild<QRadioButton*>();
  EXPECT_TRUE(one->isChecked());

  // The user's actions go through the controls, and their state comes back.
  QTest::mouseClick(native(10)->findChild<QCheckBox*>(), Qt::LeftButton);
  two->click();
  // Emitting activated stands for the user picking item 2. The combo box reports it as a selection
  // change followed by a confirmed selection.
  emit qcombo->activated(2);
  Settle();
  EXPECT_EQ(dlg.IsDlgButtonChecked(10), UINT(BST_CHECKED));
  EXPECT_EQ(dlg.IsDlgButtonChecked(12), UINT(BST_CHECKED));
  EXPECT_EQ(dlg.IsDlgButtonChecked(11), UINT(BST_UNCHECKED));
  EXPECT_FALSE(one->isChecked());
  EXPECT_EQ(combo->GetCurSel(), 2);
  // The radio button losing its check sends nothing, so only the check box, Two and the combo box
  // appear, in the order of the actions.
  std::vector<std::pair<UINT, UINT>> want = {{10, BN_CLICKED}, {12, BN_CLICKED}, {14, CBN_SELCHANGE}, {14, CBN_SELENDOK}};
  EXPECT_EQ(dlg.notes, want);
  dlg.DestroyWindow();
}

// A click on a control while the program's focus is on another control of the window
// (as on Exit after a run): whatever runs between the press and the release (a flush,
// a repaint, a pump turn cut short by a posted message, the program putting its focus
// back), the press and its release reach the same pressed control, and the focus the
// click gave is the program's.
TEST_F(PresentationTest, AClickReachesItsControlWhileTheProgramsFocusIsElsewhere) {
  DialogTemplate t;
  t.caption = "Run";
  // WS_VISIBLE plus ShowWindow. The window is then activated and waited on, so the clicks below go
  // to an active window as a user's would.
  t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
  t.rect = RECT{0, 0, 300, 100};
  t.items = {DlgItemDef(IDCANCEL, CtrlKind::Button, "Exit", WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{200, 60, 290, 90}),
             DlgItemDef(10, CtrlKind::Button, "&Kelvo", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX,
                        RECT{10, 10, 120, 34}),
             DlgItemDef(11, CtrlKind::Button, "&Go", WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{10, 60, 100, 90})};
  res::SetDialog(301, t);
  ControlsDlg dlg;
  ASSERT_TRUE(dlg.Create(301, frame));
  dlg.ShowWindow(SW_SHOW);
  Settle();
  QWidget* top = host->TopOf(dlg.m_hWnd);
  ASSERT_NE(top, nullptr);
  top->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(top));
  CWnd* exit = dlg.GetDlgItem(IDCANCEL);
  auto native = [&](UINT id) { return host->WidgetOf(dlg.GetDlgItem(id)->m_hWnd)->findChild<QAbstractButton*>(); };
  QAbstractButton* exitButton = native(IDCANCEL);
  ASSERT_NE(exitButton, nullptr);

  // A step run between a press and its release that could take the press away from its control.
  // Each case also says where the program's focus should end up.
  struct Between {
    const char* what;
    std::function<void()> before;  // ahead of the press
    std::function<void()> run;     // between the press and the release
    bool focusStaysOnExit;         // the program put its focus back on Exit meanwhile
  };
  // The fourth case puts the program's focus back on Exit in the middle of the click. That focus
  // then stands, instead of the focus the click gave.
  const Between betweens[] = {
      {"a flush", [] {}, [&] { host->Flush(); }, false},
      {"a repaint", [] {}, [&] { host->Repaint(); }, false},
      {"a pump turn cut short by a posted message", [&] { host->Defer(0, [&] { dlg.PostMessage(WM_NULL, 0, 0); }); },
       [&] { host->Poll(); }, false},
      {"the program's focus put back on Exit", [] {},
       [&] {
         Settle();
         exit->SetFocus();
         Settle();
       },
       true},
  };
  // Five rounds of four cases on two controls make forty clicks; repeating catches order-dependent
  // state left by an earlier click.
  for (int round = 0; round < 5; ++round)
    for (const Between& b : betweens)
      for (UINT id : {10u, 11u}) {
        SCOPED_TRACE(std::string(b.what) + (id == 10 ? ", the box" : ", the button") + " round " +
                     std::to_string(round));
        // Every click starts with both the program's focus and Qt's on Exit, as after a finished
        // run.
        exit->SetFocus();
        Settle();
        ASSERT_TRUE(exitButton->hasFocus());
        dlg.notes.clear();
        // The check state before the click, so the box can be expected to flip from it.
        const UINT checked = dlg.IsDlgButtonChecked(10);
        QAbstractButton* button = native(id);
        // The box's own square, the button's middle.
        const QPoint at = button->mapTo(top, id == 10 ? QPoint(6, button->height() / 2) : button->rect().center());
        b.before();
        // Pressing through the window handle makes Qt route the press to the widget under the
        // point, as for real input.
        QTest::mousePress(top->windowHandle(), Qt::LeftButton, {}, at);
        EXPECT_TRUE(button->isDown());
        b.run();
        // The control must still be held down after the step, or the release would not make a
        // click.
        EXPECT_TRUE(button->isDown());
        QTest::mouseRelease(top->windowHandle(), Qt::LeftButton, {}, at);
        Settle();
        if (id == 10) {
          // The check box must have toggled exactly once, and its Qt state must agree with the
          // program's.
          EXPECT_EQ(dlg.IsDlgButtonChecked(10), checked == BST_CHECKED ? UINT(BST_UNCHECKED) : UINT(BST_CHECKED));
          EXPECT_EQ(button->isChecked(), dlg.IsDlgButtonChecked(10) == BST_CHECKED);
        }
        const std::vector<std::pair<UINT, UINT>> want = {{id, BN_CLICKED}};
        // Exactly one BN_CLICKED, from the control that was clicked; none comes from Exit.
        EXPECT_EQ(dlg.notes, want);
        // The program's focus, and Qt's with it.
        CWnd* focus = b.focusStaysOnExit ? exit : dlg.GetDlgItem(id);
        EXPECT_EQ(CWnd::GetFocus(), focus);
        EXPECT_TRUE(native(focus->GetDlgCtrlID())->hasFocus());
      }
  dlg.DestroyWindow();
}

// A control's WS_VSCROLL / WS_HSCROLL are its own to draw (a combo box's drop list,
// a list's or an edit's bars); only a window that shows its surface gets the
// framework's bars.
TEST_F(PresentationTest, NativeControlsShowNoFrameworkScrollBars) {
  DialogTemplate t;
  t.caption = "Bars";
  t.style = WS_POPUP | WS_CAPTION;
  t.rect = RECT{0, 0, 400, 300};
  constexpr DWORD kBoth = WS_VSCROLL | WS_HSCROLL;
  // Controls 30 to 32 draw their own scroll bars. The custom control 33 shows a surface, so it
  // gets the framework's two bars.
  t.items = {DlgItemDef(30, CtrlKind::ComboBox, "", CBS_DROPDOWNLIST | WS_VSCROLL, RECT{5, 5, 150, 200}),
             DlgItemDef(31, CtrlKind::ListBox, "", LBS_NOTIFY | kBoth, RECT{160, 5, 300, 120}),
             DlgItemDef(32, CtrlKind::Edit, "", ES_MULTILINE | kBoth, RECT{160, 130, 300, 200}),
             DlgItemDef(33, CtrlKind::Custom, "", kBoth, RECT{310, 5, 390, 200})};
  res::SetDialog(301, t);
  ControlsDlg dlg;
  ASSERT_TRUE(dlg.Create(301, frame));
  dlg.Item<CComboBox>(30)->AddString("one");
  Settle();
  auto bars = [&](UINT id) {
    // Only direct children count, so the Qt controls' own internal bars are ignored.
    return host->WidgetOf(dlg.GetDlgItem(id)->m_hWnd)->findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly);
  };
  for (UINT id : {30u, 31u, 32u}) EXPECT_TRUE(bars(id).isEmpty()) << id;
  EXPECT_EQ(bars(33).size(), 2);
  dlg.DestroyWindow();
}

// Records the scroll codes its scroll bar controls send and moves them as asked.
class ScrollDlg : public CDialog {
 public:
  // One entry per WM_HSCROLL, as scroll code and thumb position.
  std::vector<std::pair<UINT, UINT>> codes;  // code, position
  // A scroll bar control does not move by itself: the owner moves it. One step right adds 1, and a
  // thumb release jumps to the position given.
  void OnHScroll(UINT code, UINT pos, CWnd* bar) override {
    codes.emplace_back(code, pos);
    auto* s = dynamic_cast<CScrollBar*>(bar);
    if (s && code == SB_LINERIGHT) s->SetScrollPos(s->GetScrollPos() + 1);
    if (s && code == SB_THUMBPOSITION) s->SetScrollPos(int(pos));
  }
};

TEST_F(PresentationTest, ScrollBarControlShowsItsRangeAndSendsTheUsersScrolls) {
  DialogTemplate t;
  t.caption = "Scroll";
  t.style = WS_POPUP | WS_CAPTION;
  t.rect = RECT{0, 0, 300, 100};
  t.items = {DlgItemDef(40, CtrlKind::ScrollBar, "", SBS_HORZ, RECT{10, 10, 250, 26})};
  res::SetDialog(302, t);
  ScrollDlg dlg;
  ASSERT_TRUE(dlg.Create(302, frame));
  auto* bar = dlg.Item<CScrollBar>(40);
  bar->SetScrollRange(0, 300);
  bar->SetScrollPos(120);
  Settle();
  auto* q = host->WidgetOf(bar->m_hWnd)->findChild<QScrollBar*>();
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->orientation(), Qt::Horizontal);
  EXPECT_EQ(q->minimum(), 0);
  EXPECT_EQ(q->maximum(), 300);
  EXPECT_EQ(q->value(), 120);

  // A step right arrives as SB_LINERIGHT. The owner adds one, giving 120 to 121, and the Qt bar
  // shows the new value.
  q->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  Settle();
  EXPECT_EQ(bar->GetScrollPos(), 121);
  EXPECT_EQ(q->value(), 121);
  // Pressing the slider, moving it to 250 and releasing it is a thumb drag. Its end arrives as
  // SB_THUMBPOSITION with 250.
  q->setSliderDown(true);
  q->setSliderPosition(250);
  q->setSliderDown(false);
  Settle();
  EXPECT_EQ(bar->GetScrollPos(), 250);
  EXPECT_EQ(q->value(), 250);
  // Tracking messages may come between the step and the drag, so only the first two and the last
  // two codes are checked.
  ASSERT_GE(dlg.codes.size(), 4u);
  EXPECT_EQ(dlg.codes[0], std::make_pair(UINT(SB_LINERIGHT), 0u));
  EXPECT_EQ(dlg.codes[1], std::make_pair(UINT(SB_ENDSCROLL), 0u));
  EXPECT_EQ(dlg.codes[dlg.codes.size() - 2], std::make_pair(UINT(SB_THUMBPOSITION), 250u));
  EXPECT_EQ(dlg.codes.back(), std::make_pair(UINT(SB_ENDSCROLL), 0u));
  dlg.DestroyWindow();
}

// The texts of a dialog's labels, check boxes, radio buttons and buttons that its
// controls cut off, with the room they have.
std::vector<std::string> CutTexts(pres::Host& host, CDialog& dlg) {
  std::vector<std::string> cut;
  for (CWnd* c : dlg.Children()) {
    QWidget* w = host.WidgetOf(c->m_hWnd);
    if (!w || !c->IsWindowVisible()) continue;
    const QSize room = w->size();
    auto note = [&](const QString& text, int need) {
      cut.push_back(text.toStdString() + ": " + std::to_string(need) + " > " + std::to_string(room.width()));
    };
    if (auto* l = w->findChild<QLabel*>(); l && !l->text().isEmpty()) {
      const int need = l->fontMetrics().horizontalAdvance(l->text());
      // A wrapped label shows whole when its lines fit its height.
      if (need > room.width() && (!l->wordWrap() || l->heightForWidth(room.width()) > room.height())) note(l->text(), need);
    } else if (auto* b = w->findChild<QAbstractButton*>(); b && !b->text().isEmpty() && !w->findChild<QGroupBox*>()) {
      // For example, a check box whose text is 60 pixels wide needs 80, and a 75-pixel control is
      // noted as "...: 80 > 75".
      const int indicator = qobject_cast<QPushButton*>(b) ? 8 : 20;
      const int need = b->fontMetrics().horizontalAdvance(b->text().remove('&')) + indicator;
      if (need > room.width()) note(b->text(), need);
    }
  }
  return cut;
}

// The engraving, scanning and tracing dialogs show every label whole.
TEST_F(PresentationTest, ImageAndEngravingDialogsShowTheirLabelsWhole) {
  // Holds the ini files the engraving origin dialog is given, so nothing outside the temporary
  // folder is written.
  QTemporaryDir dir;
  appres::RegisterAppResources();
  RegisterImageVectorDialogs();
  CPortSettingDlg port;                                                    // registers 299
  CCarveOriginDlg origin(nullptr, dir.path().toStdString() + "/Carves.INI",  // registers 309
                         dir.path().toStdString() + "/Port.INI");
  // Each dialog is created, shown and pumped so Qt has laid out its controls before the texts are
  // measured.
  for (UINT id : {UINT(ivdlg::IDD_IMAGE_VECTOR), UINT(ivdlg::IDD_VECTOR_SET), UINT(ivdlg::IDD_VECTOR_SET_ALL),
                  UINT(portid::IDD_PORT_SETTING), UINT(carveid::IDD_CARVE_ORIGIN), UINT(appid::IDD_SCAN)}) {
    CDialog dlg;
    ASSERT_TRUE(dlg.Create(id, frame)) << id;
    dlg.ShowWindow(SW_SHOW);
    Settle();
    // An empty list means no label or button in the dialog cuts its text.
    EXPECT_EQ(CutTexts(*host, dlg), std::vector<std::string>{}) << id;
    dlg.DestroyWindow();
  }
}

// Accepts every label edit of its list and records the texts.
class LabelDlg : public CDialog {
 public:
  // The texts of the finished label edits, in order. An edit ended without text is recorded as
  // empty.
  std::vector<std::string> ends;
  // Setting *result to 1 accepts the edit, so the list keeps the new label. Every notification is
  // answered TRUE.
  BOOL OnNotify(WPARAM, LPARAM lp, LRESULT* result) override {
    auto* hdr = reinterpret_cast<NMHDR*>(lp);
    if (hdr->code == LVN_ENDLABELEDIT) {
      auto* info = reinterpret_cast<NMLVDISPINFO*>(hdr);
      ends.push_back(info->item.pszText ? info->item.pszText : "");
      *result = 1;
    }
    return TRUE;
  }
};

TEST_F(PresentationTest, ListLabelsAreEditedInPlace) {
  DialogTemplate t;
  t.caption = "Labels";
  t.style = WS_POPUP | WS_CAPTION;
  t.rect = RECT{0, 0, 300, 200};
  // LVS_EDITLABELS makes the first column's cells editable in place.
  t.items = {DlgItemDef(19, CtrlKind::ListView, "", LVS_REPORT | LVS_EDITLABELS, RECT{5, 5, 290, 190})};
  res::SetDialog(304, t);
  LabelDlg dlg;
  ASSERT_TRUE(dlg.Create(304, frame));
  auto* lv = dlg.Item<CListCtrl>(19);
  lv->InsertColumn(0, "Path", LVCFMT_LEFT, 150);
  lv->InsertColumn(1, "Kind", LVCFMT_LEFT, 100);
  lv->InsertItem(0, "/old/");
  lv->SetItemText(0, 1, "fixed");
  Settle();
  auto* tree = host->WidgetOf(lv->m_hWnd)->findChild<QTreeWidget*>();
  ASSERT_NE(tree, nullptr);
  QTreeWidgetItem* row = tree->topLevelItem(0);
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->flags() & Qt::ItemIsEditable);
  // Setting the cell's text stands for the user finishing an edit. It must come back as
  // LVN_ENDLABELEDIT with that text.
  row->setText(0, QString::fromUtf8("/新/"));
  Settle();
  EXPECT_EQ(dlg.ends, std::vector<std::string>{"/新/"});
  EXPECT_EQ(lv->GetItemText(0, 0), "/新/");
  // Only the label, which is the first column, changes; the second column keeps its text.
  EXPECT_EQ(lv->GetItemText(0, 1), "fixed");
  dlg.DestroyWindow();
}

// The child frame class the multi-document template creates for each document.
class TestChild : public CMDIChildWnd {
  FW_DECLARE_DYNCREATE(TestChild)
};
FW_IMPLEMENT_DYNCREATE(TestChild, CMDIChildWnd)

// A multi-document main window, shown, with one document template whose
// views are of `viewClass`; no window when the frame does not load.
struct MdiWindow {
  CMultiDocTemplate* tmpl = nullptr;
  CMDIFrameWnd* mdi = nullptr;
};
// Ids 2 and 3 stay clear of the fixture's IDR_TEST. The template is handed to the application, and
// the main window becomes the application's main window before it is shown.
MdiWindow OpenMdiWindow(CWinApp& app, const CRuntimeClass* viewClass, int show) {
  constexpr UINT IDR_MDI = 2, IDR_DOC = 3;
  res::SetString(IDR_MDI, "Main");
  res::SetMenu(IDR_MDI, {MenuItemDef("&File", {MenuItemDef("&New", ID_FILE_NEW)})});
  res::SetString(IDR_DOC, "Doc\nDoc\nDoc");
  res::SetMenu(IDR_DOC, {MenuItemDef("&File", {MenuItemDef("&Close", ID_FILE_CLOSE)})});
  MdiWindow w;
  w.tmpl = new CMultiDocTemplate(IDR_DOC, FW_RUNTIME_CLASS(TestDoc), FW_RUNTIME_CLASS(TestChild), viewClass);
  app.AddDocTemplate(w.tmpl);
  auto* mdi = new CMDIFrameWnd;
  // On a failed load the template is still registered, but no main window is returned.
  if (!mdi->LoadFrame(IDR_MDI)) return w;
  w.mdi = mdi;
  app.m_pMainWnd = mdi;
  mdi->ShowWindow(show);
  return w;
}

TEST_F(PresentationTest, MaximisedDocumentWindowsMenuRestoresAndCloses) {
  // Plain names, which lambdas can take.
  const MdiWindow opened = OpenMdiWindow(app, FW_RUNTIME_CLASS(TestView), SW_SHOW);
  CMultiDocTemplate* tmpl = opened.tmpl;
  CMDIFrameWnd* mdi = opened.mdi;
  ASSERT_NE(mdi, nullptr);
  // Settles and then searches the first menu of the main window's bar. With a child maximised, the
  // test expects that menu to hold the child's Restore and Close.
  auto systemItem = [&](const QString& text) -> QAction* {
    Settle();
    QMenuBar* bar = host->TopOf(mdi->m_hWnd)->findChild<QMenuBar*>();
    if (!bar || bar->actions().isEmpty() || !bar->actions().front()->menu()) return nullptr;
    for (QAction* a : bar->actions().front()->menu()->actions())
      if (a->text() == text) return a;
    return nullptr;
  };

  // A null path opens a new, untitled document in a new child window.
  ASSERT_NE(tmpl->OpenDocumentFile(nullptr), nullptr);
  mdi->MDIGetActive()->MDIMaximize();
  QAction* restore = systemItem("&Restore");
  ASSERT_NE(restore, nullptr);
  // Restore from that menu must un-maximise the child.
  restore->trigger();
  Settle();
  EXPECT_FALSE(mdi->MDIGetActive()->IsZoomed());

  mdi->MDIGetActive()->MDIMaximize();
  QAction* close = systemItem("&Close\tCtrl+F4");
  ASSERT_NE(close, nullptr);
  // Close from that menu must close the child and its document, leaving no active child and no
  // open documents.
  close->trigger();
  Settle();
  EXPECT_EQ(mdi->MDIGetActive(), nullptr);
  EXPECT_EQ(tmpl->GetOpenDocumentCount(), 0);
}

// Paints each item of its owner-drawn list in a colour of its own.
class SwatchDlg : public ControlsDlg {
 public:
  // Red is 40 times the item index, so item 1 is RGB(40, 100, 200) and item 2 is RGB(80, 100,
  // 200). BYTE keeps only the low 8 bits, so item 7's 280 shows as 24.
  void OnDrawItem(int, DRAWITEMSTRUCT* dis) override {
    dis->hDC->FillSolidRect(dis->rcItem, plat::RGB(BYTE(40 * dis->itemID), 100, 200));
  }
};

// A view with both scroll bars that asks to be maximised, as the design view does.
class ScrolledView : public TestView {
  // Created through the template by runtime class, like TestView.
  FW_DECLARE_DYNCREATE(ScrolledView)

 public:
  // Ignores the given rectangle when there is a main window, using that window's client area
  // instead. It adds maximise and both scroll bars to the style.
  BOOL Create(const std::string& cls, const std::string& title, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              void* param) override {
    RECT r = rect;
    if (CWnd* main = AfxGetMainWnd()) main->GetClientRect(&r);
    return TestView::Create(cls, title, style | WS_MAXIMIZE | WS_VSCROLL | WS_HSCROLL, r, parent, id, param);
  }
};
FW_IMPLEMENT_DYNCREATE(ScrolledView, TestView)

TEST_F(PresentationTest, ScrollBarsOfAMaximisedDocumentViewSpanItsClient) {
  // Plain names, which lambdas can take.
  const MdiWindow opened = OpenMdiWindow(app, FW_RUNTIME_CLASS(ScrolledView), SW_SHOWMAXIMIZED);
  // Copied out of the struct because lambdas cannot capture structured bindings.
  CMultiDocTemplate* tmpl = opened.tmpl;
  CMDIFrameWnd* mdi = opened.mdi;
  ASSERT_NE(mdi, nullptr);
  Settle();
  ASSERT_NE(tmpl->OpenDocumentFile(nullptr), nullptr);
  mdi->MDIGetActive()->MDIMaximize();
  Settle();
  CView* v = mdi->MDIGetActive()->GetActiveView();
  ASSERT_NE(v, nullptr);
  // Only the vertical range is set. The bar must still span the client of a view inside a
  // maximised child.
  v->SetScrollRange(SB_VERT, -1800, 2700);
  Settle();
  QWidget* w = host->WidgetOf(v->m_hWnd);
  ASSERT_NE(w, nullptr);
  QScrollBar* vert = nullptr;
  for (QScrollBar* b : w->findChildren<QScrollBar*>())
    if (b->orientation() == Qt::Vertical) vert = b;
  ASSERT_NE(vert, nullptr);
  const SIZE c = v->GetClientSize();
  const RECT r = v->GetRectInParent();
  EXPECT_EQ(w->size(), QSize(r.width(), r.height()));
  // 16 pixels wide, beside the client and as tall as it.
  EXPECT_EQ(vert->geometry(), QRect(c.cx, 0, 16, c.cy));
  EXPECT_TRUE(vert->isVisible());
  // The child fills the MDI client.
  RECT mc;
  mdi->GetMDIClient()->GetClientRect(&mc);
  // The view's height reaches the MDI client's bottom, so the maximised child fills it.
  EXPECT_EQ(r.height(), mc.bottom) << r.top;
}

TEST_F(PresentationTest, OwnerDrawnListsShowWhatTheirOwnerDrew) {
  DialogTemplate t;
  t.caption = "Swatches";
  t.style = WS_POPUP | WS_CAPTION;
  t.rect = RECT{0, 0, 200, 200};
  // LBS_OWNERDRAWFIXED leaves each row's drawing to the dialog's OnDrawItem.
  t.items = {DlgItemDef(30, CtrlKind::ListBox, "", LBS_NOTIFY | LBS_OWNERDRAWFIXED, RECT{10, 10, 110, 150})};
  res::SetDialog(301, t);
  SwatchDlg dlg;
  ASSERT_TRUE(dlg.Create(301, frame));
  auto* list = dlg.Item<CListBox>(30);
  for (int i = 0; i < 4; ++i) list->AddString("");
  Settle();
  QWidget* w = host->WidgetOf(list->m_hWnd);
  RECT row;
  list->GetItemRect(2, &row);
  // Row 2 is item 2, which SwatchDlg paints RGB(80, 100, 200). One pixel below the row's top is
  // inside it.
  EXPECT_EQ(list->GetSurface().surface().GetPixel(5, row.top + 1), plat::RGB(80, 100, 200));
  ExpectSameAsSurface(w, list);
  // A click on row 2 of the drawn picture must select item 2 and notify the owner.
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(5, row.top + 1));
  Settle();
  EXPECT_EQ(list->GetCurSel(), 2);
  ASSERT_FALSE(dlg.notes.empty());
  EXPECT_EQ(dlg.notes.back(), std::make_pair(30u, LBN_SELCHANGE));
  dlg.DestroyWindow();
}

// Shows a bordered sample popup beside its combo box while the list is dropped.
class SampleSwatchDlg : public SwatchDlg {
 public:
  // The bordered popup shown beside the combo box while its list is open.
  CDialog sample;
  // On a drop it creates the popup once (until then m_hWnd is null), places it at (300, 40)
  // without resizing or activating it, and shows it without taking activation, so the combo box's
  // list stays open. The command is then passed on, so the note is still recorded.
  BOOL OnCommand(WPARAM wp, LPARAM lp) override {
    if (HIWORD(wp) == CBN_DROPDOWN) {
      if (!sample.m_hWnd) sample.Create(303, this);
      sample.SetWindowPos(nullptr, 300, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      sample.ShowWindow(SW_SHOWNOACTIVATE);
    }
    return SwatchDlg::OnCommand(wp, lp);
  }
};

// A combo box its owner draws: shut, it shows the owner's picture of the selection;
// a click drops the list of pictures without choosing (a popup the owner shows then
// leaves it open); a pick in the list selects.
TEST_F(PresentationTest, OwnerDrawnComboShowsItsSelectionAndPicksFromItsList) {
  // A borderless-caption popup of 120 by 40 with no controls, used for the sample.
  res::SetDialog(303, DialogTemplate{"", WS_POPUP | WS_BORDER, RECT{0, 0, 120, 40}, {}});
  DialogTemplate t;
  t.caption = "Swatches";
  t.style = WS_POPUP | WS_CAPTION;
  t.rect = RECT{0, 0, 200, 200};
  t.items = {DlgItemDef(31, CtrlKind::ComboBox, "", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                        RECT{10, 10, 160, 150})};
  res::SetDialog(302, t);
  SampleSwatchDlg dlg;
  ASSERT_TRUE(dlg.Create(302, frame));
  auto* combo = dlg.Item<CComboBox>(31);
  for (const char* s : {"a", "b", "c"}) combo->AddString(s);
  // Item 1 is selected, which SwatchDlg paints with red 40.
  combo->SetCurSel(1);
  Settle();
  QWidget* w = host->WidgetOf(combo->m_hWnd);
  auto* qcombo = w->findChild<QComboBox*>();
  ASSERT_NE(qcombo, nullptr);
  // A pixel a third across and half down, inside the drawn selection and away from the drop arrow.
  auto shut = [&] {
    QImage img = qcombo->grab().toImage();
    return img.pixel(img.width() / 3, img.height() / 2) & 0xFFFFFF;
  };
  EXPECT_EQ(shut(), qRgb(40, 100, 200) & 0xFFFFFF);

  // A click on a shut box drops the list without changing the selection.
  QTest::mouseClick(qcombo, Qt::LeftButton, Qt::NoModifier, QPoint(qcombo->width() / 3, qcombo->height() / 2));
  Settle();
  QAbstractItemView* list = qcombo->view();
  ASSERT_TRUE(list->isVisible());
  EXPECT_TRUE(combo->GetDroppedState());
  EXPECT_EQ(combo->GetCurSel(), 1);
  // True when the combo box sent the given notification at any point since the dialog was created.
  auto has = [&](UINT code) {
    return std::find(dlg.notes.begin(), dlg.notes.end(), std::make_pair(31u, code)) != dlg.notes.end();
  };
  EXPECT_TRUE(has(CBN_DROPDOWN));
  EXPECT_FALSE(has(CBN_SELCHANGE));
  QWidget* sample = host->TopOf(dlg.sample.m_hWnd);
  ASSERT_NE(sample, nullptr);
  EXPECT_TRUE(sample->isVisible());
  // A popup with a border and no caption shows without the window manager's frame.
  EXPECT_TRUE(sample->windowFlags() & Qt::FramelessWindowHint);
  QRect row = list->visualRect(list->model()->index(2, 0));
  ASSERT_TRUE(row.isValid());
  QImage items = list->viewport()->grab().toImage();
  // The list's row 2 shows the owner's picture of item 2, red 80.
  EXPECT_EQ(items.pixel(row.center()) & 0xFFFFFF, qRgb(80, 100, 200) & 0xFFFFFF);

  // The list takes no release within a double-click time of its opening.
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  // Moving there first lets the list track the row under the mouse before the click.
  QTest::mouseMove(list->viewport(), row.center());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
  Settle();
  EXPECT_FALSE(list->isVisible());
  EXPECT_EQ(combo->GetCurSel(), 2);
  EXPECT_TRUE(has(CBN_SELCHANGE));
  EXPECT_TRUE(has(CBN_CLOSEUP));
  EXPECT_FALSE(combo->GetDroppedState());
  // The shut box now shows the new selection's picture, red 80.
  EXPECT_EQ(shut(), qRgb(80, 100, 200) & 0xFFFFFF);
  dlg.sample.DestroyWindow();
  dlg.DestroyWindow();
}

TEST_F(PresentationTest, InputForADestroyedWindowIsDropped) {
  QWidget* w = ViewWidget();
  // No Settle runs, so the click stays queued in the host as deferred actions for the view's
  // window.
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  // The click's actions are still waiting.
  EXPECT_GT(host->DeferredCount(), 0u);
  // Destroys the frame with its view while their input is still queued.
  frame->DestroyWindow();
  EXPECT_FALSE(host->RunDeferred());  // each action finds its window gone
  EXPECT_EQ(host->DeferredCount(), 0u);
  // Destroying the main window also clears the application's main window.
  EXPECT_EQ(AfxGetMainWnd(), nullptr);
}

// A pane sized for its widest text shows such a text whole: were it cut, two texts
// that differ only in their last character would look the same.
TEST_F(PresentationTest, StatusPanesShowTheirWidestTextWhole) {
  res::SetString(0x7101, "Width");
  res::SetString(0x7102, "Mouse");
  // The first pane is the stretching separator. The other two are sized by their widest texts.
  static const UINT ids[] = {ID_SEPARATOR, 0x7101, 0x7102};
  CStatusBar bar;
  ASSERT_TRUE(bar.Create(frame));
  ASSERT_TRUE(bar.SetIndicators(ids, 3));
  // The widest texts fix the pane widths. Every text tried later is at most as long as these.
  bar.SetPaneWidestText(1, "W: 99999.9");
  bar.SetPaneWidestText(2, "M: -9999.9,-9999.9");
  // Lays the frame out again so the new bar takes its place.
  frame->RecalcLayout();
  Settle();
  QWidget* w = host->WidgetOf(bar.m_hWnd);
  ASSERT_NE(w, nullptr);
  // Sets the pane's text and grabs the whole bar after the repaint.
  auto shot = [&](int pane, const char* text) {
    bar.SetPaneText(pane, text);
    Settle();
    return w->grab().toImage();
  };
  struct Case {
    int pane;
    const char* a;
    const char* b;
  };
  // Each pair differs only in its last character. If a pane cut its text, the two pictures would
  // be equal.
  const Case cases[] = {
      {1, "W: 1234.5", "W: 1234.6"},
      {1, "W: 12345.5", "W: 12345.6"},
      {2, "M: -1234.5,-1234.5", "M: -1234.5,-1234.6"},
  };
  for (const Case& c : cases) EXPECT_NE(shot(c.pane, c.a), shot(c.pane, c.b)) << c.a;
}

// A bar's pictures come from the strip drawn for the screen: at a device pixel
// ratio of 2 the 2x strip, pixel for pixel (a fine checker no enlarged 1x picture
// can show), else the 1x one. The ratio-2 case runs as its own test program run
// under QT_SCALE_FACTOR=2.
TEST_F(PresentationTest, ToolBarPicturesFollowThePixelRatio) {
  constexpr UINT IDT_PICTURES = 300;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The 2x strip sits beside the 1x one, with "@2x" before the extension.
  const QString one = dir.path() + "/bar.bmp", two = dir.path() + "/bar@2x.bmp";
  // The 1x strip holds two 16 by 15 pictures, red and blue. The 2x strip is twice as large in both
  // directions.
  QImage plain(32, 15, QImage::Format_RGB32), fine(64, 30, QImage::Format_RGB32);
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 32; ++x) plain.setPixel(x, y, x < 16 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 64; ++x)
      fine.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : x < 32 ? qRgb(0, 160, 0) : qRgb(0, 0, 0));
  ASSERT_TRUE(plain.save(one, "BMP"));
  ASSERT_TRUE(fine.save(two, "BMP"));
  ToolBarDef def;
  // The 0 in the middle is a separator, so the buttons are items 0 and 2, and item 2 (ID_GREY) is
  // the greyed one.
  def.ids = {ID_IN_FRAME, 0, ID_GREY};
  res::SetToolBar(IDT_PICTURES, def);
  res::SetBitmap(IDT_PICTURES, one.toStdString());

  // The loader: the 2x strip above ratio 1, carrying its ratio.
  for (qreal ratio : {1.0, 1.5, 2.0}) {
    QImage img = pres::LoadBitmap(IDT_PICTURES, ratio);
    // Ratios above 1, 1.5 included, get the 2x strip, which carries a device pixel ratio of 2 so
    // its logical size matches the 1x strip.
    const int scale = ratio > 1.0 ? 2 : 1;
    EXPECT_EQ(img.size(), QSize(32 * scale, 15 * scale)) << ratio;
    EXPECT_EQ(img.devicePixelRatio(), qreal(scale)) << ratio;
  }

  CToolBar bar;
  ASSERT_TRUE(bar.CreateEx(frame, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP));
  ASSERT_TRUE(bar.LoadToolBar(IDT_PICTURES));
  frame->RecalcLayout();
  Settle();
  QWidget* w = host->WidgetOf(bar.m_hWnd);
  ASSERT_NE(w, nullptr);
  const qreal ratio = w->devicePixelRatioF();
  // When run with the scale factor of 2, the widget must really have a ratio of 2, or the dense
  // case would never be tested.
  if (qEnvironmentVariable("QT_SCALE_FACTOR") == "2") {
    ASSERT_EQ(ratio, 2.0);
  }
  const bool dense = ratio > 1.0;
  const QImage shot = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The enabled and the greyed button: neighbouring device pixels of the middle
  // of the picture differ only where the 2x strip is drawn.
  for (int i : {0, 2}) {
    SCOPED_TRACE(i);
    RECT r;
    bar.GetItemRect(i, &r);
    // The centre of the button, converted from logical to device pixels.
    const QPoint mid(int((r.left + r.right) / 2 * ratio), int((r.top + r.bottom) / 2 * ratio));
    int differ = 0, same = 0;
    // Compares each pixel of an 8 by 8 square with its right neighbour, 64 pairs in all. The 2x
    // checker differs in every pair, while a 1x picture scaled up gives equal neighbours.
    for (int y = -4; y < 4; ++y)
      for (int x = -4; x < 4; ++x)
        (shot.pixel(mid + QPoint(x, y)) != shot.pixel(mid + QPoint(x + 1, y)) ? differ : same)++;
    if (dense) {
      EXPECT_EQ(same, 0);
    } else {
      EXPECT_EQ(differ, 0);
    }
  }
  // The centre of the first button: red from the 1x strip, or green or white from the 2x checker,
  // depending on which checker cell the centre falls in.
  const QRgb first = [&] {
    RECT r;
    bar.GetItemRect(0, &r);
    return shot.pixel(int((r.left + r.right) / 2 * ratio), int((r.top + r.bottom) / 2 * ratio));
  }();
  if (!dense) {
    EXPECT_EQ(first & 0xFFFFFF, 0xFF0000u);
  } else {
    EXPECT_TRUE((first & 0xFFFFFF) == 0x00A000u || (first & 0xFFFFFF) == 0xFFFFFFu) << std::hex << first;
  }

  // Without a 2x strip a dense screen shows the 1x one.
  ASSERT_TRUE(QFile::remove(two));
  QImage img = pres::LoadBitmap(IDT_PICTURES, 2.0);
  EXPECT_EQ(img.size(), QSize(32, 15));
  EXPECT_EQ(img.devicePixelRatio(), 1.0);
}

// Push buttons, boxes and radio buttons with a bitmap show it before their text:
// the 2x picture where pixels are dense, at the picture's own size either way.
TEST_F(PresentationTest, ButtonPicturesFollowThePixelRatio) {
  // The bitmap and the dialog share the number 305. They are stored in different tables.
  constexpr UINT IDB_BUTTON = 305, IDD_BUTTONS = 305;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // One solid colour each, so the shown picture's centre tells which file was used.
  QImage plain(24, 16, QImage::Format_RGB32), fine(48, 32, QImage::Format_RGB32);
  plain.fill(qRgb(255, 0, 0));
  fine.fill(qRgb(0, 160, 0));
  ASSERT_TRUE(plain.save(dir.path() + "/button.bmp", "BMP"));
  ASSERT_TRUE(fine.save(dir.path() + "/button@2x.bmp", "BMP"));
  res::SetBitmap(IDB_BUTTON, (dir.path() + "/button.bmp").toStdString());
  DialogTemplate t;
  t.caption = "Pictures";
  t.style = WS_POPUP | WS_CAPTION;
  t.rect = RECT{0, 0, 200, 100};
  t.items = {DlgItemDef(10, CtrlKind::Button, "Push", BS_PUSHBUTTON, RECT{5, 5, 120, 30}),
             DlgItemDef(11, CtrlKind::Button, "Box", BS_AUTOCHECKBOX, RECT{5, 35, 120, 60}),
             DlgItemDef(12, CtrlKind::Button, "Radio", BS_AUTORADIOBUTTON, RECT{5, 65, 120, 90})};
  res::SetDialog(IDD_BUTTONS, t);
  CDialog dlg;
  ASSERT_TRUE(dlg.Create(IDD_BUTTONS, frame));
  for (UINT id : {10u, 11u, 12u}) dlg.Item<CButton>(id)->SetBitmap(IDB_BUTTON);
  Settle();
  for (UINT id : {10u, 11u, 12u}) {
    SCOPED_TRACE(id);
    auto* b = host->WidgetOf(dlg.GetDlgItem(id)->m_hWnd)->findChild<QAbstractButton*>();
    ASSERT_NE(b, nullptr);
    const qreal ratio = b->devicePixelRatioF();
    if (qEnvironmentVariable("QT_SCALE_FACTOR") == "2") {
      ASSERT_EQ(ratio, 2.0);
    }
    const int scale = ratio > 1.0 ? 2 : 1;
    ASSERT_FALSE(b->icon().isNull());
    // The icon size stays the 1x picture's 24 by 16 in logical pixels, whatever the ratio.
    EXPECT_EQ(b->iconSize(), QSize(24, 16));
    // Asking for the icon at the widget's ratio gives 48 by 32 device pixels from the 2x file when
    // dense, and 24 by 16 otherwise.
    const QImage shown = b->icon().pixmap(b->iconSize(), ratio).toImage();
    EXPECT_EQ(shown.size(), QSize(24 * scale, 16 * scale));
    EXPECT_EQ(shown.pixel(shown.width() / 2, shown.height() / 2) & 0xFFFFFF, scale == 2 ? 0x00A000u : 0xFF0000u);
  }
  // Taking the bitmap away takes the picture away.
  dlg.Item<CButton>(11)->SetBitmap(0);
  Settle();
  EXPECT_TRUE(host->WidgetOf(dlg.GetDlgItem(11)->m_hWnd)->findChild<QAbstractButton*>()->icon().isNull());
  dlg.DestroyWindow();
}

namespace {
// Draws each combo item's text, and notes the pixel ratio it was given to draw at.
class NamesDialog : public CDialog {
 public:
  // Skips calls without a DC. Each call records the DC's pixel ratio and draws the item's text two
  // pixels in and one down on a transparent background.
  void OnDrawItem(int, DRAWITEMSTRUCT* dis) override {
    if (!dis || !dis->hDC) return;
    ratios.push_back(dis->hDC->GetPixelRatio());
    auto* combo = Item<CComboBox>(10);
    const std::string text = combo ? combo->GetLBText(int(dis->itemID)) : std::string();
    dis->hDC->SetBkMode(plat::TRANSPARENT);
    plat::TextOut(dis->hDC, dis->rcItem.left + 2, dis->rcItem.top + 1, text);
  }
  // One entry per item drawn.
  std::vector<double> ratios;
};
}  // namespace

// An owner-drawn combo box (the text bar's face box) has its owner draw the items
// at the screen's pixel ratio, and shows that picture.
TEST_F(PresentationTest, OwnerDrawnComboItemsAreDrawnAtThePixelRatio) {
  constexpr UINT IDD_NAMES = 306;
  DialogTemplate t;
  t.caption = "Names";
  t.style = WS_POPUP | WS_CAPTION;
  t.rect = RECT{0, 0, 240, 120};
  t.items = {DlgItemDef(10, CtrlKind::ComboBox, "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                        RECT{5, 5, 200, 200})};
  res::SetDialog(IDD_NAMES, t);
  NamesDialog dlg;
  ASSERT_TRUE(dlg.Create(IDD_NAMES, frame));
  auto* combo = dlg.Item<CComboBox>(10);
  ASSERT_NE(combo, nullptr);
  // Height 18 for the items of the fixed owner-drawn list.
  combo->SetItemHeight(0, 18);
  combo->AddString("DejaVu Sans");
  combo->AddString("DejaVu Serif");
  combo->SetCurSel(0);
  dlg.ShowWindow(SW_SHOW);
  Settle();
  QComboBox* box = host->WidgetOf(combo->m_hWnd)->findChild<QComboBox*>();
  ASSERT_NE(box, nullptr);
  const qreal ratio = box->devicePixelRatioF();
  if (qEnvironmentVariable("QT_SCALE_FACTOR") == "2") {
    ASSERT_EQ(ratio, 2.0);
  }
  ASSERT_FALSE(dlg.ratios.empty());
  // Every draw must have been made at the widget's ratio, so the picture is not scaled afterwards.
  for (double r : dlg.ratios) EXPECT_EQ(r, ratio);
  // The name shows in the closed box.
  const QImage shown = box->grab().toImage();
  // Counts dark pixels in the left half of the shut box, where the selected name is drawn. More
  // than 20 means text is visible.
  int ink = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width() / 2; ++x) ink += qGray(shown.pixel(x, y)) < 80;
  EXPECT_GT(ink, 20);
  dlg.DestroyWindow();
}

// A common dialog shows one window, the host's dialog, modal over its owner; the
// framework's window standing for it never shows.
TEST_F(PresentationTest, CommonDialogsShowOnlyTheirOwnWindow) {
  QWidget* mainTop = host->TopOf(frame->m_hWnd);
  ASSERT_NE(mainTop, nullptr);
  ASSERT_TRUE(mainTop->isVisible());
  struct Case {
    const char* what;
    std::function<int()> run;
    const char* qtClass;
  };
  // Each case runs one common dialog. The timer below cancels it, so each is expected to return
  // IDCANCEL.
  const Case cases[] = {
      {"open", [] { CFileDialog d(TRUE, "t98", nullptr, OFN_FILEMUSTEXIST, "Designs|*.t98||"); return d.DoModal(); },
       "QFileDialog"},
      {"save as", [] { CFileDialog d(FALSE, "t98", "x.t98", OFN_OVERWRITEPROMPT, "Designs|*.t98||"); return d.DoModal(); },
       "QFileDialog"},
      {"colour", [] { CColorDialog d(plat::RGB(1, 2, 3)); return d.DoModal(); }, "QColorDialog"},
      {"print setup", [] { CPrintDialog d(TRUE); return d.DoModal(); }, "QPageSetupDialog"},
      {"print", [] { CPrintDialog d(FALSE); return d.DoModal(); }, "QPrintDialog"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // What shows while the dialog runs; the dialog is closed whatever it finds.
    std::string modalClass = "(none)", titles;
    bool ownedByMain = false;
    int others = 0;
    // Runs inside the dialog's modal loop after the host has flushed. It counts visible top-level
    // windows other than the main window and the modal one, then rejects the modal dialog. If the
    // modal widget is not a QDialog, any visible QDialog is rejected so the case still ends.
    QTimer::singleShot(0, [&] {
      host->Flush();
      QCoreApplication::processEvents();
      QWidget* modal = QApplication::activeModalWidget();
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != mainTop && w != modal) {
          ++others;
          titles += "[" + w->windowTitle().toStdString() + "]";
        }
      if (auto* d = qobject_cast<QDialog*>(modal)) {
        modalClass = modal->metaObject()->className();
        // The Qt dialog's parent must be the main window's top-level widget, so it is modal over
        // that window.
        ownedByMain = modal->parentWidget() == mainTop;
        d->reject();
      } else {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* other = qobject_cast<QDialog*>(w); other && other->isVisible()) other->reject();
      }
    });
    EXPECT_EQ(c.run(), IDCANCEL);
    EXPECT_EQ(modalClass, c.qtClass);
    EXPECT_TRUE(ownedByMain);
    // Any extra visible window, such as the framework's own window for the dialog, is counted and
    // listed by title.
    EXPECT_EQ(others, 0) << titles;
    Settle();
  }
}

}  // namespace

// The cut window: a top-level window of its own, maximised over the hidden
// main window, with the cutter bar along the top and the tabbed bar whose tabs
// switch its pages; closing it brings the main window back.
TEST_F(PresentationTest, CutWindowShowsItsBarsAndPages) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string ini = dir.path().toStdString() + "/Cutters.INI";
  // The cutter models file is found relative to the test data folder and copied into the temporary
  // folder, so the run reads a known file and writes only to the copy.
  const QString models = QDir::cleanPath(QString(TINDREL_TEST_DATA) + "/../../../output/tests/data/Cutters.INI");
  ASSERT_TRUE(QFile::copy(models, QString::fromStdString(ini)));
  CIniFile cutters;
  cutters.SetPath(ini);
  CCutterDriver device(cutters);
  // Port settings also go to the temporary folder.
  device.port.SetSettingsPath(dir.path().toStdString() + "/Port.INI");
  CCutInfo info;
  RegisterCutWindowResources();
  auto* cut = new CCutFrame(device, info, cutters);
  CCreateContext ctx;
  ctx.m_pNewViewClass = FW_RUNTIME_CLASS(TestView);
  // The cut frame is given the view as its parent window, and it creates a TestView of its own
  // through the context.
  ASSERT_TRUE(cut->LoadFrame(cutid::IDR_CUT_FRAME, WS_OVERLAPPEDWINDOW, view, &ctx));
  cut->SetMenu(nullptr);
  // No document, and FALSE leaves the frame hidden until it is shown maximised below.
  cut->InitialUpdateFrame(nullptr, FALSE);
  // The title ends in two spaces. FindWindow later looks for this exact title to check the window
  // is gone.
  cut->SetWindowText("CutOut  ");
  // The main window is maximised first, so the check after closing can show it comes back
  // maximised.
  frame->ShowWindow(SW_SHOWMAXIMIZED);
  Settle();
  cut->ShowWindow(SW_SHOWMAXIMIZED);
  // Hidden only after the cut window is shown, so a top-level window is always on screen.
  frame->ShowWindow(SW_HIDE);
  Settle();

  QWidget* top = host->TopOf(cut->m_hWnd);
  ASSERT_NE(top, nullptr);
  EXPECT_TRUE(top->isVisible());
  EXPECT_TRUE(top->isMaximized());
  EXPECT_EQ(top->windowTitle(), QString("CutOut  "));
  EXPECT_FALSE(host->TopOf(frame->m_hWnd)->isVisible());

  QWidget* bar = host->WidgetOf(cut->GetCutterBar().m_hWnd);
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  QWidget* model = host->WidgetOf(cut->GetCutterBar().GetDlgItem(cutid::IDC_MODEL)->m_hWnd);
  ASSERT_NE(model, nullptr);
  ASSERT_NE(model->findChild<QComboBox*>(), nullptr);
  // Two entries in the model box, one per model in the copied file.
  EXPECT_EQ(model->findChild<QComboBox*>()->count(), 2);

  CCutBar& side = cut->GetCutBar();
  QWidget* tabs = host->WidgetOf(side.GetDlgItem(cutid::IDC_CUT_TAB)->m_hWnd);
  ASSERT_NE(tabs, nullptr);
  auto* tabBar = tabs->findChild<QTabBar*>();
  ASSERT_NE(tabBar, nullptr);
  // Two tabs. The options page shows first and the knife page stays hidden until its tab is
  // chosen.
  EXPECT_EQ(tabBar->count(), 2);
  QWidget* optionsPage = host->WidgetOf(side.Options().m_hWnd);
  QWidget* knifePage = host->WidgetOf(side.Knife().m_hWnd);
  ASSERT_TRUE(optionsPage && knifePage);
  EXPECT_TRUE(optionsPage->isVisible());
  EXPECT_FALSE(knifePage->isVisible());
  // Clicking the second tab must hide the options page and show the knife page, both in the
  // framework and in Qt.
  QTest::mouseClick(tabBar, Qt::LeftButton, {}, tabBar->tabRect(1).center());
  Settle();
  EXPECT_TRUE(side.Knife().IsWindowVisible());
  EXPECT_FALSE(side.Options().IsWindowVisible());
  EXPECT_TRUE(knifePage->isVisible());

  // Closing the Qt window must destroy the cut frame, so no window with its title remains.
  top->close();
  Settle();
  EXPECT_EQ(CWnd::FindWindow(nullptr, "CutOut  "), nullptr);
  // The main window comes back as it was: shown, maximised, active, its view drawn.
  QWidget* mainTop = host->TopOf(frame->m_hWnd);
  ASSERT_NE(mainTop, nullptr);
  EXPECT_TRUE(mainTop->isVisible());
  EXPECT_TRUE(mainTop->isMaximized());
  EXPECT_TRUE(frame->IsZoomed());
  EXPECT_EQ(CWnd::GetActiveWindow(), frame);
  EXPECT_EQ(QApplication::activeWindow(), mainTop);
  EXPECT_TRUE(ViewWidget()->isVisible());
  ExpectSameAsSurface(ViewWidget(), view);
}
