#!/usr/bin/python3
"""End-to-end smoke test of the real tobik binary on Wayland: a headless
sway of its own, checked from outside with swaymsg, grim and wtype.

wayland_e2e.py --tobik PATH [--keep DIR]

sway refuses to run as root, so as root both sway and tobik run as
`nobody` with a private XDG_RUNTIME_DIR (sway names its Wayland and IPC
sockets there, so runs can go in parallel) and a copy of the binary that
user can read. Exit status 77 (skipped) only when sway cannot start here."""

import argparse
import json
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time

W, H = 1280, 720
TITLE = "SCRNSAVE:tobik"
SKIP = 77
# The character starts walking at the top-left; at first nothing else
# is drawn in that area.
CHARACTER_AREA = (0, 0, W // 2, H // 2)
# A listed day: the large caption shows the day's greeting in the lower
# half, never the full-screen picture an ordinary day may draw.
BIRTHDAY = "@2027-07-10 12:00:00"

SWAY_CONFIG = f"""\
output HEADLESS-1 resolution {W}x{H}
xwayland disable
"""


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Session:
    def __init__(self, args):
        self.args = args
        self.dir = tempfile.mkdtemp(prefix="tobik-wayland-")
        os.chmod(self.dir, 0o755)
        self.runtime = os.path.join(self.dir, "run")
        self.home = os.path.join(self.dir, "home")
        self.sway = None
        self.tobik = None
        self.drop = []
        for d in (self.runtime, self.home):
            os.mkdir(d, 0o700)
        if os.geteuid() == 0:
            user = pwd.getpwnam("nobody")
            for d in (self.runtime, self.home):
                os.chown(d, user.pw_uid, user.pw_gid)
            self.drop = ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}",
                         "--clear-groups"]
        # The build tree may sit where that user cannot read it.
        self.binary = os.path.join(self.dir, "tobik")
        shutil.copy(args.tobik, self.binary)
        os.chmod(self.binary, 0o755)
        self.config = os.path.join(self.dir, "sway.config")
        with open(self.config, "w") as f:
            f.write(SWAY_CONFIG)
        os.chmod(self.config, 0o644)
        # Nothing of the caller's display: SDL must pick the wayland driver.
        self.env = {
            "PATH": "/usr/local/bin:/usr/bin:/bin",
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "LANG": "C.UTF-8",
        }

    def spawn(self, cmd, env, seconds, **kw):
        # `timeout` ends the program even if this script is killed.
        return subprocess.Popen(["timeout", "-k", "2", str(seconds), *self.drop, *cmd],
                                env=env, start_new_session=True, **kw)

    def tool(self, *cmd, text=True):
        p = subprocess.Popen(["timeout", "5", *self.drop, *cmd], env=self.client_env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=text,
                             start_new_session=True)
        try:
            out, err = p.communicate()
        except BaseException:
            os.killpg(p.pid, signal.SIGKILL)
            p.wait()
            raise
        check(p.returncode == 0, f"{cmd[0]} failed ({p.returncode}): {err!r}")
        return out

    def swaymsg(self, kind):
        return json.loads(self.tool("swaymsg", "-s", self.ipc, "-r", "-t", kind))

    def start_sway(self):
        env = dict(self.env, WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                   WLR_RENDERER="pixman")
        self.sway_log = open(os.path.join(self.dir, "sway.log"), "w+")
        self.sway = self.spawn(["sway", "-c", self.config], env, 120,
                               stdout=self.sway_log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if self.sway.poll() is not None:
                raise Skip(f"sway ended at start with {self.sway.returncode}:\n" + self.log())
            names = os.listdir(self.runtime)
            display = [n for n in names if n.startswith("wayland-") and "." not in n]
            ipc = [n for n in names if n.startswith("sway-ipc.")]
            if display and ipc:
                self.ipc = os.path.join(self.runtime, ipc[0])
                self.client_env = dict(self.env, WAYLAND_DISPLAY=display[0], SWAYSOCK=self.ipc)
                return
            time.sleep(0.05)
        raise Skip("sway made no Wayland socket within 10 s:\n" + self.log())

    def log(self):
        self.sway_log.flush()
        self.sway_log.seek(0)
        return self.sway_log.read()[-3000:]

    def windows(self):
        found = []

        def walk(node):
            if node.get("name") == TITLE and node.get("type") in ("con", "floating_con"):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)

        walk(self.swaymsg("get_tree"))
        return found

    def screenshot(self):
        ppm = self.tool("grim", "-t", "ppm", "-", text=False)
        # Binary PPM: "P6\n<w> <h>\n<max>\n" then RGB bytes.
        parts = ppm.split(maxsplit=4)
        check(parts[0] == b"P6", "grim gave no binary PPM")
        w, h, pixels = int(parts[1]), int(parts[2]), parts[4]
        check((w, h) == (W, H), f"screenshot is {w}x{h}, not {W}x{H}")
        return ppm, pixels

    def close(self):
        # `timeout` passes SIGTERM on and reaps its child; whatever is left
        # of the process group after that is killed.
        for p in (self.tobik, self.sway):
            if not p:
                continue
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=3)
                except subprocess.TimeoutExpired:
                    pass
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            p.wait()
        if self.sway:
            self.sway_log.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def lit(pixels, area):
    """Pixels in area (x0, y0, x1, y1) that are clearly not black."""
    x0, y0, x1, y1 = area
    bright = bytes(1 if v > 16 else 0 for v in range(256))
    count = 0
    for y in range(y0, y1):
        row = pixels[(y * W + x0) * 3:(y * W + x1) * 3].translate(bright)
        count += sum(1 for i in range(0, len(row), 3) if row[i] or row[i + 1] or row[i + 2])
    return count


