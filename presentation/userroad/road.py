#!/usr/bin/env python3
"""The design program as a user meets it: a real X server (Xvfb) with a window
manager (openbox), the program started on a copy of the sample with folders of its
own, driven by xdotool.

  road.py BIN_DIR SAMPLE OUT_DIR            three starts beside a starting window manager, two
                                            starts whose map request a window manager dropped, one
                                            with the window manager coming after the main window
                                            (in each, Ctrl+F typed at once reaches the design), then
                                            the road: draw, letter, 欢迎光临 in the 简体中文 slot chosen
                                            in the text bar (shown as a fresh repaint shows
                                            it), save, cut, import, select all, print preview
                                            and back, a save after another writer (No keeps
                                            its file), exit with the save question; then two
                                            designs reached by a press, Ctrl+F6 and the Window
                                            menu, and Ctrl+N after the last one closed; then the
                                            design chosen is the one in sight, maximised and
                                            cascaded (Window menu, Ctrl+F6, a caption press); then
                                            a cut to a line that stops reading, stopped from its
                                            progress dialog by Escape and again by Cancel
  road.py BIN_DIR SAMPLE OUT_DIR --random N [--seed S]
                                            Scan on the scanner library's test backend
                                            and Escape, twice, then N random actions
                                            (the list is kept), then File > Exit
  road.py BIN_DIR SAMPLE OUT_DIR --replay FILE
                                            the actions of an earlier random run again
  road.py BIN_DIR SAMPLE OUT_DIR --pinyin   Chinese typed through fcitx5's pinyin (exit 77
                                            when fcitx5 is not installed)

Every step waits for its condition with a bounded poll; a failed step names itself
and leaves a picture of the screen in OUT_DIR. Any sanitizer report fails the run.
"""
import argparse
import fcntl
import os
import random
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import zlib

STEP_TIMEOUT = 10.0
SCREEN = (1600, 1000)
# The screen's device pixel ratio (--scale): the program's logical pixels are this
# many of the screen's, which xdotool and the pictures count in.
SCALE = 1


class Failed(Exception):
    pass


def poll(what, cond, timeout=STEP_TIMEOUT):
    end = time.monotonic() + timeout
    delay = 0.02
    while True:
        v = cond()
        if v:
            return v
        if time.monotonic() > end:
            raise Failed(f"{what} (not within {timeout:.0f} s)")
        time.sleep(delay)
        delay = min(delay * 1.5, 0.25)


# ---- pictures

class Xwd:
    """An XWD dump of a 24/32-bit TrueColor screen or window."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        h = struct.unpack(">25I", data[:100])
        header_size, _, fmt, _, self.width, self.height = h[0:6]
        self.order = "little" if h[7] == 0 else "big"
        bpp, self.bpl = h[11], h[12]
        self.masks = h[14:17]
        if fmt != 2 or bpp not in (24, 32):
            raise ValueError(f"unexpected XWD format {fmt}/{bpp}")
        self.pix = data[header_size + 12 * h[19]:]
        self.shifts = [(m & -m).bit_length() - 1 for m in self.masks]
        self.step = bpp // 8

    def pixel(self, x, y):
        at = y * self.bpl + x * self.step
        v = int.from_bytes(self.pix[at:at + self.step], self.order)
        return tuple(((v & self.masks[i]) >> self.shifts[i]) & 0xFF for i in range(3))


def xwd_to_png(xwd, png):
    """An XWD dump of a 24/32-bit TrueColor screen as a PNG."""
    d = Xwd(xwd)
    width, height = d.width, d.height
    rows = []
    for y in range(height):
        row = bytearray(b"\0")
        for x in range(width):
            row += bytes(d.pixel(x, y))
        rows.append(bytes(row))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(png, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(b"".join(rows), 6)))
        f.write(chunk(b"IEND", b""))


# ---- the document file

def object_kinds(path):
    """The kinds of the objects in a design file's object block: u8 2, u32 its length,
    records (u8 kind, u32 length with this head, ...), u8 254."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 48 or not data.startswith(b"CVF98"):
        raise Failed(f"{path} is no design file")
    at = struct.unpack("<8I", data[16:48])[5]
    if at == 0:
        return []
    if at + 5 > len(data) or data[at] != 2:
        raise Failed(f"{path}: bad object block")
    end = min(len(data), at + struct.unpack("<I", data[at + 1:at + 5])[0])
    kinds = []
    at += 5
    while at + 5 <= end and data[at] != 254:
        length = struct.unpack("<I", data[at + 1:at + 5])[0]
        if length < 5:
            raise Failed(f"{path}: bad record")
        kinds.append(data[at])
        at += length
    return kinds


def object_count(path):
    return len(object_kinds(path))


# ---- the desktop

class Desktop:
    def __init__(self, out):
        self.out = out
        self.procs = []
        self.env = None
        self.display = None

    def start(self, work, wm=True):
        r, w = os.pipe()
        log = open(os.path.join(self.out, "xvfb.log"), "w")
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

    def start_wm(self):
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.out, "openbox.log"), "w"))
        self.procs.append(wm)

    def wait_wm(self):
        poll("the window manager runs", lambda: "window id" in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                                        check=False))

    def run(self, cmd, check=True, stdin=None):
        try:
            p = subprocess.run(cmd, env=self.env, input=stdin, capture_output=True, text=True,
                               timeout=STEP_TIMEOUT * 3)
        except subprocess.TimeoutExpired:
            raise Failed(f"{' '.join(cmd[:3])} did not return")
        if check and p.returncode != 0:
            raise Failed(f"{' '.join(cmd[:3])}: {p.stderr.strip()}")
        return p.stdout

    def xdo(self, *args):
        return self.run(["xdotool", *map(str, args)])

    def script(self, lines):
        """Runs xdotool commands, one a line, in one process."""
        if lines:
            self.run(["xdotool", "-"], stdin="\n".join(lines) + "\n")

    def windows(self, name):
        out = self.run(["xdotool", "search", "--onlyvisible", "--name", name], check=False)
        return [int(w) for w in out.split()]

    def windows_of_class(self, cls):
        """Also the windows without a caption, whose names a name search misses."""
        out = self.run(["xdotool", "search", "--onlyvisible", "--class", cls], check=False)
        return [int(w) for w in out.split()]

    def title(self, wid):
        return self.run(["xdotool", "getwindowname", str(wid)], check=False).strip()

    def viewable(self, wid):
        return "IsViewable" in self.run(["xwininfo", "-id", str(wid)], check=False)

    def geometry(self, wid):
        g = {}
        for line in self.run(["xdotool", "getwindowgeometry", "--shell", str(wid)]).split():
            k, _, v = line.partition("=")
            g[k] = int(v)
        return g["X"], g["Y"], g["WIDTH"], g["HEIGHT"]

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

    def window_pixels(self, wid):
        xwd = os.path.join(self.out, f"window-{wid}.xwd")
        subprocess.run(["xwd", "-id", str(wid), "-silent", "-out", xwd], env=self.env, timeout=STEP_TIMEOUT, check=True)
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

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()


# ---- the program

class Program:
    def __init__(self, desk, bin_dir, work, sample, lsan, folder=None, before_start=None):
        self.desk = desk
        self.work = work
        self.folder = folder or os.path.join(work, "bin")
        # A program folder of its own: the program writes its settings there.
        os.makedirs(self.folder, exist_ok=bool(folder))
        for name in os.listdir(bin_dir) if not folder else []:
            src = os.path.join(bin_dir, name)
            # Tests running beside the road rewrite settings there through hidden
            # temporaries that come and go.
            if name.endswith("_tests") or name.startswith(("fuzz_", "bench_", ".")):
                continue
            dst = os.path.join(self.folder, name)
            try:
                if os.path.isdir(src):
                    shutil.copytree(src, dst)
                else:
                    shutil.copy2(src, dst)
            except FileNotFoundError:
                continue
        palette = os.path.join(os.path.dirname(os.path.abspath(bin_dir)), "PALETTE")
        if os.path.isdir(palette):
            shutil.copytree(palette, os.path.join(work, "PALETTE"))
        self.doc = os.path.join(work, "sign.t98")
        shutil.copy2(sample, self.doc)
        self.plt = os.path.join(work, "cut.plt")
        self.logs = os.path.join(work, "sanitizer")
        os.makedirs(self.logs)
        env = dict(desk.env)
        env.update({
            "QT_QPA_PLATFORM": "xcb",
            "QT_SCALE_FACTOR": str(SCALE),
            "TINDREL_PROFILE_DIR": os.path.join(work, "profile"),
            "TINDREL_DRIVE_ROOT": work,
            "SANE_CONFIG_DIR": self.scanner_settings(work),
            "ASAN_OPTIONS": f"detect_leaks=1:abort_on_error=1:log_path={self.logs}/asan",
            "UBSAN_OPTIONS": f"print_stacktrace=1:halt_on_error=1:log_path={self.logs}/ubsan",
            "LSAN_OPTIONS": f"suppressions={lsan}:print_suppressions=0",
        })
        self.out = open(os.path.join(work, "program.log"), "w")
        exe = os.path.join(self.folder, "Tindrel")
        if before_start:
            before_start()
        self.proc = subprocess.Popen([exe, self.doc], env=env, cwd=work, stdin=subprocess.DEVNULL, stdout=self.out,
                                     stderr=subprocess.STDOUT)
        self.main = None

    @staticmethod
    def scanner_settings(work):
        """The scanner library's settings: its "test" backend and no other, so that
        no real scanner is looked for."""
        folder = os.path.join(work, "sane")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "dll.conf"), "w") as f:
            f.write("test\n")
        with open(os.path.join(folder, "test.conf"), "w") as f:
            f.write("number_of_devices 1\n")
        return folder

    def reports(self):
        found = []
        for name in sorted(os.listdir(self.logs)):
            with open(os.path.join(self.logs, name), errors="replace") as f:
                found.append(f.read())
        return found

    def check_alive(self, step):
        rep = self.reports()
        if rep:
            raise Failed(f"{step}: sanitizer report\n" + rep[0][:4000])
        if self.proc.poll() is not None:
            raise Failed(f"{step}: the program ended (code {self.proc.returncode})")

    def wait_main(self):
        def find():
            self.check_alive("start")
            ids = self.desk.windows("^Tindrel")
            return ids[0] if ids else None

        self.main = poll("the main window shows", find, timeout=STEP_TIMEOUT * 6)
        return self.main

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


