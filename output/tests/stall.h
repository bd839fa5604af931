// A cutter's line that stops taking data mid-job, for the output tests.
#pragma once
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>

#include "framework/wnd.h"
#include "platform/tests/pty.h"

// The far end of a pty that reads the first `limit` bytes and then stops
// reading, as a cutter with its lid open or out of vinyl does. Once it stops,
// what room the system still has for the line is filled through a second
// opening of the line, so the program's next write waits however small its
// job is. It looks each time the program pumps its messages (a message of its
// own stays posted until then); when the line has stood full for `settleMs`,
// `onStall` runs once. Should the program still be waiting 10 s after that,
// `onLate` runs once, so a test that is not heard fails instead of waiting
// for ever.
class StallingFarEnd : public fw::CWnd {
 public:
  static constexpr fw::UINT kLook = fw::WM_USER + 78;
  StallingFarEnd(Pty& pty, std::size_t limit, std::function<void()> onStall, std::function<void()> onLate,
                 int settleMs = 300)
      : pty_(pty), limit_(limit), onStall_(std::move(onStall)), onLate_(std::move(onLate)), settleMs_(settleMs) {
    // Opened before the program's port, which takes the line for itself.
    filler_ = ::open(pty_.slave.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    CreateEx(0, "", "far end", fw::WS_OVERLAPPED, fw::RECT{0, 0, 10, 10}, nullptr, 0);
    PostMessage(kLook);
  }
  ~StallingFarEnd() override {
    if (GetSafeHwnd()) DestroyWindow();
    if (filler_ >= 0) ::close(filler_);
  }
  StallingFarEnd(const StallingFarEnd&) = delete;
  StallingFarEnd& operator=(const StallingFarEnd&) = delete;

  fw::LRESULT WindowProc(fw::UINT msg, fw::WPARAM wp, fw::LPARAM lp) override {
    if (msg != kLook) return CWnd::WindowProc(msg, wp, lp);
    if (got_.size() < limit_) {
      char buf[4096];
      for (ssize_t n; got_.size() < limit_ && (n = ::read(pty_.master, buf, sizeof buf)) > 0;)
        got_.append(buf, std::size_t(n));
      if (got_.size() >= limit_) {
        Fill();
        stalledAt_ = Clock::now();
        int queued = 0;
        ::ioctl(pty_.master, FIONREAD, &queued);
        unread_ = std::size_t(queued);
      }
    } else if (!stalled_) {
      // Whatever room the system made since is taken, and the far end's own
      // buffer must have stopped filling too before the line counts as still.
      int queued = 0;
      ::ioctl(pty_.master, FIONREAD, &queued);
      if (Fill() || std::size_t(queued) != unread_) {
        unread_ = std::size_t(queued);
        stalledAt_ = Clock::now();
      } else if (Clock::now() - stalledAt_ >= std::chrono::milliseconds(settleMs_)) {
        stalled_ = true;
        stalledAt_ = Clock::now();
        onStall_();
      }
    } else if (!late_ && Clock::now() - stalledAt_ >= std::chrono::seconds(10)) {
      late_ = true;
      onLate_();
      return 0;
    }
    PostMessage(kLook);
    return 0;
  }

  // What the far end read before it stopped.
  const std::string& Got() const { return got_; }
  // The line stood full and `onStall` ran.
  bool Stalled() const { return stalled_; }
  // Bytes the far end had received and not read when the stall was seen: at
  // most these can still be read afterwards.
  std::size_t UnreadAtStall() const { return unread_; }
  bool FillerOpen() const { return filler_ >= 0; }
  // The program was still waiting 10 s after the stall.
  bool Late() const { return late_; }

 private:
  using Clock = std::chrono::steady_clock;
  // True when the line took any of it.
  bool Fill() {
    static const std::string block(4096, '~');
    bool took = false;
    while (filler_ >= 0 && ::write(filler_, block.data(), block.size()) > 0) took = true;
    return took;
  }

  Pty& pty_;
  std::size_t limit_;
  std::function<void()> onStall_;
  std::function<void()> onLate_;
  int settleMs_;
  int filler_ = -1;
  std::string got_;
  Clock::time_point stalledAt_{};
  bool stalled_ = false;
  bool late_ = false;
  std::size_t unread_ = 0;
};
