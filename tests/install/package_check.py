#!/usr/bin/python3
"""Checks of the Debian package that `cpack -G DEB` makes from the build.

package_check.py CASE --build DIR --out DIR --version VERSION --assets DIR

build     makes the package in --out (the other cases use it);
refuses   as root: with dpkg-shlibdeps, or `file`, unusable (a plain file
          mounted over it, in a mount namespace of its own), cpack makes
          no package and says what is missing;
contents  its control fields and files, as `dpkg-deb` shows them;
lintian   lintian reports no error;
fonts     with a fontconfig that knows only the fonts of the packages the
          package depends on, the small caption is drawn on one line and
          each caption's face is a proportional one, the big one bold;
apt       as root: `apt-get install ./tobik_*.deb` installs it, the
          installed program draws under Xvfb, `dpkg -r tobik` removes it
          and the machine's package list is as before."""

import argparse
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import time

from common import (INSTALLED, PROGRAM, Failure, Skip, Xvfb, check, check_saver_entry, load_art, remove, run, run_case,
                    scratch, system_package, wait_drawing)
from harness import remove_faketime_files  # noqa: E402


def arch():
    return run(["dpkg", "--print-architecture"]).stdout.strip()


def package_path(args):
    return os.path.join(args.out, f"tobik_{args.version}_{arch()}.deb")


def the_package(args):
    path = package_path(args)
    if not os.path.exists(path):
        raise Failure(f"no {path}: the build case did not run or failed")
    return path


def case_build(args):
    for old in glob.glob(os.path.join(args.out, "*.deb")):
        os.remove(old)
    os.makedirs(args.out, exist_ok=True)
    os.chmod(args.out, 0o755)  # apt reads local packages as its own user
    r = run(["cpack", "-G", "DEB", "-B", args.out, "--config",
             os.path.join(args.build, "CPackConfig.cmake")], seconds=120, check_rc=False)
    check(r.returncode == 0, f"cpack failed ({r.returncode}):\n{r.stdout}{r.stderr}")
    made = glob.glob(os.path.join(args.out, "*.deb"))
    check(made == [package_path(args)], f"cpack made {made}, not {package_path(args)}")
    remove(os.path.join(args.out, "_CPack_Packages"))


def case_refuses(args):
    if os.geteuid() != 0:
        raise Skip("hiding a program in a mount namespace needs root")
    # In a chroot whose root is no mount point, for one, none can be made.
    probe = run(["unshare", "--mount", "true"], check_rc=False)
    if probe.returncode != 0:
        raise Skip(f"no mount namespace here: {probe.stderr.strip()}")
    work = scratch("tobik-refuses-")
    try:
        stub = os.path.join(work, "not-a-program")
        with open(stub, "w"):
            pass
        os.chmod(stub, 0o644)
        for tool, package in (("dpkg-shlibdeps", "dpkg-dev"), ("file", "file")):
            real = shutil.which(tool)
            check(real, f"{tool} is not installed here (scripts/install-deps.sh --test)")
            out = os.path.join(work, tool)
            r = run(["unshare", "--mount", "sh", "-ec", 'mount --bind "$0" "$1"; shift; exec "$@"',
                     stub, real, "cpack", "-G", "DEB", "-B", out, "--config",
                     os.path.join(args.build, "CPackConfig.cmake")], seconds=120, check_rc=False)
            if "unshare failed" in r.stderr or "mount:" in r.stderr:
                raise Skip(f"no mount namespace here: {r.stderr.strip()}")
            said = " ".join(r.stdout.split() + r.stderr.split())
            print(f"without {tool}: status {r.returncode}")
            check(r.returncode != 0, f"cpack made a package without {tool}:\n{r.stdout}")
            check(f"without {tool} (Debian package {package})" in said,
                  f"cpack did not say that {tool} is missing:\n{r.stdout}{r.stderr}")
            check(not glob.glob(os.path.join(out, "*.deb")), f"cpack left a package without {tool}")
    finally:
        remove(work)


def fields(path):
    text = run(["dpkg-deb", "-f", path]).stdout
    found = {}
    for m in re.finditer(r"^(\S+): (.*(?:\n .*)*)", text, re.M):
        found[m.group(1)] = m.group(2)
    return found


