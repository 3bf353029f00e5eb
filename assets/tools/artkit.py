#!/usr/bin/python3
"""Turns rendered PNGs into the shipped art files; used by assets/regenerate.sh.

Only the standard library is used, and every step is deterministic, so running the
script twice gives byte-identical files.

  artkit.py ppm IN.png OUT.ppm              flatten on black, for cjpeg
  artkit.py window-ico IN.png OUT.ico       one 32x32 8 bpp image, grey palette, AND mask
  artkit.py pointer-ico IN48.png OUT.ico    32x32 4 bpp fully transparent + 48x48 8 bpp opaque
  artkit.py contact-sheet OUT.png DIR       all five shipped pictures, enlarged and labelled
"""

import base64
import struct
import subprocess
import sys
import zlib


# --- PNG -------------------------------------------------------------------------------------

def read_png(path):
    """Returns (width, height, rows of RGBA bytes) for an 8-bit, non-interlaced RGB(A) PNG."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit(f"{path}: not a PNG")
    pos, idat, ihdr = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    width, height, depth, colour, _, _, interlace = ihdr
    if depth != 8 or colour not in (2, 6) or interlace:
        raise SystemExit(f"{path}: need 8-bit RGB or RGBA, not interlaced")
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        unfilter(kind, line, previous, channels)
        rows.append(line)
        previous = line
    if channels == 3:
        rows = [bytearray(b for i in range(width) for b in (*row[i * 3:i * 3 + 3], 255))
                for row in rows]
    return width, height, rows


def unfilter(kind, line, previous, bpp):
    for i in range(len(line)):
        left = line[i - bpp] if i >= bpp else 0
        up = previous[i]
        upper_left = previous[i - bpp] if i >= bpp else 0
        if kind == 1:
            line[i] = (line[i] + left) & 255
        elif kind == 2:
            line[i] = (line[i] + up) & 255
        elif kind == 3:
            line[i] = (line[i] + (left + up) // 2) & 255
        elif kind == 4:
            line[i] = (line[i] + paeth(left, up, upper_left)) & 255


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def png_bytes(width, height, rows):
    """An RGBA PNG with no time or text chunks, so it is reproducible."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(
            ">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + bytes(row) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def pixels(rows):
    """Rows of RGBA bytes as rows of (r, g, b, a) tuples."""
    return [[tuple(row[i:i + 4]) for i in range(0, len(row), 4)] for row in rows]


# --- JPEG input --------------------------------------------------------------------------------

