#!/usr/bin/env python3
"""Draws the launcher's images into launcher/images and lists them in launcher/images.qrc.

Python 3 standard library only. Every shape is a signed distance function; a pixel's coverage
is taken from the distance at its centre, which gives smooth edges without supersampling.

    python3 launcher/tools/draw_images.py

Run it again after the reference table (launcher/config/cameras_reference.json) names a new
thumbnail: every "thumbnail" value "assets/cameras/<file>.png" gets an image
images/cameras/<file>.png, labelled with the first model that names it.
"""

import json
import math
import os
import struct
import zlib

LAUNCHER = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
IMAGES = os.path.join(LAUNCHER, "images")
CAMERAS = os.path.join(IMAGES, "cameras")


# ---------------------------------------------------------------- colours and files

def rgb(text, alpha=1.0):
    text = text.lstrip("#")
    return (int(text[0:2], 16) / 255.0, int(text[2:4], 16) / 255.0, int(text[4:6], 16) / 255.0,
            alpha)


class Canvas:
    """Premultiplied RGBA floats, painted front to back with 'over' compositing."""

    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.pixels = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]

    def fill(self, shape, colour, box=None):
        x0, y0, x1, y1 = box if box else (0, 0, self.width, self.height)
        x0, y0 = max(0, int(x0) - 1), max(0, int(y0) - 1)
        x1, y1 = min(self.width, int(math.ceil(x1)) + 1), min(self.height, int(math.ceil(y1)) + 1)
        r, g, b, a = colour
        for y in range(y0, y1):
            row = y * self.width
            for x in range(x0, x1):
                cover = 0.5 - shape(x + 0.5, y + 0.5)
                if cover <= 0.0:
                    continue
                alpha = a * min(cover, 1.0)
                p = self.pixels[row + x]
                keep = 1.0 - alpha
                p[0] = r * alpha + p[0] * keep
                p[1] = g * alpha + p[1] * keep
                p[2] = b * alpha + p[2] * keep
                p[3] = alpha + p[3] * keep

    def rgba_rows(self):
        rows = []
        for y in range(self.height):
            row = bytearray()
            for x in range(self.width):
                r, g, b, a = self.pixels[y * self.width + x]
                if a > 0.0:
                    r, g, b = r / a, g / a, b / a
                row += bytes(int(round(max(0.0, min(1.0, v)) * 255)) for v in (r, g, b, a))
            rows.append(bytes(row))
        return rows


