#!/usr/bin/env python3
"""Builds the program's icons from host/icons/icon.svg and the status-icon geometry below.

Writes host/icons/icon.png (512 x 512), host/icons/icon.icns, host/icons/tray.png (44 x 44,
black on transparent), host/icons/tray-symbolic.svg, the same drawing as plain shapes, which
GTK fills with the panel's text colour as it does every symbolic icon, and the application icon
at the sizes of the hicolor theme, host/icons/hicolor/NxN.png, which the install puts into the
theme beside icon.svg and icon.png. The outputs are committed; run this again only when the
drawing changes. Needs ImageMagick's `convert` with its SVG reader.
"""
import os
import plistlib
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ICONS = os.path.join(ROOT, "host", "icons")
SOURCE = os.path.join(ICONS, "icon.svg")
# The theme's sizes below icon.png's 512.
HICOLOR_SIZES = (16, 24, 32, 48, 64, 128, 256)

# Only IHDR, IDAT and IEND, 8-bit RGBA: no time stamps, so a rerun gives the same bytes.
PNG_OPTIONS = ["-define", "png:exclude-chunk=all", "-define", "png:color-type=6",
               "-define", "png:bit-depth=8", "-strip"]


def run(args):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE).stdout


def png_of(master, size):
    with tempfile.NamedTemporaryFile(suffix=".png") as out:
        run(["convert", master, "-filter", "Lanczos", "-resize", f"{size}x{size}"] + PNG_OPTIONS
            + ["png32:" + out.name])
        return open(out.name, "rb").read()


def rgba_of(master, size):
    data = run(["convert", master, "-filter", "Lanczos", "-resize", f"{size}x{size}",
                "-depth", "8", "rgba:-"])
    assert len(data) == size * size * 4
    return data


def pack_channel(values):
    """Run-length packing of one channel: a control byte below 0x80 copies the next control + 1
    bytes, one of 0x80 or more repeats the next byte control - 0x80 + 3 times."""
    out = bytearray()
    i = 0
    n = len(values)
    literal = bytearray()

    def flush():
        while literal:
            chunk = literal[:128]
            out.append(len(chunk) - 1)
            out.extend(chunk)
            del literal[:128]

    while i < n:
        run_length = 1
        while i + run_length < n and values[i + run_length] == values[i] and run_length < 130:
            run_length += 1
        if run_length >= 3:
            flush()
            out.append(0x80 + run_length - 3)
            out.append(values[i])
            i += run_length
        else:
            literal.append(values[i])
            i += 1
    flush()
    return bytes(out)


def unpack_channel(data, count):
    out = bytearray()
    i = 0
    while len(out) < count:
        control = data[i]
        if control < 0x80:
            out.extend(data[i + 1:i + 2 + control])
            i += 2 + control
        else:
            out.extend(bytes([data[i + 1]]) * (control - 0x80 + 3))
            i += 2
    assert len(out) == count and i == len(data)
    return bytes(out)


def argb_entry(rgba):
    pixels = len(rgba) // 4
    body = bytearray(b"ARGB")
    for channel in (3, 0, 1, 2):
        plane = rgba[channel::4]
        packed = pack_channel(plane)
        assert unpack_channel(packed, pixels) == plane
        body.extend(packed)
    return bytes(body)


def info_entry():
    # A keyed archive of {"name": "icon", "assetcatalog-reference": {}}.
    dictionary_class = {"$classname": "NSDictionary", "$classes": ["NSDictionary", "NSObject"]}
    objects = [
        "$null",
        {"NS.keys": [plistlib.UID(2), plistlib.UID(3)],
         "NS.objects": [plistlib.UID(4), plistlib.UID(5)], "$class": plistlib.UID(6)},
        "name",
        "assetcatalog-reference",
        "icon",
        {"NS.keys": [], "NS.objects": [], "$class": plistlib.UID(6)},
        dictionary_class,
    ]
    archive = {"$version": 100000, "$archiver": "NSKeyedArchiver",
               "$top": {"root": plistlib.UID(1)}, "$objects": objects}
    return plistlib.dumps(archive, fmt=plistlib.FMT_BINARY, sort_keys=False)