def case_contents(args):
    path = the_package(args)
    f = fields(path)
    for name, value in (("Package", "tobik"), ("Version", args.version), ("Architecture", arch()),
                        ("Section", "x11"), ("Priority", "optional")):
        check(f.get(name) == value, f"{name} is {f.get(name)!r}, not {value!r}")
    check(re.match(r".+ <[^@\s]+@[^@\s]+>$", f.get("Maintainer", "")), f"Maintainer {f.get('Maintainer')!r}")
    summary, _, long = f.get("Description", "").partition("\n")
    check(summary and len(summary) < 80 and long.strip(), f"Description {f.get('Description')!r}")
    depends = [d.strip() for d in f.get("Depends", "").split(",")]
    names = {d.split()[0] for d in depends if d}
    # The font is named by hand; the libraries come from the binary itself.
    for needed in ("fonts-liberation2", "fonts-dejavu-core", "libc6", "libfontconfig1",
                   "libpixman-1-0", "libfreetype6", "libharfbuzz0b"):
        check(needed in names, f"Depends lacks {needed}: {depends}")
    # Opened at run time, so named by hand too.
    check("libxcb-cursor0" in names, f"Depends lacks libxcb-cursor0: {depends}")
    # Drawing into shared memory needs no toolkit and no Xlib; the C++
    # runtime is linked in; the pictures come decoded at build time, so no
    # JPEG decoder.
    for unwanted in ("libsdl2", "libx11-", "libstdc++", "libgcc-s", "libjpeg"):
        check(not any(n.startswith(unwanted) for n in names), f"Depends has {unwanted}: {depends}")
    versioned = [d for d in depends if d.startswith("libc6 ")]
    check(versioned, f"libc6 has no version from the binary's symbols: {depends}")
    print("Depends:", f["Depends"])

    listing = run(["dpkg-deb", "-c", path]).stdout.splitlines()
    entries = {}
    for line in listing:
        # drwxr-xr-x root/root 0 2026-12-22 08:09 ./usr/bin/
        m = re.match(r"(\S+) (\S+)\s+\d+ \S+ \S+ \./(\S*?)/?(?: -> (\S+))?$", line)
        check(m, f"unexpected line in dpkg-deb -c: {line!r}")
        mode, owner, rel, target = m.groups()
        check(owner == "root/root", f"{rel} belongs to {owner}")
        entries[rel] = (mode, target)
    expected = {"usr": "dir"}
    expected.update({"usr/" + rel: kind for rel, kind in INSTALLED.items()})
    check(set(entries) == set(expected), "package files differ from the installed tree:\n"
          f"  missing {sorted(set(expected) - set(entries))}\n  extra {sorted(set(entries) - set(expected))}")
    modes = {"dir": "drwxr-xr-x", "exec": "-rwxr-xr-x", "file": "-rw-r--r--"}
    for rel, kind in expected.items():
        mode, target = entries[rel]
        if kind.startswith("link:"):
            check(mode.startswith("l") and target == kind[5:], f"{rel}: {mode} -> {target}")
        else:
            check(mode == modes[kind], f"{rel} has mode {mode}, not {modes[kind]}")

    work = scratch("tobik-deb-")
    try:
        run(["dpkg-deb", "-x", path, work])
        # The launcher and the real program it runs.
        for rel in ("usr/bin/tobik", "usr/" + PROGRAM):
            binary = os.path.join(work, rel)
            described = run(["file", "-b", binary]).stdout
            check("ELF" in described and ", stripped" in described, f"{rel}: {described.strip()}")
            sections = run(["readelf", "-S", "-W", binary]).stdout
            check(".debug_info" not in sections and ".symtab" not in sections,
                  f"{rel} keeps debugging information or a symbol table")
        check_saver_entry(os.path.join(work, "usr"))
    finally:
        remove(work)


FONTS_CONF = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
{dirs}
  <cachedir>{cache}</cachedir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
