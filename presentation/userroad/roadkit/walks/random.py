"""Random input: Scan on the scanner library's test backend and Escape, twice, then
the actions (drawn from a seed or replayed from a file, the list kept in OUT), then
File > Exit without saving, leak-checked."""
from ..randominput import action_lines, random_actions, read_actions, write_actions
from ..scene import Scene
from ..steps import STEP_TIMEOUT, poll

CHUNK = 50  # actions typed by one xdotool


def scan_and_escape(s):
    """Output > Scan on the scanner library's test backend, then Escape: the dialog
    opens the scanner library and closes it again."""
    s.step = "scan, then Escape"
    s.desk.activate(s.main)
    # "Set Out Area" shares the letter: the first item it marks is Scan.
    s.keys("alt+o", "r", "Return")
    dlg = s.window("the \"Scan\" dialog shows", "^Scan$", timeout=STEP_TIMEOUT * 3)
    s.desk.activate(dlg)
    s.keys("Escape")
    s.closes("the \"Scan\" dialog closes", "^Scan$")
    s.idle()


def exit_after_random(s):
    """Closes what the random input left open (Escape), then File > Exit without
    saving; the end includes the leak check."""
    s.step = "exit"
    desk, main, prog = s.desk, s.main, s.prog
    for _ in range(8):
        others = [wid for wid in desk.windows_of_class("^Tindrel$") if wid != main and desk.viewable(wid)]
        if not others:
            break
        desk.activate(others[-1])
        s.keys("Escape")
        s.idle()
    desk.activate(main)
    s.keys("Escape", "alt+f", "x")

    def ended_or_asked():
        if prog.proc.poll() is not None:
            return "ended"
        prog.check_alive("exit")
        return "asked" if desk.windows("^Tindrel$") else None

    if poll("the program ends or asks to save", ended_or_asked, timeout=STEP_TIMEOUT * 3) == "asked":
        s.answer_box("the save question shows", "n")
    s.expect_clean_end()


def random_walk(site, seed, count, replay, actions_file):
    """`count` actions from `seed`, or those of the file `replay`; the list is kept in
    `actions_file`."""
    with Scene(site, "random", step="start") as s:
        main = s.main
        w, h = s.desk.size(main)
        acts = read_actions(replay) if replay else random_actions(seed, count, w, h)
        write_actions(actions_file, acts)
        for _ in range(2):
            scan_and_escape(s)
        s.desk.activate(main)
        for start in range(0, len(acts), CHUNK):
            chunk = acts[start:start + CHUNK]
            s.step = f"random input, within actions {start}..{start + len(chunk)}"
            s.desk.script([line for a in chunk for line in action_lines(a, main, s.scale)])
            s.prog.check_alive("random input")
        s.step = "random input, the program settles"
        s.idle()
        s.prog.check_alive("random input")
        exit_after_random(s)
