#!/usr/bin/python3
"""Draws the demo's one-bit BMPs (Debian's python3-pil and fonts-dejavu-core).

logo.bmp    384 x 112: a steaming cup beside the shop's name, the receipt's top logo
stamp.bmp   192 x 72: a loyalty stamp, stored as bitmap 1 and printed with ESC|1B
"""
from pathlib import Path

from PIL import Image, ImageDraw, ImageFont

HERE = Path(__file__).resolve().parent
BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
PLAIN = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def logo():
    image = Image.new("1", (384, 112), 1)
    draw = ImageDraw.Draw(image)
    # The cup: body, handle, saucer and three wisps of steam.
    draw.rounded_rectangle((14, 44, 74, 96), radius=10, fill=0)
    draw.rectangle((14, 44, 74, 58), fill=0)
    draw.ellipse((64, 54, 92, 82), outline=0, width=6)
    draw.rounded_rectangle((4, 96, 96, 104), radius=4, fill=0)
    for x in (28, 44, 60):
        draw.arc((x - 6, 8, x + 6, 24), 90, 270, fill=0, width=3)
        draw.arc((x - 6, 22, x + 6, 38), 270, 90, fill=0, width=3)
    draw.text((112, 18), "QUOREL", font=ImageFont.truetype(BOLD, 44), fill=0)
    draw.text((114, 70), "C A F E  ·  since 1987", font=ImageFont.truetype(PLAIN, 20), fill=0)
    draw.line((112, 64, 372, 64), fill=0, width=3)
    image.save(HERE / "logo.bmp")


def stamp():
    image = Image.new("1", (192, 72), 1)
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle((2, 2, 189, 69), radius=14, outline=0, width=4)
    draw.rounded_rectangle((9, 9, 182, 62), radius=9, outline=0, width=1)
    draw.text((96, 24), "STAMP 5 / 8", font=ImageFont.truetype(BOLD, 22), fill=0, anchor="mm")
    draw.text((96, 49), "3 more for a free coffee", font=ImageFont.truetype(PLAIN, 12), fill=0,
              anchor="mm")
    image.save(HERE / "stamp.bmp")


if __name__ == "__main__":
    logo()
    stamp()
