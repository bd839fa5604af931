/*
 * Gives windows of other programs local handles and lets this program's top-level windows be found
 * and messaged by other programs. Each (pid, window) pair seen through FindWindow is appended to a
 * list that only grows, and its handle is kRemoteBase plus its index. Publishing writes the titled
 * top-level windows to the platform's shared list, and TopLevelChanged rewrites that list while
 * publishing is on. Sends to a proxy go through plat::SendRemoteMessage, which serves incoming
 * requests and paints our windows while it waits. ServeRemoteMessages answers the requests aimed
 * at our own top-level windows.
 */
#include "framework/remote.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/remote.h"

namespace fw {
namespace {

// Handles of windows of other programs: kRemoteBase + the index of (pid, window).
constexpr HWND kRemoteBase = 0x80000000u;
// Sent to a published window to bring it to the top; answered by the framework.
constexpr UINT kRaiseMessage = 0x03F0;

struct Remote {
  bool publishing = false;
  std::vector<std::pair<int, std::uint32_t>> handles;
};
Remote& R() {
  static Remote r;
  return r;
}

// A linear search keeps one handle per pair and entries are never removed, so the first pair is
// 0x80000000, the second is 0x80000001, and a repeat lookup returns the same handle.
HWND ProxyFor(int pid, std::uint32_t window) {
  auto& hs = R().handles;
  for (std::size_t i = 0; i < hs.size(); ++i)
    if (hs[i].first == pid && hs[i].second == window) return kRemoteBase + HWND(i);
  hs.emplace_back(pid, window);
  return kRemoteBase + HWND(hs.size() - 1);
}

const std::pair<int, std::uint32_t>* Target(HWND h) {
  // Handles below the base are local windows; an index past the end of the list is no remote
  // window either.
  if (h < kRemoteBase) return nullptr;
  std::size_t i = h - kRemoteBase;
  return i < R().handles.size() ? &R().handles[i] : nullptr;
}

void Publish() {
  std::vector<plat::PublishedWindow> list;
  for (CWnd* w : CWnd::AllWindows()) {
    // Windows with a parent, with WS_CHILD, or with an empty title are not published.
    if (w->GetParent() || (w->GetStyle() & WS_CHILD) || w->GetWindowText().empty()) continue;
    plat::PublishedWindow p;
    p.window = w->m_hWnd;
    p.className = w->GetWndClass() ? w->GetWndClass()->name : std::string();
    p.title = w->GetWindowText();
    list.push_back(std::move(p));
  }
  plat::PublishWindows(list);
}

}  // namespace

BOOL PublishTopLevelWindows(BOOL on) {
  if (!on) {
    // The published list is emptied only if it was being published, but the server is closed in
    // every case.
    if (R().publishing) plat::PublishWindows({});
    plat::CloseMessageServer();
    R().publishing = false;
    return TRUE;
  }
  // When the server cannot open, FALSE is returned and the publishing flag is left as it was.
  if (plat::OpenMessageServer() < 0) return FALSE;
  R().publishing = true;
  Publish();
  return TRUE;
}

bool PublishingWindows() { return R().publishing; }

bool IsRemoteWindow(HWND hwnd) { return Target(hwnd) != nullptr; }

HWND FindWindow(const char* className, const char* title) {
  if (CWnd* w = CWnd::FindWindow(className, title)) return w->m_hWnd;
  // Windows of other programs can be found only by title, so a null title stops after the local
  // search.
  if (!title) return 0;
  int self = int(::getpid());
  for (const plat::PublishedWindow& p : plat::ReadPublishedWindows()) {
    // Our own published windows are skipped, so a title of ours never comes back as a proxy.
    if (p.pid == self || p.title != title) continue;
    if (className && p.className != className) continue;
    return ProxyFor(p.pid, p.window);
  }
  return 0;
}

BOOL BringWindowToTop(HWND hwnd) {
  // Success means the other program answered with a nonzero value.
  if (IsRemoteWindow(hwnd)) return detail::RemoteSendMessage(hwnd, kRaiseMessage, 0, 0) != 0;
  CWnd* w = CWnd::FromHandle(hwnd);
  return w ? w->BringWindowToTop() : FALSE;
}

BOOL BringWindowToTop(HWND hwnd, UINT timeoutMs) {
  if (!IsRemoteWindow(hwnd)) return BringWindowToTop(hwnd);
  LRESULT r = 0;
  // The timeout parameter is an int, so a UINT above INT32_MAX is clamped: 0xFFFFFFFF becomes
  // 2147483647.
  return detail::RemoteSendMessage(hwnd, kRaiseMessage, 0, 0, int(std::min<UINT>(timeoutMs, INT32_MAX)), &r) &&
         r != 0;
}

BOOL SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT timeoutMs, LRESULT* result) {
  // The result is cleared first, so every FALSE return leaves *result at 0.
  if (result) *result = 0;
  if (IsRemoteWindow(hwnd)) {
    LRESULT r = 0;
    if (!detail::RemoteSendMessage(hwnd, msg, wp, lp, int(std::min<UINT>(timeoutMs, INT32_MAX)), &r)) return FALSE;
    if (result) *result = r;
    return TRUE;
  }
  // A local window is sent the message synchronously; the timeout does not apply to it.
  if (!CWnd::FromHandle(hwnd)) return FALSE;
  const LRESULT r = SendMessage(hwnd, msg, wp, lp);
  if (result) *result = r;
  return TRUE;
}

