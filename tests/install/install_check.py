#!/usr/bin/python3
"""Checks of `cmake --install` into a DESTDIR: the tree, the installed
program drawing under Xvfb, the manual page; and the plain build of a
newcomer, without the tests' libraries.

install_check.py CASE --build DIR --version VERSION --assets DIR [--source DIR]"""

import argparse
import gzip
import os
import re
import shutil
import signal
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

from common import (INSTALLED, PROGRAM, Failure, User, Xvfb, check, check_saver_entry,
                    install_tree, load_art, run_case, remove, run, scratch, wait_drawing)


def listing(root):
    """path -> kind for everything under root, as INSTALLED gives it."""
    found = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root)
            if os.path.islink(path):
                found[rel] = "link:" + os.readlink(path)
            elif os.path.isdir(path):
                found[rel] = "dir"
            else:
                found[rel] = "exec" if os.access(path, os.X_OK) else "file"
    return found


def check_gzip(path):
    """Debian's rules for compressed documentation: gzip -9, no name, no time."""
    with open(path, "rb") as f:
        header = f.read(10)
    check(header[:3] == b"\x1f\x8b\x08", f"{path} is not gzip")
    check(header[3] & 0x08 == 0, f"{path} keeps the file name (gzip without -n)")
    check(header[4:8] == b"\0\0\0\0", f"{path} keeps a time stamp (gzip without -n)")
    check(header[8] == 2, f"{path} is not compressed with -9")


def interpreter(path):
    """The ELF program's dynamic loader, or None for a static one."""
    with open(path, "rb") as f:
        check(f.read(4) == b"\x7fELF", f"{path} is not an ELF program")
    headers = run(["readelf", "-l", "-W", path]).stdout
    m = re.search(r"\[Requesting program interpreter: (\S+)\]", headers)
    return m.group(1) if m else None


def check_programs(prefix):
    """bin/tobik is the static launcher, which needs no dynamic loader to
    block the ending signals; the real program beside it is the dynamic one.
    Alone, without the real program, the launcher says so in one line."""
    launcher = os.path.join(prefix, "bin/tobik")
    check(interpreter(launcher) is None, "bin/tobik is not statically linked")
    check(interpreter(os.path.join(prefix, PROGRAM)), f"{PROGRAM} has no dynamic loader")
    alone = scratch("tobik-alone-")
    try:
        shutil.copy(launcher, alone)
        r = run([os.path.join(alone, "tobik"), "-window-id", "1"], env={"PATH": "/usr/bin:/bin"},
                seconds=10, check_rc=False)
        check(r.returncode == 1 and len(r.stderr.splitlines()) == 1 and
              r.stderr.startswith("tobik: ") and PROGRAM in r.stderr,
              f"the launcher without its program: status {r.returncode}, {r.stderr!r}")
    finally:
        remove(alone)


def check_tree(prefix, version):
    found = listing(prefix)
    check(found == INSTALLED, "installed tree differs:\n"
          f"  missing {sorted(set(INSTALLED) - set(found))}\n"
          f"  extra {sorted(set(found) - set(INSTALLED))}\n"
          f"  other kind {[(p, found[p]) for p in INSTALLED if p in found and found[p] != INSTALLED[p]]}")
    for rel, kind in found.items():
        path = os.path.join(prefix, rel)
        mode = os.lstat(path).st_mode & 0o7777
        if kind in ("dir", "exec"):
            check(mode == 0o755, f"{rel} has mode {mode:o}, not 755")
        elif kind == "file":
            check(mode == 0o644, f"{rel} has mode {mode:o}, not 644")
    link = os.path.join(prefix, "libexec/xscreensaver/tobik")
    check(os.path.samefile(link, os.path.join(prefix, "bin/tobik")),
          "xscreensaver's link does not lead to bin/tobik")
    check_programs(prefix)

    for rel in ("share/man/man6/tobik.6.gz", "share/doc/tobik/changelog.gz"):
        check_gzip(os.path.join(prefix, rel))
    with gzip.open(os.path.join(prefix, "share/doc/tobik/changelog.gz"), "rt") as f:
        first = f.readline()
    check(first.startswith(f"tobik ({version}) "),
          f"the changelog's last entry is not version {version}: {first!r}")
    with gzip.open(os.path.join(prefix, "share/man/man6/tobik.6.gz"), "rt") as f:
        title = f.readline()
    check(re.match(rf'\.TH TOBIK 6 \S+ "tobik {re.escape(version)}"', title),
          f"the manual page's title line does not name section 6 and version {version}: {title!r}")

    check_saver_entry(prefix)

    entry = ElementTree.parse(os.path.join(prefix, "share/xscreensaver/config/tobik.xml")).getroot()
    check(entry.tag == "screensaver" and entry.get("name") == "tobik",
          f"xscreensaver entry is <{entry.tag} name={entry.get('name')!r}>")
    check(entry.get("_label"), "xscreensaver entry has no label")
    description = entry.find("_description")
    check(description is not None and description.text.strip(), "xscreensaver entry has no description")
    # tobik reads no arguments: the entry offers no settings that would pass some.
    check(not [e.tag for e in entry if e.tag != "_description"],
          f"xscreensaver entry offers settings: {[e.tag for e in entry]}")

    with open(os.path.join(prefix, "share/doc/tobik/copyright")) as f:
        copyright_text = f.read()
    check(copyright_text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"),
          "the copyright file is not in Debian's format")
    check(re.search(r"^Files: \*$", copyright_text, re.M) and
          re.search(r"^License: \S+", copyright_text, re.M), "the copyright file has no Files/License stanza")


