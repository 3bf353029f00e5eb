"""Checks a screenshot taken just after tobik.scr started: the upper half of
the screen is black except for one picture, that picture is the title
character at its own size, pixel for pixel, and the large caption shows its
red greeting in the lower half (the test runs on a greeting day).

    screenshot_check.py SCREEN.png TITLE.jpg
"""
import subprocess
import sys

BRIGHT = 48     # a channel above this is picture, not background
BLACK = 8       # the background, allowing nothing but black
MAX_MEAN_DIFF = 8.0  # two JPEG decoders agree to a few levels


def load(path):
    """(width, height, rows of (r, g, b) tuples) through ImageMagick."""
    ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True,
                         capture_output=True, timeout=60).stdout
    fields, at = [], 0
    while len(fields) < 4:
        while ppm[at:at + 1].isspace():
            at += 1
        start = at
        while not ppm[at:at + 1].isspace():
            at += 1
        fields.append(ppm[start:at])
    at += 1
    assert fields[0] == b"P6" and fields[3] == b"255", fields
    w, h = int(fields[1]), int(fields[2])
    data = ppm[at:at + w * h * 3]
    rows = [[tuple(data[(y * w + x) * 3:(y * w + x) * 3 + 3]) for x in range(w)] for y in range(h)]
    return w, h, rows


def bright_box(rows, x0, y0, x1, y1):
    """Bounding box [x0, x1) x [y0, y1) of the bright pixels, or None."""
    xs, ys = [], []
    for y in range(y0, y1):
        for x in range(x0, x1):
            if max(rows[y][x]) > BRIGHT:
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def mean_diff(screen, sw, sh, pic, pw, ph, px, py):
    """Mean channel difference where the picture placed at (px, py) is on screen."""
    total = count = 0
    for y in range(max(0, -py), min(ph, sh - py)):
        srow, prow = screen[py + y], pic[y]
        for x in range(max(0, -px), min(pw, sw - px)):
            a, b = srow[px + x], prow[x]
            total += abs(a[0] - b[0]) + abs(a[1] - b[1]) + abs(a[2] - b[2])
            count += 3
    return total / count if count else float("inf")


def main():
    sw, sh, screen = load(sys.argv[1])
    pw, ph, pic = load(sys.argv[2])
    half = sh // 2  # the large caption may be shown below this line
    problems = []

    box = bright_box(screen, 0, 0, sw, half)
    if box is None:
        print("FAIL: nothing but background in the upper half")
        return 1
    bx0, by0, bx1, by1 = box
    print(f"picture seen at x {bx0}..{bx1}, y {by0}..{by1}")
    if bx1 - bx0 > pw or by1 - by0 > ph:
        problems.append(f"bright area {bx1 - bx0}x{by1 - by0} is larger than the picture {pw}x{ph}")

    # Line the picture's own bright area up with what is seen (by the edge
    # that the screen's border does not cut), then look a few pixels around.
    jx0, jy0, jx1, jy1 = bright_box(pic, 0, 0, pw, ph)
    px = bx1 - jx1 if bx0 == 0 else bx0 - jx0
    py = by1 - jy1 if by0 == 0 else by0 - jy0
    best = min((mean_diff(screen, sw, sh, pic, pw, ph, px + dx, py + dy), px + dx, py + dy)
               for dx in range(-4, 5) for dy in range(-4, 5))
    print(f"best match: title character at ({best[1]}, {best[2]}), mean difference {best[0]:.2f}")
    if best[0] > MAX_MEAN_DIFF:
        problems.append(f"the picture is not the title character (difference {best[0]:.2f})")

    # Everywhere else in the upper half: the black window frame colour.
    _, qx, qy = best
    stray = [(x, y) for y in range(half) for x in range(sw)
             if not (qx <= x < qx + pw and qy <= y < qy + ph) and max(screen[y][x]) > BLACK]
    if stray:
        problems.append(f"{len(stray)} non-black pixels outside the picture, e.g. {stray[:3]} "
                        f"= {screen[stray[0][1]][stray[0][0]]}")

    red = sum(1 for y in range(half, sh) for x in range(sw)
              if screen[y][x][0] > 200 and max(screen[y][x][1:]) < 60)
    print(f"{red} red caption pixels in the lower half")
    if red < 500:
        problems.append("no red greeting in the lower half")

    for p in problems:
        print("FAIL:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
