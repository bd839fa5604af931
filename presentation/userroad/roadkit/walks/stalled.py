"""A cut to a line whose far end has stopped reading: the progress dialog stands on
top, drawn, while the program waits for the line; a second Output pressed meanwhile
starts nothing; Escape, and then in a second cut its Cancel, ends the job at once
with nothing more reaching the line, and the cut window answers again."""
import fcntl
import os
import select
import struct
import termios
import time

from ..controls import CUT_OUTPUT, close_cut_window, open_cut_window
from ..desktop import click
from ..scene import Scene
from ..settings import set_ini_value
from ..steps import STEP_TIMEOUT, Failed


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


# The progress dialog's Cancel button: 80..160 x 74..98.
CANCEL_BOX = (80, 74, 160, 98)


def cancel_drawn(desk, dlg):
    """The progress dialog is drawn: its face the same colour at three corners (not
    what lay under the window), and its Cancel button: face, frame and caption."""
    img = desk.window_pixels(dlg)
    w, h = desk.size(dlg)
    if len({img.pixel(4, h - 6), img.pixel(w - 4, h - 6), img.pixel(w - 4, 4)}) != 1:
        return False
    x0, y0, x1, y1 = CANCEL_BOX
    return len({img.pixel(x, y) for y in range(y0, y1) for x in range(x0, x1)}) >= 3


def start_job(s, cut):
    """Output in the cut window: the progress dialog shows on top, drawn, the cut
    window behind it; returns the dialog."""
    desk = s.desk
    desk.script(click(cut, *CUT_OUTPUT))
    dlg = s.window("the progress dialog shows", "^Cutting!")
    s.poll("the progress dialog is on top", lambda: desk.stacked_top(dlg))
    s.poll("the progress dialog is drawn with its Cancel button", lambda: cancel_drawn(desk, dlg))
    if not desk.viewable(cut):
        raise Failed("the cut window went away during the job")
    return dlg


def stop_job(s, dlg, how, line):
    """The job stopped by Escape (where the keyboard is) or a click on Cancel: it ends
    at once, nothing more reaches the line, and no error is reported."""
    desk = s.desk
    before = line.unread()
    if how == "Escape":
        s.poll("the keyboard is in the progress dialog", lambda: desk.focus() == str(dlg))
        desk.keys("Escape")
    else:
        x0, y0, x1, y1 = CANCEL_BOX
        desk.script(click(dlg, (x0 + x1) // 2, (y0 + y1) // 2))
    s.closes(f"{how} ends the job", "^Cutting!", timeout=STEP_TIMEOUT / 2)
    after = line.drain()
    if len(after) > before:
        raise Failed(f"{len(after) - before} bytes reached the line after {how}")
    if after.count(b"IN;") > 1:
        raise Failed(f"the line got {after.count(b'IN;')} jobs")
    s.idle()
    if desk.windows("^错误"):
        raise Failed(f"a job stopped by {how} reports an error")


def press_output_again(s, cut):
    """Output pressed again while the job waits on the line: no second run starts."""
    s.desk.script(click(cut, *CUT_OUTPUT))
    s.idle()
    shown = s.desk.windows("^Cutting!")
    if len(shown) != 1:
        raise Failed(f"a second Output during a cut left {len(shown)} progress dialogs")


def cut_to_a_stalled_line(site):
    """Cuts to COM1, a line whose far end has stopped reading, stopped by Escape and
    then by Cancel; the cut window's Exit closes it afterwards."""
    line = StallingLine()
    try:
        with Scene(site, "stalled", step="cut to a stalled line: start",
                   env={"TINDREL_PORT_DEVICES": "COM1=" + line.slave},
                   before_start=lambda folder: set_ini_value(os.path.join(folder, "Cutters.INI"), "CutInfo", "Port",
                                                             "COM1")) as s:
            walk_to_a_stalled_line(s, line)
    finally:
        line.close()


def walk_to_a_stalled_line(s, line):
    desk, main = s.desk, s.main
    desk.activate(main)
    w, h = desk.size(main)

    s.step = "cut to a stalled line: the cut window"
    cut = open_cut_window(s, w // 2, h // 2)
    desk.activate(cut)

    # Stopped first by Escape, where the keyboard is, then by a click on Cancel.
    for how in ("Escape", "Cancel"):
        s.step = f"cut to a stalled line: Output, then {how}"
        line.stop()
        dlg = start_job(s, cut)
        if how == "Escape":
            press_output_again(s, cut)
        stop_job(s, dlg, how, line)
        desk.activate(cut)

    s.step = "cut to a stalled line: the cut window answers again"
    close_cut_window(s, cut)
    s.idle()

    s.step = "cut to a stalled line: exit"
    s.exit()
