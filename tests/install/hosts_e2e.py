#!/usr/bin/python3
"""The installed tobik under the idle hosts and screen savers of the
README, each on a display of its own.

hosts_e2e.py CASE --build DIR --assets DIR

xautolock     `xautolock -locknow` starts it, a key ends it;
swayidle      `swayidle -w timeout 1 tobik` in a headless sway starts it,
              a key ends it with 0, and one copy runs however often the
              timeout fires;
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
mate-screensaver. Exit status 77 (skipped) only where sway cannot start
or, for mate, where this does not run as root."""

import argparse
import glob
import os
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

    def gone(self, seconds=5):
        wait_for(lambda: not self.running(), seconds,
                 f"tobik still runs {seconds} s later: {self.running()}")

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
    c.gone()
    rc = read_status(status)
    check(rc == 0, f"tobik ended with {rc} on the key")
    os.remove(status)
    check(idle.poll() is None, f"swayidle ended: {c.log('swayidle.log')}")
    # Idle again: swayidle starts the next copy.
    second = c.one_tobik()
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


CASES = {"xautolock": case_xautolock, "swayidle": case_swayidle, "xscreensaver": case_xscreensaver,
         "xsecurelock": case_xsecurelock, "mate": case_mate}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("case", choices=sorted(CASES))
    ap.add_argument("--build", required=True)
    ap.add_argument("--assets", required=True, help="the folder of the character pictures")
    ap.add_argument("--deb", help="the folder of the package, for mate")
    ap.add_argument("--version", help="the package's version, for mate")
    args = ap.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    for tool in {"xautolock": ["xautolock", "xdotool"], "swayidle": ["sway", "swayidle", "grim", "wtype"],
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
