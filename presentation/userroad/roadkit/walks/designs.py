"""Several designs in one frame: tiled, each brought forward by a press in it, by
Ctrl+F6 and by the Window menu, Ctrl+N after the last one closed; maximised and
cascaded, the design chosen is the one in sight and takes what is drawn."""
import os

from ..designfile import object_count
from ..desktop import click, drag
from ..looks import active_caption_in_front, caption_runs, same_ink, view_ink
from ..pictures import dark_pixels
from ..scene import Scene
from ..steps import Failed


def new_design(s, what, fresh):
    """Ctrl+N: a new design comes to the front (its title passes fresh(title)); returns its name."""
    s.keys("ctrl+n")
    s.poll(what, lambda: s.desk.title(s.main).startswith("Tindrel - ") and fresh(s.desk.title(s.main)))
    made = s.design_name()
    s.idle()
    return made


def several_designs(site):
    """Two designs tiled: a press in the one behind brings it forward (the title names
    it, its view takes the keys: a rectangle drawn there and Ctrl+S save it in its
    file), Ctrl+F6 and the Window menu's numbered list switch between them; the last
    design closed, Ctrl+N makes a new one."""
    with Scene(site, "designs", step="several designs: start") as s:
        main, desk = s.main, s.desk
        desk.activate(main)
        sample_name = os.path.basename(s.prog.doc)
        s.titled(sample_name)

        s.step = "several designs: Ctrl+N"
        made = new_design(s, "a new design comes to the front", lambda title: sample_name not in title)

        s.step = "several designs: Window > Tile, a press in the design behind"
        s.keys("alt+w", "t")
        s.idle()
        # One above the other, the new one on top: the sample's design below it.
        w, h = desk.size(main)
        x, y = w // 2, h * 3 // 4
        desk.script(click(main, x, y))
        s.titled(sample_name)

        s.step = "several designs: keys reach the design brought forward"
        before = object_count(s.prog.doc)
        s.steps(s.tool("rectangle") + drag(main, x - 120, y - 40, x + 40, y + 30))
        s.keys("ctrl+s")
        s.poll("Ctrl+S saves the rectangle in its design", lambda: object_count(s.prog.doc) == before + 1)
        s.idle()

        for way, to_made, back in (("Ctrl+F6", ("ctrl+F6",), ("ctrl+F6",)),
                                   ("the Window menu's list", ("alt+w", "2"), ("alt+w", "1"))):
            s.step = f"several designs: {way}"
            s.keys(*to_made)
            s.titled(made)
            s.keys(*back)
            s.titled(sample_name)

        s.step = "several designs: close both, then Ctrl+N"
        s.keys("alt+f", "c")
        s.titled(made)
        s.keys("alt+f", "c")
        s.poll("the frame stands alone", lambda: desk.title(main) == "Tindrel")
        s.idle()
        s.keys("ctrl+n")
        s.poll("Ctrl+N makes a new design", lambda: desk.title(main).startswith("Tindrel - "))
        s.idle()

        s.step = "several designs: exit"
        s.exit()


def designs_in_sight(site):
    """The design that becomes active is the one in sight. Maximised (as designs open):
    after Window > 1 and Ctrl+F6 the design area shows the chosen design's ink; a
    rectangle drawn then lands in the design in sight (saved in its file, seen on the
    screen). Cascaded: after Window > 1, Ctrl+F6 and a press on a back caption, the
    active design's window covers the captions of those behind it."""
    with Scene(site, "in-sight", step="designs in sight: start") as s:
        main, desk = s.main, s.desk
        desk.activate(main)
        sample_name = os.path.basename(s.prog.doc)

        def shows(name, ink):
            s.titled(name)
            last = [set()]

            def differ():
                last[0] = view_ink(desk, main)
                if same_ink(last[0], ink):
                    return None
                return f"{len(last[0])} dark pixels, {len(ink)} in {name}, {len(last[0] ^ ink)} differ"
            s.expect(f"the design area shows {name}", differ)

        s.titled(sample_name)
        sample_ink = view_ink(desk, main)
        if len(sample_ink) < 1000:
            raise Failed(f"the sample shows only {len(sample_ink)} dark pixels")

        s.step = "designs in sight: Ctrl+N"
        made = new_design(s, "a new design comes to the front", lambda title: sample_name not in title)
        made_ink = view_ink(desk, main)
        if same_ink(made_ink, sample_ink):
            raise Failed("the new design looks like the sample")

        for way, keys_typed, name, ink in (("Window > 1", ("alt+w", "1"), sample_name, sample_ink),
                                            ("Ctrl+F6", ("ctrl+F6",), made, made_ink),
                                            ("Ctrl+F6 again", ("ctrl+F6",), sample_name, sample_ink)):
            s.step = f"designs in sight, maximised: {way}"
            s.keys(*keys_typed)
            shows(name, ink)

        s.step = "designs in sight: a rectangle drawn lands in the design in sight"
        w, h = desk.size(main)
        # Below the sample's lettering and arrow, on its page: nothing there yet.
        x0, y0, x1, y1 = w * 34 // 100, h * 74 // 100, w * 44 // 100, h * 79 // 100
        for name, ink in ((sample_name, sample_ink), (made, made_ink)):
            before = object_count(s.prog.doc)
            s.steps(s.tool("rectangle"), drag(main, x0, y0, x1, y1), s.tool("select"))
            box = dark_pixels(desk.window_pixels(main), x0 - 3, y0 - 3, x1 + 4, y1 + 4)
            inked = {p for p in ink if x0 - 3 <= p[0] < x1 + 4 and y0 - 3 <= p[1] < y1 + 4}
            if len(box - inked) < (x1 - x0):
                raise Failed(f"the rectangle drawn into {name} does not show ({len(box - inked)} new dark pixels)")
            if name == sample_name:
                s.keys("ctrl+s")
                s.poll(f"Ctrl+S saves the rectangle in {name}", lambda: object_count(s.prog.doc) == before + 1)
                s.idle()
                sample_ink = view_ink(desk, main)
                s.keys("ctrl+F6")
                shows(made, made_ink)
            elif object_count(s.prog.doc) != before:
                raise Failed(f"the rectangle drawn into {name} went to {sample_name}")

        s.step = "designs in sight: Ctrl+N, Window > Cascade"
        new_design(s, "a third design comes to the front",
                   lambda title: title not in ("Tindrel - " + sample_name, "Tindrel - " + made))
        s.keys("alt+w", "c")
        s.idle()

        def in_front(name):
            s.titled(name)
            s.expect(f"{name} is in front of the others", lambda: active_caption_in_front(desk, main))

        in_front(s.design_name())
        # The sample's window at the back, at the top left: Window > 1 brings it forward.
        s.step = "designs in sight, cascaded: Window > 1"
        s.keys("alt+w", "1")
        in_front(sample_name)
        s.step = "designs in sight, cascaded: Ctrl+F6 twice"
        s.keys("ctrl+F6")
        s.idle()
        s.keys("ctrl+F6")
        in_front(made)
        s.step = "designs in sight, cascaded: a press on the sample's caption"
        shot = desk.window_pixels(main)
        runs = caption_runs(shot, shot.width // 2, 40, shot.height // 2)
        if not runs:
            raise Failed("no caption to press")
        desk.script(click(main, shot.width // 2, runs[0][0] + 8))
        in_front(sample_name)

        s.step = "designs in sight: exit, not saving the new design"
        s.keys("alt+f", "x")
        s.answer_box("the save question shows", "n")
        s.expect_clean_end()
