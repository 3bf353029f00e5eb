#!/usr/bin/python3
"""The installed tobik under the idle hosts and screen savers of the
README, each on a display of its own.

hosts_e2e.py CASE --build DIR --assets DIR

xautolock     `xautolock -locknow` starts it, a key ends it;
swayidle      `swayidle -w timeout 1 tobik` in a headless sway starts it,
              a key ends it with 0, and one copy runs however often the
              timeout fires;
kwin          the same in KDE Plasma's compositor, KWin, on two virtual
              outputs with a wallpaper: tobik covers both, its drawing on
              one, and a key (KWin's fake input) ends it with 0;
xscreensaver  on the `programs:` line of ~/.xscreensaver,
              `xscreensaver-command -activate` shows its drawing; a key makes
              xscreensaver end it, and it exits with 0;
xsecurelock   with XSECURELOCK_SAVER, its drawing shows under the lock; when
              the lock ends it ends with 0;
mate          the package installed with apt (root only, else skipped) and
              mate-screensaver given tobik's desktop entry as its one theme:
              `mate-screensaver-command --activate` shows its drawing, a key
              makes mate-screensaver end it, it exits with 0, and nothing of
              it or of the session is left running.

sway and xscreensaver refuse to run as root: as root they run as `nobody`
(and so does tobik under them) in a folder that user may use; so does
mate-screensaver and KWin. Exit status 77 (skipped) only where sway cannot
start, kwin_wayland is not installed or, for mate, where this does not run
as root."""

import argparse
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import time

from common import (PROGRAM, Skip, User, Xvfb, check, end_groups, find_drawing, install_tree,
                    load_art, parse_ppm, processes_of, read_status, remove, run, scratch,
                    system_package, wait_drawing, run_case, wait_for, write_status_wrapper)


class Case:
    def __init__(self, args):
        self.args = args
        self.art = load_art(args.assets)
        self.dir = scratch("tobik-hosts-")
        self.prefix = install_tree(args.build, os.path.join(self.dir, "root"))
        self.binary = os.path.join(self.prefix, "bin/tobik")
        self.link = os.path.join(self.prefix, "libexec/xscreensaver/tobik")
        self.program = os.path.join(self.prefix, PROGRAM)
        self.user = User()
        self.home = os.path.join(self.dir, "home")
        os.mkdir(self.home, 0o700)
        self.user.own(self.home)
        self.procs = []
        self.screen = None

    def spawn(self, cmd, env, log_name):
        log = open(os.path.join(self.dir, log_name), "w")
        # `timeout` ends it even if this script is killed; its own group
        # lets the clean-up end whatever it started.
        p = subprocess.Popen(["timeout", "-k", "2", "110", *cmd], env=env, stdout=log,
                             stderr=subprocess.STDOUT, start_new_session=True)
        self.procs.append((p, log))
        return p

    def log(self, name):
        try:
            with open(os.path.join(self.dir, name)) as f:
                return f.read()[-3000:]
        except FileNotFoundError:
            return ""

    def start_wm(self):
        """IceWM, as a desktop has a window manager: a program that opens a
        window of its own rather than drawing into the host's window ends
        up below the host's window there, and shows nothing."""
        config = os.path.join(self.dir, "icewm")
        os.mkdir(config)
        with open(os.path.join(config, "preferences"), "w") as f:
            f.write("TaskBarShowClock=0\nTaskBarShowCPUStatus=0\nTaskBarShowMEMStatus=0\n"
                    "TaskBarShowNetStatus=0\nTaskBarShowMailboxStatus=0\n")
        env = dict(self.screen.env, ICEWM_PRIVCFG=config)
        wm = self.spawn(["icewm"], env, "icewm.log")

        def running():
            check(wm.poll() is None, "icewm ended:\n" + self.log("icewm.log"))
            out = run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, seconds=5,
                      check_rc=False).stdout
            return "window id" in out

        wait_for(running, 10, "icewm did not take the screen:\n" + self.log("icewm.log"))

    def no_own_window(self, pid):
        """A hosted tobik opens no window: none carries its pid or its title."""
        for how in (["--pid", str(pid)], ["--name", "^SCRNSAVE:tobik$"]):
            found = run(["xdotool", "search", *how], env=self.screen.env, seconds=5,
                        check_rc=False).stdout.split()
            check(not found, f"tobik opened a window of its own ({' '.join(how)}): {found}")

    def running(self):
        """tobik's pids: the launcher's, or the real program's it became."""
        return processes_of(self.binary, self.program)

    def one_tobik(self, seconds=10):
        """The one running tobik, waited for."""
        pids = wait_for(lambda: self.running(), seconds, "tobik did not start")
        check(len(pids) == 1, f"{len(pids)} copies of tobik run: {pids}")
        return pids[0]

    def gone(self, pid=None, seconds=5):
        """No tobik runs, or with `pid` that one no longer does: a host may
        start the next copy as soon as it has ended."""
        wait_for(lambda: (pid not in self.running()) if pid else not self.running(), seconds,
                 lambda: f"tobik {pid or ''} still runs {seconds} s later: {self.running()}")

    def close(self):
        end_groups([p for p, _ in self.procs])
        for _, log in self.procs:
            log.close()
        for pid in self.running():
            os.kill(pid, signal.SIGKILL)
        if self.screen:
            self.screen.close()
        remove(self.dir)


