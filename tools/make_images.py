#!/usr/bin/env python3
"""Draws the sprite sheet and the background of the game.

    tools/make_images.py [output folder, default: assets]

Writes sprites.png (512 x 512, RGBA, transparent where nothing is drawn) and background.png
(800 x 568, opaque). Everything is computed here, pixel by pixel, with no image library: the
same script always gives the same files.

Sheet layout: 13 x 13 cells on a 40-pixel pitch, each cell's picture 32 x 32 from pixel
(40 col, 40 row); tile index i is cell (i mod 13, i div 13). The ball lies in the top-left
quarter of cell (4, 5) and the paddle spans cells (0..2, 6) with the gaps between them.
"""

import math
import os
import struct
import sys
import zlib

PITCH = 40
TILE = 32


# ---------------------------------------------------------------------------------------------
# A tiny RGBA canvas and PNG writer.

class Canvas:
    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.width = width
        self.height = height
        self.pixels = [list(fill) for _ in range(width * height)]

    def put(self, x, y, rgb, alpha=1.0):
        """Blends rgb (floats 0..1) over the pixel with the given coverage."""
        if not (0 <= x < self.width and 0 <= y < self.height) or alpha <= 0.0:
            return
        pixel = self.pixels[y * self.width + x]
        src = [clamp(c) * 255.0 for c in rgb]
        dst_a = pixel[3] / 255.0
        out_a = alpha + dst_a * (1.0 - alpha)
        for i in range(3):
            mixed = src[i] * alpha + pixel[i] * dst_a * (1.0 - alpha)
            pixel[i] = mixed / out_a if out_a > 0 else 0.0
        pixel[3] = out_a * 255.0

    def get(self, x, y):
        pixel = self.pixels[y * self.width + x]
        return [pixel[i] / 255.0 for i in range(3)]

    def png(self, opaque):
        channels = 3 if opaque else 4
        rows = []
        for y in range(self.height):
            row = bytearray([0])
            for x in range(self.width):
                pixel = self.pixels[y * self.width + x]
                row.extend(int(round(clamp(pixel[i] / 255.0) * 255.0)) for i in range(channels))
            rows.append(bytes(row))
        colour_type = 2 if opaque else 6
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, colour_type, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def clamp(value, low=0.0, high=1.0):
    return max(low, min(high, value))


def mix(a, b, t):
    return [a[i] + (b[i] - a[i]) * t for i in range(3)]


def scale(colour, factor):
    return [c * factor for c in colour]


def hex_colour(text):
    return [int(text[i:i + 2], 16) / 255.0 for i in (0, 2, 4)]


WHITE = [1.0, 1.0, 1.0]
BLACK = [0.0, 0.0, 0.0]


def smooth_edge(distance):
    """Coverage of a pixel whose centre lies `distance` pixels inside an edge."""
    return clamp(distance + 0.5)


# ---------------------------------------------------------------------------------------------
# Bricks.

def brick_colour(base, x, y, width, height, open_left, open_right):
    """The colour of pixel (x, y) of a bevelled brick of the given size.

    A wide brick is drawn one 32-pixel cell at a time; the sides that continue into the next
    cell are open: no outline and no bevel there, so the halves join without a seam.
    """
    outline = 1
    bevel = 3
    left = x if not open_left else 99
    right = width - 1 - x if not open_right else 99
    top = y
    bottom = height - 1 - y
    edge = min(left, right, top, bottom)
    if edge < outline:
        return scale(base, 0.35)
    if edge < outline + bevel:
        # The light falls from the top left: top and left bevels are lit, the others shaded.
        lit = min(top, left)
        shaded = min(bottom, right)
        if lit <= shaded:
            return mix(base, WHITE, 0.45 if top <= left else 0.3)
        return scale(base, 0.55 if bottom <= right else 0.68)
    inner = (y - outline - bevel) / max(1.0, height - 2 * (outline + bevel) - 1)
    body = scale(base, 1.08 - 0.25 * inner)
    if inner < 0.35:
        body = mix(body, WHITE, 0.16 * (1.0 - inner / 0.35))
    return body


