#!/usr/bin/python3
"""Draws the editor's ten 32 x 32 character pictures and its window icon.

The character pictures are simple faces on a white ground: white (255, 255, 255) is the
transparent colour of the editor's character buttons, so no drawn pixel may be pure white, and
nothing is antialiased (a half-white edge pixel would show as a pale halo).
The window icon is a 64 x 64 RGBA picture with a real alpha channel.

Each picture is written twice: as PNG for the Qt front end, and as the Windows front end's
resources, the character pictures as 24-bit BMP (white still the transparent colour) and the
icon as an ICO holding 16, 24, 32, 48 and 64 pixel sizes in bitmap form (32-bit with alpha),
which every version of the system reads.

Run it with Debian's Python and Pillow, from anywhere:
    /usr/bin/python3 tools/make_editor_pictures.py
It rewrites editor/catalogues/pictures/*.png, *.bmp and window_icon.ico; the build uses the
committed files and never runs this script.
"""
import os
import sys

from PIL import Image, ImageDraw

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "editor", "catalogues", "pictures")

WHITE = (255, 255, 255)
SKIN = (255, 224, 196)
EYE_WHITE = (246, 246, 250)  # never pure white: that would become transparent
OUTLINE = (90, 60, 50)
MOUTH = (200, 80, 90)


def face(draw, hair, eyes, long_hair=True, male=False):
    """Back hair, face, front hair, eyes and mouth shared by every character."""
    if long_hair:
        draw.rectangle([6, 10, 25, 30], fill=hair)
    draw.ellipse([7, 6, 24, 26], fill=SKIN, outline=OUTLINE)
    # fringe
    draw.pieslice([5, 2, 26, 22], 180, 360, fill=hair)
    draw.polygon([(7, 12), (11, 12), (8, 17)], fill=hair)
    draw.polygon([(24, 12), (20, 12), (23, 17)], fill=hair)
    # eyes
    for x in (11, 18):
        draw.rectangle([x, 15, x + 2, 18], fill=EYE_WHITE)
        draw.rectangle([x + 1, 15, x + 2, 18], fill=eyes)
    if male:
        draw.line([(10, 14), (13, 14)], fill=OUTLINE)
        draw.line([(18, 14), (21, 14)], fill=OUTLINE)
    draw.line([(14, 22), (17, 22)], fill=MOUTH)


def body(draw, colour, collar=None):
    draw.rectangle([9, 27, 22, 31], fill=colour)
    if collar:
        draw.polygon([(13, 27), (18, 27), (15, 30)], fill=collar)


def chara01(d):  # long brown hair, red ribbon
    body(d, (40, 50, 110), (200, 40, 50))
    face(d, (140, 80, 40), (120, 60, 30))
    d.polygon([(19, 2), (25, 0), (25, 6)], fill=(220, 30, 40))
    d.polygon([(19, 2), (14, 0), (15, 6)], fill=(220, 30, 40))


def chara02(d):  # short black hair, boy
    body(d, (30, 30, 60), (230, 230, 235))
    face(d, (30, 30, 35), (40, 40, 40), long_hair=False, male=True)
    d.polygon([(8, 6), (12, 1), (14, 6), (18, 1), (20, 6), (24, 3), (24, 9)], fill=(30, 30, 35))


def chara03(d):  # lavender bob
    body(d, (60, 120, 80))
    face(d, (170, 140, 210), (100, 70, 150), long_hair=False)
    d.rectangle([5, 10, 8, 22], fill=(170, 140, 210))
    d.rectangle([23, 10, 26, 22], fill=(170, 140, 210))


def chara04(d):  # pink twin tails
    body(d, (40, 50, 110), (240, 200, 60))
    face(d, (240, 130, 170), (190, 60, 110), long_hair=False)
    d.ellipse([0, 8, 6, 24], fill=(240, 130, 170))
    d.ellipse([25, 8, 31, 24], fill=(240, 130, 170))


def chara05(d):  # the teacher: grey bun and glasses
    body(d, (110, 90, 70))
    face(d, (90, 90, 100), (50, 50, 60), long_hair=False)
    d.ellipse([12, 0, 19, 5], fill=(90, 90, 100))
    d.rectangle([10, 14, 14, 19], outline=(30, 30, 30))
    d.rectangle([17, 14, 21, 19], outline=(30, 30, 30))
    d.line([(14, 16), (17, 16)], fill=(30, 30, 30))


def chara06(d):  # spiky orange hair, boy
    body(d, (200, 120, 40), (40, 40, 40))
    face(d, (230, 120, 30), (90, 60, 20), long_hair=False, male=True)
    d.polygon([(5, 9), (7, 0), (11, 5), (15, 0), (18, 5), (23, 0), (24, 5), (28, 3), (25, 11)],
              fill=(230, 120, 30))


