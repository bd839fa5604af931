// The keys of a shown window on an X11 display (a private one, see CMakeLists.txt):
// the program's active window, left without the input focus by a window manager
// coming afterwards, gets it; a focus somebody chose stays. The window manager and the
// other programs are other clients of the display, each on a connection of its own.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "framework/wnd.h"
#include "presentation/host.h"
#include "presentation/mapwatch.h"
#include "presentation/tests/started_program.h"

namespace {

using prestest::Pump;

bool OnX11() { return QGuiApplication::platformName() == QStringLiteral("xcb"); }

// Qt's own connection: the program's.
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

// Another client of the display.
class Client {
 public:
  Client() : c_(xcb_connect(nullptr, nullptr)) {
    EXPECT_EQ(xcb_connection_has_error(c_), 0);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  }
  ~Client() { xcb_disconnect(c_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  xcb_connection_t* c() const { return c_; }
  xcb_window_t root() const { return root_; }
  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
  }
  // A window of this client's, mapped: an ordinary one, or one no window manager sees
  // (override-redirect, as a launcher's or a run box's).
  xcb_window_t Window(bool overrideRedirect, int x, int y, int w, int h) {
    const xcb_window_t id = xcb_generate_id(c_);
    const std::uint32_t values[] = {overrideRedirect ? 1u : 0u};
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, id, root_, std::int16_t(x), std::int16_t(y), std::uint16_t(w),
                      std::uint16_t(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c_, id);
    Sync();
    return id;
  }
  void Destroy(xcb_window_t w) {
    xcb_destroy_window(c_, w);
    Sync();
  }
  // As a click of the user's: the focus to `w`, back to its parent when it goes.
  void Focus(xcb_window_t w) {
    xcb_set_input_focus(c_, XCB_INPUT_FOCUS_PARENT, w, XCB_CURRENT_TIME);
    Sync();
  }
  // A key typed now: a press and a release of the key for `keysym`, to whichever
  // window has the focus (the event names `w`, where a window of Qt's would take it).
  void Type(xcb_window_t w, xcb_keysym_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(c_);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* m = xcb_get_keyboard_mapping_reply(
        c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, std::uint8_t(count)), nullptr);
    ASSERT_NE(m, nullptr);
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(m);
    xcb_keycode_t code = 0;
    for (int i = 0; i < count * m->keysyms_per_keycode && !code; ++i)
      if (syms[i] == keysym) code = xcb_keycode_t(setup->min_keycode + i / m->keysyms_per_keycode);
    std::free(m);
    ASSERT_NE(code, 0);
    for (std::uint8_t type : {std::uint8_t(XCB_KEY_PRESS), std::uint8_t(XCB_KEY_RELEASE)}) {
      xcb_key_press_event_t e{};
      e.response_type = type;
      e.detail = code;
      e.time = XCB_CURRENT_TIME;
      e.root = root_;
      e.event = w;
      e.child = XCB_NONE;
      e.same_screen = 1;
      const std::uint32_t mask = type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE;
      xcb_send_event(c_, 0, XCB_SEND_EVENT_DEST_ITEM_FOCUS, mask, reinterpret_cast<const char*>(&e));
    }
    Sync();
  }
  // Waits for the server to have done all this client asked.
  void Sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

 private:
  xcb_connection_t* c_;
  xcb_window_t root_ = XCB_NONE;
};

// A window manager, as far as the keys go: it names a window of its own on the root,
// holds (WM_STATE) every ordinary window it sees mapped, and gives the focus to a
// window an application asks it to activate.
class Manager : public Client {
 public:
  // Comes, leaving the focus on `focus`.
  void Come(xcb_window_t focus) {
    if (!own_) {
      own_ = Window(true, -10, -10, 1, 1);
      const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
      xcb_change_window_attributes(c(), root(), XCB_CW_EVENT_MASK, &mask);
    }
    xcb_set_input_focus(c(), XCB_INPUT_FOCUS_NONE, focus, XCB_CURRENT_TIME);
    const xcb_atom_t active = Atom("_NET_ACTIVE_WINDOW");
    xcb_change_property(c(), XCB_PROP_MODE_REPLACE, root(), Atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 32, 1, &active);
    xcb_change_property(c(), XCB_PROP_MODE_REPLACE, root(), Atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 32, 1,
                        &own_);
    Sync();
  }
  void Go() {
    xcb_delete_property(c(), root(), Atom("_NET_SUPPORTING_WM_CHECK"));
    xcb_delete_property(c(), root(), Atom("_NET_SUPPORTED"));
    Sync();
  }
  void Hold(xcb_window_t w) {
    const std::uint32_t state[2] = {1, 0};  // NormalState, no icon
    xcb_change_property(c(), XCB_PROP_MODE_REPLACE, w, Atom("WM_STATE"), Atom("WM_STATE"), 32, 2, state);
    Sync();
  }
  void Release(xcb_window_t w) {
    xcb_delete_property(c(), w, Atom("WM_STATE"));
    Sync();
  }
  // Takes over a window shown before it came: the focus on its own window, then the
  // window held.
  void Adopt(xcb_window_t w) {
    xcb_set_input_focus(c(), XCB_INPUT_FOCUS_NONE, own_, XCB_CURRENT_TIME);
    Hold(w);
  }
  // Does what was asked of it so far.
  void Serve() {
    Sync();
    const xcb_atom_t active = Atom("_NET_ACTIVE_WINDOW");
    while (xcb_generic_event_t* e = xcb_poll_for_event(c())) {
      const int type = e->response_type & 0x7F;
      if (type == XCB_MAP_NOTIFY) {
        const auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
        if (m->event == root() && !m->override_redirect && m->window != own_) Hold(m->window);
      } else if (type == XCB_CLIENT_MESSAGE) {
        const auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
        if (m->type == active) {
          xcb_set_input_focus(c(), XCB_INPUT_FOCUS_PARENT, m->window, XCB_CURRENT_TIME);
          ++activations_;
        }
      }
      std::free(e);
    }
    Sync();
  }
  xcb_window_t own() const { return own_; }
  int Activations() const { return activations_; }