def environ_of(pid):
    with open(f"/proc/{pid}/environ", "rb") as f:
        return dict(item.split(b"=", 1) for item in f.read().split(b"\0") if b"=" in item)


def ancestors(pid):
    chain = []
    while pid > 1:
        with open(f"/proc/{pid}/stat") as f:
            pid = int(f.read().rsplit(")", 1)[1].split()[1])
        chain.append(pid)
    return chain


def case_xautolock(c):
    c.screen = Xvfb()
    env = c.screen.env
    xautolock = c.spawn(["xautolock", "-time", "1", "-locker", c.binary], env, "xautolock.log")

    def lock_now():
        # -locknow fails until the running xautolock has set itself up, and
        # may still be dropped then: xautolock ignores it while it counts
        # its last locker as running, until it has reaped it. So it is
        # sent again each second until tobik runs; a locker running is
        # never started twice.
        run(["xautolock", "-locknow"], env=env, seconds=5, check_rc=False)
        end = time.monotonic() + 1
        while time.monotonic() < end:
            if c.running():
                return True
            time.sleep(0.05)
        return False

    for round_ in (1, 2):
        wait_for(lock_now, 15, f"round {round_}: xautolock -locknow started no tobik")
        pid = c.one_tobik()
        check(xautolock.pid in ancestors(pid), "tobik was not started by xautolock")
        seen, _ = wait_drawing(c.screen, c.art)
        check(seen, f"round {round_}: tobik drew nothing")
        print(f"round {round_}: {seen}")
        c.screen.key("a")
        c.gone()
        check(xautolock.poll() is None, "xautolock ended with tobik")


SWAY_W, SWAY_H = 1280, 720


