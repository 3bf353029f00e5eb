"""What the install, package and host checks share: the installed tree,
an Xvfb of their own, screenshots and the search for tobik's drawing in
them, a user other than root, and the processes of one binary."""

import configparser
import contextlib
import fcntl
import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness import Failure, Skip, check, end_groups, run_case, start_xvfb  # noqa: E402,F401

# What `cmake --install` puts under the prefix: path -> kind ("file",
# "exec", "dir", or "link:TARGET"). bin/tobik is the static launcher that
# runs the real program, PROGRAM.
INSTALLED = {
    "bin": "dir",
    "bin/tobik": "exec",
    "libexec": "dir",
    "libexec/tobik": "dir",
    "libexec/tobik/tobik": "exec",
    "libexec/xscreensaver": "dir",
    "libexec/xscreensaver/tobik": "link:../../bin/tobik",
    "share": "dir",
    "share/doc": "dir",
    "share/doc/tobik": "dir",
    "share/doc/tobik/README.md": "file",
    "share/doc/tobik/copyright": "file",
    "share/doc/tobik/changelog.gz": "file",
    "share/lintian": "dir",
    "share/lintian/overrides": "dir",
    "share/lintian/overrides/tobik": "file",
    "share/applications": "dir",
    "share/applications/screensavers": "dir",
    "share/applications/screensavers/tobik.desktop": "file",
    "share/man": "dir",
    "share/man/man6": "dir",
    "share/man/man6/tobik.6.gz": "file",
    "share/xscreensaver": "dir",
    "share/xscreensaver/config": "dir",
    "share/xscreensaver/config/tobik.xml": "file",
}
PROGRAM = "libexec/tobik/tobik"


# Where mate-screensaver runs a saver's Exec from: a bare name is looked up
# in these folders, an absolute path must lie in one of them.
MATE_SAVER_DIRS = ("/usr/lib/mate-screensaver/mate-screensaver", "/usr/libexec/xscreensaver",
                   "/usr/lib/xscreensaver")


def check_saver_entry(root):
    """The desktop savers' entry in the tree installed at root (the
    prefix's folder): valid, in the Screensaver category, with an Exec that
    mate-screensaver runs once the package is in /usr: a bare name that is
    xscreensaver's link to the program, or an absolute path inside
    mate-screensaver's folders."""
    path = os.path.join(root, "share/applications/screensavers/tobik.desktop")
    r = run(["desktop-file-validate", path], check_rc=False)
    # Hints (no main category, as for every saver entry) are advice only.
    problems = [line for line in r.stdout.splitlines() if ": hint: " not in line]
    check(r.returncode == 0 and not problems, f"desktop-file-validate: {r.stdout}{r.stderr}")
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(path)
    entry = parser["Desktop Entry"]
    for key in ("Name", "Comment", "Exec", "TryExec"):
        check(entry.get(key, "").strip(), f"the entry has no {key}")
    check("Screensaver" in entry.get("Categories", "").split(";"),
          f"Categories is {entry.get('Categories')!r}")
    program = entry["Exec"].split()[0]
    if program.startswith("/"):
        check(os.path.dirname(program) in MATE_SAVER_DIRS, f"mate-screensaver runs no Exec={program}")
        check(program.startswith("/usr/"), f"Exec={program} is outside the package's /usr")
        program = os.path.join(root, program[len("/usr/"):])
    else:
        program = os.path.join(root, "libexec/xscreensaver", program)
    check(os.path.lexists(program) and os.path.samefile(program, os.path.join(root, "bin/tobik")),
          f"Exec={entry['Exec']} does not start the installed program")


def run(cmd, env=None, seconds=60, check_rc=True, **kw):
    r = subprocess.run(["timeout", "-k", "2", str(seconds), *cmd], env=env, capture_output=True,
                       text=kw.pop("text", True), **kw)
    if check_rc:
        check(r.returncode == 0, f"{cmd[0]} failed ({r.returncode}): {r.stderr!r}")
    return r


def install_tree(build, dest, prefix="/usr"):
    """Installs the build folder into dest (as DESTDIR) and returns the
    prefix's folder inside it."""
    env = dict(os.environ, DESTDIR=dest)
    run(["cmake", "--install", build, "--prefix", prefix], env=env)
    return os.path.join(dest, prefix.lstrip("/"))


def scratch(prefix):
    """A temporary folder that another user can read."""
    d = tempfile.mkdtemp(prefix=prefix)
    os.chmod(d, 0o755)
    return d


class User:
    """Runs commands as `nobody` when this runs as root (sway and
    xscreensaver refuse root), else as the caller."""

    def __init__(self):
        self.drop = []
        self.uid = os.geteuid()
        if self.uid == 0:
            user = pwd.getpwnam("nobody")
            self.uid, self.gid = user.pw_uid, user.pw_gid
            self.drop = ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}",
                         "--clear-groups"]

    def own(self, *paths):
        if self.drop:
            for p in paths:
                os.chown(p, self.uid, self.gid)

    def cmd(self, *cmd):
        return [*self.drop, *cmd]


