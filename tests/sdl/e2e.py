#!/usr/bin/python3
"""End-to-end checks of the real tobik binary under its own Xvfb, driven
with xdotool. One case per run: e2e.py CASE --tobik PATH --probe PATH
--faketime LIB. Each run starts its own X server on a free display, so
runs can go in parallel."""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

W, H = 1024, 768
# A listed day: dayComment never calls comment, so backPic stays the hot
# zone at its design rectangle (pixels 344..440 x 272..384) and Label2
# shows the birthday caption over the lower half.
BIRTHDAY = "@2027-07-10 12:00:00"
HOT_ZONE = (390, 320)
# Bare window surface for the first seconds: the character starts at the
# top-left, Label1 at y 536, Label2 below y 384.
BARE = (1000, 50)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Session:
    def __init__(self, args):
        self.args = args
        self.xvfb = None
        self.tobiks = []
        self.others = []  # window manager, helper clients
        self.tmp = None
        self.env = dict(os.environ)
        self.env.pop("WAYLAND_DISPLAY", None)

    def start_xvfb(self, w=W, h=H):
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-noreset", "-nolisten", "tcp",
             "-screen", "0", f"{w}x{h}x24"],
            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        with os.fdopen(read, "rb") as f:
            while not number.endswith(b"\n"):
                chunk = f.read(1)
                check(chunk, "Xvfb did not report its display")
                number += chunk
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def tool(self, *cmd, check_rc=True):
        r = subprocess.run(["timeout", "5", *cmd], env=self.env, capture_output=True, text=True)
        if check_rc:
            check(r.returncode == 0, f"{cmd[0]} failed: {r.stderr.strip()}")
        return r.stdout

    def xdo(self, *args):
        return self.tool("xdotool", *args)

    def start_tobik(self, date=None, arguments=()):
        env = dict(self.env)
        if date:
            env["LD_PRELOAD"] = self.args.faketime
            env["FAKETIME"] = date
        p = subprocess.Popen([self.args.tobik, *arguments], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
        self.tobiks.append(p)
        return p

    def wait_window(self, p):
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            check(p.poll() is None, f"tobik ended early with {p.returncode}")
            r = subprocess.run(["timeout", "5", "xdotool", "search", "--onlyvisible", "--name",
                                "^SCRNSAVE:tobik$"], env=self.env, capture_output=True, text=True)
            if r.returncode == 0 and r.stdout.split():
                time.sleep(0.3)  # let the first frame and the appearance motion through
                return r.stdout.split()[0]
            time.sleep(0.05)
        raise Failure("tobik's window did not appear")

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
        if self.tmp:
            shutil.rmtree(self.tmp, ignore_errors=True)
        if self.xvfb and self.xvfb.poll() is None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(5)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()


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
    state = s.tool("xprop", "-id", win, "_NET_WM_STATE")
    check("_NET_WM_STATE_SKIP_TASKBAR" in state, f"no skip-taskbar state: {state!r}")


def case_pointer(s):
    s.start_xvfb()
    s.move(*BARE)
    p = s.start_tobik(BIRTHDAY)
    s.wait_window(p)
    check(s.cursor() == (32, 32, 0), f"pointer visible over the bare window: {s.cursor()}")
    s.move(*HOT_ZONE)
    time.sleep(0.2)
    w, h, opaque = s.cursor()
    check(opaque > 0, f"no visible arrow over the hot zone: {(w, h, opaque)}")
    s.move(BARE[0], BARE[1] + 20)
    time.sleep(0.2)
    check(s.cursor() == (32, 32, 0), f"pointer visible again over the window: {s.cursor()}")
    check(p.poll() is None, "three reports ended it")


ENDING_KEYS = ["a", "7", "space", "Return", "KP_Enter", "Escape", "BackSpace", "Tab"]
SILENT_KEYS = ["Shift_L", "Control_L", "Alt_L", "Left", "F1"]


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


# The pointer rests on the bare window when the window maps: SDL reports one
# motion for it, which counts as the first of the four.
def case_mouse(s):
    s.start_xvfb()
    s.move(*BARE)
    p = s.start_tobik(BIRTHDAY)
    s.wait_window(p)
    for step in (1, 2):
        s.move(BARE[0], BARE[1] + 10 * step)
        check(still_running(p, 0.3), f"report {step + 1} ended tobik")
    s.move(BARE[0], BARE[1] + 30)
    rc = ended_with(p)
    check(rc == 0, f"the fourth report did not end tobik with status 0 (got {rc})")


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
    r = subprocess.run(["timeout", "5", "xdotool", "search", "--name", "^SCRNSAVE:tobik$"],
                       env=s.env, capture_output=True, text=True)
    check(not r.stdout.split(), "a window was left behind")


def case_display_lost(s):
    s.start_xvfb()
    p = s.start_tobik()
    s.wait_window(p)
    s.xvfb.kill()
    s.xvfb.wait()
    rc = ended_with(p)
    check(rc is not None, "tobik still runs after its display went away")
    check(rc >= 0, f"tobik died of signal {-rc}")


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


# Under a window manager the window is made full screen by it: over the
# task bar, with no button on it, with the keyboard focus.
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
    state = s.tool("xprop", "-id", win, "_NET_WM_STATE")
    for atom in ("_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_SKIP_TASKBAR"):
        check(atom in state, f"no {atom}: {state!r}")
    check(s.task_buttons(pane) == 0, "tobik has a task-bar button")
    shown, total = panel_left(screenshot(s), before, panel)
    check(shown < total // 50, f"{shown} of the task bar's {total} pixels still show")
    focus = s.xdo("getwindowfocus").strip()
    check(focus == win, f"the keyboard focus is on {focus}, not on tobik's window {win}")
    time.sleep(2)
    check(p.poll() is None, "tobik ended by itself")
    s.xdo("key", "a")
    rc = ended_with(p)
    check(rc == 0, f"key a under the window manager: status {rc}, not 0")


BIG, SMALL = (1920, 1080), (1024, 768)


# Xvfb's RandR output takes any mode it is given, up to the size the server
# started with: start big, add the small mode, switch down and back.
def resize_case(s, with_wm):
    s.start_xvfb(*BIG)
    if with_wm:
        s.start_wm()
    s.tool("xrandr", "--newmode", "small", "0", str(SMALL[0]), "0", "0", "0", str(SMALL[1]),
           "0", "0", "0")
    s.tool("xrandr", "--addmode", "screen", "small")
    p = s.start_tobik()
    win = s.wait_window(p)
    check(s.geometry(win) == (0, 0, *BIG), f"window at {s.geometry(win)} on the big screen")
    for size in (SMALL, BIG):
        s.tool("xrandr", "--output", "screen", "--mode", "small" if size == SMALL else
               f"{BIG[0]}x{BIG[1]}", "--fb", f"{size[0]}x{size[1]}")
        check(s.root_size() == size, f"xrandr did not make the screen {size}")
        # Under the window manager the window leaves full screen for a moment
        # to take the new size: wait for both.
        deadline = time.monotonic() + 1.5
        while True:
            check(p.poll() is None, f"tobik ended with {p.returncode} after the screen changed")
            geometry = s.geometry(win)
            state = s.tool("xprop", "-id", win, "_NET_WM_STATE") if with_wm else ""
            if geometry == (0, 0, *size) and (not with_wm or "_NET_WM_STATE_FULLSCREEN" in state):
                break
            check(time.monotonic() < deadline,
                  f"after the screen became {size}: window at {geometry}, state {state!r}")
            time.sleep(0.05)
        check(still_running(p, 0.5), "tobik ended after the screen changed")
    s.xdo("key", "a")
    rc = ended_with(p)
    check(rc == 0, f"key a after the screen changed: status {rc}, not 0")


def case_screen_resize(s):
    resize_case(s, with_wm=False)


def case_screen_resize_wm(s):
    resize_case(s, with_wm=True)


CASES = {name[5:]: fn for name, fn in globals().items() if name.startswith("case_")}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("case", choices=sorted(CASES))
    ap.add_argument("--tobik", required=True)
    ap.add_argument("--probe", required=True)
    ap.add_argument("--faketime", required=True)
    args = ap.parse_args()
    s = Session(args)
    try:
        CASES[args.case](s)
    except Failure as e:
        print(f"FAIL {args.case}: {e}", file=sys.stderr)
        return 1
    finally:
        s.close()
    print(f"ok {args.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
