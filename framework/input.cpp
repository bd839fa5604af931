/*
 * Simulates the keyboard and mouse for the whole process through one lazily built InputState,
 * which holds which keys are down or toggled, the pointer position, whether to pump after each
 * event, and the last press of each button. Mouse, MouseScript and Keyboard first update that
 * state and then post the message a real device would cause. Mouse messages go through PostMouse
 * to the capture window, or to the window under the pointer if it takes input; key messages go
 * through PostKey to the focus window, or to the active window when nothing has focus. A press
 * becomes a double click only when it hits the same window within the time and distance limits and
 * that window's class has CS_DBLCLKS.
 */
#include "framework/input.h"

#include <cstdlib>

#include "framework/clock.h"
#include "framework/wnd.h"

namespace fw {
namespace {

// down and toggled are indexed by virtual-key code from 0 to 255; last is indexed by
// int(MouseButton), 0 to 2.
struct InputState {
  bool down[256] = {};
  bool toggled[256] = {};
  POINT pos{};
  bool autoPump = true;
  // Double-click tracking per button.
  struct Last {
    HWND hwnd = 0;
    DWORD time = 0;
    POINT pt{};
    bool armed = false;
  } last[3];
};

// The function-local static is built on first use and shared by every function here;
// ResetInputState overwrites it in place.
InputState& S() {
  static InputState s;
  return s;
}

// Only these three keys flip their toggled bit when pressed.
bool IsToggleKey(UINT vk) { return vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL; }

// Every value other than Left and Right, including Middle, falls to VK_MBUTTON.
UINT ButtonVk(MouseButton b) {
  switch (b) {
    case MouseButton::Left:
      return VK_LBUTTON;
    case MouseButton::Right:
      return VK_RBUTTON;
    default:
      return VK_MBUTTON;
  }
}

// The capture window, else the window under the pointer when it takes input:
// a disabled window, and every window in it, gets no mouse.
CWnd* MouseTarget(POINT screen) {
  // The capture window is returned without the enabled check that is applied to the window under
  // the pointer.
  if (CWnd* c = CWnd::GetCapture()) return c;
  CWnd* w = CWnd::WindowFromPoint(screen);
  return TakesInput(w) ? w : nullptr;
}

void PostMouse(UINT msg, POINT screen) {
  CWnd* w = MouseTarget(screen);
  if (!w) return;
  POINT c = screen;
  w->ScreenToClient(&c);
  const HWND h = w->m_hWnd;
  // WM_SETCURSOR is sent synchronously before the move is posted, with the target's own handle as
  // wParam, and only while no window holds the capture.
  if (msg == WM_MOUSEMOVE && !CWnd::GetCapture()) w->SendMessage(WM_SETCURSOR, h, 0);
  // Client coordinates are packed as 16-bit words, so x = -3 travels as 0xFFFD. Down sets the
  // button bit before posting and Up clears it first, so a down message carries its button's flag
  // and an up message does not.
  PostMessage(h, msg, CurrentMouseKeyFlags(), LPARAM(MAKELONG(WORD(c.x), WORD(c.y))));
  if (S().autoPump) PumpPendingMessages();
}

void PostKey(UINT msg, UINT vk, LPARAM lp) {
  // With no focus window the key goes to the active window; the pump below still runs even when
  // nothing was posted.
  CWnd* f = CWnd::GetFocus();
  if (!f) f = CWnd::GetActiveWindow();
  if (TakesInput(f)) f->PostMessage(msg, vk, lp);
  if (S().autoPump) PumpPendingMessages();
}

}  // namespace

short GetKeyState(UINT vk) {
  // Codes above 255 have no state and read as 0.
  if (vk > 255) return 0;
  short s = 0;
  // 0x8000 as a short is negative, so callers test s < 0 for "down". Caps Lock held down while on
  // gives 0x8001.
  if (S().down[vk]) s = short(0x8000);
  if (S().toggled[vk]) s = short(s | 1);
  return s;
}

// There is no separate asynchronous state; both functions read the same arrays.
short GetAsyncKeyState(UINT vk) { return GetKeyState(vk); }

void SetKeyDown(UINT vk, bool down) {
  // Out-of-range codes are ignored, and no message is posted.
  if (vk < 256) S().down[vk] = down;
}

void SetKeyToggled(UINT vk, bool on) {
  if (vk < 256) S().toggled[vk] = on;
}

UINT CurrentMouseKeyFlags() {
  UINT f = 0;
  if (S().down[VK_LBUTTON]) f |= MK_LBUTTON;
  if (S().down[VK_RBUTTON]) f |= MK_RBUTTON;
  if (S().down[VK_MBUTTON]) f |= MK_MBUTTON;
  if (S().down[VK_SHIFT]) f |= MK_SHIFT;
  if (S().down[VK_CONTROL]) f |= MK_CONTROL;
  return f;
}

BOOL TakesInput(const CWnd* w) {
  // A null pointer or a CWnd without a handle never takes input. The loop then climbs to the top
  // of the parent chain, and any disabled window on the way refuses.
  if (!w || !w->m_hWnd) return FALSE;
  for (; w; w = w->GetParent())
    if (!w->IsWindowEnabled()) return FALSE;
  return TRUE;
}

void ResetInputState() {
  // autoPump survives the reset, so a test that switched pumping off keeps it off.
  bool pump = S().autoPump;
  S() = InputState{};
  S().autoPump = pump;
}

// The scan code and the extra value are accepted but unused.
void keybd_event(BYTE vk, BYTE, DWORD flags, std::uintptr_t) {
  if (flags & KEYEVENTF_KEYUP)
    Keyboard::Release(vk);
  else
    Keyboard::Press(vk);
}

POINT Mouse::Position() { return S().pos; }

void Mouse::MoveTo(POINT screen) {
  // The position is stored before posting, so a handler that reads Mouse::Position sees the new
  // point.
  S().pos = screen;
  PostMouse(WM_MOUSEMOVE, screen);
}

void Mouse::Down(MouseButton b) {
  InputState& s = S();
  int i = int(b);
  UINT vk = ButtonVk(b);
  // The button counts as down even when the press is eaten below or finds no target.
  s.down[vk] = true;
  static const UINT downMsg[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
  static const UINT dblMsg[3] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};
  CWnd* target = MouseTarget(s.pos);
  // A press outside the capture first asks the window whether it comes forward
  // (a document window behind another, a view without the keys).
  if (target && !CWnd::GetCapture()) {
    CWnd* top = target->GetTopLevelParent();
    // The top-level parent's handle (or the target's own handle if it has none) is the wParam;
    // lParam holds HTCLIENT and the button's down message.
    const LRESULT r = target->SendMessage(WM_MOUSEACTIVATE, WPARAM(top ? top->m_hWnd : target->m_hWnd),
                                          LPARAM(MAKELONG(WORD(HTCLIENT), WORD(downMsg[i]))));
    // An eaten press posts nothing and leaves the double-click record as it was.
    if (r == MA_ACTIVATEANDEAT || r == MA_NOACTIVATEANDEAT) return;
    // Activation may have changed the z-order, so the target is looked up again.
    target = MouseTarget(s.pos);  // what is in front there now
  }
  DWORD now = GetTickCount();
  InputState::Last& last = s.last[i];
  // The tick difference is unsigned, so a counter wrap still gives the true gap. The distance
  // limit is SM_CXDOUBLECLK / 2 = 2 pixels: a press at (10,10) at t=1000 followed by one at
  // (12,11) at t=1400 counts, while one at (13,10) does not.
  bool dbl = target && last.armed && last.hwnd == target->m_hWnd && (now - last.time) <= GetDoubleClickTime() &&
             std::abs(s.pos.x - last.pt.x) <= SM_CXDOUBLECLK / 2 && std::abs(s.pos.y - last.pt.y) <= SM_CYDOUBLECLK / 2 &&
             target->GetWndClass() && (target->GetWndClass()->style & CS_DBLCLKS);
  if (dbl) {
    // Disarming after a double click makes a third quick press an ordinary down.
    last.armed = false;  // a third press starts over
  } else {
    // A press over no window disarms the record, so the next press cannot pair with it.
    last.armed = target != nullptr;
    last.hwnd = target ? target->m_hWnd : 0;
    last.time = now;
    last.pt = s.pos;
  }
  PostMouse(dbl ? dblMsg[i] : downMsg[i], s.pos);
}

void Mouse::Up(MouseButton b) {
  // Up has no activation step and no double-click bookkeeping; it clears the button and posts to
  // whatever PostMouse finds.
  S().down[ButtonVk(b)] = false;
  static const UINT upMsg[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
  PostMouse(upMsg[int(b)], S().pos);
}

void Mouse::SetAutoPump(bool on) { S().autoPump = on; }

POINT MouseScript::ToScreen(int x, int y) const {
  POINT p{x, y};
  // With no window the coordinates are taken as screen coordinates unchanged.
  if (wnd_) wnd_->ClientToScreen(&p);
  return p;
}

MouseScript& MouseScript::Move(int x, int y) {
  Mouse::MoveTo(ToScreen(x, y));
  return *this;
}

MouseScript& MouseScript::Down(int x, int y, MouseButton b) {
  POINT p = ToScreen(x, y);
  // The pointer moves only when the point differs, so a press where the pointer already is posts
  // no extra WM_MOUSEMOVE.
  if (p.x != Mouse::Position().x || p.y != Mouse::Position().y) Mouse::MoveTo(p);
  Mouse::Down(b);
  return *this;
}

MouseScript& MouseScript::Up(int x, int y, MouseButton b) {
  POINT p = ToScreen(x, y);
  if (p.x != Mouse::Position().x || p.y != Mouse::Position().y) Mouse::MoveTo(p);
  Mouse::Up(b);
  return *this;
}

MouseScript& MouseScript::Click(int x, int y, MouseButton b) { return Down(x, y, b).Up(x, y, b); }

MouseScript& MouseScript::DoubleClick(int x, int y, MouseButton b) {
  // The second Down becomes a double-click message only under the conditions in Mouse::Down,
  // including CS_DBLCLKS on the target's class.
  return Down(x, y, b).Up(x, y, b).Down(x, y, b).Up(x, y, b);
}

MouseScript& MouseScript::Drag(int x0, int y0, int x1, int y1, int steps, MouseButton b) {
  Down(x0, y0, b);
  if (steps < 1) steps = 1;
  // The points use integer division: from (0,0) to (10,5) in 2 steps the pointer goes to (5,2) and
  // then (10,5). A steps value below 1 is raised to 1.
  for (int i = 1; i <= steps; ++i) Move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
  return Up(x1, y1, b);
}

MouseScript& MouseScript::Hold(UINT vk) {
  // Only the key state changes, so later mouse messages carry the modifier in their flags.
  SetKeyDown(vk, true);
  return *this;
}

MouseScript& MouseScript::Release(UINT vk) {
  SetKeyDown(vk, false);
  return *this;
}

void Keyboard::Press(UINT vk) {
  if (vk > 255) return;
  InputState& s = S();
  // A press of a key that is already down counts as a repeat; it sets bit 30 of lParam and does
  // not flip the toggle.
  bool repeat = s.down[vk];
  s.down[vk] = true;
  if (IsToggleKey(vk) && !repeat) s.toggled[vk] = !s.toggled[vk];
  // Alt itself, or any key except Ctrl while Alt is down, makes a system key message.
  UINT msg = (s.down[VK_MENU] && vk != VK_CONTROL) || vk == VK_MENU ? WM_SYSKEYDOWN : WM_KEYDOWN;
  // The repeat count is 1; bit 29 marks a system key pressed with Alt held. Alt down then F4 gives
  // WM_SYSKEYDOWN with lParam 1 | 1 << 29.
  LPARAM lp = 1 | (repeat ? (LPARAM(1) << 30) : 0) | (msg == WM_SYSKEYDOWN && vk != VK_MENU ? (LPARAM(1) << 29) : 0);
  PostKey(msg, vk, lp);
}

void Keyboard::Release(UINT vk) {
  if (vk > 255) return;
  InputState& s = S();
  s.down[vk] = false;
  UINT msg = (s.down[VK_MENU] || vk == VK_MENU) ? WM_SYSKEYUP : WM_KEYUP;
  // The state is cleared first, so releasing Alt itself still reports as a system key only through
  // the vk == VK_MENU test. lParam sets bits 30 and 31 with a repeat count of 1.
  PostKey(msg, vk, LPARAM(1) | (LPARAM(3) << 30));
}

// Typing changes no key state and posts one WM_CHAR with a repeat count of 1.
void Keyboard::Type(UINT ch) { PostKey(WM_CHAR, ch, 1); }

}  // namespace fw
