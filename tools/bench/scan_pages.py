#!/usr/bin/python3
"""Draws pages that carry what real scans carry, each with the text drawn on it.

   python3 scan_pages.py FOLDER   writes FOLDER/NAME.png (or .jpg) and FOLDER/NAME.txt

Pages: tinted bands and coloured text in two columns, inverted headings over three columns,
uneven illumination over a table, light-grey text, skews of 2 to 5 degrees, pages turned 90
and 180 degrees, JPEG noise, 150 to 200 dpi. Needs Pillow (python3-pil) and DejaVu fonts.
"""
import pathlib
import random
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

FONTS = "/usr/share/fonts/truetype/dejavu/"
WORDS = (
    "the report shows that sales rose in every region during the second quarter while costs "
    "stayed close to the plan for most of the year and the board agreed to raise the budget "
    "for training new staff in the northern offices where demand for service grew faster than "
    "expected customers asked for shorter delivery times and better support on weekends so the "
    "company opened two new centres near the harbour and hired more drivers for the evening "
    "routes the results of the survey were published in march and most readers found the "
    "changes useful although some asked for clearer prices and simpler forms for returns"
).split()


def font(size, bold=False, serif=False):
    name = ("DejaVuSerif" if serif else "DejaVuSans") + ("-Bold" if bold else "") + ".ttf"
    return ImageFont.truetype(FONTS + name, size)


def sentences(rng, count):
    return [" ".join(rng.choice(WORDS) for _ in range(rng.randint(5, 8))) for _ in range(count)]


class Page:
    def __init__(self, dpi, width_in=6.0, height_in=4.2, paper=(255, 255, 255)):
        self.dpi = dpi
        self.image = Image.new("RGB", (int(width_in * dpi), int(height_in * dpi)), paper)
        self.draw = ImageDraw.Draw(self.image)
        self.text = []

    def px(self, inches):
        return int(inches * self.dpi)

    def line(self, x, y, words, size_pt, colour=(0, 0, 0), **style):
        f = font(int(size_pt * self.dpi / 72), **style)
        self.draw.text((self.px(x), self.px(y)), words, fill=colour, font=f)
        self.text.append(words)
        return y + size_pt * 1.5 / 72

    def column(self, x, y, lines, size_pt=10, colour=(0, 0, 0), **style):
        for words in lines:
            y = self.line(x, y, words, size_pt, colour, **style)
        return y

    def band(self, y0, y1, colour):
        self.draw.rectangle([0, self.px(y0), self.image.width, self.px(y1)], fill=colour)

    def box(self, x0, y0, x1, y1, colour):
        self.draw.rectangle([self.px(x0), self.px(y0), self.px(x1), self.px(y1)], fill=colour)


def two_columns_tinted(rng):
    p = Page(150)
    p.band(0.2, 0.75, (120, 150, 200))
    p.line(0.4, 0.3, "quarterly report for the northern region", 14, (250, 250, 150), bold=True)
    p.band(2.6, 3.4, (240, 180, 110))
    p.column(0.4, 0.95, sentences(rng, 10)[:6], 8)
    p.column(3.2, 0.95, sentences(rng, 6), 8, (190, 30, 30))
    p.column(0.4, 2.7, sentences(rng, 4), 8, (90, 60, 40))
    p.column(3.2, 2.7, sentences(rng, 4), 8, (20, 60, 140))
    return p


def three_columns_inverted(rng):
    p = Page(200, 7.0)
    for x, back in zip((0.3, 2.55, 4.8), ((25, 35, 80), (120, 120, 120), (150, 30, 30))):
        p.box(x - 0.05, 0.25, x + 2.05, 0.62, back)
        p.line(x, 0.3, " ".join(rng.choice(WORDS) for _ in range(3)), 12, (255, 255, 255), bold=True)
        p.column(x, 0.8, [" ".join(rng.choice(WORDS) for _ in range(4)) for _ in range(10)], 9)
        p.box(x - 0.05, 2.6, x + 2.05, 3.3, (40, 40, 40))
        p.column(x, 2.65, [" ".join(rng.choice(WORDS) for _ in range(4)) for _ in range(3)], 9, (235, 235, 235))
    return p


