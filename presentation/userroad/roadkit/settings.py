"""The program's INI settings files, read and set as the program keeps them."""
import os

from .steps import Failed


def ini_value(path, section, key):
    current = None
    try:
        with open(path, errors="replace") as f:
            for line in f:
                line = line.strip()
                if line.startswith("["):
                    current = line.strip("[]")
                elif current == section and line.partition("=")[0].strip() == key:
                    return line.partition("=")[2].strip()
    except OSError:
        pass
    return None


def set_ini_value(path, section, key, value):
    """Sets a key that an INI file's section holds; the other lines stay byte for byte."""
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")
    current = None
    for i, line in enumerate(lines):
        t = line.strip()
        if t.startswith(b"["):
            current = t.strip(b"[]").decode("latin-1")
        elif current == section and t.partition(b"=")[0].strip().lower() == key.lower().encode():
            lines[i] = f"{key}={value}".encode() + (b"\r" if line.endswith(b"\r") else b"")
            with open(path, "wb") as f:
                f.write(b"\n".join(lines))
            return
    raise Failed(f"{os.path.basename(path)} has no {key} in [{section}]")
