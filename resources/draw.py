#!/usr/bin/env python3
"""Draws the launcher artwork: title.bmp (title screen) and plenvar.ico.

Run through draw.sh (or directly); the files land next to this script.
Everything is seeded, so running it again gives byte-identical output.
Needs python3 and ImageMagick 6 (`convert`) with the DejaVu fonts.

The title screen is assembled by ImageMagick from layers whose geometry
(stars, ridge lines, trees, the castle) is computed here.  The icon is pixel art built
from a 32x32 grid and written as a 16-colour ICO by hand, because the ICO
writer of ImageMagick does not reliably keep 4 bits per pixel.
"""

import math
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FONT_DIR = "/usr/share/fonts/truetype/dejavu"
TITLE_FONT = os.path.join(FONT_DIR, "DejaVuSerif-Bold.ttf")
TAG_FONT = os.path.join(FONT_DIR, "DejaVuSerif-Italic.ttf")

W, H = 639, 480          # title screen size, fixed by the launcher window
HORIZON = 318            # where the dusk glow is brightest


class Rng:
    """Small LCG so the artwork does not depend on Python's random module."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return self.state / 4294967296.0

    def uniform(self, lo, hi):
        return lo + (hi - lo) * self.next()


def lerp(a, b, t):
    return a + (b - a) * t


def mix(c1, c2, t):
    return tuple(lerp(x, y, t) for x, y in zip(c1, c2))


def ramp(stops, pos):
    """Colour at pos along a list of (pos, (r, g, b)) stops."""
    if pos <= stops[0][0]:
        return stops[0][1]
    for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
        if pos <= p1:
            t = (pos - p0) / (p1 - p0)
            t = t * t * (3 - 2 * t)
            return mix(c0, c1, t)
    return stops[-1][1]


def write_ppm(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        for x in range(width):
            rows += bytes(max(0, min(255, int(round(v)))) for v in pixel(x, y))
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height))
        f.write(rows)


def write_ramp_ppm(path, width, height, stops):
    """Image whose colour only changes from row to row."""
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height))
        for y in range(height):
            px = bytes(max(0, min(255, int(round(v)))) for v in ramp(stops, y))
            f.write(px * width)


# ---------------------------------------------------------------- title ---

SKY = [
    (0, (3, 4, 16)),
    (110, (9, 12, 42)),
    (200, (30, 22, 74)),
    (255, (74, 34, 96)),
    (292, (160, 66, 94)),
    (HORIZON, (238, 128, 80)),
    (345, (252, 180, 108)),
]


def sky_pixel(noise):
    def pixel(x, y):
        base = ramp(SKY, y)
        # warm bloom around the spot where the sun went down
        dx, dy = (x - 300) / 330.0, (y - HORIZON) / 150.0
        bloom = max(0.0, 1.0 - math.sqrt(dx * dx + dy * dy)) ** 2
        c = mix(base, (255, 150, 90), 0.35 * bloom)
        n = noise[(y * W + x) % len(noise)]  # breaks up gradient banding
        return tuple(v + n for v in c)
    return pixel


def star_field(rng):
    """MVG for the small stars and a list of the bright ones."""
    small = []
    for _ in range(260):
        x = rng.uniform(0, W)
        y = 300 * rng.next() ** 1.6
        fade = 1.0 - y / 320.0
        a = rng.uniform(0.25, 1.0) * fade
        r = 0.5 + 0.8 * rng.next() ** 3
        warm = rng.next()
        col = (255, 240, 220) if warm < 0.25 else (205, 220, 255) if warm < 0.5 else (255, 255, 255)
        small.append("fill rgba(%d,%d,%d,%.3f) circle %.1f,%.1f %.1f,%.1f"
                     % (col + (a, x, y, x + r, y)))
    bright = [(78, 46), (214, 28), (392, 62), (602, 176), (36, 214),
              (470, 230), (150, 258), (560, 122)]
    return "\n".join(small), bright


def milky_way(rng, cx, cy, angle, length):
    """Haze and a dense sprinkle of faint stars along a tilted band."""
    haze = ("push graphic-context translate %d,%d rotate %d "
            "fill rgba(140,130,220,0.20) ellipse 0,0 %d,46 0,360 "
            "fill rgba(210,190,255,0.16) ellipse 20,4 %d,16 0,360 "
            "pop graphic-context" % (cx, cy, angle, length, length * 0.7))
    ca, sa = math.cos(math.radians(angle)), math.sin(math.radians(angle))
    dots = []
    for _ in range(420):
        along = rng.uniform(-1, 1) * length
        across = (rng.next() + rng.next() + rng.next() - 1.5) * 34
        x = cx + along * ca - across * sa
        y = cy + along * sa + across * ca
        if 0 <= x < W and 0 <= y < 300:
            a = rng.uniform(0.15, 0.6) * (1 - abs(along) / length)
            dots.append("fill rgba(230,230,255,%.3f) circle %.1f,%.1f %.1f,%.1f"
                        % (a, x, y, x + 0.55, y))
    return haze, "\n".join(dots)


def bright_stars_mvg(points, glow):
    out = []
    for i, (x, y) in enumerate(points):
        s = 1.0 if i % 3 else 1.5
        if glow:
            out.append("fill rgba(190,210,255,0.9) circle %d,%d %.1f,%d" % (x, y, x + 3.5 * s, y))
        else:
            arm = 9 * s
            out.append("stroke rgba(255,255,255,0.85) stroke-width 1 "
                       "line %.1f,%d %.1f,%d line %d,%.1f %d,%.1f"
                       % (x - arm, y, x + arm, y, x, y - arm, x, y + arm))
            out.append("stroke none fill white circle %d,%d %.1f,%d" % (x, y, x + 1.6 * s, y))
    return "\n".join(out)


def ridge(rng, left, right, base, rough, steps=7):
    """Ridge line by midpoint displacement; returns a list of (x, y)."""
    ys = [left, right]
    amp = rough
    for _ in range(steps):
        nxt = []
        for a, b in zip(ys, ys[1:]):
            nxt += [a, (a + b) / 2 + rng.uniform(-amp, amp)]
        nxt.append(ys[-1])
        ys = nxt
        amp *= 0.55
    n = len(ys) - 1
    return [(W * i / n, base + ys[i]) for i in range(n + 1)]


def peaks(points, tops):
    """Adds mountain peaks (cx, height, half width) on top of a ridge."""
    out = []
    for x, y in points:
        lift = 0.0
        for cx, h, hw in tops:
            d = abs(x - cx) / hw
            if d < 1:
                lift = max(lift, h * (1 - d) ** 1.35)
        out.append((x, y - lift))
    return out


def polygon(points, fill):
    pts = " ".join("%.1f,%.1f" % p for p in points)
    return "fill %s polygon %s %d,%d %d,%d" % (fill, pts, W + 2, H + 2, -2, H + 2)


def rim_light(points, colour, width):
    pts = " ".join("%.1f,%.1f" % p for p in points)
    return "fill none stroke %s stroke-width %.1f polyline %s" % (colour, width, pts)


def pine(x, base, h):
    """A fir made of three stacked triangles."""
    out = []
    for i in range(3):
        top = base - h + i * h * 0.27
        bottom = top + h * 0.5
        half = h * (0.17 + 0.08 * i)
        out.append("polygon %.1f,%.1f %.1f,%.1f %.1f,%.1f"
                   % (x, top, x - half, bottom, x + half, bottom))
    out.append("rectangle %.1f,%.1f %.1f,%.1f" % (x - 1, base - h * 0.1, x + 1, base + 2))
    return "\n".join(out)


def castle(x, base):
    """Small keep with two towers; returns (silhouette, lit windows) MVG."""
    shape = [
        "rectangle %d,%d %d,%d" % (x, base - 30, x + 26, base + 6),
        "rectangle %d,%d %d,%d" % (x - 9, base - 44, x, base + 6),
        "rectangle %d,%d %d,%d" % (x + 26, base - 38, x + 34, base + 6),
        "polygon %d,%d %.1f,%d %d,%d" % (x - 11, base - 44, x - 4.5, base - 62, x + 2, base - 44),
        "polygon %d,%d %d,%d %d,%d" % (x + 24, base - 38, x + 30, base - 54, x + 36, base - 38),
        "line %.1f,%d %.1f,%d" % (x - 4.5, base - 62, x - 4.5, base - 70),
        "polygon %.1f,%d %.1f,%d %.1f,%d" % (x - 4.5, base - 70, x + 3, base - 67, x - 4.5, base - 64),
    ]
    for i in range(4):                      # battlements on the keep
        shape.append("rectangle %d,%d %d,%d" % (x + 1 + 7 * i, base - 34, x + 4 + 7 * i, base - 30))
    lights = [
        "rectangle %d,%d %d,%d" % (x - 6, base - 34, x - 4, base - 30),
        "rectangle %d,%d %d,%d" % (x + 8, base - 20, x + 10, base - 16),
        "rectangle %d,%d %d,%d" % (x + 15, base - 20, x + 17, base - 16),
        "rectangle %d,%d %d,%d" % (x + 29, base - 28, x + 31, base - 25),
    ]
    return "\n".join(shape), "\n".join(lights)


def height_at(points, x):
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        if x0 <= x <= x1:
            return lerp(y0, y1, (x - x0) / (x1 - x0))
    return points[-1][1]


def draw_title(out_path, tmp):
    rng = Rng(20240611)
    noise = [rng.uniform(-0.8, 0.8) for _ in range(4099)]
    sky = os.path.join(tmp, "sky.ppm")
    write_ppm(sky, W, H, sky_pixel(noise))

    small_stars, bright = star_field(rng)
    haze, band_stars = milky_way(rng, 330, 150, -24, 420)

    far = peaks(ridge(rng, 0, 10, 318, 34),
                [(70, 62, 120), (250, 38, 90), (470, 76, 150), (612, 44, 80)])
    mid = peaks(ridge(rng, 10, 0, 356, 28),
                [(150, 74, 130), (360, 40, 110), (540, 60, 120)])
    near = peaks(ridge(rng, -10, 30, 400, 18),
                 [(40, 70, 120), (230, 26, 120)])
    ground = ridge(rng, 0, 6, 432, 6)

    def shaded(points, name, stops):
        """Layer args for a range filled with a vertical colour ramp."""
        shade = os.path.join(tmp, name)
        write_ramp_ppm(shade, W, H, stops)
        return ["(", shade, "-alpha", "set", "(", "-size", "%dx%d" % (W, H), "xc:none",
                "-draw", polygon(points, "white"), ")",
                "-compose", "dstin", "-composite", ")",
                "-compose", "over", "-composite"]

    far_layer = shaded(far, "far.ppm", [(250, (80, 60, 122)), (345, (40, 31, 80))])
    mid_layer = shaded(mid, "mid.ppm", [(290, (50, 38, 88)), (400, (22, 17, 44))])
    far_rim = rim_light(far, "rgba(255,170,130,0.35)", 1.2)
    mid_rim = rim_light(mid, "rgba(255,150,120,0.25)", 1.0)
    trees = [pine(x, height_at(near, x) + 4, h)
             for x, h in [(18, 44), (34, 58), (52, 40), (92, 36), (108, 48),
                          (128, 30), (206, 26), (222, 34)]]
    keep, windows = castle(168, int(height_at(near, 185)) + 2)
    near_mvg = "\n".join([polygon(near, "#120f24"), "fill #120f24 stroke #120f24 stroke-width 1"]
                          + trees + [keep])
    lamp_glow = "fill rgba(255,170,80,0.9)\n" + windows
    lamp = "fill #ffd27a\n" + windows
    ground_mvg = polygon(ground, "#06050d")

    title_y = 112
    title_pt = 118

    def title_at(dy):
        return ["-font", TITLE_FONT, "-pointsize", str(title_pt), "-gravity", "north",
                "-annotate", "+0+%d" % (title_y + dy), "Plenvar", "+gravity"]
    title, title_low = title_at(0), title_at(2)

    # polished gold: pale at the top, a hard reflection line across the
    # middle of the lower-case letters, then warming up again to the foot
    gold = os.path.join(tmp, "gold.ppm")
    top, edge, foot = title_y + 22, title_y + 72, title_y + 112
    write_ramp_ppm(gold, W, H, [
        (top, (255, 246, 200)), (edge - 2, (255, 198, 64)),
        (edge, (200, 112, 22)), (foot - 12, (250, 166, 52)),
        (foot, (255, 206, 112))])

    tagline = "CHRONICLES OF THE FAR PEAKS"
    tag_y = title_y + 150
    # rules with a small diamond on either side of the tagline
    mid_y = tag_y + 11
    ornaments = []
    for x0, x1, d in [(56, 116, 50), (523, 583, 589)]:
        ornaments.append("stroke rgba(240,200,140,0.75) stroke-width 1.2 "
                         "line %d,%d %d,%d" % (x0, mid_y, x1, mid_y))
        ornaments.append("stroke none fill #f4cf86 polygon %d,%d %d,%d %d,%d %d,%d"
                         % (d, mid_y - 4, d + 4, mid_y, d, mid_y + 4, d - 4, mid_y))
    ornaments = "\n".join(ornaments)

    cmd = [
        "convert", "-respect-parentheses", sky,
        # milky way, then stars
        "(", "-size", "%dx%d" % (W, H), "xc:none", "-draw", haze, "-blur", "0x22", ")",
        "-compose", "screen", "-composite",
        "(", "-size", "%dx%d" % (W, H), "xc:none", "-draw", band_stars, ")",
        "-compose", "over", "-composite",
        "(", "-size", "%dx%d" % (W, H), "xc:none", "-draw", small_stars, ")",
        "-compose", "over", "-composite",
        "(", "-size", "%dx%d" % (W, H), "xc:none", "-draw", bright_stars_mvg(bright, True),
        "-blur", "0x4", ")", "-compose", "screen", "-composite",
        "(", "-size", "%dx%d" % (W, H), "xc:none", "-draw", bright_stars_mvg(bright, False),
        "-blur", "0x0.6", ")", "-compose", "over", "-composite",
        # crescent moon with a halo
        "(", "-size", "%dx%d" % (W, H), "xc:none", "-fill", "rgba(255,236,200,0.55)",
        "-draw", "circle 560,70 560,110", "-blur", "0x22", ")",
        "-compose", "screen", "-composite",
        "(", "-size", "%dx%d" % (W, H), "xc:none", "-fill", "#fff3da",
        "-draw", "circle 560,70 560,96",
        "(", "-size", "%dx%d" % (W, H), "xc:none", "-fill", "black",
        "-draw", "circle 572,62 572,88", ")",
        "-compose", "dstout", "-composite",
        "(", "-size", "%dx%d" % (W, H), "xc:none", "-fill", "white",
        "-draw", "rectangle 0,0 %d,%d" % (W, edge - 6), ")",
        "-compose", "dstin", "-composite", ")",
        "-compose", "over", "-composite",
        # mountain ranges, far to near, with mist between them
        *far_layer,
        "(", "-size", "%dx%d" % (W, H), "xc:none", "-draw", far_rim, ")",
        "-compose", "over", "-composite",
        "(", "-size", "%dx%d" % (W, H), "xc:none", "-fill", "rgba(240,150,150,0.22)",
        "-draw", "rectangle 0,330 %d,360" % W, "-blur", "0x14", ")",
        "-compose", "screen", "-composite",
        *mid_layer,
        "(", "-size", "%dx%d" % (W, H), "xc:none", "-draw", mid_rim, ")",
        "-compose", "over", "-composite",
        "(", "-size", "%dx%d" % (W, H), "xc:none", "-fill", "rgba(170,120,190,0.18)",
        "-draw", "rectangle 0,372 %d,396" % W, "-blur", "0x12", ")",
        "-compose", "screen", "-composite",
        "(", "-size", "%dx%d" % (W, H), "xc:none", "-draw", near_mvg, ")",
        "-compose", "over", "-composite",
        "(", "-size", "%dx%d" % (W, H), "xc:none", "-draw", lamp_glow, "-blur", "0x4", ")",
        "-compose", "screen", "-composite",
        "(", "-size", "%dx%d" % (W, H), "xc:none", "-draw", lamp, ")",
        "-compose", "over", "-composite",
        "(", "-size", "%dx%d" % (W, H), "xc:none", "-draw", ground_mvg, ")",
        "-compose", "over", "-composite",
        # vignette to settle the corners; the title goes on top of it
        "(", "-size", "%dx%d" % (W, H), "radial-gradient:white-#303040",
        "-gravity", "center", "-crop", "%dx%d+0+0" % (W, H), "+repage", "+gravity", ")",
        "-compose", "multiply", "-composite",
        # title: drop shadow, warm glow, dark outline, gold face
        "(", "-size", "%dx%d" % (W, H), "xc:none", "-fill", "rgba(0,0,0,0.85)",
        *title, "-blur", "0x5", ")",
        "-geometry", "+4+7", "-compose", "over", "-composite", "-geometry", "+0+0",
        "(", "-size", "%dx%d" % (W, H), "xc:none", "-fill", "#ff8a3a",
        "-stroke", "#ff8a3a", "-strokewidth", "6", *title, "-blur", "0x16", ")",
        "-compose", "screen", "-composite",
        "(", "-size", "%dx%d" % (W, H), "xc:none", "-fill", "#2a1206",
        "-stroke", "#2a1206", "-strokewidth", "7", *title, ")",
        "-compose", "over", "-composite",
        "(", gold,
        "(", "-size", "%dx%d" % (W, H), "xc:black", "-fill", "white", *title, ")",
        "-alpha", "off", "-compose", "copyopacity", "-composite", ")",
        "-compose", "over", "-composite",
        # thin light edge along the top of the letters
        "(", "(", "-size", "%dx%d" % (W, H), "xc:none", "-fill", "rgba(255,255,240,0.7)",
        *title, ")",
        "(", "-size", "%dx%d" % (W, H), "xc:none", "-fill", "black", *title_low, ")",
        "-compose", "dstout", "-composite",
        "(", "-size", "%dx%d" % (W, H), "xc:none", "-fill", "white",
        "-draw", "rectangle 0,0 %d,%d" % (W, edge - 6), ")",
        "-compose", "dstin", "-composite", ")",
        "-compose", "over", "-composite",
        # tagline
        "(", "-size", "%dx%d" % (W, H), "xc:none", "-font", TAG_FONT,
        "-pointsize", "17", "-kerning", "3", "-fill", "rgba(0,0,0,0.8)",
        "-gravity", "north", "-annotate", "+1+%d" % (tag_y + 2), tagline, "+gravity",
        "-blur", "0x2", ")",
        "-compose", "over", "-composite",
        "(", "-size", "%dx%d" % (W, H), "xc:none", "-draw", ornaments, ")",
        "-compose", "over", "-composite",
        "(", "-size", "%dx%d" % (W, H), "xc:none", "-font", TAG_FONT,
        "-pointsize", "17", "-kerning", "3", "-fill", "#f2e2ff",
        "-gravity", "north", "-annotate", "+0+%d" % tag_y, tagline, "+gravity", ")",
        "-compose", "over", "-composite",
        "-alpha", "off", "-type", "TrueColor",
        "-define", "bmp:format=bmp3", "BMP3:" + out_path,
    ]
    if subprocess.run(cmd).returncode != 0:
        sys.exit("draw.py: convert failed while drawing the title screen")


# ----------------------------------------------------------------- icon ---

# index 0 is reserved for the transparent pixels (black under the mask)
ICON_PALETTE = [
    (0, 0, 0),        # 0 transparent
    (6, 6, 18),       # 1 outline
    (10, 14, 48),     # 2 sky top
    (30, 24, 86),     # 3 sky
    (90, 40, 104),    # 4 dusk
    (200, 84, 88),    # 5 glow
    (246, 152, 84),   # 6 horizon
    (52, 40, 92),     # 7 far mountains
    (22, 18, 44),     # 8 near mountains
    (122, 64, 16),    # 9 dark gold
    (224, 150, 44),   # 10 gold
    (255, 212, 110),  # 11 light gold
    (255, 246, 214),  # 12 highlight
    (255, 255, 255),  # 13 star
    (150, 164, 220),  # 14 faint star
    (70, 44, 14),     # 15 rim shadow
]


def icon_pixels():
    """32x32 grid of palette indices: a gold 'P' before a dusk mountain sky,
    inside a round gold-rimmed badge."""
    n = 32
    c = (n - 1) / 2.0
    grid = [[0] * n for _ in range(n)]

    def in_p(x, y):
        stem = 8 <= x <= 12 and 5 <= y <= 25
        foot = 6 <= x <= 15 and 24 <= y <= 25
        top_bar = 8 <= x <= 16 and 5 <= y <= 16
        cx, cy = 16.0, 10.5
        d = math.hypot(x - cx, y - cy)
        bowl = x >= 16 and d <= 6.3
        hole = (13 <= x <= 16 and 9 <= y <= 12) or (x >= 16 and d <= 2.2)
        return (stem or foot or top_bar or bowl) and not hole

    def ridge_far(x):
        return 20 - 6 * max(0.0, 1 - abs(x - 21) / 9.0) - 3 * max(0.0, 1 - abs(x - 6) / 6.0)

    def ridge_near(x):
        return 25 - 5 * max(0.0, 1 - abs(x - 26) / 7.0) - 2 * max(0.0, 1 - abs(x - 12) / 8.0)

    for y in range(n):
        for x in range(n):
            r = math.hypot(x - c, y - c)
            if r > 15.6:
                continue
            if r > 14.2:
                grid[y][x] = 9 if y > c else 10
                continue
            if r > 13.3:
                grid[y][x] = 1
                continue
            if y < 7:
                col = 2
            elif y < 12:
                col = 3
            elif y < 16:
                col = 4
            elif y < 18:
                col = 5
            else:
                col = 6
            if y >= ridge_far(x):
                col = 7
            if y >= ridge_near(x):
                col = 8
            grid[y][x] = col

    # stars in the sky to the right of the letter
    for x, y, k in [(24, 6, 13), (20, 4, 14), (27, 11, 14), (5, 9, 14)]:
        if grid[y][x] in (2, 3, 4):
            grid[y][x] = k
    for dx, dy in [(-1, 0), (1, 0), (0, -1), (0, 1)]:
        grid[6 + dy][24 + dx] = 14

    # the letter: dark outline first, then the face shaded top to bottom
    p = [[in_p(x, y) for x in range(n)] for y in range(n)]
    for y in range(n):
        for x in range(n):
            if p[y][x]:
                continue
            near = any(0 <= x + dx < n and 0 <= y + dy < n and p[y + dy][x + dx]
                       for dx in (-1, 0, 1) for dy in (-1, 0, 1))
            if near and grid[y][x] != 0:
                grid[y][x] = 1
    for y in range(n):
        for x in range(n):
            if not p[y][x]:
                continue
            lit_edge = y == 0 or not p[y - 1][x] or x == 0 or not p[y][x - 1]
            dark_edge = y == n - 1 or not p[y + 1][x] or x == n - 1 or not p[y][x + 1]
            if lit_edge:
                grid[y][x] = 12
            elif dark_edge:
                grid[y][x] = 9
            else:
                grid[y][x] = 11 if y < 14 else 10
    return grid


def write_ico(path, grid, palette):
    """One 32x32 image at 4 bits per pixel with its 1-bit transparency mask."""
    size = len(grid)
    assert len(palette) == 16 and all(len(row) == size for row in grid)
    xor_stride = (size * 4 + 31) // 32 * 4
    and_stride = (size + 31) // 32 * 4
    xor = bytearray()
    mask = bytearray()
    for row in reversed(grid):                    # DIB rows run bottom-up
        line = bytearray(xor_stride)
        bits = bytearray(and_stride)
        for x, idx in enumerate(row):
            line[x // 2] |= idx << (4 if x % 2 == 0 else 0)
            if idx == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        xor += line
        mask += bits
    pal = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    dib = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0,
                      len(xor) + len(mask), 0, 0, 16, 0) + pal + bytes(xor) + bytes(mask)
    head = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(dib), 6 + 16)
    with open(path, "wb") as f:
        f.write(head + entry + dib)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        draw_title(os.path.join(HERE, "title.bmp"), tmp)
    write_ico(os.path.join(HERE, "plenvar.ico"), icon_pixels(), ICON_PALETTE)


if __name__ == "__main__":
    sys.exit(main())
