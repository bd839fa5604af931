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
  std::vector<xcb_window_t> roots;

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
    if (!w->parent() && Managed(w)) Watch(w, kFirstLookMs, kLooks);
  }
  return false;
}

bool MapWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (type != "xcb_generic_event_t" || !message) return false;
  const auto* ev = static_cast<const xcb_generic_event_t*>(message);
  if ((ev->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
  const auto* p = static_cast<const xcb_property_notify_event_t*>(message);
  if (p->atom != impl_->wmCheck || impl_->wmCheck == XCB_ATOM_NONE) return false;
  bool root = false;
  for (xcb_window_t r : impl_->roots) root = root || r == p->window;
  if (!root) return false;
  // A window manager came (or went): every shown window gets looked at again.
  for (QWindow* w : QGuiApplication::topLevelWindows())
    if (w->isVisible() && Managed(w)) Watch(w, kAfterManagerMs, kLooks);
  return false;
}

void MapWatch::Watch(QWindow* w, int firstMs, int looks) {
  const qint64 due = clock_.elapsed() + firstMs;
  for (Watched& x : watched_)
    if (x.window == w) {
      if (due < x.due) x.due = due;
      x.interval = firstMs;
      x.left = std::max(x.left, looks);
      return;
    }
  watched_.push_back(Watched{w, due, firstMs, looks});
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
  if (watched_.empty()) tick_.stop();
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
