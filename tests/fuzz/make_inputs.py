#!/usr/bin/env python3
"""Writes the seed inputs and the crafted inputs of the fuzz targets (tests/fuzz/).

Seeds reach what random mutation rarely builds: tile-set references, zlib layers, large layers,
tile properties. Crafted inputs are the files that once made a loader exhaust memory or time,
or run into undefined behaviour; each must now end in the loader's clear error.
A target that reads two files takes them in one input, split at the line "=====".

Usage: tests/fuzz/make_inputs.py   (writes into the folder of this script)
"""

import base64
import pathlib
import struct
import zlib

HERE = pathlib.Path(__file__).resolve().parent
REPO = HERE.parent.parent
SEPARATOR = b"\n=====\n"


def write(kind, name, content):
    path = HERE / kind / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(content if isinstance(content, bytes) else content.encode("utf-8"))


def cells(ids):
    return b"".join(struct.pack("<I", i) for i in ids)


def layer(width, height, ids, compression="zlib"):
    data = cells(ids)
    if compression == "zlib":
        data = zlib.compress(data, 9)
    text = base64.b64encode(data).decode("ascii")
    return (f'<layer name="bricks" width="{width}" height="{height}">'
            f'<data encoding="base64" compression="{compression}">{text}</data></layer>')


TILES = ('<tile id="1"><properties><property name="width" value="2"/></properties></tile>'
         '<tile id="3"><properties><property name="hitGoesTo" value="4"/>'
         '<property name="hidden" value="true"/></properties></tile>'
         '<tile id="13"><properties><property name="unbreakable" value="true"/>'
         '</properties></tile>')


def tileset(inside="", attributes='tilewidth="32" tileheight="32" spacing="8"'):
    return f'<tileset firstgid="1" name="s" {attributes}>{inside}</tileset>'


def image(source="../sprites.png", width=512, height=512):
    return f'<image source="{source}" width="{width}" height="{height}"/>'


def tilemap(inside, width=4, height=2):
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<map version="1.0" width="{width}" height="{height}">\n{inside}\n</map>\n')


def png(width, height, rows):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def tile_map_inputs():
    ids = [2, 4, 0, 14, 0x80000002, 1, 2, 3]
    write("seeds/tilemap", "inline.tmx", tilemap(tileset(image() + TILES) + layer(4, 2, ids)))
    write("seeds/tilemap", "separate-set.tmx",
          tilemap(tileset("", 'source="set.tsx"') + layer(4, 2, ids)).encode() + SEPARATOR +
          tileset(image("blocks.png") + TILES).encode())
    write("seeds/tilemap", "plain-cells.tmx",
          tilemap(tileset(image() + TILES) + layer(4, 2, ids, "none")))
    write("seeds/tilemap", "large-layer.tmx",
          tilemap(tileset(image() + TILES) + layer(200, 150, [(i % 44) + 1 for i in range(30000)]),
                  200, 150))

    write("crafted/tilemap", "device-tile-set.tmx",
          tilemap(tileset(image(), 'source="/dev/zero" tilewidth="32" tileheight="32"') +
                  layer(4, 2, ids)))
    many = "".join(image(f"i{i}.png") for i in range(120))
    layers = "".join(layer(4, 2, ids) for i in range(120))
    write("crafted/tilemap", "many-images-and-layers.tmx", tilemap(tileset(many) + layers))
    bomb = base64.b64encode(zlib.compress(bytes(17 << 20), 9)).decode("ascii")
    write("crafted/tilemap", "zlib-bomb.tmx",
          tilemap(tileset(image()) + '<layer width="4" height="2"><data encoding="base64" '
                  f'compression="zlib">{bomb}</data></layer>'))
    # The same stream with one byte changed: it inflates for megabytes before it breaks.
    broken = bytearray(zlib.compress(bytes(17 << 20), 9))
    broken[8204] = 0x45
    broken = base64.b64encode(broken).decode("ascii")
    write("crafted/tilemap", "zlib-bomb-tiny-layer.tmx",
          tilemap(tileset(image()) + '<layer width="4" height="2"><data encoding="base64" '
                  f'compression="zlib">{broken}</data></layer>'))
    write("crafted/tilemap", "huge-tile-sizes.tmx",
          tilemap(tileset(image(width=2147483647) + TILES,
                          'tilewidth="2147483647" tileheight="0x7fffffff" spacing="-5"') +
                  layer(4, 2, ids)))
    write("crafted/tilemap", "huge-hit-goes-to.tmx",
          tilemap(tileset(image() + '<tile id="1"><properties><property name="hitGoesTo" '
                          'value="2147483647"/><property name="width" value="99999999"/>'
                          '</properties></tile>') + layer(4, 2, ids)))
    write("crafted/tilemap", "huge-layer-size.tmx",
          tilemap(tileset(image()) + layer(4, 2, ids).replace('width="4" height="2"',
                                                               'width="65536" height="65536"')))
    write("crafted/tilemap", "non-ascii-scheme.tmx",
          tilemap(tileset(image(), 'source="\u00e9\u00e8:set.tsx"') + layer(4, 2, ids)))