int ServeRemoteMessages() {
  // Without an open server there is nothing to take and the count is 0.
  if (plat::MessageServerFd() < 0) return 0;
  int n = 0;
  plat::RemoteRequest req;
  while (plat::TakeRemoteRequest(req)) {
    ++n;
    LRESULT result = 0;
    CWnd* w = CWnd::FromHandle(HWND(req.window));
    // A request for an unknown window or a child window is still answered, with 0.
    if (w && !w->GetParent()) {
      if (req.message == kRaiseMessage) {
        if (w->IsIconic()) w->ShowWindow(SW_RESTORE);
        w->BringWindowToTop();
        w->SetActiveWindow();
        w->NotifyChanged(WOC_ZORDER);  // the presentation raises it on the desktop
        result = 1;
      } else {
        result = SendMessage(HWND(req.window), UINT(req.message), WPARAM(req.wParam), LPARAM(req.lParam));
      }
    }
    plat::AnswerRemoteRequest(req, result);
  }
  return n;
}

namespace detail {

void TopLevelChanged() {
  if (R().publishing) Publish();
}

bool RemoteIsWindow(HWND hwnd) {
  const auto* t = Target(hwnd);
  if (!t) return false;
  // A proxy counts as a live window only while its program still lists that window.
  for (const plat::PublishedWindow& p : plat::ReadPublishedWindows())
    if (p.pid == t->first && p.window == t->second) return true;
  return false;
}

// The success flag is dropped; a send that fails or times out returns the 0 that the other
// overload leaves.
LRESULT RemoteSendMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT result = 0;
  RemoteSendMessage(hwnd, msg, wp, lp, plat::kRemoteSendTimeoutMs, &result);
  return result;
}

bool RemoteSendMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, int timeoutMs, LRESULT* result) {
  *result = 0;
  const auto* t = Target(hwnd);
  if (!t) return false;
  std::int64_t r = 0;
  auto target = *t;
  // While the other program thinks, ours answers the messages sent to it and keeps
  // its windows drawn; nothing else of it runs.
  const bool ok = plat::SendRemoteMessage(target.first, target.second, msg, wp, std::int64_t(lp), &r,
                                          [] {
                                            ServeRemoteMessages();
                                            PumpPaintMessages();
                                          },
                                          timeoutMs);
  *result = LRESULT(r);
  return ok;
}

}  // namespace detail
}  // namespace fw