def case_swayidle(c):
    runtime = os.path.join(c.dir, "run")
    os.mkdir(runtime, 0o700)
    c.user.own(runtime)
    config = os.path.join(c.dir, "sway.config")
    with open(config, "w") as f:
        f.write(f"output HEADLESS-1 resolution {SWAY_W}x{SWAY_H}\nxwayland disable\n")
    env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": c.home, "XDG_RUNTIME_DIR": runtime,
           "LANG": "C.UTF-8"}
    sway = c.spawn(c.user.cmd("sway", "-c", config),
                   dict(env, WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman"),
                   "sway.log")
    deadline = time.monotonic() + 10
    while True:
        if sway.poll() is not None:
            raise Skip(f"sway ended at start with {sway.returncode}:\n{c.log('sway.log')}")
        names = os.listdir(runtime)
        display = [n for n in names if n.startswith("wayland-") and "." not in n]
        ipc = [n for n in names if n.startswith("sway-ipc.")]
        if display and ipc:
            break
        if time.monotonic() > deadline:
            raise Skip("sway made no Wayland socket within 10 s:\n" + c.log("sway.log"))
        time.sleep(0.05)
    client = dict(env, WAYLAND_DISPLAY=display[0], SWAYSOCK=os.path.join(runtime, ipc[0]))

    def tool(*cmd, text=True):
        return run(c.user.cmd(*cmd), env=client, seconds=10, text=text).stdout

    def drawing():
        return find_drawing(parse_ppm(tool("grim", "-t", "ppm", "-", text=False)), c.art)

    status = os.path.join(c.home, "status")
    wrapper = os.path.join(c.dir, "tobik-status")
    write_status_wrapper(wrapper, c.binary, status)
    idle = c.spawn(c.user.cmd("swayidle", "-w", "timeout", "1", wrapper), client, "swayidle.log")
    first = c.one_tobik()
    check(idle.pid in ancestors(first), "tobik was not started by swayidle")
    seen = wait_for(drawing, 10, "tobik drew nothing on sway's output")
    print("started:", seen)
    # Moving the pointer is activity for sway, and a second later the seat is
    # idle again and the timeout fires anew; two moves (and the one that tobik
    # may see when its window appears) leave tobik running. swayidle, waiting
    # for the running tobik, starts no second copy.
    for move in range(2):
        tool("swaymsg", "seat", "-", "cursor", "move", "3", "3")
        time.sleep(1.5)
        check(c.running() == [first],
              f"after pointer move {move + 1}: tobik copies {c.running()}, not [{first}]")
    # A pause lets tobik bind wtype's new keyboard before the key comes.
    tool("wtype", "-s", "1000", "a")
    # swayidle may start the next copy at once: it reads the seat's idle
    # and active states that came while it waited for this copy.
    c.gone(first)
    rc = read_status(status)
    check(rc == 0, f"tobik ended with {rc} on the key")
    os.remove(status)
    check(idle.poll() is None, f"swayidle ended: {c.log('swayidle.log')}")
    # Idle again: swayidle starts the next copy.
    second = c.one_tobik()
    check(second != first, "the same tobik still runs")
    print("started again after the key")


# KDE Plasma's compositor on virtual outputs: no GPU needed.
KWIN_OUTPUTS = ("Virtual-0", "Virtual-1")
KWIN_W, KWIN_H = 1280, 720
DESKTOP = "#3366cc"  # swaybg's wallpaper on every output
KEY_A = 30  # the Linux input code

# The session: the bus's address for the screenshots, then KWin itself.
# KWin lets only clients named in desktop entries use its fake input and
# screenshots; these two switches let in the test's own.
KWIN_SESSION = """#!/bin/sh
bus="$XDG_RUNTIME_DIR/bus"
echo "$DBUS_SESSION_BUS_ADDRESS" > "$bus.tmp" && mv "$bus.tmp" "$bus"
export KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1
exec "$1" --virtual --width {w} --height {h} --output-count {n} --socket wayland-kde \
    --no-lockscreen --no-global-shortcuts
"""

# One output as KWin shows it, through its screenshot interface on the
# session bus, written to stdout as a binary PPM.
KWIN_SCREENSHOT = """import dbus, os, sys, threading
kwin = dbus.Interface(dbus.SessionBus().get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2"),
                      "org.kde.KWin.ScreenShot2")
read, write = os.pipe()
chunks = []
drain = threading.Thread(target=lambda: chunks.extend(iter(lambda: os.read(read, 1 << 20), b"")),
                         daemon=True)
drain.start()
try:
    info = kwin.CaptureScreen(sys.argv[1], {}, dbus.types.UnixFd(write))
finally:
    os.close(write)
drain.join()
w, h, stride = int(info["width"]), int(info["height"]), int(info["stride"])
if info["type"] != "raw" or int(info["format"]) not in (4, 5, 6):  # QImage's 32-bit ARGB
    sys.exit("not 32-bit pixels: " + repr(dict(info)))
data = b"".join(chunks)
bgra = b"".join(data[y * stride:y * stride + w * 4] for y in range(h))
rgb = bytearray(w * h * 3)
rgb[0::3], rgb[1::3], rgb[2::3] = bgra[2::4], bgra[1::4], bgra[0::4]
sys.stdout.buffer.write(b"P6 %d %d 255\\n" % (w, h) + rgb)
"""


def case_kwin(c):
    """KDE Plasma on Wayland: swayidle on KWin's idle protocols starts tobik,
    which covers both outputs over the wallpaper, and a key ends it with 0."""
    runtime = os.path.join(c.dir, "run")
    os.mkdir(runtime, 0o700)
    c.user.own(runtime)
    # Debian's binary carries a file capability that a container refuses to
    # grant; a copy carries none.
    kwin = os.path.join(c.dir, "kwin_wayland")
    shutil.copyfile(shutil.which("kwin_wayland"), kwin)
    fake_key = os.path.join(c.dir, "fake_key")
    shutil.copyfile(c.args.fake_key, fake_key)
    session = os.path.join(c.dir, "session.sh")
    shot = os.path.join(c.dir, "screenshot.py")
    with open(session, "w") as f:
        f.write(KWIN_SESSION.format(w=KWIN_W, h=KWIN_H, n=len(KWIN_OUTPUTS)))
    with open(shot, "w") as f:
        f.write(KWIN_SCREENSHOT)
    for path in (kwin, fake_key, session):
        os.chmod(path, 0o755)
    env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": c.home, "XDG_RUNTIME_DIR": runtime,
           "LANG": "C.UTF-8"}
    compositor = c.spawn(c.user.cmd("dbus-run-session", "--", session, kwin), env, "kwin.log")
    bus = os.path.join(runtime, "bus")
    wait_for(lambda: compositor.poll() is not None or
             (os.path.exists(bus) and os.path.exists(os.path.join(runtime, "wayland-kde"))), 15,
             "KWin made no Wayland socket within 15 s:\n" + c.log("kwin.log"))
    check(compositor.poll() is None, "KWin ended at start:\n" + c.log("kwin.log"))
    with open(bus) as f:
        client = dict(env, WAYLAND_DISPLAY="wayland-kde", DBUS_SESSION_BUS_ADDRESS=f.read().strip())

    def screenshot(output, must=True):
        r = run(c.user.cmd("/usr/bin/python3", shot, output), env=client, seconds=10, text=False,
                check_rc=False)
        check(r.returncode == 0 or not must, f"no screenshot of {output}: {r.stderr.decode()[-2000:]}")
        return parse_ppm(r.stdout) if r.returncode == 0 else None

    def shots():
        return {output: screenshot(output) for output in KWIN_OUTPUTS}

    desktop = re.compile(re.escape(bytes.fromhex(DESKTOP[1:])))

    def desktop_pixels(image):
        return sum(1 for m in desktop.finditer(image[2]) if m.start() % 3 == 0)

    # KWin takes its name on the bus after it made the socket.
    wait_for(lambda: screenshot(KWIN_OUTPUTS[0], must=False), 15,
             "KWin takes no screenshot:\n" + c.log("kwin.log"))
    c.spawn(c.user.cmd("swaybg", "-c", DESKTOP), client, "swaybg.log")

    def wallpaper_everywhere():
        wallpaper = bytes.fromhex(DESKTOP[1:]) * (KWIN_W * KWIN_H)
        return all(image[2] == wallpaper for image in shots().values())

    wait_for(wallpaper_everywhere, 15, "the wallpaper does not fill both outputs:\n" +
             c.log("swaybg.log") + c.log("kwin.log"))
    for output, (w, h, _) in shots().items():
        check((w, h) == (KWIN_W, KWIN_H), f"{output} is {w}x{h}")

    status = os.path.join(c.home, "status")
    wrapper = os.path.join(c.dir, "tobik-status")
    write_status_wrapper(wrapper, c.binary, status)
    # Its protocol log says which idle protocol it uses; tobik runs without.
    idle = c.spawn(c.user.cmd("swayidle", "-w", "timeout", "2", f"env -u WAYLAND_DEBUG {wrapper}"),
                   dict(client, WAYLAND_DEBUG="1"), "swayidle.log")
    first = c.one_tobik(seconds=15)
    check(idle.pid in ancestors(first), "tobik was not started by swayidle")
    with open(os.path.join(c.dir, "swayidle.log")) as f:
        used = set(re.findall(r"-> (ext_idle_notifier_v1|org_kde_kwin_idle)@\d+\.get_idle_", f.read()))
    check(used, "swayidle's log shows no idle protocol asked:\n" + c.log("swayidle.log"))
    print("swayidle watches the idle time through", ", ".join(sorted(used)))

    # Each output shows no wallpaper: the drawing on one, the others black
    # all over.
    deadline = time.monotonic() + 15
    while True:
        seen = shots()
        drawn = {output: find_drawing(image, c.art) for output, image in seen.items()}
        scenes = [output for output, what in drawn.items() if what]
        wallpaper = {output: desktop_pixels(image) for output, image in seen.items()}
        black = all(image[2] == bytes(len(image[2])) for output, image in seen.items()
                    if output not in scenes)
        if len(scenes) == 1 and not any(wallpaper.values()) and black:
            break
        check(time.monotonic() < deadline, f"the outputs are not covered within 15 s: the drawing "
              f"on {scenes}, wallpaper pixels {wallpaper}, the others black: {black}")
        time.sleep(0.2)
    print(f"the drawing on {scenes[0]} ({drawn[scenes[0]]}), the other output black")
    run(c.user.cmd(fake_key, str(KEY_A), "500"), env=client, seconds=10)
    c.gone(first)
    rc = read_status(status)
    check(rc == 0, f"tobik ended with {rc} on the key")
    os.remove(status)
    check(idle.poll() is None, f"swayidle ended: {c.log('swayidle.log')}")
    second = c.one_tobik(seconds=15)
    check(second != first, "the same tobik still runs")
    print("started again after the key")