# ---- the road

def fills_work_area(desk, wid):
    """A maximised main window spans the work area below its title bar, and the
    program draws all of it (no black band where nothing is drawn)."""
    ax, ay, aw, ah = desk.work_area()
    x, y, w, h = desk.placement(wid)
    if x != ax or w != aw or y + h != ay + ah or not ay <= y <= ay + 60:
        return f"the main window is {w}x{h}+{x}+{y}, the work area {aw}x{ah}+{ax}+{ay}"
    shot = desk.window_pixels(wid)
    for cx in (w // 4, w // 2, w - 20):
        column = [shot.pixel(cx, cy) for cy in range(h // 4, h * 3 // 4, 8)]
        if all(p == (0, 0, 0) for p in column):
            return f"the main window is black at x = {cx}"
    return None


def expect_fills_work_area(desk, wid, what):
    last = []

    def fills():
        last[:] = [fills_work_area(desk, wid)]
        return last[0] is None
    try:
        poll(what, fills)
    except Failed as e:
        raise Failed(f"{e}: {last[0]}")


SHADOW, PAPER = (128, 128, 128), (255, 255, 255)


def shows_whole_page(desk, wid):
    """The page's right and bottom shadow strips (5 grey pixels) show whole, with the
    view's white beyond them: the page's edges are inside the view, clear of its
    scroll bars."""
    shot = desk.window_pixels(wid)
    w, h = shot.width, shot.height

    def strip(at):
        # Five shadow pixels after something else, then the view's white.
        for i in range(1, len(at) - 6):
            if at[i - 1] != SHADOW and all(p == SHADOW for p in at[i:i + 5 * SCALE]) and at[i + 5 * SCALE] == PAPER:
                return True
        return False

    row = [shot.pixel(x, h // 2) for x in range(w)]
    if not strip(row):
        return "no right shadow of the page in the middle row"
    column = [shot.pixel(w // 3, y) for y in range(h)]
    if not strip(column):
        return "no bottom shadow of the page in the column at a third"
    return None


def expect_whole_page(desk, wid):
    last = []

    def whole():
        last[:] = [shows_whole_page(desk, wid)]
        return last[0] is None
    try:
        poll("the page shows whole with its shadow", whole)
    except Failed as e:
        raise Failed(f"{e}: {last[0]}")


def main_area(desk, wid):
    x, y, w, h = desk.geometry(wid)
    return w, h


def activate(desk, wid):
    desk.run(["xdotool", "windowactivate", "--sync", str(wid)], check=False)


def keys(desk, wid, *names):
    desk.script([f"key --clearmodifiers {n}" for n in names])


def type_off_the_map(desk, prog, text):
    """Types characters that no key carries. xdotool would lend each a key code
    for a moment, and a program that reads the key after the loan ended (under
    load) finds no character; so the characters get free key codes first, the
    program takes the new map, the keys are typed, and the codes are freed."""
    free = []
    for line in desk.run(["xmodmap", "-pke"]).splitlines():
        code, _, syms = line.partition("=")
        if not syms.strip() and 8 <= int(code.split()[1]) <= 255:
            free.append(int(code.split()[1]))
    chars = list(dict.fromkeys(text))
    if len(free) < len(chars):
        raise Failed("the keyboard map has no free key codes to type with")
    bound = dict(zip(chars, free[-len(chars):]))
    desk.run(["xmodmap"] + [a for ch, k in bound.items() for a in ("-e", f"keycode {k} = U{ord(ch):04X}")])
    idle(prog)
    try:
        desk.script([f"key --delay 60 {' '.join(f'U{ord(ch):04X}' for ch in text)}"])
        idle(prog)
    finally:
        desk.run(["xmodmap"] + [a for k in bound.values() for a in ("-e", f"keycode {k} =")])


def drag(wid, x0, y0, x1, y1):
    lines = [f"mousemove --window {wid} {x0} {y0}", "mousedown 1"]
    for i in range(1, 5):
        lines.append(f"mousemove --window {wid} {x0 + (x1 - x0) * i // 4} {y0 + (y1 - y0) * i // 4}")
    lines.append("mouseup 1")
    return lines


# The drawing tools' bar along the left edge: two columns of buttons, 22 pixels a row,
# from the top of the main window's client area.
TOOLS = {"select": (0, 0), "text": (1, 0), "library": (0, 1), "node": (1, 1), "line": (0, 2), "rectangle": (1, 2),
         "circle": (0, 3), "polygon": (1, 3), "polyline": (0, 4), "bezier": (1, 4), "star": (0, 5),
         "go": (0, 4)}  # the output area's single column: select, set, area, clear, GO
TOOL_X0, TOOL_DX, TOOL_Y0, TOOL_DY = 11, 23, 51, 22


def tool(wid, name):
    col, row = TOOLS[name]
    x, y = (TOOL_X0 + TOOL_DX * col) * SCALE, (TOOL_Y0 + TOOL_DY * row) * SCALE
    return [f"mousemove --window {wid} {x} {y}", "click 1"]


def file_dialog(desk, prog, title, path):
    dlg = poll(f"the \"{title}\" dialog shows", lambda: (prog.check_alive(title) or desk.windows("^" + title + "$")))[0]
    activate(desk, dlg)
    desk.script(["key --clearmodifiers ctrl+a", f"type --delay 5 '{path}'", "key --clearmodifiers Return"])
    poll(f"the \"{title}\" dialog closes", lambda: (prog.check_alive(title) or not desk.windows("^" + title + "$")))


def screen_cover(desk):
    """A window of the program as large as the screen (the screen grab's)."""
    for wid in desk.windows_of_class("^Tindrel$"):
        try:
            x, y, w, h = desk.placement(wid)
        except Failed:
            continue
        if w >= SCREEN[0] - 1 and h >= SCREEN[1] - 1:
            return wid
    return None


def ini_value(path, section, key):
    current = None
    try:
        with open(path, errors="replace") as f:
            for line in f:
                line = line.strip()
                if line.startswith("["):
                    current = line.strip("[]")
                elif current == section and line.partition("=")[0].strip() == key:
                    return line.partition("=")[2].strip()
    except OSError:
        pass
    return None


def carve_origin(desk, prog):
    """Output > Carve Out, "Origin...": the port "File" asks for its file, a click in
    the middle of the work area picture puts the origin there, "Set" stores it."""
    step = "carve out"
    main = prog.main
    activate(desk, main)
    keys(desk, main, "alt+o", "f")
    carve = poll("the \"Cave Out\" dialog shows", lambda: (prog.check_alive(step) or desk.windows("^Cave Out$")))[0]
    activate(desk, carve)
    desk.script([f"mousemove --window {carve} 365 110", "click 1"])
    file_dialog(desk, prog, "Save As", os.path.join(prog.work, "origin.plt"))
    origin = poll("the origin dialog shows", lambda: (prog.check_alive(step) or desk.windows("^Origin Setting$")))[0]
    activate(desk, origin)
    # The picture spans 11..249 x 11..169 of the dialog for 300 x 200 mm.
    desk.script([f"mousemove --window {origin} 130 90", "click 1", f"mousemove --window {origin} 336 152", "click 1"])
    poll("the origin dialog closes", lambda: (prog.check_alive(step) or not desk.windows("^Origin Setting$")))
    carves = os.path.join(prog.folder, "Carves.INI")
    poll("the origin is stored", lambda: ini_value(carves, "HPGL-ENGRAVER", "OriginX") == "150.00" and
         ini_value(carves, "HPGL-ENGRAVER", "OriginY") == "100.00")
    activate(desk, carve)
    desk.script([f"mousemove --window {carve} 365 50", "click 1"])
    poll("the \"Cave Out\" dialog closes", lambda: (prog.check_alive(step) or not desk.windows("^Cave Out$")))
    idle(prog)


def menu_strip(desk, wid):
    """The pixels of the window's top rows, where its menu bar lies."""
    img = desk.window_pixels(wid)
    return tuple(img.pixel(x, y) for y in range(2, min(img.height, 20), 3) for x in range(0, img.width, 5))


def select_all_after_tool_click(desk, prog, main, saved):
    """A tool-bar click leaves the keys to the design: Ctrl+A and Delete empty it, Undo
    brings it back (seen in the saved file)."""
    step = "tool-bar click, then Ctrl+A"
    n = object_count(saved)
    activate(desk, main)
    for name in ("rectangle", "select"):
        desk.script(tool(main, name))
        idle(prog)
    keys(desk, main, "ctrl+a", "Delete")
    idle(prog)
    keys(desk, main, "alt+f", "s")
    poll("Ctrl+A and Delete empty the design", lambda: prog.check_alive(step) or object_count(saved) == 0)
    keys(desk, main, "ctrl+z")
    idle(prog)
    keys(desk, main, "alt+f", "s")
    poll("Undo brings the design back", lambda: prog.check_alive(step) or object_count(saved) == n)


def preview_and_back(desk, prog, main):
    """File > Print Preview, then Escape: the design comes back with its menu bar."""
    step = "print preview, then Escape"
    activate(desk, main)
    idle(prog)
    before = menu_strip(desk, main)
    keys(desk, main, "alt+f", "v")
    poll("the preview stands in for the design", lambda: prog.check_alive(step) or menu_strip(desk, main) != before)
    idle(prog)
    keys(desk, main, "Escape")
    poll("the design comes back with its menu bar",
         lambda: prog.check_alive(step) or menu_strip(desk, main) == before)
    idle(prog)


def expect_clean_end(prog):
    """The program ends by itself with code 0; its end includes the leak check of
    the sanitizer build."""
    poll("the program ends", lambda: prog.proc.poll() is not None, timeout=STEP_TIMEOUT * 3)
    rep = prog.reports()
    if rep:
        raise Failed("sanitizer report\n" + rep[0][:4000])
    if prog.proc.returncode != 0:
        raise Failed(f"the program ended with code {prog.proc.returncode}")


def exit_with_save_question(desk, prog, main, saved, at):
    """A new rectangle, then File > Exit: the save question; Cancel keeps the program,
    Exit again and Yes writes the file, which then holds the rectangle."""
    step = "exit asks to save"
    n = object_count(saved)
    activate(desk, main)
    x, y = at
    desk.script(tool(main, "rectangle") + drag(main, x, y, x + 90, y + 50))
    idle(prog)
    for answer in ("Escape", "Return"):
        activate(desk, main)
        keys(desk, main, "alt+f", "x")
        box = poll("the save question shows", lambda: prog.check_alive(step) or desk.windows("^Tindrel$"))[0]
        activate(desk, box)
        keys(desk, box, answer)
        if answer == "Return":
            break
        poll("Cancel closes the question", lambda: prog.check_alive(step) or not desk.windows("^Tindrel$"))
        idle(prog)
        if not desk.viewable(main):
            raise Failed("Cancel ended the program")
        if object_count(saved) != n:
            raise Failed("Cancel wrote the file")
        step = "exit: Yes saves"
    expect_clean_end(prog)
    if object_count(saved) != n + 1:
        raise Failed(f"the saved file holds {object_count(saved)} objects, not {n} + 1")


def save_after_another_writer(desk, prog, main, saved, at):
    """Another writer replaces the saved file under the design (as another copy of
    the program saves it): the next save asks before it overwrites; No, the
    default, leaves the other writer's file, Yes writes the design."""
    step = "save after another writer"
    n = object_count(saved)
    activate(desk, main)
    x, y = at
    for lines in (tool(main, "rectangle"), drag(main, x, y, x + 90, y + 50), tool(main, "select")):
        desk.script(lines)
        idle(prog)
    with open(prog.doc, "rb") as f:
        theirs = f.read()
    other = saved + ".other"
    with open(other, "wb") as f:
        f.write(theirs)
    os.replace(other, saved)
    for answer in ("Return", "y"):
        activate(desk, main)
        keys(desk, main, "alt+f", "s")
        box = poll("the overwrite question shows", lambda: prog.check_alive(step) or desk.windows("^Tindrel$"))[0]
        activate(desk, box)
        keys(desk, box, answer)
        poll("the question closes", lambda: prog.check_alive(step) or not desk.windows("^Tindrel$"))
        idle(prog)
        if answer == "Return":
            with open(saved, "rb") as f:
                if f.read() != theirs:
                    raise Failed("No replaced the other writer's file")
            step = "save after another writer: Yes"
    poll("Yes writes the design", lambda: prog.check_alive(step) or object_count(saved) == n + 1)


def design_window(desk, prog, step):
    """The main window once it shows, named for its design (the start-up window is
    "Tindrel" alone)."""
    return poll("the main window shows", lambda: (prog.check_alive(step) or desk.windows("^Tindrel - ")),
                timeout=STEP_TIMEOUT * 6)[0]


def keys_at_once(desk, prog, step):
    """The keys tried at once after the main window shows, as typed, without a click:
    Ctrl+F opens the design's Font Setting. A key typed before the program holds the
    focus is lost as it is for a user, so the key is typed again (after the program
    settled) until it works, within a bound; Escape closes the dialog."""
    end = time.monotonic() + STEP_TIMEOUT * 2
    tries = 0
    while not desk.windows("^Font Setting$"):
        if time.monotonic() > end:
            focus = desk.run(["xdotool", "getwindowfocus"], check=False).strip()
            raise Failed(f"Ctrl+F reached no design in {tries} tries (the focus is on window {focus})")
        keys(desk, None, "ctrl+f")
        tries += 1
        idle(prog)
        prog.check_alive(step)
    dlg = desk.windows("^Font Setting$")[0]
    activate(desk, dlg)
    keys(desk, dlg, "Escape")
    poll("Escape closes the Font Setting", lambda: (prog.check_alive(step) or not desk.windows("^Font Setting$")))


def managed(desk, wid):
    """The window manager holds the window (it gave it WM_STATE)."""
    return "window state" in desk.run(["xprop", "-id", str(wid), "WM_STATE"], check=False)


def start_before_window_manager(bin_dir, sample, out, lsan):
    """The window manager starts just after the main window showed: it takes the
    window over, and the keys still reach the design without a click."""
    step = "start: the window manager comes after the main window"
    work = tempfile.mkdtemp(prefix="before-wm-", dir=out)
    desk = Desktop(out)
    prog = None
    try:
        desk.start(work, wm=False)
        prog = Program(desk, bin_dir, work, sample, lsan)
        main = design_window(desk, prog, step)
        poll("the main window is viewable", lambda: (prog.check_alive(step) or desk.viewable(main)))
        desk.start_wm()
        desk.wait_wm()
        poll("the window manager holds the main window", lambda: (prog.check_alive(step) or managed(desk, main)))
        keys_at_once(desk, prog, step)
    except Failed as e:
        desk.screenshot("before-wm-failed")
        raise Failed(f"step \"{step}\": {e}")
    finally:
        if prog:
            prog.stop()
        desk.stop()
        shutil.rmtree(work, ignore_errors=True)


def start_beside_window_manager(bin_dir, sample, out, lsan, starts=3):
    """The window manager started in the same instant as the program, as a desktop's
    autostart does: the main window shows every time, and the keys typed at once
    reach its design."""
    folder = None
    works = []
    try:
        for i in range(starts):
            step = f"start beside the window manager ({i + 1} of {starts})"
            works.append(tempfile.mkdtemp(prefix="start-", dir=out))
            desk = Desktop(out)
            prog = None
            try:
                desk.start(works[-1], wm=False)
                prog = Program(desk, bin_dir, works[-1], sample, lsan, folder=folder, before_start=desk.start_wm)
                folder = prog.folder
                design_window(desk, prog, step)
                keys_at_once(desk, prog, step)
                desk.wait_wm()
            except Failed as e:
                desk.screenshot(f"start-{i + 1}-failed")
                raise Failed(f"step \"{step}\": {e}")
            finally:
                if prog:
                    prog.stop()
                desk.stop()
    finally:
        for w in works:
            shutil.rmtree(w, ignore_errors=True)


# A client that holds the root's redirection as a window manager does and drops
# every map request, printing the window of each: what a window manager that is
# still taking over the screen does to a window shown at that moment.
MAP_DROPPER = r"""
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
d = x.XOpenDisplay(None)
if not d:
    sys.exit(1)
x.XSelectInput(d, x.XDefaultRootWindow(d), 1 << 20)  # SubstructureRedirectMask
x.XSync(d, 0)
print("ready", flush=True)
ev = ctypes.create_string_buffer(192)
while True:
    x.XNextEvent(d, ev)
    if ctypes.c_int.from_buffer(ev, 0).value == 20:  # MapRequest: dropped
        print(ctypes.c_ulong.from_buffer(ev, 40).value, flush=True)
"""


def start_after_a_lost_map(bin_dir, sample, out, lsan):
    """The main window's map request lost by a window manager taking over: the program
    asks again, when a window manager comes and when the window stays unexposed."""
    for then in ("no window manager", "openbox"):
        step = f"start: the map request lost, then {then}"
        work = tempfile.mkdtemp(prefix="lost-", dir=out)
        desk = Desktop(out)
        prog = dropper = None
        try:
            desk.start(work, wm=False)
            dropper = subprocess.Popen([sys.executable, "-c", MAP_DROPPER], env=desk.env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE)
            desk.procs.append(dropper)
            if dropper.stdout.readline().strip() != b"ready":
                raise Failed("the map dropper did not start")
            prog = Program(desk, bin_dir, work, sample, lsan)

            got = [b""]
            dropped = set()

            # The main window: named for its document (the start-up window is "Tindrel").
            def main_dropped():
                prog.check_alive(step)
                if select.select([dropper.stdout], [], [], 0.2)[0]:
                    got[0] += os.read(dropper.stdout.fileno(), 4096)
                lines = got[0].split(b"\n")
                got[0] = lines.pop()
                dropped.update(int(w) for w in lines if w.isdigit())
                return any(desk.title(w).startswith("Tindrel - ") for w in dropped)

            poll("the main window's map request is dropped", main_dropped, timeout=STEP_TIMEOUT * 6)
            dropper.terminate()
            dropper.wait(timeout=STEP_TIMEOUT)
            if then == "openbox":
                desk.start_wm()
                desk.wait_wm()
            prog.wait_main()
            keys_at_once(desk, prog, step)
        except Failed as e:
            desk.screenshot("lost-map-failed")
            raise Failed(f"step \"{step}\": {e}")
        finally:
            if prog:
                prog.stop()
            desk.stop()
            shutil.rmtree(work, ignore_errors=True)


def several_designs(bin_dir, sample, out, lsan):
    """Two designs tiled: a press in the one behind brings it forward (the title names
    it, its view takes the keys: a rectangle drawn there and Ctrl+S save it in its
    file), Ctrl+F6 and the Window menu's numbered list switch between them; the last
    design closed, Ctrl+N makes a new one."""
    work = tempfile.mkdtemp(prefix="designs-", dir=out)
    desk = Desktop(out)
    prog = None
    step = "several designs: start"
    try:
        desk.start(work)
        prog = Program(desk, bin_dir, work, sample, lsan)
        main = prog.wait_main()
        idle(prog)
        activate(desk, main)
        sample_name = os.path.basename(prog.doc)

        def in_front(name):
            poll(f"the title names {name}", lambda: (prog.check_alive(step) or desk.title(main) == "Tindrel - " + name))
            idle(prog)

        in_front(sample_name)
        step = "several designs: Ctrl+N"
        keys(desk, main, "ctrl+n")
        poll("a new design comes to the front", lambda: (prog.check_alive(step) or (
            desk.title(main).startswith("Tindrel - ") and sample_name not in desk.title(main))))
        made = desk.title(main)[len("Tindrel - "):]
        idle(prog)

        step = "several designs: Window > Tile, a press in the design behind"
        keys(desk, main, "alt+w", "t")
        idle(prog)
        # One above the other, the new one on top: the sample's design below it.
        w, h = main_area(desk, main)
        x, y = w // 2, h * 3 // 4
        desk.script([f"mousemove --window {main} {x} {y}", "click 1"])
        in_front(sample_name)

        step = "several designs: keys reach the design brought forward"
        before = object_count(prog.doc)
        desk.script(tool(main, "rectangle") + drag(main, x - 120, y - 40, x + 40, y + 30))
        idle(prog)
        keys(desk, main, "ctrl+s")
        poll("Ctrl+S saves the rectangle in its design",
             lambda: (prog.check_alive(step) or object_count(prog.doc) == before + 1))
        idle(prog)

        step = "several designs: Ctrl+F6"
        keys(desk, main, "ctrl+F6")
        in_front(made)
        keys(desk, main, "ctrl+F6")
        in_front(sample_name)

        step = "several designs: the Window menu's list"
        keys(desk, main, "alt+w", "2")
        in_front(made)
        keys(desk, main, "alt+w", "1")
        in_front(sample_name)

        step = "several designs: close both, then Ctrl+N"
        keys(desk, main, "alt+f", "c")
        in_front(made)
        keys(desk, main, "alt+f", "c")
        poll("the frame stands alone", lambda: (prog.check_alive(step) or desk.title(main) == "Tindrel"))
        idle(prog)
        keys(desk, main, "ctrl+n")
        poll("Ctrl+N makes a new design", lambda: (prog.check_alive(step) or desk.title(main).startswith("Tindrel - ")))
        idle(prog)

        step = "several designs: exit"
        keys(desk, main, "alt+f", "x")
        expect_clean_end(prog)
    except Failed as e:
        desk.screenshot("designs-failed")
        raise Failed(f"step \"{step}\": {e}")
    finally:
        if prog:
            prog.stop()
        desk.stop()
        shutil.rmtree(work, ignore_errors=True)


DARK = 80  # a pixel darker than this in every channel: a design's ink, not paper, grid or caption


def dark_pixels(shot, x0, y0, x1, y1):
    """The dark pixels of a box of a picture, as a set of positions."""
    return {(x, y) for y in range(max(0, y0), min(shot.height, y1)) for x in range(max(0, x0), min(shot.width, x1))
            if max(shot.pixel(x, y)) < DARK}


def view_box(desk, main):
    """The middle of the main window's design area, clear of the rulers and bars."""
    w, h = main_area(desk, main)
    return w // 8, h // 6, w * 3 // 4, h * 5 // 6


def view_ink(desk, main):
    return dark_pixels(desk.window_pixels(main), *view_box(desk, main))


def same_ink(a, b):
    """Two pictures of the design area show the same design: their ink differs in
    few pixels."""
    return len(a ^ b) <= max(20, max(len(a), len(b)) // 50)


CAPTION_ACTIVE, CAPTION_INACTIVE = (0, 0, 128), (128, 128, 128)


def caption_runs(shot, x, y0, y1):
    """The design windows' captions across a column: (top row, active) for each run of
    at least 15 rows in a caption colour."""
    runs = []
    y = y0
    while y < y1:
        p = shot.pixel(x, y)
        if p in (CAPTION_ACTIVE, CAPTION_INACTIVE):
            top = y
            while y < y1 and shot.pixel(x, y) == p:
                y += 1
            if y - top >= 15:
                runs.append((top, p == CAPTION_ACTIVE))
        else:
            y += 1
    return runs


def active_caption_in_front(desk, main):
    """Cascaded designs: in two columns across all of them, the active design's
    caption is the last caption seen (its window covers the captions of those behind
    it below its own); None when it is so, else what the columns show."""
    shot = desk.window_pixels(main)
    w, h = shot.width, shot.height
    seen = [caption_runs(shot, x, 40, h // 2) for x in (w // 2, w * 3 // 5)]
    for runs in seen:
        if not runs or not runs[-1][1] or sum(a for _, a in runs) != 1:
            return f"captions down the column (top row, active): {runs}"
    if seen[0] != seen[1]:
        return f"the columns differ: {seen}"
    return None


def designs_in_sight(bin_dir, sample, out, lsan):
    """The design that becomes active is the one in sight. Maximised (as designs open):
    after Window > 1 and Ctrl+F6 the design area shows the chosen design's ink; a
    rectangle drawn then lands in the design in sight (saved in its file, seen on the
    screen). Cascaded: after Window > 1, Ctrl+F6 and a press on a back caption, the
    active design's window covers the captions of those behind it."""
    work = tempfile.mkdtemp(prefix="in-sight-", dir=out)
    desk = Desktop(out)
    prog = None
    step = "designs in sight: start"
    try:
        desk.start(work)
        prog = Program(desk, bin_dir, work, sample, lsan)
        main = prog.wait_main()
        idle(prog)
        activate(desk, main)
        sample_name = os.path.basename(prog.doc)

        def shows(name, ink):
            poll(f"the title names {name}", lambda: (prog.check_alive(step) or desk.title(main) == "Tindrel - " + name))
            idle(prog)
            last = [set()]

            def same():
                last[0] = view_ink(desk, main)
                return same_ink(last[0], ink)
            try:
                poll(f"the design area shows {name}", same)
            except Failed as e:
                raise Failed(f"{e}: {len(last[0])} dark pixels, {len(ink)} in {name}, "
                             f"{len(last[0] ^ ink)} differ")

        poll(f"the title names {sample_name}", lambda: (prog.check_alive(step) or
                                                         desk.title(main) == "Tindrel - " + sample_name))
        sample_ink = view_ink(desk, main)
        if len(sample_ink) < 1000:
            raise Failed(f"the sample shows only {len(sample_ink)} dark pixels")

        step = "designs in sight: Ctrl+N"
        keys(desk, main, "ctrl+n")
        poll("a new design comes to the front", lambda: (prog.check_alive(step) or (
            desk.title(main).startswith("Tindrel - ") and sample_name not in desk.title(main))))
        made = desk.title(main)[len("Tindrel - "):]
        idle(prog)
        made_ink = view_ink(desk, main)
        if same_ink(made_ink, sample_ink):
            raise Failed("the new design looks like the sample")

        for way, keys_typed, name, ink in (("Window > 1", ("alt+w", "1"), sample_name, sample_ink),
                                            ("Ctrl+F6", ("ctrl+F6",), made, made_ink),
                                            ("Ctrl+F6 again", ("ctrl+F6",), sample_name, sample_ink)):
            step = f"designs in sight, maximised: {way}"
            keys(desk, main, *keys_typed)
            shows(name, ink)

        step = "designs in sight: a rectangle drawn lands in the design in sight"
        w, h = main_area(desk, main)
        # Below the sample's lettering and arrow, on its page: nothing there yet.
        x0, y0, x1, y1 = w * 34 // 100, h * 74 // 100, w * 44 // 100, h * 79 // 100
        for name, ink in ((sample_name, sample_ink), (made, made_ink)):
            before = object_count(prog.doc)
            for lines in (tool(main, "rectangle"), drag(main, x0, y0, x1, y1), tool(main, "select")):
                desk.script(lines)
                idle(prog)
            box = dark_pixels(desk.window_pixels(main), x0 - 3, y0 - 3, x1 + 4, y1 + 4)
            inked = {p for p in ink if x0 - 3 <= p[0] < x1 + 4 and y0 - 3 <= p[1] < y1 + 4}
            if len(box - inked) < (x1 - x0):
                raise Failed(f"the rectangle drawn into {name} does not show ({len(box - inked)} new dark pixels)")
            if name == sample_name:
                keys(desk, main, "ctrl+s")
                poll(f"Ctrl+S saves the rectangle in {name}",
                     lambda: (prog.check_alive(step) or object_count(prog.doc) == before + 1))
                idle(prog)
                sample_ink = view_ink(desk, main)
                keys(desk, main, "ctrl+F6")
                shows(made, made_ink)
            elif object_count(prog.doc) != before:
                raise Failed(f"the rectangle drawn into {name} went to {sample_name}")

        step = "designs in sight: Ctrl+N, Window > Cascade"
        keys(desk, main, "ctrl+n")
        poll("a third design comes to the front", lambda: (prog.check_alive(step) or (
            desk.title(main).startswith("Tindrel - ") and desk.title(main) not in ("Tindrel - " + sample_name,
                                                                                    "Tindrel - " + made))))
        idle(prog)
        keys(desk, main, "alt+w", "c")
        idle(prog)
        last = [None]

        def in_front(name):
            poll(f"the title names {name}", lambda: (prog.check_alive(step) or desk.title(main) == "Tindrel - " + name))
            idle(prog)

            def front():
                last[0] = active_caption_in_front(desk, main)
                return last[0] is None
            try:
                poll(f"{name} is in front of the others", front)
            except Failed as e:
                raise Failed(f"{e}: {last[0]}")

        in_front(desk.title(main)[len("Tindrel - "):])
        # The sample's window at the back, at the top left: Window > 1 brings it forward.
        step = "designs in sight, cascaded: Window > 1"
        keys(desk, main, "alt+w", "1")
        in_front(sample_name)
        step = "designs in sight, cascaded: Ctrl+F6 twice"
        keys(desk, main, "ctrl+F6")
        idle(prog)
        keys(desk, main, "ctrl+F6")
        in_front(made)
        step = "designs in sight, cascaded: a press on the sample's caption"
        shot = desk.window_pixels(main)
        runs = caption_runs(shot, shot.width // 2, 40, shot.height // 2)
        if not runs:
            raise Failed("no caption to press")
        desk.script([f"mousemove --window {main} {shot.width // 2} {runs[0][0] + 8}", "click 1"])
        in_front(sample_name)

        step = "designs in sight: exit, not saving the new design"
        keys(desk, main, "alt+f", "x")
        box = poll("the save question shows", lambda: prog.check_alive(step) or desk.windows("^Tindrel$"))[0]
        activate(desk, box)
        keys(desk, box, "n")
        expect_clean_end(prog)
    except Failed as e:
        desk.screenshot("in-sight-failed")
        raise Failed(f"step \"{step}\": {e}")
    finally:
        if prog:
            prog.stop()
        desk.stop()
        shutil.rmtree(work, ignore_errors=True)


def road(desk, prog, out, short=False):
    step = "start"
    shots = os.environ.get("ROAD_PICTURES")  # a picture after each step, to see the road

    def done(name):
        if shots:
            desk.screenshot("road-" + name.replace(" ", "-"))

    try:
        main = prog.wait_main()
        idle(prog)
        expect_fills_work_area(desk, main, "the main window fills the work area")
        step = "the page shows whole"
        expect_whole_page(desk, main)
        activate(desk, main)
        base = object_count(prog.doc)
        w, h = main_area(desk, main)
        cx, cy = w // 2, h // 2

        # Each input is taken in full (the program settles) before the next one.
        def steps(*parts):
            for lines in parts:
                desk.script(lines)
                idle(prog)

        step = "draw a rectangle"
        k = SCALE
        steps(tool(main, "rectangle"), drag(main, cx - 150 * k, cy - 80 * k, cx + 50 * k, cy + 20 * k))

        done(step)
        step = "letter SALE"
        steps(tool(main, "text"), [f"mousemove --window {main} {cx - 120 * k} {cy + 90 * k}", "click 1"],
              ["type --delay 20 SALE"], tool(main, "select"))

        done(step)
        if not short:
            step = "choose 简体中文 in the text bar, type 欢迎光临"
            # Above the arrow, clear of the other objects.
            chinese_in_the_bar(desk, prog, main, (cx - 500, cy - 200))

        done(step)
        step = "save as"
        saved = os.path.join(prog.work, "saved.t98")
        keys(desk, main, "alt+f", "a")
        file_dialog(desk, prog, "Save As", saved)
        poll("the file is written", lambda: os.path.exists(saved) and os.path.getsize(saved) > 0)
        poll("the title names the file", lambda: "saved.t98" in desk.title(main))
        n = object_count(saved)
        made = 2 if short else 3
        if n != base + made:
            raise Failed(f"the saved file holds {n} objects, not {base} + {made}")
        if not short:
            expect_gb_text(saved, "欢迎光临")

        done(step)
        if short:
            exit_program(desk, prog, main)
            return
        step = "carve out: set the origin"
        carve_origin(desk, prog)

        done(step)
        step = "screen grab: Escape"
        activate(desk, main)
        keys(desk, main, "alt+o", "s")
        poll("the main window hides for the grab", lambda: (prog.check_alive(step) or not desk.viewable(main)))
        poll("the grab covers the screen", lambda: (prog.check_alive(step) or screen_cover(desk)))
        keys(desk, main, "Escape")
        poll("the grab ends", lambda: (prog.check_alive(step) or not screen_cover(desk)))
        poll("the main window comes back", lambda: desk.viewable(main))
        idle(prog)

        done(step)
        step = "cut out"
        steps(["key --clearmodifiers alt+o", "key --clearmodifiers d"], drag(main, cx - 500, cy - 280, cx + 500, cy + 300),
              tool(main, "go"))
        cut = poll("the cut window shows", lambda: (prog.check_alive(step) or desk.windows("^CutOut")))[0]
        poll("the main window hides", lambda: not desk.viewable(main))
        activate(desk, cut)
        # The cutter bar's Output button; the port "File" asks for the file.
        desk.script([f"mousemove --window {cut} 842 15", "click 1"])
        file_dialog(desk, prog, "Save As", prog.plt)
        poll("the cut file holds HPGL", lambda: (prog.check_alive(step) or
                                                 (os.path.exists(prog.plt) and b"PD" in open(prog.plt, "rb").read())))

        idle(prog)  # the job ends
        done(step)
        step = "exit the cut window"
        desk.script([f"mousemove --window {cut} 887 15", "click 1"])
        poll("the cut window closes", lambda: (prog.check_alive(step) or not desk.windows("^CutOut")))
        poll("the main window comes back", lambda: desk.viewable(main))
        poll("the main title names the document", lambda: "saved.t98" in desk.title(main))
        expect_fills_work_area(desk, main, "the main window fills the work area again")

        done(step)
        step = "import the cut file"
        activate(desk, main)
        keys(desk, main, "alt+f", "i")
        file_dialog(desk, prog, "File Importing...", prog.plt)
        idle(prog)
        activate(desk, main)
        keys(desk, main, "alt+f", "s")
        poll("the import is saved", lambda: (prog.check_alive(step) or object_count(saved) > n))

        done(step)
        step = "tool-bar click, then Ctrl+A"
        select_all_after_tool_click(desk, prog, main, saved)

        done(step)
        step = "print preview, then Escape"
        preview_and_back(desk, prog, main)

        done(step)
        step = "save after another writer"
        save_after_another_writer(desk, prog, main, saved, (cx + 300, cy - 250))

        done(step)
        step = "exit"
        exit_with_save_question(desk, prog, main, saved, (cx + 150, cy - 250))
    except Failed as e:
        raise Failed(f"step \"{step}\": {e}")


# ---- typing Chinese through an input method

def pinyin_missing():
    """What the pinyin step lacks (fcitx5 with its pinyin and its Qt 6 module, a
    D-Bus daemon for a private session); empty when it can run."""
    lacks = [t for t in ("fcitx5", "fcitx5-remote", "dbus-daemon") if not shutil.which(t)]
    if not any(os.path.exists(os.path.join(d, "fcitx5/addon/pinyin.conf")) for d in ("/usr/share", "/usr/local/share")):
        lacks.append("fcitx5 pinyin")
    plugin = "platforminputcontexts/libfcitx5platforminputcontextplugin.so"
    roots = ["/usr/lib/x86_64-linux-gnu/qt6/plugins", "/usr/lib/qt6/plugins", "/usr/lib64/qt6/plugins"]
    if not any(os.path.exists(os.path.join(r, plugin)) for r in roots):
        lacks.append("fcitx5's Qt 6 module")
    return lacks


def start_pinyin(desk, work):
    """A private session bus and fcitx5 on it with pinyin after the US keyboard
    (Ctrl+Space switches); the program started after it composes through it."""
    conf = os.path.join(desk.env["XDG_CONFIG_HOME"], "fcitx5")
    os.makedirs(conf, exist_ok=True)
    with open(os.path.join(conf, "profile"), "w") as f:
        f.write("[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=pinyin\n\n"
                "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
                "[Groups/0/Items/1]\nName=pinyin\nLayout=\n\n[GroupOrder]\n0=Default\n")
    bus = os.path.join(work, "bus")
    dbus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--address=unix:path={bus}"],
                            env=desk.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=open(os.path.join(desk.out, "dbus.log"), "w"))
    desk.procs.append(dbus)
    poll("the session bus runs", lambda: os.path.exists(bus))
    desk.env.update({"DBUS_SESSION_BUS_ADDRESS": f"unix:path={bus}", "QT_IM_MODULE": "fcitx",
                     "XMODIFIERS": "@im=fcitx"})
    fcitx = subprocess.Popen(["fcitx5", "--disable=wayland,waylandim,kimpanel,notificationitem,clipboard"],
                             env=desk.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=open(os.path.join(desk.out, "fcitx5.log"), "w"))
    desk.procs.append(fcitx)
    # Its state (0 while no program has the keyboard) once it answers.
    poll("the input method runs", lambda: desk.run(["fcitx5-remote"], check=False).strip().isdigit(),
         timeout=STEP_TIMEOUT * 3)


def ink_box(before, after, x0, y0, x1, y1):
    """The box of the pixels that changed between two pictures of a window; None
    when none did."""
    xs, ys = [], []
    for y in range(max(0, y0), min(after.height, y1)):
        for x in range(max(0, x0), min(after.width, x1)):
            if before.pixel(x, y) != after.pixel(x, y):
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs) + 1, max(ys) + 1) if xs else None


def gb_chars(path):
    """The double-byte codes of the characters of the GB slot (134) in a design file."""
    return [code for code, _ in gb_faces(path)]


def latin_chars(path):
    """The single-byte characters (language 0) of the text in a design file."""
    with open(path, "rb") as f:
        data = f.read()
    out, at = [], data.find(bytes([18, 75, 0, 0, 0]))
    while at >= 0:
        if at + 75 <= len(data) and data[at + 5] == 0:
            code = struct.unpack_from("<H", data, at + 27)[0]
            if 32 < code < 127:
                out.append(chr(code))
        at = data.find(bytes([18, 75, 0, 0, 0]), at + 1)
    return out


def gb_faces(path):
    """The characters of the GB slot (134) in a design file with the names of their
    faces: the record's font (u16 at +69) in its source's name list (40 bytes a
    name) of the document's font table; None for a font the table lacks."""
    with open(path, "rb") as f:
        data = f.read()
    lists = {}
    try:  # a file being written may end early
        table = struct.unpack_from("<I", data, 24)[0]  # directory entry 2
        size = struct.unpack_from("<I", data, table)[0]
        for k in range(size // 14):
            length, lang, kind, width, at = struct.unpack_from("<IBBII", data, table + 4 + 14 * k)
            if width:
                lists[(lang, kind)] = [data[at + i:at + i + width].split(b"\0")[0].decode("gbk", "replace")
                                       for i in range(0, length - width + 1, width)]
    except struct.error:
        pass
    out, at = [], data.find(bytes([18, 75, 0, 0, 0]))
    while at >= 0:
        if at + 75 <= len(data) and data[at + 5] == 134:
            code = struct.unpack_from("<H", data, at + 27)[0]
            font = struct.unpack_from("<H", data, at + 69)[0]
            names = lists.get((134, data[at + 6] & 0x0F), [])
            out.append((code, names[font] if font < len(names) and names[font] else None))
        at = data.find(bytes([18, 75, 0, 0, 0]), at + 1)
    return out


def changed_box(before, after):
    """The box of the pixels that differ between two pictures of one window; None
    when none do. Whole rows are compared first."""
    xs, ys = [], []
    for y in range(min(before.height, after.height)):
        row = slice(y * after.bpl, y * after.bpl + after.width * after.step)
        if before.pix[row] == after.pix[row]:
            continue
        for x in range(after.width):
            if before.pixel(x, y) != after.pixel(x, y):
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs) + 1, max(ys) + 1) if xs else None


def expect_as_repainted(desk, prog, main, what):
    """The main window shows what View > Redraw (Ctrl+R) paints afresh: nothing
    drawn short, no mark left behind."""
    before = desk.window_pixels(main)
    keys(desk, main, "ctrl+r")
    idle(prog)
    box = changed_box(before, desk.window_pixels(main))
    if box:
        raise Failed(f"{what}: a fresh repaint changes {box[2] - box[0]}x{box[3] - box[1]} pixels at "
                     f"{box[0]},{box[1]}")


def chinese_in_the_bar(desk, prog, main, at):
    """Text tool, 简体中文 chosen in the text bar's language box, 欢迎光临 typed on the
    page: the bar keeps the slot and a face of it for the typed text, and the view
    shows the typed glyphs whole, as a fresh repaint does."""
    # The language box, first of the text bar beside the tool column; 简体中文 is its first slot.
    desk.script(tool(main, "text") + [f"mousemove --window {main} {86 * SCALE} {52 * SCALE}", "click 1"])
    idle(prog)
    keys(desk, main, "Home", "Return")
    idle(prog)
    x, y = at
    desk.script([f"mousemove --window {main} {x} {y}", "click 1"])
    idle(prog)
    type_off_the_map(desk, prog, "欢迎光临")
    expect_as_repainted(desk, prog, main, "欢迎光临 typed")
    desk.script(tool(main, "select"))
    idle(prog)


def expect_gb_text(path, text):
    """The file holds the text's characters in the GB slot, each in a face of the slot."""
    want = [struct.unpack(">H", text.encode("gbk")[i:i + 2])[0] for i in range(0, len(text.encode("gbk")), 2)]
    chars = gb_faces(path)
    codes = [c for c, _ in chars]
    found = next((i for i in range(len(codes)) if codes[i:i + len(want)] == want), None)
    if found is None:
        raise Failed(f"the saved file holds GB {' '.join(f'{c:04X}' for c in codes)}, not {text}")
    faces = {face for _, face in chars[found:found + len(want)]}
    if None in faces or len(faces) != 1:
        raise Failed(f"{text} is saved in the faces {faces}, not in one face of the GB slot")


def tool_look(desk, wid, name):
    """The pixels of a tool button, pressed in while its tool is the chosen one."""
    col, row = TOOLS[name]
    x, y = (TOOL_X0 + TOOL_DX * col) * SCALE, (TOOL_Y0 + TOOL_DY * row) * SCALE
    img = desk.window_pixels(wid)
    r = 8 * SCALE
    return tuple(img.pixel(i, j) for j in range(y - r, y + r) for i in range(x - r, x + r))


def menu_titles(desk, wid):
    """The menu bar's titles as runs of dark pixels along it, left to right:
    (left, right) of each; letters of one title lie closer than 6 pixels."""
    img = desk.window_pixels(wid)
    dark = [any(sum(img.pixel(x, y)) < 300 for y in range(3 * SCALE, min(img.height, 19 * SCALE)))
            for x in range(min(img.width, 400 * SCALE))]
    runs = []
    for x, d in enumerate(dark):
        if not d:
            continue
        if runs and x - runs[-1][1] < 6 * SCALE:
            runs[-1][1] = x
        else:
            runs.append([x, x])
    return [tuple(r) for r in runs]


def compose_while_typing(desk, prog, word, candidates):
    """Types a word to the input method and waits for its candidates."""
    desk.script([f"type --delay 80 {word}"])
    idle(prog)
    poll(f"the candidates of {word} show", candidates)


def click_while_composing(desk, prog, main, at, candidates, select_chosen):
    """With the text tool on the page at `at`: "zhong" composed, then a click on
    the Select tool button ends the composition (the candidates close, nothing
    drawn is left) and chooses the tool; composed again, a click on File opens its
    menu and the composition ends too. No letter of "zhong" goes into the design."""
    compose_while_typing(desk, prog, "zhong", candidates)
    desk.script(tool(main, "select"))
    idle(prog)
    poll("the candidates close after the click on the Select tool", lambda: not candidates())
    poll("the Select tool is chosen", lambda: tool_look(desk, main, "select") == select_chosen)
    expect_as_repainted(desk, prog, main, "the composition ended by a click on a tool button")

    x, y = at
    desk.script(tool(main, "text") + [f"mousemove --window {main} {x} {y}", "click 1"])
    idle(prog)
    compose_while_typing(desk, prog, "zhong", candidates)
    titles = [t for t in menu_titles(desk, main) if t[1] - t[0] > 12 * SCALE]  # not the window's own
    if not titles:
        raise Failed("no File title found on the menu bar")
    fx = (titles[0][0] + titles[0][1]) // 2
    below = desk.window_pixels(main)
    menu_area = (titles[0][0], 24 * SCALE, titles[0][0] + 100 * SCALE, 120 * SCALE)
    desk.script([f"mousemove --window {main} {fx} {10 * SCALE}", "click 1"])
    idle(prog)
    poll("the File menu opens", lambda: ink_box(below, desk.window_pixels(main), *menu_area))
    poll("the candidates close after the click on File", lambda: not candidates())
    keys(desk, main, "Escape")
    poll("the File menu closes", lambda: not ink_box(below, desk.window_pixels(main), *menu_area))
    desk.script(tool(main, "select"))
    idle(prog)


def pinyin_road(desk, prog, out):
    """With the text tool on the page: Ctrl+Space, "nihao" shows where the text is
    typed, the candidates open beside it, Space puts 你好 in; a click on a tool
    button or the menu bar while composing types nothing and does what it does;
    saved as GB C4E3 BAC3 with no Latin letter."""
    step = "start"
    try:
        main = prog.wait_main()
        idle(prog)
        activate(desk, main)
        w, h = main_area(desk, main)
        cx, cy = w // 2, h // 2
        select_chosen = tool_look(desk, main, "select")
        latin = latin_chars(prog.doc)

        step = "text tool on the page"
        x0, y0 = cx - 200, cy + 60
        desk.script(tool(main, "text") + [f"mousemove --window {main} {x0} {y0}", "click 1",
                                          f"mousemove --window {main} {cx + 300} {cy + 250}"])
        idle(prog)
        before = desk.window_pixels(main)

        step = "compose nihao"
        keys(desk, main, "ctrl+space")
        poll("pinyin is on", lambda: desk.run(["fcitx5-remote"], check=False).strip() == "2")
        desk.script(["type --delay 80 nihao"])
        idle(prog)

        def candidates():
            for wid in desk.windows_of_class("fcitx"):
                try:
                    x, y, cw, ch = desk.placement(wid)
                except Failed:
                    continue
                if cw > 20 and ch > 10:
                    return x, y, cw, ch
            return None

        cand = poll("the candidate window shows", candidates)
        mx, my, _, _ = desk.placement(main)
        top, left = cand[1] - my, cand[0] - mx

        # What changed above the candidates (a picture of the window holds the windows over it).
        def composed():
            below = top if top > y0 else cy + 300
            box = ink_box(before, desk.window_pixels(main), x0 - 60, y0 - 120, x0 + 600, below)
            return box if box and box[2] - box[0] > 20 else None

        box = poll("the composition shows", composed)
        if not (x0 - 20 <= box[0] <= x0 + 20 and box[1] <= y0 + 40 and box[3] >= y0 - 40):
            raise Failed(f"the composition shows at {box}, not at the caret by ({x0}, {y0})")

        step = "candidates beside the composition"
        line = box[3] - box[1]
        if not (box[1] - cand[3] - line <= top <= box[3] + line and box[0] - line <= left <= box[2]):
            raise Failed(f"the candidates open at ({left}, {top}) of the window, not beside the composition {box}")

        step = "choose 你好"
        keys(desk, main, "space")
        idle(prog)
        poll("the candidates close", lambda: not candidates())

        step = "a click while composing"
        click_while_composing(desk, prog, main, (x0, y0 + 120), candidates, select_chosen)

        step = "save"
        first = gb_chars(prog.doc)
        keys(desk, main, "ctrl+space")
        poll("pinyin is off", lambda: desk.run(["fcitx5-remote"], check=False).strip() == "1")
        desk.script([f"mousemove --window {main} 56 29", "click 1"])  # the tool bar's Save
        poll("the file is written", lambda: gb_chars(prog.doc) != first)
        codes = gb_chars(prog.doc)
        if (0xC4E3, 0xBAC3) not in zip(codes, codes[1:]) or (0xC4E3, 0xBAC3) in zip(first, first[1:]):
            raise Failed(f"the saved text holds GB {' '.join(f'{c:04X}' for c in codes)}, not C4E3 BAC3")
        typed = latin_chars(prog.doc)
        if typed != latin:
            raise Failed(f"Latin letters went into the design: {''.join(typed)!r}, before {''.join(latin)!r}")
    except Failed as e:
        raise Failed(f"step \"{step}\": {e}")


class StallingLine:
    """A pseudo-terminal standing for the cutter's line, its far end a cutter that
    has stopped reading (lid open, out of vinyl): once it stops, the line is filled
    through a second opening of it (one byte read would let four kilobytes in
    again), so a job sent to it waits at its first command."""

    def __init__(self):
        self.master, self.filler = os.openpty()
        self.slave = os.ttyname(self.filler)
        for fd in (self.master, self.filler):
            os.set_blocking(fd, False)

    def stop(self):
        # The system moves data between the pty's buffers in the background: the
        # line is full once a pause took nothing more.
        for _ in range(50):
            wrote = 0
            try:
                while True:
                    wrote += os.write(self.filler, b"~" * 4096)
            except BlockingIOError:
                pass
            if not wrote:
                break
            time.sleep(0.05)

    def unread(self):
        """Bytes the far end has received and not read."""
        return struct.unpack("i", fcntl.ioctl(self.master, termios.FIONREAD, b"\0\0\0\0"))[0]

    def drain(self):
        out = b""
        while select.select([self.master], [], [], 0.2)[0]:
            try:
                part = os.read(self.master, 4096)
            except OSError:
                break
            if not part:
                break
            out += part
        return out

    def close(self):
        for fd in (self.master, self.filler):
            try:
                os.close(fd)
            except OSError:
                pass


def set_ini_value(path, section, key, value):
    """Sets a key that an INI file's section holds; the other lines stay byte for byte."""
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")
    current = None
    for i, line in enumerate(lines):
        t = line.strip()
        if t.startswith(b"["):
            current = t.strip(b"[]").decode("latin-1")
        elif current == section and t.partition(b"=")[0].strip().lower() == key.lower().encode():
            lines[i] = f"{key}={value}".encode() + (b"\r" if line.endswith(b"\r") else b"")
            with open(path, "wb") as f:
                f.write(b"\n".join(lines))
            return
    raise Failed(f"{os.path.basename(path)} has no {key} in [{section}]")


def stacked_top(desk, wid):
    """Whether the window's frame is the top of the window manager's stacking order."""
    out = desk.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], check=False)
    ids = [int(v, 16) for v in out.partition("#")[2].replace(",", " ").split()]
    return bool(ids) and ids[-1] == wid


def cut_to_a_stalled_line(bin_dir, sample, out, lsan):
    """Cuts to COM1, a line whose far end has stopped reading: the progress dialog
    stands on top, drawn, while the program waits for the line; Escape, and then in
    a second cut its Cancel, ends the job at once with nothing more reaching the
    line, and the cut window answers again (its Exit closes it)."""
    work = tempfile.mkdtemp(prefix="stalled-", dir=out)
    desk = Desktop(out)
    prog = None
    line = StallingLine()
    step = "cut to a stalled line: start"
    try:
        desk.start(work)
        desk.env["TINDREL_PORT_DEVICES"] = "COM1=" + line.slave
        folder = os.path.join(work, "bin")
        prog = Program(desk, bin_dir, work, sample, lsan,
                       before_start=lambda: set_ini_value(os.path.join(folder, "Cutters.INI"), "CutInfo", "Port",
                                                          "COM1"))
        main = prog.wait_main()
        idle(prog)
        activate(desk, main)
        w, h = main_area(desk, main)
        cx, cy = w // 2, h // 2

        step = "cut to a stalled line: the cut window"
        for lines in (["key --clearmodifiers alt+o", "key --clearmodifiers d"],
                      drag(main, cx - 500, cy - 280, cx + 500, cy + 300), tool(main, "go")):
            desk.script(lines)
            idle(prog)
        cut = poll("the cut window shows", lambda: (prog.check_alive(step) or desk.windows("^CutOut")))[0]
        activate(desk, cut)

        # Stopped first by Escape, where the keyboard is, then by a click on Cancel.
        for how in ("Escape", "Cancel"):
            step = f"cut to a stalled line: Output, then {how}"
            line.stop()
            desk.script([f"mousemove --window {cut} 842 15", "click 1"])
            dlg = poll("the progress dialog shows", lambda: (prog.check_alive(step) or desk.windows("^Cutting!")))[0]
            poll("the progress dialog is on top", lambda: (prog.check_alive(step) or stacked_top(desk, dlg)))

            def drawn():
                img = desk.window_pixels(dlg)
                # The Cancel button at 80..160 x 74..98: its face, frame and caption.
                colours = {img.pixel(x, y) for y in range(74, 98) for x in range(80, 160)}
                return len(colours) >= 3

            poll("the progress dialog is drawn with its Cancel button", drawn)
            if not desk.viewable(cut):
                raise Failed("the cut window went away during the job")
            before = line.unread()
            if how == "Escape":
                poll("the keyboard is in the progress dialog",
                     lambda: desk.run(["xdotool", "getwindowfocus"], check=False).strip() == str(dlg))
                keys(desk, dlg, "Escape")
            else:
                desk.script([f"mousemove --window {dlg} 120 86", "click 1"])
            poll(f"{how} ends the job", lambda: (prog.check_alive(step) or not desk.windows("^Cutting!")),
                 timeout=STEP_TIMEOUT / 2)
            after = line.drain()
            if len(after) > before:
                raise Failed(f"{len(after) - before} bytes reached the line after {how}")
            idle(prog)
            if desk.windows("^错误"):
                raise Failed(f"a job stopped by {how} reports an error")
            activate(desk, cut)

        step = "cut to a stalled line: the cut window answers again"
        activate(desk, cut)
        desk.script([f"mousemove --window {cut} 887 15", "click 1"])
        poll("the cut window closes", lambda: (prog.check_alive(step) or not desk.windows("^CutOut")))
        poll("the main window comes back", lambda: desk.viewable(main))
        idle(prog)

        step = "cut to a stalled line: exit"
        exit_program(desk, prog, main)
    except Failed as e:
        desk.screenshot("stalled-failed")
        raise Failed(f"step \"{step}\": {e}")
    finally:
        if prog:
            prog.stop()
        desk.stop()
        line.close()
        shutil.rmtree(work, ignore_errors=True)


def exit_program(desk, prog, main):
    keys(desk, main, "alt+f", "x")
    expect_clean_end(prog)


# ---- random input

KEYS = (list("abcdefghijklmnopqrstuvwxyz0123456789") +
        ["Escape", "Return", "Delete", "Left", "Right", "Up", "Down",
         "ctrl+z", "ctrl+x", "ctrl+c", "ctrl+v", "ctrl+a",
         "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F11", "F12"])


RANDOM_TOOLS = ["select", "text", "node", "line", "rectangle", "circle", "polygon", "polyline", "bezier", "star"]


def random_actions(seed, count, w, h):
    rnd = random.Random(seed)
    acts = []
    for _ in range(count):
        kind = rnd.random()
        x, y = rnd.randint(w // 8, w * 7 // 8), rnd.randint(h // 5, h * 7 // 8)
        if kind < 0.30:
            acts.append(f"click {x} {y}")
        elif kind < 0.45:
            acts.append(f"drag {x} {y} {rnd.randint(w // 8, w * 7 // 8)} {rnd.randint(h // 5, h * 7 // 8)}")
        elif kind < 0.55:
            acts.append(f"tool {rnd.choice(RANDOM_TOOLS)}")
        else:
            acts.append(f"key {rnd.choice(KEYS)}")
    return acts


def action_lines(act, wid, w):
    part = act.split()
    if part[0] == "click":
        return [f"mousemove --window {wid} {part[1]} {part[2]}", "click 1"]
    if part[0] == "drag":
        return drag(wid, *map(int, part[1:5]))
    if part[0] == "tool":
        return tool(wid, part[1])
    return [f"key --clearmodifiers {part[1]}"]


def idle(prog):
    """Waits until the program has used no processor time for a moment."""
    stat = f"/proc/{prog.proc.pid}/stat"

    def ticks():
        with open(stat) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])

    last = [ticks(), time.monotonic()]

    def settled():
        prog.check_alive("the program settles")
        t = ticks()
        if t != last[0]:
            last[0], last[1] = t, time.monotonic()
            return False
        return time.monotonic() - last[1] > 0.4

    poll("the program settles", settled, timeout=STEP_TIMEOUT * 3)


def scan_and_escape(desk, prog):
    """Output > Scan on the scanner library's test backend, then Escape: the dialog
    opens the scanner library and closes it again."""
    step = "scan, then Escape"
    main = prog.main
    activate(desk, main)
    # "Set Out Area" shares the letter: the first item it marks is Scan.
    keys(desk, main, "alt+o", "r", "Return")
    dlg = poll("the \"Scan\" dialog shows", lambda: (prog.check_alive(step) or desk.windows("^Scan$")),
               timeout=STEP_TIMEOUT * 3)[0]
    activate(desk, dlg)
    keys(desk, dlg, "Escape")
    poll("the \"Scan\" dialog closes", lambda: (prog.check_alive(step) or not desk.windows("^Scan$")))
    idle(prog)


def exit_after_random(desk, prog):
    """Closes what the random input left open (Escape), then File > Exit without
    saving; the end includes the leak check."""
    main = prog.main
    for _ in range(8):
        others = [wid for wid in desk.windows_of_class("^Tindrel$") if wid != main and desk.viewable(wid)]
        if not others:
            break
        activate(desk, others[-1])
        keys(desk, others[-1], "Escape")
        idle(prog)
    activate(desk, main)
    keys(desk, main, "Escape", "alt+f", "x")

    def ended_or_asked():
        if prog.proc.poll() is not None:
            return "ended"
        prog.check_alive("exit")
        return "asked" if desk.windows("^Tindrel$") else None

    if poll("the program ends or asks to save", ended_or_asked, timeout=STEP_TIMEOUT * 3) == "asked":
        box = desk.windows("^Tindrel$")[0]
        activate(desk, box)
        keys(desk, box, "n")
    expect_clean_end(prog)


def random_run(desk, prog, acts, out):
    main = prog.wait_main()
    for _ in range(2):
        scan_and_escape(desk, prog)
    activate(desk, main)
    w, h = main_area(desk, main)
    done = 0
    try:
        for start in range(0, len(acts), 50):
            chunk = acts[start:start + 50]
            lines = []
            for a in chunk:
                lines += action_lines(a, main, w)
            desk.script(lines)
            done = start + len(chunk)
            prog.check_alive("random input")
        idle(prog)
        prog.check_alive("random input")
    except Failed as e:
        raise Failed(f"random input, within actions {max(0, done - 50)}..{done}: {e}")
    exit_after_random(desk, prog)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bin_dir")
    ap.add_argument("sample")
    ap.add_argument("out_dir")
    ap.add_argument("--random", type=int, default=0)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--replay")
    ap.add_argument("--pinyin", action="store_true", help="type Chinese through fcitx5's pinyin")
    ap.add_argument("--scale", type=int, default=1,
                    help="the screen's device pixel ratio; the road draws, letters, saves and exits")
    a = ap.parse_args()
    if a.pinyin and pinyin_missing():
        print(f"pinyin: skipped, missing {', '.join(pinyin_missing())} (scripts/deps.sh test installs them)")
        return 77
    global SCALE
    SCALE = a.scale
    a.bin_dir, a.sample, a.out_dir = map(os.path.abspath, (a.bin_dir, a.sample, a.out_dir))
    os.makedirs(a.out_dir, exist_ok=True)
    lsan = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp")
    work = tempfile.mkdtemp(prefix="road-", dir=a.out_dir)
    desk = Desktop(a.out_dir)
    prog = None
    name = "random" if (a.random or a.replay) else "pinyin" if a.pinyin else "road"
    started = time.monotonic()
    try:
        if name == "road" and SCALE == 1:
            start_beside_window_manager(a.bin_dir, a.sample, a.out_dir, lsan)
            start_after_a_lost_map(a.bin_dir, a.sample, a.out_dir, lsan)
            start_before_window_manager(a.bin_dir, a.sample, a.out_dir, lsan)
        desk.start(work)
        if a.pinyin:
            start_pinyin(desk, work)
        prog = Program(desk, a.bin_dir, work, a.sample, lsan)
        if a.pinyin:
            pinyin_road(desk, prog, a.out_dir)
        elif a.random or a.replay:
            if a.replay:
                with open(a.replay) as f:
                    acts = [line.strip() for line in f if line.strip()]
            else:
                main_id = prog.wait_main()
                w, h = main_area(desk, main_id)
                acts = random_actions(a.seed, a.random, w, h)
            with open(os.path.join(a.out_dir, "random-actions.txt"), "w") as f:
                f.write("\n".join(acts) + "\n")
            random_run(desk, prog, acts, a.out_dir)
        else:
            road(desk, prog, a.out_dir, short=SCALE != 1)
            if SCALE == 1:
                several_designs(a.bin_dir, a.sample, a.out_dir, lsan)
                designs_in_sight(a.bin_dir, a.sample, a.out_dir, lsan)
                cut_to_a_stalled_line(a.bin_dir, a.sample, a.out_dir, lsan)
    except Failed as e:
        shot = desk.screenshot(f"{name}-failed")
        print(f"FAILED: {e}", file=sys.stderr)
        if shot:
            print(f"screen: {shot}", file=sys.stderr)
        if name == "random":
            print(f"actions: {os.path.join(a.out_dir, 'random-actions.txt')} "
                  f"(replay with --replay)", file=sys.stderr)
        if prog:
            prog.stop()
            print(f"program output: {os.path.join(work, 'program.log')}", file=sys.stderr)
        desk.stop()
        return 1
    finally:
        if prog:
            prog.stop()
        desk.stop()
    print(f"{name}: passed in {time.monotonic() - started:.1f} s")
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
