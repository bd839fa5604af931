// The keys of a shown window on an X11 display (a private one, see CMakeLists.txt):
// a window that is shown, or that a window manager coming afterwards takes over,
// without the input focus gets it; a window the program does not make active is
// left as it is.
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

// As a window manager that starts: the focus goes to no window, the root names a
// window of the manager's.
void ManagerComes(xcb_window_t managers) {
  xcb_connection_t* c = Connection();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_set_input_focus(c, XCB_INPUT_FOCUS_NONE, XCB_NONE, XCB_CURRENT_TIME);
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

fw::CWnd* ShowWindow(fw::CWnd& w, const char* title, int x) {
  fw::RegisterWndClass("KeysTestWindow");
  if (!w.CreateEx(0, "KeysTestWindow", title, fw::WS_OVERLAPPEDWINDOW | fw::WS_VISIBLE, fw::RECT{x, 40, x + 160, 140},
                  nullptr, 0))
    return nullptr;
  return &w;
}

TEST(X11Keys, TheActiveWindowTakesTheFocusAManagerLeftWithIts) {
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

  // A manager comes and leaves the focus on none: the active window asks for it again.
  QWidget managers;
  managers.winId();
  ManagerComes(xcb_window_t(managers.winId()));
  const int asked = host.KeysWatch()->FocusAsks();
  EXPECT_TRUE(QTest::qWaitFor([&] {
    Pump();
    return Focus() == id;
  }, 10000)) << "the focus is on " << Focus();
  EXPECT_GT(host.KeysWatch()->FocusAsks(), asked);

  // Once it had the focus, the watch lets the window be: the focus moved elsewhere
  // by the user stays there.
  EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == top->windowHandle(); }, 10000));
  const int after = host.KeysWatch()->FocusAsks();
  xcb_set_input_focus(Connection(), XCB_INPUT_FOCUS_PARENT, xcb_window_t(otherTop->windowHandle()->winId()),
                      XCB_CURRENT_TIME);
  xcb_flush(Connection());
  QTest::qWait(2 * pres::MapWatch::kAfterManagerMs + 4 * pres::MapWatch::kFirstFocusLookMs);
  Pump();
  EXPECT_EQ(host.KeysWatch()->FocusAsks(), after);
  EXPECT_EQ(Focus(), xcb_window_t(otherTop->windowHandle()->winId()));

  ManagerGoes();
  active.DestroyWindow();
  other.DestroyWindow();
  fw::ResetWindowSystem();
  Pump();
}

}  // namespace