def write_xscreensaver_settings(home, program):
    with open(os.path.join(home, ".xscreensaver"), "w") as f:
        f.write(
            "mode: one\n"
            "selected: 0\n"
            "timeout: 0:30:00\n"
            "lock: False\n"
            "splash: False\n"
            "fade: False\n"
            "unfade: False\n"
            "dpmsEnabled: False\n"
            "grabDesktopImages: False\n"
            "grabVideoFrames: False\n"
            "chooseRandomImages: False\n"
            "programs:\t\t\t\t\t\t\t\t\\\n"
            f"\t\t\t\t{program}\t\t\t\t\\n\\\n"
            "\n")


def case_xscreensaver(c):
    c.screen = Xvfb()
    c.start_wm()
    status = os.path.join(c.home, "status")
    # The wrapper runs the link in xscreensaver's folder and records how
    # tobik ended, which xscreensaver does not say.
    wrapper = os.path.join(c.dir, "tobik-status")
    write_status_wrapper(wrapper, c.link, status)
    write_xscreensaver_settings(c.home, wrapper)
    c.user.own(os.path.join(c.home, ".xscreensaver"))
    env = dict(c.screen.env, HOME=c.home)
    saver = c.spawn(c.user.cmd("xscreensaver", "-no-splash", "-verbose"), env, "xscreensaver.log")

    def command(*what):
        return run(c.user.cmd("xscreensaver-command", *what), env=env, seconds=5, check_rc=False)

    wait_for(lambda: command("-version").returncode == 0, 10,
             "xscreensaver did not answer:\n" + c.log("xscreensaver.log"))
    r = command("-activate")
    check(r.returncode == 0, f"xscreensaver-command -activate: {r.stderr!r}")
    pid = c.one_tobik()
    check(saver.pid in ancestors(pid), "tobik was not started by xscreensaver")
    window = environ_of(pid).get(b"XSCREENSAVER_WINDOW", b"")
    check(window.startswith(b"0x"), f"XSCREENSAVER_WINDOW is {window!r}, not hexadecimal")
    seen, _ = wait_drawing(c.screen, c.art)
    check(seen, "xscreensaver shows nothing of tobik's drawing:\n" + c.log("xscreensaver.log"))
    print(seen)
    c.no_own_window(pid)
    # xscreensaver takes no notice of input in its first moments after it
    # blanks the screen: the key is pressed again until it is noticed.
    deadline = time.monotonic() + 10
    while c.running():
        check(time.monotonic() < deadline, "tobik still runs 10 s after the first key:\n" +
              c.log("xscreensaver.log"))
        c.screen.key("a")
        time.sleep(0.5)
    rc = read_status(status)
    check(rc == 0, f"tobik ended with {rc} when xscreensaver ended it")
    check(saver.poll() is None, "xscreensaver ended")