def png_bytes(canvas):
    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)

    raw = b"".join(b"\x00" + row for row in canvas.rgba_rows())
    header = struct.pack(">IIBBBBB", canvas.width, canvas.height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ico_bytes(canvas):
    """One image, 32 bits per pixel, stored as a bottom-up BGRA bitmap with its AND mask."""
    w, h = canvas.width, canvas.height
    rows = canvas.rgba_rows()
    xor = b"".join(bytes(sum(([px[2], px[1], px[0], px[3]]
                               for px in zip(*[iter(row)] * 4)), []))
                   for row in reversed(rows))
    mask_stride = ((w + 31) // 32) * 4
    mask = bytes(mask_stride * h)
    info = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = info + xor + mask
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(image), 6 + 16)
    return header + entry + image


def save(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


# ---------------------------------------------------------------- shapes (distance functions)

def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ring(cx, cy, r, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - width / 2.0


def rounded_rect(x0, y0, x1, y1, radius):
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    hx, hy = (x1 - x0) / 2.0 - radius, (y1 - y0) / 2.0 - radius

    def d(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - radius
    return d


def segment(ax, ay, bx, by, width):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy

    def d(x, y):
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
        return math.hypot(x - ax - t * dx, y - ay - t * dy) - width / 2.0
    return d


def triangle(points):
    (ax, ay), (bx, by), (cx, cy) = points
    sign = 1.0 if (bx - ax) * (cy - ay) - (by - ay) * (cx - ax) > 0 else -1.0
    edges = [((ax, ay), (bx, by)), ((bx, by), (cx, cy)), ((cx, cy), (ax, ay))]

    def d(x, y):
        nearest = min(segment(p[0], p[1], q[0], q[1], 0.0)(x, y) for p, q in edges)
        inside = all(sign * ((q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])) >= 0
                     for p, q in edges)
        return -nearest if inside else nearest
    return d


def arc(cx, cy, r, width, start, end):
    """Ring between the angles start and end (degrees, clockwise on screen from 3 o'clock)."""
    a0, a1 = math.radians(start), math.radians(end)
    ends = [(cx + r * math.cos(a), cy + r * math.sin(a)) for a in (a0, a1)]

    def d(x, y):
        angle = math.atan2(y - cy, x - cx)
        span = (a1 - a0) % (2 * math.pi)
        if (angle - a0) % (2 * math.pi) <= span:
            return abs(math.hypot(x - cx, y - cy) - r) - width / 2.0
        return min(math.hypot(x - ex, y - ey) for ex, ey in ends) - width / 2.0
    return d


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def subtract(shape, hole):
    return lambda x, y: max(shape(x, y), -hole(x, y))


# ---------------------------------------------------------------- a 5 by 7 letter set

GLYPHS = {
    "A": ".###.#...##...#######...##...##...#", "B": "####.#...#####.#...##...##...#####.",
    "C": ".###.#...##....#....#....#...#.###.", "D": "####.#...##...##...##...##...#####.",
    "E": "######....####.#....#....#....#####", "F": "######....####.#....#....#....#....",
    "G": ".###.#...##....#.####...##...#.####", "H": "#...##...#######...##...##...##...#",
    "I": ".###...#....#....#....#....#...###.", "J": "..###...#....#....#....##..#..##...",
    "K": "#...##..#.#.#..##...#.#..#..#.#...#", "L": "#....#....#....#....#....#....#####",
    "M": "#...###.###.#.##...##...##...##...#", "N": "#...###..##.#.##..###...##...##...#",
    "O": ".###.#...##...##...##...##...#.###.", "P": "####.#...##...#####.#....#....#....",
    "Q": ".###.#...##...##...##.#.##..#..##.#", "R": "####.#...##...#####.#.#..#..#.#...#",
    "S": ".#####....#.....###.....#....#####.",
    "T": "#####..#....#....#....#....#....#..", "U": "#...##...##...##...##...##...#.###.",
    "V": "#...##...##...##...##...#.#.#...#..", "W": "#...##...##...##.#.##.#.###.###...#",
    "X": "#...##...#.#.#...#...#.#.#...##...#", "Y": "#...##...#.#.#...#....#....#....#..",
    "Z": "#####....#...#...#...#...#....#####",
    "0": ".###.#...##..###.#.###..##...#.###.", "1": "..#...##....#....#....#....#...###.",
    "2": ".###.#...#....#...#...#...#...#####", "3": "#####...#...#......#....##...#.###.",
    "4": "...#...##..#.#.#..#.#####...#....#.", "5": "######....####.....#....##...#.###.",
    "6": "..##..#...#....####.#...##...#.###.", "7": "#####....#...#...#...#....#....#...",
    "8": ".###.#...##...#.###.#...##...#.###.", "9": ".###.#...##...#.####....#...#..##..",
    "-": "................###................", "?": ".###.#...#....#...#...#.........#..",
    " ": "." * 35,
}


def text_shape(text, x0, y0, scale):
    """The letters as a union of small squares, one per lit cell."""
    cells = []
    for i, ch in enumerate(text):
        pattern = GLYPHS.get(ch, GLYPHS[" "]).ljust(35, ".")
        for row in range(7):
            for col in range(5):
                if pattern[row * 5 + col] == "#":
                    cx = x0 + (i * 6 + col) * scale
                    cy = y0 + row * scale
                    cells.append(rounded_rect(cx, cy, cx + scale, cy + scale, 0.0))
    return union(*cells) if cells else (lambda x, y: 1e9)


def text_width(text, scale):
    return (len(text) * 6 - 1) * scale


def draw_label(canvas, text, cy, colour, max_width):
    text = "".join(ch for ch in text.upper() if ch in GLYPHS)
    scale = 2 if text_width(text, 2) <= max_width else 1
    while text and text_width(text, scale) > max_width:
        text = text[:-1]
    if not text:
        return
    x0 = (canvas.width - text_width(text, scale)) / 2.0
    y0 = cy - 3.5 * scale
    canvas.fill(text_shape(text, x0, y0, scale), colour,
                (x0, y0, x0 + text_width(text, scale), y0 + 7 * scale))


# ---------------------------------------------------------------- the fixed images

BLUE = rgb("#2196f3")
LIGHT = rgb("#e8edf2")
SLATE = rgb("#94a3b8")
DARK = rgb("#1e2a3a")
BORDER = rgb("#2d3a4d")


def logo(size):
    """The maker's mark: an open ring around a lens, the opening facing right."""
    c = Canvas(size, size)
    s = size / 256.0
    mid = size / 2.0
    c.fill(circle(mid, mid, 120 * s), rgb("#0f1419"))
    c.fill(arc(mid, mid, 92 * s, 30 * s, 40, 320), BLUE)
    c.fill(circle(mid, mid, 46 * s), rgb("#1a2332"))
    c.fill(ring(mid, mid, 46 * s, 8 * s), LIGHT)
    c.fill(circle(mid, mid, 22 * s), BLUE)
    c.fill(circle(mid - 9 * s, mid - 9 * s, 7 * s), rgb("#ffffff", 0.85))
    return c


def menu_dots(size):
    c = Canvas(size, size)
    for i in (-1, 0, 1):
        c.fill(circle(size / 2.0, size / 2.0 + i * size * 0.28, size * 0.1), LIGHT)
    return c


def minimize(size):
    c = Canvas(size, size)
    c.fill(segment(size * 0.22, size * 0.62, size * 0.78, size * 0.62, size * 0.09), LIGHT)
    return c


def cross(size):
    c = Canvas(size, size)
    a, b, w = size * 0.25, size * 0.75, size * 0.09
    c.fill(union(segment(a, a, b, b, w), segment(a, b, b, a, w)), LIGHT)
    return c


def refresh(size):
    c = Canvas(size, size)
    mid, r = size / 2.0, size * 0.3
    c.fill(arc(mid, mid, r, size * 0.12, 330, 250), LIGHT)
    # Arrow head at the open end of the arc (angle 250 degrees), pointing along it.
    a = math.radians(250)
    tip = (mid + r * math.cos(a) + size * 0.14, mid + r * math.sin(a))
    base = (mid + r * math.cos(a) - size * 0.04, mid + r * math.sin(a))
    c.fill(triangle([tip, (base[0], base[1] - size * 0.16), (base[0], base[1] + size * 0.16)]),
           LIGHT)
    return c


# ---------------------------------------------------------------- camera thumbnails

BODY = {
    # group type: body colour, front colour, accent
    "areascan": (rgb("#3b4a5e"), rgb("#2d3a4d"), BLUE),
    "highres": (rgb("#4a4036"), rgb("#3a3129"), rgb("#e0a030")),
    "linescan": (rgb("#34504a"), rgb("#28403a"), rgb("#35c0a0")),
    "other": (rgb("#4b5563"), rgb("#374151"), SLATE),
}


def camera_thumbnail(label, kind, variant):
    """A camera seen from the front, lens facing the viewer, the series written below it."""
    size = 80
    c = Canvas(size, size)
    body, front, accent = BODY.get(kind, BODY["other"])
    mid = size / 2.0
    if kind == "linescan":
        # Wide, flat housing with a slit optic.
        c.fill(rounded_rect(6, 22, 74, 52, 5), body)
        c.fill(rounded_rect(10, 26, 70, 48, 3), front)
        c.fill(rounded_rect(16, 33, 64, 41, 4), rgb("#0b0f14"))
        c.fill(rounded_rect(20, 35.5, 60, 38.5, 1.5), accent)
        c.fill(circle(66, 30, 1.8), accent)
    else:
        big = kind == "highres"
        half = 28 if big else 24 - (variant % 3)
        top = 10 if big else 14
        c.fill(rounded_rect(mid - half, top, mid + half, top + 2 * half, 6), body)
        c.fill(rounded_rect(mid - half + 4, top + 4, mid + half - 4, top + 2 * half - 4, 4), front)
        lens = half * (0.72 + 0.05 * (variant % 2))
        cy = top + half
        c.fill(circle(mid, cy, lens), rgb("#0b0f14"))
        c.fill(ring(mid, cy, lens - 2.5, 2.0), accent)
        c.fill(circle(mid, cy, lens * 0.45), rgb("#1a2332"))
        c.fill(circle(mid - lens * 0.18, cy - lens * 0.18, lens * 0.14), rgb("#ffffff", 0.7))
        for i in range(variant % 3 + 1):
            c.fill(circle(mid + half - 7 - i * 4, top + 7, 1.3), accent)
    draw_label(c, label, 70, rgb("#1a2332"), size - 4)
    return c


def placeholder():
    """A grey camera outline with a question mark: a model without its own picture."""
    c = Canvas(80, 80)
    grey = rgb("#94a3b8")
    c.fill(subtract(rounded_rect(10, 22, 70, 64, 7), rounded_rect(14, 26, 66, 60, 4)), grey)
    c.fill(rounded_rect(28, 14, 52, 24, 3), grey)
    c.fill(ring(40, 43, 12, 3), grey)
    c.fill(text_shape("?", 37, 39.5, 1), grey, (36, 38, 44, 48))
    return c


# ---------------------------------------------------------------- which thumbnails

def reference_thumbnails():
    """(file name, label, group type) for every thumbnail the reference table names."""
    path = os.path.join(LAUNCHER, "config", "cameras_reference.json")
    with open(path, encoding="utf-8") as f:
        cameras = json.load(f).get("cameras", [])
    seen = {}
    for entry in cameras:
        thumb = entry.get("thumbnail", "")
        if not thumb.startswith("assets/cameras/"):
            continue
        name = thumb[len("assets/cameras/"):]
        # The first entry naming a picture labels it; family entries come before variants.
        seen.setdefault(name, (entry.get("model", ""), entry.get("type", "other")))
    return [(name, label, kind) for name, (label, kind) in seen.items()]


def write_qrc(files):
    lines = ["<!DOCTYPE RCC>", "<RCC version=\"1.0\">", "    <qresource prefix=\"/\">"]
    lines += ["        <file>%s</file>" % f for f in sorted(files)]
    lines += ["    </qresource>", "</RCC>", ""]
    with open(os.path.join(LAUNCHER, "images.qrc"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def main():
    written = []

    def put(relative, data):
        save(os.path.join(LAUNCHER, relative), data)
        written.append(relative)

    put("images/corvane-logo.png", png_bytes(logo(256)))
    put("images/corvane-logo.ico", ico_bytes(logo(32)))
    put("images/menu-dots.png", png_bytes(menu_dots(128)))
    put("images/minimize.png", png_bytes(minimize(113)))
    put("images/cross.png", png_bytes(cross(113)))
    put("images/refresh.png", png_bytes(refresh(24)))
    put("images/cameras/camera-placeholder.png", png_bytes(placeholder()))

    thumbs = {}
    for name, label, kind in reference_thumbnails():
        thumbs.setdefault(name, (label, kind))
    for variant, (name, (label, kind)) in enumerate(sorted(thumbs.items())):
        put("images/cameras/" + name, png_bytes(camera_thumbnail(label, kind, variant)))

    # Pictures of an earlier run that no table names any more.
    for name in os.listdir(CAMERAS):
        if name != "camera-placeholder.png" and name not in thumbs:
            os.remove(os.path.join(CAMERAS, name))

    write_qrc(written)
    print("%d images, %d camera thumbnails" % (len(written), len(thumbs)))


if __name__ == "__main__":
    main()