def case_tree(args):
    dest = scratch("tobik-install-")
    try:
        check_tree(install_tree(args.build, dest), args.version)
        # Another prefix: everything moves with it, the link stays relative.
        other = install_tree(args.build, dest, "/opt/tobik")
        check_tree(other, args.version)
    finally:
        remove(dest)


def case_runs(args):
    """The installed program, started by both of its names, draws and ends:
    by a key through the program's own name, by SIGTERM through the link."""
    dest = scratch("tobik-install-")
    screen = None
    art = load_art(args.assets)
    try:
        prefix = install_tree(args.build, dest)
        for name, ending in (("bin/tobik", "key"), ("libexec/xscreensaver/tobik", "sigterm")):
            screen = Xvfb()
            p = subprocess.Popen([os.path.join(prefix, name)], env=screen.env,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            try:
                seen, _ = wait_drawing(screen, art)
                if p.poll() is not None:
                    raise Failure(f"{name} ended early with {p.returncode}: {p.stderr.read()!r}")
                check(seen, f"{name}: no drawing of tobik's on the screen")
                print(f"{name}: {seen}")
                if ending == "key":
                    screen.key("a")
                else:
                    p.send_signal(signal.SIGTERM)
                try:
                    rc = p.wait(5)
                except subprocess.TimeoutExpired:
                    raise Failure(f"{name} still runs 5 s after {ending}")
                check(rc == 0, f"{name} ended with {rc} after {ending}")
            finally:
                if p.poll() is None:
                    p.kill()
                    p.wait()
                screen.close()
    finally:
        remove(dest)


def case_man(args):
    dest = scratch("tobik-install-")
    try:
        prefix = install_tree(args.build, dest)
        page = os.path.join(prefix, "share/man/man6/tobik.6.gz")
        env = dict(os.environ, MANWIDTH="80", LANG="C.UTF-8", MAN_KEEP_FORMATTING="")
        env.pop("MANPAGER", None)
        r = run(["man", "--warnings", "-l", page], env=env, check_rc=False)
        check(r.returncode == 0, f"man ended with {r.returncode}: {r.stderr!r}")
        check(not r.stderr.strip(), f"man warned:\n{r.stderr}")
        text = r.stdout
        lines = text.splitlines()
        check(max(len(line) for line in lines) <= 80, "a rendered line is wider than 80 columns")
        for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "ENDING", "EXIT STATUS", "ENVIRONMENT",
                        "SCREEN SAVER HOSTS", "FILES", "SEE ALSO"):
            check(section in lines, f"no {section} section")
        check(re.search(r"^\s+tobik - ", text, re.M), "NAME does not read 'tobik - ...'")
        for recipe in ("xautolock -time 5 -locker /usr/bin/tobik &",
                       "xset s 300 && xss-lock -- /usr/bin/tobik &",
                       "swayidle -w timeout 300 /usr/bin/tobik &",
                       "XSECURELOCK_SAVER=/usr/bin/tobik xsecurelock"):
            check(recipe in text, f"the recipe {recipe!r} is missing")
        check(re.search(r"^\s+tobik\s+\\n\\$", text, re.M), "no programs: line for ~/.xscreensaver")
        for variable in ("DISPLAY", "WAYLAND_DISPLAY", "XSCREENSAVER_WINDOW"):
            check(re.search(rf"^\s+{variable}\b", text, re.M), f"ENVIRONMENT does not name {variable}")
        # Every file the page lists is one that is installed.
        files = text.split("\nFILES\n", 1)[1].split("\nSEE ALSO\n", 1)[0]
        listed = re.findall(r"^\s{7}(/usr/\S+)$", files, re.M)
        check(len(listed) >= 4, f"FILES lists only {listed}")
        for path in listed:
            check(os.path.lexists(os.path.join(dest, path.lstrip("/"))), f"FILES lists {path}, not installed")
    finally:
        remove(dest)