def case_xsecurelock(c):
    c.screen = Xvfb()
    c.start_wm()
    status = os.path.join(c.home, "status")
    wrapper = os.path.join(c.dir, "tobik-status")
    write_status_wrapper(wrapper, c.binary, status)
    # Without a compositing manager the screenshot of the root window does
    # not show the composite overlay that xsecurelock covers by default; its
    # plain mode keeps the saver's window in the root window's tree.
    env = dict(c.screen.env, HOME=c.home, XSECURELOCK_SAVER=wrapper, XSECURELOCK_NO_COMPOSITE="1")
    lock = c.spawn(c.user.cmd("xsecurelock"), env, "xsecurelock.log")
    pid = c.one_tobik()
    check(lock.pid in ancestors(pid), "tobik was not started by xsecurelock")
    window = environ_of(pid).get(b"XSCREENSAVER_WINDOW", b"")
    check(window.isdigit(), f"XSCREENSAVER_WINDOW is {window!r}, not decimal")
    seen, _ = wait_drawing(c.screen, c.art)
    check(seen, "nothing of tobik's drawing shows under the lock:\n" + c.log("xsecurelock.log"))
    print(seen)
    c.no_own_window(pid)
    check(lock.poll() is None, "xsecurelock ended")
    # Unlocking needs a password; ending the lock ends the saver the same way.
    os.kill(lock.pid, signal.SIGTERM)
    c.gone()
    rc = read_status(status)
    check(rc == 0, f"tobik ended with {rc} when xsecurelock ended it")


