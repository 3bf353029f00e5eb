#!/usr/bin/python3
"""Checks of the Debian package that `cpack -G DEB` makes from the build.

package_check.py CASE --build DIR --out DIR --version VERSION --assets DIR

build     makes the package in --out (the other cases use it);
contents  its control fields and files, as `dpkg-deb` shows them;
lintian   lintian reports no error;
apt       as root: `apt-get install ./tobik_*.deb` installs it, the
          installed program draws under Xvfb, `dpkg -r tobik` removes it
          and the machine's package list is as before."""

import argparse
import glob
import os
import re
import signal
import subprocess
import sys

from common import (INSTALLED, Failure, Skip, Xvfb, check, check_saver_entry, load_art, remove, run, run_case,
                    scratch, system_package, wait_drawing)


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
    for needed in ("fonts-liberation2", "libc6", "libstdc++6", "libfontconfig1"):
        check(needed in names, f"Depends lacks {needed}: {depends}")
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
        binary = os.path.join(work, "usr/bin/tobik")
        described = run(["file", "-b", binary]).stdout
        check("ELF" in described and ", stripped" in described, f"usr/bin/tobik: {described.strip()}")
        sections = run(["readelf", "-S", "-W", binary]).stdout
        check(".debug_info" not in sections and ".symtab" not in sections,
              "usr/bin/tobik keeps debugging information or a symbol table")
        check_saver_entry(os.path.join(work, "usr"))
    finally:
        remove(work)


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


CASES = {"build": case_build, "contents": case_contents, "lintian": case_lintian, "apt": case_apt}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("case", choices=sorted(CASES))
    ap.add_argument("--build", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--version", required=True)
    ap.add_argument("--assets", required=True, help="the folder of the character pictures")
    args = ap.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    return run_case(args.case, CASES[args.case], args)


if __name__ == "__main__":
    sys.exit(main())
