"""An input method for typing Chinese: fcitx5 with its pinyin on a private session
bus, its state and its candidate window."""
import os
import shutil

from .steps import STEP_TIMEOUT, poll


def pinyin_missing():
    """What the pinyin step lacks (fcitx5 with its pinyin and its Qt 6 module, a
    D-Bus daemon for a private session); empty when it can run."""
    lacks = [t for t in ("fcitx5", "fcitx5-remote", "dbus-daemon") if not shutil.which(t)]
    if not any(os.path.exists(os.path.join(d, "fcitx5/addon/pinyin.conf")) for d in ("/usr/share", "/usr/local/share")):
        lacks.append("fcitx5 pinyin")
    plugin = "platforminputcontexts/libfcitx5platforminputcontextplugin.so"
    roots = ["/usr/lib/x86_64-linux-gnu/qt6/plugins", "/usr/lib/qt6/plugins", "/usr/lib64/qt6/plugins"]
    if not any(os.path.exists(os.path.join(r, plugin)) for r in roots):
        lacks.append("fcitx5's Qt 6 module")
    return lacks


def start_pinyin(desk, work):
    """A private session bus and fcitx5 on it with pinyin after the US keyboard
    (Ctrl+Space switches); a program started after it composes through it."""
    conf = os.path.join(desk.env["XDG_CONFIG_HOME"], "fcitx5")
    os.makedirs(conf, exist_ok=True)
    with open(os.path.join(conf, "profile"), "w") as f:
        f.write("[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=pinyin\n\n"
                "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
                "[Groups/0/Items/1]\nName=pinyin\nLayout=\n\n[GroupOrder]\n0=Default\n")
    bus = os.path.join(work, "bus")
    desk.spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--address=unix:path={bus}"], log="dbus.log")
    poll("the session bus runs", lambda: os.path.exists(bus))
    desk.env.update({"DBUS_SESSION_BUS_ADDRESS": f"unix:path={bus}", "QT_IM_MODULE": "fcitx",
                     "XMODIFIERS": "@im=fcitx"})
    desk.spawn(["fcitx5", "--disable=wayland,waylandim,kimpanel,notificationitem,clipboard"], log="fcitx5.log")
    # Its state (0 while no program has the keyboard) once it answers.
    poll("the input method runs", lambda: state(desk).isdigit(), timeout=STEP_TIMEOUT * 3)


def state(desk):
    """fcitx5's state: "0" no program has the keyboard, "1" off, "2" composing on."""
    return desk.run(["fcitx5-remote"], check=False).strip()


def candidates(desk):
    """The candidate window's placement (x, y, width, height) while it shows, else None."""
    return next((at for _, at in desk.placed("fcitx") if at[2] > 20 and at[3] > 10), None)
