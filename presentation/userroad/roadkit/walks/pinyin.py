"""Chinese typed through the input method's pinyin: the composition where the text
is typed, the candidates beside it, a click while composing, the saved GB text."""
from .. import inputmethod
from ..controls import menu_titles, tool_look
from ..designfile import gb_chars, latin_chars
from ..desktop import click
from ..pictures import ink_box
from ..scene import Scene
from ..steps import Failed


def compose(s, word):
    """Types a word to the input method and waits for its candidates."""
    s.desk.script([f"type --delay 80 {word}"])
    s.idle()
    s.poll(f"the candidates of {word} show", lambda: inputmethod.candidates(s.desk))


def click_while_composing(s, at, select_chosen):
    """With the text tool on the page at `at`: "zhong" composed, then a click on
    the Select tool button ends the composition (the candidates close, nothing
    drawn is left) and chooses the tool; composed again, a click on File opens its
    menu and the composition ends too. No letter of "zhong" goes into the design."""
    desk, main, k = s.desk, s.main, s.scale

    def gone():
        return not inputmethod.candidates(desk)

    compose(s, "zhong")
    s.steps(s.tool("select"))
    s.poll("the candidates close after the click on the Select tool", gone)
    s.poll("the Select tool is chosen", lambda: tool_look(desk, main, "select", k) == select_chosen)
    s.expect_as_repainted("the composition ended by a click on a tool button")

    s.steps(s.tool("text") + click(main, *at))
    compose(s, "zhong")
    titles = [t for t in menu_titles(desk, main, k) if t[1] - t[0] > 12 * k]  # not the window's own
    if not titles:
        raise Failed("no File title found on the menu bar")
    fx = (titles[0][0] + titles[0][1]) // 2
    below = desk.window_pixels(main)
    menu_area = (titles[0][0], 24 * k, titles[0][0] + 100 * k, 120 * k)
    s.steps(click(main, fx, 10 * k))
    s.poll("the File menu opens", lambda: ink_box(below, desk.window_pixels(main), *menu_area))
    s.poll("the candidates close after the click on File", gone)
    s.keys("Escape")
    s.poll("the File menu closes", lambda: not ink_box(below, desk.window_pixels(main), *menu_area))
    s.steps(s.tool("select"))


def pinyin_walk(site):
    """With the text tool on the page: Ctrl+Space, "nihao" shows where the text is
    typed, the candidates open beside it, Space puts 你好 in; a click on a tool
    button or the menu bar while composing types nothing and does what it does;
    saved as GB C4E3 BAC3 with no Latin letter."""
    with Scene(site, "pinyin", program=False, step="start") as s:
        inputmethod.start_pinyin(s.desk, s.work)
        main = s.start_program()
        desk = s.desk
        desk.activate(main)
        w, h = desk.size(main)
        cx, cy = w // 2, h // 2
        select_chosen = tool_look(desk, main, "select", s.scale)
        latin = latin_chars(s.prog.doc)

        s.step = "text tool on the page"
        x0, y0 = cx - 200, cy + 60
        s.steps(s.tool("text") + click(main, x0, y0) + [f"mousemove --window {main} {cx + 300} {cy + 250}"])
        before = desk.window_pixels(main)

        s.step = "compose nihao"
        s.keys("ctrl+space")
        s.poll("pinyin is on", lambda: inputmethod.state(desk) == "2")
        s.steps(["type --delay 80 nihao"])
        cand = s.poll("the candidate window shows", lambda: inputmethod.candidates(desk))
        mx, my, _, _ = desk.placement(main)
        top, left = cand[1] - my, cand[0] - mx

        # What changed above the candidates (a picture of the window holds the windows over it).
        def composed():
            below = top if top > y0 else cy + 300
            box = ink_box(before, desk.window_pixels(main), x0 - 60, y0 - 120, x0 + 600, below)
            return box if box and box[2] - box[0] > 20 else None

        box = s.poll("the composition shows", composed)
        if not (x0 - 20 <= box[0] <= x0 + 20 and box[1] <= y0 + 40 and box[3] >= y0 - 40):
            raise Failed(f"the composition shows at {box}, not at the caret by ({x0}, {y0})")

        s.step = "candidates beside the composition"
        line = box[3] - box[1]
        if not (box[1] - cand[3] - line <= top <= box[3] + line and box[0] - line <= left <= box[2]):
            raise Failed(f"the candidates open at ({left}, {top}) of the window, not beside the composition {box}")

        s.step = "choose 你好"
        s.keys("space")
        s.idle()
        s.poll("the candidates close", lambda: not inputmethod.candidates(desk))

        s.step = "a click while composing"
        click_while_composing(s, (x0, y0 + 120), select_chosen)

        s.step = "save"
        first = gb_chars(s.prog.doc)
        s.keys("ctrl+space")
        s.poll("pinyin is off", lambda: inputmethod.state(desk) == "1")
        desk.script(click(main, 56, 29))  # the tool bar's Save
        s.poll("the file is written", lambda: gb_chars(s.prog.doc) != first)
        codes = gb_chars(s.prog.doc)
        if (0xC4E3, 0xBAC3) not in zip(codes, codes[1:]) or (0xC4E3, 0xBAC3) in zip(first, first[1:]):
            raise Failed(f"the saved text holds GB {' '.join(f'{c:04X}' for c in codes)}, not C4E3 BAC3")
        typed = latin_chars(s.prog.doc)
        if typed != latin:
            raise Failed(f"Latin letters went into the design: {''.join(typed)!r}, before {''.join(latin)!r}")