def draw_brick(canvas, col, row, base, open_left=False, open_right=False):
    x0, y0 = col * PITCH, row * PITCH
    for y in range(TILE):
        for x in range(TILE):
            canvas.put(x0 + x, y0 + y, brick_colour(base, x, y, TILE, TILE, open_left, open_right))


def draw_inset_panel(canvas, col, row, base, margin):
    """A raised panel inside a brick: the look of the bricks that take more than one hit."""
    x0, y0 = col * PITCH, row * PITCH
    size = TILE - 2 * margin
    for y in range(size):
        for x in range(size):
            rim = min(x, y, size - 1 - x, size - 1 - y)
            if rim == 0:
                colour = scale(base, 0.45)
            elif rim == 1:
                colour = mix(base, WHITE, 0.35) if min(x, y) <= min(size - 1 - x, size - 1 - y) \
                    else scale(base, 0.6)
            else:
                colour = scale(base, 0.95 - 0.2 * y / size)
            canvas.put(x0 + margin + x, y0 + margin + y, colour)


def draw_studs(canvas, col, row, count, colour):
    """Small round studs along the bottom of a brick, one per hit it takes."""
    x0, y0 = col * PITCH, row * PITCH
    spacing = 7
    first = 16 - spacing * (count - 1) / 2.0
    for i in range(count):
        cx, cy = first + spacing * i, 25.0
        draw_disc(canvas, x0 + cx, y0 + cy, 2.2, colour, highlight=True)


def draw_disc(canvas, cx, cy, radius, colour, highlight=False):
    for y in range(int(cy - radius - 1), int(cy + radius + 2)):
        for x in range(int(cx - radius - 1), int(cx + radius + 2)):
            dx, dy = x + 0.5 - cx, y + 0.5 - cy
            coverage = smooth_edge(radius - math.hypot(dx, dy))
            shade = colour
            if highlight:
                shade = mix(colour, WHITE, clamp(0.6 - (dx + dy) / radius * 0.4))
            canvas.put(x, y, shade, coverage)


def draw_line(canvas, x0, y0, x1, y1, colour, width=1.0):
    """An anti-aliased line from (x0, y0) to (x1, y1), pixel coordinates of the canvas."""
    length = math.hypot(x1 - x0, y1 - y0)
    for y in range(int(min(y0, y1) - 2), int(max(y0, y1) + 3)):
        for x in range(int(min(x0, x1) - 2), int(max(x0, x1) + 3)):
            px, py = x + 0.5, y + 0.5
            t = clamp(((px - x0) * (x1 - x0) + (py - y0) * (y1 - y0)) / (length * length))
            distance = math.hypot(px - (x0 + t * (x1 - x0)), py - (y0 + t * (y1 - y0)))
            canvas.put(x, y, colour, smooth_edge(width / 2.0 - distance))


def draw_crack(canvas, col, row, points, base):
    """A crack: a dark line with a lit lip below it, through cell-relative points."""
    x0, y0 = col * PITCH, row * PITCH
    for (ax, ay), (bx, by) in zip(points, points[1:]):
        draw_line(canvas, x0 + ax + 0.6, y0 + ay + 0.8, x0 + bx + 0.6, y0 + by + 0.8,
                  mix(base, WHITE, 0.5), 0.9)
        draw_line(canvas, x0 + ax, y0 + ay, x0 + bx, y0 + by, scale(base, 0.18), 1.3)


CRACK_ONE = [(4, 4), (9, 10), (8, 15), (14, 19), (13, 25), (18, 28)]
CRACK_TWO = [(28, 5), (23, 9), (24, 14), (19, 17), (21, 22)]
CRACK_THREE = [(6, 27), (10, 22), (16, 21)]


def draw_metal(canvas, col, row):
    x0, y0 = col * PITCH, row * PITCH
    steel = hex_colour("8d96a3")
    for y in range(TILE):
        for x in range(TILE):
            colour = brick_colour(steel, x, y, TILE, TILE, False, False)
            # Brushed sheen: two soft diagonal bands.
            band = (x + y) % 32
            if 8 <= band < 13 or 18 <= band < 20:
                colour = mix(colour, WHITE, 0.18)
            canvas.put(x0 + x, y0 + y, colour)
    for cx, cy in ((7, 7), (25, 7), (7, 25), (25, 25)):
        draw_disc(canvas, x0 + cx, y0 + cy, 2.3, scale(steel, 0.7), highlight=True)


