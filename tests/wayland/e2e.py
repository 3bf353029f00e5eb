#!/usr/bin/python3
"""End-to-end runs of the real tobik binary on Wayland: each case under a
headless sway of its own (one under a headless weston), checked from
outside with swaymsg, grim, wtype, swayidle, the tests' own virtual pointer
client and a client of theirs competing for the screen (rival.c); the
fallback without the layer shell runs through a proxy that hides it from
tobik or unplugs outputs (wayland_proxy.py).

e2e.py CASE --tobik PATH --pointer PATH --rival PATH --faketime LIB --host PATH
       [--sanitized]

sway refuses to run as root, so as root sway, tobik and the tools run as
`nobody` with a private XDG_RUNTIME_DIR (sway names its Wayland and IPC
sockets there, so cases run in parallel) and copies of the binaries that
user can read. Exit status 77 (skipped) only when sway cannot start here."""

import argparse
import json
import os
import pwd
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness import (Failure, Skip, check, end_groups, read_display,  # noqa: E402
                     remove_faketime_files, run_case, xvfb_command)
from wayland_proxy import WaylandProxy  # noqa: E402

W, H = 1280, 720
# The real program, where the launcher (--tobik) finds it from its folder.
PROGRAM = "libexec/tobik/tobik"
BIG = (1920, 1080)
# A listed day: the large caption shows the day's greeting centred in the
# lower half at start-up, never the full-screen picture an ordinary day
# may draw.
BIRTHDAY = "@2027-07-10 12:00:00"
# The character starts walking at the top-left; at first nothing else
# is drawn in that area.
CHARACTER_AREA = (0, 0, W // 2, H // 2)
# Bare window surface at 1280x720, away from where the character walks.
BARE = [(1000, 50), (1010, 60), (1020, 70), (1030, 80)]
# The hot zone: 344..440 x 272..384 at 96 DPI, above the large caption
# (from y 360) and, in the first seconds, out of the character's reach.
HOT = (436, 354)


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(c) for c in f.read().split()]
    except FileNotFoundError:
        return []