 private:
  xcb_window_t own_ = XCB_NONE;
  int activations_ = 0;
};

// Pumps the program (and serves the manager, if any) until `done` or 10 s.
bool Until(const std::function<bool()>& done, Manager* manager = nullptr) {
  return QTest::qWaitFor([&] {
    Pump();
    if (manager) manager->Serve();
    return done();
  }, 10000);
}

// A window that keeps what is typed into it.
class KeysWindow : public fw::CWnd {
 public:
  std::string typed;
  void OnChar(fw::UINT ch, fw::UINT, fw::UINT) override { typed += char(ch); }
};

fw::CWnd* ShowWindow(fw::CWnd& w, const char* title, int x) {
  fw::RegisterWndClass("KeysTestWindow");
  if (!w.CreateEx(0, "KeysTestWindow", title, fw::WS_OVERLAPPEDWINDOW | fw::WS_VISIBLE, fw::RECT{x, 40, x + 160, 140},
                  nullptr, 0))
    return nullptr;
  return &w;
}

xcb_window_t XWindowOf(pres::Host& host, fw::CWnd& w) {
  QWidget* top = host.TopOf(w.m_hWnd);
  if (!top || !QTest::qWaitForWindowExposed(top)) return XCB_NONE;
  return xcb_window_t(top->windowHandle()->winId());
}

// A window manager comes and leaves the focus somewhere: on nobody's window (none,
// the root, the manager's own) the program's active window asks for it and gets it; on
// another window of the program it stays.
TEST(X11Keys, TheActiveWindowTakesTheFocusAManagerLeftOnNobodysWindow) {
  if (!OnX11()) GTEST_SKIP() << "needs an X11 display (the presentation_x11 test)";
  fw::ResetWindowSystem();
  pres::Host host;
  pres::MapWatch* watch = host.KeysWatch();
  ASSERT_NE(watch, nullptr);
  fw::CWnd active, other;
  ASSERT_NE(ShowWindow(active, "active", 40), nullptr);
  ASSERT_NE(ShowWindow(other, "other", 300), nullptr);
  Pump();
  const xcb_window_t id = XWindowOf(host, active), otherId = XWindowOf(host, other);
  ASSERT_TRUE(id && otherId);
  active.SetActiveWindow();
  Manager manager;
  manager.Come(XCB_NONE);
  manager.Hold(id);
  manager.Hold(otherId);

  struct Case {
    const char* what;
    xcb_window_t focus;
    xcb_window_t later;  // where the manager moves the focus after its first look, if anywhere
    bool asks;
  };
  const Case cases[] = {
      {"none", XCB_NONE, 0, true},
      {"the root", manager.root(), 0, true},
      {"the manager's own window", manager.own(), 0, true},
      {"the window for a moment, then the manager's own", id, manager.own(), true},
      {"another window of the program", otherId, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const int asked = watch->FocusAsks(), looked = watch->FocusLooks();
    manager.Come(k.focus);
    if (k.later) {
      QTest::qWait(pres::MapWatch::kAfterManagerMs * 3 / 2);
      Pump();
      xcb_set_input_focus(manager.c(), XCB_INPUT_FOCUS_NONE, k.later, XCB_CURRENT_TIME);
      manager.Sync();
    }
    if (k.asks) {
      EXPECT_TRUE(Until([&] { return Focus() == id; }, &manager)) << "the focus is on " << Focus();
      EXPECT_GT(watch->FocusAsks(), asked);
    } else {
      // A few looks, or the watch done.
      EXPECT_TRUE(Until([&] { return watch->FocusLooks() > looked + 2 || !watch->WatchingKeys(); }, &manager));
      EXPECT_EQ(watch->FocusAsks(), asked);
      EXPECT_EQ(Focus(), k.focus);
    }
  }

  manager.Go();
  active.DestroyWindow();
  other.DestroyWindow();
  fw::ResetWindowSystem();
  Pump();
}

// Another program's window takes the focus from the program's (as a click of the user's):
// an ordinary window or one no window manager sees (a launcher), with a window manager
// and without. The watch never takes the focus back, neither from that window nor after
// it goes.
TEST(X11Keys, TheWatchNeverTakesTheFocusFromAnotherProgramsWindow) {
  if (!OnX11()) GTEST_SKIP() << "needs an X11 display (the presentation_x11 test)";
  fw::ResetWindowSystem();
  pres::Host host;
  pres::MapWatch* watch = host.KeysWatch();
  ASSERT_NE(watch, nullptr);
  struct Case {
    const char* what;
    bool manager;
    bool overrideRedirect;
  };
  const Case cases[] = {
      {"no window manager, an ordinary window", false, false},
      {"no window manager, a window no manager would see", false, true},
      {"a window manager, a window it holds", true, false},
      {"a window manager, a window it does not see", true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Manager manager;
    Client another;
    another.Focus(XCB_NONE);
    if (k.manager) manager.Come(XCB_NONE);
    Manager* serving = k.manager ? &manager : nullptr;
    // The program's window shows and gets the keys.
    KeysWindow w;
    ASSERT_NE(ShowWindow(w, "program", 40), nullptr);
    w.SetActiveWindow();
    Pump();
    const xcb_window_t id = XWindowOf(host, w);
    ASSERT_NE(id, XCB_NONE);
    ASSERT_TRUE(Until([&] { return Focus() == id; }, serving)) << "the focus is on " << Focus();
    ASSERT_TRUE(watch->WatchingKeys());

    const int asked = watch->FocusAsks(), looked = watch->FocusLooks();
    const xcb_window_t theirs = another.Window(k.overrideRedirect, 300, 200, 80, 60);
    if (serving) serving->Serve();
    another.Focus(theirs);
    EXPECT_TRUE(Until([&] { return watch->FocusLooks() > looked + 1 || !watch->WatchingKeys(); }, serving));
    EXPECT_EQ(Focus(), theirs);
    // Their window goes: the focus falls back to the root, and stays there.
    another.Destroy(theirs);
    const int lookedAfter = watch->FocusLooks();
    EXPECT_TRUE(Until([&] { return watch->FocusLooks() > lookedAfter + 1 || !watch->WatchingKeys(); }, serving));
    QTest::qWait(pres::MapWatch::kFirstFocusLookMs * 2);
    Pump();
    EXPECT_NE(Focus(), id);
    EXPECT_EQ(watch->FocusAsks(), asked);

    w.DestroyWindow();
    if (k.manager) manager.Go();
    Pump();
  }
  fw::ResetWindowSystem();
  Pump();
}

// Sees the program's connection tell that a window got WM_STATE.
class HeldSeen : public QAbstractNativeEventFilter {
 public:
  HeldSeen(xcb_window_t w, xcb_atom_t wmState) : w_(w), wmState_(wmState) {
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~HeldSeen() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* e = static_cast<const xcb_generic_event_t*>(message);
    if ((e->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
    const auto* p = static_cast<const xcb_property_notify_event_t*>(message);
    if (p->window == w_ && p->atom == wmState_ && p->state == XCB_PROPERTY_NEW_VALUE) seen = true;
    return false;
  }
  bool seen = false;

 private:
  xcb_window_t w_;
  xcb_atom_t wmState_;
};

// A window manager that comes after the program's window showed takes it over (the focus
// on its own window, the window held): once the program has had the news, with no clock
// passing, a key typed reaches the window.
TEST(X11Keys, AKeyTypedRightAfterAManagerAdoptsTheWindowReachesIt) {
  if (!OnX11()) GTEST_SKIP() << "needs an X11 display (the presentation_x11 test)";
  fw::ResetWindowSystem();
  pres::Host host;
  ASSERT_NE(host.KeysWatch(), nullptr);
  KeysWindow w;
  ASSERT_NE(ShowWindow(w, "design", 40), nullptr);
  w.SetActiveWindow();
  w.SetFocus();
  Pump();
  const xcb_window_t id = XWindowOf(host, w);
  ASSERT_NE(id, XCB_NONE);
  Client typist;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    typist.Focus(id);
    ASSERT_TRUE(Until([&] { return QGuiApplication::focusWindow() != nullptr; }));
    w.typed.clear();
    {
      Manager manager;
      HeldSeen held(id, manager.Atom("WM_STATE"));
      manager.Come(id);
      manager.Adopt(id);
      // The program reads the news; the manager does what the program asked meanwhile.
      ASSERT_TRUE(QTest::qWaitFor([&] { return held.seen; }, 10000));
      QCoreApplication::processEvents();
      std::free(xcb_get_input_focus_reply(Connection(), xcb_get_input_focus(Connection()), nullptr));
      manager.Serve();
      typist.Type(id, 'a');
      EXPECT_TRUE(Until([&] { return !w.typed.empty(); })) << "the focus is on " << Focus();
      EXPECT_EQ(w.typed, "a");
      manager.Release(id);
      manager.Go();
    }
    Pump();
  }
  w.DestroyWindow();
  fw::ResetWindowSystem();
  Pump();
}

}  // namespace
