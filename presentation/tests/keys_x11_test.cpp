// The keys of a shown window on an X11 display (a private one, see CMakeLists.txt):
// the program's active window, left without the input focus by a window manager
// coming afterwards, gets it; a focus somebody chose stays.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "framework/wnd.h"
#include "presentation/host.h"
#include "presentation/mapwatch.h"
#include "presentation/tests/started_program.h"

namespace {

using prestest::Pump;

bool OnX11() { return QGuiApplication::platformName() == QStringLiteral("xcb"); }

xcb_connection_t* Connection() {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

xcb_window_t Focus() {
  xcb_connection_t* c = Connection();
  xcb_get_input_focus_reply_t* f = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
  const xcb_window_t at = f ? f->focus : xcb_window_t(XCB_NONE);
  std::free(f);
  return at;
}

xcb_atom_t Atom(const char* name) {
  xcb_connection_t* c = Connection();
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(r);
  return a;
}

// As a window manager that starts: the root names a window of the manager's, and the
// focus is where the manager leaves it.
void ManagerComes(xcb_window_t managers, xcb_window_t focus) {
  xcb_connection_t* c = Connection();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_set_input_focus(c, XCB_INPUT_FOCUS_NONE, focus, XCB_CURRENT_TIME);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, Atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 32, 1,
                      &managers);
  xcb_flush(c);
}

void ManagerGoes() {
  xcb_connection_t* c = Connection();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_delete_property(c, root, Atom("_NET_SUPPORTING_WM_CHECK"));
  xcb_flush(c);
}

// A window of no Qt's, shown: another program's (held by a window manager: WM_STATE)
// or a window manager's own.
xcb_window_t ForeignWindow(bool held) {
  xcb_connection_t* c = Connection();
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t w = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 500, 300, 60, 40, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, 0, nullptr);
  if (held) {
    const std::uint32_t state[2] = {1, 0};  // NormalState, no icon
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, Atom("WM_STATE"), Atom("WM_STATE"), 32, 2, state);
  }
  xcb_map_window(c, w);
  xcb_flush(c);
  const bool shown = QTest::qWaitFor([&] {
    xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    return viewable;
  }, 5000);
  EXPECT_TRUE(shown);
  return w;
}

fw::CWnd* ShowWindow(fw::CWnd& w, const char* title, int x) {
  fw::RegisterWndClass("KeysTestWindow");
  if (!w.CreateEx(0, "KeysTestWindow", title, fw::WS_OVERLAPPEDWINDOW | fw::WS_VISIBLE, fw::RECT{x, 40, x + 160, 140},
                  nullptr, 0))
    return nullptr;
  return &w;
}

// A window manager comes and leaves the focus somewhere: on nobody's window (none,
// the manager's own) the program's active window asks for it and gets it; on a window
// somebody chose (another program's the manager holds, another of this program's) it
// stays.
TEST(X11Keys, TheActiveWindowTakesTheFocusAManagerLeftOnNobodysWindow) {
  if (!OnX11()) GTEST_SKIP() << "needs an X11 display (the presentation_x11 test)";
  fw::ResetWindowSystem();
  pres::Host host;
  ASSERT_NE(host.KeysWatch(), nullptr);
  fw::CWnd active, other;
  ASSERT_NE(ShowWindow(active, "active", 40), nullptr);
  ASSERT_NE(ShowWindow(other, "other", 300), nullptr);
  Pump();
  QWidget* top = host.TopOf(active.m_hWnd);
  QWidget* otherTop = host.TopOf(other.m_hWnd);
  ASSERT_TRUE(top && otherTop);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(otherTop));
  active.SetActiveWindow();
  const auto id = xcb_window_t(top->windowHandle()->winId());
  const xcb_window_t managers = ForeignWindow(false), anothers = ForeignWindow(true);

  struct Case {
    const char* what;
    xcb_window_t focus;
    xcb_window_t later;  // where the manager moves the focus after its first look, if anywhere
    bool asks;
  };
  const Case cases[] = {
      {"none", XCB_NONE, 0, true},
      {"the manager's own window", managers, 0, true},
      {"the window for a moment, then the manager's own", id, managers, true},
      {"another program's window", anothers, 0, false},
      {"another window of the program", xcb_window_t(otherTop->windowHandle()->winId()), 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const int asked = host.KeysWatch()->FocusAsks();
    ManagerComes(managers, k.focus);
    if (k.later) {
      QTest::qWait(pres::MapWatch::kAfterManagerMs * 3 / 2);
      xcb_set_input_focus(Connection(), XCB_INPUT_FOCUS_NONE, k.later, XCB_CURRENT_TIME);
      xcb_flush(Connection());
      EXPECT_TRUE(QTest::qWaitFor([&] { return Focus() == k.later; }, 5000));
    }
    if (k.asks) {
      EXPECT_TRUE(QTest::qWaitFor([&] {
        Pump();
        return Focus() == id;
      }, 10000)) << "the focus is on " << Focus();
      EXPECT_GT(host.KeysWatch()->FocusAsks(), asked);
    } else {
      // A few looks' time.
      QTest::qWait(pres::MapWatch::kAfterManagerMs * 4);
      Pump();
      EXPECT_EQ(host.KeysWatch()->FocusAsks(), asked);
      EXPECT_EQ(Focus(), k.focus);
    }
  }

  ManagerGoes();
  xcb_destroy_window(Connection(), managers);
  xcb_destroy_window(Connection(), anothers);
  xcb_flush(Connection());
  active.DestroyWindow();
  other.DestroyWindow();
  fw::ResetWindowSystem();
  Pump();
}

}  // namespace