class Session:
    def __init__(self, args):
        self.args = args
        self.dir = tempfile.mkdtemp(prefix="tobik-wayland-")
        os.chmod(self.dir, 0o755)
        self.runtime = os.path.join(self.dir, "run")
        self.home = os.path.join(self.dir, "home")
        self.procs = []
        self.preloaded = []  # pids libfaketime was preloaded into
        self.sway = None
        self.sway_log = None
        self.drop = []
        for d in (self.runtime, self.home):
            os.mkdir(d, 0o700)
        if os.geteuid() == 0:
            user = pwd.getpwnam("nobody")
            for d in (self.runtime, self.home):
                os.chown(d, user.pw_uid, user.pw_gid)
            self.drop = ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}",
                         "--clear-groups"]
        # The build tree may sit where that user cannot read it. The
        # launcher finds the real program at the same place from itself.
        self.binary = self.copy(args.tobik)
        self.copy(os.path.join(os.path.dirname(args.tobik), PROGRAM), PROGRAM)
        self.pointer_binary = self.copy(args.pointer)
        self.rival_binary = self.copy(args.rival)
        # Nothing of the caller's display: tobik must find the compositor.
        self.env = {
            "PATH": "/usr/local/bin:/usr/bin:/bin",
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "LANG": "C.UTF-8",
        }
        self.size = (W, H)

    def copy(self, path, rel=None):
        rel = rel or os.path.basename(path)
        folder = self.dir
        for part in os.path.dirname(rel).split("/") if "/" in rel else ():
            folder = os.path.join(folder, part)
            os.makedirs(folder, exist_ok=True)
            os.chmod(folder, 0o755)
        to = os.path.join(self.dir, rel)
        shutil.copy(path, to)
        os.chmod(to, 0o755)
        return to

    def spawn(self, cmd, env, seconds, **kw):
        # `timeout` ends the program even if this script is killed.
        p = subprocess.Popen(["timeout", "-k", "2", str(seconds), *self.drop, *cmd],
                             env=env, start_new_session=True, **kw)
        self.procs.append(p)
        return p

    def tool(self, *cmd, text=True, seconds=5):
        p = subprocess.Popen(["timeout", str(seconds), *self.drop, *cmd], env=self.client_env,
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

    def swaymsg(self, *cmd, kind=None):
        args = ["swaymsg", "-s", self.ipc, "-r"] + (["-t", kind] if kind else []) + list(cmd)
        return json.loads(self.tool(*args))

    def start_sway(self, size=(W, H), scale=1, outputs=1, bg=None, modes=()):
        """With `bg` (#RRGGBB) the desktop is that colour on every output;
        `modes` gives outputs from HEADLESS-2 on a ((w, h), scale) each."""
        self.size = size
        config = os.path.join(self.dir, "sway.config")
        with open(config, "w") as f:
            f.write(f"output * resolution {size[0]}x{size[1]} scale {scale}\n"
                    + "".join(f"output HEADLESS-{n} resolution {w}x{h} scale {scale}\n"
                              for n, ((w, h), scale) in enumerate(modes, 2))
                    + (f"output * bg {bg} solid_color\n" if bg else "")
                    + "focus_follows_mouse yes\nxwayland disable\n")
        os.chmod(config, 0o644)
        env = dict(self.env, WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                   WLR_RENDERER="pixman", WLR_HEADLESS_OUTPUTS=str(outputs + len(modes)))
        self.sway_log = open(os.path.join(self.dir, "sway.log"), "w+")
        # Without direct scan-out: sway 1.7 hands a full-screen view's buffer
        # to the output, and a screenshot then composites into a buffer of
        # its own that it last drew before the view showed, redrawing only
        # the latest damage, so the desktop shows wherever the client has
        # not drawn since. What is composited is what the screenshots check.
        self.sway = self.spawn(["sway", "-D", "noscanout", "-c", config], env, 120,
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
                break
            time.sleep(0.05)
        else:
            raise Skip("sway made no Wayland socket within 10 s:\n" + self.log())
        # The IPC socket shows before sway answers on it.
        while True:
            try:
                self.swaymsg(kind="get_outputs")
                return
            except Failure:
                check(time.monotonic() < deadline, "sway does not answer on its IPC socket")
                time.sleep(0.05)

    def start_weston(self):
        """weston's headless backend: one output, no layer shell, no seat;
        screenshots through its screenshooter (--debug)."""
        self.size = (W, H)
        self.weston_log = open(os.path.join(self.dir, "weston.log"), "w+")
        self.sway_log = self.weston_log
        self.spawn(["weston", "--backend=headless-backend.so", "--use-pixman", f"--width={W}",
                    f"--height={H}", "--socket=wayland-weston", "--no-config", "--debug"],
                   self.env, 120, stdout=self.weston_log, stderr=subprocess.STDOUT)
        self.client_env = dict(self.env, WAYLAND_DISPLAY="wayland-weston")
        deadline = time.monotonic() + 10
        while not os.path.exists(os.path.join(self.runtime, "wayland-weston.lock")):
            check(time.monotonic() < deadline, "weston made no socket within 10 s:\n" + self.log())
            time.sleep(0.05)
        time.sleep(0.5)  # its shell client starts after the socket

    def weston_screenshot(self):
        shots = os.path.join(self.home, "shots")
        if not os.path.isdir(shots):
            os.mkdir(shots)
            if self.drop:
                user = pwd.getpwnam("nobody")
                os.chown(shots, user.pw_uid, user.pw_gid)
        for old in os.listdir(shots):
            os.remove(os.path.join(shots, old))
        p = subprocess.run(["timeout", "5", *self.drop, "weston-screenshooter"], cwd=shots,
                           env=self.client_env, capture_output=True)
        check(p.returncode == 0, f"weston-screenshooter failed: {p.stderr!r}")
        png = os.path.join(shots, os.listdir(shots)[0])
        ppm = subprocess.run(["convert", png, "-depth", "8", "ppm:-"], capture_output=True,
                             check=True).stdout
        parts = ppm.split(maxsplit=4)
        check((int(parts[1]), int(parts[2])) == self.size, "weston's screenshot is not the output")
        return parts[4]

    def through_proxy(self, hide=None, hold=False):
        """The environment of a client that connects through a proxy
        (wayland_proxy.py), which hides the global `hide` from it, or with
        `hold` holds its requests from its second frame on."""
        name = "wayland-proxy"
        self.proxy = WaylandProxy(os.path.join(self.runtime, self.client_env["WAYLAND_DISPLAY"]),
                                  os.path.join(self.runtime, name), hide, hold)
        return dict(self.client_env, WAYLAND_DISPLAY=name)

    def without_layer_shell(self):
        """Clients started from here on see no layer shell."""
        self.client_env = self.through_proxy(hide="zwlr_layer_shell_v1")

    def outputs(self):
        """The active outputs as (name, x, y) in the layout, left to right."""
        found = [o for o in self.swaymsg(kind="get_outputs") if o.get("active")]
        return sorted((o["name"], o["rect"]["x"], o["rect"]["y"]) for o in found)

    def log(self):
        if not self.sway_log:
            return ""
        self.sway_log.flush()
        self.sway_log.seek(0)
        return self.sway_log.read()[-3000:]

    def start_tobik(self, env=None, debug=False, birthday=True, arguments=()):
        """With debug, libwayland logs tobik's requests to a file; with
        birthday, tobik runs on a listed day (libfaketime)."""
        env = dict(env or self.client_env)
        # A sanitizer build run by hand keeps its options.
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        err = subprocess.PIPE
        if debug:
            env["WAYLAND_DEBUG"] = "client"
            self.debug_log = open(os.path.join(self.dir, "wayland.log"), "w+")
            err = self.debug_log
        day = [f"{k}={v}" for k, v in self.birthday().items()] if birthday else []
        self.tobik = self.spawn(["env", *day, self.binary, *arguments], env, 60,
                                stdout=subprocess.PIPE,
                                stderr=err, text=True)
        if birthday:
            self.note_preloaded(self.tobik)
        return self.tobik

    def birthday(self):
        """The environment of a program that runs on a listed day; fontconfig
        would rewrite its caches under faked file times."""
        return {"LD_PRELOAD": self.args.faketime, "FAKETIME": BIRTHDAY, "NO_FAKE_STAT": "1"}

    def note_preloaded(self, p):
        """Notes the process under `timeout` that libfaketime is preloaded
        into, whose files close() removes."""
        deadline = time.monotonic() + 2
        while not children(p.pid) and p.poll() is None and time.monotonic() < deadline:
            time.sleep(0.001)
        self.preloaded += children(p.pid)

    def attached(self):
        """The size of the buffer tobik attached last and the buffer scale,
        from libwayland's log of its requests."""
        self.debug_log.flush()
        with open(self.debug_log.name) as f:
            log = f.read()
        sizes, last, scale, window, viewport = {}, None, 1, None, None
        self.destination = None
        for line in log.splitlines():
            if "create_surface(new id wl_surface@" in line and not window:
                # The window's surface is the first; the arrow's comes later.
                window = line.split("new id ")[1].rstrip(")")
            elif window and f"get_viewport(new id " in line and line.endswith(f"{window})"):
                viewport = line.split("new id ")[1].split(",")[0]
            elif viewport and f"{viewport}.set_destination(" in line:
                w, h = line.split("set_destination(")[1].rstrip(")").split(", ")
                self.destination = None if w == "-1" else (int(w), int(h))
            elif "create_buffer(new id wl_buffer@" in line:
                args = line.split("create_buffer(new id ")[1].rstrip(")").split(", ")
                sizes[args[0]] = (int(args[2]), int(args[3]))
            elif f"{window}.attach(wl_buffer@" in line:
                last = sizes.get(line.split("attach(")[1].split(",")[0])
            elif f"{window}.set_buffer_scale(" in line:
                scale = int(line.split("set_buffer_scale(")[1].rstrip(")"))
        return last, scale

    def wait_attached(self, size):
        """A buffer of `size` pixels at buffer scale 1, through a viewport of
        the output's logical size where tobik has one."""
        deadline = time.monotonic() + 3
        while self.attached() != (size, 1):
            check(time.monotonic() < deadline,
                  f"tobik's last buffer and scale are {self.attached()}, not {size}")
            time.sleep(0.05)

    def tobik_pid(self):
        # timeout's child execs setpriv, env and then tobik itself.
        kids = children(self.tobik.pid)
        check(len(kids) == 1, f"tobik's process not found under {self.tobik.pid}")
        return kids[0]

    def windows(self):
        found = []

        def walk(node):
            if node.get("app_id") == "tobik" and node.get("type") in ("con", "floating_con"):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)

        walk(self.swaymsg(kind="get_tree"))
        return found

    def wait_window(self, output=None):
        """tobik's first frame, over the whole output (sway's grey
        background shows until it comes). tobik's surfaces are on the
        overlay layer, not views of sway's tree."""
        deadline = time.monotonic() + 10
        while True:
            self.running("while its window was awaited")
            pixels = self.screenshot(output=output)
            character = lit(pixels, self.size, CHARACTER_AREA)
            everywhere = lit(pixels, self.size, (0, 0, *self.size))
            if character >= 1000 and everywhere - character < self.size[0] * self.size[1] // 20:
                return pixels
            check(time.monotonic() < deadline, "the character is not drawn")
            time.sleep(0.05)

    def no_views(self):
        found = self.windows()
        check(found == [], f"tobik made views of sway's tree: {found}")

    def screenshot(self, cursor=False, output=None, size=None):
        ppm = self.tool("grim", *(["-c"] if cursor else []), *(["-o", output] if output else []),
                        "-t", "ppm", "-", text=False)
        # Binary PPM: "P6\n<w> <h>\n<max>\n" then RGB bytes.
        parts = ppm.split(maxsplit=4)
        check(parts[0] == b"P6", "grim gave no binary PPM")
        w, h = int(parts[1]), int(parts[2])
        check((w, h) == (size or self.size), f"screenshot is {w}x{h}, not {size or self.size}")
        return parts[4]

    def running(self, when):
        p = self.tobik
        if p.poll() is not None:
            err = p.stderr.read() if p.stderr else "(stderr in the Wayland log)"
            raise Failure(f"tobik ended {when} with {p.returncode}: {err!r}")

    def still_running(self, when, seconds=0.5):
        time.sleep(seconds)
        self.running(when)

    def ended(self, when, seconds=2):
        try:
            rc = self.tobik.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            raise Failure(f"tobik still runs {seconds} s after {when}")
        return rc

    def close(self):
        end_groups(self.procs)
        remove_faketime_files(self.preloaded)
        if self.sway_log:
            self.sway_log.close()
        shutil.rmtree(self.dir, ignore_errors=True)


class VirtualPointer:
    """The tests' pointer device on sway's seat (virtual_pointer.c)."""

    def __init__(self, s):
        self.s = s
        self.p = s.spawn([s.pointer_binary], s.client_env, 100, stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.answer()

    def answer(self):
        ready, _, _ = select.select([self.p.stdout], [], [], 5)
        line = self.p.stdout.readline() if ready else ""
        check(line == "ok\n", f"virtual pointer: {line!r} {self.p.poll()}")

    def close(self):
        self.p.stdin.close()
        check(self.p.wait(timeout=5) == 0, "virtual pointer failed")

    def move(self, x, y, extent=None):
        """To x, y of the output, or with `extent` of the whole layout."""
        w, h = extent or self.s.size
        self.p.stdin.write(f"move {x} {y} {w} {h}\n")
        self.p.stdin.flush()
        self.answer()


def lit(pixels, size, area):
    """Pixels in area (x0, y0, x1, y1) that are clearly not black."""
    x0, y0, x1, y1 = area
    w = size[0]
    bright = bytes(1 if v > 16 else 0 for v in range(256))
    count = 0
    for y in range(y0, y1):
        row = pixels[(y * w + x0) * 3:(y * w + x1) * 3].translate(bright)
        count += sum(1 for i in range(0, len(row), 3) if row[i] or row[i + 1] or row[i + 2])
    return count


def red_pixels(pixels, size, area):
    """The caption's red pixels in area (x0, y0, x1, y1), as (x, y)."""
    x0, y0, x1, y1 = area
    w = size[0]
    found = set()
    for y in range(y0, y1):
        row = pixels[(y * w + x0) * 3:(y * w + x1) * 3]
        found.update((x0 + i // 3, y) for i in range(0, len(row), 3)
                     if row[i] > 200 and row[i + 1] < 60 and row[i + 2] < 60)
    return found


def check_drawn(s, pixels, before=None):
    """The start-up picture: the character at the top-left, the day's
    greeting red in the lower half, centred, black elsewhere. Returns the
    greeting's pixels. With `before`, the greeting of an earlier picture:
    the large caption lies above the walking character, so all of those
    pixels must be red again, wherever the character has gone since."""
    w, h = s.size
    if before is None:
        character = lit(pixels, s.size, CHARACTER_AREA)
        elsewhere = lit(pixels, s.size, (0, 0, w, h)) - character
        check(character >= 1000, f"only {character} lit pixels where the character walks")
        check(elsewhere < w * h // 20, f"{elsewhere} lit pixels elsewhere: not mostly black")
    red = red_pixels(pixels, s.size, (0, h // 2, w, h))
    check(len(red) >= 1000, f"only {len(red)} red pixels of the greeting in the lower half")
    if before is None:
        xs = [x for x, _ in red]
        # Centred on the screen 4 px (60 twips) right of its middle.
        middle = (min(xs) + max(xs) + 1) / 2
        check(abs(middle - (w / 2 + 4)) <= 6,
              f"greeting from x {min(xs)} to {max(xs)}: not centred on a {w} px screen")
    else:
        lost = len(before - red)
        check(lost <= len(before) // 100, f"{lost} of the greeting's {len(before)} pixels lost")
    return red


def character_columns(pixels, size, rows):
    """The columns where the character stands in these rows: its pixels
    other than red and black (the greeting is red on black, its edges
    darker red), widened by a few pixels for its red vest's edge."""
    w = size[0]
    colourful = bytes(1 if v > 60 else 0 for v in range(256))
    found = set()
    for y in rows:
        row = pixels[y * w * 3:(y + 1) * w * 3]
        green, blue = row[1::3].translate(colourful), row[2::3].translate(colourful)
        found.update(x for x in range(w) if green[x] or blue[x])
    return {x + d for x in found for d in range(-8, 9)}


def check_greeting_laid_out(s, pixels, retake=None):
    """The greeting laid out for the screen it is on: centred 4 px right of
    the middle, its first line just below half the height. The character's
    red vest is not the greeting's: its columns are left out, and while it
    stands at an end of the greeting, where that end is cannot be seen;
    `retake` then gives a later picture (for up to 10 s)."""
    w, h = s.size
    deadline = time.monotonic() + 10
    while True:
        red = red_pixels(pixels, s.size, (0, h // 4, w, h))
        # Rows of text, not the vest alone: many red pixels a row.
        rows = {}
        for x, y in red:
            rows.setdefault(y, []).append(x)
        text = {y: xs for y, xs in rows.items() if len(xs) >= 60}
        check(len(text) >= 20, f"only {len(text)} rows of the greeting on a {w}x{h} screen")
        character = character_columns(pixels, s.size, text)
        xs = [x for row in text.values() for x in row if x not in character]
        ends = (min(xs), max(xs)) if xs else None
        if ends and not any(x in character for x in (*range(ends[0] - 30, ends[0]),
                                                     *range(ends[1] + 1, ends[1] + 31))):
            break
        check(retake and time.monotonic() < deadline,
              f"the character stands at an end of the greeting (columns {min(character)} to "
              f"{max(character)}, the greeting's other red pixels {ends})")
        time.sleep(0.2)
        pixels = retake()
    top = min(text)
    middle = (ends[0] + ends[1] + 1) / 2
    check(abs(middle - (w / 2 + 4)) <= 6 and h // 2 <= top <= h // 2 + 40,
          f"greeting centred at x {middle}, top at y {top}: not laid out for {w}x{h}")


# From its first commit on the window is black over the whole output (a
# 1080p one, which a pixel stretched by the viewport does not reach): the
# scene's frame held back by the proxy, the screen shows no magenta desktop
# and nothing lit; let through, the scene shows.
def case_start_order(s):
    s.size = (1920, 1080)
    s.start_sway(size=s.size, bg="#ff00ff")
    magenta = re.compile(b"\xff\x00\xff")
    s.start_tobik(s.through_proxy(hold=True))
    wait_for = time.monotonic() + 10
    while not s.proxy.holding():
        s.running("before its scene")
        check(time.monotonic() < wait_for, "tobik sent no frame after its first")
        time.sleep(0.02)
    # The black commit composited: sway may show it a while after it came,
    # and until then the desktop, which then must go wholly.
    wait_for = time.monotonic() + 5
    while True:
        s.running("before its scene")
        pixels = s.screenshot()
        desktop = sum(1 for m in magenta.finditer(pixels) if m.start() % 3 == 0)
        if desktop == 0:
            break
        check(time.monotonic() < wait_for,
              f"{desktop} pixels of the desktop show under the black window")
        time.sleep(0.05)
    shown = lit(pixels, s.size, (0, 0, *s.size))
    check(shown == 0, f"{shown} pixels lit before the scene")
    s.proxy.release()
    pixels = s.wait_window()
    desktop = sum(1 for m in magenta.finditer(pixels) if m.start() % 3 == 0)
    check(desktop == 0, f"{desktop} pixels of the desktop show beside the scene")


def case_window(s):
    s.start_sway()
    outputs = [o for o in s.swaymsg(kind="get_outputs") if o.get("active")]
    check(len(outputs) == 1, f"expected one active output, got {outputs}")
    s.start_tobik()
    pixels = s.wait_window()
    s.no_views()
    # One thread: no drawing or input thread of any library.
    threads = os.listdir(f"/proc/{s.tobik_pid()}/task")
    check(len(threads) == 1, f"tobik runs {len(threads)} threads")
    check_drawn(s, pixels)
    # The character walks: its area changes within a few ticks.
    before = pixels[:W * 3 * (H // 2)]
    deadline = time.monotonic() + 3
    while s.screenshot()[:W * 3 * (H // 2)] == before:
        check(time.monotonic() < deadline, "the character did not move within 3 s")
        time.sleep(0.2)
    # wtype's virtual keyboard joins the seat as wtype starts; the pause lets
    # tobik take its keymap before the key comes.
    s.tool("wtype", "-s", "500", "a")
    rc = s.ended("the key 'a'")
    check(rc == 0, f"tobik ended with {rc} after 'a'")
    err = s.tobik.stderr.read()
    check(err == "", f"tobik wrote {err!r}")


def case_keys(s):
    s.start_sway()
    s.start_tobik()
    s.wait_window()
    for name, keys in (("Shift alone", ["-M", "shift", "-m", "shift"]),
                       ("Left", ["-k", "Left"]), ("F5", ["-k", "F5"]),
                       ("Ctrl alone", ["-M", "ctrl", "-m", "ctrl"]),
                       ("Ctrl+Left", ["-M", "ctrl", "-k", "Left", "-m", "ctrl"])):
        s.tool("wtype", "-s", "500", *keys)
        s.still_running(f"after {name}")
    # Ctrl+A types a control character (0x01).
    s.tool("wtype", "-s", "500", "-M", "ctrl", "a", "-m", "ctrl")
    rc = s.ended("Ctrl+A")
    check(rc == 0, f"tobik ended with {rc} after Ctrl+A")


def case_keyboards(s):
    """Keyboards join and leave while tobik runs, each with a keymap of its
    own (wtype makes one holding only the keys it types)."""
    s.start_sway()
    s.start_tobik()
    s.wait_window()
    first = s.spawn(["wtype", "-s", "2500", "-k", "Left"], s.client_env, 10)
    for _ in range(4):
        time.sleep(0.2)
        s.tool("wtype", "-s", "300", "-k", "F5")
        s.running("as a second keyboard joined and pressed F5")
    check(first.wait(timeout=5) == 0, "the first keyboard's wtype failed")
    s.still_running("after the first keyboard pressed Left")
    s.tool("wtype", "-s", "500", "-M", "shift", "x", "-m", "shift")
    rc = s.ended("Shift+x")
    check(rc == 0, f"tobik ended with {rc} after Shift+x")


def case_mouse(s):
    s.start_sway()
    pointer = VirtualPointer(s)
    pointer.move(*BARE[0])
    s.start_tobik()
    s.wait_window()
    # Report 1 over the bare window: the window appearing under the pointer.
    s.still_running("when the window appeared under the pointer", 0.3)
    around = (BARE[0][0] - 8, BARE[0][1] - 8, BARE[0][0] + 40, BARE[0][1] + 40)
    shown = lit(s.screenshot(cursor=True), s.size, around)
    check(shown == 0, f"{shown} pointer pixels over the bare window")
    # Over the hot zone the arrow shows; that report is the hot zone's own.
    pointer.move(*HOT)
    around = (HOT[0] - 8, HOT[1] - 8, HOT[0] + 40, H // 2)
    deadline = time.monotonic() + 2
    while lit(s.screenshot(cursor=True), s.size, around) < 20:
        check(time.monotonic() < deadline, "no arrow over the hot zone")
        time.sleep(0.1)
    for n, at in ((2, BARE[1]), (3, BARE[2])):
        pointer.move(*at)
        s.still_running(f"after report {n} over the bare window", 0.3)
    check(lit(s.screenshot(cursor=True), s.size, (BARE[2][0] - 8, BARE[2][1] - 8,
                                                   BARE[2][0] + 40, BARE[2][1] + 40)) == 0,
          "the pointer shows again over the bare window")
    # The pointer device leaves the seat and another joins: the pointer
    # rests where it was, which is no movement.
    pointer.close()
    s.still_running("after the pointer device left", 0.3)
    pointer = VirtualPointer(s)
    s.still_running("after a pointer device joined", 0.5)
    pointer.move(*BARE[3])
    rc = s.ended("the fourth report over the bare window")
    check(rc == 0, f"tobik ended with {rc} after the fourth movement")


def case_resize(s):
    """Output size changes under a resting pointer end nothing; the window
    follows them. The pointer's later movements count from where they
    stood: the reports the changes cause are not movements."""
    s.start_sway()
    pointer = VirtualPointer(s)
    pointer.move(*BARE[0])
    s.start_tobik(debug=True)
    pixels = s.wait_window()  # report 1
    greeting = check_drawn(s, pixels)
    s.swaymsg("output", "HEADLESS-1", "resolution", f"{BIG[0]}x{BIG[1]}")
    s.size = BIG
    s.wait_window()
    s.wait_attached(BIG)
    s.still_running("after the output grew under a resting pointer", 1)
    check_greeting_laid_out(s, s.screenshot(), s.screenshot)
    # Report 2, then a shrink that leaves the pointer outside: the compositor
    # puts it at the new edge, which is no movement either.
    pointer.move(1800, 100)
    s.still_running("after report 2", 0.3)
    s.swaymsg("output", "HEADLESS-1", "resolution", f"{W}x{H}")
    s.size = (W, H)
    s.wait_window()
    s.wait_attached((W, H))
    s.still_running("after the output shrank under the pointer", 1)
    check_drawn(s, s.screenshot(), greeting)
    pointer.move(*BARE[1])
    s.still_running("after report 3", 0.3)
    pointer.move(*BARE[2])
    rc = s.ended("report 4")
    check(rc == 0, f"tobik ended with {rc} after report 4")


def case_scale(s):
    """On an output of scale 2 the buffer has the output's pixels at buffer
    scale 1, shown through a viewport of the logical size, and the picture
    is the one of a 1280x720 screen; a change to scale 1 keeps it."""
    s.start_sway(scale=2)
    pointer = VirtualPointer(s)
    pointer.move(*BARE[0])
    s.start_tobik(debug=True)
    pixels = s.wait_window()
    check(s.attached() == ((W, H), 1) and s.destination == (W // 2, H // 2),
          f"at scale 2 tobik's buffer and scale: {s.attached()}, viewport {s.destination}")
    at2 = check_drawn(s, pixels)
    s.swaymsg("output", "HEADLESS-1", "scale", "1")
    s.wait_window()
    s.wait_attached((W, H))
    s.still_running("after the scale changed under a resting pointer", 1)
    check_drawn(s, s.screenshot(), at2)
    for n in (2, 3):
        pointer.move(*BARE[n - 1])
        s.still_running(f"after report {n}", 0.3)
    pointer.move(*BARE[3])
    rc = s.ended("report 4")
    check(rc == 0, f"tobik ended with {rc} after report 4")


def cursor_images(log):
    """(buffer scale, buffer size) of the pointer's surface at each
    wl_pointer.set_cursor that shows one, from libwayland's request log."""
    sizes, scales, attached, shown = {}, {}, {}, []
    for line in log.splitlines():
        if "create_buffer(new id wl_buffer@" in line:
            args = line.split("create_buffer(new id ")[1].rstrip(")").split(", ")
            sizes[args[0]] = (int(args[2]), int(args[3]))
        elif ".set_buffer_scale(" in line and "-> wl_surface@" in line:
            surface = line.split("-> ")[1].split(".")[0]
            scales[surface] = int(line.split("set_buffer_scale(")[1].rstrip(")"))
        elif ".attach(wl_buffer@" in line and "-> wl_surface@" in line:
            surface = line.split("-> ")[1].split(".")[0]
            attached[surface] = sizes.get(line.split("attach(")[1].split(",")[0])
        elif ".set_cursor(" in line and "wl_surface@" in line:
            surface = "wl_surface@" + line.split("wl_surface@")[1].split(",")[0]
            shown.append((scales.get(surface, 1), attached.get(surface)))
    return shown


def case_cursor_scale(s):
    """The theme's arrow at every output scale: a compositor refuses a
    buffer whose size its buffer scale does not divide, and at scale 3 the
    theme's nearest image to 3 x 24 px is 64 px."""
    theme = "/usr/share/icons/Adwaita/cursors/left_ptr"
    if not os.path.exists(theme):
        raise Skip(f"no {theme} (adwaita-icon-theme)")
    size = (1200, 720)  # whole surface units at scales 3, 2 and 1
    s.start_sway(size=size, scale=3)
    pointer = VirtualPointer(s)
    pointer.move(*HOT)
    s.start_tobik(dict(s.client_env, XCURSOR_THEME="Adwaita", XCURSOR_SIZE="24"), debug=True)
    s.wait_window()
    # Reports 1 to 3: the window under the pointer, then a move back over
    # the hot zone after each change (the pointer stays where it was in
    # the compositor's layout, which is elsewhere on tobik's pixels).
    seen = 0
    # Adwaita's images nearest to 24 px times the scale (it has 24, 32, 48,
    # 64 and 96).
    theme_arrow = {3: 64, 2: 48, 1: 24}
    for scale in (3, 2, 1):
        if scale != 3:
            s.swaymsg("output", "HEADLESS-1", "scale", str(scale))
            time.sleep(0.3)
            pointer.move(*HOT)
        deadline = time.monotonic() + 3
        while True:
            s.running(f"at scale {scale}")
            s.debug_log.flush()
            with open(s.debug_log.name) as f:
                shown = cursor_images(f.read())
            if any(size and size[0] == theme_arrow[scale] for _, size in shown[seen:]):
                break
            check(time.monotonic() < deadline, f"no arrow shown at scale {scale}: {shown}")
            time.sleep(0.1)
        for buffer_scale, (w, h) in shown[seen:]:
            check(w % buffer_scale == 0 and h % buffer_scale == 0,
                  f"a {w}x{h} arrow at buffer scale {buffer_scale} (output scale {scale})")
        print(f"output scale {scale}: arrows {shown[seen:]}")
        seen = len(shown)
    os.kill(s.tobik_pid(), signal.SIGTERM)
    check(s.ended("SIGTERM") == 0, "tobik did not end with status 0 on SIGTERM")


def case_sigterm(s):
    s.start_sway()
    s.start_tobik()
    s.wait_window()
    os.kill(s.tobik_pid(), signal.SIGTERM)
    rc = s.ended("SIGTERM")
    check(rc == 0, f"tobik ended with {rc} after SIGTERM")
    err = s.tobik.stderr.read()
    check(err == "", f"tobik wrote {err!r}")


def case_close(s):
    """The compositor asks the window to close (swaymsg kill): status 0.
    Only a toplevel can be asked: this is the fallback without the layer
    shell."""
    s.start_sway()
    s.without_layer_shell()
    s.start_tobik()
    s.wait_window()
    s.swaymsg("[app_id=tobik]", "kill")
    rc = s.ended("the compositor's close request")
    check(rc == 0, f"tobik ended with {rc} after the close request")


# The desktop's colour where nothing covers it.
BG = "#3366cc"
BG_RGB = bytes.fromhex(BG[1:])


def desktop_pixels(pixels):
    return sum(1 for m in re.finditer(re.escape(BG_RGB), pixels) if m.start() % 3 == 0)


def wait_covered(s, names, seconds=10):
    """Every output in `names` shows no desktop pixel: the scene on exactly
    one, the others all black. Returns the scene's output."""
    deadline = time.monotonic() + seconds
    while True:
        s.running("while the outputs were to be covered")
        seen = {}
        for name in names:
            pixels = s.screenshot(output=name)
            seen[name] = (desktop_pixels(pixels), lit(pixels, s.size, CHARACTER_AREA),
                          lit(pixels, s.size, (0, 0, *s.size)))
        scenes = [n for n, (_, character, _) in seen.items() if character >= 1000]
        covered = all(desktop == 0 for desktop, _, _ in seen.values())
        black = all(everywhere == 0 for n, (_, _, everywhere) in seen.items() if n not in scenes)
        if covered and len(scenes) == 1 and black:
            return scenes[0]
        check(time.monotonic() < deadline,
              f"outputs not covered within {seconds} s (desktop, character, lit pixels): {seen}")
        time.sleep(0.05)


def cover_requests(s):
    """The requests to each cover's surface so far, from libwayland's log:
    the surfaces given a layer surface on a named output."""
    s.debug_log.flush()
    with open(s.debug_log.name) as f:
        log = f.read().splitlines()
    covers = {}
    for line in log:
        if ".get_layer_surface(" in line and ", wl_output@" in line:
            covers[line.split(", ")[1]] = {"attach": 0, "commit": 0, "other": 0}
    for line in log:
        if "-> wl_surface@" in line:
            surface, request = line.split("-> ")[1].split("(")[0].split(".")
            if surface in covers:
                kind = request if request in ("attach", "commit") else "other"
                covers[surface][kind] += 1
    return covers


def layout(s):
    outputs = s.outputs()
    return max(x for _, x, _ in outputs) + s.size[0], max(y for _, _, y in outputs) + s.size[1]


def case_outputs(s):
    """Two outputs, then a third made while tobik runs: none shows the
    desktop, the scene is on one. The pointer moved onto a cover takes no
    keyboard focus there (focus_follows_mouse): a key still ends tobik."""
    s.start_sway(outputs=2, bg=BG)
    pointer = VirtualPointer(s)
    s.start_tobik(debug=True)
    names = [n for n, _, _ in s.outputs()]
    check(len(names) == 2, f"expected two outputs, got {names}")
    scene = wait_covered(s, names)
    s.no_views()
    s.swaymsg("create_output")
    made = time.monotonic()
    names = [n for n, _, _ in s.outputs()]
    check(len(names) == 3, f"expected three outputs, got {names}")
    check(wait_covered(s, names, seconds=1) == scene, "the scene moved to another output")
    print(f"the new output covered {(time.monotonic() - made) * 1000:.0f} ms after it was made")
    # Covers cost nothing per tick: one buffer each, and no request to them
    # while the scene ticks on.
    before = cover_requests(s)
    check(len(before) == 2 and all(n["attach"] == 1 for n in before.values()),
          f"not two covers with one buffer each: {before}")
    print(f"requests to the covers: {before}")
    s.still_running("with three outputs covered", 1)
    check(cover_requests(s) == before, f"covers got requests per tick: {before}, "
          f"then {cover_requests(s)}")
    cover = next((n, x, y) for n, x, y in s.outputs() if n != scene)
    pointer.move(cover[1] + 200, cover[2] + 200, extent=layout(s))
    s.still_running("after the pointer moved onto a cover", 0.3)
    s.tool("wtype", "-s", "500", "a")
    rc = s.ended("the key 'a' with the pointer on a cover")
    check(rc == 0, f"tobik ended with {rc} after 'a'")


# Output modes (and scales) at which sway's software renderer, stretching
# one pixel over an output, falls short of its far edges: rows or columns
# of the desktop would show beside a cover.
COVER_MODES = [((1920, 1080), 1), ((1366, 768), 1), ((2560, 1440), 1), ((1920, 1200), 1),
               ((2560, 1440), 2)]


def case_covers(s):
    """Outputs in each of COVER_MODES beside the scene's, from the start and
    after each takes the next one's mode: every cover is black to its last
    pixel. (Without the layer shell sway paints black behind a full-screen
    view: there only a cover on the overlay layer would show the desktop.)"""
    s.start_sway(outputs=1, bg=BG, modes=COVER_MODES)
    s.start_tobik()
    wait_covered(s, ["HEADLESS-1"])
    for turn in range(2):
        modes = COVER_MODES[turn:] + COVER_MODES[:turn]
        for n, ((w, h), scale) in enumerate(modes, 2):
            if turn:
                s.swaymsg("output", f"HEADLESS-{n}", "resolution", f"{w}x{h}", "scale", str(scale))
        for n, ((w, h), scale) in enumerate(modes, 2):
            deadline = time.monotonic() + 5
            while True:
                s.running("with the outputs to be covered")
                pixels = s.screenshot(output=f"HEADLESS-{n}", size=(w, h))
                black = pixels.count(0)
                if black == len(pixels):
                    break
                check(time.monotonic() < deadline,
                      f"{(len(pixels) - black + 2) // 3} or more pixels of the cover on "
                      f"HEADLESS-{n} at {w}x{h}, scale {scale} not black, "
                      f"{desktop_pixels(pixels)} of them the desktop")
                time.sleep(0.1)
    os.kill(s.tobik_pid(), signal.SIGTERM)
    check(s.ended("SIGTERM") == 0, "tobik did not end with status 0 on SIGTERM")


def case_cover_mouse(s):
    """Reports over a cover count as over the bare window: the fourth
    movement ends tobik wherever the pointer is."""
    s.start_sway(outputs=2, bg=BG)
    pointer = VirtualPointer(s)
    pointer.move(*BARE[0], extent=layout(s))
    s.start_tobik()
    scene = wait_covered(s, [n for n, _, _ in s.outputs()])  # report 1: appeared under it
    cover = next((n, x, y) for n, x, y in s.outputs() if n != scene)
    s.still_running("when tobik appeared under the pointer", 0.3)
    for n, (x, y) in ((2, BARE[1]), (3, BARE[2])):
        pointer.move(cover[1] + x, cover[2] + y, extent=layout(s))
        s.still_running(f"after report {n}, over a cover", 0.3)
    shown = lit(s.screenshot(cursor=True, output=cover[0]), s.size, (0, 0, *s.size))
    check(shown == 0, f"{shown} pointer pixels over a cover")
    pointer.move(cover[1] + BARE[3][0], cover[2] + BARE[3][1], extent=layout(s))
    rc = s.ended("the fourth report, over a cover")
    check(rc == 0, f"tobik ended with {rc} after the fourth movement")


def case_rivals(s):
    """Clients of the test's own started while tobik runs, a full-screen
    toplevel and a top-layer surface holding the keyboard exclusively
    (rival.c): neither is ever seen and neither gets a key press; the key
    ends tobik."""
    magenta = b"\xff\x00\xff"
    s.start_sway(outputs=2, bg=BG)
    s.start_tobik()
    names = [n for n, _, _ in s.outputs()]
    scene = wait_covered(s, names)
    rivals = []
    for kind in ("fullscreen", "top-layer"):
        p = s.spawn([s.rival_binary, kind], s.client_env, 60, stdin=subprocess.PIPE,
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        ready, _, _ = select.select([p.stdout], [], [], 5)
        line = p.stdout.readline() if ready else ""
        check(line == "shown\n", f"{kind} rival: {line!r} {p.wait(timeout=5) if not line else ''} "
              f"{p.stderr.read() if not line else ''}")
        rivals.append((kind, p))
        s.still_running(f"after a {kind} client came", 0.3)
        check(wait_covered(s, names) == scene, f"the scene moved when a {kind} client came")
        for name in names:
            seen = sum(1 for m in re.finditer(magenta, s.screenshot(output=name))
                       if m.start() % 3 == 0)
            check(seen == 0, f"{seen} pixels of the {kind} client on {name}")
    s.tool("wtype", "-s", "500", "a")
    rc = s.ended("the key 'a' with both clients there")
    check(rc == 0, f"tobik ended with {rc} after 'a'")
    for kind, p in rivals:
        p.stdin.close()
        out = p.stdout.read()
        # The key's release may reach a client once tobik is gone.
        pressed = [line for line in out.splitlines() if line.endswith(" 1")]
        check(pressed == [], f"the {kind} client got key presses: {pressed}")


def case_outputs_gone(s):
    """Outputs unplugged as a compositor does it (the proxy closes their
    layer surfaces and removes their globals; sway 1.7 cannot): a cover's
    output going takes the cover along, and the scene's output going moves
    the scene to the output left, whose cover goes; a key still ends tobik."""
    s.start_sway(outputs=3, bg=BG)
    s.start_tobik(s.through_proxy())
    # Made in the order of their names, HEADLESS-1 to -3.
    names = sorted(n for n, _, _ in s.outputs())
    scene = wait_covered(s, names)
    covers = [(n, i) for i, n in enumerate(names) if n != scene]
    check(s.proxy.unplug(covers[0][1]), f"tobik bound no output {covers[0][0]}")
    # sway still shows that output: with tobik's cover gone, the desktop.
    deadline = time.monotonic() + 3
    while desktop_pixels(s.screenshot(output=covers[0][0])) < s.size[0] * s.size[1] // 2:
        check(time.monotonic() < deadline, f"the cover on {covers[0][0]} stays")
        time.sleep(0.05)
    left = [scene, covers[1][0]]
    check(wait_covered(s, left) == scene, "the scene moved when a cover's output went")
    # The compositor slow to configure the scene's new surface: the cover
    # stays until the scene is drawn, so the desktop never shows there.
    check(s.proxy.unplug(names.index(scene), late=0.5), f"tobik bound no output {scene}")
    # The scene drawn whole on the output left, laid out for it.
    deadline = time.monotonic() + 5
    while True:
        s.running("after the scene's output went")
        pixels = s.screenshot(output=covers[1][0])
        shown = desktop_pixels(pixels)
        check(shown == 0, f"{shown} pixels of the desktop on {covers[1][0]} as the scene came")
        if lit(pixels, s.size, CHARACTER_AREA) >= 1000:
            break
        check(time.monotonic() < deadline, f"the scene did not come to {covers[1][0]}")
        time.sleep(0.05)
    s.still_running("with the scene moved", 0.5)
    check_greeting_laid_out(s, s.screenshot(output=covers[1][0]),
                            lambda: s.screenshot(output=covers[1][0]))
    s.tool("wtype", "-s", "500", "a")
    rc = s.ended("the key 'a' after the scene moved")
    check(rc == 0, f"tobik ended with {rc} after 'a'")


def case_fallback(s):
    """Without the layer shell: a full-screen toplevel per output, the scene
    on one and black on the other; a key ends tobik, also with the focus on
    the cover."""
    s.start_sway(outputs=2, bg=BG)
    pointer = VirtualPointer(s)
    s.without_layer_shell()
    s.start_tobik()
    scene = wait_covered(s, [n for n, _, _ in s.outputs()])
    views = s.windows()
    check(len(views) == 2 and all(v.get("fullscreen_mode") == 1 for v in views),
          f"not two full-screen views of tobik: {views}")
    # Focus follows the pointer to the cover, which is tobik's too.
    cover = next((n, x, y) for n, x, y in s.outputs() if n != scene)
    pointer.move(cover[1] + 200, cover[2] + 200, extent=layout(s))
    s.still_running("after the pointer moved onto a cover", 0.3)
    focused = [v["rect"]["x"] for v in s.windows() if v.get("focused")]
    check(focused == [cover[1]], f"the cover's view is not focused: {s.windows()}")
    s.tool("wtype", "-s", "500", "a")
    rc = s.ended("the key 'a'")
    check(rc == 0, f"tobik ended with {rc} after 'a'")


def case_weston(s):
    """weston, without a layer shell: the scene is one full-screen toplevel
    over the whole output, drawn at start-up, and SIGTERM ends it. (Its
    headless backend has one output: the fallback's covers are tested under
    sway. Its screenshots keep only pixels whose unused X byte is set, which
    tobik sets in every pixel: the greeting is checked, and that nothing
    shows besides it but what the character and the small caption can
    light.)"""
    for tool in ("weston", "weston-screenshooter", "convert"):
        check(shutil.which(tool), f"{tool} is not installed (scripts/install-deps.sh)")
    s.start_weston()
    s.start_tobik(debug=True)
    w, h = s.size
    deadline = time.monotonic() + 10
    while True:
        s.running("under weston")
        pixels = s.weston_screenshot()
        red = red_pixels(pixels, s.size, (0, h // 2, w, h))
        elsewhere = lit(pixels, s.size, (0, 0, w, h)) - len(red_pixels(pixels, s.size,
                                                                        (0, 0, w, h)))
        # The character (76x128) and the small caption (241x33) at most;
        # weston's panel alone would be 32 rows. Its desktop fades in at its
        # start, and a quick tobik can show while that still blends in.
        if len(red) >= 1000 and elsewhere < 76 * 128 + 241 * 33:
            break
        check(time.monotonic() < deadline, "tobik's greeting is not drawn under weston"
              if len(red) < 1000 else f"{elsewhere} lit pixels besides the greeting")
        time.sleep(0.1)
    xs = [x for x, _ in red]
    middle = (min(xs) + max(xs) + 1) / 2
    check(abs(middle - (w / 2 + 4)) <= 6, f"greeting centred at x {middle} on a {w} px screen")
    s.debug_log.flush()
    with open(s.debug_log.name) as f:
        log = f.read()
    check(log.count(".get_toplevel(") == 1 and log.count(".set_fullscreen(") == 1,
          "not one full-screen toplevel under weston")
    os.kill(s.tobik_pid(), signal.SIGTERM)
    check(s.ended("SIGTERM") == 0, "tobik did not end with status 0 on SIGTERM")


def case_cage(s):
    """cage with two outputs (nested in sway: its Wayland backend, each
    output a window of sway's): it has no layer shell and lays every
    full-screen toplevel over both outputs, whichever output was asked for.
    The scene shows, laid out for the whole 2560x720, with no cover over
    it; a key ends tobik, and cage with it."""
    check(shutil.which("cage"), "cage is not installed (scripts/install-deps.sh)")
    s.start_sway(size=(2 * W, H))
    # Floating, each of cage's outputs keeps the 1280x720 it starts at.
    s.swaymsg("for_window", "[app_id=wlroots]", "floating", "enable")
    before = set(os.listdir(s.runtime))
    env = dict(s.client_env, WLR_BACKENDS="wayland", WLR_WL_OUTPUTS="2")
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        if name in os.environ:
            env[name] = os.environ[name]
    day = [f"{k}={v}" for k, v in s.birthday().items()]
    s.tobik = s.spawn(["cage", "-d", "--", "env", *day, s.binary], env, 60,
                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + 10
    while True:
        s.running("under cage")
        made = [n for n in set(os.listdir(s.runtime)) - before
                if n.startswith("wayland-") and "." not in n]
        if made:
            break
        check(time.monotonic() < deadline, "cage made no Wayland socket within 10 s")
        time.sleep(0.05)
    outer, s.client_env = s.client_env, dict(s.client_env, WAYLAND_DISPLAY=made[0])
    s.size = (2 * W, H)
    deadline = time.monotonic() + 10
    while True:
        s.running("under cage")
        try:
            pixels = s.screenshot()  # cage's layout: both its outputs
        except Failure:
            pixels = b""  # cage not yet answering, or its outputs not yet both there
        red = red_pixels(pixels, s.size, (0, H // 2, 2 * W, H)) if pixels else set()
        if len(red) >= 1000 and lit(pixels, s.size, CHARACTER_AREA) >= 1000:
            # cage's second output may show the first frame a moment later.
            try:
                check_greeting_laid_out(s, pixels)
                break
            except Failure:
                if time.monotonic() >= deadline:
                    raise
        check(time.monotonic() < deadline, "the scene does not show under cage")
        time.sleep(0.1)
    s.preloaded += [tobik for c in children(s.tobik.pid) for tobik in children(c)]
    s.client_env = outer
    s.tool("wtype", "-s", "500", "a")
    rc = s.ended("the key 'a' under cage", 3)
    check(rc == 0, f"cage and tobik ended with {rc} after 'a'")


def case_fractional_scale(s):
    """At scale 1.5 (sway says 2) and 2 on a 1920x1080 mode the buffer has
    the mode's pixels, shown through a viewport of the logical size: the
    picture is the one of a 1920x1080 screen, as at scale 1, and the
    pointer's position is read in those pixels: the arrow shows over the
    hot zone."""
    s.start_sway(size=BIG)
    s.start_tobik(debug=True)
    greeting = check_drawn(s, s.wait_window())
    check_greeting_laid_out(s, s.screenshot(), s.screenshot)
    pointer = VirtualPointer(s)
    around = (HOT[0] - 8, HOT[1] - 8, HOT[0] + 40, HOT[1] + 40)

    def arrow_over_hot_zone(scale):
        pointer.move(*HOT)  # a report over the hot zone, not the bare window
        deadline = time.monotonic() + 2
        while lit(s.screenshot(cursor=True), s.size, around) < 20:
            check(time.monotonic() < deadline, f"no arrow over the hot zone at scale {scale}")
            time.sleep(0.1)

    arrow_over_hot_zone("1")
    for scale, logical in (("1.5", (1280, 720)), ("2", (960, 540))):
        s.swaymsg("output", "HEADLESS-1", "scale", scale)
        deadline = time.monotonic() + 3
        while s.attached() != (BIG, 1) or s.destination != logical:
            check(time.monotonic() < deadline,
                  f"at scale {scale}: buffer {s.attached()}, viewport {s.destination}")
            time.sleep(0.05)
        s.still_running(f"at scale {scale}", 0.3)
        pixels = s.screenshot()
        check_drawn(s, pixels, greeting)
        check_greeting_laid_out(s, pixels, s.screenshot)
        arrow_over_hot_zone(scale)
    os.kill(s.tobik_pid(), signal.SIGTERM)
    check(s.ended("SIGTERM") == 0, "tobik did not end with status 0 on SIGTERM")


def case_compositor_gone(s):
    s.start_sway()
    s.start_tobik()
    s.wait_window()
    sway = children(s.sway.pid)
    check(len(sway) == 1, "sway's process not found")
    os.kill(sway[0], signal.SIGKILL)
    killed = time.monotonic()
    rc = s.ended("sway was killed", 1)
    took = time.monotonic() - killed
    err = s.tobik.stderr.read()
    check(rc == 1, f"tobik ended with {rc}, not 1, when sway went away")
    check(err.count("\n") == 1 and err.startswith("tobik: "), f"stderr {err!r}: not one line")
    print(f"ended {took * 1000:.0f} ms after sway was killed: {err.strip()}")


def case_idle(s):
    s.start_sway()
    s.start_tobik(debug=True)
    s.wait_window()
    flag = os.path.join(s.home, "idle")
    s.spawn(["swayidle", "timeout", "1", f"touch {flag}"], s.client_env, 30,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 6
    while not os.path.exists(flag):
        check(time.monotonic() < deadline, "swayidle's 1 s timeout did not fire within 6 s")
        s.running("while swayidle waited")
        time.sleep(0.1)
    s.debug_log.flush()
    with open(s.debug_log.name) as f:
        binds = [line for line in f if ".bind(" in line]
    check(binds and not any("idle_inhibit" in line for line in binds),
          f"tobik binds an idle inhibitor: {binds}")


def one_line(err):
    return err.count("\n") == 1 and err.startswith("tobik: ")


def case_no_compositor(s):
    """WAYLAND_DISPLAY names no compositor and there is no X display: one
    line saying why and status 1, at once, as with no display at all;
    libwayland's own lines are not printed beside it. A name that is not a
    path is looked for in XDG_RUNTIME_DIR: where that is unset or not
    absolute, the line says so. Control characters in the name are written
    out."""
    not_socket = os.path.join(s.runtime, "wayland-file")
    open(not_socket, "w").close()
    os.chmod(not_socket, 0o644)
    no_runtime = {k: v for k, v in s.env.items() if k != "XDG_RUNTIME_DIR"}
    gone = os.path.join(s.dir, "gone")
    unanswered = "no Wayland compositor answers at WAYLAND_DISPLAY="
    unfound = ", so the Wayland socket WAYLAND_DISPLAY=wayland-1 cannot be found"
    for name, env, why in (
            ("nothing at the name", dict(s.env, WAYLAND_DISPLAY="wayland-none"),
             unanswered + "wayland-none"),
            ("a file, no socket", dict(s.env, WAYLAND_DISPLAY="wayland-file"),
             unanswered + "wayland-file"),
            ("an absolute path to nothing", dict(s.env, WAYLAND_DISPLAY=gone),
             unanswered + gone),
            ("XDG_RUNTIME_DIR unset", dict(no_runtime, WAYLAND_DISPLAY="wayland-1"),
             "XDG_RUNTIME_DIR is not set" + unfound),
            ("XDG_RUNTIME_DIR empty", dict(s.env, XDG_RUNTIME_DIR="", WAYLAND_DISPLAY="wayland-1"),
             "XDG_RUNTIME_DIR is not set" + unfound),
            ("XDG_RUNTIME_DIR not absolute",
             dict(s.env, XDG_RUNTIME_DIR="run", WAYLAND_DISPLAY="wayland-1"),
             "XDG_RUNTIME_DIR=run is not an absolute path" + unfound),
            ("XDG_RUNTIME_DIR unset, an absolute path to nothing",
             dict(no_runtime, WAYLAND_DISPLAY=gone), unanswered + gone),
            ("control characters in the name", dict(s.env, WAYLAND_DISPLAY="wayland-\x1b[2J\n"),
             unanswered + "wayland-\\x1b[2J\\n")):
        s.client_env = env
        started = time.monotonic()
        p = s.start_tobik(env)
        try:
            out, err = p.communicate(timeout=5)
        except subprocess.TimeoutExpired:
            raise Failure(f"{name}: tobik still runs 5 s after starting without a compositor")
        took = time.monotonic() - started
        check(p.returncode == 1, f"{name}: status {p.returncode}, not 1")
        expected = f"tobik: no display to show the window on ({why}, and DISPLAY is not set)\n"
        check(err == expected, f"{name}: stderr {err!r}, not {expected!r}")
        check(took < 1, f"{name}: tobik took {took:.2f} s to give up")
        print(f"{name}: {took * 1000:.0f} ms, {err.strip()}")


def mute_socket(s, name):
    """A socket at `name` in the runtime directory that takes connections
    and never answers, as a hung compositor's."""
    mute = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    path = os.path.join(s.runtime, name)
    mute.bind(path)
    os.chmod(path, 0o777)
    mute.listen(4)
    return mute


def case_sigterm_at_start(s):
    """SIGTERM while tobik waits the 2 s for a compositor that took the
    connection and says nothing: status 0 at once."""
    mute = mute_socket(s, "wayland-mute")
    env = dict(s.env, WAYLAND_DISPLAY="wayland-mute")
    for attempt in range(3):
        s.client_env = env
        s.start_tobik(env, birthday=False)
        ready, _, _ = select.select([mute], [], [], 5)
        check(ready, "tobik did not connect to the mute socket within 5 s")
        conn, _ = mute.accept()
        # Within the wait: its first round trip is sent once it connected.
        time.sleep(0.1 + 0.3 * attempt)
        os.kill(s.tobik_pid(), signal.SIGTERM)
        sent = time.monotonic()
        rc = s.ended("SIGTERM during the start's wait", 1)
        took = time.monotonic() - sent
        err = s.tobik.stderr.read()
        conn.close()
        check(rc == 0, f"tobik ended with {rc} after SIGTERM in the start's wait")
        check(err == "", f"tobik wrote {err!r}")
        print(f"ended {took * 1000:.0f} ms after SIGTERM, "
              f"{100 + 300 * attempt} ms into the wait")
    mute.close()


def case_no_fonts(s):
    """No font at all (a font configuration without font directories): one
    line naming the font and status 1, as on X11."""
    s.start_sway()
    config = os.path.join(s.dir, "fonts.conf")
    with open(config, "w") as f:
        f.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n'
                "<fontconfig></fontconfig>\n")
    os.chmod(config, 0o644)
    p = s.start_tobik(dict(s.client_env, FONTCONFIG_FILE=config))
    try:
        _, err = p.communicate(timeout=10)
    except subprocess.TimeoutExpired:
        raise Failure("tobik still runs 10 s after starting with no font")
    check(p.returncode == 1, f"status {p.returncode}, not 1 ({err!r})")
    check(err == 'tobik: no font to draw "Arial" with\n', f"stderr {err!r}")


def case_out_of_memory(s):
    """A 4K output under an address-space limit too small for its frames:
    one line and status 1, wherever the memory ran out."""
    if s.args.sanitized:
        raise Skip("a limit on the address space cannot hold the sanitizer's shadow memory")
    s.start_sway(size=(3840, 2160))
    for kb in (40000, 60000, 70000, 76000):
        p = s.spawn(["sh", "-c", f'ulimit -v {kb} && exec "$0"', s.binary], s.client_env, 20,
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            _, err = p.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            raise Failure(f"tobik still runs 10 s after starting under {kb} kB")
        check(p.returncode == 1, f"under {kb} kB: status {p.returncode}, not 1 ({err!r})")
        check(one_line(err), f"under {kb} kB: stderr {err!r}: not one line")
        print(f"under {kb} kB: {err.strip()}")


# Limits too small for tobik's libraries: `ulimit` sets the hard limit as
# well (one line naming the limit, status 1), `ulimit -S` the soft one
# alone (raised, and tobik runs).
# Not 8 kB: under it the kernel's exec itself fails now and then (the
# random gap it leaves at the top of the stack does not fit), before any
# program's first instruction; a program that only calls exit died with
# SIGSEGV in 3 of 40 runs.
LIMITS = [("-s", 12, "stack size"), ("-s", 40, "stack size"), ("-s", 80, "stack size"),
          ("-v", 20000, "address space"), ("-v", 30000, "address space"),
          ("-n", 3, "open files"), ("-n", 4, "open files"), ("-n", 5, "open files"),
          ("-n", 7, "open files")]


def case_limits(s):
    s.start_sway()
    # A sanitizer build run by hand keeps its options, as in start_tobik.
    env = dict(s.client_env, **{k: v for k, v in os.environ.items()
                                if k in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")})
    for option, value, name in LIMITS:
        for soft in (False, True):
            if soft and option == "-v" and s.args.sanitized:
                continue  # the sanitizer's shadow memory needs more than tobik
            ulimit = f"ulimit {'-S ' if soft else ''}{option} {value}"
            # A listed day for the runs that start, so that no full-screen
            # picture hides the character; preloaded after the limit is set.
            day = "".join(f"export {k}='{v}'; " for k, v in s.birthday().items()) if soft else ""
            s.tobik = s.spawn(["sh", "-c", f'{ulimit} && {day}exec "$0"', s.binary], env, 20,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            if soft:
                s.note_preloaded(s.tobik)
                s.wait_window()
                os.kill(s.tobik_pid(), signal.SIGTERM)
                rc = s.ended("SIGTERM")
                check(rc == 0, f"{ulimit}: status {rc} after SIGTERM")
                continue
            rc = s.ended(ulimit, 10)
            err = s.tobik.stderr.read()
            check(rc == 1, f"{ulimit}: status {rc}, not 1 ({err!r})")
            check(one_line(err) and err.startswith(f"tobik: the {name} limit (ulimit {option}) "
                                                   f"is {value}"), f"{ulimit}: stderr {err!r}")
            print(f"{ulimit}: {err.strip()}")


def case_hosted(s):
    """XSCREENSAVER_WINDOW names an X11 window and a compositor answers too
    (as under XWayland): tobik draws into the host's window on X11 and opens
    no Wayland window."""
    for tool in ("Xvfb", "import"):
        check(shutil.which(tool), f"{tool} is not installed (scripts/install-deps.sh)")
    s.start_sway()
    read, write = os.pipe()
    # Without Composite tobik's window is a child of the root, where
    # xdotool's search finds it (not in the overlay window).
    s.spawn(xvfb_command(write, 640, 480, extra=("-extension", "Composite")), s.env, 60,
            pass_fds=(write,),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    x_env = dict(s.env, DISPLAY=read_display(read))
    host = s.spawn([s.copy(s.args.host), "400", "300"], x_env, 60, stdin=subprocess.PIPE,
                   stdout=subprocess.PIPE, text=True)
    ready, _, _ = select.select([host.stdout], [], [], 10)
    line = host.stdout.readline().split() if ready else []
    check(len(line) == 2, f"host_window printed {line!r}")
    s.client_env = dict(s.client_env, DISPLAY=x_env["DISPLAY"], XSCREENSAVER_WINDOW=line[0])
    s.start_tobik()
    # The host's window is grey until tobik draws: then mostly black with
    # the character lit at the top-left.
    deadline = time.monotonic() + 10
    while True:
        s.running("in the host's window")
        ppm = s.tool("import", "-window", line[0], "-depth", "8", "ppm:-", text=False)
        parts = ppm.split(maxsplit=4)
        w, h = int(parts[1]), int(parts[2])
        check((w, h) == (400, 300), f"the host's window is {w}x{h}")
        pixels = parts[4]
        grey = sum(1 for i in range(0, len(pixels), 3) if pixels[i:i + 3] == b"\x60\x60\x60")
        character = lit(pixels, (w, h), (0, 0, w // 2, h // 2))
        if grey == 0 and character >= 200:
            break
        check(time.monotonic() < deadline,
              f"tobik did not draw into the host's window: {grey} grey, {character} lit")
        time.sleep(0.1)
    found = s.windows()
    check(found == [], f"tobik made a Wayland window too: {found}")
    os.kill(s.tobik_pid(), signal.SIGTERM)
    rc = s.ended("SIGTERM in the host's window")
    check(rc == 0, f"tobik ended with {rc} after SIGTERM")
    host.stdin.close()


def case_hosted_empty(s):
    """A host's window id that came out empty, where a compositor answers:
    one line and status 1, and tobik does not even connect to the
    compositor (libwayland's log of its requests stays empty), so it makes
    no full-screen window that would take the host's input."""
    s.start_sway()
    for named, extra, arguments in (("XSCREENSAVER_WINDOW", {"XSCREENSAVER_WINDOW": ""}, []),
                                    ("-window-id", {}, ["-window-id"]),
                                    ("--window-id", {}, ["--window-id", ""])):
        s.start_tobik(dict(s.client_env, **extra), debug=True, arguments=arguments)
        rc = s.ended(f"an empty {named}", 5)
        s.debug_log.seek(0)
        log = s.debug_log.read()
        check(rc == 1, f"an empty {named}: status {rc}, not 1")
        check(one_line(log) and named in log, f"an empty {named}: stderr {log!r}")


def case_x11_fallback(s):
    """WAYLAND_DISPLAY names a socket where nothing answers, and an X display
    is there: tobik gives up on Wayland within its 2 s, runs on X11 and
    still ends on SIGTERM with status 0."""
    for tool in ("Xvfb", "xdotool"):
        check(shutil.which(tool), f"{tool} is not installed (scripts/install-deps.sh)")
    mute = mute_socket(s, "wayland-mute")
    read, write = os.pipe()
    # Without Composite tobik's window is a child of the root, where
    # xdotool's search finds it (not in the overlay window).
    s.spawn(xvfb_command(write, 640, 480, extra=("-extension", "Composite")), s.env, 60,
            pass_fds=(write,),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    s.client_env = dict(s.env, WAYLAND_DISPLAY="wayland-mute", DISPLAY=read_display(read))
    s.start_tobik(s.client_env, birthday=False)
    deadline = time.monotonic() + 20
    while True:
        s.running("with a mute Wayland socket and an X display")
        found = subprocess.run(["timeout", "5", "xdotool", "search", "--onlyvisible", "--name",
                                "tobik"], env=s.client_env, capture_output=True,
                               text=True).stdout.split()
        if found:
            break
        check(time.monotonic() < deadline, "no tobik window on X11 within 20 s")
        time.sleep(0.1)
    os.kill(s.tobik_pid(), signal.SIGTERM)
    rc = s.ended("SIGTERM on X11")
    check(rc == 0, f"tobik ended with {rc} after SIGTERM on X11")
    mute.close()


CASES = {name[5:]: fn for name, fn in globals().items() if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--tobik", required=True)
    parser.add_argument("--pointer", required=True, help="the virtual pointer client")
    parser.add_argument("--rival", required=True, help="the tests' competing client")
    parser.add_argument("--faketime", required=True, help="libfaketime.so.1")
    parser.add_argument("--host", required=True, help="the X11 tests' host_window")
    parser.add_argument("--sanitized", action="store_true", help="tobik runs under ASan")
    args = parser.parse_args()
    for tool in ("sway", "swaymsg", "swayidle", "grim", "wtype", "setpriv"):
        if not shutil.which(tool):
            print(f"FAIL: {tool} is not installed (scripts/install-deps.sh)")
            return 1
    # A kill from CTest's timeout still runs the clean-up.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    s = Session(args)

    def logs():
        if s.sway:
            print("sway log:\n" + s.log())
        if getattr(s, "debug_log", None):
            s.debug_log.seek(0)
            events = [l for l in s.debug_log.read().splitlines()
                      if "wl_pointer" in l or "configure" in l or "TRACE" in l]
            print("tobik's pointer and configure events:\n" + "\n".join(events[-40:]))

    try:
        return run_case(args.case, CASES[args.case], s, on_failure=logs)
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
