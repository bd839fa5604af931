"""A walk's scene: its own desktop and the program on it, started on entry and
stopped and cleaned up on exit; a failed step is named, leaves a picture of the
screen, and keeps the work folder with the program's output."""
import shutil
import tempfile

from . import controls
from .desktop import Desktop
from .looks import repaint_changes
from .program import Program
from .steps import STEP_TIMEOUT, Failed, expect, poll

DESIGN_TITLE = "Tindrel - "  # the main window's title before its design's name


class Site:
    """What every walk runs on: the build's program folder, the sample design, the
    output folder, the leak suppressions and the screen's device pixel ratio (the
    program's logical pixels are this many of the screen's, which xdotool and the
    pictures count in)."""

    def __init__(self, bin_dir, sample, out, lsan, scale=1):
        self.bin_dir, self.sample, self.out, self.lsan, self.scale = bin_dir, sample, out, lsan, scale


class Scene:
    """with Scene(site, "name") as s: a desktop with its window manager (wm=False:
    none), the program started and its main window shown and settled
    (program=False: the walk starts it with start_program). `folder` is a program
    folder to share, `before_start(folder)` runs just before the program starts,
    `env` is more of the desktop's environment, `step` the first step's name."""

    def __init__(self, site, name, wm=True, program=True, folder=None, before_start=None, env=None, step=None):
        self.site, self.name, self.scale = site, name, site.scale
        self.wm, self.start_at_once = wm, program
        self.folder, self.before_start, self.env = folder, before_start, env or {}
        self.step = step or f"{name}: start"
        self.desk = self.prog = self.work = None

    def __enter__(self):
        try:
            self.work = tempfile.mkdtemp(prefix=self.name + "-", dir=self.site.out)
            self.desk = Desktop(self.site.out)
            self.desk.start(self.work, wm=self.wm)
            self.desk.env.update(self.env)
            if self.start_at_once:
                self.start_program()
        except BaseException as e:
            self.__exit__(type(e), e, e.__traceback__)
            raise
        return self

    def __exit__(self, kind, e, tb):
        try:
            if isinstance(e, Failed):
                failed = Failed(f"step \"{self.step}\": {e}")
                failed.picture = self.desk.screenshot(f"{self.name}-failed") if self.desk else None
                failed.log = self.prog.log if self.prog else None
                raise failed from None
        finally:
            if self.prog:
                self.prog.stop()
            if self.desk:
                self.desk.stop()
            if e is None:
                shutil.rmtree(self.work, ignore_errors=True)
        return False

    # -- the program

    def start_program(self, before_start=None, wait=True):
        """Starts the program; with `wait`, returns its main window once shown and
        the program settled."""
        site = self.site
        self.prog = Program(self.desk, site.bin_dir, self.work, site.sample, site.lsan, site.scale, self.folder,
                            before_start or self.before_start)
        self.folder = self.prog.folder
        if not wait:
            return None
        self.prog.wait_main()
        self.idle()
        return self.main

    @property
    def main(self):
        return self.prog.main

    def idle(self):
        self.prog.idle()

    def alive_and(self, what, cond):
        """cond, failing at once when the program ended or a sanitizer reported."""
        def checked():
            self.prog.check_alive(what)
            return cond()
        return checked

    def poll(self, what, cond, timeout=STEP_TIMEOUT):
        return poll(what, self.alive_and(what, cond), timeout)

    def expect(self, what, fault, timeout=STEP_TIMEOUT):
        expect(what, self.alive_and(what, fault), timeout)

    def window(self, what, pattern, timeout=STEP_TIMEOUT):
        """The first window whose name matches, once one shows."""
        return self.poll(what, lambda: self.desk.windows(pattern), timeout)[0]

    def closes(self, what, pattern, timeout=STEP_TIMEOUT):
        """Waits until no window's name matches."""
        self.poll(what, lambda: not self.desk.windows(pattern), timeout)

    def titled(self, name):
        """Waits until the main window's title names the design, then for the program to settle."""
        self.poll(f"the title names {name}", lambda: self.desk.title(self.main) == DESIGN_TITLE + name)
        self.idle()

    def design_name(self):
        """The design the main window's title names."""
        return self.desk.title(self.main)[len(DESIGN_TITLE):]

    def answer_box(self, what, answer):
        """The program's question box (titled "Tindrel") shows; `answer` is typed to it."""
        box = self.window(what, "^Tindrel$")
        self.desk.activate(box)
        self.keys(answer)

    def expect_clean_end(self):
        self.prog.expect_clean_end()

    # -- input

    def steps(self, *parts):
        """Each part's xdotool lines, taken in full (the program settles) before the next."""
        for lines in parts:
            self.desk.script(lines)
            self.idle()

    def keys(self, *names):
        self.desk.keys(*names)

    def tool(self, name):
        return controls.tool(self.main, name, self.scale)

    def file_dialog(self, title, path):
        controls.file_dialog(self, title, path)

    def exit(self):
        """File > Exit; the program ends by itself, cleanly."""
        self.keys("alt+f", "x")
        self.expect_clean_end()

    def expect_as_repainted(self, what):
        """The main window shows what View > Redraw (Ctrl+R) paints afresh: nothing
        drawn short, no mark left behind."""
        def repaint():
            self.keys("ctrl+r")
            self.idle()
        change = repaint_changes(self.desk, self.main, repaint)
        if change:
            raise Failed(f"{what}: {change}")