def uneven_table(rng):
    p = Page(200)
    p.line(0.4, 0.25, "summary of deliveries by route", 13, bold=True)
    y = 0.75
    for row in range(9):
        for col, x in enumerate((0.4, 2.2, 4.0)):
            p.line(x, y, " ".join(rng.choice(WORDS) for _ in range(2)) + (f" {rng.randint(10, 999)}" if col else ""), 9)
        p.draw.line([p.px(0.3), p.px(y + 0.2), p.px(5.7), p.px(y + 0.2)], fill=(120, 120, 120), width=2)
        y += 0.3
    # Light falling off to the right and bottom, as under a lamp.
    shade = Image.linear_gradient("L").rotate(90).resize(p.image.size)
    dark = Image.new("RGB", p.image.size, (40, 38, 30))
    p.image = Image.composite(dark, p.image, shade.point(lambda v: v * 0.78))
    return p


def light_grey(rng):
    p = Page(150, paper=(250, 246, 225))
    p.line(0.4, 0.3, "notes from the meeting", 13, (150, 150, 150), bold=True)
    p.column(0.4, 0.8, sentences(rng, 9), 8, (190, 188, 180), serif=True)
    return p


def skewed(rng, degrees, dpi=200):
    p = Page(dpi)
    p.column(0.4, 0.3, sentences(rng, 11), 8)
    p.image = p.image.rotate(degrees, resample=Image.BICUBIC, expand=True, fillcolor=(255, 255, 255))
    return p


def skewed_columns(rng, degrees):
    p = Page(150, 7.0, 5.0)
    for x in (0.3, 3.6):
        p.column(x, 0.3, [" ".join(rng.choice(WORDS) for _ in range(5)) for _ in range(16)], 8)
    p.image = p.image.rotate(degrees, resample=Image.BICUBIC, expand=True, fillcolor=(255, 255, 255))
    return p


def turned(rng, degrees):
    p = Page(200)
    p.line(0.4, 0.3, "delivery notes for march", 13, bold=True)
    p.column(0.4, 0.8, sentences(rng, 9), 10)
    p.image = p.image.rotate(degrees, expand=True)
    return p


def noisy_jpeg(rng):
    p = Page(150)
    p.band(0.2, 0.7, (230, 230, 210))
    p.line(0.4, 0.3, "customer survey results", 13, (60, 20, 20), bold=True)
    p.column(0.4, 0.85, sentences(rng, 9), 10)
    p.image = p.image.rotate(-2.5, resample=Image.BICUBIC, expand=True, fillcolor=(255, 255, 255))
    noise = Image.effect_noise(p.image.size, 40).convert("RGB")
    p.image = Image.blend(p.image, noise, 0.2).filter(ImageFilter.GaussianBlur(0.7))
    return p


PAGES = [
    ("tinted-2col", two_columns_tinted, "png"),
    ("inverted-3col", three_columns_inverted, "png"),
    ("uneven-table", uneven_table, "png"),
    ("light-grey", light_grey, "png"),
    ("skew-3", lambda rng: skewed(rng, 3.0), "png"),
    ("skew-minus-4.5", lambda rng: skewed(rng, -4.5, 150), "png"),
    ("skew-2", lambda rng: skewed(rng, 2.0, 150), "jpg"),
    ("skew-minus-5-2col", lambda rng: skewed_columns(rng, -5.0), "png"),
    ("turned-90", lambda rng: turned(rng, 90), "png"),
    ("turned-180", lambda rng: turned(rng, 180), "png"),
    ("jpeg-150dpi-skew", noisy_jpeg, "jpg"),
]


def main():
    folder = pathlib.Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    for i, (name, draw, kind) in enumerate(PAGES):
        page = draw(random.Random(i))
        out = folder / f"{name}.{kind}"
        if kind == "jpg":
            page.image.save(out, quality=25, dpi=(page.dpi, page.dpi))
        else:
            page.image.save(out, dpi=(page.dpi, page.dpi))
        (folder / f"{name}.txt").write_text("\n".join(page.text) + "\n")


if __name__ == "__main__":
    main()
