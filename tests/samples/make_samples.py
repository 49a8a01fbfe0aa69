#!/usr/bin/env python3
"""Makes the samples that other EPS programs write, for the interoperability tests.

    make_samples.py <folder>

From the drawings beside this script it runs the programs that .ci/run installs:
Ghostscript's eps2write and tiffsep, epstool (TIFF 4, TIFF 6 with and without compression,
a TIFF before the PostScript, a bitmap WMF, a user's WMF, a DCS 2 single file), ImageMagick
(EPS 2 and 3, a TIFF, DCS plates of the separations) and dosepsbin (a WMF cut out of a DOS
EPS). It then derives from them the damaged
files that the tests read (a bad checksum, sections outside the file, a truncated file),
and writes MANIFEST.md: one line per file with its recipe, its header as a plain dump reads
it, what epstool --dump and dosepsbin say of it, in the form of the samples' manifest
beside the clone. The folder is emptied first; the same programs give the same files.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def run(args, cwd, check=True):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": cwd, "LC_ALL": "C"}
    r = subprocess.run(args, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if check and r.returncode != 0:
        sys.exit("make_samples: %s failed (%d): %s" % (" ".join(args), r.returncode,
                                                      r.stderr.decode(errors="replace")))
    return r


def header(data):
    """The six section fields and the checksum of a DOS EPS header, or None."""
    if len(data) < 30 or data[:4] != b"\xc5\xd0\xd3\xc6":
        return None
    ps_off, ps_len, wmf_off, wmf_len, tiff_off, tiff_len = struct.unpack("<6i", data[4:28])
    checksum = struct.unpack("<H", data[28:30])[0]
    return ps_off, ps_len, wmf_off, wmf_len, tiff_off, tiff_len, checksum


def with_fields(data, **fields):
    """The file with header fields replaced (ps_off, ps_len, wmf_off, wmf_len, tiff_off,
    tiff_len as signed 32-bit numbers, checksum as 16 bits)."""
    names = ["ps_off", "ps_len", "wmf_off", "wmf_len", "tiff_off", "tiff_len"]
    values = list(header(data)[:6])
    for i, name in enumerate(names):
        if name in fields:
            values[i] = fields[name]
    checksum = fields.get("checksum", header(data)[6])
    return data[:4] + struct.pack("<6iH", *values, checksum) + data[30:]


def magic(data, at):
    chunk = data[at:at + 4] if 0 <= at <= len(data) - 4 else b""
    if chunk.startswith(b"%!"):
        return "PS"
    if chunk[:4] == b"II*\x00":
        return "TIFF-II"
    if chunk[:4] == b"MM\x00*":
        return "TIFF-MM"
    if chunk[:4] in (b"\x01\x00\x09\x00", b"\x02\x00\x09\x00"):
        return "WMF-std"
    if chunk[:4] == b"\xd7\xcd\xc6\x9a":
        return "WMF-placeable"
    return "?" + chunk.hex() if chunk else "-"


def raw(data):
    """The header as a plain dump reads it: each section as offset+length, OUTSIDE when it
    does not lie within [30, size], and the magic found at its offset."""
    h = header(data)
    if h is None:
        if data.startswith(b"%!"):
            return "kind=pure-PS"
        return "kind=not-EPS(%s)" % data[:4].hex()
    size = len(data)
    parts = ["kind=DOS-EPS checksum=%04X" % h[6]]
    sections = []
    for name, off, length in (("PS", h[0], h[1]), ("TIFF", h[4], h[5]), ("WMF", h[2], h[3])):
        if off == 0 and length == 0:
            parts.append("%s=none" % name)
            continue
        outside = off < 30 or off + length > size
        text = "%s=%d+%d" % (name, off, length)
        if outside:
            text += " OUTSIDE"
        text += " " + magic(data, off)
        parts.append(text)
        sections.append((off, name))
    parts.append("order=" + ",".join(n for _, n in sorted(sections)))
    return " ".join(parts)


def epstool_says(path, cwd):
    r = run(["epstool", "--dump", path], cwd, check=False)
    out = r.stdout.decode(errors="replace")
    lines = [l.strip() for l in out.splitlines()]
    said = [l for l in lines if l.startswith("doseps:") or l.startswith("boundingbox")]
    return "rc=%d %s" % (r.returncode, "; ".join(said) if said else lines[-1] if lines else "")


def dosepsbin_says(path, cwd):
    with tempfile.TemporaryDirectory() as out:
        r = run(["dosepsbin", "--eps-file", os.path.join(out, "p"), path], cwd, check=False)
    text = (r.stdout + r.stderr).decode(errors="replace").strip().replace("\n", " ")
    return "rc=%d %s" % (r.returncode, text)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_samples.py <folder>")
    out = os.path.abspath(sys.argv[1])
    for tool in ("gs", "epstool", "convert", "dosepsbin"):
        if shutil.which(tool) is None:
            sys.exit("make_samples: %s is not installed (.ci/run installs it)" % tool)
    work = out + ".work"
    for folder in (out, work):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    recipes = {}

    def keep(name, data, recipe):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        recipes[name] = recipe

    def made(name):
        with open(os.path.join(work, name), "rb") as f:
            return f.read()

    for src in ("drawing.eps", "figure.eps", "loose.eps"):
        shutil.copy(os.path.join(HERE, src), work)
    gs = ["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=eps2write"]
    run(gs + ["-sOutputFile=e2w.eps", "drawing.eps"], work)
    keep("gs-eps2write-drawing.eps", made("e2w.eps"), "gs -sDEVICE=eps2write drawing.eps")
    keep("drawing.eps", made("drawing.eps"), "the project's drawing (tests/samples)")
    keep("figure.eps", made("figure.eps"), "the project's figure (tests/samples), (atend) box")

    epstool = [
        ("epstool-drawing-tiff6u.eps", ["-t6u", "drawing.eps"]),
        ("epstool-drawing-tiff6p.eps", ["-t6p", "drawing.eps"]),
        ("epstool-drawing-tiff6p-reverse.eps", ["--doseps-reverse", "-t6p", "drawing.eps"]),
        ("epstool-drawing-wmf.eps", ["-w", "drawing.eps"]),
        ("epstool-e2w-tiff4.eps", ["-t4", "e2w.eps"]),
        ("epstool-loose-tiff4.eps", ["-t4", "loose.eps"]),
    ]
    for name, args in epstool:
        run(["epstool"] + args + [name], work)
        keep(name, made(name), "epstool " + " ".join(args))

    run(["dosepsbin", "--wmf-file", "drawing.wmf", "epstool-drawing-wmf.eps"], work)
    keep("preview-epstool.wmf", made("drawing.wmf"),
         "the WMF section of epstool-drawing-wmf.eps, cut out by dosepsbin")
    run(["epstool", "--add-user-preview", "drawing.wmf", "drawing.eps", "userwmf.eps"], work)
    keep("epstool-drawing-userwmf.eps", made("userwmf.eps"),
         "epstool --add-user-preview preview-epstool.wmf drawing.eps")

    for kind in ("eps2", "eps3"):
        run(["convert", "rose:", kind + ":rose.eps"], work)
        keep("imagemagick-rose-%s.eps" % kind, made("rose.eps"), "convert rose: %s:" % kind)
    run(["convert", "rose:", "-compress", "lzw", "rose.tif"], work)
    keep("preview-imagemagick.tif", made("rose.tif"), "convert rose: -compress lzw")

    # DCS 1 plates: Ghostscript's separations of the drawing at 36 dpi, each wrapped by
    # ImageMagick; the black one also with its resolution taken as 72 dpi, which halves its box.
    run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=tiffsep", "-r36",
         "-dEPSCrop", "-sOutputFile=sep.tif", "drawing.eps"], work)
    for color, letter in (("Cyan", "C"), ("Magenta", "M"), ("Yellow", "Y"), ("Black", "K")):
        run(["convert", "sep(%s).tif" % color, "eps2:plate.eps"], work)
        keep("dcs1plate-drawing_%s.eps" % letter, made("plate.eps"),
             "gs -sDEVICE=tiffsep -r36 drawing.eps, the %s separation through convert eps2:" % color)
    run(["convert", "sep(Black).tif", "-density", "72", "-units", "PixelsPerInch",
         "eps2:plate.eps"], work)
    keep("dcs1plate-drawing_K_72dpi.eps", made("plate.eps"),
         "the Black separation through convert -density 72 eps2: (another box)")

    # A DCS 2 single file: epstool joins a multi-file main (a few comments of the project's
    # own, naming the four plates) and its plates into one.
    with open(os.path.join(work, "main.eps"), "w") as f:
        f.write("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 200 100\n"
                "%%DocumentProcessColors: Cyan Magenta Yellow Black\n")
        for color, letter in (("Cyan", "C"), ("Magenta", "M"), ("Yellow", "Y"), ("Black", "K")):
            f.write("%%%%PlateFile: (%s) EPS Local dcs1plate-drawing_%s.eps\n" % (color, letter))
        f.write("%%EndComments\n0.2 0.5 0.8 setrgbcolor 0 0 200 100 rectfill\nshowpage\n"
                "%%Trailer\n%%EOF\n")
    for letter in "CMYK":
        shutil.copy(os.path.join(out, "dcs1plate-drawing_%s.eps" % letter), work)
    run(["epstool", "--dcs2-single", "main.eps", "single.eps"], work)
    keep("epstool-dcs2-single-drawing.eps", made("single.eps"),
         "epstool --dcs2-single of a multi-file DCS 2 main naming the dcs1plate-drawing files")

    # Damaged files, each derived from one that a program wrote, as the real ones are.
    u = made("epstool-drawing-tiff6u.eps")
    p = made("epstool-drawing-tiff6p.eps")
    ps_off, ps_len, _, _, tiff_off, tiff_len, _ = header(u)
    base = "epstool-drawing-tiff6u.eps"
    derived = [
        ("broken-bad-checksum.eps", with_fields(u, checksum=0x1234), base + ", checksum := 0x1234"),
        ("broken-ps-offset-29.eps", with_fields(u, ps_off=29), base + ", PSOffset := 29"),
        ("broken-tiff-ends-past-eof-by-1.eps", with_fields(u, tiff_len=tiff_len + 1),
         base + ", TIFFLen + 1"),
        ("broken-tiff-length-int-max.eps", with_fields(u, tiff_len=0x7FFFFFFF),
         base + ", TIFFLen := 0x7FFFFFFF"),
        ("broken-tiff-negative-length.eps", with_fields(u, tiff_len=-1), base + ", TIFFLen := -1"),
        ("broken-tiff-offset-beyond-eof.eps", with_fields(u, tiff_off=len(u) + 68434),
         base + ", TIFFOffset past the end"),
        ("broken-trailing-garbage.eps", u + bytes(range(50)), base + " + 50 bytes appended"),
        ("broken-truncated-in-tiff.eps", p[:header(p)[4] + header(p)[5] // 2],
         "epstool-drawing-tiff6p.eps cut in the middle of its TIFF"),
        ("broken-header-only-30b.eps", p[:30], "the first 30 bytes of epstool-drawing-tiff6p.eps"),
        ("broken-short-header-20b.eps", p[:20], "the first 20 bytes of epstool-drawing-tiff6p.eps"),
        ("broken-bom-pure-ps.eps", b"\xef\xbb\xbf" + made("drawing.eps"), "UTF-8 BOM + drawing.eps"),
    ]
    for name, data, recipe in derived:
        keep(name, data, "derived: " + recipe)

    # Both previews under one header, which no program writes.
    w = made("epstool-drawing-wmf.eps")
    wh = header(w)
    ps = u[ps_off:ps_off + ps_len]
    tiff = u[tiff_off:tiff_off + tiff_len]
    wmf = w[wh[2]:wh[2] + wh[3]]
    both = struct.pack("<4s6iH", b"\xc5\xd0\xd3\xc6", 30, len(ps), 30 + len(ps) + len(tiff),
                       len(wmf), 30 + len(ps), len(tiff), 0xFFFF) + ps + tiff + wmf
    keep("crafted-tiff-and-wmf.eps", both,
         "assembled: the sections of two epstool files under one header with TIFF and WMF")

    lines = []
    total = 0
    for name in sorted(recipes):
        path = os.path.join(out, name)
        with open(path, "rb") as f:
            data = f.read()
        total += len(data)
        eps = not name.endswith((".tif", ".wmf"))
        line = "- **%s** (%d B): %s. raw: %s." % (name, len(data), recipes[name], raw(data))
        if eps:
            line += " epstool --dump: %s. dosepsbin: %s." % (epstool_says(name, out),
                                                              dosepsbin_says(name, out))
        else:
            line += " epstool --dump: n/a (not EPS). dosepsbin: n/a (not EPS)."
        lines.append(line)
    with open(os.path.join(out, "MANIFEST.md"), "w") as f:
        f.write("# Sample EPS files made by other programs\n\n")
        f.write("%d files, %d bytes, written by tests/samples/make_samples.py.\n\n" %
                (len(recipes), total))
        f.write("\n".join(lines) + "\n")
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
