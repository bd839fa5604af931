// Faults a sign shop meets, for the output tests: a cutter line that goes away
// mid-job and a disk that fills up.
#pragma once
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include "framework/wnd.h"
#include "platform/tests/pty.h"
#include "platform/report.h"

// The far end of a pty that takes the first `limit` bytes and then hangs up. It
// looks each time the program pumps its messages while it writes (a message of its
// own stays posted until then), so what it took is every byte written before the
// hang-up and the writes after it fail.
class FarEndCloser : public fw::CWnd {
 public:
  static constexpr fw::UINT kLook = fw::WM_USER + 77;
  FarEndCloser(Pty& pty, std::size_t limit) : pty_(pty), limit_(limit) {
    CreateEx(0, "", "far end", fw::WS_OVERLAPPED, fw::RECT{0, 0, 10, 10}, nullptr, 0);
    PostMessage(kLook);
  }
  ~FarEndCloser() override {
    if (GetSafeHwnd()) DestroyWindow();
  }
  fw::LRESULT WindowProc(fw::UINT msg, fw::WPARAM wp, fw::LPARAM lp) override {
    if (msg != kLook) return CWnd::WindowProc(msg, wp, lp);
    if (pty_.master < 0) return 0;
    char buf[4096];
    for (ssize_t n; (n = ::read(pty_.master, buf, sizeof buf)) > 0;) got_.append(buf, std::size_t(n));
    if (got_.size() >= limit_)
      pty_.CloseMaster();
    else
      PostMessage(kLook);
    return 0;
  }
  // What the far end took before it hung up.
  const std::string& Got() const { return got_; }
  bool HungUp() const { return pty_.master < 0; }

 private:
  Pty& pty_;
  std::size_t limit_;
  std::string got_;
};

// Files of this process grow to at most `bytes` while the object lives; a write
// beyond fails with EFBIG instead of ending the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldSignal_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit r = old_;
    r.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &r);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldSignal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  sighandler_t oldSignal_ = SIG_DFL;
};

// Records the reports, and for each whether a window of the given title was still
// there when it came.
class WindowCheckingSink : public plat::RecordingSink {
 public:
  explicit WindowCheckingSink(std::string title) : title_(std::move(title)) {}
  int MessageBox(std::string_view text, std::string_view caption, unsigned style) override {
    windowThere.push_back(fw::CWnd::FindWindow(nullptr, title_.c_str()) != nullptr);
    return RecordingSink::MessageBox(text, caption, style);
  }
  std::vector<bool> windowThere;

 private:
  std::string title_;
};