# The README's recipe, and no lock: unlocking would need a password.
MATE_SETTINGS = (("mode", "single"), ("themes", "['screensavers-tobik']"), ("lock-enabled", "false"))

# The session's script: the bus's address for the commands, then the saver
# itself; when it ends the session ends by itself.
MATE_SESSION = """#!/bin/sh
echo "$DBUS_SESSION_BUS_ADDRESS" > "$HOME/bus.tmp" && mv "$HOME/bus.tmp" "$HOME/bus"
exec mate-screensaver --no-daemon --debug
"""


def session_members(sid):
    found = []
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open(f"/proc/{name}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[3]) == sid and fields[0] != "Z":
                found.append(int(name))
    return found


def case_mate(c):
    # mate-screensaver runs an entry's Exec only from its own and
    # xscreensaver's folders under /usr: the package must be installed.
    made = glob.glob(os.path.join(c.args.deb, f"tobik_{c.args.version}_*.deb"))
    check(len(made) == 1, f"not one package in {c.args.deb}: {made} (the package.build case makes it)")
    with system_package(made[0], c.args.version):
        c.binary = "/usr/bin/tobik"
        c.program = "/usr/" + PROGRAM
        mate_session(c)


def mate_session(c):
    c.screen = Xvfb()
    script = os.path.join(c.dir, "session.sh")
    with open(script, "w") as f:
        f.write(MATE_SESSION)
    os.chmod(script, 0o755)
    # Settings in a key file in the user's home; no gvfs or accessibility
    # helpers: they would outlive the session.
    env = dict(c.screen.env, HOME=c.home, GSETTINGS_BACKEND="keyfile", GIO_USE_VFS="local",
               GVFS_DISABLE_FUSE="1", NO_AT_BRIDGE="1")
    for key, value in MATE_SETTINGS:
        run(c.user.cmd("gsettings", "set", "org.mate.screensaver", key, value), env=env, seconds=10)
    # Its session leader is the `timeout` that c.spawn puts first.
    session = c.spawn(c.user.cmd("dbus-run-session", "--", script), env, "mate.log")
    bus = os.path.join(c.home, "bus")
    wait_for(lambda: os.path.exists(bus) or session.poll() is not None, 10, "no session bus")
    check(session.poll() is None, "the session ended at start:\n" + c.log("mate.log"))
    with open(bus) as f:
        env["DBUS_SESSION_BUS_ADDRESS"] = f.read().strip()

    def command(*what):
        return run(c.user.cmd("mate-screensaver-command", *what), env=env, seconds=5, check_rc=False)

    wait_for(lambda: command("--query").returncode == 0, 10,
             "mate-screensaver did not answer:\n" + c.log("mate.log"))
    r = command("--activate")
    check(r.returncode == 0, f"mate-screensaver-command --activate: {r.stdout}{r.stderr}")
    pid = c.one_tobik()
    saver = [p for p in session_members(session.pid)
             if os.path.realpath(f"/proc/{p}/exe") == shutil.which("mate-screensaver")]
    check(saver and saver[0] in ancestors(pid), "tobik was not started by mate-screensaver")
    window = environ_of(pid).get(b"XSCREENSAVER_WINDOW", b"")
    check(window, "mate-screensaver gave tobik no XSCREENSAVER_WINDOW")
    # A host does not say how its saver ended; strace does.
    trace = os.path.join(c.dir, "strace.log")
    tracer = c.spawn(["strace", "-q", "-e", "trace=none", "-e", "signal=all", "-o", trace,
                      "-p", str(pid)], c.screen.env, "strace.stderr")
    wait_for(lambda: status_field(pid, "TracerPid") not in (None, "0"), 10, "strace did not attach")
    seen, _ = wait_drawing(c.screen, c.art)
    check(seen, "mate-screensaver shows nothing of tobik's drawing:\n" + c.log("mate.log"))
    print(seen)
    c.no_own_window(pid)
    deadline = time.monotonic() + 10
    while c.running():
        check(time.monotonic() < deadline, "tobik still runs 10 s after the first key:\n" +
              c.log("mate.log"))
        c.screen.key("a")
        time.sleep(0.5)
    check(tracer.wait(5) == 0, "strace failed: " + c.log("strace.stderr"))
    with open(trace) as f:
        traced = f.read()
    check(f"si_pid={saver[0]}," in traced and "SIGTERM" in traced,
          f"mate-screensaver did not end tobik with SIGTERM:\n{traced}")
    check(traced.rstrip().endswith("+++ exited with 0 +++"), f"tobik did not exit with 0:\n{traced}")
    print("ended by mate-screensaver's SIGTERM, status 0")
    check(command("--exit").returncode == 0, "mate-screensaver-command --exit failed")
    wait_for(lambda: session.poll() is not None, 10, "the session did not end after the saver")
    left = session_members(session.pid)
    check(not left, f"left running after the session: {left}")


def status_field(pid, name):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(name + ":"):
                    return line.split()[1]
    except OSError:
        pass
    return None


CASES = {"xautolock": case_xautolock, "swayidle": case_swayidle, "kwin": case_kwin,
         "xscreensaver": case_xscreensaver, "xsecurelock": case_xsecurelock, "mate": case_mate}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("case", choices=sorted(CASES))
    ap.add_argument("--build", required=True)
    ap.add_argument("--assets", required=True, help="the folder of the character pictures")
    ap.add_argument("--deb", help="the folder of the package, for mate")
    ap.add_argument("--version", help="the package's version, for mate")
    ap.add_argument("--fake-key", help="the key press client for KWin, for kwin")
    args = ap.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    if args.case == "kwin" and not shutil.which("kwin_wayland"):
        print("SKIP kwin: kwin_wayland is not installed (Debian: kwin-wayland)")
        return 77
    if args.case == "kwin":
        if not args.fake_key:
            print("FAIL kwin: no key press client: it is built where plasma-wayland-protocols is "
                  "installed (scripts/install-deps.sh --test)")
            return 1
        if subprocess.run(["/usr/bin/python3", "-c", "import dbus"], capture_output=True).returncode:
            print("FAIL kwin: python3-dbus is not installed (scripts/install-deps.sh --test)")
            return 1
    for tool in {"xautolock": ["xautolock", "xdotool"], "swayidle": ["sway", "swayidle", "grim", "wtype"],
                 "kwin": ["swayidle", "swaybg", "dbus-run-session"],
                 "xscreensaver": ["xscreensaver", "xscreensaver-command", "xdotool"],
                 "xsecurelock": ["xsecurelock"],
                 "mate": ["mate-screensaver", "mate-screensaver-command", "dbus-run-session", "gsettings",
                          "strace", "xdotool"]}[args.case]:
        if not shutil.which(tool):
            print(f"FAIL {args.case}: {tool} is not installed (scripts/install-deps.sh --test)")
            return 1
    c = Case(args)
    try:
        return run_case(args.case, CASES[args.case], c)
    finally:
        c.close()


if __name__ == "__main__":
    sys.exit(main())
