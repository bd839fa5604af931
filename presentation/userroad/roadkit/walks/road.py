"""The road: draw, letter, 欢迎光临 in the 简体中文 slot chosen in the text bar, save as,
carve-out origin, screen grab, cut to a file, import it, select all after a tool-bar
click, print preview and back, a save after another writer, exit with the save
question. On a screen of device pixel ratio 2 it is short: draw, letter, save, exit."""
import os

from ..controls import CUT_OUTPUT, close_cut_window, menu_strip, open_cut_window, screen_cover
from ..designfile import expect_gb_text, object_count
from ..desktop import click, drag
from ..looks import fills_work_area, shows_whole_page
from ..scene import Scene
from ..settings import ini_value
from ..steps import Failed


def chinese_in_the_bar(s, at):
    """Text tool, 简体中文 chosen in the text bar's language box, 欢迎光临 typed on the
    page: the bar keeps the slot and a face of it for the typed text, and the view
    shows the typed glyphs whole, as a fresh repaint does."""
    main, k = s.main, s.scale
    # The language box, first of the text bar beside the tool column; 简体中文 is its first slot.
    s.steps(s.tool("text") + click(main, 86 * k, 52 * k))
    s.keys("Home", "Return")
    s.idle()
    s.steps(click(main, *at))
    s.desk.type_off_the_map("欢迎光临", s.idle)
    s.expect_as_repainted("欢迎光临 typed")
    s.steps(s.tool("select"))


def carve_origin(s):
    """Output > Carve Out, "Origin...": the port "File" asks for its file, a click in
    the middle of the work area picture puts the origin there, "Set" stores it."""
    desk = s.desk
    desk.activate(s.main)
    s.keys("alt+o", "f")
    carve = s.window("the \"Cave Out\" dialog shows", "^Cave Out$")
    desk.activate(carve)
    desk.script(click(carve, 365, 110))
    s.file_dialog("Save As", os.path.join(s.prog.work, "origin.plt"))
    origin = s.window("the origin dialog shows", "^Origin Setting$")
    desk.activate(origin)
    # The picture spans 11..249 x 11..169 of the dialog for 300 x 200 mm.
    desk.script(click(origin, 130, 90) + click(origin, 336, 152))
    s.closes("the origin dialog closes", "^Origin Setting$")
    carves = os.path.join(s.prog.folder, "Carves.INI")
    s.poll("the origin is stored", lambda: ini_value(carves, "HPGL-ENGRAVER", "OriginX") == "150.00" and
           ini_value(carves, "HPGL-ENGRAVER", "OriginY") == "100.00")
    desk.activate(carve)
    desk.script(click(carve, 365, 50))
    s.closes("the \"Cave Out\" dialog closes", "^Cave Out$")
    s.idle()


def grab_and_escape(s):
    """Output > Screen grab: the main window hides and a cover spans the screen;
    Escape ends the grab and the main window comes back."""
    main, desk = s.main, s.desk
    desk.activate(main)
    s.keys("alt+o", "s")
    s.poll("the main window hides for the grab", lambda: not desk.viewable(main))
    s.poll("the grab covers the screen", lambda: screen_cover(desk))
    s.keys("Escape")
    s.poll("the grab ends", lambda: not screen_cover(desk))
    s.poll("the main window comes back", lambda: desk.viewable(main))
    s.idle()


def cut_to_a_file(s, cx, cy):
    """A cut to the port "File", which asks for the file; the cut window's Exit
    brings the main window back."""
    cut = open_cut_window(s, cx, cy)
    s.poll("the main window hides", lambda: not s.desk.viewable(s.main))
    s.desk.activate(cut)
    s.desk.script(click(cut, *CUT_OUTPUT))
    s.file_dialog("Save As", s.prog.plt)
    plt = s.prog.plt
    s.poll("the cut file holds HPGL", lambda: os.path.exists(plt) and b"PD" in open(plt, "rb").read())
    s.idle()  # the job ends
    return cut


def select_all_after_tool_click(s, saved):
    """A tool-bar click leaves the keys to the design: Ctrl+A and Delete empty it, Undo
    brings it back (seen in the saved file)."""
    n = object_count(saved)
    s.desk.activate(s.main)
    s.steps(s.tool("rectangle"), s.tool("select"))
    s.keys("ctrl+a", "Delete")
    s.idle()
    s.keys("alt+f", "s")
    s.poll("Ctrl+A and Delete empty the design", lambda: object_count(saved) == 0)
    s.keys("ctrl+z")
    s.idle()
    s.keys("alt+f", "s")
    s.poll("Undo brings the design back", lambda: object_count(saved) == n)


def preview_and_back(s):
    """File > Print Preview, then Escape: the design comes back with its menu bar."""
    main, desk = s.main, s.desk
    desk.activate(main)
    s.idle()
    before = menu_strip(desk, main)
    s.keys("alt+f", "v")
    s.poll("the preview stands in for the design", lambda: menu_strip(desk, main) != before)
    s.idle()
    s.keys("Escape")
    s.poll("the design comes back with its menu bar", lambda: menu_strip(desk, main) == before)
    s.idle()


