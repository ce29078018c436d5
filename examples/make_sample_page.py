#!/usr/bin/python3
"""Draws examples/sample-page.png, the page the README and the demo lay out.

A 300 dpi bilevel page a little smaller than A4 (2400 x 3300 pixels) with what
a layout analysis has to tell apart: a heading, two columns of English prose,
a block of vertical Japanese text read in columns from right to left, a ruled
table, a halftone picture, a closing full-width paragraph and a page number.
The whole page is turned by SKEW_DEG (lines rise to the right, as on a sheet
fed slightly crooked), then thresholded to 1 bit.

Beside the image it writes sample-page.gt.json: the boxes of those parts
(after the turn) in the ground-truth layout format of score.py, with their
reading order.

Needs Debian's python3-pil, fonts-dejavu-core and fonts-noto-cjk; run with
/usr/bin/python3:

    /usr/bin/python3 examples/make_sample_page.py [OUTPUT.png]
"""
import json
import math
import os
import sys

from PIL import Image, ImageDraw, ImageFont

WIDTH, HEIGHT = 2400, 3300      # pixels: 8 x 11 inches at 300 dpi
DPI = 300
SKEW_DEG = 0.6                  # degrees, counter-clockwise on screen
MARGIN = 150                    # pixels

DEJAVU = "/usr/share/fonts/truetype/dejavu/"
NOTO_CJK = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc"

HEADING = "On Reading the Printed Page"
BYLINE = "Notes on layout, columns and the order of reading"

COLUMN_TEXT = [
    "A printed page is read long before a single letter is recognised. The eye "
    "first finds the heading, then the columns, then the pictures and the small "
    "notes beside them, and only then does it settle on the first line of text. "
    "A program that turns scanned pages into text has to do the same work, and "
    "it has to do it without knowing the language, the typeface or the purpose "
    "of the document in front of it.",
    "The first step is to find what is ink and what is paper. A scanner delivers "
    "grey or colour values; a threshold turns them into black and white, and the "
    "black pixels that touch one another form connected components. Most of "
    "these components are letters or parts of letters. Some are much larger: "
    "the lines of a table, the frame around an advertisement, the dots of a "
    "halftone picture that have run together.",
    "Letters of one size that sit next to each other on a common baseline form a "
    "text line. Lines that share their left edge, their spacing and their height "
    "form a paragraph, and paragraphs stacked above one another form a column. "
    "Where two columns stand side by side, the gap between them is wider than "
    "any gap between words, and a good analysis uses that white river to keep "
    "the columns apart.",
    "Tables are recognised by their ruling lines. A grid of horizontal and "
    "vertical strokes that cross each other at right angles is rarely anything "
    "else, and the text inside its cells must not be joined with the text of the "
    "columns around it. Pictures, on the other hand, are recognised by what they "
    "lack: their components have neither the size nor the arrangement of "
    "letters.",
    "Japanese books are often set in vertical lines that are read from top to "
    "bottom, with the lines themselves following one another from right to left. "
    "A page may hold both directions at once, and the reading order of such a "
    "page is a question of its own.",
]

CLOSING_TEXT = (
    "When every region has been found and typed, the last task is to put them in "
    "the order a reader would follow: the heading first, then each column from "
    "top to bottom, the columns from left to right for horizontal text and from "
    "right to left for vertical text, with tables and pictures where they fall. "
    "Only then can the recognised words be joined into sentences that make sense, "
    "and only then is the scanned page a text again."
)

JAPANESE = (
    "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。"
    "何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。"
    "吾輩はここで始めて人間というものを見た。"
)

TABLE = [
    ["Region kind", "Found by", "Reading", "Example"],
    ["Text", "line shape", "left to right", "columns"],
    ["Vertical text", "line shape", "top to bottom", "Japanese"],
    ["Table", "ruling lines", "cell by cell", "this table"],
    ["Picture", "no text lines", "none", "halftone"],
]


def font(name, size):
    return ImageFont.truetype(os.path.join(DEJAVU, name), size)


def japanese_font(size):
    for index in range(8):
        f = ImageFont.truetype(NOTO_CJK, size, index=index)
        if "JP" in f.getname()[0]:
            return f
    return ImageFont.truetype(NOTO_CJK, size)


