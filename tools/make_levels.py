#!/usr/bin/env python3
"""Writes the game's levels from the text layouts in tools/levels/.

Each layout tools/levels/levelN.txt holds the thirteen brick rows of a level (row 0 at the top),
25 characters each; lines starting with '#' are comments. The four rows below them stay empty
for the paddle and the resting ball. This script writes assets/levels/levelN.tmx for every
layout and assets/levels/levels.xml listing them in the order of N.

Layout characters:
  .          empty
  0-9, A, B  plain bricks of twelve colours (tiles 0-11)
  M          metal brick that cannot be broken (tile 13)
  H          hidden brick: invisible until the first hit (tile 14)
  D          two-hit brick (tile 15, cracked: 16)
  T          three-hit brick (tile 26, cracked: 27, 28)
  < >        a brick two columns wide (tiles 39, 40)
  [ - ]      a brick three columns wide (tiles 41, 42, 43)

Metal must leave a way to every breakable brick: the script refuses a layout where it does not.

Usage: tools/make_levels.py [--check] [repository folder]
  (default: the folder above this script). With --check nothing is written: the script fails
  when a file on disk differs from what the layouts make.
"""

import base64
import pathlib
import re
import struct
import sys
import zlib

COLUMNS = 25
ROWS = 17
BRICK_ROWS = 13

PLAIN = {c: i for i, c in enumerate("0123456789AB")}
TILES = {".": None, "M": 13, "H": 14, "D": 15, "T": 26,
         "<": 39, ">": 40, "[": 41, "-": 42, "]": 43, **PLAIN}

# The characters that start a brick that can be broken.
BREAKABLE = "".join(PLAIN) + "HDT<["

# The pieces that must follow a wide brick's left half, in order.
WIDE = {"<": ">", "[": "-]"}

# The tile properties of the sprite sheet, the same in every map. The game refuses a map with a
# "width" below 1 (no ball could strike such a brick) or one wider than the play field.
PROPERTIES = [
    (13, [("unbreakable", "true")]),
    (14, [("hidden", "true")]),
    (15, [("hitGoesTo", "16")]),
    (16, [("phantom", "true")]),
    (26, [("hitGoesTo", "27")]),
    (27, [("phantom", "true"), ("hitGoesTo", "28")]),
    (28, [("phantom", "true")]),
    (39, [("width", "2")]),
    (40, [("phantom", "true")]),
    (41, [("width", "3")]),
    (42, [("phantom", "true")]),
    (43, [("phantom", "true")]),
]


class LayoutError(Exception):
    pass


def read_layout(path):
    rows = [line.rstrip("\n") for line in path.read_text(encoding="utf-8").splitlines()
            if not line.startswith("#")]
    if len(rows) != BRICK_ROWS:
        raise LayoutError(f"{path}: {len(rows)} rows, expected {BRICK_ROWS}")
    for number, row in enumerate(rows):
        where = f"{path}: row {number}"
        if len(row) != COLUMNS:
            raise LayoutError(f"{where}: {len(row)} columns, expected {COLUMNS}")
        for column, char in enumerate(row):
            if char not in TILES:
                raise LayoutError(f"{where}, column {column}: unknown character {char!r}")
        # Every wide brick is whole, and no right-hand piece stands alone.
        pieces = re.sub(r"<>|\[-\]", "", row)
        for char in "<>[-]":
            if char in pieces:
                raise LayoutError(f"{where}: a wide brick is cut ({char!r} out of place)")
    if not any(c in BREAKABLE for row in rows for c in row):
        raise LayoutError(f"{path}: no brick that can be broken")
    if cells := sealed(rows):
        where = "; ".join(f"row {row}, column {column}" for row, column in cells)
        raise LayoutError(f"{path}: metal seals bricks away at {where}")
    return rows


def sealed(rows):
    """The cells of breakable bricks that no ball can reach, row and column from the top left.

    A ball comes from the empty rows below the bricks and passes every cell but metal, since
    the bricks in its way break; metal cells that touch only at their corners leave no gap.
    """
    grid = rows + ["." * COLUMNS] * (ROWS - BRICK_ROWS)
    reached = {(ROWS - 1, column) for column in range(COLUMNS)}
    frontier = list(reached)
    while frontier:
        row, column = frontier.pop()
        for r, c in ((row - 1, column), (row + 1, column), (row, column - 1), (row, column + 1)):
            if 0 <= r < ROWS and 0 <= c < COLUMNS and (r, c) not in reached and grid[r][c] != "M":
                reached.add((r, c))
                frontier.append((r, c))
    return [(r, c) for r, row in enumerate(rows) for c, char in enumerate(row)
            if char in BREAKABLE and (r, c) not in reached]


def cells(rows):
    words = []
    for row in rows + ["." * COLUMNS] * (ROWS - BRICK_ROWS):
        for char in row:
            tile = TILES[char]
            words.append(0 if tile is None else tile + 1)
    return struct.pack(f"<{len(words)}I", *words)


def tile_elements():
    lines = []
    for tile, properties in PROPERTIES:
        lines.append(f'  <tile id="{tile}">')
        lines.append("   <properties>")
        for name, value in properties:
            lines.append(f'    <property name="{name}" value="{value}"/>')
        lines.append("   </properties>")
        lines.append("  </tile>")
    return lines


def map_text(rows):
    data = base64.b64encode(zlib.compress(cells(rows), 9)).decode("ascii")
    return "\n".join([
        '<?xml version="1.0" encoding="UTF-8"?>',
        f'<map version="1.0" orientation="orthogonal" renderorder="right-down" '
        f'width="{COLUMNS}" height="{ROWS}" tilewidth="32" tileheight="32">',
        ' <tileset firstgid="1" name="sprites" tilewidth="32" tileheight="32" spacing="8">',
        '  <image source="../sprites.png" width="512" height="512"/>',
        *tile_elements(),
        " </tileset>",
        f' <layer name="bricks" width="{COLUMNS}" height="{ROWS}">',
        f'  <data encoding="base64" compression="zlib">{data}</data>',
        " </layer>",
        "</map>",
        "",
    ])


def outputs(top):
    """Every file the layouts make: {path: text}."""
    layouts = sorted((top / "tools" / "levels").glob("level*.txt"),
                     key=lambda p: int(re.fullmatch(r"level(\d+)\.txt", p.name).group(1)))
    if not layouts:
        raise LayoutError("no layouts in tools/levels")
    out = top / "assets" / "levels"
    files = {}
    for layout in layouts:
        files[out / layout.with_suffix(".tmx").name] = map_text(read_layout(layout))
    listing = ['<?xml version="1.0" encoding="UTF-8"?>', "<levels>",
               *[f'  <level file="{path.name}"/>' for path in files], "</levels>", ""]
    files[out / "levels.xml"] = "\n".join(listing)
    return files


def main():
    arguments = sys.argv[1:]
    check = "--check" in arguments
    arguments = [a for a in arguments if a != "--check"]
    top = pathlib.Path(arguments[0]) if arguments else pathlib.Path(__file__).parent.parent
    files = outputs(top)
    if check:
        stale = [str(path) for path, text in files.items()
                 if not path.is_file() or path.read_text(encoding="utf-8") != text]
        if stale:
            raise LayoutError("out of date, run tools/make_levels.py: " + ", ".join(stale))
        print(f"{len(files)} level files match their layouts")
        return
    for path, text in files.items():
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")
    print(f"wrote {len(files) - 1} levels and the list to {path.parent}")


if __name__ == "__main__":
    try:
        main()
    except LayoutError as error:
        sys.exit(f"make_levels: {error}")