def level_list_inputs():
    level = (REPO / "assets/levels/level1.tmx").read_bytes()
    write("seeds/levels", "levels.xml",
          b'<levels><level file="level.tmx"/><level file="./level.tmx"/></levels>' + SEPARATOR +
          level)
    write("crafted/levels", "device-level.xml",
          '<levels><level file="/dev/zero"/><level file="/dev/urandom"/></levels>')
    write("crafted/levels", "folder-level.xml", '<levels><level/><level file="/"/></levels>')


def scores_inputs():
    entries = "".join(f'<score name="n{i}" score="{(i * 7) % 5}"/>' for i in range(20))
    write("seeds/scores", "scores.xml",
          f'<?xml version="1.0" encoding="UTF-8"?>\n<scores version="1">{entries}</scores>\n')
    write("seeds/scores", "names.xml",
          '<scores version="1"><score name="&lt;J\u00f6rg&amp;" score="-5"/>'
          '<score name="" score="2147483647"/></scores>')
    write("crafted/scores", "out-of-range.xml",
          '<scores version="1"><score name="a" score="99999999999999999999"/></scores>')


def xml_inputs():
    write("seeds/xml", "doctype.xml",
          '<!DOCTYPE map SYSTEM "x.dtd"><a b="&amp;&#x41;"><![CDATA[x]]><!-- c --><?p q?></a>')
    write("crafted/xml", "deep.xml", "<a>" * 20000 + "</a>" * 20000)
    write("crafted/xml", "two-roots.xml", "<a/><b/>text")


def png_inputs():
    write("seeds/png", "tiny.png", png(2, 2, b"\x00" + bytes(8) + b"\x00" + bytes(8)))
    write("crafted/png", "huge-header.png", png(100000, 100000, b"\x00" + bytes(16)))
    write("crafted/png", "one-beyond.png", png(4097, 1, b"\x00" + bytes(4097 * 4)))
    write("crafted/png", "one-beyond-tall.png", png(1, 4097, (b"\x00" + bytes(4)) * 4097))
    # The largest images the reader takes, their last pixel white so that a reader that stops
    # short shows.
    white = b"\xff" * 4
    write("seeds/png", "at-limit-wide.png", png(4096, 1, b"\x00" + bytes(4095 * 4) + white))
    write("seeds/png", "at-limit-tall.png", png(1, 4096, (b"\x00" + bytes(4)) * 4095 + b"\x00" + white))


def ogg_crc(data):
    value = 0
    for byte in data:
        value ^= byte << 24
        for _ in range(8):
            value = ((value << 1) ^ 0x04C11DB7) if value & 0x80000000 else value << 1
            value &= 0xFFFFFFFF
    return value


def ogg_pages(data):
    pages, at = [], 0
    while at < len(data):
        segments = data[at + 26]
        size = 27 + segments + sum(data[at + 27:at + 27 + segments])
        pages.append(bytearray(data[at:at + size]))
        at += size
    return pages


def seal(page):
    page[22:26] = bytes(4)
    page[22:26] = struct.pack("<I", ogg_crc(page))


def second_link():
    """The stereo fixture's pages as a stream of serial number 2, to chain after another."""
    pages = ogg_pages((REPO / "tests/fixtures/audio/stereo-40000.ogg").read_bytes())
    for page in pages:
        page[14:18] = struct.pack("<I", 2)
        seal(page)
    return pages


def ogg_inputs():
    first = (REPO / "tests/fixtures/audio/mono-65536.ogg").read_bytes()
    # A mono link chained to a stereo one of another rate: mutation rarely builds a chain.
    write("seeds/ogg", "chained.ogg", first + b"".join(second_link()))
    # Two chained links; the second has a broken identification header. libvorbisfile keeps a
    # few bytes of it for good (see tests/lsan/).
    pages = second_link()
    header = 27 + pages[0][26]
    for at in range(header, header + 8):
        pages[0][at] ^= 0x5A
    for page in pages:
        seal(page)
    write("crafted/ogg", "chained-broken-link.ogg", first + b"".join(pages))


if __name__ == "__main__":
    tile_map_inputs()
    level_list_inputs()
    scores_inputs()
    xml_inputs()
    png_inputs()
    ogg_inputs()
