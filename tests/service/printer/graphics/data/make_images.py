#!/usr/bin/python3
"""Writes the small images the graphics tests decode dot for dot (Debian's python3-pil).

alpha.png     8 x 2 RGBA: black at several opacities and colours around the threshold
grey.jpg      16 x 16 one-channel JPEG: four flat 8 x 8 blocks (0, 255, 200, 240)
animated.gif  8 x 4, two frames: the left half black, then the right half black
blocks.jpg    48 x 32 one-channel JPEG of flat 8 x 8 blocks, black or white, baseline
blocks-progressive.jpg  the same, progressive (several scans)
dots.png      48 x 32 RGB: a fixed scatter of black, grey and coloured dots on white
dots-interlaced.png     the same pixels, Adam7-interlaced (written here: PIL writes none)
dots-short.png, dots-interlaced-short.png  the two with image data that ends after half its
              rows or passes (a whole zlib stream, then IEND)
interlaced-*.png        Adam7 PNGs of other kinds and sizes whose passes are partly empty
              or cut in mid-byte: 1-bit grey 13 x 11, 4-bit palette 3 x 5, grey and alpha
              1 x 1, 16-bit RGBA 13 x 11, 16-bit grey 5 x 3 (pixels from a fixed seed)
"""
import random
import struct
import zlib
from pathlib import Path

from PIL import Image

HERE = Path(__file__).resolve().parent


def alpha_png():
    image = Image.new("RGBA", (8, 2))
    rows = [
        [(0, 0, 0, 255), (0, 0, 0, 0), (0, 0, 0, 128), (0, 0, 0, 20),
         (255, 0, 0, 255), (255, 255, 255, 255), (220, 220, 220, 255), (230, 230, 230, 255)],
        [(0, 0, 0, 0), (0, 0, 0, 255), (0, 0, 0, 0), (0, 0, 0, 255),
         (0, 0, 255, 255), (0, 255, 0, 255), (255, 255, 255, 0), (0, 0, 0, 40)],
    ]
    for y, row in enumerate(rows):
        for x, pixel in enumerate(row):
            image.putpixel((x, y), pixel)
    image.save(HERE / "alpha.png")


def grey_jpeg():
    image = Image.new("L", (16, 16))
    for (bx, by), value in {(0, 0): 0, (1, 0): 255, (0, 1): 200, (1, 1): 240}.items():
        image.paste(value, (bx * 8, by * 8, bx * 8 + 8, by * 8 + 8))
    image.save(HERE / "grey.jpg", quality=95)


def animated_gif():
    frames = []
    for black in ((0, 0, 4, 4), (4, 0, 8, 4)):
        frame = Image.new("P", (8, 4), 1)
        frame.putpalette([0, 0, 0, 255, 255, 255] + [0] * 762)
        frame.paste(0, black)
        frames.append(frame)
    frames[0].save(HERE / "animated.gif", save_all=True, append_images=frames[1:],
                   duration=100, loop=0, optimize=False, disposal=1)


def blocks_jpeg():
    image = Image.new("L", (48, 32), 255)
    for by in range(4):
        for bx in range(6):
            if (bx * 3 + by) % 4 < 2:
                image.paste(0, (bx * 8, by * 8, bx * 8 + 8, by * 8 + 8))
    image.save(HERE / "blocks.jpg", quality=95)
    image.save(HERE / "blocks-progressive.jpg", quality=95, progressive=True)


# Adam7: each pass's first column and row, and its steps.
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
         (0, 1, 1, 2)]


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(
        ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png_of_rows(image, path, passes, interlace, keep=1.0):
    width, height = image.size
    pixels = image.load()
    raw = b""
    for x0, y0, dx, dy in passes:
        columns = range(x0, width, dx)
        if not len(columns):
            continue
        for y in range(y0, height, dy):
            raw += b"\0" + bytes(c for x in columns for c in pixels[x, y])
    raw = raw[:int(len(raw) * keep)]
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, interlace)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) +
                     png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b""))


def interlaced_kind(path, width, height, depth, colour):
    """An Adam7 PNG of any kind with pixel bytes from a fixed seed."""
    rng = random.Random(width * 100 + height)
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    raw = b""
    for x0, y0, dx, dy in ADAM7:
        columns = len(range(x0, width, dx))
        if not columns:
            continue
        row_bytes = (columns * depth * channels + 7) // 8
        for _ in range(y0, height, dy):
            raw += b"\0" + bytes(rng.randrange(1 << min(depth, 8)) if colour == 3 else
                                 rng.randrange(256) for _ in range(row_bytes))
    header = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 1)
    palette = png_chunk(b"PLTE", bytes(range(48))) if colour == 3 else b""
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + palette +
                     png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b""))


def interlaced_kinds():
    interlaced_kind(HERE / "interlaced-grey1.png", 13, 11, 1, 0)
    interlaced_kind(HERE / "interlaced-palette4.png", 3, 5, 4, 3)
    interlaced_kind(HERE / "interlaced-greyalpha.png", 1, 1, 8, 4)
    interlaced_kind(HERE / "interlaced-rgba16.png", 13, 11, 16, 6)
    interlaced_kind(HERE / "interlaced-grey16.png", 5, 3, 16, 0)


def dots_png():
    rng = random.Random(7)
    image = Image.new("RGB", (48, 32), (255, 255, 255))
    colours = [(0, 0, 0), (128, 128, 128), (200, 40, 40), (40, 40, 200), (250, 250, 250)]
    for _ in range(400):
        image.putpixel((rng.randrange(48), rng.randrange(32)), rng.choice(colours))
    image.save(HERE / "dots.png")
    png_of_rows(image, HERE / "dots-interlaced.png", ADAM7, 1)
    png_of_rows(image, HERE / "dots-short.png", [(0, 0, 1, 1)], 0, keep=0.5)
    png_of_rows(image, HERE / "dots-interlaced-short.png", ADAM7, 1, keep=0.5)


if __name__ == "__main__":
    alpha_png()
    grey_jpeg()
    animated_gif()
    blocks_jpeg()
    dots_png()
    interlaced_kinds()