def chara07(d):  # long dark blue hair with a hairband
    body(d, (120, 30, 60))
    face(d, (30, 40, 110), (40, 60, 140))
    d.arc([6, 2, 25, 20], 190, 350, fill=(250, 210, 60), width=2)


def chara08(d):  # silver-blue hair and a knitted snow cap
    body(d, (150, 190, 230), (240, 240, 245))
    face(d, (180, 200, 225), (80, 120, 190))
    d.pieslice([6, 0, 25, 16], 180, 360, fill=(90, 150, 220))
    d.rectangle([6, 7, 25, 9], fill=(60, 110, 190))
    d.ellipse([13, 0, 18, 3], fill=(240, 240, 248))


def chara09(d):  # short green hair and her stoat
    body(d, (90, 70, 130))
    face(d, (70, 150, 90), (40, 100, 60), long_hair=False)
    # the stoat on her shoulder, the shoulder raised under it
    d.rectangle([17, 24, 23, 27], fill=(90, 70, 130))
    d.ellipse([22, 22, 31, 31], fill=(235, 215, 170), outline=(120, 90, 50))
    d.point([(25, 25), (28, 25)], fill=(20, 20, 20))
    d.point([(26, 27)], fill=(200, 100, 100))


def chara10(d):  # blonde hair with a braid
    body(d, (180, 40, 40), (240, 240, 240))
    face(d, (235, 200, 80), (150, 110, 40))
    d.rectangle([24, 18, 27, 31], fill=(225, 185, 60))
    d.line([(24, 22), (27, 22)], fill=(180, 140, 40))
    d.line([(24, 26), (27, 26)], fill=(180, 140, 40))


def window_icon():
    """A quill over a sheet of paper with a snowflake."""
    img = Image.new("RGBA", (64, 64), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle([8, 6, 48, 58], radius=4, fill=(250, 248, 240, 255), outline=(120, 110, 100, 255), width=2)
    for y in range(18, 54, 7):
        d.line([(14, y), (42, y)], fill=(170, 190, 220, 255))
    # snowflake
    cx, cy = 22, 14
    for dx, dy in ((5, 0), (0, 5), (4, 4), (4, -4)):
        d.line([(cx - dx, cy - dy), (cx + dx, cy + dy)], fill=(70, 130, 210, 255), width=1)
    # quill
    d.polygon([(60, 2), (44, 22), (34, 44), (38, 42), (50, 26)], fill=(230, 90, 60, 255), outline=(140, 40, 30, 255))
    d.line([(60, 2), (32, 50)], fill=(90, 40, 30, 255), width=2)
    return img


def check_transparency(img, name):
    """Every pure white pixel must be ground, reachable from the border through white, so that
    no hole inside the figure turns see-through on the button."""
    w, h = img.size
    px = img.load()
    seen = set()
    todo = [(x, y) for x in range(w) for y in (0, h - 1)] + [(x, y) for x in (0, w - 1) for y in range(h)]
    while todo:
        x, y = todo.pop()
        if (x, y) in seen or not (0 <= x < w and 0 <= y < h) or px[x, y] != WHITE:
            continue
        seen.add((x, y))
        todo += [(x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)]
    holes = [(x, y) for x in range(w) for y in range(h) if px[x, y] == WHITE and (x, y) not in seen]
    if holes:
        raise SystemExit("%s: white pixels inside the figure at %s" % (name, holes[:5]))
    if len(seen) == w * h:
        raise SystemExit("%s: nothing drawn" % name)


ICON_SIZES = [(16, 16), (24, 24), (32, 32), (48, 48), (64, 64)]

CHARACTERS = [chara01, chara02, chara03, chara04, chara05, chara06, chara07, chara08, chara09, chara10]


def main():
    os.makedirs(OUT, exist_ok=True)
    for i, draw_chara in enumerate(CHARACTERS, start=1):
        img = Image.new("RGB", (32, 32), WHITE)
        draw_chara(ImageDraw.Draw(img))
        check_transparency(img, "chara%02d" % i)
        img.save(os.path.join(OUT, "chara%02d.png" % i), optimize=True)
        img.save(os.path.join(OUT, "chara%02d.bmp" % i), format="BMP")
    icon = window_icon()
    icon.save(os.path.join(OUT, "window_icon.png"), optimize=True)
    icon.save(os.path.join(OUT, "window_icon.ico"), format="ICO", sizes=ICON_SIZES, bitmap_format="bmp")
    return 0


if __name__ == "__main__":
    sys.exit(main())
