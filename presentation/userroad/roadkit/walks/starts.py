"""Starts: the program beside a window manager starting at the same instant, after
a map request a window manager taking over dropped, and before the window manager
comes; in each the keys typed at once reach the design."""
import os
import select
import subprocess
import sys
import time

from ..program import shared_program_folder
from ..scene import Scene
from ..steps import STEP_TIMEOUT, Failed


def design_window(s):
    """The main window once it shows, named for its design (the start-up window is
    "Tindrel" alone)."""
    return s.window("the main window shows", "^Tindrel - ", timeout=STEP_TIMEOUT * 6)


def retype(s, key, done, bound, what):
    """Types `key` (after the program settled) until done(), within `bound` seconds: a
    key typed before the program or its dialog holds the focus is lost as it is for
    a user."""
    end = time.monotonic() + bound
    tries = 0
    while not done():
        if time.monotonic() > end:
            raise Failed(f"{what}: not in {tries} tries (the focus is on window {s.desk.focus()})")
        s.keys(key)
        tries += 1
        s.idle()
        s.prog.check_alive(what)


def keys_at_once(s):
    """The keys tried at once after the main window shows, as typed, without a click:
    Ctrl+F opens the design's Font Setting, typed again until it works; Escape closes
    the dialog, typed again while the dialog may not hold the focus yet."""
    desk = s.desk
    retype(s, "ctrl+f", lambda: desk.windows("^Font Setting$"), STEP_TIMEOUT * 2, "Ctrl+F opens the Font Setting")
    desk.activate(desk.windows("^Font Setting$")[0])
    retype(s, "Escape", lambda: not desk.windows("^Font Setting$"), STEP_TIMEOUT, "Escape closes the Font Setting")


def start_beside_window_manager(site, starts=3):
    """The window manager started in the same instant as the program, as a desktop's
    autostart does: the main window shows every time, and the keys typed at once
    reach its design. The starts share one program folder (and its settings)."""
    with shared_program_folder(site.bin_dir, site.out, "start-") as folder:
        for i in range(starts):
            with Scene(site, f"start-{i + 1}", wm=False, program=False, folder=folder,
                       step=f"start beside the window manager ({i + 1} of {starts})") as s:
                s.start_program(before_start=lambda _: s.desk.start_wm(), wait=False)
                design_window(s)
                keys_at_once(s)
                s.desk.wait_wm()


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


def start_after_a_lost_map(site):
    """The main window's map request lost by a window manager taking over: the program
    asks again, when a window manager comes and when the window stays unexposed."""
    for then in ("no window manager", "openbox"):
        with Scene(site, "lost-map", wm=False, program=False, step=f"start: the map request lost, then {then}") as s:
            dropper = s.desk.spawn([sys.executable, "-c", MAP_DROPPER], stdout=subprocess.PIPE)
            if dropper.stdout.readline().strip() != b"ready":
                raise Failed("the map dropper did not start")
            s.start_program(wait=False)
            got = [b""]
            dropped = set()

            # The main window: named for its document (the start-up window is "Tindrel").
            def main_dropped():
                if select.select([dropper.stdout], [], [], 0.2)[0]:
                    got[0] += os.read(dropper.stdout.fileno(), 4096)
                lines = got[0].split(b"\n")
                got[0] = lines.pop()
                dropped.update(int(w) for w in lines if w.isdigit())
                return any(s.desk.title(w).startswith("Tindrel - ") for w in dropped)

            s.poll("the main window's map request is dropped", main_dropped, timeout=STEP_TIMEOUT * 6)
            dropper.terminate()
            dropper.wait(timeout=STEP_TIMEOUT)
            if then == "openbox":
                s.desk.start_wm()
                s.desk.wait_wm()
            s.prog.wait_main()
            keys_at_once(s)


def start_before_window_manager(site):
    """The window manager starts just after the main window showed: it takes the
    window over, and the keys still reach the design without a click."""
    with Scene(site, "before-wm", wm=False, program=False,
               step="start: the window manager comes after the main window") as s:
        s.start_program(wait=False)
        main = design_window(s)
        s.poll("the main window is viewable", lambda: s.desk.viewable(main))
        s.desk.start_wm()
        s.desk.wait_wm()
        s.poll("the window manager holds the main window", lambda: s.desk.managed(main))
        keys_at_once(s)


def all_starts(site):
    start_beside_window_manager(site)
    start_after_a_lost_map(site)
    start_before_window_manager(site)
