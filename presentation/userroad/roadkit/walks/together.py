"""Two copies started on one design in the same instant, round after round: one
opens it, the other asks first whether to open a design another running copy
holds."""
import os

from ..program import Program, shared_program_folder
from ..scene import Scene
from ..steps import STEP_TIMEOUT, Failed


def shown(desk, pid):
    """The names of the process's shown windows that start with "Tindrel"."""
    found = desk.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", "^Tindrel"],
                     check=False)
    return [desk.title(w) for w in found.split()]


def state(desk, pid):
    """"opened" once its main window names the design, "asked" while its main
    window is still "Tindrel" alone beside the question (also "Tindrel"), else None."""
    names = shown(desk, pid)
    if any(n.startswith("Tindrel - ") for n in names):
        return "opened"
    return "asked" if names.count("Tindrel") >= 2 else None


def copies_started_together(site, rounds):
    """Each round a fresh desktop; the second copy starts just before the first, on
    the first's design through a link (one design, two names)."""
    with shared_program_folder(site.bin_dir, site.out, "together-") as folder:
        for r in range(rounds):
            step = f"two copies started together ({r + 1} of {rounds})"
            with Scene(site, f"together-{r + 1}", program=False, folder=folder, step=step) as s:
                other = []

                def start_other(_):
                    work = os.path.join(s.work, "other")
                    os.makedirs(work)
                    os.symlink(os.path.join(s.work, "sign.t98"), os.path.join(work, "sign.t98"))
                    other.append(Program(s.desk, site.bin_dir, work, site.sample, site.lsan, site.scale, folder))

                try:
                    s.start_program(before_start=start_other, wait=False)

                    def settled():
                        other[0].check_alive(step)
                        states = [state(s.desk, s.prog.proc.pid), state(s.desk, other[0].proc.pid)]
                        return states if None not in states else None

                    states = s.poll("both copies settle", settled, timeout=STEP_TIMEOUT * 6)
                    if sorted(states) != ["asked", "opened"]:
                        raise Failed(f"the copies {' and '.join(states)}, not one asked")
                    other[0].check_alive(step)
                finally:
                    if other:
                        other[0].stop()
