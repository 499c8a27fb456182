"""Writes the benchmarks' input pictures into a folder: window.png (1920 x 1080),
dialog.png (400 x 300) and button.png (110 x 22), drawn like a desktop's screen (flat
panels, gradients, anti-aliased text, thin lines) with one noisy photo-like region, the
part that compresses worst. Seeded, so every run makes the same bytes.
Usage: pictures.py FOLDER"""

import os
import random
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

WORDS = ("File Edit View Insert Format Tools Window Help Orders Customer Invoice Total "
         "Shipping Save Cancel Apply Print Search Näytä Ändern Envío Заказ").split()


def font():
    """DejaVu Sans (fonts-dejavu-core) for anti-aliased text, else Pillow's own bitmap font."""
    try:
        return ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 12)
    except OSError:
        return None


FONT = font()


def label(text):
    return text if FONT is not None else text.encode("latin-1", "replace").decode("latin-1")


def vertical_gradient(draw, box, top, bottom):
    x0, y0, x1, y1 = box
    for y in range(y0, y1):
        t = (y - y0) / max(1, y1 - y0 - 1)
        draw.line([(x0, y), (x1 - 1, y)], fill=tuple(int(a + (b - a) * t) for a, b in zip(top, bottom)))


def text_rows(draw, rng, box, step):
    x0, y0, x1, y1 = box
    for y in range(y0, y1 - step + 1, step):
        x = x0
        while x < x1 - 40:
            word = rng.choice(WORDS)
            draw.text((x, y), label(word), fill=(rng.randint(0, 60),) * 3, font=FONT)
            x += 8 * len(word) + rng.randint(6, 18)


def photo(rng, w, h):
    """Smooth colour fields with grain: close to a photograph or a video frame."""
    small = Image.new("RGB", (max(1, w // 16), max(1, h // 16)))
    small.putdata([(rng.randint(0, 255), rng.randint(0, 255), rng.randint(0, 255)) for _ in range(small.width * small.height)])
    smooth = small.resize((w, h), Image.BICUBIC).filter(ImageFilter.GaussianBlur(3))
    grain = Image.effect_noise((w, h), 24).convert("RGB")
    return Image.blend(smooth, grain, 0.18)


def screen(w, h, seed):
    rng = random.Random(seed)
    img = Image.new("RGB", (w, h), (243, 244, 246))
    draw = ImageDraw.Draw(img)
    bar = max(8, h // 24)
    vertical_gradient(draw, (0, 0, w, bar), (58, 96, 168), (34, 66, 132))
    draw.text((8, max(0, bar // 2 - 7)), label("Orders — Northwind"), fill=(255, 255, 255), font=FONT)
    if w >= 300:
        side = w // 6
        draw.rectangle([0, bar, side, h], fill=(229, 232, 237))
        text_rows(draw, rng, (6, bar + 6, side - 4, h), 22)
        draw.line([(side, bar), (side, h)], fill=(200, 204, 210))
        content = (side + 12, bar + 12, w - 12, h - 12)
        # Fields and buttons in a grid, each with a border and a label.
        for y in range(content[1], content[3] - 30, 38):
            for x in range(content[0], content[2] - 120, 180):
                if rng.random() < 0.6:
                    draw.rectangle([x, y, x + 160, y + 26], fill=(255, 255, 255), outline=(180, 186, 194))
                    draw.text((x + 6, y + 6), label(rng.choice(WORDS)), fill=(30, 30, 30), font=FONT)
                elif rng.random() < 0.5:
                    vertical_gradient(draw, (x, y, x + 110, y + 26), (250, 250, 252), (222, 226, 232))
                    draw.rectangle([x, y, x + 110, y + 26], outline=(150, 158, 170))
                    draw.text((x + 18, y + 6), label(rng.choice(WORDS)), fill=(20, 20, 20), font=FONT)
        pw, ph = (content[2] - content[0]) // 3, (content[3] - content[1]) // 3
        img.paste(photo(rng, pw, ph), (content[2] - pw, content[3] - ph))
    else:
        vertical_gradient(draw, (0, 0, w, h), (250, 250, 252), (214, 219, 226))
        draw.rectangle([0, 0, w - 1, h - 1], outline=(120, 130, 145))
        draw.text((w // 2 - 14, h // 2 - 7), "Save", fill=(10, 10, 10), font=FONT)
    return img


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, size, seed in (("window", (1920, 1080), 1), ("dialog", (400, 300), 2), ("button", (110, 22), 3)):
        screen(*size, seed).save(os.path.join(folder, f"{name}.png"), optimize=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