def write_ppm(src, dst):
    width, height, rows = read_png(src)
    out = bytearray(f"P6\n{width} {height}\n255\n".encode())
    for row in pixels(rows):
        for r, g, b, a in row:
            # Composite on true black; the sources already paint a black background.
            out += bytes((r * a // 255, g * a // 255, b * a // 255))
    open(dst, "wb").write(out)


# --- ICO ---------------------------------------------------------------------------------------

def stride(bits_per_row):
    return (bits_per_row + 31) // 32 * 4


def dib(width, height, bpp, palette, indices, transparent):
    """A BITMAPINFOHEADER, palette, XOR bitmap and AND mask, rows bottom-up as icons store them."""
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, bpp, 0, 0, 0, 0, 0, 0)
    pal = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    pal += b"\0" * (4 * (1 << bpp) - len(pal))
    xor, mask = b"", b""
    for y in reversed(range(height)):
        bits = 0
        for x in range(width):
            bits = (bits << bpp) | indices[y][x]
        line = bits.to_bytes(width * bpp // 8, "big")
        xor += line + b"\0" * (stride(width * bpp) - len(line))
        bits = 0
        for x in range(width):
            bits = (bits << 1) | (1 if transparent[y][x] else 0)
        line = bits.to_bytes((width + 7) // 8, "big")
        mask += line + b"\0" * (stride(width) - len(line))
    return header + pal + xor + mask


def ico(images):
    """images: list of (width, height, bpp, dib bytes)."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for width, height, bpp, data in images:
        colours = (1 << bpp) if bpp < 8 else 0
        out += struct.pack("<BBBBHHII", width % 256, height % 256, colours, 0, 1, bpp,
                           len(data), offset + len(body))
        body += data
    return out + body


def window_ico(src, dst):
    width, height, rows = read_png(src)
    if (width, height) != (32, 32):
        raise SystemExit(f"{src}: window icon must be 32x32")
    grid = pixels(rows)
    # 256 greys, index = grey level: an exact 8 bpp palette for a grey picture.
    palette = [(v, v, v) for v in range(256)]
    transparent = [[a < 128 for (_, _, _, a) in row] for row in grid]
    indices = [[0 if clear else (299 * r + 587 * g + 114 * b + 500) // 1000
                for (r, g, b, _), clear in zip(row, mask)] for row, mask in zip(grid, transparent)]
    open(dst, "wb").write(ico([(32, 32, 8, dib(32, 32, 8, palette, indices, transparent))]))


def median_cut(colours, limit):
    """Splits the colour set into at most `limit` boxes; returns {colour: palette index}, palette."""
    boxes = [sorted(set(colours))]
    while len(boxes) < limit:
        def spread(box):
            return max(max(c[k] for c in box) - min(c[k] for c in box) for k in range(3))
        widest = max(range(len(boxes)), key=lambda i: (spread(boxes[i]), -i))
        box = boxes[widest]
        if len(box) < 2:
            break
        channel = max(range(3), key=lambda k: (max(c[k] for c in box) - min(c[k] for c in box), -k))
        box.sort(key=lambda c: (c[channel], c))
        half = len(box) // 2
        boxes[widest:widest + 1] = [box[:half], box[half:]]
    palette, lookup = [], {}
    for box in boxes:
        mean = tuple(round(sum(c[k] for c in box) / len(box)) for k in range(3))
        for c in box:
            lookup[c] = len(palette)
        palette.append(mean)
    return lookup, palette


def pointer_ico(src, dst):
    width, height, rows = read_png(src)
    if (width, height) != (48, 48):
        raise SystemExit(f"{src}: pointer head must be 48x48")
    # The head sits on black and every pixel is opaque.
    grid = [[(r * a // 255, g * a // 255, b * a // 255) for r, g, b, a in row] for row in pixels(rows)]
    # Black keeps an exact entry of its own, so the background stays true black.
    black = (0, 0, 0)
    lookup, palette = median_cut([c for row in grid for c in row if c != black], 255)
    lookup = {c: i + 1 for c, i in lookup.items()}
    lookup[black] = 0
    palette = [black] + palette
    head = [[lookup[c] for c in row] for row in grid]
    opaque = [[False] * 48 for _ in range(48)]
    # The 32x32 image is drawn at the usual pointer size: all colour bits zero, all masked away.
    blank = [[0] * 32 for _ in range(32)]
    masked = [[True] * 32 for _ in range(32)]
    images = [(32, 32, 4, dib(32, 32, 4, [(0, 0, 0)] * 16, blank, masked)),
              (48, 48, 8, dib(48, 48, 8, palette, head, opaque))]
    open(dst, "wb").write(ico(images))


# --- contact sheet -----------------------------------------------------------------------------

def read_ico(path):
    """Returns a list of (width, height, bpp, RGBA grid) decoded from an uncompressed icon."""
    data = open(path, "rb").read()
    _, _, count = struct.unpack("<HHH", data[:6])
    images = []
    for n in range(count):
        _, _, _, _, _, _, _, offset = struct.unpack("<BBBBHHII", data[6 + 16 * n:22 + 16 * n])
        _, width, height2, _, bpp = struct.unpack("<IiiHH", data[offset:offset + 16])
        height = height2 // 2
        pal_at = offset + 40
        palette = [tuple(data[pal_at + 4 * i:pal_at + 4 * i + 3][::-1]) for i in range(1 << bpp)]
        xor_at = pal_at + 4 * (1 << bpp)
        and_at = xor_at + stride(width * bpp) * height
        grid = []
        for y in range(height):
            row_xor = xor_at + stride(width * bpp) * (height - 1 - y)
            row_and = and_at + stride(width) * (height - 1 - y)
            xor_bits = int.from_bytes(data[row_xor:row_xor + width * bpp // 8], "big")
            and_bits = int.from_bytes(data[row_and:row_and + (width + 7) // 8], "big")
            row = []
            for x in range(width):
                index = (xor_bits >> ((width - 1 - x) * bpp)) & ((1 << bpp) - 1)
                clear = (and_bits >> ((width + 7) // 8 * 8 - 1 - x)) & 1
                row.append((*palette[index], 0 if clear else 255))
            grid.append(row)
        images.append((width, height, bpp, grid))
    return images


def read_jpeg(path):
    ppm = subprocess.run(["djpeg", "-pnm", path], check=True, capture_output=True).stdout
    magic, width, height, _, body = ppm.split(maxsplit=4)
    width, height = int(width), int(height)
    return [[(*body[(y * width + x) * 3:(y * width + x) * 3 + 3], 255) for x in range(width)]
            for y in range(height)]


def enlarge(grid, scale, backdrop):
    """Nearest-neighbour enlargement as PNG bytes; masked pixels show on a checkerboard."""
    light, dark = bytes((153, 153, 153, 255)), bytes((102, 102, 102, 255))
    rows = []
    for oy in range(len(grid) * scale):
        line = bytearray()
        for ox in range(len(grid[0]) * scale):
            r, g, b, a = grid[oy // scale][ox // scale]
            if a or not backdrop:
                line += bytes((r, g, b, 255))
            else:
                line += dark if (ox // 6 + oy // 6) % 2 else light
        rows.append(line)
    return png_bytes(len(grid[0]) * scale, len(grid) * scale, rows)


def contact_sheet(dst, folder):
    scale = 4
    window = read_ico(f"{folder}/window.ico")
    pointer = read_ico(f"{folder}/pointer.ico")
    items = [
        ("title.jpg", "title character 76x128", read_jpeg(f"{folder}/title.jpg"), False),
        ("robot.jpg", "robot 83x133", read_jpeg(f"{folder}/robot.jpg"), False),
        ("wizard.jpg", "wizard 83x129", read_jpeg(f"{folder}/wizard.jpg"), False),
        ("window.ico", "window icon 32x32 8bpp", window[0][3], True),
        ("pointer.ico", "pointer 32x32 4bpp (blank)", pointer[0][3], True),
        ("pointer.ico", "pointer 48x48 8bpp", pointer[1][3], False),
    ]
    margin, gap, label = 16, 24, 34
    x, top = margin, margin + label
    parts = []
    height = 0
    for name, caption, grid, backdrop in items:
        w, h = len(grid[0]) * scale, len(grid) * scale
        png = base64.b64encode(enlarge(grid, scale, backdrop)).decode()
        parts.append(f'<text x="{x}" y="{margin + 12}">{name}</text>'
                     f'<text x="{x}" y="{margin + 27}" class="small">{caption}</text>'
                     f'<image x="{x}" y="{top}" width="{w}" height="{h}" '
                     f'xlink:href="data:image/png;base64,{png}"/>')
        x += max(w, 170) + gap
        height = max(height, h)
    width, height = x - gap + margin, top + height + margin
    svg = (f'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
           f'width="{width}" height="{height}">'
           '<style>text{font-family:"Liberation Sans",sans-serif;font-size:14px;fill:#ddd}'
           '.small{font-size:12px;fill:#aaa}</style>'
           f'<rect width="{width}" height="{height}" fill="#202020"/>' + "".join(parts) + "</svg>")
    subprocess.run(["rsvg-convert", "-o", dst], input=svg.encode(), check=True)


def main():
    commands = {"ppm": write_ppm, "window-ico": window_ico, "pointer-ico": pointer_ico,
                "contact-sheet": contact_sheet}
    if len(sys.argv) != 4 or sys.argv[1] not in commands:
        raise SystemExit(__doc__)
    commands[sys.argv[1]](sys.argv[2], sys.argv[3])


if __name__ == "__main__":
    main()
