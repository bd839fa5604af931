"""A failed step and the bounded wait every step makes for its condition."""
import time

STEP_TIMEOUT = 10.0


class Failed(Exception):
    pass


def poll(what, cond, timeout=STEP_TIMEOUT):
    """Waits for cond() to be true, returning it; fails naming `what` after timeout."""
    end = time.monotonic() + timeout
    delay = 0.02
    while True:
        v = cond()
        if v:
            return v
        if time.monotonic() > end:
            raise Failed(f"{what} (not within {timeout:.0f} s)")
        time.sleep(delay)
        delay = min(delay * 1.5, 0.25)


def expect(what, fault, timeout=STEP_TIMEOUT):
    """Waits until fault() finds nothing wrong (None); fails with its last finding."""
    last = [None]

    def right():
        last[0] = fault()
        return last[0] is None
    try:
        poll(what, right, timeout)
    except Failed as e:
        raise Failed(f"{e}: {last[0]}")
