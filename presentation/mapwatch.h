// Top-level windows a starting window manager lost. On an X11 display a window
// shown while a window manager takes over the screen can stay unmapped: its map
// request went to the window manager, which dropped it. The watch asks again for
// every shown window that no window manager holds (unmapped, without WM_STATE):
// a while after the window shows while it is still not exposed, and a moment
// after a window manager appears (the root's _NET_SUPPORTING_WM_CHECK changes).
// Each ask is bounded: a few tries at growing intervals, then the watch lets go.
//
// The keys likewise: a window manager that adopts a window shown before it came
// leaves the input focus on its own window. For a while after a window shows or a
// window manager comes, when the input focus is on nobody's window (none, PointerRoot,
// the root, a window of the manager's client that frames no other program's window) and
// the window that should have the keys (`SetKeysWindow`) is shown, the watch asks for
// it: the window manager's _NET_ACTIVE_WINDOW request once the manager holds the window,
// or the input focus itself where no manager runs; bounded as the map asks are. Besides
// its timed looks it looks at once when the manager takes the window (WM_STATE) and when
// the focus leaves the program's windows, the root or the manager's window. Once the
// focus is seen on any other window (another program's, managed or not) the watch lets
// go: the user gave the keys there.
#pragma once
#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pres {

class MapWatch : public QObject, public QAbstractNativeEventFilter {
 public:
  // Null when the display is not an X11 display.
  static std::unique_ptr<MapWatch> Make();
  ~MapWatch() override;

  // The first look at a shown window, and the intervals after it (each twice the last).
  static constexpr int kFirstLookMs = 700;
  static constexpr int kLooks = 6;
  // After a window manager appears: it takes a moment to start serving requests.
  static constexpr int kAfterManagerMs = 300;
  // How many times a window was mapped again (for tests).
  int Remaps() const { return remaps_; }
  // The first look at the keys of a shown window, and how many looks in all (each
  // interval twice the last; a window manager taking the window looks again at once).
  static constexpr int kFirstFocusLookMs = 150;
  static constexpr int kFocusLooks = 8;
  // The window that should have the keys (the program's active window), or null.
  void SetKeysWindow(std::function<QWindow*()> f) { keysWindow_ = std::move(f); }
  // How many times the focus was asked for (for tests).
  int FocusAsks() const { return focusAsks_; }
  // How many times the focus was looked at, and whether the keys are still watched (for tests).
  int FocusLooks() const { return focusLooks_; }
  bool WatchingKeys() const { return !keys_.empty(); }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  struct Impl;
  explicit MapWatch(std::unique_ptr<Impl> impl);
  struct Watched {
    QPointer<QWindow> window;
    qint64 due = 0;       // ms on clock_
    int interval = 0;     // ms before the next look
    int left = 0;         // looks left
  };
  static void Add(std::vector<Watched>& list, QWindow* w, qint64 due, int firstMs, int looks);
  void Watch(QWindow* w, int firstMs, int looks);
  void WatchKeys(QWindow* w, int firstMs);
  void Look();
  void LookAtKeys(qint64 now);
  // Maps the window again when it is unmapped and no window manager holds it.
  bool Remap(QWindow* w);
  // Who holds the input focus: nobody (no window, the root, the manager's own window),
  // this program, another program; unknown while its window goes.
  enum class Holder { Nobody, Ours, Other, Unknown };
  Holder FocusHolder();
  // Looks at the focus for the window that should have the keys; false once another
  // program's window has it (the watch is then over).
  bool LookAtFocus(Watched& x);
  // A look soon after the focus moved or the manager took a window, one for a burst.
  void LookSoon();
  // Asks for the focus for a viewable window: through the window manager once it
  // holds the window, else directly; false when the window is not ready for it.
  bool AskFocus(QWindow* w);

  std::unique_ptr<Impl> impl_;
  std::vector<Watched> watched_;
  std::vector<Watched> keys_;  // windows shown or taken over a while ago
  std::function<QWindow*()> keysWindow_;
  QTimer tick_;
  QElapsedTimer clock_;
  int remaps_ = 0;
  int focusAsks_ = 0;
  int focusLooks_ = 0;
  std::uint32_t lastTime_ = 0;  // the server time of the last property change seen
  bool lookPosted_ = false;
};

}  // namespace pres
