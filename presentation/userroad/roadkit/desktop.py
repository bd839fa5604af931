"""The desktop: an X server (Xvfb) of its own, the window manager (openbox), the
windows on it, input through xdotool and pictures of the screen."""
import os
import select
import subprocess
import sys
import time

from .pictures import Xwd, xwd_to_png
from .steps import STEP_TIMEOUT, Failed, poll

SCREEN = (1600, 1000)


def drag(wid, x0, y0, x1, y1):
    """The xdotool lines of a drag with button 1 in four moves."""
    lines = [f"mousemove --window {wid} {x0} {y0}", "mousedown 1"]
    for i in range(1, 5):
        lines.append(f"mousemove --window {wid} {x0 + (x1 - x0) * i // 4} {y0 + (y1 - y0) * i // 4}")
    lines.append("mouseup 1")
    return lines


def click(wid, x, y):
    return [f"mousemove --window {wid} {x} {y}", "click 1"]


class Desktop:
    def __init__(self, out):
        self.out = out
        self.procs = []
        self.logs = []  # the processes' log files, closed with the desktop
        self.env = None
        self.display = None

    # -- the X server and the window manager

    def start(self, work, wm=True):
        r, w = os.pipe()
        log = self.open_log("xvfb.log")
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(w,), stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        os.close(w)
        self.procs.append(xvfb)
        got = b""
        end = time.monotonic() + STEP_TIMEOUT
        while not got.endswith(b"\n"):
            left = end - time.monotonic()
            if left <= 0 or not select.select([r], [], [], left)[0]:
                raise Failed("start the X server")
            part = os.read(r, 16)
            if not part:
                raise Failed("start the X server (it ended)")
            got += part
        os.close(r)
        self.display = ":" + got.decode().strip()
        home = os.path.join(work, "home")
        runtime = os.path.join(work, "runtime")
        for d in (home, runtime):
            os.makedirs(d, mode=0o700, exist_ok=True)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "DISPLAY": self.display,
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_RUNTIME_DIR": runtime,
            "LANG": "C.UTF-8",
            "NO_AT_BRIDGE": "1",
            "QT_ACCESSIBILITY": "0",
        }
        if "FONTCONFIG_FILE" in os.environ:
            self.env["FONTCONFIG_FILE"] = os.environ["FONTCONFIG_FILE"]
        if wm:
            self.start_wm()
            self.wait_wm()

    def spawn(self, cmd, log=None, stdout=subprocess.DEVNULL):
        """A process on this desktop, ended with it; its errors go to OUT/log."""
        err = self.open_log(log) if log else None
        p = subprocess.Popen(cmd, env=self.env, stdin=subprocess.DEVNULL, stdout=stdout, stderr=err)
        self.procs.append(p)
        return p

    def open_log(self, name):
        f = open(os.path.join(self.out, name), "w")
        self.logs.append(f)
        return f

    def start_wm(self):
        self.spawn(["openbox", "--sm-disable"], log="openbox.log")

    def wait_wm(self):
        poll("the window manager runs", lambda: "window id" in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                                        check=False))

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        for f in self.logs:
            f.close()
        self.logs = []

    # -- the windows

    def run(self, cmd, check=True, stdin=None):
        try:
            p = subprocess.run(cmd, env=self.env, input=stdin, capture_output=True, text=True,
                               timeout=STEP_TIMEOUT * 3)
        except subprocess.TimeoutExpired:
            raise Failed(f"{' '.join(cmd[:3])} did not return")
        if check and p.returncode != 0:
            raise Failed(f"{' '.join(cmd[:3])}: {p.stderr.strip()}")
        return p.stdout

    def windows(self, name):
        out = self.run(["xdotool", "search", "--onlyvisible", "--name", name], check=False)
        return [int(w) for w in out.split()]

    def windows_of_class(self, cls):
        """Also the windows without a caption, whose names a name search misses."""
        out = self.run(["xdotool", "search", "--onlyvisible", "--class", cls], check=False)
        return [int(w) for w in out.split()]

    def placed(self, cls):
        """(window, its placement) of each window of a class that still shows."""
        found = []
        for wid in self.windows_of_class(cls):
            try:
                found.append((wid, self.placement(wid)))
            except Failed:
                continue
        return found

    def title(self, wid):
        return self.run(["xdotool", "getwindowname", str(wid)], check=False).strip()

    def viewable(self, wid):
        return "IsViewable" in self.run(["xwininfo", "-id", str(wid)], check=False)

    def focus(self):
        return self.run(["xdotool", "getwindowfocus"], check=False).strip()

    def geometry(self, wid):
        g = {}
        for line in self.run(["xdotool", "getwindowgeometry", "--shell", str(wid)]).split():
            k, _, v = line.partition("=")
            g[k] = int(v)
        return g["X"], g["Y"], g["WIDTH"], g["HEIGHT"]

    def size(self, wid):
        return self.geometry(wid)[2:]

    def work_area(self):
        """The root window's work area: x, y, width, height."""
        out = self.run(["xprop", "-root", "_NET_WORKAREA"], check=False)
        nums = [int(v) for v in out.partition("=")[2].replace(",", " ").split()[:4]]
        return tuple(nums) if len(nums) == 4 else (0, 0) + SCREEN

    def placement(self, wid):
        """The window's client on the screen: x, y, width, height."""
        info = {}
        for line in self.run(["xwininfo", "-id", str(wid)]).splitlines():
            k, _, v = line.strip().partition(":")
            info[k] = v.strip()
        return (int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]), int(info["Width"]),
                int(info["Height"]))

    def managed(self, wid):
        """The window manager holds the window (it gave it WM_STATE)."""
        return "window state" in self.run(["xprop", "-id", str(wid), "WM_STATE"], check=False)

    def stacked_top(self, wid):
        """Whether the window's frame is the top of the window manager's stacking order."""
        out = self.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], check=False)
        ids = [int(v, 16) for v in out.partition("#")[2].replace(",", " ").split()]
        return bool(ids) and ids[-1] == wid

    # -- input

    def script(self, lines):
        """Runs xdotool commands, one a line, in one process."""
        if lines:
            self.run(["xdotool", "-"], stdin="\n".join(lines) + "\n")

    def activate(self, wid):
        self.run(["xdotool", "windowactivate", "--sync", str(wid)], check=False)

    def keys(self, *names):
        self.script([f"key --clearmodifiers {n}" for n in names])

    def type_off_the_map(self, text, settle):
        """Types characters that no key carries. xdotool would lend each a key code
        for a moment, and a program that reads the key after the loan ended (under
        load) finds no character; so the characters get free key codes first, the
        program takes the new map (settle()), the keys are typed, and the codes are
        freed."""
        free = []
        for line in self.run(["xmodmap", "-pke"]).splitlines():
            code, _, syms = line.partition("=")
            if not syms.strip() and 8 <= int(code.split()[1]) <= 255:
                free.append(int(code.split()[1]))
        chars = list(dict.fromkeys(text))
        if len(free) < len(chars):
            raise Failed("the keyboard map has no free key codes to type with")
        bound = dict(zip(chars, free[-len(chars):]))
        self.run(["xmodmap"] + [a for ch, k in bound.items() for a in ("-e", f"keycode {k} = U{ord(ch):04X}")])
        settle()
        try:
            self.script([f"key --delay 60 {' '.join(f'U{ord(ch):04X}' for ch in text)}"])
            settle()
        finally:
            self.run(["xmodmap"] + [a for k in bound.values() for a in ("-e", f"keycode {k} =")])

    # -- pictures

    def window_pixels(self, wid):
        xwd = os.path.join(self.out, f"window-{wid}.xwd")
        # xwd walks the window's children: one that goes away meanwhile (a window
        # the program replaces) fails that capture, not the next.
        for attempt in range(3):
            done = subprocess.run(["xwd", "-id", str(wid), "-silent", "-out", xwd], env=self.env,
                                  timeout=STEP_TIMEOUT, stderr=subprocess.PIPE)
            if done.returncode == 0:
                break
            if attempt == 2:
                raise Failed(f"xwd of window {wid}: {done.stderr.decode(errors='replace').strip()}")
            time.sleep(0.1)
        try:
            return Xwd(xwd)
        finally:
            os.remove(xwd)

    def screenshot(self, name):
        if not self.display:
            return None
        xwd = os.path.join(self.out, name + ".xwd")
        png = os.path.join(self.out, name + ".png")
        try:
            subprocess.run(["xwd", "-root", "-silent", "-out", xwd], env=self.env, timeout=STEP_TIMEOUT, check=True)
            xwd_to_png(xwd, png)
            os.remove(xwd)
            return png
        except Exception as e:  # the picture is a help, not the verdict
            print(f"(no picture: {e})", file=sys.stderr)
            return None
