"""What the program's windows show, read from their pixels: the main window over
the work area, the page whole, a design's ink, the captions of cascaded designs."""
from .pictures import changed_box, dark_pixels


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


SHADOW, PAPER = (128, 128, 128), (255, 255, 255)


def shows_whole_page(desk, wid, scale):
    """The page's right and bottom shadow strips (5 grey pixels) show whole, with the
    view's white beyond them: the page's edges are inside the view, clear of its
    scroll bars."""
    shot = desk.window_pixels(wid)
    w, h = shot.width, shot.height

    def strip(at):
        # Five shadow pixels after something else, then the view's white.
        for i in range(1, len(at) - 6):
            if at[i - 1] != SHADOW and all(p == SHADOW for p in at[i:i + 5 * scale]) and at[i + 5 * scale] == PAPER:
                return True
        return False

    row = [shot.pixel(x, h // 2) for x in range(w)]
    if not strip(row):
        return "no right shadow of the page in the middle row"
    column = [shot.pixel(w // 3, y) for y in range(h)]
    if not strip(column):
        return "no bottom shadow of the page in the column at a third"
    return None


def repaint_changes(desk, wid, repaint):
    """What a fresh repaint (repaint()) changes in the window: None when nothing,
    else where."""
    before = desk.window_pixels(wid)
    repaint()
    box = changed_box(before, desk.window_pixels(wid))
    if box:
        return f"a fresh repaint changes {box[2] - box[0]}x{box[3] - box[1]} pixels at {box[0]},{box[1]}"
    return None


def view_box(desk, main):
    """The middle of the main window's design area, clear of the rulers and bars."""
    w, h = desk.size(main)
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
