#!/usr/bin/python3
"""End-to-end checks of the real tobik binary under its own Xvfb, driven
with xdotool. One case per run: e2e.py CASE --tobik PATH --probe PATH
--host PATH --idle PATH --popup PATH --start-probe PATH --faketime LIB
--stub-xcb-cursor LIB [--sanitized]. Each run starts its own X server on
a free display, so runs can go in parallel.
Where the server has the Composite extension tobik's windows are inside its
overlay window, which a walk of the tree from the root does not see: the
popup probe names it."""

import argparse
import os
import random
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness import (Failure, Skip, check, read_display, remove_faketime_files,  # noqa: E402
                     run_case, start_xvfb)

W, H = 1024, 768
# A listed day: dayComment never calls comment, so backPic stays the hot
# zone at its design rectangle (pixels 344..440 x 272..384) and Label2
# shows the birthday caption over the lower half.
BIRTHDAY = "@2027-07-10 12:00:00"
HOT_ZONE = (390, 320)
# Bare window surface for the first seconds: the character starts at the
# top-left, Label1 at y 536, Label2 below y 384.
BARE = (1000, 50)


class Session:
    def __init__(self, args):
        self.args = args
        self.xvfb = None
        self.tobiks = []
        self.others = []  # window manager, helper clients
        self.fakes = []  # FakeServer
        self.tmp = None
        self.overlay_id = None
        self.env = dict(os.environ)
        self.env.pop("WAYLAND_DISPLAY", None)

    def start_xvfb(self, w=W, h=H, depth=24, extra=()):
        self.stop_xvfb()
        self.xvfb, self.env["DISPLAY"] = start_xvfb(w, h, depth, extra)
        # Asked now: asking maps the overlay window for a moment, and it
        # is to be gone again before anything starts.
        if self.overlay():
            wait_for("the overlay window gone", lambda: subprocess.run(
                ["timeout", "5", "xwininfo", "-id", self.overlay()], env=self.env,
                capture_output=True).returncode != 0, 2)

    def overlay(self):
        """The Composite overlay window's id, or None on a server without it
        (or that the probe cannot open: asked again next time)."""
        if self.overlay_id is None:
            out = self.tool(self.args.popup, "overlay", check_rc=False).strip()
            self.overlay_id = out if out == "none" or out.startswith("0x") else None
        return None if self.overlay_id in (None, "none") else self.overlay_id

    def children(self, win):
        """The children of window `win` (None: the root) as (id, name)
        pairs, from the top of the stack down (as xwininfo lists them). The
        overlay window exists only while a client holds it: none then."""
        tree = self.tool("xwininfo", *(["-id", win] if win else ["-root"]), "-children",
                         check_rc=not win)
        return re.findall(r"^\s+(0x[0-9a-f]+) (\(has no name\)|\"[^\"]*\")", tree, re.M)

    def tool(self, *cmd, check_rc=True):
        r = subprocess.run(["timeout", "5", *cmd], env=self.env, capture_output=True, text=True)
        if check_rc:
            check(r.returncode == 0, f"{cmd[0]} failed: {r.stderr.strip()}")
        return r.stdout

    def xdo(self, *args):
        return self.tool("xdotool", *args)

    def start_tobik(self, date=None, arguments=(), extra_env=None):
        env = dict(self.env)
        env.update(extra_env or {})
        if date:
            env["LD_PRELOAD"] = self.args.faketime
            env["FAKETIME"] = date
            env["NO_FAKE_STAT"] = "1"  # fontconfig would rewrite its caches
        p = subprocess.Popen([self.args.tobik, *arguments], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
        self.tobiks.append(p)
        return p

    def windows(self):
        """tobik's windows that are shown, the newest last, in decimal."""
        found = []
        for win, name in reversed(self.top_level()):
            info = subprocess.run(["timeout", "5", "xwininfo", "-id", win], env=self.env,
                                  capture_output=True, text=True).stdout
            if name == '"SCRNSAVE:tobik"' and "Map State: IsViewable" in info:
                found.append(str(int(win, 16)))
        return found

    def wait_window(self, p, count=1):
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            check_running(p)
            found = self.windows()
            if len(found) >= count:
                time.sleep(0.3)  # let the first frame and the appearance motion through
                return found[-1]
            time.sleep(0.05)
        raise Failure("tobik's window did not appear")

    def top_level(self):
        """The windows in the overlay window, then the root's children, as
        (id, name) pairs from the top of the stack down."""
        return (self.children(self.overlay()) if self.overlay() else []) + self.children(None)

    def start_host(self, w, h, depth=0, override=False):
        """A host's window from the host_window probe: (hex id, decimal id)."""
        cmd = [self.args.host, str(w), str(h), str(depth)] + (["override"] if override else [])
        host = subprocess.Popen(cmd, env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                text=True)
        self.others.append(host)
        line = host.stdout.readline().split()
        check(len(line) == 2, f"host_window printed {line!r}")
        return line[0], line[1]

    def host_command(self, host, command):
        host.stdin.write(command + "\n")
        host.stdin.flush()
        check(host.stdout.readline().strip() == "done", f"host_window did not do {command!r}")

    def cursor(self):
        w, h, opaque = (int(v) for v in self.tool(self.args.probe).split())
        return w, h, opaque

    def move(self, x, y):
        self.xdo("mousemove", str(x), str(y))

    def start_wm(self):
        """IceWM with its task bar along the bottom, in a private settings
        folder so the user's settings do not count; the bar's clock and
        monitors are off, so nothing on it changes by itself. Returns the
        task bar's rectangle and its task-button pane's window id once the
        bar has reserved its strip of the screen."""
        self.tmp = tempfile.mkdtemp(prefix="tobik-e2e-")
        with open(os.path.join(self.tmp, "preferences"), "w") as f:
            f.write("TaskBarShowClock=0\nTaskBarShowCPUStatus=0\nTaskBarShowMEMStatus=0\n"
                    "TaskBarShowNetStatus=0\nTaskBarShowMailboxStatus=0\n")
        self.env["ICEWM_PRIVCFG"] = self.tmp
        self.others.append(subprocess.Popen(["icewm"], env=self.env, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL))
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            check(self.others[-1].poll() is None, "icewm ended")
            area = self.tool("xprop", "-root", "_NET_WORKAREA", check_rc=False)
            m = re.search(r"= (\d+), (\d+), (\d+), (\d+)", area)
            if m and 0 < int(m.group(4)) < self.root_size()[1]:
                tree = self.tool("xwininfo", "-root", "-tree")
                bar = re.search(r'"TaskBar": \("icewm" "TaskBar"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+'
                                r"\s+\+(-?\d+)\+(-?\d+)", tree)
                pane = re.search(r'(0x[0-9a-f]+) "TaskPane"', tree)
                check(bar and pane, f"no task bar in the window tree: {tree!r}")
                w, h, x, y = (int(v) for v in bar.groups())
                time.sleep(0.3)  # let the bar draw itself
                return (x, y, w, h), pane.group(1)
            time.sleep(0.05)
        raise Failure("icewm's task bar did not reserve its place")

    def root_size(self):
        info = self.tool("xwininfo", "-root")
        return (int(re.search(r"Width: (\d+)", info).group(1)),
                int(re.search(r"Height: (\d+)", info).group(1)))

    def geometry(self, win):
        """Position and size of a window as the X server has it."""
        info = self.tool("xwininfo", "-id", win)
        return tuple(int(re.search(pattern, info).group(1)) for pattern in (
            r"Absolute upper-left X:\s+(-?\d+)", r"Absolute upper-left Y:\s+(-?\d+)",
            r"Width: (\d+)", r"Height: (\d+)"))

    def task_buttons(self, pane):
        info = self.tool("xwininfo", "-id", pane, "-children")
        m = re.search(r"(\d+) child", info)
        return int(m.group(1)) if m else 0

    def close(self):
        for p in self.tobiks + self.others:
            if p.poll() is None:
                p.kill()
                p.wait()
        remove_faketime_files(p.pid for p in self.tobiks)
        self.tobiks, self.others = [], []
        for fake in self.fakes:
            fake.close()
        self.fakes = []
        if self.tmp:
            shutil.rmtree(self.tmp, ignore_errors=True)
            self.tmp = None
        self.stop_xvfb()

    def stop_xvfb(self):
        self.overlay_id = None
        if self.xvfb and self.xvfb.poll() is None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(5)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()
        self.xvfb = None


def check_running(p):
    if p.poll() is not None:
        raise Failure(f"tobik ended with {p.returncode}: {p.stderr.read()!r}")


def still_running(p, seconds=0.5):
    time.sleep(seconds)
    return p.poll() is None


def ended_with(p, seconds=3):
    try:
        return p.wait(seconds)
    except subprocess.TimeoutExpired:
        return None


def case_window(s):
    s.start_xvfb()
    # Arguments are not read: a screen-saver host's "/p 1234" or "--help"
    # still gives the full-screen window.
    p = s.start_tobik(arguments=["/p", "1234", "--help", "-c"])
    win = s.wait_window(p)
    geometry = s.xdo("getwindowgeometry", win)
    check("Position: 0,0" in geometry and f"Geometry: {W}x{H}" in geometry,
          f"window does not cover the screen: {geometry!r}")
    check(s.xdo("getwindowname", win).strip() == "SCRNSAVE:tobik", "wrong title")
    # No window manager decides over it, and no task bar lists it.
    info = s.tool("xwininfo", "-id", win)
    check("Override Redirect State: yes" in info, f"not an override-redirect window: {info!r}")
    icon = s.tool("xprop", "-id", win, "_NET_WM_ICON")
    check("Icon (32 x 32)" in icon, f"no 32 x 32 window icon: {icon[:80]!r}")


def hidden(cursor):
    return cursor[2] == 0


# The arrow over the hot zone is the cursor theme's left_ptr, through
# libxcb-cursor, which tobik opens when the arrow is first wanted; where
# that library cannot be opened, or lacks its functions, it is the X
# server's cursor font's. The theme is the case's own, its left_ptr a 20 x
# 20 opaque square, so that the two arrows are told apart.
THEME_ARROW = (20, 20, 400)


def write_cursor_theme(folder):
    """A cursor folder for XCURSOR_PATH with the theme "default", whose
    left_ptr is THEME_ARROW: one ARGB image in an Xcursor file."""
    w, h, _ = THEME_ARROW
    os.makedirs(os.path.join(folder, "default", "cursors"))
    image_type = 0xfffd0002
    image = (struct.pack("<9I", 36, image_type, w, 1, w, h, 0, 0, 0) +
             struct.pack("<I", 0xff000000) * (w * h))
    table = struct.pack("<4s3I", b"Xcur", 16, 0x10000, 1) + struct.pack("<3I", image_type, w, 28)
    with open(os.path.join(folder, "default", "cursors", "left_ptr"), "wb") as f:
        f.write(table + image)


def case_pointer(s):
    s.start_xvfb()
    s.tmp = s.tmp or tempfile.mkdtemp(prefix="tobik-e2e-")
    icons = os.path.join(s.tmp, "icons")
    write_cursor_theme(icons)
    unloadable = os.path.join(s.tmp, "unloadable")
    os.makedirs(unloadable)
    with open(os.path.join(unloadable, "libxcb-cursor.so.0"), "w") as f:
        f.write("not a library\n")
    libraries = [("the installed libxcb-cursor", None),
                 ("a libxcb-cursor.so.0 that is not a library", unloadable),
                 ("a libxcb-cursor.so.0 without its functions",
                  os.path.dirname(s.args.stub_xcb_cursor))]
    for name, folder in libraries:
        env = {"XCURSOR_PATH": icons}
        if folder:
            env["LD_LIBRARY_PATH"] = ":".join(filter(None, [folder, s.env.get("LD_LIBRARY_PATH")]))
        s.move(*BARE)
        p = s.start_tobik(BIRTHDAY, extra_env=env)
        s.wait_window(p)
        check(hidden(s.cursor()), f"{name}: pointer visible over the bare window: {s.cursor()}")
        s.move(*HOT_ZONE)
        arrow = wait_for(f"{name}: an arrow over the hot zone",
                         lambda: (lambda c: None if hidden(c) else c)(s.cursor()), 2)
        if folder:
            check(arrow != THEME_ARROW, f"{name}: the theme's arrow {arrow}, not the cursor font's")
        else:
            check(arrow == THEME_ARROW, f"{name}: not the theme's arrow over the hot zone: {arrow}")
        s.move(BARE[0], BARE[1] + 20)
        time.sleep(0.2)
        check(hidden(s.cursor()), f"{name}: pointer visible again over the window: {s.cursor()}")
        check(p.poll() is None, f"{name}: three reports ended it")
        p.terminate()
        check(ended_with(p) == 0, f"{name}: SIGTERM did not end it with 0")


# Ctrl with a letter or the space bar types a control character (0x03,
# 0x00); Ctrl with an arrow or a function key types nothing.
ENDING_KEYS = ["a", "7", "space", "Return", "KP_Enter", "Escape", "BackSpace", "Tab", "ctrl+a",
               "ctrl+c", "ctrl+space"]
SILENT_KEYS = ["Shift_L", "Control_L", "Alt_L", "Left", "F1", "ctrl+Left", "ctrl+F1"]


def case_keys(s):
    s.start_xvfb()
    p = s.start_tobik()
    s.wait_window(p)
    for key in SILENT_KEYS:
        s.xdo("key", key)
        check(still_running(p, 0.2), f"{key} alone ended tobik")
    for key in ENDING_KEYS:
        if p.poll() is not None:
            p = s.start_tobik()
            s.wait_window(p)
        s.xdo("key", key)
        rc = ended_with(p)
        check(rc == 0, f"key {key}: tobik did not end with status 0 (got {rc})")


def reports_two_to_four(s, p, places, why=""):
    """The pointer moved to each of three places: the first two (reports two
    and three) leave tobik running, the third (report four) ends it with 0."""
    for n, at in enumerate(places[:2], start=2):
        s.move(*at)
        check(still_running(p, 0.3), f"report {n} ended tobik{why}")
    s.move(*places[2])
    rc = ended_with(p)
    check(rc == 0, f"the fourth report did not end tobik with status 0 (got {rc})")


# The pointer rests on the bare window when the window maps: the server
# reports one motion for it, which counts as the first of the four.
def case_mouse(s):
    s.start_xvfb()
    s.move(*BARE)
    p = s.start_tobik(BIRTHDAY)
    s.wait_window(p)
    reports_two_to_four(s, p, [(BARE[0], BARE[1] + 10 * step) for step in (1, 2, 3)])


def screenshot(s):
    """(width, height, RGB bytes) of the whole screen."""
    raw = subprocess.run(["timeout", "10", "import", "-window", "root", "-depth", "8", "ppm:-"], env=s.env,
                         capture_output=True, check=True).stdout
    # P6\n<w> <h>\n255\n<data>
    parts = raw.split(b"\n", 3)
    w, h = (int(v) for v in parts[1].split())
    check(parts[0] == b"P6" and parts[2] == b"255", "unexpected screenshot format")
    return w, h, parts[3]


def case_birthday(s):
    s.start_xvfb()
    s.move(*BARE)
    p = s.start_tobik(BIRTHDAY)
    s.wait_window(p)
    w, h, data = screenshot(s)
    red_rows = set()
    lower = 0
    for y in range(h // 2, h):
        for x in range(w):
            r, g, b = data[3 * (y * w + x):3 * (y * w + x) + 3]
            if r > 200 and g < 60 and b < 60:
                lower += 1
                red_rows.add(y)
    check(lower > 3000, f"only {lower} red pixels in the lower half")
    check(min(red_rows) >= h // 2 and max(red_rows) - min(red_rows) > 30,
          "the red caption is not a line of large text")
    check(p.poll() is None, "tobik ended")


def case_no_display(s):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    r = subprocess.run(["timeout", "10", s.args.tobik], env=env, capture_output=True, text=True)
    check(r.returncode == 1, f"exit status {r.returncode}, not 1")
    lines = r.stderr.splitlines()
    check(len(lines) == 1 and lines[0].strip(), f"stderr is not one line: {r.stderr!r}")


# With no font at all (fontconfig configured with no font folder) the
# captions cannot be drawn: tobik says so in one line and ends with status 1
# before its window shows.
def case_no_font(s):
    s.start_xvfb()
    s.tmp = s.tmp or tempfile.mkdtemp(prefix="tobik-e2e-")
    config = os.path.join(s.tmp, "fonts.conf")
    with open(config, "w") as f:
        f.write('<?xml version="1.0"?>\n<fontconfig></fontconfig>\n')
    s.env["FONTCONFIG_FILE"] = config
    p = s.start_tobik()
    rc = ended_with(p, 10)
    check(rc == 1, f"exit status {rc}, not 1")
    lines = p.stderr.read().splitlines()
    check(len(lines) == 1 and "font" in lines[0], f"stderr is not one line about the font: {lines!r}")
    check(not any(name == '"SCRNSAVE:tobik"' for _, name in s.top_level()),
          "a window was left behind")


def case_display_lost(s):
    s.start_xvfb()
    p = s.start_tobik()
    s.wait_window(p)
    s.xvfb.kill()
    s.xvfb.wait()
    rc = ended_with(p)
    check(rc is not None, "tobik still runs after its display went away")
    check(rc == 1, f"exit status {rc}, not 1")
    lines = p.stderr.read().splitlines()
    check(len(lines) == 1 and s.env["DISPLAY"] in lines[0], f"stderr is not one line naming the display: {lines!r}")


def case_sigterm(s):
    s.start_xvfb()
    p = s.start_tobik()
    s.wait_window(p)
    p.send_signal(signal.SIGTERM)
    rc = ended_with(p)
    check(rc == 0, f"SIGTERM: exit status {rc}, not 0")


def panel_left(shot, before, panel):
    """How many of the panel's visible (non-black) pixels are still on screen."""
    w, _, data = shot
    _, _, old = before
    px, py, pw, ph = panel
    shown = total = 0
    for y in range(py, py + ph):
        for x in range(px, px + pw):
            i = 3 * (y * w + x)
            if old[i:i + 3] != b"\0\0\0":
                total += 1
                shown += data[i:i + 3] == old[i:i + 3]
    return shown, total


# Under a window manager the window covers the task bar, has no button on
# it, and keys reach it.
def case_window_manager(s):
    s.start_xvfb()
    panel, pane = s.start_wm()
    # A plain window gets a task-bar button; it shows the pane is watched.
    other = subprocess.Popen(["display", "-size", "64x64", "xc:white"], env=s.env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    s.others.append(other)
    deadline = time.monotonic() + 10
    while s.task_buttons(pane) == 0:
        check(time.monotonic() < deadline, "a plain window got no task-bar button")
        time.sleep(0.05)
    other.terminate()
    other.wait()
    deadline = time.monotonic() + 5
    while s.task_buttons(pane) != 0:
        check(time.monotonic() < deadline, "the plain window's task-bar button stayed")
        time.sleep(0.05)
    before = screenshot(s)
    _, total = panel_left(before, before, panel)
    check(total > panel[2] * panel[3] // 2, f"the task bar is hardly drawn ({total} pixels)")

    p = s.start_tobik()
    win = s.wait_window(p)
    check(s.geometry(win) == (0, 0, W, H), f"window at {s.geometry(win)}, not over the screen")
    check("Override Redirect State: yes" in s.tool("xwininfo", "-id", win),
          "the window manager manages tobik's window")
    check(s.task_buttons(pane) == 0, "tobik has a task-bar button")
    shown, total = panel_left(screenshot(s), before, panel)
    check(shown < total // 50, f"{shown} of the task bar's {total} pixels still show")
    time.sleep(2)
    check(p.poll() is None, "tobik ended by itself")
    s.xdo("key", "a")
    rc = ended_with(p)
    check(rc == 0, f"key a under the window manager: status {rc}, not 0")


BIG, SMALL = (1920, 1080), (1024, 768)
RESTING = (1500, 200)  # bare window, beyond the small screen's right edge


def red(px):
    r, g, b = px
    return r > 200 and g < 60 and b < 60


def count(shot, rect, test):
    """How many pixels of the screenshot's rectangle pass the test."""
    w, _, data = shot
    x0, y0, x1, y1 = rect
    n = 0
    for y in range(y0, y1):
        row = data[3 * (y * w + x0):3 * (y * w + x1)]
        n += sum(1 for i in range(0, len(row), 3) if test(row[i:i + 3]))
    return n


def greeting_laid_out(shot, rect, what):
    """The birthday greeting laid out for a window at rect (x0, y0, x1, y1):
    centred 4 px (60 twips) right of its middle, the first line just below
    half its height, all of it inside. Rows with many red pixels are the
    text's, not the character's red vest."""
    x0, y0, x1, y1 = rect
    w, h, data = shot
    rows = {}
    for y in range(y0 + (y1 - y0) // 4, y1):
        row = data[3 * (y * w + x0):3 * (y * w + x1)]
        xs = [x0 + i // 3 for i in range(0, len(row), 3) if red(row[i:i + 3])]
        if len(xs) >= min(60, (x1 - x0) // 10):
            rows[y] = xs
    check(len(rows) >= 5, f"{what}: only {len(rows)} rows of the greeting")
    left = min(min(xs) for xs in rows.values())
    right = max(max(xs) for xs in rows.values())
    middle = (left + right + 1) / 2 - x0
    top = min(rows) - y0
    width, height = x1 - x0, y1 - y0
    scale = max(1, 11580 / width / 15, 8565 / height / 15)  # twips to a pixel over 15
    check(abs(middle - (width / 2 + 4 / scale)) <= 6 and height // 2 <= top <= height // 2 + 40,
          f"{what}: greeting centred at x {middle}, top at y {top}: not laid out for "
          f"{width}x{height}")
    check(left > x0 and right < x1 - 1 and max(rows) < y1 - 1,
          f"{what}: greeting from x {left} to {right}, down to y {max(rows)}: cut off")


# Xvfb's RandR output takes any mode it is given, up to the size the server
# started with: start big, add the small mode, switch down and back, three
# times. The pointer rests all along where the small screen does not reach
# (the server moves it onto the screen): no change counts as movement, and
# each time the whole window is drawn again at the new size.
def resize_case(s, with_wm):
    s.start_xvfb(*BIG)
    if with_wm:
        s.start_wm()
    s.tool("xrandr", "--newmode", "small", "0", str(SMALL[0]), "0", "0", "0", str(SMALL[1]),
           "0", "0", "0")
    s.tool("xrandr", "--addmode", "screen", "small")
    s.move(*RESTING)
    p = s.start_tobik(BIRTHDAY)
    win = s.wait_window(p)  # appearing under the pointer: the first report
    check(s.geometry(win) == (0, 0, *BIG), f"window at {s.geometry(win)} on the big screen")
    # The big caption reaches past the small screen's right edge.
    beyond = (SMALL[0], BIG[1] // 2, BIG[0], BIG[1])
    red_beyond = count(screenshot(s), beyond, red)
    check(red_beyond > 200, f"only {red_beyond} red pixels right of x {SMALL[0]}")
    for size in (SMALL, BIG) * 3:
        s.tool("xrandr", "--output", "screen", "--mode", "small" if size == SMALL else
               f"{BIG[0]}x{BIG[1]}", "--fb", f"{size[0]}x{size[1]}")
        check(s.root_size() == size, f"xrandr did not make the screen {size}")
        deadline = time.monotonic() + 1.5
        while True:
            check(p.poll() is None, f"tobik ended with {p.returncode} after the screen changed")
            geometry = s.geometry(win)
            if geometry == (0, 0, *size):
                break
            check(time.monotonic() < deadline, f"after the screen became {size}: window at {geometry}")
            time.sleep(0.05)
        check(still_running(p, 0.3), "tobik ended after the screen changed")
        greeting_laid_out(screenshot(s), (0, 0, *size), f"after the screen became {size}")
    again = count(screenshot(s), beyond, red)
    check(abs(again - red_beyond) <= red_beyond // 10,
          f"{again} red pixels right of x {SMALL[0]} after the changes, {red_beyond} before")
    # The changes counted nothing: reports two and three leave it running,
    # the fourth ends it.
    reports_two_to_four(s, p, [(BARE[0], BARE[1] + 10 * step) for step in (1, 2, 3)],
                        ": the screen changes counted")


def case_screen_resize(s):
    resize_case(s, with_wm=False)


def case_screen_resize_wm(s):
    resize_case(s, with_wm=True)


def caption_band(shot):
    """The first line of the birthday caption: rows below the middle,
    above the small caption."""
    w, h, data = shot
    return data[3 * w * (h // 2):3 * w * (h // 2 + 90)]


def bands_differ(a, b):
    """Pixels of two caption bands whose colours differ by more than the
    coarsest depth (5 bits a channel) explains."""
    return sum(1 for i in range(0, len(a), 3)
               if max(abs(a[i] - b[i]), abs(a[i + 1] - b[i + 1]), abs(a[i + 2] - b[i + 2])) > 40)


def blue(px):
    r, g, b = px
    return b > 150 and r < 120


def birthday_shot(s, extra_env=None):
    """A screenshot of tobik on the birthday a moment after it shows."""
    s.move(*BARE)
    p = s.start_tobik(BIRTHDAY, extra_env=extra_env)
    if extra_env and "XSCREENSAVER_WINDOW" in extra_env:
        wait_drawn(s, p, (0, 0, 64, 64), scene=False)
        time.sleep(0.3)
    else:
        s.wait_window(p)
    shot = screenshot(s)
    p.send_signal(signal.SIGTERM)
    check(ended_with(p) == 0, "SIGTERM did not end tobik with 0")
    return shot


# Every TrueColor depth (15, 16, 24, 30) shows the same picture as depth 24: the big
# caption's first line pixel for pixel (within the depth's precision), and
# the character in its colours. Depth 32 is a window of that depth on a
# depth-24 screen (Xvfb offers no depth-32 screen), drawn into as a host's.
def case_depths(s):
    reference = None
    for depth in (24, 16, 15, 30, 32):
        s.start_xvfb(depth=24 if depth == 32 else depth)
        extra = None
        if depth == 32:
            host = s.start_host(W, H, 32)
            extra = {"XSCREENSAVER_WINDOW": host[0]}
        shot = birthday_shot(s, extra)
        w, h, _ = shot
        band = caption_band(shot)
        reds = sum(1 for i in range(0, len(band), 3) if red(band[i:i + 3]))
        check(reds > 3000, f"depth {depth}: only {reds} red pixels in the caption's line")
        blues = count(shot, (0, 0, w // 2, h // 2), blue)
        check(blues > 500, f"depth {depth}: only {blues} blue pixels of the character")
        if reference is None:
            reference = band
        else:
            differ = bands_differ(band, reference)
            check(differ < len(band) // 3 // 200,
                  f"depth {depth}: {differ} pixels of the caption's line differ from depth 24")
        s.close()


# The clock at a thousandth of its speed: the first tick comes a second
# after the first frame, the next 200 s later.
SLOW_BIRTHDAY = BIRTHDAY + " x0.001"


# After a tick the server has moved the character and the small caption
# from the copies of them tobik put up once, filling black where they
# were: at each depth the screen is then, to the pixel, what tobik draws
# whole for the same state, as it does after the screen's size changed and
# changed back.
def case_walk(s):
    for depth in (24, 16, 30):
        s.start_xvfb(*BIG, depth=depth)
        add_small_mode(s)
        s.move(*RESTING)
        p = s.start_tobik(SLOW_BIRTHDAY)
        s.wait_window(p)
        time.sleep(0.5)
        first = screenshot(s)
        time.sleep(1.5)
        moved = screenshot(s)
        check(moved != first, f"depth {depth}: no tick came")
        set_screen(s, SMALL, BIG)
        time.sleep(0.5)
        set_screen(s, BIG, BIG)
        time.sleep(0.5)
        drawn = screenshot(s)
        check(drawn[:2] == moved[:2], f"depth {depth}: the screen is {drawn[:2]}")
        w = moved[0]
        differ = [i // 3 for i in range(0, len(moved[2]), 3)
                  if moved[2][i:i + 3] != drawn[2][i:i + 3]]
        check(not differ, f"depth {depth}: {len(differ)} pixels differ from the frame drawn whole, "
              f"the first at {differ[0] % w},{differ[0] // w}" if differ else "")
        check_running(p)
        s.close()


def case_depth_8(s):
    s.start_xvfb(depth=8)
    p = s.start_tobik()
    rc = ended_with(p, 10)
    check(rc == 1, f"exit status {rc}, not 1")
    lines = p.stderr.read().splitlines()
    check(len(lines) == 1 and "depth 8" in lines[0], f"stderr is not one line about depth 8: {lines!r}")
    check(s.top_level() == [], f"windows left on the screen: {s.top_level()}")


def case_display_absent(s):
    n = next(n for n in range(99, 200) if not os.path.exists(f"/tmp/.X11-unix/X{n}")
             and not os.path.exists(f"/tmp/.X{n}-lock"))
    env = {k: v for k, v in os.environ.items() if k != "WAYLAND_DISPLAY"}
    env["DISPLAY"] = f":{n}"
    r = subprocess.run(["timeout", "10", s.args.tobik], env=env, capture_output=True, text=True)
    check(r.returncode == 1, f"exit status {r.returncode}, not 1")
    lines = r.stderr.splitlines()
    check(lines == [f"tobik: cannot open display :{n}"], f"stderr: {r.stderr!r}")


# No session bus set: tobik starts nothing (no D-Bus launcher or daemon,
# which would inherit its environment), and makes no window but its own.
def case_no_child_process(s):
    s.start_xvfb()
    s.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    mark = f"{os.getpid()}-{time.monotonic_ns()}"
    p = s.start_tobik(extra_env={"TOBIK_E2E_MARK": mark})
    win = s.wait_window(p)
    time.sleep(1)
    marked = set()
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                with open(f"/proc/{pid}/environ", "rb") as f:
                    if f"TOBIK_E2E_MARK={mark}".encode() in f.read():
                        marked.add(int(pid))
            except OSError:
                pass
    check(marked == {p.pid}, f"processes with tobik's environment: {sorted(marked)}, tobik {p.pid}")
    threads = os.listdir(f"/proc/{p.pid}/task")
    check(len(threads) == 1, f"tobik runs {len(threads)} threads")
    tops = s.top_level()
    check([int(t[0], 16) for t in tops] == [int(win)], f"windows on the screen: {tops}, tobik's {win}")
    s.xdo("key", "a")
    check(ended_with(p) == 0, "key a did not end tobik")


def light(px):
    return min(px) > 200


# Under IceWM windows mapped or raised after tobik (a dialog, a
# notification's override-redirect window) stay below it, and the next key
# still ends tobik.
def case_stacking_wm(s):
    s.start_xvfb()
    s.start_wm()
    p = s.start_tobik(BIRTHDAY)
    win = s.wait_window(p)
    s.others.append(subprocess.Popen(["xmessage", "-center", "-name", "e2emessage",
                                      "a dialog that opened later " * 3], env=s.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    message = None
    deadline = time.monotonic() + 10
    while not message:
        check(time.monotonic() < deadline, "xmessage did not map")
        r = subprocess.run(["timeout", "5", "xdotool", "search", "--onlyvisible", "--classname",
                            "e2emessage"], env=s.env, capture_output=True, text=True)
        message = r.stdout.split()[0] if r.stdout.split() else None
        time.sleep(0.05)
    time.sleep(0.5)
    x, y, w, h = s.geometry(message)
    shown = count(screenshot(s), (max(x, 0), max(y, 0), min(x + w, W), min(y + h, H)), light)
    check(shown < w * h // 50, f"{shown} light pixels of the dialog ({w}x{h}) show over tobik")
    top = s.top_level()[0][0]
    check(int(top, 16) == int(win), f"the top window is {top}, not tobik's {win}")
    s.start_host(300, 100, override=True)
    time.sleep(0.3)
    greys = count(screenshot(s), (0, 0, 300, 100), grey)
    check(greys < 300, f"{greys} pixels of a notification show over tobik")
    s.xdo("windowraise", message)
    time.sleep(0.3)
    top = s.top_level()[0][0]
    check(int(top, 16) == int(win), f"after a raise the top window is {top}, not tobik's {win}")
    s.xdo("key", "a")
    rc = ended_with(p)
    check(rc == 0, f"key a with the dialog open: status {rc}, not 0")


# Two tobiks on one display both show; a key ends the one that holds the
# keyboard (the first), the next key the other.
def case_two_instances(s):
    s.start_xvfb()
    first = s.start_tobik()
    s.wait_window(first)
    second = s.start_tobik()
    s.wait_window(second, count=2)
    check(len(s.windows()) == 2, f"windows shown: {s.windows()}")
    s.xdo("key", "a")
    check(ended_with(first) == 0, "the first key did not end the first tobik")
    check(still_running(second, 0.3), "the first key ended the second tobik too")
    time.sleep(0.7)  # the second takes the keyboard at its next tick
    s.xdo("key", "a")
    check(ended_with(second) == 0, "the second key did not end the second tobik")


def wait_drawn(s, p, rect, scene=True):
    """The screenshot once tobik has drawn over the host's grey in rect:
    the black it puts first, and with `scene` something of the scene too."""
    x0, y0, x1, y1 = rect
    deadline = time.monotonic() + 10
    while True:
        check_running(p)
        shot = screenshot(s)
        if (count(shot, rect, grey) < (x1 - x0) * (y1 - y0) // 100
                and (not scene or count(shot, rect, lambda px: sum(px) > 120) > 100)):
            return shot
        check(time.monotonic() < deadline, "tobik did not draw into the host's window")
        time.sleep(0.1)


def grey(px):
    return all(0x50 <= c <= 0x70 for c in px) and max(px) - min(px) < 8


# Hosted: the host's window, named in hex and in decimal, gets the
# drawing at its size and again after it grew; tobik makes no window of its
# own, takes no grab and ends on SIGTERM with 0.
def case_hosted(s):
    s.start_xvfb()
    hex_id, dec_id = s.start_host(640, 480)
    host = s.others[-1]
    for value, size in ((hex_id, (640, 480)), (dec_id, (700, 520))):
        if size != (640, 480):
            s.host_command(host, f"{size[0]} {size[1]}")
        s.host_command(host, "clear")
        p = s.start_tobik(BIRTHDAY, extra_env={"XSCREENSAVER_WINDOW": value})
        w, h = size
        shot = wait_drawn(s, p, (0, 0, w, h))
        greys = count(shot, (0, 0, w, h), grey)
        check(greys < w * h // 100, f"{value}: {greys} pixels of the host's grey left")
        reds = count(shot, (0, h // 2, w, h), red)
        check(reds > 2000, f"{value}: only {reds} red pixels in the host window's lower half")
        check(count(shot, (w, 0, W, H), red) == 0, f"{value}: red drawn outside the host window")
        tops = s.top_level()
        check([int(t[0], 16) for t in tops] == [int(hex_id, 16)],
              f"{value}: windows on the screen: {tops}")
        # The host grows its window: the new part is drawn too.
        s.host_command(host, f"{w + 100} {h + 80}")
        time.sleep(0.5)
        shot = screenshot(s)
        greys = count(shot, (0, 0, w + 100, h + 80), grey)
        check(greys < (w + 100) * (h + 80) // 100, f"{value}: {greys} grey pixels after the host grew")
        # Hosted, tobik takes no grab (the host can take both) and keys are
        # the host's.
        s.host_command(host, "grab")
        s.xdo("key", "a")
        check(still_running(p, 0.3), f"{value}: a key ended hosted tobik")
        p.send_signal(signal.SIGTERM)
        rc = ended_with(p)
        check(rc == 0, f"{value}: SIGTERM gave status {rc}, not 0")
        s.host_command(host, f"{w} {h}")
    # The host's window goes away (the host ended): nothing left to draw
    # on, tobik ends as on SIGTERM.
    p = s.start_tobik(extra_env={"XSCREENSAVER_WINDOW": hex_id})
    wait_drawn(s, p, (0, 0, 64, 64), scene=False)
    host.stdin.close()
    host.wait(5)
    rc = ended_with(p)
    check(rc == 0, f"the host's window went away: status {rc}, not 0")


def case_hosted_layout(s):
    """The host's window resized: the scene is laid out for its new size.
    Small windows (a pane, a settings preview) show all of the scene,
    drawn smaller; the window named by -window-id or --window-id too. (The
    small caption starts at the right edge after the first tick, as on a
    full screen; tests/raster checks it is drawn in small windows.)"""
    s.start_xvfb()
    hex_id, dec_id = s.start_host(800, 600)
    host = s.others[-1]
    p = s.start_tobik(BIRTHDAY, extra_env={"XSCREENSAVER_WINDOW": hex_id})
    greeting_laid_out(wait_drawn(s, p, (0, 0, 800, 600)), (0, 0, 800, 600), "800x600")
    s.host_command(host, "1024 768")
    time.sleep(0.5)
    greeting_laid_out(screenshot(s), (0, 0, 1024, 768), "grown to 1024x768")
    p.send_signal(signal.SIGTERM)
    check(ended_with(p) == 0, "SIGTERM did not end tobik with 0")
    for (w, h), arguments in (((300, 200), ["-window-id", hex_id]),
                              ((665, 373), ["-root", "--window-id", dec_id])):
        what = f"{w}x{h} named by {' '.join(arguments)}"
        s.host_command(host, f"{w} {h}")
        s.host_command(host, "clear")
        p = s.start_tobik(BIRTHDAY, arguments=arguments)
        shot = wait_drawn(s, p, (0, 0, w, h))
        time.sleep(0.3)
        shot = screenshot(s)
        greeting_laid_out(shot, (0, 0, w, h), what)
        character = count(shot, (0, 0, w, h // 2), lambda px: sum(px) > 120 and not red(px))
        k = min(w / 772, h / 571)  # the character drawn this much smaller
        check(character > 76 * 128 * k * k / 4,
              f"{what}: only {character} lit pixels of the character")
        check(count(shot, (w, 0, W, H), lambda px: sum(px) > 0 and not grey(px)) == 0,
              f"{what}: drawn outside the host's window")
        tops = s.top_level()
        check([int(t[0], 16) for t in tops] == [int(hex_id, 16)], f"{what}: windows {tops}")
        p.send_signal(signal.SIGTERM)
        check(ended_with(p) == 0, f"{what}: SIGTERM did not end tobik with 0")


# A host's window id that names no window, or is empty: one line naming
# where it came from, status 1, and no window of tobik's own (a full-screen
# tobik would take the input the host keeps). Control characters in the
# value are written out.
def case_hosted_bad(s):
    s.start_xvfb()
    runs = [({"XSCREENSAVER_WINDOW": value}, [], "XSCREENSAVER_WINDOW")
            for value in ("0x1ffff0", "2097136", "window", "0x", "12abc", "", "0x\x1b[2J\n1")]
    runs += [({}, ["-window-id"], "-window-id"), ({}, ["--window-id", ""], "--window-id"),
             ({}, ["--window-id="], "--window-id"),
             ({}, ["-root", "-window-id", "0x\x1b]0;title\x07"], "-window-id")]
    for extra, arguments, named in runs:
        what = f"{extra or ''}{' '.join(arguments)!r}"
        p = s.start_tobik(arguments=arguments, extra_env=extra)
        rc = ended_with(p, 10)
        check(rc == 1, f"{what}: status {rc}, not 1")
        err = p.stderr.read()
        check(err.count("\n") == 1 and err.startswith("tobik: ") and named in err,
              f"{what}: stderr {err!r}")
        check(not any(c < " " or c == "\x7f" for c in err[:-1]),
              f"{what}: control characters in {err!r}")
        check(s.top_level() == [], f"{what}: windows {s.top_level()}")


# A server without MIT-SHM (as over ssh) gets plain puts: the same picture.
def case_no_shm(s):
    s.start_xvfb(extra=["-extension", "MIT-SHM"])
    check("MIT-SHM" not in s.tool("xdpyinfo", "-queryExtensions"), "the server still has MIT-SHM")
    shot = birthday_shot(s)
    w, h, _ = shot
    band = caption_band(shot)
    reds = sum(1 for i in range(0, len(band), 3) if red(band[i:i + 3]))
    check(reds > 3000, f"only {reds} red pixels in the caption's line")
    check(count(shot, (0, 0, w // 2, h // 2), blue) > 500, "no character drawn")
    s.start_xvfb()
    reference = caption_band(birthday_shot(s))
    differ = bands_differ(band, reference)
    check(differ < len(band) // 3 // 200, f"{differ} pixels differ from the server with MIT-SHM")


# Two monitors side by side: the window covers the one under the pointer.
def case_monitors(s):
    s.start_xvfb()
    half = W // 2
    s.tool("xrandr", "--setmonitor", "left", f"{half}/135x{H}/203+0+0", "screen")
    s.tool("xrandr", "--setmonitor", "right", f"{half}/135x{H}/203+{half}+0", "none")
    for pointer, left in (((half + 100, 100), half), ((100, 100), 0)):
        s.move(*pointer)
        p = s.start_tobik()
        win = s.wait_window(p)
        check(s.geometry(win) == (left, 0, half, H),
              f"pointer at {pointer}: window at {s.geometry(win)}, not over its monitor")
        s.xdo("key", "a")
        check(ended_with(p) == 0, "key a did not end tobik")


# The keymap changes while tobik runs (setxkbmap, a new keyboard): keys go
# by the new one. The key that types ` on a US keyboard is a dead key (^)
# on a German one, which types nothing.
def case_keymap_change(s):
    s.start_xvfb()
    s.tool("setxkbmap", "us")
    p = s.start_tobik()
    s.wait_window(p)
    s.tool("setxkbmap", "de")
    time.sleep(0.3)
    s.xdo("key", "dead_circumflex")
    check(still_running(p, 0.3), "a dead key of the new keymap ended tobik")
    s.xdo("key", "a")
    check(ended_with(p) == 0, "key a did not end tobik")


# tobik leaves the X server's idle time alone: with no input since tobik
# started, the server still counts the user idle from before it.
def case_idle(s):
    s.start_xvfb()
    started = time.monotonic()
    p = s.start_tobik()
    s.wait_window(p)
    time.sleep(3)
    idle = int(s.tool(s.args.idle).strip())
    since = (time.monotonic() - started) * 1000
    check(idle >= since - 100, f"idle for {idle} ms, {since:.0f} ms after tobik started")
    check_running(p)


def ended_in(p, seconds):
    """(status, seconds it took) of a tobik that was just told to end;
    status None if it still runs after `seconds`."""
    started = time.monotonic()
    rc = ended_with(p, seconds)
    return rc, time.monotonic() - started


def add_small_mode(s):
    s.tool("xrandr", "--newmode", "small", "0", str(SMALL[0]), "0", "0", "0", str(SMALL[1]),
           "0", "0", "0")
    s.tool("xrandr", "--addmode", "screen", "small")


def set_screen(s, size, big):
    mode = "small" if size == SMALL else f"{big[0]}x{big[1]}"
    s.tool("xrandr", "--output", "screen", "--mode", mode, "--fb", f"{size[0]}x{size[1]}")


# Measured: under `ulimit -v` tobik starts at 1920 x 1080 from about 28 MB
# and cannot at 3840 x 2160 below about 52 MB; the launcher refuses below
# 40960 kB.
MEMORY_LIMIT_KB = 45000
UHD = (3840, 2160)


def start_limited(s, limit_kb):
    p = subprocess.Popen(["sh", "-c", f'ulimit -v {limit_kb} && exec "$0"', s.args.tobik],
                         env=s.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    s.tobiks.append(p)
    return p


# Too little memory for a 4K screen, at the start or when the screen grows
# to it later: one line and status 1, never an abort.
def case_out_of_memory(s):
    if s.args.sanitized:
        raise Skip("a limit on the address space cannot hold the sanitizer's shadow memory")
    s.start_xvfb(*UHD)
    add_small_mode(s)
    for grows in (False, True):
        set_screen(s, SMALL if grows else UHD, UHD)
        p = start_limited(s, MEMORY_LIMIT_KB)
        if grows:
            s.wait_window(p)
            check(still_running(p, 0.5), "tobik did not run at 1920 x 1080 under the limit")
            set_screen(s, UHD, UHD)
        rc = ended_with(p, 10)
        lines = p.stderr.read().splitlines()
        when = "when the screen grew to 4K" if grows else "at the start on 4K"
        print(f"{when}: status {rc}, {lines!r}")
        check(rc == 1, f"{when}: status {rc}, not 1")
        check(len(lines) == 1 and lines[0].startswith("tobik: "), f"{when}: stderr {lines!r}")


# Limits too small for tobik's libraries (its stack for fontconfig's
# parsing, the address space for the dynamic loader, descriptors for the
# display, fonts and their configuration): `ulimit` sets the hard limit as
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


def limited(option, value, soft):
    """The command line that runs tobik (its path as $0) under a limit."""
    return ["sh", "-c", f'ulimit {"-S " if soft else ""}{option} {value} && exec "$0"']


def case_limits(s):
    s.start_xvfb()
    for option, value, name in LIMITS:
        for soft in (False, True):
            if soft and option == "-v" and s.args.sanitized:
                continue  # the sanitizer's shadow memory needs more than tobik
            what = f"ulimit {'-S ' if soft else ''}{option} {value}"
            p = subprocess.Popen(limited(option, value, soft) + [s.args.tobik], env=s.env,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            s.tobiks.append(p)
            if soft:
                s.wait_window(p)
                s.xdo("key", "a")
                check(ended_with(p) == 0, f"{what}: key a did not end tobik")
                continue
            rc = ended_with(p, 10)
            err = p.stderr.read()
            check(rc == 1, f"{what}: status {rc}, not 1 ({err!r})")
            check(err.startswith(f"tobik: the {name} limit (ulimit {option}) is {value}")
                  and err.count("\n") == 1, f"{what}: stderr {err!r}")
            print(f"{what}: {err.strip()}")


def shm_segments(s, pids):
    """The SysV segments whose creator is one of `pids`."""
    out = s.tool("ipcs", "-m", "-p")
    rows = [line.split() for line in out.splitlines()]
    return [r[0] for r in rows if len(r) >= 4 and r[0].isdigit() and int(r[2]) in pids]


# SIGKILL at random moments of the start and of a screen change leaves no
# shared-memory segment behind. Over the local socket the memory is passed
# as a file descriptor: no segment at all. Over TCP tobik makes and
# attaches a SysV segment, which the server refuses (it cannot tell who a
# TCP client is), and goes on with plain puts: the kills fall around that.
def case_shm_kills(s):
    for transport in ("local", "tcp"):
        s.start_xvfb(*BIG, extra=["-listen", "tcp"] if transport == "tcp" else [])
        if transport == "tcp":
            s.env["DISPLAY"] = "127.0.0.1" + s.env["DISPLAY"]
        add_small_mode(s)
        killed = set()
        live_segments = 0
        for run in range(12):
            p = s.start_tobik()
            if run % 2 == 0:
                time.sleep(random.uniform(0, 0.3))
            else:
                s.wait_window(p)
                live_segments += len(shm_segments(s, {p.pid}))
                set_screen(s, SMALL if run % 4 == 1 else BIG, BIG)
                time.sleep(random.uniform(0, 0.03))
            p.kill()
            p.wait()
            killed.add(p.pid)
        deadline = time.monotonic() + 3
        while shm_segments(s, killed) and time.monotonic() < deadline:
            time.sleep(0.1)  # the server detaches as it closes the connection
        left = shm_segments(s, killed)
        print(f"{transport}: 12 kills, {len(left)} segments left, {live_segments} SysV segments "
              "of tobik's seen while it ran")
        check(not left, f"{transport}: segments {left} of killed tobiks are left")
        check(live_segments == 0, f"{transport}: a SysV segment of tobik's was not marked removed")
        s.close()



def canvas_pages(pid):
    """Size and resident kB of tobik's shared canvas, from /proc/PID/smaps."""
    size = rss = None
    with open(f"/proc/{pid}/smaps") as f:
        inside = False
        for line in f:
            fields = line.split()
            if "-" in fields[0] and len(fields) >= 5:
                inside = "tobik-canvas" in line
            elif inside and fields[0] == "Size:":
                size = int(fields[1])
            elif inside and fields[0] == "Rss:":
                rss = int(fields[1])
    return size, rss


# The shared canvas is resident once its first frame is out, and again
# after the screen changes size: ticks that reach new parts of the screen
# take no page faults, in tobik or in the server.
def case_canvas_resident(s):
    s.start_xvfb(*BIG)
    add_small_mode(s)
    p = s.start_tobik()
    s.wait_window(p)
    for when, size in (("at the start", BIG), ("on the small screen", SMALL)):
        if size != BIG:
            set_screen(s, size, BIG)
        pages = (None, None)
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            pages = canvas_pages(p.pid)
            if pages[0] and pages[0] >= size[0] * size[1] * 4 // 1024 and pages[0] == pages[1]:
                break
            time.sleep(0.1)
        print(f"{when}: canvas {pages[0]} kB, {pages[1]} kB resident")
        check(pages[0] is not None, f"{when}: no shared canvas in tobik's mappings")
        check(pages[0] >= size[0] * size[1] * 4 // 1024, f"{when}: canvas of {pages[0]} kB")
        check(pages[1] == pages[0], f"{when}: {pages[1]} of the canvas's {pages[0]} kB resident")
    s.xdo("key", "a")
    check(ended_with(p) == 0, "key a did not end tobik")


def wakeups(pid):
    with open(f"/proc/{pid}/status") as f:
        return int(next(line.split()[1] for line in f if line.startswith("voluntary_ctxt")))


# In the overlay window, with the pointer at rest, the server sends tobik
# nothing between its ticks of 200 ms (a compositing manager's arrival
# comes as an event): it wakes once a tick, not again for a reply.
def case_at_rest(s):
    s.start_xvfb()
    s.move(*BARE)
    p = s.start_tobik()
    s.wait_window(p)
    check(s.overlay() and any(name == '"SCRNSAVE:tobik"' for _, name in s.children(s.overlay())),
          "tobik's window is not in the overlay window")
    time.sleep(1)
    before = wakeups(p.pid)
    time.sleep(2)
    woke = wakeups(p.pid) - before
    print(f"{woke} wake-ups in 2 s")
    check(woke <= 13, f"{woke} wake-ups in 2 s, more than one a tick")
    s.xdo("key", "a")
    check(ended_with(p) == 0, "key a did not end tobik")

# The host's window destroyed at random moments of tobik's start: tobik
# ends every time, at once (status 0; or 1 with its one line when the
# window was gone before tobik first asked about it).
def case_hosted_gone(s):
    s.start_xvfb()
    runs, gone_first, slowest = 20, 0, 0.0
    for _ in range(runs):
        hex_id, _ = s.start_host(640, 480)
        host = s.others[-1]
        p = s.start_tobik(extra_env={"XSCREENSAVER_WINDOW": hex_id})
        time.sleep(random.uniform(0, 0.02))
        s.host_command(host, "destroy")
        # The bound takes in tobik's own start, which a loaded machine can
        # slow past a second; a tobik that missed the window's end runs on.
        rc, took = ended_in(p, 5)
        slowest = max(slowest, took)
        check(rc is not None, f"tobik still runs 5 s after the host's window went ({hex_id})")
        if rc == 1:
            lines = p.stderr.read().splitlines()
            check(len(lines) == 1 and "names no window" in lines[0], f"status 1 with {lines!r}")
            gone_first += 1
        else:
            check(rc == 0, f"the host's window went: status {rc}")
        host.stdin.close()
        host.wait(5)
        s.others.remove(host)
    print(f"{runs} runs: {gone_first} found no window at the start, the slowest ended "
          f"{slowest * 1000:.1f} ms after the window went")


class FakeServer:
    """A display of the test's own, where no X server answers: a socket
    that takes every connection, reads the client's setup request, sends
    `answer` and then nothing, and keeps it open. As a real server, it
    answers only after the request: xcb takes bytes that come before it
    has sent its request for replies and events, not for the setup. It
    claims a free display number as an X server does (its lock file), so
    that no Xvfb of another case takes it."""

    def __init__(self, answer):
        self.answer = answer
        self.accepted = threading.Event()
        self.connections = []
        for n in range(300, 400):
            self.lock = f"/tmp/.X{n}-lock"
            try:
                fd = os.open(self.lock, os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o444)
            except FileExistsError:
                continue
            self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                # xcb tries the abstract name first.
                self.sock.bind(f"\0/tmp/.X11-unix/X{n}")
            except OSError:
                self.sock.close()
                os.close(fd)
                os.unlink(self.lock)
                continue
            os.write(fd, f"{os.getpid():10d}\n".encode())
            os.close(fd)
            self.display = f":{n}"
            break
        else:
            raise Failure("no free display number for a fake server")
        self.sock.listen(8)
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.connections.append(conn)
            self.accepted.set()
            threading.Thread(target=self.answer_setup, args=(conn,), daemon=True).start()

    def answer_setup(self, conn):
        try:
            # The request: byte order, pad, version (2 x 2 bytes), the
            # authorisation's name and data lengths, pad; then both, padded.
            header = read_exactly(conn, 12)
            order = "big" if header[:1] == b"B" else "little"
            name = int.from_bytes(header[6:8], order)
            data = int.from_bytes(header[8:10], order)
            read_exactly(conn, name + -name % 4 + data + -data % 4)
            conn.sendall(self.answer)
        except OSError:
            pass

    def close(self):
        self.sock.close()
        for conn in self.connections:
            conn.close()
        os.unlink(self.lock)


def read_exactly(conn, n):
    got = b""
    while len(got) < n:
        chunk = conn.recv(n - len(got))
        if not chunk:
            raise OSError("the client closed the connection")
        got += chunk
    return got


def setup_answer(status, data):
    """The server's first answer: `status` (0 refused, 1 accepted), then
    the additional data's length in 4-byte units; `data` padded to it."""
    data += b"\0" * (-len(data) % 4)
    return bytes([status, 0, 11, 0, 0, 0]) + (len(data) // 4).to_bytes(2, "little") + data


def refusal(reason):
    answer = bytearray(setup_answer(0, reason))
    answer[1] = len(reason)
    return bytes(answer)


def without_wayland(display):
    env = {k: v for k, v in os.environ.items() if k != "WAYLAND_DISPLAY"}
    env["DISPLAY"] = display
    return env


# A server that takes the connection and never answers holds tobik no more
# than its 2 s: one line naming the display and status 1. Nothing sent, a
# reply that is no X server's, the header of an accepted setup whose rest
# never comes, and a stopped Xvfb. SIGTERM in the wait still ends it at once with 0.
def case_mute_server(s):
    mute = {"nothing": b"",
            "junk": b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n",
            "an accepted setup's header alone": setup_answer(1, b"\0" * 400)[:8]}
    for what, answer in mute.items():
        fake = FakeServer(answer)
        s.fakes.append(fake)
        started = time.monotonic()
        r = subprocess.run(["timeout", "20", s.args.tobik], env=without_wayland(fake.display),
                           capture_output=True, text=True)
        took = time.monotonic() - started
        check(r.returncode == 1, f"{what}: status {r.returncode}, not 1 ({r.stderr!r})")
        check(r.stderr == f"tobik: cannot open display {fake.display}: the X server does not "
              "answer\n", f"{what}: stderr {r.stderr!r}")
        check(took < 6, f"{what}: tobik took {took:.1f} s to give up")
        print(f"{what}: ended after {took:.2f} s")
    fake = FakeServer(b"")
    s.fakes.append(fake)
    p = subprocess.Popen([s.args.tobik], env=without_wayland(fake.display),
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    s.tobiks.append(p)
    check(fake.accepted.wait(10), "tobik did not connect to the fake server")
    time.sleep(0.5)
    p.send_signal(signal.SIGTERM)
    rc, took = ended_in(p, 1)
    check(rc == 0, f"SIGTERM in the wait: status {rc}, not 0")
    check(p.stderr.read() == "", "SIGTERM in the wait: tobik wrote something")
    print(f"SIGTERM 0.5 s into the wait ended it in {took * 1000:.1f} ms")
    s.start_xvfb()
    s.xvfb.send_signal(signal.SIGSTOP)
    try:
        started = time.monotonic()
        r = subprocess.run(["timeout", "20", s.args.tobik], env=s.env, capture_output=True,
                           text=True)
        took = time.monotonic() - started
    finally:
        s.xvfb.send_signal(signal.SIGCONT)
    display = s.env["DISPLAY"]
    check(r.returncode == 1, f"a stopped Xvfb: status {r.returncode}, not 1 ({r.stderr!r})")
    check(r.stderr == f"tobik: cannot open display {display}: the X server does not answer\n",
          f"a stopped Xvfb: stderr {r.stderr!r}")
    print(f"a stopped Xvfb: ended after {took:.2f} s")


# A server that refuses tobik: its reason in tobik's one line, with every
# control character written out (a NUL, an escape sequence, line ends);
# DISPLAY shown the same way.
def case_refused(s):
    reason = b"No protocol specified\nsecond line \0 after a NUL \x1b[2J\n"
    fake = FakeServer(refusal(reason))
    s.fakes.append(fake)
    # An Xvfb that wants a cookie tobik does not have.
    s.tmp = s.tmp or tempfile.mkdtemp(prefix="tobik-e2e-")
    cookies = os.path.join(s.tmp, "Xauthority")
    open(cookies, "w").close()
    s.tool("xauth", "-f", cookies, "add", ":0", "MIT-MAGIC-COOKIE-1", "0123456789abcdef" * 2)
    s.start_xvfb(extra=["-auth", cookies])
    xvfb = s.env["DISPLAY"]
    runs = ((fake.display, {}, f"tobik: cannot open display {fake.display}: the X server "
             "refused: No protocol specified\\nsecond line \\x00 after a NUL \\x1b[2J\n"),
            (xvfb, {"XAUTHORITY": os.devnull}, f"tobik: cannot open display {xvfb}: the X "
             "server refused: Authorization required, but no authorization protocol "
             "specified\n"),
            (":\x1b[31m1\n", {}, "tobik: cannot open display :\\x1b[31m1\\n\n"))
    for display, extra, line in runs:
        env = dict(without_wayland(display), **extra)
        r = subprocess.run(["timeout", "10", s.args.tobik], env=env, capture_output=True)
        check(r.returncode == 1, f"DISPLAY={display!r}: status {r.returncode}, not 1")
        check(r.stderr == line.encode(), f"DISPLAY={display!r}: stderr {r.stderr!r}")


def blocked_in(pid):
    """What the process waits in, from /proc/PID/syscall."""
    try:
        with open(f"/proc/{pid}/syscall") as f:
            fields = f.read().split()
    except OSError:
        return "?"
    names = {"0": "read", "1": "write", "7": "poll", "20": "writev", "46": "sendmsg",
             "232": "epoll_wait", "271": "ppoll"}
    what = names.get(fields[0], f"syscall {fields[0]}")
    if fields[0] == "7" and len(fields) > 3:
        # The timeout is an int: -1 is 0xffffffff in the register.
        forever = int(fields[3], 16) & 0xffffffff == 0xffffffff
        what += " with no timeout" if forever else " with a timeout"
        what += poll_events(pid, int(fields[1], 16))
    return what


def poll_events(pid, address):
    """", to write" when the first pollfd at `address` asks for POLLOUT,
    ", to read" otherwise; nothing where tobik's memory cannot be read."""
    try:
        with open(f"/proc/{pid}/mem", "rb") as f:
            f.seek(address)
            events = int.from_bytes(f.read(8)[4:6], "little")
    except (OSError, ValueError):
        return ""
    return ", to write" if events & select.POLLOUT else ", to read"


def stop_while_sending(s, p, first):
    """Stops the server just after it changed the screen's size (to `first`,
    then back and forth), when tobik has round trips and the whole window
    to send. The number of tries once tobik waits inside xcb, with no
    timeout of the loop's; None if it never did."""
    for attempt in range(10):
        set_screen(s, first if attempt % 2 == 0 else (BIG if first == SMALL else SMALL), BIG)
        s.xvfb.send_signal(signal.SIGSTOP)
        time.sleep(0.3)
        if blocked_in(p.pid).startswith("poll with no timeout"):
            return attempt + 1
        s.xvfb.send_signal(signal.SIGCONT)
        time.sleep(0.3)
    return None


# SIGTERM while the X server reads nothing (stopped) and tobik waits
# inside xcb with a screen change to answer and draw: status 0 at once.
def case_sigterm_stopped_server(s):
    for first in (SMALL, BIG):
        s.start_xvfb(*BIG, extra=["-extension", "MIT-SHM"])
        add_small_mode(s)
        if first == BIG:
            set_screen(s, SMALL, BIG)
        p = s.start_tobik(BIRTHDAY)
        s.wait_window(p)
        try:
            tries = stop_while_sending(s, p, first)
            state = blocked_in(p.pid)
            p.send_signal(signal.SIGTERM)
            rc, took = ended_in(p, 1)
        finally:
            s.xvfb.send_signal(signal.SIGCONT)
        print(f"screen to {first[0]}x{first[1]}: {tries} stops until tobik waited inside xcb "
              f"({state}); SIGTERM ended it in {took * 1000:.1f} ms with status {rc}")
        check(tries, "tobik never waited inside xcb for the stopped server")
        check(rc == 0, f"SIGTERM with the server stopped gave status {rc}")
        s.close()


def sigterm_caught(pid):
    """Whether the process has a handler for SIGTERM yet."""
    try:
        with open(f"/proc/{pid}/status") as f:
            caught = next(line for line in f if line.startswith("SigCgt:")).split()[1]
    except (OSError, StopIteration):
        return False
    return bool(int(caught, 16) & (1 << (signal.SIGTERM - 1)))


def launcher_started(p):
    """Waits for the launcher's first instruction, which blocks the ending
    signals. Popen returns once the exec has closed its pipe, while the
    kernel may still be setting up the new program: a signal then ends any
    program before it runs, and a loaded machine stretches that time."""
    term = 1 << (signal.SIGTERM - 1)
    deadline = time.monotonic() + 10
    while True:
        try:
            with open(f"/proc/{p.pid}/status") as f:
                masks = {k: int(v, 16) for k, _, v in (line.partition(":\t") for line in f)
                         if k in ("SigBlk", "SigCgt")}
        except OSError:
            masks = {}
        if any(m & term for m in masks.values()):
            return
        check(p.poll() is None, f"tobik ended at its start with {p.returncode}")
        check(time.monotonic() < deadline, "the launcher did not block SIGTERM within 10 s")
        time.sleep(0.0002)


# SIGTERM at random moments of the first 10 ms after the launcher's first
# instruction: status 0 every time. Before tobik's handler is set (the
# dynamic loader still at work) the launcher's blocked mask holds the
# signal until the handler takes it. The runs whose signal came before the
# handler, and the times, are reported.
def case_sigterm_early(s):
    s.start_xvfb()
    runs, before, times = 40, 0, []
    for _ in range(runs):
        p = s.start_tobik()
        launcher_started(p)
        time.sleep(random.uniform(0, 0.01))
        caught = sigterm_caught(p.pid)
        p.send_signal(signal.SIGTERM)
        rc, took = ended_in(p, 1)
        check(rc is not None, "tobik still runs 1 s after SIGTERM")
        check(rc == 0, f"SIGTERM early ({'after' if caught else 'before'} the handler was set): "
              f"status {rc}")
        before += not caught
        times.append(took)
    print(f"{runs} runs, all status 0; {before} signals came before tobik's handler was set; "
          f"endings took {min(times) * 1000:.1f} to {max(times) * 1000:.1f} ms")


# The program run is the launcher, which becomes the real program in the
# same process: that one runs with the arguments and the environment as
# given, and with the ending signals no longer blocked.
def case_launcher(s):
    s.start_xvfb()
    arguments = ["-root", "", "two words", "--", "-fps"]
    extra = {"TOBIK_E2E_VALUE": "a=b c", "TOBIK_E2E_EMPTY": ""}
    p = s.start_tobik(arguments=arguments, extra_env=extra)
    s.wait_window(p)
    exe = os.readlink(f"/proc/{p.pid}/exe")
    program = os.path.join(os.path.dirname(os.path.realpath(s.args.tobik)), "libexec/tobik/tobik")
    check(exe == program, f"the process runs {exe}, not {program}")
    with open(f"/proc/{p.pid}/cmdline", "rb") as f:
        argv = [a.decode() for a in f.read().split(b"\0")[:-1]]
    check(argv == [s.args.tobik, *arguments], f"the program's arguments are {argv}")
    with open(f"/proc/{p.pid}/environ", "rb") as f:
        seen = dict(v.decode().partition("=")[::2] for v in f.read().split(b"\0") if v)
    given = dict(s.env, **extra)
    changed = {k: (v, seen.get(k)) for k, v in given.items() if seen.get(k) != v}
    check(not changed, f"variables not passed on (given, seen): {changed}")
    check(set(seen) == set(given), f"variables added: {sorted(set(seen) - set(given))}")
    with open(f"/proc/{p.pid}/status") as f:
        blocked = int(next(line for line in f if line.startswith("SigBlk:")).split()[1], 16)
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT):
        check(not blocked & (1 << (sig - 1)), f"{sig.name} is still blocked: SigBlk {blocked:x}")
    p.send_signal(signal.SIGTERM)
    rc = ended_with(p)
    check(rc == 0, f"SIGTERM gave status {rc}, not 0")


# Another client holds the keyboard and pointer: tobik keeps asking for
# them, and SIGTERM still ends it at once, before and after it shows.
def case_sigterm_grabbed(s):
    s.start_xvfb()
    s.start_host(64, 64)
    s.host_command(s.others[-1], "hold")
    times = []
    for moment in (0.02, 0.1, 0.3, 0.6, None):
        p = s.start_tobik()
        if moment is None:
            s.wait_window(p)
        else:
            time.sleep(moment)
        check_running(p)
        p.send_signal(signal.SIGTERM)
        rc, took = ended_in(p, 1)
        times.append(f"{took * 1000:.1f}")
        check(rc == 0, f"SIGTERM with the grabs held elsewhere: status {rc}")
    print(f"SIGTERM ended tobik in {', '.join(times)} ms")



# Several monitors: the scene on one, every other covered black. Each
# monitor is as large as the single screen of the other cases, so the
# scene's layout and its bare places are theirs; the root is magenta, so a
# pixel of the desktop is a magenta one.
MAGENTA = b"\xff\x00\xff"


def monitor(i):
    """The i-th monitor from the left as (x0, y0, x1, y1)."""
    return (i * W, 0, (i + 1) * W, H)


def as_geometry(rect):
    x0, y0, x1, y1 = rect
    return (x0, y0, x1 - x0, y1 - y0)


def magenta_in(shot, rect):
    """How many pixels of the rectangle are the root's magenta."""
    w, _, data = shot
    x0, y0, x1, y1 = rect
    n = 0
    for y in range(y0, y1):
        row = data[3 * (y * w + x0):3 * (y * w + x1)]
        n += sum(1 for m in re.finditer(re.escape(MAGENTA), row) if m.start() % 3 == 0)
    return n


def black(px):
    return max(px) < 16


def add_monitor(s, i):
    """Monitor i made with xrandr: the first on Xvfb's output, the others
    on none (so that removing one brings back no monitor of the output)."""
    s.tool("xrandr", "--setmonitor", f"m{i}", f"{W}/271x{H}/203+{i * W}+0",
           "screen" if i == 0 else "none")


def start_monitors(s, screens, monitors, with_wm, extra=()):
    """Xvfb `screens` monitors wide (with `extra` arguments), the first
    `monitors` of them made, IceWM if asked, the root magenta."""
    s.start_xvfb(screens * W, H, extra=extra)
    for i in range(monitors):
        add_monitor(s, i)
    if with_wm:
        s.start_wm()
    s.tool("xsetroot", "-solid", "#ff00ff")


def bare(i, dy=0):
    return (i * W + BARE[0], BARE[1] + dy)


def over_cover(i, step=0):
    """A place on monitor i, which tobik covers black."""
    return (i * W + 500, 400 + 10 * step)


def check_covered(s, scene, monitors, what):
    """The scene's window over monitor `scene` and drawn there, every
    other of `monitors` black, and no magenta pixel on any of them."""
    win = s.windows()
    check(len(win) == 1, f"{what}: tobik's windows {win}")
    geometry = s.geometry(win[0])
    check(geometry == as_geometry(monitor(scene)),
          f"{what}: the scene at {geometry}, not over monitor {scene}")
    shot = screenshot(s)
    for i in monitors:
        shown = magenta_in(shot, monitor(i))
        check(shown == 0, f"{what}: {shown} pixels of the desktop show on monitor {i}")
        if i != scene:
            dark = count(shot, monitor(i), black)
            check(dark == W * H, f"{what}: monitor {i} has {W * H - dark} pixels not black")
    check(count(shot, monitor(scene), red) > 3000, f"{what}: no greeting on monitor {scene}")
    return shot


# Two monitors, the pointer on either at the start: the scene on that one,
# the other black, the pointer hidden over it. Movements there count as over
# the bare window (the fourth report, counting the scene's appearance, ends
# tobik), and a key ends it with the pointer there.
def covers_case(s, with_wm):
    start_monitors(s, 2, 2, with_wm)
    for scene, ending in ((0, "moves"), (1, "moves"), (0, "key"), (1, "key")):
        other = 1 - scene
        what = f"scene on monitor {scene}, ending by {ending}"
        s.move(*bare(scene))
        p = s.start_tobik(BIRTHDAY)
        s.wait_window(p)
        check_covered(s, scene, (0, 1), what)
        s.move(*over_cover(other))
        time.sleep(0.2)
        check(hidden(s.cursor()), f"{what}: pointer visible over the black monitor: {s.cursor()}")
        if ending == "key":
            check(still_running(p, 0.3), f"{what}: the second report ended tobik")
            s.xdo("key", "a")
            check(ended_with(p) == 0, f"{what}: key a over the black monitor did not end tobik")
            continue
        check(still_running(p, 0.3), f"{what}: report 2 ended tobik")
        s.move(*over_cover(other, 1))
        check(still_running(p, 0.3), f"{what}: report 3 ended tobik")
        s.move(*over_cover(other, 2))
        rc = ended_with(p)
        check(rc == 0, f"{what}: the fourth report did not end tobik with status 0 (got {rc})")


def case_covers(s):
    covers_case(s, with_wm=False)


def case_covers_wm(s):
    covers_case(s, with_wm=True)


def wait_mapped(s, name):
    deadline = time.monotonic() + 10
    while True:
        check(time.monotonic() < deadline, f"{name} did not map")
        r = subprocess.run(["timeout", "5", "xdotool", "search", "--onlyvisible", "--classname",
                            name], env=s.env, capture_output=True, text=True)
        if r.stdout.split():
            return r.stdout.split()[0]
        time.sleep(0.05)


# A dialog mapped on the black monitor after the start, and raised there,
# is not seen; nor is a notification's override-redirect window. Without
# the Composite extension tobik's windows are on the root and raised again
# over such windows.
def covers_stacking_case(s, with_wm, extra=()):
    start_monitors(s, 2, 2, with_wm, extra)
    s.move(*bare(0))
    p = s.start_tobik(BIRTHDAY)
    s.wait_window(p)
    s.others.append(subprocess.Popen(
        ["xmessage", "-geometry", f"+{W + 200}+200", "-name", "e2emessage",
         "a dialog that opened later " * 3], env=s.env, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL))
    message = wait_mapped(s, "e2emessage")
    for step in ("mapped", "raised"):
        if step == "raised":
            s.xdo("windowraise", message)
        time.sleep(0.5)
        x, y, w, h = s.geometry(message)
        check(x >= W and x + w <= 2 * W, f"the dialog is at {x},{y} {w}x{h}, not on monitor 1")
        shown = count(screenshot(s), (x, y, x + w, y + h), light)
        check(shown < w * h // 50, f"{step}: {shown} light pixels of the dialog ({w}x{h}) show")
        check_covered(s, 0, (0, 1), f"the dialog {step}")
    s.start_host(300, 100, override=True)  # at 0, 0: over the scene
    time.sleep(0.3)
    greys = count(screenshot(s), (0, 0, 300, 100), grey)
    check(greys < 300, f"{greys} pixels of a notification show over tobik")
    s.xdo("key", "a")
    check(ended_with(p) == 0, "key a with the dialog open did not end tobik")


def case_covers_stacking(s):
    covers_stacking_case(s, with_wm=False)


def case_covers_stacking_wm(s):
    covers_stacking_case(s, with_wm=True)


def case_covers_stacking_no_composite(s):
    covers_stacking_case(s, with_wm=False, extra=("-extension", "Composite"))
    check(s.overlay() is None, "the server still has the Composite overlay window")


def start_popup(s, x, y, *mode):
    """A popup of the popup probe at x, y (400x150), once it is mapped."""
    popup = subprocess.Popen([s.args.popup, str(x), str(y), *mode], env=s.env,
                             stdout=subprocess.PIPE, text=True)
    s.others.append(popup)
    check(popup.stdout.readline().strip() == "mapped", f"the popup {mode} did not map")
    return popup


def popup_shown(s, x, y, samples):
    """In how many of `samples` reads of the screen, 5 ms apart, a pixel of
    the popup at x, y shows."""
    out = s.tool(s.args.popup, str(x), str(y), "sample", str(samples))
    m = re.fullmatch(r"shown (\d+) of (\d+)\n", out)
    check(m and int(m.group(2)) == samples, f"the popup probe printed {out!r}")
    return int(m.group(1))


# Popups that raise themselves, every 0.1 s or at once whenever they are
# obscured (as on-screen displays and panels do), over the scene and over
# a cover: none of their pixels shows in any of 300 reads of the screen,
# and tobik restacks nothing meanwhile (no raise war). Then all four at
# once, and a key still ends tobik.
def case_popups(s):
    start_monitors(s, 2, 2, with_wm=False)
    check(s.overlay(), "the server has no Composite overlay window")
    s.move(*bare(0))
    p = s.start_tobik(BIRTHDAY)
    s.wait_window(p)
    places = ((100, "the scene"), (W + 100, "a cover"))
    modes = ((("every", "100"), "raised every 0.1 s"),
             (("obscured",), "raising itself whenever obscured"))
    for x, where in places:
        for mode, kind in modes:
            popup = start_popup(s, x, 100, *mode)
            shown = popup_shown(s, x, 100, 300)
            check(shown == 0, f"a popup {kind} over {where} shows in {shown} of 300 reads")
            n = restacks(s, 1)
            check(n == 0, f"{n} of tobik's windows restacked in 1 s beside a popup {kind} "
                  f"over {where}")
            popup.kill()
            popup.wait()
    for x, _ in places:
        for j, (mode, _) in enumerate(modes):
            start_popup(s, x + 200 * j, 100 + 300 * j, *mode)
    for x, where in places:
        for j, (_, kind) in enumerate(modes):
            shown = popup_shown(s, x + 200 * j, 100 + 300 * j, 100)
            check(shown == 0, f"with four popups, the one {kind} over {where} shows in {shown} "
                  "of 100 reads")
    shot = screenshot(s)
    for i in (0, 1):
        shown = magenta_in(shot, monitor(i))
        check(shown == 0, f"with four popups, {shown} pixels of the desktop show on monitor {i}")
    s.xdo("key", "a")
    check(ended_with(p) == 0, "key a with the popups up did not end tobik")


def start_picom(s):
    """picom, a compositing manager that paints into the overlay window,
    once it has taken the screen; Skip where it is not installed."""
    if not shutil.which("picom"):
        raise Skip("no picom")
    s.others.append(subprocess.Popen(["picom", "--backend", "xrender", "--config", "/dev/null"],
                                     env=s.env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL))
    wait_for("picom's window", lambda: any(n == '"picom"' for _, n in s.children(None)), 5)
    time.sleep(0.3)


# Where tobik's windows are on the root (no Composite, or a compositing
# manager, which paints the overlay window over what is in it, running
# before tobik or started after it), over the scene and over a cover: a popup that keeps drawing below tobik shows in
# none of 300 reads of the screen; one raised every 0.1 s is raised over
# at once and shows in at most a tenth of them; one that raises itself
# whenever it is obscured wins, but tobik's raises are bounded: fewer than
# 300 windows restacked in 1 s (after that war, a window mapped before the
# next tick shows until it).
def popups_on_root_case(s, compositor):
    start_monitors(s, 2, 2, with_wm=False,
                   extra=() if compositor else ("-extension", "Composite"))
    if compositor == "before":
        start_picom(s)
    s.move(*bare(0))
    p = s.start_tobik(BIRTHDAY)
    s.wait_window(p)
    if compositor == "after":
        start_picom(s)
        time.sleep(1.1)  # tobik looks at each tick
        check(not any(name == '"SCRNSAVE:tobik"' for _, name in s.children(s.overlay())),
              "tobik's windows are still in the overlay window under picom")
    time.sleep(0.3)
    check_covered(s, 0, (0, 1), "at the start")
    for x, where in ((100, "the scene"), (W + 100, "a cover")):
        for mode, most in ((("redraws", "20"), 0), (("every", "100"), 30)):
            popup = start_popup(s, x, 100, *mode)
            time.sleep(0.3)  # on the root it shows until tobik has raised its windows over it
            shown = popup_shown(s, x, 100, 300)
            check(shown <= most, f"a popup that {' '.join(mode)} over {where} shows in {shown} "
                  f"of 300 reads, more than {most}")
            popup.kill()
            popup.wait()
        popup = start_popup(s, x, 100, "obscured")
        n = restacks(s, 1)
        check(n < 300, f"{n} windows restacked in 1 s beside a popup raising itself over {where}")
        popup.kill()
        popup.wait()
        time.sleep(1.1)  # its raises at once come back at the next tick
    s.xdo("key", "a")
    check(ended_with(p) == 0, "key a after the popups did not end tobik")


def case_popups_no_composite(s):
    popups_on_root_case(s, compositor=None)


def case_popups_compositor(s):
    popups_on_root_case(s, compositor="before")


def case_popups_compositor_later(s):
    popups_on_root_case(s, compositor="after")


def wait_for(what, test, seconds=1):
    """Polls `test` until it gives something true, for at most `seconds`."""
    deadline = time.monotonic() + seconds
    while True:
        got = test()
        if got:
            return got
        check(time.monotonic() < deadline, f"{what} within {seconds} s")
        time.sleep(0.05)


def unnamed_top_level(s):
    return [t[0] for t in s.top_level() if t[1] == "(has no name)"]


# RandR changes while tobik runs: a third monitor added is covered within
# 1 s; the scene's monitor removed, the scene moves to another within 1 s,
# that monitor's cover goes, and nothing of the monitors left shows the
# desktop. (On Xvfb the removed monitor's pixels are still the root's.)
# The changes count as no movement: the next key still ends tobik.
def covers_randr_case(s, with_wm):
    start_monitors(s, 3, 2, with_wm)
    s.move(*bare(1))
    p = s.start_tobik(BIRTHDAY)
    # Known before the monitors change: a search of the tree while tobik
    # destroys a cover can fail on the window that went.
    scene = s.wait_window(p)
    check_covered(s, 1, (0, 1), "at the start")
    check(magenta_in(screenshot(s), monitor(2)) > W * H // 2,
          "the part of the screen that is no monitor yet shows no desktop")
    if not with_wm:
        check(len(unnamed_top_level(s)) == 1, f"windows at the start: {s.top_level()}")
    add_monitor(s, 2)
    wait_for("the third monitor covered", lambda: magenta_in(screenshot(s), monitor(2)) == 0)
    check_covered(s, 1, (0, 1, 2), "with the third monitor")
    s.tool("xrandr", "--delmonitor", "m1")
    wait_for("the scene moved", lambda: s.geometry(scene) != as_geometry(monitor(1)))
    moved_to = next((i for i in (0, 2) if s.geometry(scene) == as_geometry(monitor(i))), None)
    check(moved_to is not None, f"the scene moved to {s.geometry(scene)}, onto no monitor")
    time.sleep(0.3)
    check_covered(s, moved_to, (0, 2), f"the scene's monitor removed, the scene on {moved_to}")
    if not with_wm:
        covers = unnamed_top_level(s)
        check(len(covers) == 1 and s.geometry(covers[0]) == as_geometry(monitor(2 - moved_to)),
              f"covers left: {[s.geometry(c) for c in covers]}")
    check(still_running(p, 0.3), "tobik ended after the changes")
    s.xdo("key", "a")
    check(ended_with(p) == 0, "key a after the changes did not end tobik")


def case_covers_randr(s):
    covers_randr_case(s, with_wm=False)


def case_covers_randr_wm(s):
    covers_randr_case(s, with_wm=True)


def restacks(s, seconds):
    """How many of tobik's windows' siblings (in the overlay window, else on
    the root) were configured, restacked among them, in `seconds`, by xev."""
    where = ["-id", s.overlay()] if s.overlay() else ["-root"]
    r = subprocess.run(["timeout", str(seconds), "stdbuf", "-oL", "xev", *where, "-event",
                        "substructure"], env=s.env, capture_output=True, text=True)
    return r.stdout.count("ConfigureNotify event")


# Two tobiks on two monitors: the second's scene and cover go over the
# first's, and neither raises itself over the other again (each an
# override-redirect window over a whole monitor of the other's); a key ends
# the first, the next key the second.
def case_covers_two_instances(s):
    start_monitors(s, 2, 2, with_wm=False)
    s.move(*bare(0))
    first = s.start_tobik()
    s.wait_window(first)
    second = s.start_tobik()
    s.wait_window(second, count=2)
    time.sleep(0.5)
    tops = s.top_level()
    check(len(tops) == 4 and tops[0][1] == '"SCRNSAVE:tobik"' and tops[2][1] == tops[0][1],
          f"windows from the top: {tops}")
    n = restacks(s, 2)
    check(n == 0, f"{n} windows restacked in 2 s: the two fight over the top")
    check(s.top_level() == tops, f"the stack changed: {s.top_level()}, was {tops}")
    s.xdo("key", "a")
    check(ended_with(first) == 0, "the first key did not end the first tobik")
    time.sleep(0.7)  # the second takes the keyboard at its next tick
    s.xdo("key", "a")
    check(ended_with(second) == 0, "the second key did not end the second tobik")

XORG_CONF = os.path.join(os.path.dirname(os.path.abspath(__file__)), "xorg-two-heads.conf")


def start_xorg_dummy(s):
    """Xorg with the dummy driver on a display of its own (tests/x11/
    xorg-two-heads.conf); Skip where it is not installed or cannot start
    (it needs root)."""
    if not shutil.which("Xorg"):
        raise Skip("no Xorg")
    if not any(os.path.exists(f"{d}/xorg/modules/drivers/dummy_drv.so")
               for d in ("/usr/lib", "/usr/lib64", "/usr/lib/x86_64-linux-gnu")):
        raise Skip("no dummy video driver (xserver-xorg-video-dummy)")
    s.tmp = s.tmp or tempfile.mkdtemp(prefix="tobik-e2e-")
    read, write = os.pipe()
    s.xvfb = subprocess.Popen(
        ["Xorg", "-config", XORG_CONF, "-noreset", "-nolisten", "tcp", "-novtswitch",
         "-logfile", os.path.join(s.tmp, "Xorg.log"), "-displayfd", str(write)],
        pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    os.close(write)
    try:
        s.env["DISPLAY"] = read_display(read, 20)
    except Failure:
        s.xvfb.kill()
        _, err = s.xvfb.communicate(timeout=5)
        s.xvfb = None
        lines = err.decode(errors="replace").strip().splitlines()
        raise Skip(f"Xorg with the dummy driver did not start: {lines[-1] if lines else '?'}")


# Xorg's dummy driver with two real heads (RandR outputs and CRTCs, not
# monitors made by hand), the scene on the right one: the left covered;
# the scene's head turned off (the screen shrinks to the left head), the
# scene moves to the left head; turned on again, the right head is covered
# within 1 s. No change counted as movement: reports over the black head
# after them are the second, third and fourth.
def case_covers_xorg(s):
    start_xorg_dummy(s)
    s.tool("xrandr", "--addmode", "DUMMY1", f"{W}x{H}")
    right_on = ("xrandr", "--output", "DUMMY1", "--mode", f"{W}x{H}", "--right-of", "DUMMY0")
    s.tool(*right_on)
    s.tool("xsetroot", "-solid", "#ff00ff")
    s.move(*bare(1))
    p = s.start_tobik(BIRTHDAY)
    scene = s.wait_window(p)  # known before a cover can go during a search
    check_covered(s, 1, (0, 1), "two heads")
    s.tool("xrandr", "--output", "DUMMY1", "--off")
    wait_for("the scene moved to the left head",
             lambda: s.geometry(scene) == as_geometry(monitor(0)))
    time.sleep(0.3)
    check_covered(s, 0, (0,), "the right head off")
    s.tool(*right_on)
    wait_for("the right head covered again", lambda: s.root_size() == (2 * W, H)
             and magenta_in(screenshot(s), monitor(1)) == 0)
    check_covered(s, 0, (0, 1), "the right head on again")
    reports_two_to_four(s, p, [over_cover(1, step) for step in (0, 1, 2)],
                        ": a head's change counted")

# The screen goes from the desktop straight to black, then the scene: read
# whole with the server grabbed after each burst of drawing
# (start_probe.c), every reading is either the untouched magenta desktop
# (before tobik's window maps; inside the Composite overlay window its map
# is not seen from the root) or has no pixel of the desktop, and the first
# of those is all black. A loaded machine may let tobik reach its scene
# before the first reading after the map: up to three starts.
def case_start_order(s):
    s.start_xvfb()
    s.tool("xsetroot", "-solid", "#ff00ff")
    s.move(*BARE)
    day = ["env", f"LD_PRELOAD={s.args.faketime}", f"FAKETIME={BIRTHDAY}", "NO_FAKE_STAT=1"]
    black_first = False
    for attempt in range(3):
        r = subprocess.run(["timeout", "20", s.args.start_probe, "ff00ff", "2000", *day,
                            s.args.tobik], env=s.env, capture_output=True, text=True)
        check(r.returncode == 0, f"start_probe failed: {r.stderr.strip()}")
        readings = [tuple(float(v) for v in line.split()) for line in r.stdout.splitlines()]
        covered = [i for i, (_, desktop, _) in enumerate(readings) if desktop == 0]
        check(covered, f"the screen was never covered: {readings}")
        for ms, desktop, lit in readings[:covered[0]]:
            check(desktop == W * H and lit == 0, f"the desktop partly covered: {readings}")
        for ms, desktop, lit in readings[covered[0]:]:
            check(desktop == 0, f"{desktop:.0f} pixels of the desktop after it was covered: "
                  f"{readings}")
        check(readings[-1][2] > 2000, f"no scene drawn: {readings}")
        if readings[covered[0]][2] == 0:
            black_first = True
            break
        time.sleep(0.3)
    check(black_first, f"the scene was drawn with the map, not after it: {readings}")


CASES = {name[5:]: fn for name, fn in globals().items() if name.startswith("case_")}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("case", choices=sorted(CASES))
    ap.add_argument("--tobik", required=True)
    ap.add_argument("--probe", required=True)
    ap.add_argument("--host", required=True)
    ap.add_argument("--idle", required=True)
    ap.add_argument("--popup", required=True)
    ap.add_argument("--start-probe", required=True)
    ap.add_argument("--faketime", required=True)
    ap.add_argument("--stub-xcb-cursor", required=True,
                    help="a libxcb-cursor.so.0 without the library's functions, alone in its folder")
    ap.add_argument("--sanitized", action="store_true", help="tobik runs under ASan")
    args = ap.parse_args()
    s = Session(args)
    try:
        return run_case(args.case, CASES[args.case], s)
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
