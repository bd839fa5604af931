#include "presentation/mapwatch.h"

#include <xcb/xcb.h>

#include <QEvent>
#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace pres {

struct MapWatch::Impl {
  xcb_connection_t* c = nullptr;
  xcb_atom_t wmCheck = XCB_ATOM_NONE;
  xcb_atom_t wmState = XCB_ATOM_NONE;
  xcb_atom_t netActive = XCB_ATOM_NONE;
  xcb_atom_t netSupported = XCB_ATOM_NONE;
  std::vector<xcb_window_t> roots;

  // The root a window lies in, and its parent; false when the window is gone.
  bool Tree(xcb_window_t w, xcb_window_t* root, xcb_window_t* parent) {
    xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    if (!t) return false;
    *root = t->root;
    *parent = t->parent;
    std::free(t);
    return true;
  }
  // The window a root names in one of its window properties, or none.
  xcb_window_t RootWindowProperty(xcb_window_t root, xcb_atom_t name) {
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, name, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t w = XCB_NONE;
    if (r && r->format == 32 && xcb_get_property_value_length(r) >= 4)
      w = *static_cast<const xcb_window_t*>(xcb_get_property_value(r));
    std::free(r);
    return w;
  }
  // Whether the running window manager names _NET_ACTIVE_WINDOW among what it supports.
  bool ManagerActivates(xcb_window_t root) {
    if (netActive == XCB_ATOM_NONE) return false;
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, netSupported, XCB_ATOM_ATOM, 0, 4096), nullptr);
    bool found = false;
    if (r && r->format == 32) {
      const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
      const int n = xcb_get_property_value_length(r) / 4;
      for (int i = 0; i < n && !found; ++i) found = atoms[i] == netActive;
    }
    std::free(r);
    return found;
  }
  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
  }
};

std::unique_ptr<MapWatch> MapWatch::Make() {
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->c = x11->connection();
  impl->wmCheck = impl->Atom("_NET_SUPPORTING_WM_CHECK");
  impl->wmState = impl->Atom("WM_STATE");
  impl->netActive = impl->Atom("_NET_ACTIVE_WINDOW");
  impl->netSupported = impl->Atom("_NET_SUPPORTED");
  for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(impl->c)); it.rem; xcb_screen_next(&it)) {
    impl->roots.push_back(it.data->root);
    // Property changes of the root, added to what the root already tells this client.
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(impl->c, xcb_get_window_attributes(impl->c, it.data->root), nullptr);
    if (a && !(a->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE)) {
      const std::uint32_t mask = a->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
      xcb_change_window_attributes(impl->c, it.data->root, XCB_CW_EVENT_MASK, &mask);
    }
    std::free(a);
  }
  xcb_flush(impl->c);
  return std::unique_ptr<MapWatch>(new MapWatch(std::move(impl)));
}

MapWatch::MapWatch(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
  clock_.start();
  tick_.setInterval(100);
  QObject::connect(&tick_, &QTimer::timeout, this, [this] { Look(); });
  qApp->installNativeEventFilter(this);
  qApp->installEventFilter(this);
}

MapWatch::~MapWatch() {
  if (qApp) {
    qApp->removeNativeEventFilter(this);
    qApp->removeEventFilter(this);
  }
}

namespace {
// Windows the window manager never sees (override-redirect) cannot be lost by it.
bool Managed(const QWindow* w) {
  const Qt::WindowType type = w->type();
  if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop || type == Qt::ForeignWindow) return false;
  return !(w->flags() & Qt::X11BypassWindowManagerHint);
}
}  // namespace

bool MapWatch::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::Show && o->isWindowType()) {
    auto* w = static_cast<QWindow*>(o);
    if (!w->parent() && Managed(w)) {
      Watch(w, kFirstLookMs, kLooks);
      WatchKeys(w, kFirstFocusLookMs);
    }
  }
  return false;
}

