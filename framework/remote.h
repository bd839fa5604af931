// Windows of other programs: this program's top-level windows can be shown to the
// user's other programs, and theirs found by title and sent messages. A handle of a
// window of another program works with IsWindow, SendMessage and BringWindowToTop.
#pragma once
#include "framework/wnd.h"

namespace fw {

// Publishes this program's titled top-level windows (now and as they change) and
// answers the messages other programs send to them. FALSE when the server cannot start.
BOOL PublishTopLevelWindows(BOOL on = TRUE);
bool PublishingWindows();

// The first window with the title (exact bytes) and, when given, the class: our own
// top-level windows first, then the published ones of other programs. 0 when none.
HWND FindWindow(const char* className, const char* title);
BOOL BringWindowToTop(HWND hwnd);
// The same, waiting at most timeoutMs for a window of another program.
BOOL BringWindowToTop(HWND hwnd, UINT timeoutMs);
bool IsRemoteWindow(HWND hwnd);

// SendMessage that waits at most timeoutMs for a window of another program to answer
// (SendMessage itself waits plat::kRemoteSendTimeoutMs). While it waits, messages other
// programs send us are handled and our windows are painted; nothing else runs. FALSE,
// with *result 0, when the window is gone, its program dies or does not answer in time.
BOOL SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT timeoutMs, LRESULT* result);

// Handles the messages other programs sent us (each one through SendMessage to its
// window); returns how many. The pump calls it before it takes a posted message.
int ServeRemoteMessages();

// Hooks for wnd.cpp.
namespace detail {
void TopLevelChanged();
bool RemoteIsWindow(HWND hwnd);
LRESULT RemoteSendMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// With a time limit (-1: none); false when not answered.
bool RemoteSendMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, int timeoutMs, LRESULT* result);
}  // namespace detail

}  // namespace fw