def draw_hidden(canvas, col, row):
    """The hidden brick once revealed: frosted glass with a star."""
    x0, y0 = col * PITCH, row * PITCH
    glass = hex_colour("bfe6ff")
    for y in range(TILE):
        for x in range(TILE):
            canvas.put(x0 + x, y0 + y, brick_colour(glass, x, y, TILE, TILE, False, False), 0.82)
    star = []
    for i in range(10):
        radius = 9.0 if i % 2 == 0 else 3.8
        angle = -math.pi / 2 + i * math.pi / 5
        star.append((16 + radius * math.cos(angle), 16.5 + radius * math.sin(angle)))
    for y in range(TILE):
        for x in range(TILE):
            if inside_polygon(x + 0.5, y + 0.5, star):
                shade = mix(hex_colour("fff3a0"), hex_colour("f0b020"), y / TILE)
                canvas.put(x0 + x, y0 + y, shade)
    for (ax, ay), (bx, by) in zip(star, star[1:] + star[:1]):
        draw_line(canvas, x0 + ax, y0 + ay, x0 + bx, y0 + by, hex_colour("a06800"), 0.8)


def inside_polygon(px, py, points):
    inside = False
    for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
        if (ay > py) != (by > py) and px < ax + (py - ay) * (bx - ax) / (by - ay):
            inside = not inside
    return inside


# ---------------------------------------------------------------------------------------------
# Ball and paddle.

# Four samples per pixel give the round shapes smooth rims.
SAMPLES = ((0.25, 0.25), (0.75, 0.25), (0.25, 0.75), (0.75, 0.75))


def draw_sampled(canvas, x0, y0, width, height, shade):
    """Draws a shape over width x height pixels from (x0, y0): shade(px, py) gives the colour
    at a point of the area (relative to its corner), or None outside the shape."""
    for y in range(height):
        for x in range(width):
            coverage = 0.0
            colour = [0.0, 0.0, 0.0]
            for sx, sy in SAMPLES:
                part = shade(x + sx, y + sy)
                if part is None:
                    continue
                colour = [colour[i] + part[i] for i in range(3)]
                coverage += 0.25
            if coverage > 0:
                canvas.put(x0 + x, y0 + y, [c / (coverage * 4) for c in colour], coverage)


def draw_ball(canvas):
    size = 16
    centre = size / 2.0
    radius = 7.6
    light = normalise((-0.45, -0.6, 0.66))
    base = hex_colour("e8ecf4")

    def shade(px, py):
        dx, dy = (px - centre) / radius, (py - centre) / radius
        r2 = dx * dx + dy * dy
        if r2 > 1.0:
            return None
        normal = (dx, dy, math.sqrt(1.0 - r2))
        diffuse = max(0.0, dot(normal, light))
        reflect = 2 * dot(normal, light) * normal[2] - light[2]
        specular = max(0.0, reflect) ** 24
        return mix(scale(base, 0.25 + 0.8 * diffuse), WHITE, specular)

    draw_sampled(canvas, 160, 200, size, size, shade)


def draw_paddle(canvas):
    x0, y0, width, height = 0, 240, 112, 24
    radius = height / 2.0
    body = hex_colour("c9d2de")
    cap = hex_colour("e0452f")
    glow = hex_colour("36d0f0")

    def shade(px, py):
        cx = clamp(px, radius, width - radius)
        dx, dy = (px - cx) / radius, (py - radius) / radius
        if dx * dx + dy * dy > 1.0:
            return None
        # A capsule lit from above: brightness follows the surface normal's slope.
        nz = math.sqrt(max(0.0, 1.0 - dy * dy))
        brightness = 0.35 + 0.65 * clamp(nz * 0.8 - dy * 0.45)
        if px < 20 or px > width - 20:
            tint = cap
        elif abs(px - width / 2.0) < 22 and abs(dy) < 0.35:
            tint = glow
        else:
            tint = body
        part = scale(tint, brightness)
        if -0.75 < dy < -0.45:
            part = mix(part, WHITE, 0.35)
        return part

    draw_sampled(canvas, x0, y0, width, height, shade)
    # Seams between the caps and the body.
    for sx in (20, width - 21):
        for y in range(2, height - 2):
            canvas.put(x0 + sx, y0 + y, scale(body, 0.3), 0.8)