def save_after_another_writer(s, saved, at):
    """Another writer replaces the saved file under the design (as another copy of
    the program saves it): the next save asks before it overwrites; No, the
    default, leaves the other writer's file, Yes writes the design."""
    main = s.main
    n = object_count(saved)
    s.desk.activate(main)
    x, y = at
    s.steps(s.tool("rectangle"), drag(main, x, y, x + 90, y + 50), s.tool("select"))
    with open(s.prog.doc, "rb") as f:
        theirs = f.read()
    other = saved + ".other"
    with open(other, "wb") as f:
        f.write(theirs)
    os.replace(other, saved)
    for answer in ("Return", "y"):
        s.desk.activate(main)
        s.keys("alt+f", "s")
        s.answer_box("the overwrite question shows", answer)
        s.closes("the question closes", "^Tindrel$")
        s.idle()
        if answer == "Return":
            with open(saved, "rb") as f:
                if f.read() != theirs:
                    raise Failed("No replaced the other writer's file")
            s.step = "save after another writer: Yes"
    s.poll("Yes writes the design", lambda: object_count(saved) == n + 1)


def exit_with_save_question(s, saved, at):
    """A new rectangle, then File > Exit: the save question; Cancel keeps the program,
    Exit again and Yes writes the file, which then holds the rectangle."""
    main = s.main
    n = object_count(saved)
    s.desk.activate(main)
    x, y = at
    s.steps(s.tool("rectangle") + drag(main, x, y, x + 90, y + 50))
    for answer in ("Escape", "Return"):
        s.desk.activate(main)
        s.keys("alt+f", "x")
        s.answer_box("the save question shows", answer)
        if answer == "Return":
            break
        s.closes("Cancel closes the question", "^Tindrel$")
        s.idle()
        if not s.desk.viewable(main):
            raise Failed("Cancel ended the program")
        if object_count(saved) != n:
            raise Failed("Cancel wrote the file")
        s.step = "exit: Yes saves"
    s.expect_clean_end()
    if object_count(saved) != n + 1:
        raise Failed(f"the saved file holds {object_count(saved)} objects, not {n} + 1")


def the_road(site, short=False):
    """The road on the sample; `short`: draw, letter, save as, exit."""
    with Scene(site, "road", step="start") as s:
        shots = os.environ.get("ROAD_PICTURES")  # a picture after each step, to see the road

        def step(name):
            if shots:
                s.desk.screenshot("road-" + s.step.replace(" ", "-"))
            s.step = name

        desk, main, prog, k = s.desk, s.main, s.prog, s.scale
        s.expect("the main window fills the work area", lambda: fills_work_area(desk, main))
        step("the page shows whole")
        s.expect("the page shows whole with its shadow", lambda: shows_whole_page(desk, main, k))
        desk.activate(main)
        base = object_count(prog.doc)
        w, h = desk.size(main)
        cx, cy = w // 2, h // 2

        step("draw a rectangle")
        s.steps(s.tool("rectangle"), drag(main, cx - 150 * k, cy - 80 * k, cx + 50 * k, cy + 20 * k))

        step("letter SALE")
        s.steps(s.tool("text"), click(main, cx - 120 * k, cy + 90 * k), ["type --delay 20 SALE"], s.tool("select"))

        if not short:
            step("choose 简体中文 in the text bar, type 欢迎光临")
            # Above the arrow, clear of the other objects.
            chinese_in_the_bar(s, (cx - 500, cy - 200))

        step("save as")
        saved = os.path.join(prog.work, "saved.t98")
        s.keys("alt+f", "a")
        s.file_dialog("Save As", saved)
        s.poll("the file is written", lambda: os.path.exists(saved) and os.path.getsize(saved) > 0)
        s.poll("the title names the file", lambda: "saved.t98" in desk.title(main))
        n = object_count(saved)
        made = 2 if short else 3
        if n != base + made:
            raise Failed(f"the saved file holds {n} objects, not {base} + {made}")
        if short:
            step("exit")
            s.exit()
            return
        expect_gb_text(saved, "欢迎光临")

        step("carve out: set the origin")
        carve_origin(s)

        step("screen grab: Escape")
        grab_and_escape(s)

        step("cut out")
        cut = cut_to_a_file(s, cx, cy)

        step("exit the cut window")
        close_cut_window(s, cut)
        s.poll("the main title names the document", lambda: "saved.t98" in desk.title(main))
        s.expect("the main window fills the work area again", lambda: fills_work_area(desk, main))

        step("import the cut file")
        desk.activate(main)
        s.keys("alt+f", "i")
        s.file_dialog("File Importing...", prog.plt)
        s.idle()
        desk.activate(main)
        s.keys("alt+f", "s")
        s.poll("the import is saved", lambda: object_count(saved) > n)

        step("tool-bar click, then Ctrl+A")
        select_all_after_tool_click(s, saved)

        step("print preview, then Escape")
        preview_and_back(s)

        step("save after another writer")
        save_after_another_writer(s, saved, (cx + 300, cy - 250))

        step("exit")
        exit_with_save_question(s, saved, (cx + 150, cy - 250))