def case_plain(args):
    """`cmake -S . -B DIR && cmake --build DIR` with GoogleTest hidden, as
    on a machine with only the packages that building tobik needs: the
    configure says once that the tests are not built, and tobik is built
    and runs. Asking for the tests then is an error that names GoogleTest."""
    work = scratch("tobik-plain-")
    hidden = "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"
    try:
        build = os.path.join(work, "build")
        r = run(["cmake", "-S", args.source, "-B", build, hidden], seconds=120, check_rc=False)
        check(r.returncode == 0, f"the configure failed:\n{r.stdout}{r.stderr}")
        said = [line for line in r.stdout.splitlines() if "tests are not built" in line]
        check(len(said) == 1, f"the configure said {len(said)} times that the tests are not built:\n{r.stdout}")
        print(said[0])
        r = run(["cmake", "--build", build, "-j", "4"], seconds=280, check_rc=False)
        check(r.returncode == 0, f"the build failed:\n{r.stdout[-3000:]}{r.stderr[-3000:]}")
        tests = run(["ctest", "--test-dir", build, "-N"], check_rc=False).stdout
        check("Total Tests: 0" in tests, f"tests were configured:\n{tests}")
        # It starts: without a display it says so in one line, status 1.
        r = run([os.path.join(build, "tobik")], env={"PATH": "/usr/bin:/bin"}, seconds=10,
                check_rc=False)
        check(r.returncode == 1 and len(r.stderr.splitlines()) == 1,
              f"tobik without a display: status {r.returncode}, {r.stderr!r}")

        r = run(["cmake", "-S", args.source, "-B", os.path.join(work, "wanted"), hidden,
                 "-DTOBIK_TESTS=ON"], seconds=120, check_rc=False)
        check(r.returncode != 0 and "GTest" in r.stderr,
              f"-DTOBIK_TESTS=ON without GoogleTest: status {r.returncode}, {r.stderr[-2000:]!r}")
    finally:
        remove(work)


def case_deps(args):
    """scripts/install-deps.sh as a user who is not root and has no sudo,
    with packages missing: one line that says so, status 1, nothing run."""
    work = scratch("tobik-deps-")
    try:
        tools = os.path.join(work, "bin")
        os.mkdir(tools)
        os.chmod(tools, 0o755)
        # What the script and this check call, and no sudo.
        for tool in ("id", "grep", "timeout", "setpriv"):
            os.symlink(shutil.which(tool), os.path.join(tools, tool))
        marker = os.path.join(work, "apt-get ran")
        stubs = {"dpkg-query": "exit 1",  # nothing counts as installed
                 "apt-get": f"touch '{marker}'"}
        for tool, body in stubs.items():
            with open(os.path.join(tools, tool), "w") as f:
                f.write(f"#!/bin/sh\n{body}\n")
            os.chmod(os.path.join(tools, tool), 0o755)
        user = User()
        # A copy that the other user can read wherever the sources are.
        script = os.path.join(work, "install-deps.sh")
        shutil.copy(os.path.join(args.source, "scripts/install-deps.sh"), script)
        os.chmod(script, 0o644)
        r = run(user.cmd("/bin/bash", script, "--test"), env={"PATH": tools, "LANG": "C.UTF-8"},
                seconds=30, check_rc=False)
        lines = r.stdout.splitlines() + r.stderr.splitlines()
        print("\n".join(lines))
        check(r.returncode == 1, f"install-deps.sh ended with {r.returncode}")
        check(len(lines) == 1 and "root" in lines[0] and "sudo" in lines[0] and "libgtest-dev" in lines[0],
              f"install-deps.sh said {lines}, not one line naming root, sudo and what is missing")
        check(not os.path.exists(marker), "install-deps.sh ran apt-get")
    finally:
        remove(work)


CASES = {"tree": case_tree, "runs": case_runs, "man": case_man, "plain": case_plain, "deps": case_deps}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("case", choices=sorted(CASES))
    ap.add_argument("--build", required=True)
    ap.add_argument("--version", required=True)
    ap.add_argument("--assets", required=True, help="the folder of the character pictures")
    ap.add_argument("--source", help="the source folder, for plain and deps")
    args = ap.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    return run_case(args.case, CASES[args.case], args)


if __name__ == "__main__":
    sys.exit(main())