def icns(master):
    entries = [
        (b"ic12", png_of(master, 64)),
        (b"ic07", png_of(master, 128)),
        (b"ic13", png_of(master, 256)),
        (b"ic08", png_of(master, 256)),
        (b"ic04", argb_entry(rgba_of(master, 16))),
        (b"ic14", png_of(master, 512)),
        (b"ic09", png_of(master, 512)),
        (b"ic05", argb_entry(rgba_of(master, 32))),
        (b"ic10", png_of(master, 1024)),
        (b"ic11", png_of(master, 32)),
        (b"info", info_entry()),
    ]
    body = b"".join(kind + struct.pack(">I", len(data) + 8) + data for kind, data in entries)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def png_from_rgba(width, height, rgba):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    rows = b"".join(b"\0" + rgba[y * width * 4:(y + 1) * width * 4] for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))


def tray_rgba():
    """Four corner brackets, arms 13 px long and 4 px thick, 3 px from the edges, around a
    16 px dot; black, the shape carried by alpha."""
    size, inset, arm, thick, radius = 44, 3, 13, 4, 8.0
    far = size - inset

    def in_bracket(x, y):
        near_x = min(x - inset, far - 1 - x)
        near_y = min(y - inset, far - 1 - y)
        if near_x < 0 or near_y < 0:
            return False
        return (near_y < thick and near_x < arm) or (near_x < thick and near_y < arm)

    samples = 8
    centre = size / 2.0
    out = bytearray()
    for y in range(size):
        for x in range(size):
            if in_bracket(x, y):
                alpha = 255
            else:
                hits = 0
                for sy in range(samples):
                    for sx in range(samples):
                        dx = x + (sx + 0.5) / samples - centre
                        dy = y + (sy + 0.5) / samples - centre
                        hits += dx * dx + dy * dy <= radius * radius
                alpha = round(255 * hits / (samples * samples))
            out += bytes((0, 0, 0, alpha))
    return bytes(out)


def tray_svg():
    """The shapes of tray_rgba: each bracket one path, then the dot."""
    size, inset, arm, thick, radius = 44, 3, 13, 4, 8
    far = size - inset
    brackets = " ".join([
        f"M{inset} {inset}h{arm}v{thick}H{inset + thick}v{arm - thick}H{inset}z",
        f"M{far} {inset}v{arm}h-{thick}V{inset + thick}H{far - arm}V{inset}z",
        f"M{inset} {far}V{far - arm}h{thick}v{arm - thick}h{arm - thick}v{thick}z",
        f"M{far} {far}H{far - arm}v-{thick}h{arm - thick}v-{arm - thick}h{thick}z",
    ])
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" '
            f'viewBox="0 0 {size} {size}">\n'
            f'  <path fill="#2e3436" d="{brackets}"/>\n'
            f'  <circle fill="#2e3436" cx="{size // 2}" cy="{size // 2}" r="{radius}"/>\n'
            f'</svg>\n').encode()


def main():
    with tempfile.TemporaryDirectory() as work:
        master = os.path.join(work, "master.png")
        run(["convert", "-background", "none", "-density", "96", SOURCE, "-resize", "1024x1024"]
            + PNG_OPTIONS + ["png32:" + master])
        outputs = {
            "icon.icns": icns(master),
            "icon.png": png_of(master, 512),
            "tray.png": png_from_rgba(44, 44, tray_rgba()),
            "tray-symbolic.svg": tray_svg(),
        }
        for size in HICOLOR_SIZES:
            outputs[f"hicolor/{size}x{size}.png"] = png_of(master, size)
    os.makedirs(os.path.join(ICONS, "hicolor"), exist_ok=True)
    for name, data in outputs.items():
        with open(os.path.join(ICONS, name), "wb") as f:
            f.write(data)
        print(f"{name}: {len(data)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