def wrap(draw, text, face, width, indent=0):
    """Greedy line breaking; returns the lines of one paragraph."""
    lines, line, first = [], "", True
    for word in text.split():
        trial = (line + " " + word) if line else word
        room = width - (indent if first else 0)
        if draw.textlength(trial, font=face) <= room or not line:
            line = trial
        else:
            lines.append((line, indent if first else 0))
            line, first = word, False
    if line:
        lines.append((line, indent if first else 0))
    return lines


def layout_lines(draw, paragraphs, face, width, indent):
    """All lines of the paragraphs: (text, indent, ends a paragraph)."""
    out = []
    for text in paragraphs:
        lines = wrap(draw, text, face, width, indent)
        for k, (line, dx) in enumerate(lines):
            out.append((line, dx, k == len(lines) - 1))
    return out


def fill_column(draw, lines, face, box, leading, gap):
    """Sets lines into a column box from the top; returns the lines left."""
    x0, y0, x1, y1 = box
    y = y0
    while lines and y + leading <= y1:
        line, dx, last = lines.pop(0)
        draw.text((x0 + dx, y), line, font=face, fill=0)
        y += leading + (gap if last else 0)
    return lines


def halftone(box):
    """A picture on a clustered-dot screen: a sun above hills, shaded by
    distance, screened as a newspaper would print it.  The tones stay above
    half cover, where the dots of the screen touch and the ink of the picture
    hangs together as one large shape with white holes, as in a dark photo."""
    x0, y0, x1, y1 = box
    w, h = x1 - x0, y1 - y0
    cell = 8  # pixels of the screen
    # Clustered-dot threshold order of an 8 x 8 cell: dots grow from the centre.
    order = sorted(((abs(i - 3.5) ** 2 + abs(j - 3.5) ** 2, i, j)
                    for i in range(cell) for j in range(cell)))
    rank = [[0] * cell for _ in range(cell)]
    for k, (_, i, j) in enumerate(order):
        rank[i][j] = (k + 0.5) / (cell * cell)
    img = Image.new("1", (w, h), 1)
    px = img.load()
    for y in range(h):
        for x in range(w):
            u, v = x / w, y / h
            tone = 0.25 + 0.3 * v                      # sky, darker towards the hills
            sun = max(0.0, 1.0 - math.hypot(u - 0.7, v - 0.3) / 0.15)
            tone *= 1.0 - sun
            hill = 0.45 + 0.1 * math.sin(u * 7.0) + 0.05 * math.cos(u * 17.0)
            if v > hill:
                tone = 0.6 + 0.3 * (v - hill) + 0.1 * math.sin(u * 40 + v * 30)
            dark = 0.55 + 0.45 * min(1.0, tone)
            if rank[y % cell][x % cell] < dark:
                px[x, y] = 0
    return img


