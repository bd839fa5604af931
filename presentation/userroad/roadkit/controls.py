"""Where the program's controls are and how a user works them: the tool bar, the
file dialogs, the menu bar."""
from .desktop import SCREEN, click, drag

# The drawing tools' bar along the left edge: two columns of buttons, 22 pixels a row,
# from the top of the main window's client area.
TOOLS = {"select": (0, 0), "text": (1, 0), "library": (0, 1), "node": (1, 1), "line": (0, 2), "rectangle": (1, 2),
         "circle": (0, 3), "polygon": (1, 3), "polyline": (0, 4), "bezier": (1, 4), "star": (0, 5),
         "go": (0, 4)}  # the output area's single column: select, set, area, clear, GO
TOOL_X0, TOOL_DX, TOOL_Y0, TOOL_DY = 11, 23, 51, 22


def tool_point(name, scale):
    """The middle of a tool button in the screen's pixels."""
    col, row = TOOLS[name]
    return (TOOL_X0 + TOOL_DX * col) * scale, (TOOL_Y0 + TOOL_DY * row) * scale


def tool(wid, name, scale):
    """The xdotool lines of a click on a tool button."""
    return click(wid, *tool_point(name, scale))


def tool_look(desk, wid, name, scale):
    """The pixels of a tool button, pressed in while its tool is the chosen one."""
    x, y = tool_point(name, scale)
    img = desk.window_pixels(wid)
    r = 8 * scale
    return tuple(img.pixel(i, j) for j in range(y - r, y + r) for i in range(x - r, x + r))


def menu_strip(desk, wid):
    """The pixels of the window's top rows, where its menu bar lies."""
    img = desk.window_pixels(wid)
    return tuple(img.pixel(x, y) for y in range(2, min(img.height, 20), 3) for x in range(0, img.width, 5))


def menu_titles(desk, wid, scale):
    """The menu bar's titles as runs of dark pixels along it, left to right:
    (left, right) of each; letters of one title lie closer than 6 pixels."""
    img = desk.window_pixels(wid)
    dark = [any(sum(img.pixel(x, y)) < 300 for y in range(3 * scale, min(img.height, 19 * scale)))
            for x in range(min(img.width, 400 * scale))]
    runs = []
    for x, d in enumerate(dark):
        if not d:
            continue
        if runs and x - runs[-1][1] < 6 * scale:
            runs[-1][1] = x
        else:
            runs.append([x, x])
    return [tuple(r) for r in runs]


def screen_cover(desk):
    """A window of the program as large as the screen (the screen grab's)."""
    return next((wid for wid, (_, _, w, h) in desk.placed("^Tindrel$") if w >= SCREEN[0] - 1 and h >= SCREEN[1] - 1),
                None)


def file_dialog(s, title, path):
    """Types a path into the program's file dialog of this title and takes it."""
    dlg = s.window(f"the \"{title}\" dialog shows", "^" + title + "$")
    s.desk.activate(dlg)
    s.desk.script(["key --clearmodifiers ctrl+a", f"type --delay 5 '{path}'", "key --clearmodifiers Return"])
    s.closes(f"the \"{title}\" dialog closes", "^" + title + "$")


def open_cut_window(s, cx, cy):
    """Output > Set Out Area over the design, then GO: the cut window stands in for
    the main window."""
    s.steps(["key --clearmodifiers alt+o", "key --clearmodifiers d"],
            drag(s.main, cx - 500, cy - 280, cx + 500, cy + 300), s.tool("go"))
    return s.window("the cut window shows", "^CutOut")


# The cutter bar's buttons in the cut window.
CUT_OUTPUT, CUT_EXIT = (842, 15), (887, 15)


def close_cut_window(s, cut):
    """The cut window's Exit: the main window comes back."""
    s.desk.script(click(cut, *CUT_EXIT))
    s.closes("the cut window closes", "^CutOut")
    s.poll("the main window comes back", lambda: s.desk.viewable(s.main))