class Xvfb:
    def __init__(self, w=1024, h=768):
        self.size = (w, h)
        self.proc, self.display = start_xvfb(w, h)
        self.env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "LANG": "C.UTF-8",
                    "DISPLAY": self.display}

    def screenshot(self):
        ppm = run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=self.env,
                  seconds=10, text=False).stdout
        return parse_ppm(ppm)

    def key(self, key):
        run(["xdotool", "key", key], env=self.env, seconds=5)

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def parse_ppm(ppm):
    """(width, height, RGB bytes) of a binary PPM."""
    fields, at = [], 0
    while len(fields) < 4:
        while ppm[at:at + 1].isspace():
            at += 1
        start = at
        while ppm[at:at + 1] and not ppm[at:at + 1].isspace():
            at += 1
        fields.append(ppm[start:at])
    check(fields[0] == b"P6" and fields[3] == b"255", f"not an 8-bit binary PPM: {fields}")
    w, h = int(fields[1]), int(fields[2])
    return w, h, ppm[at + 1:at + 1 + w * h * 3]


def load_picture(path):
    return parse_ppm(run(["convert", path, "-depth", "8", "ppm:-"], text=False).stdout)


def find_picture(shot, picture):
    """Top-left corner of the picture shown pixel for pixel in the
    screenshot, or None. Rows of the picture are looked for byte for byte;
    most of them must match where one does (a caption may cover a few)."""
    sw, sh, screen = shot
    pw, ph, pic = picture
    rows = [pic[y * pw * 3:(y + 1) * pw * 3] for y in range(ph)]
    # Rows with the most picture in them: a dark row would match anywhere.
    by_content = sorted(range(ph), key=lambda r: -sum(v > 48 for v in rows[r]))
    for anchor in by_content[:3]:
        for y in range(anchor, sh - ph + anchor + 1):
            start = y * sw * 3
            at = screen.find(rows[anchor], start, start + sw * 3)
            while at >= 0:
                if (at - start) % 3 == 0:
                    x, top = (at - start) // 3, y - anchor
                    same = sum(screen[((top + r) * sw + x) * 3:((top + r) * sw + x + pw) * 3] == rows[r]
                               for r in range(ph))
                    if same >= ph * 3 // 4:
                        return x, top
                at = screen.find(rows[anchor], at + 1, start + sw * 3)
    return None


GRID = 12


