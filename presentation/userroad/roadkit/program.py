"""The design program: started with folders of its own on a copy of the sample,
watched for sanitizer reports and its end, waited on until it settles."""
import contextlib
import os
import shutil
import subprocess
import tempfile
import time

from .steps import STEP_TIMEOUT, Failed, poll


def copy_program_folder(bin_dir, folder):
    """A program folder of its own: the program writes its settings there."""
    os.makedirs(folder)
    for name in os.listdir(bin_dir):
        src = os.path.join(bin_dir, name)
        # Tests running beside the road rewrite settings there through hidden
        # temporaries that come and go.
        if name.endswith("_tests") or name.startswith(("fuzz_", "bench_", ".")):
            continue
        dst = os.path.join(folder, name)
        try:
            if os.path.isdir(src):
                shutil.copytree(src, dst)
            else:
                shutil.copy2(src, dst)
        except FileNotFoundError:
            continue
    return folder


@contextlib.contextmanager
def shared_program_folder(bin_dir, out, prefix):
    """with shared_program_folder(...) as folder: one program folder copied into a
    temporary folder under `out` for several starts to share, removed afterwards."""
    shared = tempfile.mkdtemp(prefix=prefix, dir=out)
    try:
        yield copy_program_folder(bin_dir, os.path.join(shared, "bin"))
    finally:
        shutil.rmtree(shared, ignore_errors=True)


def scanner_settings(work):
    """The scanner library's settings: its "test" backend and no other, so that
    no real scanner is looked for."""
    folder = os.path.join(work, "sane")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "dll.conf"), "w") as f:
        f.write("test\n")
    with open(os.path.join(folder, "test.conf"), "w") as f:
        f.write("number_of_devices 1\n")
    return folder


class Program:
    """The program on `desk`, working in `work` on a copy of `sample`; `scale` is the
    screen's device pixel ratio, `folder` a program folder to share (else one is
    copied from `bin_dir`), `before_start(folder)` runs just before it starts."""

    def __init__(self, desk, bin_dir, work, sample, lsan, scale=1, folder=None, before_start=None):
        self.desk = desk
        self.work = work
        self.folder = folder or copy_program_folder(bin_dir, os.path.join(work, "bin"))
        palette = os.path.join(os.path.dirname(os.path.abspath(bin_dir)), "PALETTE")
        if os.path.isdir(palette):
            shutil.copytree(palette, os.path.join(work, "PALETTE"))
        self.doc = os.path.join(work, "sign.t98")
        shutil.copy2(sample, self.doc)
        self.plt = os.path.join(work, "cut.plt")
        self.logs = os.path.join(work, "sanitizer")
        os.makedirs(self.logs)
        env = dict(desk.env)
        env.update({
            "QT_QPA_PLATFORM": "xcb",
            "QT_SCALE_FACTOR": str(scale),
            "TINDREL_PROFILE_DIR": os.path.join(work, "profile"),
            "TINDREL_DRIVE_ROOT": work,
            "SANE_CONFIG_DIR": scanner_settings(work),
            "ASAN_OPTIONS": f"detect_leaks=1:abort_on_error=1:log_path={self.logs}/asan",
            "UBSAN_OPTIONS": f"print_stacktrace=1:halt_on_error=1:log_path={self.logs}/ubsan",
            "LSAN_OPTIONS": f"suppressions={lsan}:print_suppressions=0",
        })
        self.log = os.path.join(work, "program.log")
        self.out = open(self.log, "w")
        try:
            if before_start:
                before_start(self.folder)
            self.proc = subprocess.Popen([os.path.join(self.folder, "Tindrel"), self.doc], env=env, cwd=work,
                                         stdin=subprocess.DEVNULL, stdout=self.out, stderr=subprocess.STDOUT)
        except BaseException:
            self.out.close()
            raise
        self.main = None

    def reports(self):
        found = []
        for name in sorted(os.listdir(self.logs)):
            with open(os.path.join(self.logs, name), errors="replace") as f:
                found.append(f.read())
        return found

    def check_alive(self, what):
        rep = self.reports()
        if rep:
            raise Failed(f"{what}: sanitizer report\n" + rep[0][:4000])
        if self.proc.poll() is not None:
            raise Failed(f"{what}: the program ended (code {self.proc.returncode})")

    def wait_main(self):
        def find():
            self.check_alive("start")
            ids = self.desk.windows("^Tindrel")
            return ids[0] if ids else None

        self.main = poll("the main window shows", find, timeout=STEP_TIMEOUT * 6)
        return self.main

    def idle(self):
        """Waits until the program has used no processor time for a moment."""
        stat = f"/proc/{self.proc.pid}/stat"

        def ticks():
            with open(stat) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return int(fields[11]) + int(fields[12])

        last = [ticks(), time.monotonic()]

        def settled():
            self.check_alive("the program settles")
            t = ticks()
            if t != last[0]:
                last[0], last[1] = t, time.monotonic()
                return False
            return time.monotonic() - last[1] > 0.4

        poll("the program settles", settled, timeout=STEP_TIMEOUT * 3)

    def expect_clean_end(self):
        """The program ends by itself with code 0; its end includes the leak check of
        the sanitizer build."""
        poll("the program ends", lambda: self.proc.poll() is not None, timeout=STEP_TIMEOUT * 3)
        rep = self.reports()
        if rep:
            raise Failed("sanitizer report\n" + rep[0][:4000])
        if self.proc.returncode != 0:
            raise Failed(f"the program ended with code {self.proc.returncode}")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.out.close()
