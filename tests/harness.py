"""What the end-to-end scripts share: how a case fails or is skipped, the
status ctest reads, an Xvfb on a display of its own, and ending the
process groups a case started."""

import os
import select
import signal
import subprocess
import time

SKIP = 77


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run_case(name, case, *args, on_failure=None):
    """Runs one case and gives the status ctest reads: 0, 1 or SKIP."""
    try:
        case(*args)
    except Skip as e:
        print(f"SKIP {name}: {e}")
        return SKIP
    except Failure as e:
        print(f"FAIL {name}: {e}")
        if on_failure:
            on_failure()
        return 1
    print(f"ok {name}")
    return 0


def xvfb_command(fd, w, h, depth=24, extra=()):
    """Xvfb on a free display, which it writes to `fd`; see read_display."""
    return ["Xvfb", "-displayfd", str(fd), "-noreset", "-nolisten", "tcp",
            "-screen", "0", f"{w}x{h}x{depth}", *extra]


def read_display(fd, seconds=10):
    """The display (":N") an Xvfb started with xvfb_command writes to the
    pipe `fd`, which this closes. Xvfb writes the number and the newline
    apart, and ends if the pipe is closed before the newline: read up to it."""
    got = b""
    deadline = time.monotonic() + seconds
    try:
        while not got.endswith(b"\n"):
            ready, _, _ = select.select([fd], [], [], max(0, deadline - time.monotonic()))
            chunk = os.read(fd, 16) if ready else b""
            check(chunk, "Xvfb did not report its display")
            got += chunk
    finally:
        os.close(fd)
    number = got.decode().strip()
    check(number.isdigit(), f"Xvfb gave no display number: {got!r}")
    return ":" + number


def start_xvfb(w, h, depth=24, extra=()):
    """(process, display) of a new Xvfb."""
    read, write = os.pipe()
    proc = subprocess.Popen(xvfb_command(write, w, h, depth, extra), pass_fds=[write],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    try:
        return proc, read_display(read)
    except Failure:
        proc.kill()
        proc.wait()
        raise


def end_groups(procs):
    """Ends processes started with start_new_session=True, last first:
    SIGTERM (`timeout` passes it on and reaps its child), then SIGKILL to
    whatever is left of each process group."""
    for p in reversed(procs):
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


def remove_faketime_files(pids):
    """libfaketime's shared memory and semaphore, which each process it is
    preloaded into makes under its pid and removes only in an exit that
    runs destructors: tobik's _exit and a SIGKILL skip it."""
    for pid in pids:
        for name in (f"faketime_shm_{pid}", f"sem.faketime_sem_{pid}"):
            try:
                os.remove(os.path.join("/dev/shm", name))
            except FileNotFoundError:
                pass