</fontconfig>
"""
# A listed day: no picture over the screen, the small caption on black.
BIRTHDAY = "@2027-07-10 12:00:00"
# The captions' fonts as the window names them, and the small caption's
# place at 1024x768: a line of 15.75 pt at 96 DPI is 21 px, the caption's
# box 241 x 33 px from y 536.
CAPTION_FONTS = (("News Gothic MT", "regular"), ("Arial", "bold"))
SMALL_TOP, SMALL_BOX, SMALL_WIDTH, SMALL_LINE = 536, 33, 241, 21


def font_folders(package):
    """The folders of the font files an installed package ships."""
    r = run(["dpkg-query", "-L", package], check_rc=False)
    check(r.returncode == 0, f"{package}, which the package depends on, is not installed here "
          "(scripts/install-deps.sh)")
    return sorted({os.path.dirname(f) for f in r.stdout.split()
                   if f.endswith((".ttf", ".otf", ".ttc", ".pfb"))})


def case_fonts(args):
    path = the_package(args)
    depends = [d.split()[0] for d in fields(path).get("Depends", "").split(",") if d.strip()]
    work = scratch("tobik-fonts-")
    screen = None
    try:
        folders = [d for p in depends for d in font_folders(p)]
        check(folders, f"no package of the Depends ships a font: {depends}")
        conf = os.path.join(work, "fonts.conf")
        with open(conf, "w") as f:
            f.write(FONTS_CONF.format(dirs="\n".join(f"  <dir>{d}</dir>" for d in folders),
                                      cache=os.path.join(work, "cache")))
        # No user's fonts either.
        env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "FONTCONFIG_FILE": conf,
               "HOME": work, "XDG_DATA_HOME": work, "XDG_CONFIG_HOME": work}
        for family, style in CAPTION_FONTS:
            face = run(["fc-match", "-f", "%{family[0]}|%{style[0]}|%{spacing}|%{weight}|%{file}",
                        f"{family}:{style}:slant=0"], env=env).stdout
            name, shown, spacing, weight, file = face.split("|")
            print(f"{family} {style}: {name} {shown} ({file})")
            check(spacing in ("", "0"), f"{family} is drawn in {name} {shown}, a fixed-width face")
            check(any(file.startswith(d + "/") for d in folders), f"{family} matched {file}")
            if style == "bold":
                check(int(weight) >= 200, f"{family} bold is drawn in {name} {shown}, not a bold face")

        run(["dpkg-deb", "-x", path, work])
        screen = Xvfb()
        p = subprocess.Popen([os.path.join(work, "usr/bin/tobik")],
                             env=dict(env, DISPLAY=screen.display, LD_PRELOAD=args.faketime,
                                      FAKETIME=BIRTHDAY, NO_FAKE_STAT="1"),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            seen, shot = wait_drawing(screen, load_art(args.assets))
            if p.poll() is not None:
                raise Failure(f"tobik ended early with {p.returncode}: {p.stderr.read()!r}")
            check(seen, "tobik drew nothing")
            # The small caption mirrors the character's walk from the right
            # edge: it comes fully into view once the character has gone
            # far enough from the left.
            start = time.monotonic()
            while True:
                ink = navy_ink(shot, SMALL_TOP - 10, SMALL_TOP + SMALL_BOX + 10)
                if ink and ink[0] + SMALL_WIDTH < screen.size[0]:
                    break
                if p.poll() is not None:
                    raise Failure(f"tobik ended with {p.returncode}: {p.stderr.read()!r}")
                check(time.monotonic() - start < 40, f"the small caption did not come into view: {ink}")
                time.sleep(0.2)
                shot = screen.screenshot()
            left, top, bottom = ink
            print(f"small caption from x {left}: ink on rows {top} to {bottom}")
            check(bottom - top + 1 <= SMALL_LINE,
                  f"the small caption's ink is {bottom - top + 1} px high: more than one line")
        finally:
            p.kill()
            p.wait()
            remove_faketime_files([p.pid])
    finally:
        if screen:
            screen.close()
        remove(work)


def navy_ink(shot, top, bottom):
    """(left, top, bottom) of the small caption's navy letters between rows
    top and bottom (anti-aliased over black: blue only), or None."""
    w, h, data = shot
    left, rows = w, []
    for y in range(max(0, top), min(h, bottom)):
        line = data[3 * w * y:3 * w * (y + 1)]
        xs = [i // 3 for i in range(0, len(line), 3)
              if line[i] < 16 and line[i + 1] < 16 and line[i + 2] > 64]
        if xs:
            rows.append(y)
            left = min(left, xs[0])
    return (left, rows[0], rows[-1]) if rows else None


def case_lintian(args):
    path = the_package(args)
    r = run(["lintian", "--display-info", "--pedantic", path], seconds=300, check_rc=False)
    tags = [line for line in r.stdout.splitlines() if re.match(r"[EWIPX]: ", line)]
    for line in tags:
        print(line)
    errors = [line for line in tags if line.startswith("E: ")]
    check(not errors, f"lintian reports errors: {errors}")
    check(r.returncode == 0, f"lintian ended with {r.returncode}: {r.stderr!r}")


def case_apt(args):
    if os.geteuid() != 0:
        raise Skip("installing a package needs root")
    with system_package(the_package(args), args.version):
        for p in sorted(INSTALLED):
            check(os.path.lexists("/usr/" + p), f"/usr/{p} was not installed")
        man = run(["man", "-w", "6", "tobik"], check_rc=False).stdout.strip()
        check(man == "/usr/share/man/man6/tobik.6.gz", f"man finds {man!r} for tobik(6)")

        screen = Xvfb()
        p = subprocess.Popen(["/usr/bin/tobik"], env=screen.env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
        try:
            seen, _ = wait_drawing(screen, load_art(args.assets))
            if p.poll() is not None:
                raise Failure(f"/usr/bin/tobik ended early with {p.returncode}: {p.stderr.read()!r}")
            check(seen, "the installed /usr/bin/tobik drew nothing")
            print(f"/usr/bin/tobik: {seen}")
            screen.key("a")
            check(p.wait(5) == 0, "the installed tobik did not end with 0 on a key")
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
            screen.close()


CASES = {"build": case_build, "refuses": case_refuses, "contents": case_contents, "fonts": case_fonts, "lintian": case_lintian,
         "apt": case_apt}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("case", choices=sorted(CASES))
    ap.add_argument("--build", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--version", required=True)
    ap.add_argument("--assets", required=True, help="the folder of the character pictures")
    ap.add_argument("--faketime", help="libfaketime, for fonts")
    args = ap.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    return run_case(args.case, CASES[args.case], args)


if __name__ == "__main__":
    sys.exit(main())