def grid_means(image):
    """The image's mean brightness in each cell of a GRID x GRID grid:
    the same for a picture and for that picture stretched over a screen,
    whatever the scaling."""
    w, h, data = image
    sums = [0] * (GRID * GRID)
    counts = [0] * (GRID * GRID)
    step = max(1, min(w, h) // 200)  # a sample is enough
    for y in range(0, h, step):
        row = (y * GRID // h) * GRID
        for x in range(0, w, step):
            i = 3 * (y * w + x)
            cell = row + x * GRID // w
            sums[cell] += data[i] + data[i + 1] + data[i + 2]
            counts[cell] += 3
    return [s / c for s, c in zip(sums, counts)]


def load_art(assets):
    """The three character pictures, by name."""
    return {name: load_picture(os.path.join(assets, f"{name}.jpg"))
            for name in ("title", "robot", "wizard")}


def find_drawing(shot, art):
    """What of tobik's drawing the screenshot shows: the walking title
    character, found pixel for pixel, or one of the character pictures
    stretched over the screen (an ordinary day may start with it). None if
    neither."""
    at = find_picture(shot, art["title"])
    if at:
        return f"the title character at {at}"
    screen = grid_means(shot)
    for name, picture in art.items():
        cells = grid_means(picture)
        diff = sum(abs(a - b) for a, b in zip(screen, cells)) / len(cells)
        if diff < 12:
            return f"the {name} picture over the whole screen (mean difference {diff:.1f})"
    return None


def wait_drawing(screen, art, seconds=10):
    deadline = time.monotonic() + seconds
    while True:
        shot = screen.screenshot()
        seen = find_drawing(shot, art)
        if seen or time.monotonic() > deadline:
            return seen, shot
        time.sleep(0.2)


def processes_of(*binaries):
    """Pids of the running processes (zombies aside) whose program is one of
    these files: the launcher and the real program it becomes keep one pid."""
    real = {os.path.realpath(b) for b in binaries}
    pids = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            if os.readlink(f"/proc/{name}/exe") not in real:
                continue
            with open(f"/proc/{name}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if state != "Z":
            pids.append(int(name))
    return pids


def wait_for(predicate, seconds, message):
    """The predicate's first true value; `message` may be a function, asked
    only on failure."""
    deadline = time.monotonic() + seconds
    while True:
        value = predicate()
        if value:
            return value
        check(time.monotonic() < deadline, message() if callable(message) else message)
        time.sleep(0.05)


STATUS_WRAPPER = """#!/usr/bin/python3
# Runs tobik as its child, passes SIGTERM and SIGINT on, and writes its exit
# status (negative: the signal that ended it) to a file: a host ends the
# saver it started and does not say how it ended.
import signal, subprocess, sys
child, pending = None, []
def forward(sig, _):
    if child:
        child.send_signal(sig)
    else:
        pending.append(sig)
signal.signal(signal.SIGTERM, forward)
signal.signal(signal.SIGINT, forward)
child = subprocess.Popen([{binary!r}, *sys.argv[1:]])
for sig in pending:
    child.send_signal(sig)
rc = child.wait()
with open({status!r}, "w") as f:
    f.write(str(rc))
sys.exit(0 if rc == 0 else 1)
"""


def write_status_wrapper(path, binary, status):
    with open(path, "w") as f:
        f.write(STATUS_WRAPPER.format(binary=binary, status=status))
    os.chmod(path, 0o755)


def read_status(path, seconds=5):
    def status():
        try:
            with open(path) as f:
                text = f.read().strip()
            return text or None
        except FileNotFoundError:
            return None
    text = wait_for(status, seconds, "tobik did not end, or its status was not written")
    return int(text)


def remove(path):
    shutil.rmtree(path, ignore_errors=True)


def installed_packages():
    out = run(["dpkg-query", "-W", "-f", "${Package}:${Architecture} ${Version} ${db:Status-Abbrev}\n"]).stdout
    # Removed packages may linger as not-installed entries; they count as gone.
    return sorted(line for line in out.splitlines() if not line.rsplit(" ", 2)[-2].startswith("un"))


def dpkg_locked(cmd):
    """Runs a dpkg command, waiting while another dpkg or apt holds the lock."""
    deadline = time.monotonic() + 300
    while True:
        r = run(cmd, seconds=300, check_rc=False)
        if r.returncode == 0 or "lock" not in r.stderr or time.monotonic() > deadline:
            return r
        time.sleep(1)


def tobik_state():
    return run(["dpkg-query", "-W", "-f", "${Version} ${db:Status-Abbrev}", "tobik"],
               check_rc=False).stdout.strip()


# Held while the package is installed in this machine's /usr, also by the
# checks of other build folders on the same machine.
SYSTEM_LOCK = "/run/lock/tobik-package-checks.lock"


@contextlib.contextmanager
def system_package(path, version):
    """The package installed with apt into this machine's /usr while the
    block runs, then removed with `dpkg -r`; the package list must then be
    as it was. Root only."""
    if os.geteuid() != 0:
        raise Skip("installing a package needs root")
    with open(SYSTEM_LOCK, "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        state = tobik_state()
        if state and not state.split()[-1].startswith("u"):
            raise Failure(f"tobik is already installed here ({state}); this check would remove it")
        for p in sorted(INSTALLED):
            if INSTALLED[p] != "dir":
                check(not os.path.lexists("/usr/" + p), f"/usr/{p} exists before the package is installed")
        apt = ["apt-get", "-o", "DPkg::Lock::Timeout=300", "-y", "--no-install-recommends"]
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        # Everything it needs must already be here, so that removing tobik
        # leaves the machine as it was.
        plan = run([*apt, "install", "-s", path], env=env, seconds=300, check_rc=False)
        check(plan.returncode == 0, f"apt-get cannot install the package: {plan.stdout}{plan.stderr}")
        new = re.findall(r"^Inst (\S+)", plan.stdout, re.M)
        check(new == ["tobik"], f"installing would also bring {[n for n in new if n != 'tobik']}; "
              "install them first (scripts/install-deps.sh --test)")

        before = installed_packages()
        try:
            r = run([*apt, "install", path], env=env, seconds=300, check_rc=False)
            check(r.returncode == 0, f"apt-get install failed ({r.returncode}):\n{r.stdout}{r.stderr}")
            check(tobik_state().split() == [version, "ii"], f"after installing, tobik is {tobik_state()!r}")
            yield
        finally:
            r = dpkg_locked(["dpkg", "-r", "tobik"])
        check(r.returncode == 0, f"dpkg -r tobik failed ({r.returncode}): {r.stderr!r}")
        state = tobik_state()
        check(not state or state.split()[-1].startswith("u"), f"after dpkg -r, tobik is {state!r}")
        for p in sorted(INSTALLED):
            if INSTALLED[p] != "dir" or p.endswith("/tobik"):
                check(not os.path.lexists("/usr/" + p), f"/usr/{p} is left after dpkg -r")
        after = installed_packages()
        check(after == before, f"the package list changed: {sorted(set(before) ^ set(after))}")
