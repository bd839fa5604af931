// Top-level windows a starting window manager lost. On an X11 display a window
// shown while a window manager takes over the screen can stay unmapped: its map
// request went to the window manager, which dropped it. The watch asks again for
// every shown window that no window manager holds (unmapped, without WM_STATE):
// a while after the window shows while it is still not exposed, and a moment
// after a window manager appears (the root's _NET_SUPPORTING_WM_CHECK changes).
// Each ask is bounded: a few tries at growing intervals, then the watch lets go.
#pragma once
#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>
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
  void Watch(QWindow* w, int firstMs, int looks);
  void Look();
  // Maps the window again when it is unmapped and no window manager holds it.
  bool Remap(QWindow* w);

  std::unique_ptr<Impl> impl_;
  std::vector<Watched> watched_;
  QTimer tick_;
  QElapsedTimer clock_;
  int remaps_ = 0;
};

}  // namespace pres