def draw_table(draw, box, rows, face):
    x0, y0, x1, y1 = box
    n_rows, n_cols = len(rows), len(rows[0])
    widths = [0.27, 0.25, 0.26, 0.22]
    xs = [x0]
    for wf in widths:
        xs.append(xs[-1] + int(round(wf * (x1 - x0))))
    xs[-1] = x1
    ys = [y0 + int(round(k * (y1 - y0) / n_rows)) for k in range(n_rows + 1)]
    rule = 4  # pixels
    for x in xs:
        draw.rectangle([x - rule // 2, y0 - rule // 2, x + rule // 2, y1 + rule // 2], fill=0)
    for y in ys:
        draw.rectangle([x0 - rule // 2, y - rule // 2, x1 + rule // 2, y + rule // 2], fill=0)
    for r, row in enumerate(rows):
        for c, text in enumerate(row):
            cy = (ys[r] + ys[r + 1]) // 2
            draw.text((xs[c] + 18, cy), text, font=face, fill=0, anchor="lm")


def turned_box(box, angle_deg):
    """The bounds of a box after the page is turned about its centre."""
    a = math.radians(angle_deg)
    cx, cy = WIDTH / 2.0, HEIGHT / 2.0
    xs, ys = [], []
    for x, y in ((box[0], box[1]), (box[2], box[1]), (box[2], box[3]), (box[0], box[3])):
        dx, dy = x - cx, y - cy
        # Counter-clockwise on screen (y grows downward).
        xs.append(cx + dx * math.cos(a) + dy * math.sin(a))
        ys.append(cy - dx * math.sin(a) + dy * math.cos(a))
    return [int(math.floor(min(xs))), int(math.floor(min(ys))),
            int(math.ceil(max(xs))), int(math.ceil(max(ys)))]


def ink_box(img, box):
    """The bounding box of the ink inside a box of a grey page."""
    crop = img.crop(box).point(lambda v: 255 if v < 128 else 0)
    bb = crop.getbbox()
    if not bb:
        return list(box)
    return [box[0] + bb[0], box[1] + bb[1], box[0] + bb[2], box[1] + bb[3]]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "sample-page.png")
    page = Image.new("L", (WIDTH, HEIGHT), 255)
    draw = ImageDraw.Draw(page)
    regions = []  # (type, direction, box)

    heading = font("DejaVuSerif-Bold.ttf", 84)
    byline = font("DejaVuSerif-Italic.ttf", 44)
    body = font("DejaVuSerif.ttf", 38)
    cell = font("DejaVuSans.ttf", 34)
    number = font("DejaVuSerif.ttf", 36)

    draw.text((WIDTH // 2, 200), HEADING, font=heading, fill=0, anchor="mm")
    draw.text((WIDTH // 2, 300), BYLINE, font=byline, fill=0, anchor="mm")
    regions.append(("text", "h", ink_box(page, (MARGIN, 120, WIDTH - MARGIN, 250))))
    regions.append(("text", "h", ink_box(page, (MARGIN, 260, WIDTH - MARGIN, 340))))

    # Two balanced columns of prose.
    top, leading = 420, 50
    lines = layout_lines(draw, COLUMN_TEXT, body, 970 - MARGIN, 50)
    half = (len(lines) + 1) // 2
    bottom = top + half * leading + 40
    col1 = (MARGIN, top, 970, bottom)
    col2 = (1060, top, 1880, bottom)
    fill_column(draw, lines[:half], body, col1, leading, 0)
    fill_column(draw, lines[half:], body, col2, leading, 0)
    regions.append(("text", "h", ink_box(page, col1)))
    regions.append(("text", "h", ink_box(page, col2)))

    # Vertical Japanese text: columns of 20 characters, right to left.
    jp = japanese_font(52)
    per_column, pitch_x = 20, 72
    x_right = WIDTH - MARGIN - 52
    for k in range(0, len(JAPANESE), per_column):
        x = x_right - (k // per_column) * pitch_x
        draw.text((x, top), JAPANESE[k:k + per_column], font=jp, fill=0,
                  direction="ttb", features=["vert"])
    regions.append(("text", "v", ink_box(page, (1940, top - 10, WIDTH - MARGIN + 10, bottom))))

    table_box = (MARGIN, 1850, 1400, 2430)
    draw_table(draw, table_box, TABLE, cell)
    regions.append(("table", None, [table_box[0] - 2, table_box[1] - 2,
                                    table_box[2] + 3, table_box[3] + 3]))

    pic_box = (1500, 1850, WIDTH - MARGIN, 2430)
    page.paste(halftone(pic_box).convert("L"), pic_box[:2])
    regions.append(("image", None, list(pic_box)))

    closing = (MARGIN, 2560, WIDTH - MARGIN, 3000)
    fill_column(draw, layout_lines(draw, [CLOSING_TEXT], body, closing[2] - closing[0], 50),
                body, closing, 52, 0)
    regions.append(("text", "h", ink_box(page, closing)))

    draw.text((WIDTH // 2, 3130), "\u2013 17 \u2013", font=number, fill=0, anchor="mm")
    regions.append(("text", "h", ink_box(page, (MARGIN, 3080, WIDTH - MARGIN, 3180))))

    # The sheet went through the scanner slightly crooked.
    turned = page.rotate(SKEW_DEG, resample=Image.BICUBIC, fillcolor=255)
    bilevel = turned.point(lambda v: 0 if v < 128 else 255).convert("1")
    bilevel.save(out, optimize=True, dpi=(DPI, DPI))

    # Reading order: heading, byline, the columns left to right, the
    # vertical block, the table and picture row, the closing paragraph, the
    # page number.
    gt = {
        "image": os.path.basename(out), "width": WIDTH, "height": HEIGHT, "dpi": DPI,
        "skew_deg": SKEW_DEG, "skew_source": "generator",
        "gt_has": {"regions": True, "types": True, "order": True, "lines": False, "skew": True},
        "regions": [
            {"id": "r%d" % (i + 1), "type": t, "direction": d,
             "bbox": turned_box(b, SKEW_DEG), "order": i}
            for i, (t, d, b) in enumerate(regions)
        ],
        "lines": [],
    }
    with open(os.path.splitext(out)[0] + ".gt.json", "w") as f:
        json.dump(gt, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
