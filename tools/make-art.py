#!/usr/bin/python3
"""Draws the Lumavera artwork: the page logo and the application icon.

    tools/make-art.py            rewrites setup/page/logo.png and setup/payload/lumavera.ico

The outputs are committed; run this only to change the artwork. Drawing happens at four times
the final size and is scaled down, which gives clean anti-aliased edges at every icon size.
The same script on the same Pillow and fonts writes the same bytes (no time stamps in PNG).
"""
import io
import pathlib
import struct
import sys

from PIL import Image, ImageDraw, ImageFont

ROOT = pathlib.Path(__file__).resolve().parent.parent
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
ICON_SIZES = (256, 128, 64, 48, 32, 24, 16)
LOGO_SIZE = (584, 113)
SS = 4  # supersampling factor

# The page's accent colours: a warm amber fading into coral, on the dark #0B0B10 background.
AMBER = (255, 184, 77)
CORAL = (255, 94, 120)
TEXT = (244, 242, 250)


def gradient(size, a, b):
    """A diagonal gradient from colour a (top left) to colour b (bottom right)."""
    w, h = size
    img = Image.new("RGBA", size)
    px = img.load()
    span = w + h - 2 or 1
    for y in range(h):
        for x in range(w):
            t = (x + y) / span
            px[x, y] = tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3)) + (255,)
    return img


def mark(side):
    """The product mark: a rounded tile with a light beam (a play triangle) cut into it."""
    big = side * SS
    tile = gradient((big, big), AMBER, CORAL)
    mask = Image.new("L", (big, big), 0)
    d = ImageDraw.Draw(mask)
    d.rounded_rectangle((0, 0, big - 1, big - 1), radius=big * 0.23, fill=255)
    # Play triangle, optically centred (nudged right), punched out of the tile.
    cx, cy, r = big * 0.53, big * 0.5, big * 0.25
    d.polygon([(cx - r * 0.8, cy - r), (cx - r * 0.8, cy + r), (cx + r * 0.95, cy)], fill=0)
    tile.putalpha(mask)
    return tile


def logo():
    w, h = LOGO_SIZE
    big = Image.new("RGBA", (w * SS, h * SS), (0, 0, 0, 0))
    side = 96 * SS
    top = (h * SS - side) // 2
    big.alpha_composite(mark(96), (8 * SS, top))
    font = ImageFont.truetype(FONT, 74 * SS)
    d = ImageDraw.Draw(big)
    x = 8 * SS + side + 26 * SS
    box = d.textbbox((0, 0), "Lumavera", font=font)
    y = (h * SS - (box[3] - box[1])) // 2 - box[1]
    d.text((x, y), "Lumavera", font=font, fill=TEXT + (255,))
    return big.resize(LOGO_SIZE, Image.LANCZOS)


def png(img):
    buf = io.BytesIO()
    img.save(buf, "PNG", optimize=True)
    return buf.getvalue()


def ico(images):
    """An .ico whose images are all stored as PNG (what Windows Vista and later read)."""
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = len(head) + 16 * len(images)
    entries, blobs = b"", b""
    for side, data in images:
        dim = 0 if side == 256 else side  # 0 means 256 in an icon directory
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    return head + entries + blobs


def main():
    (ROOT / "setup/page/logo.png").write_bytes(png(logo()))
    images = [(s, png(mark(s).resize((s, s), Image.LANCZOS))) for s in ICON_SIZES]
    (ROOT / "setup/payload/lumavera.ico").write_bytes(ico(images))
    return 0


if __name__ == "__main__":
    sys.exit(main())
