#!/usr/bin/env python3
"""Writes the project's sample files into this folder.

sample.eps  a DOS EPS: the 30-byte binary header, a PostScript section and a tiny TIFF
            preview (8x8, 8-bit grey, uncompressed).
pure.eps    a pure PostScript EPS whose bounding box is deferred with "(atend)".
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

POSTSCRIPT = (
    "%!PS-Adobe-3.0 EPSF-3.0\n"
    "%%BoundingBox: 0 0 72 72\n"
    "%%Title: sample\n"
    "%%EndComments\n"
    "newpath 8 8 moveto 64 8 lineto 64 64 lineto 8 64 lineto closepath\n"
    "0.5 setgray fill\n"
    "showpage\n"
    "%%EOF\n"
)

PURE = (
    "%!PS-Adobe-3.0 EPSF-3.0\n"
    "%%BoundingBox: (atend)\n"
    "%%Title: pure\n"
    "%%EndComments\n"
    "newpath 10 10 moveto 90 10 lineto 50 80 lineto closepath\n"
    "0 setgray stroke\n"
    "showpage\n"
    "%%Trailer\n"
    "%%BoundingBox: 9 9 91 81\n"
    "%%EOF\n"
)


def tiny_tiff(width=8, height=8):
    pixels = bytes((x * 32 + y * 4) & 0xFF for y in range(height) for x in range(width))
    entries = [  # tag, type (3 short, 4 long), value
        (256, 3, width), (257, 3, height), (258, 3, 8), (259, 3, 1), (262, 3, 1),
        (273, 4, 0), (277, 3, 1), (278, 3, height), (279, 4, len(pixels)),
    ]
    ifd_offset = 8
    ifd_size = 2 + 12 * len(entries) + 4
    data_offset = ifd_offset + ifd_size
    out = bytearray(b"II*\x00" + struct.pack("<I", ifd_offset))
    out += struct.pack("<H", len(entries))
    for tag, kind, value in entries:
        if tag == 273:
            value = data_offset
        if kind == 3:
            out += struct.pack("<HHIHH", tag, kind, 1, value, 0)
        else:
            out += struct.pack("<HHII", tag, kind, 1, value)
    out += struct.pack("<I", 0)
    return bytes(out) + pixels


def dos_eps(ps, tiff):
    header = struct.pack("<IiiiiiiH", 0xC6D3D0C5, 30, len(ps), 0, 0, 30 + len(ps), len(tiff), 0xFFFF)
    return header + ps + tiff


def main():
    with open(os.path.join(HERE, "sample.eps"), "wb") as f:
        f.write(dos_eps(POSTSCRIPT.encode("ascii"), tiny_tiff()))
    with open(os.path.join(HERE, "pure.eps"), "wb") as f:
        f.write(PURE.encode("ascii"))


if __name__ == "__main__":
    main()