bool MapWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (type != "xcb_generic_event_t" || !message) return false;
  const auto* ev = static_cast<const xcb_generic_event_t*>(message);
  if ((ev->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
  const auto* p = static_cast<const xcb_property_notify_event_t*>(message);
  lastTime_ = p->time;
  // A window manager took a window: its keys are looked at now.
  if (p->atom == impl_->wmState && impl_->wmState != XCB_ATOM_NONE) {
    for (Watched& x : keys_)
      if (x.window && xcb_window_t(x.window->winId()) == p->window) x.due = std::min(x.due, clock_.elapsed());
    return false;
  }
  if (p->atom != impl_->wmCheck || impl_->wmCheck == XCB_ATOM_NONE) return false;
  bool root = false;
  for (xcb_window_t r : impl_->roots) root = root || r == p->window;
  if (!root) return false;
  // A window manager came (or went): every shown window gets looked at again.
  for (QWindow* w : QGuiApplication::topLevelWindows())
    if (w->isVisible() && Managed(w)) {
      Watch(w, kAfterManagerMs, kLooks);
      WatchKeys(w, kAfterManagerMs);
    }
  return false;
}

void MapWatch::Add(std::vector<Watched>& list, QWindow* w, qint64 due, int firstMs, int looks) {
  for (Watched& x : list)
    if (x.window == w) {
      if (due < x.due) x.due = due;
      x.interval = firstMs;
      x.left = std::max(x.left, looks);
      return;
    }
  list.push_back(Watched{w, due, firstMs, looks});
}

void MapWatch::Watch(QWindow* w, int firstMs, int looks) {
  Add(watched_, w, clock_.elapsed() + firstMs, firstMs, looks);
  if (!tick_.isActive()) tick_.start();
}

void MapWatch::WatchKeys(QWindow* w, int firstMs) {
  Add(keys_, w, clock_.elapsed() + firstMs, firstMs, kFocusLooks);
  if (!tick_.isActive()) tick_.start();
}

void MapWatch::Look() {
  const qint64 now = clock_.elapsed();
  for (std::size_t i = 0; i < watched_.size();) {
    Watched& x = watched_[i];
    QWindow* w = x.window;
    // Done with: gone, hidden, minimised by the user, or on the screen.
    bool done = !w || !w->isVisible() || (w->windowStates() & Qt::WindowMinimized) || w->isExposed() || x.left <= 0;
    if (!done && now >= x.due) {
      Remap(w);
      --x.left;
      x.interval *= 2;
      x.due = now + x.interval;
    }
    if (done) {
      watched_.erase(watched_.begin() + std::ptrdiff_t(i));
      continue;
    }
    ++i;
  }
  LookAtKeys(now);
  if (watched_.empty() && keys_.empty()) tick_.stop();
}

void MapWatch::LookAtKeys(qint64 now) {
  QWindow* wanted = keysWindow_ ? keysWindow_() : nullptr;
  for (std::size_t i = 0; i < keys_.size();) {
    Watched& x = keys_[i];
    QWindow* w = x.window;
    bool done = !w || !w->isVisible() || (w->windowStates() & Qt::WindowMinimized) || x.left <= 0;
    if (!done && now >= x.due) {
      // A window manager taking over may hand the focus on for a moment and keep it
      // in the end: the watch looks on to its bound, asking while the focus is nobody's.
      if (w == wanted && FocusIsNobodys()) AskFocus(w);
      --x.left;
      x.interval *= 2;
      x.due = now + x.interval;
    }
    if (done) {
      keys_.erase(keys_.begin() + std::ptrdiff_t(i));
      continue;
    }
    ++i;
  }
}

bool MapWatch::FocusIsNobodys() {
  xcb_connection_t* c = impl_->c;
  xcb_get_input_focus_reply_t* f = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
  xcb_window_t at = f ? f->focus : xcb_window_t(XCB_NONE);
  std::free(f);
  std::vector<xcb_window_t> ours;
  for (QWindow* w : QGuiApplication::topLevelWindows())
    if (w->handle()) ours.push_back(xcb_window_t(w->winId()));
  // None and PointerRoot name no window; a window's ancestors end at its root. A
  // window of this program's, or one a window manager holds (WM_STATE), is somebody's;
  // the manager's own windows are not.
  for (int depth = 0; depth < 32 && at != XCB_NONE && at != XCB_INPUT_FOCUS_POINTER_ROOT; ++depth) {
    if (std::find(ours.begin(), ours.end(), at) != ours.end()) return false;
    xcb_get_property_reply_t* s =
        xcb_get_property_reply(c, xcb_get_property(c, 0, at, impl_->wmState, XCB_ATOM_ANY, 0, 2), nullptr);
    const bool held = s && s->type != XCB_ATOM_NONE;
    std::free(s);
    if (held) return false;
    xcb_window_t root = XCB_NONE, parent = XCB_NONE;
    if (!impl_->Tree(at, &root, &parent) || at == root) return true;
    at = parent;
  }
  return true;
}

bool MapWatch::AskFocus(QWindow* w) {
  xcb_connection_t* c = impl_->c;
  const auto id = xcb_window_t(w->winId());
  xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
  const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(a);
  xcb_window_t root = XCB_NONE, parent = XCB_NONE;
  if (!viewable || !impl_->Tree(id, &root, &parent)) return false;
  const bool manager = impl_->RootWindowProperty(root, impl_->wmCheck) != XCB_NONE;
  if (manager && impl_->ManagerActivates(root)) {
    // The manager activates only a window it holds (it gave it WM_STATE).
    xcb_get_property_reply_t* s =
        xcb_get_property_reply(c, xcb_get_property(c, 0, id, impl_->wmState, XCB_ATOM_ANY, 0, 2), nullptr);
    const bool held = s && s->type != XCB_ATOM_NONE;
    std::free(s);
    if (!held) return false;
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = id;
    ev.type = impl_->netActive;
    ev.data.data32[0] = 1;  // the request comes from an application
    ev.data.data32[1] = lastTime_;
    ev.data.data32[2] = XCB_NONE;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
  } else {
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
  }
  xcb_flush(c);
  ++focusAsks_;
  return true;
}

bool MapWatch::Remap(QWindow* w) {
  xcb_connection_t* c = impl_->c;
  const auto id = xcb_window_t(w->winId());
  xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
  const bool unmapped = a && a->map_state == XCB_MAP_STATE_UNMAPPED;
  std::free(a);
  if (!unmapped) return false;
  // A window manager that holds the window (iconic, or on another desktop) has
  // given it WM_STATE; a lost window has none.
  xcb_get_property_reply_t* s =
      xcb_get_property_reply(c, xcb_get_property(c, 0, id, impl_->wmState, XCB_ATOM_ANY, 0, 2), nullptr);
  const bool held = s && s->type != XCB_ATOM_NONE;
  std::free(s);
  if (held) return false;
  xcb_map_window(c, id);
  xcb_flush(c);
  ++remaps_;
  return true;
}

}  // namespace pres
