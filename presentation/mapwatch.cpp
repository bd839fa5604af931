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
  std::uint32_t idMask = 0;     // the part of an id a client numbers; the rest names the client
  std::uint32_t ownBase = 0;    // this client's
  xcb_window_t managers = XCB_NONE;  // the manager's window whose focus changes are watched

  bool SameClient(xcb_window_t a, xcb_window_t b) const { return (a & ~idMask) == (b & ~idMask); }
  bool Ours(xcb_window_t w) const { return SameClient(w, ownBase); }
  // Whether a window manager holds the window (it gave it WM_STATE).
  bool Held(xcb_window_t w) {
    xcb_get_property_reply_t* s = xcb_get_property_reply(c, xcb_get_property(c, 0, w, wmState, XCB_ATOM_ANY, 0, 2), nullptr);
    const bool held = s && s->type != XCB_ATOM_NONE;
    std::free(s);
    return held;
  }
  // A window a manager holds within `w` (as in its frame), looked for a few levels down; or none.
  xcb_window_t HeldWithin(xcb_window_t w) {
    std::vector<xcb_window_t> level{w};
    int looked = 0;
    for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
      std::vector<xcb_window_t> next;
      for (xcb_window_t at : level) {
        if (looked >= 64) return XCB_NONE;
        xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, at), nullptr);
        if (!t) continue;
        const xcb_window_t* kids = xcb_query_tree_children(t);
        const int n = xcb_query_tree_children_length(t);
        for (int i = 0; i < n && looked < 64; ++i, ++looked) {
          if (Held(kids[i])) {
            const xcb_window_t found = kids[i];
            std::free(t);
            return found;
          }
          next.push_back(kids[i]);
        }
        std::free(t);
      }
      level.swap(next);
    }
    return XCB_NONE;
  }
  // Focus changes of the running manager's window: the focus leaving it is looked at.
  void WatchManager(xcb_window_t root) {
    const xcb_window_t m = RootWindowProperty(root, wmCheck);
    if (m == managers) return;
    managers = m;
    if (m == XCB_NONE || Ours(m)) return;
    const std::uint32_t mask = XCB_EVENT_MASK_FOCUS_CHANGE;
    // The window may be gone already.
    std::free(xcb_request_check(c, xcb_change_window_attributes_checked(c, m, XCB_CW_EVENT_MASK, &mask)));
  }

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
  impl->idMask = xcb_get_setup(impl->c)->resource_id_mask;
  impl->ownBase = xcb_get_setup(impl->c)->resource_id_base;
  for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(impl->c)); it.rem; xcb_screen_next(&it)) {
    impl->roots.push_back(it.data->root);
    // Property and focus changes of the root, added to what the root already tells this client.
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(impl->c, xcb_get_window_attributes(impl->c, it.data->root), nullptr);
    const std::uint32_t wanted = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_FOCUS_CHANGE;
    if (a && (a->your_event_mask & wanted) != wanted) {
      const std::uint32_t mask = a->your_event_mask | wanted;
      xcb_change_window_attributes(impl->c, it.data->root, XCB_CW_EVENT_MASK, &mask);
    }
    std::free(a);
  }
  if (!impl->roots.empty()) impl->WatchManager(impl->roots.front());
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
  const int kind = ev->response_type & 0x7F;
  if (kind == XCB_FOCUS_IN || kind == XCB_FOCUS_OUT) {
    // The focus moved (not a keyboard grab coming or going): where to is looked at now.
    const auto* f = static_cast<const xcb_focus_in_event_t*>(message);
    if (f->mode == XCB_NOTIFY_MODE_NORMAL || f->mode == XCB_NOTIFY_MODE_WHILE_GRABBED) LookSoon();
    return false;
  }
  if (kind != XCB_PROPERTY_NOTIFY) return false;
  const auto* p = static_cast<const xcb_property_notify_event_t*>(message);
  lastTime_ = p->time;
  // A window manager took a window: its keys are looked at now.
  if (p->atom == impl_->wmState && impl_->wmState != XCB_ATOM_NONE) {
    if (p->state == XCB_PROPERTY_NEW_VALUE)
      for (Watched& x : keys_)
        if (x.window && xcb_window_t(x.window->winId()) == p->window) LookSoon();
    return false;
  }
  if (p->atom != impl_->wmCheck || impl_->wmCheck == XCB_ATOM_NONE) return false;
  bool root = false;
  for (xcb_window_t r : impl_->roots) root = root || r == p->window;
  if (!root) return false;
  impl_->WatchManager(p->window);
  // A window manager came (or went): every shown window gets looked at again.
  for (QWindow* w : QGuiApplication::topLevelWindows())
    if (w->isVisible() && Managed(w)) {
      Watch(w, kAfterManagerMs, kLooks);
      WatchKeys(w, kAfterManagerMs);
    }
  return false;
}

void MapWatch::LookSoon() {
  if (keys_.empty() || lookPosted_) return;
  lookPosted_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        lookPosted_ = false;
        QWindow* wanted = keysWindow_ ? keysWindow_() : nullptr;
        for (Watched& x : keys_)
          if (x.window && x.window == wanted && x.left > 0 && x.window->isVisible()) {
            // An ask counts against the watch's bound as a timed look does.
            const int asked = focusAsks_;
            if (LookAtFocus(x) && focusAsks_ > asked) --x.left;
            break;
          }
      },
      Qt::QueuedConnection);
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
      if (w == wanted && !LookAtFocus(x)) return;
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

bool MapWatch::LookAtFocus(Watched& x) {
  ++focusLooks_;
  switch (FocusHolder()) {
    case Holder::Other:
      // The user gave the keys to another program's window: they stay there.
      keys_.clear();
      return false;
    case Holder::Nobody:
      AskFocus(x.window);
      break;
    case Holder::Ours:
    case Holder::Unknown:
      break;
  }
  return true;
}

MapWatch::Holder MapWatch::FocusHolder() {
  xcb_connection_t* c = impl_->c;
  xcb_get_input_focus_reply_t* f = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
  const xcb_window_t focus = f ? f->focus : xcb_window_t(XCB_NONE);
  std::free(f);
  // None and PointerRoot name no window.
  if (focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT) return Holder::Nobody;
  // Up to the window that holds the focus among the root's children: a window of this
  // program's is its own, one a window manager holds (WM_STATE) another program's.
  xcb_window_t at = focus, root = XCB_NONE, parent = XCB_NONE;
  for (int depth = 0;; ++depth) {
    if (depth == 32) return Holder::Unknown;
    if (impl_->Ours(at)) return Holder::Ours;
    if (impl_->Held(at)) return Holder::Other;
    if (!impl_->Tree(at, &root, &parent)) return Holder::Unknown;
    if (at == root) return Holder::Nobody;
    if (parent == root) break;
    at = parent;
  }
  // A top-level window of nobody's making but the running manager's (its own window, or
  // the frame of a window it holds); any other is another program's (override-redirect,
  // or unmanaged where no manager runs).
  const xcb_window_t manager = impl_->RootWindowProperty(root, impl_->wmCheck);
  if (manager == XCB_NONE || !impl_->SameClient(at, manager)) return Holder::Other;
  const xcb_window_t framed = impl_->HeldWithin(at);
  if (framed == XCB_NONE) return Holder::Nobody;
  return impl_->Ours(framed) ? Holder::Ours : Holder::Other;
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
    // The manager activates only a window it holds.
    if (!impl_->Held(id)) return false;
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
  if (impl_->Held(id)) return false;
  xcb_map_window(c, id);
  xcb_flush(c);
  ++remaps_;
  return true;
}

}  // namespace pres
