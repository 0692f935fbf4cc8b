#!/usr/bin/python3
"""Writes the small images the graphics tests decode dot for dot (Debian's python3-pil).

alpha.png     8 x 2 RGBA: black at several opacities and colours around the threshold
grey.jpg      16 x 16 one-channel JPEG: four flat 8 x 8 blocks (0, 255, 200, 240)
animated.gif  8 x 4, two frames: the left half black, then the right half black
"""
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


if __name__ == "__main__":
    alpha_png()
    grey_jpeg()
    animated_gif()