def red(pixels, area):
    x0, y0, x1, y1 = area
    count = 0
    for y in range(y0, y1):
        row = pixels[(y * W + x0) * 3:(y * W + x1) * 3]
        count += sum(1 for i in range(0, len(row), 3)
                     if row[i] > 200 and row[i + 1] < 60 and row[i + 2] < 60)
    return count


def run(s):
    for tool in ("sway", "swaymsg", "grim", "wtype", "setpriv"):
        check(shutil.which(tool), f"{tool} is not installed (scripts/install-deps.sh)")
    s.start_sway()
    outputs = [o for o in s.swaymsg("get_outputs") if o.get("active")]
    check(len(outputs) == 1, f"expected one active output, got {outputs}")
    rect = outputs[0]["rect"]
    check((rect["x"], rect["y"], rect["width"], rect["height"]) == (0, 0, W, H),
          f"output is {rect}")

    s.tobik = s.spawn(["env", f"LD_PRELOAD={s.args.faketime}", f"FAKETIME={BIRTHDAY}", s.binary],
                      s.client_env, 60, stdout=subprocess.PIPE,
                      stderr=subprocess.PIPE, text=True)

    # The full-screen state shows once sway has configured the window.
    deadline = time.monotonic() + 10
    window = None
    while time.monotonic() < deadline:
        if s.tobik.poll() is not None:
            raise Failure(f"tobik ended early with {s.tobik.returncode}: "
                          f"{s.tobik.stderr.read()!r}")
        found = s.windows()
        check(len(found) <= 1, f"more than one window titled {TITLE}")
        if found and found[0].get("fullscreen_mode") == 1 and found[0].get("focused"):
            window = found[0]
            break
        time.sleep(0.05)
    check(window, f"no focused full-screen window titled {TITLE} within 10 s: {s.windows()}")
    r = window["rect"]
    check((r["x"], r["y"], r["width"], r["height"]) == (0, 0, W, H),
          f"window covers {r}, not the output")
    # Until tobik's first frame arrives sway shows its grey background.
    deadline = time.monotonic() + 5
    while True:
        ppm, pixels = s.screenshot()
        character = lit(pixels, CHARACTER_AREA)
        elsewhere = lit(pixels, (0, 0, W, H)) - character
        drawn = character >= 1000 and elsewhere < W * H // 20
        if drawn or time.monotonic() > deadline:
            break
        time.sleep(0.1)
    if s.args.keep:
        with open(os.path.join(s.args.keep, "wayland.ppm"), "wb") as f:
            f.write(ppm)
    check(character >= 1000, f"only {character} lit pixels where the character walks")
    check(elsewhere < W * H // 20,
          f"{elsewhere} lit pixels outside the character's area: not mostly black")
    check(red(pixels, (0, H // 2, W, H)) >= 1000, "no red greeting in the lower half")

    # SDL inhibits idle while its window shows unless the program allows
    # the screen saver; an idle host would then never fire.
    window = s.windows()[0]
    check(window.get("inhibit_idle") is False, f"window inhibits idle: {window}")
    check(window.get("idle_inhibitors", {}).get("application") == "none",
          f"window holds an idle inhibitor: {window.get('idle_inhibitors')}")

    # wtype's virtual keyboard is the seat's only keyboard: it appears as
    # wtype starts, and a key pressed before tobik has bound it would reach
    # tobik only as "already down" on keyboard entry, which gives no text.
    # The pause lets tobik bind the new keyboard first.
    s.tool("wtype", "-s", "1000", "a")
    try:
        rc = s.tobik.wait(timeout=2)
    except subprocess.TimeoutExpired:
        raise Failure("tobik still runs 2 s after the key press 'a'")
    check(rc == 0, f"tobik ended with {rc} after 'a': {s.tobik.stderr.read()!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tobik", required=True)
    parser.add_argument("--faketime", required=True, help="libfaketime.so.1")
    parser.add_argument("--keep", help="directory to leave the screenshot in")
    args = parser.parse_args()
    # A kill from CTest's timeout still runs the clean-up.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    s = Session(args)
    try:
        run(s)
    except Skip as e:
        print(f"SKIP: {e}")
        return SKIP
    except Failure as e:
        print(f"FAIL: {e}")
        if s.sway:
            print("sway log:\n" + s.log())
        return 1
    finally:
        s.close()
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