def normalise(v):
    length = math.sqrt(sum(c * c for c in v))
    return tuple(c / length for c in v)


def dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


# ---------------------------------------------------------------------------------------------
# The two images.

PLAIN_COLOURS = ["e53935", "fb8c00", "fdd835", "9ccc2a", "2fb24a", "1fa898",
                 "26c6da", "42a5f5", "3f5fd8", "8e44c9", "d63aa6", "f48fb1"]
TWO_HIT = hex_colour("c98a3a")
THREE_HIT = hex_colour("b83a4b")
DOUBLE_WIDE = hex_colour("f2a93b")
TRIPLE_WIDE = hex_colour("6c63ff")


def sprite_sheet():
    canvas = Canvas(512, 512)
    for index, colour in enumerate(PLAIN_COLOURS):
        draw_brick(canvas, index, 0, hex_colour(colour))
    draw_metal(canvas, 0, 1)
    draw_hidden(canvas, 1, 1)

    for col, cracks in ((2, []), (3, [CRACK_ONE])):
        multi_hit_brick(canvas, col, 1, TWO_HIT, 2, cracks)
    for col, cracks in ((0, []), (1, [CRACK_ONE]), (2, [CRACK_ONE, CRACK_TWO, CRACK_THREE])):
        multi_hit_brick(canvas, col, 2, THREE_HIT, 3, cracks)

    draw_brick(canvas, 0, 3, DOUBLE_WIDE, open_right=True)
    draw_brick(canvas, 1, 3, DOUBLE_WIDE, open_left=True)
    draw_brick(canvas, 2, 3, TRIPLE_WIDE, open_right=True)
    draw_brick(canvas, 3, 3, TRIPLE_WIDE, open_left=True, open_right=True)
    draw_brick(canvas, 4, 3, TRIPLE_WIDE, open_left=True)

    draw_ball(canvas)
    draw_paddle(canvas)
    return canvas


def multi_hit_brick(canvas, col, row, base, hits, cracks):
    draw_brick(canvas, col, row, base)
    draw_inset_panel(canvas, col, row, base, 6)
    draw_studs(canvas, col, row, hits, mix(base, WHITE, 0.3))
    for crack in cracks:
        draw_crack(canvas, col, row, crack, base)


def background():
    """A calm night-blue field: a soft vertical gradient, a faint diamond lattice and a glow."""
    width, height = 800, 568
    canvas = Canvas(width, height, (0, 0, 0, 255))
    top, bottom = hex_colour("1b2440"), hex_colour("0b0f1d")
    line = hex_colour("2a3760")
    for y in range(height):
        row_colour = mix(top, bottom, y / (height - 1))
        for x in range(width):
            colour = row_colour
            # The lattice fades out towards the bottom, where the paddle plays.
            u, v = (x + y) % 64, (x - y) % 64
            near = min(u, 64 - u, v, 64 - v)
            if near < 1.0:
                colour = mix(colour, line, 0.55 * (1.0 - y / height))
            dx, dy = (x - 400) / 520.0, (y - 180) / 420.0
            glow = clamp(1.0 - (dx * dx + dy * dy)) * 0.09
            colour = mix(colour, hex_colour("3d5aa8"), glow)
            # A little ordered dither keeps the gradient free of bands.
            colour = [c + ((x * 7 + y * 13) % 5 - 2) / 1020.0 for c in colour]
            canvas.put(x, y, colour)
    return canvas


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "assets"
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "sprites.png"), "wb") as out:
        out.write(sprite_sheet().png(opaque=False))
    with open(os.path.join(folder, "background.png"), "wb") as out:
        out.write(background().png(opaque=True))


if __name__ == "__main__":
    main()
