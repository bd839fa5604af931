"""Random input: a list of actions drawn from a seed (clicks, drags, tool choices,
keys), kept in a file to replay, and typed into the main window."""
import random

from .controls import tool
from .desktop import click, drag

KEYS = (list("abcdefghijklmnopqrstuvwxyz0123456789") +
        ["Escape", "Return", "Delete", "Left", "Right", "Up", "Down",
         "ctrl+z", "ctrl+x", "ctrl+c", "ctrl+v", "ctrl+a",
         "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F11", "F12"])

RANDOM_TOOLS = ["select", "text", "node", "line", "rectangle", "circle", "polygon", "polyline", "bezier", "star"]


def random_actions(seed, count, w, h):
    """`count` actions for a main window of w x h, one a line: "click X Y",
    "drag X0 Y0 X1 Y1", "tool NAME" or "key KEY"."""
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


def read_actions(path):
    with open(path) as f:
        return [line.strip() for line in f if line.strip()]


def write_actions(path, acts):
    with open(path, "w") as f:
        f.write("\n".join(acts) + "\n")


def action_lines(act, wid, scale):
    """The xdotool lines of one action in the window."""
    part = act.split()
    if part[0] == "click":
        return click(wid, part[1], part[2])
    if part[0] == "drag":
        return drag(wid, *map(int, part[1:5]))
    if part[0] == "tool":
        return tool(wid, part[1], scale)
    return [f"key --clearmodifiers {part[1]}"]
