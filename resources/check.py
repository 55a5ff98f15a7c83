#!/usr/bin/env python3
"""Checks that title.bmp and plenvar.ico have the exact layout the launcher
expects.  draw.sh runs it after drawing; it can also be run on its own.
Exits non-zero and names every problem found."""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def check_bmp(data, width, height):
    errs = []
    if len(data) < 54 or data[:2] != b"BM":
        return ["not a BMP file"]
    file_size, _, _, pixels_at = struct.unpack_from("<IHHI", data, 2)
    (hdr, w, h, planes, bpp, compression, image_size,
     _, _, colours_used, _) = struct.unpack_from("<IiiHHIIiiII", data, 14)
    stride = (w * 3 + 3) // 4 * 4
    facts = [
        ("header size", hdr, 40),
        ("width", w, width),
        # positive height means rows are stored bottom-up
        ("height", h, height),
        ("planes", planes, 1),
        ("bits per pixel", bpp, 24),
        ("compression", compression, 0),
        ("palette entries", colours_used, 0),
        ("pixel offset", pixels_at, 54),
        ("file size field", file_size, len(data)),
        ("actual file size", len(data), 54 + stride * abs(h)),
    ]
    errs += ["%s is %d, want %d" % (name, got, want) for name, got, want in facts if got != want]
    if image_size not in (0, stride * abs(h)):
        errs.append("image size field is %d, want %d" % (image_size, stride * abs(h)))
    return errs


def check_ico(data, size, bpp):
    if len(data) < 6:
        return ["not an ICO file"]
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if (reserved, kind, count) != (0, 1, 1):
        return ["directory is %r, want one icon image" % ((reserved, kind, count),)]
    if len(data) < 22 + 40:
        return ["file too short for its directory"]
    w, h, ncol, _, planes, bits, length, offset = struct.unpack_from("<BBBBHHII", data, 6)
    colours = 1 << bpp
    xor_bytes = (size * bpp + 31) // 32 * 4 * size
    and_bytes = (size + 31) // 32 * 4 * size
    want_len = 40 + 4 * colours + xor_bytes + and_bytes
    facts = [
        ("entry width", w, size), ("entry height", h, size),
        ("entry colour count", ncol, colours), ("entry planes", planes, 1),
        ("entry bit count", bits, bpp), ("entry offset", offset, 22),
        ("entry length", length, want_len), ("file size", len(data), 22 + want_len),
    ]
    errs = ["%s is %d, want %d" % (n, g, x) for n, g, x in facts if g != x]
    if errs:
        return errs
    (hdr, dw, dh, dplanes, dbits, compression, _, _, _,
     used, _) = struct.unpack_from("<IiiHHIIiiII", data, offset)
    facts = [
        ("DIB header size", hdr, 40), ("DIB width", dw, size),
        # the DIB height counts the colour rows and the mask rows
        ("DIB height", dh, 2 * size), ("DIB planes", dplanes, 1),
        ("DIB bit count", dbits, bpp), ("DIB compression", compression, 0),
    ]
    errs = ["%s is %d, want %d" % (n, g, x) for n, g, x in facts if g != x]
    if used not in (0, colours):
        errs.append("DIB palette entries is %d, want %d" % (used, colours))
    if errs:
        return errs

    # Pixels that the mask makes transparent must be black in the colour
    # plane, or Windows shows them inverted against the desktop.
    pal_at = offset + 40
    palette = [data[pal_at + 4 * i: pal_at + 4 * i + 3] for i in range(colours)]
    xor_at = pal_at + 4 * colours
    and_at = xor_at + xor_bytes
    xor_stride, and_stride = xor_bytes // size, and_bytes // size
    shown = 0
    for y in range(size):
        for x in range(size):
            masked = data[and_at + y * and_stride + x // 8] & (0x80 >> (x % 8))
            byte = data[xor_at + y * xor_stride + x // 2]
            idx = byte >> 4 if x % 2 == 0 else byte & 0x0F
            if masked and palette[idx] != b"\0\0\0":
                errs.append("transparent pixel (%d,%d) is not black" % (x, size - 1 - y))
            shown += not masked
    if shown < size * size // 2:
        errs.append("only %d of %d pixels are visible" % (shown, size * size))
    return errs


def main():
    problems = []
    for name, check in [("title.bmp", lambda d: check_bmp(d, 639, 480)),
                        ("plenvar.ico", lambda d: check_ico(d, 32, 4))]:
        path = os.path.join(HERE, name)
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError as e:
            problems.append("%s: %s" % (name, e.strerror))
            continue
        problems += ["%s: %s" % (name, e) for e in check(data)]
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
