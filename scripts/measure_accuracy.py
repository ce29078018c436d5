#!/usr/bin/python3
"""Measures the layout of the zefseg tool and writes docs/accuracy.md.

    /usr/bin/python3 scripts/measure_accuracy.py [--tool build/release/tools/zefseg]
        [--pages ../shared/pages] [--out docs/accuracy.md] [--readme README.md]

Two sets of pages are laid out:
  - the real pages with ground truth in --pages (every NAME.png beside a
    NAME.gt.json), scored by the scorer in ../shared/tools/score.py;
  - drawn pages made here, level at 300 dpi with the boxes of every line
    known: horizontal Latin prose in two columns (one of them justified, so
    that word gaps grow), vertical Japanese columns read right to left, and
    solid horizontal Japanese text, and the Latin page again at 600 dpi.  They need Debian's python3-pil,
    fonts-dejavu-core and fonts-noto-cjk.

Each page is laid out once for each preparation the tool offers: every step
of `--prepare` on its own, all of them together, and none.  A tool without
`--prepare` is measured as it is (one configuration, "none").  For each run
the table gives region F1 and pixel F1 (layout at IoU 0.5), line F1 at IoU
0.5 over all lines and within each direction, the reading-order agreement
(Kendall tau over matched regions) and the wall-clock time of the run.

In the same run Tesseract's own page segmentation (its PSM_AUTO, `--psm 3`)
lays out every page, through `zefseg ocr --layout tesseract --format json`
(the page as read, at its resolution, no preparation): its blocks become
regions (text of every kind, tables, pictures; rules and noise are left out)
with their lines, scored by the same scorer beside our `--prepare all` and
`--prepare none`.  The models: Fraktur for Kant's page, deu for the other
German prints, jpn_vert for pages of vertical Japanese text, jpn for
horizontal Japanese, eng otherwise (--tesseract-lang PAGE=LANG overrides).
Run it with OMP_THREAD_LIMIT=1, as Tesseract is measured elsewhere.

docs/accuracy.md is written anew, except for the recognition section
between its markers, which another script keeps; the README's summary table
between its markers is replaced.
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import time

from PIL import Image, ImageDraw, ImageFont

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEJAVU = "/usr/share/fonts/truetype/dejavu/"
NOTO_CJK = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc"
DPI = 300
STEPS = ("resample", "deskew", "borders")

RECOGNITION_BEGIN = "<!-- recognition: begin -->"
RECOGNITION_END = "<!-- recognition: end -->"
SUMMARY_BEGIN = "<!-- accuracy summary: begin -->"
SUMMARY_END = "<!-- accuracy summary: end -->"

LATIN = (
    "A printed page is read long before a single letter is recognised. The eye first "
    "finds the heading, then the columns, then the pictures and the small notes beside "
    "them, and only then does it settle on the first line of text. A program that turns "
    "scanned pages into text has to do the same work, and it has to do it without knowing "
    "the language, the typeface or the purpose of the document in front of it. The first "
    "step is to find what is ink and what is paper. A scanner delivers grey or colour "
    "values; a threshold turns them into black and white, and the black pixels that touch "
    "one another form connected components. Most of these components are letters or parts "
    "of letters. Some are much larger: the lines of a table, the frame around an "
    "advertisement, the dots of a halftone picture that have run together. Letters of one "
    "size that sit next to each other on a common baseline form a text line. Lines that "
    "share their left edge, their spacing and their height form a paragraph, and "
    "paragraphs stacked above one another form a column. Where two columns stand side by "
    "side, the gap between them is wider than any gap between words."
)

JAPANESE = (
    "吾輩は猫である名前はまだ無いどこで生れたかとんと見当がつかぬ何でも薄暗いじめじめした所で"
    "泣いていた事だけは記憶している吾輩はここで始めて人間というものを見たしかもあとで聞くと"
    "それは書生という人間中で一番獰悪な種族であったそうだこの書生というのは時々我々を捕えて"
    "煮て食うという話である然しその当時は何という考もなかったから別段恐しいとも思わなかった"
    "ただ彼の掌に載せられてスーと持ち上げられた時何だかフワフワした感じがあったばかりである"
)


def face(path, size, index=0):
    return ImageFont.truetype(path, size, index=index)


def japanese_face(size):
    for index in range(8):
        f = ImageFont.truetype(NOTO_CJK, size, index=index)
        if "JP" in f.getname()[0]:
            return f
    return ImageFont.truetype(NOTO_CJK, size)


def ink_box(img, box):
    """The bounding box of the ink of a grey page inside a box."""
    crop = img.crop(box).point(lambda v: 255 if v < 128 else 0)
    bb = crop.getbbox()
    if not bb:
        return None
    return [box[0] + bb[0], box[1] + bb[1], box[0] + bb[2], box[1] + bb[3]]


def union(boxes):
    boxes = [b for b in boxes if b]
    return [min(b[0] for b in boxes), min(b[1] for b in boxes),
            max(b[2] for b in boxes), max(b[3] for b in boxes)]


def wrap(draw, words, font, width):
    lines, line = [], []
    for w in words:
        if line and draw.textlength(" ".join(line + [w]), font=font) > width:
            lines.append(line)
            line = []
        line.append(w)
    if line:
        lines.append(line)
    return lines


def latin_page():
    """Two columns of prose under a heading; the right column justified."""
    w, h = 2200, 2000
    page = Image.new("L", (w, h), 255)
    draw = ImageDraw.Draw(page)
    body = face(DEJAVU + "DejaVuSerif.ttf", 40)
    head = face(DEJAVU + "DejaVuSerif-Bold.ttf", 72)
    regions, lines = [], []
    draw.text((w // 2, 170), "On Reading the Printed Page", font=head, fill=0, anchor="mm")
    hb = ink_box(page, (0, 100, w, 240))
    regions.append(("h", hb))
    lines.append(("h", hb))
    words = LATIN.split()
    col_w, leading, top = 900, 58, 300
    for c, (x0, justify) in enumerate(((150, False), (1150, True))):
        text = wrap(draw, words, body, col_w)
        col_lines = []
        for k, ws in enumerate(text):
            y = top + k * leading
            if justify and k < len(text) - 1 and len(ws) > 1:
                room = col_w - sum(draw.textlength(x, font=body) for x in ws)
                gap = room / (len(ws) - 1)
                x = float(x0)
                for word in ws:
                    draw.text((x, y), word, font=body, fill=0)
                    x += draw.textlength(word, font=body) + gap
            else:
                draw.text((x0, y), " ".join(ws), font=body, fill=0)
            col_lines.append(ink_box(page, (x0 - 5, y - 8, x0 + col_w + 5, y + leading - 8)))
        lines += [("h", b) for b in col_lines]
        regions.append(("h", union(col_lines)))
    return page, regions, lines


def vertical_japanese_page():
    """Two blocks of vertical columns, each read right to left."""
    w, h = 2000, 2200
    page = Image.new("L", (w, h), 255)
    draw = ImageDraw.Draw(page)
    jp = japanese_face(48)
    regions, lines = [], []
    per_col, pitch_y, pitch_x = 18, 54, 80
    text = JAPANESE
    for block, (right, top) in enumerate(((1850, 150), (1850, 1200))):
        cols = []
        for k in range(10):
            chunk = text[:per_col]
            text = text[per_col:] + chunk
            x = right - k * pitch_x
            for i, ch in enumerate(chunk):
                draw.text((x, top + i * pitch_y), ch, font=jp, fill=0, anchor="mt")
            cols.append(ink_box(page, (x - pitch_x // 2 + 4, top - 10, x + pitch_x // 2 - 4,
                                       top + per_col * pitch_y + 10)))
        lines += [("v", b) for b in cols]
        regions.append(("v", union(cols)))
    return page, regions, lines


def horizontal_japanese_page():
    """Solid horizontal Japanese text (no spaces) in two blocks."""
    w, h = 2200, 2000
    page = Image.new("L", (w, h), 255)
    draw = ImageDraw.Draw(page)
    jp = japanese_face(44)
    regions, lines = [], []
    per_line, leading = 36, 66
    text = JAPANESE
    for top in (150, 1050):
        rows = []
        for k in range(12):
            chunk = text[:per_line]
            text = text[per_line:] + chunk
            y = top + k * leading
            draw.text((150, y), chunk, font=jp, fill=0)
            rows.append(ink_box(page, (140, y - 10, w - 100, y + leading - 10)))
        lines += [("h", b) for b in rows]
        regions.append(("h", union(rows)))
    return page, regions, lines


DRAWN = (("drawn-latin", latin_page), ("drawn-japanese-vertical", vertical_japanese_page),
         ("drawn-japanese-horizontal", horizontal_japanese_page))


def latin_page_600():
    """The Latin page at 600 dpi, where word gaps are as wide as a line is high."""
    page, regions, lines = latin_page()
    page = page.resize((page.width * 2, page.height * 2), Image.LANCZOS)
    twice = lambda items: [(d, [2 * v for v in b]) for d, b in items]
    return page, twice(regions), twice(lines)


DRAWN += (("drawn-latin-600dpi", latin_page_600),)


def write_drawn(folder):
    """Draws the pages as 1-bit PNGs with their ground truth; returns the names."""
    names = []
    for name, draw in DRAWN:
        page, regions, lines = draw()
        dpi = 2 * DPI if name.endswith("600dpi") else DPI
        page.point(lambda v: 0 if v < 128 else 255).convert("1").save(
            os.path.join(folder, name + ".png"), dpi=(dpi, dpi))
        gt = {
            "image": name + ".png", "width": page.width, "height": page.height, "dpi": dpi,
            "skew_deg": 0.0,
            "gt_has": {"regions": True, "types": True, "order": True, "lines": True,
                       "skew": True},
            "regions": [{"id": "r%d" % (i + 1), "type": "text", "direction": d, "bbox": b,
                         "order": i} for i, (d, b) in enumerate(regions)],
            "lines": [{"bbox": b, "direction": d, "region": None} for d, b in lines],
        }
        with open(os.path.join(folder, name + ".gt.json"), "w") as f:
            json.dump(gt, f)
        names.append(name)
    return names


def preparations(tool):
    """The --prepare values to measure: each step, all, none; only none when
    the tool has no page preparation."""
    out = subprocess.run([tool, "layout", "--help"], capture_output=True, text=True).stdout
    if "--prepare" not in out:
        return ["none"], False
    return ["none"] + list(STEPS) + ["all"], True


def run_page(tool, image, gt, prepare, has_prepare, folder, extra=()):
    out = os.path.join(folder, "result.json")
    cmd = [tool, "layout", image, "-o", out, "-q"] + list(extra)
    if has_prepare:
        cmd += ["--prepare", prepare]
    start = time.perf_counter()
    subprocess.run(cmd, check=True, capture_output=True)
    seconds = time.perf_counter() - start
    r = score(gt, out)
    r["seconds"] = seconds
    return r


# Tesseract's models for the pages we know; other pages are chosen by
# tesseract_lang below.
TESSERACT_LANG = {
    "kant1784_0017": "Fraktur",
    "Kolonie18630131-p04": "deu",
    "ruempler_gartenbau_1882_0120": "deu",
    "PMC3976938_00002": "eng",
}


def gt_direction(gt_path):
    """'v' when most of the ground truth's text (lines, else text regions)
    by area is vertical, else 'h'."""
    gt = json.load(open(gt_path, encoding="utf-8"))
    items = gt.get("lines") or [r for r in gt.get("regions", []) if r.get("type") == "text"]
    area = {"h": 0, "v": 0}
    for r in items:
        x0, y0, x1, y1 = r["bbox"]
        area["v" if r.get("direction") == "v" else "h"] += max(0, x1 - x0) * max(0, y1 - y0)
    return "v" if area["v"] > area["h"] else "h"


def tesseract_lang(name, gt_path, overrides):
    if name in overrides:
        return overrides[name]
    if name in TESSERACT_LANG:
        return TESSERACT_LANG[name]
    if name.startswith(("ndl", "drawn-japanese")):
        return "jpn_vert" if gt_direction(gt_path) == "v" else "jpn"
    return "eng"


def score(gt, pred):
    s = json.loads(subprocess.run(
        ["/usr/bin/python3", SCORER, gt, pred, "--kind", "all"], check=True,
        capture_output=True, text=True).stdout)
    layout = s.get("layout") or {}
    lines = s.get("lines") or {}
    pixel = layout.get("pixel_f1") or {}
    return {
        "region_f1": layout.get("f1"), "pixel_f1": pixel.get("all"),
        "line_f1": lines.get("f1"),
        # Within a direction only where the page has lines of it.
        "line_f1_h": lines.get("f1_h") if lines.get("n_gt_h") else None,
        "line_f1_v": lines.get("f1_v") if lines.get("n_gt_v") else None,
        "order_tau": layout.get("order_tau"),
        "lines": (lines.get("matched"), lines.get("n_gt"), lines.get("n_pred")),
    }


def run_tesseract(tool, image, gt, lang, folder):
    """Tesseract's own layout of the page, scored; the error's last line
    instead when the tool cannot run it (no Tesseract, no model)."""
    out = os.path.join(folder, "tesseract.json")
    cmd = [tool, "ocr", image, "--layout", "tesseract", "--lang", lang, "--format", "json",
           "-o", out, "-q"]
    start = time.perf_counter()
    run = subprocess.run(cmd, capture_output=True, text=True)
    seconds = time.perf_counter() - start
    if run.returncode != 0:
        return (run.stderr.strip().splitlines() or ["exit status %d" % run.returncode])[-1]
    r = score(gt, out)
    r["seconds"] = seconds
    return r


def cell(v, digits=2):
    return "–" if v is None else ("%.*f" % (digits, v))


def mean(values):
    values = [v for v in values if v is not None]
    return sum(values) / len(values) if values else None


def pooled_line_f1(results):
    m = sum(r["lines"][0] or 0 for r in results if r["lines"][1])
    g = sum(r["lines"][1] or 0 for r in results if r["lines"][1])
    p = sum(r["lines"][2] or 0 for r in results if r["lines"][1])
    return 2 * m / (g + p) if g + p else None


COLUMNS = ("region F1", "pixel F1", "line F1", "line F1 h", "line F1 v", "order τ", "s/page")
KEYS = ("region_f1", "pixel_f1", "line_f1", "line_f1_h", "line_f1_v", "order_tau", "seconds")


def page_table(rows):
    out = ["| page | " + " | ".join(COLUMNS) + " |", "|---" * (len(COLUMNS) + 1) + "|"]
    for name, r in rows:
        out.append("| %s | %s |" % (name, " | ".join(
            cell(r[k], 2 if k != "seconds" else 2) for k in KEYS)))
    return out


def summary_table(results, preps, real, drawn):
    out = ["| preparation | pages | region F1 | pixel F1 | line F1 (pooled) | line F1 h | "
           "line F1 v | order τ | s/page |", "|---" * 9 + "|"]
    for prep in preps:
        for label, names in (("real", real), ("drawn", drawn)):
            rs = [results[(prep, n)] for n in names]
            out.append("| %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
                prep, label, cell(mean([r["region_f1"] for r in rs])),
                cell(mean([r["pixel_f1"] for r in rs])), cell(pooled_line_f1(rs)),
                cell(mean([r["line_f1_h"] for r in rs])), cell(mean([r["line_f1_v"] for r in rs])),
                cell(mean([r["order_tau"] for r in rs])), cell(mean([r["seconds"] for r in rs]))))
    return out


COMPARED = ("region_f1", "pixel_f1", "line_f1", "line_f1_h", "line_f1_v")


def set_means(rs):
    """Region and pixel F1 and the F1 within each direction as means over
    the pages that have them, line F1 pooled, as in the summary."""
    return [mean([r["region_f1"] for r in rs]), mean([r["pixel_f1"] for r in rs]),
            pooled_line_f1(rs), mean([r["line_f1_h"] for r in rs]),
            mean([r["line_f1_v"] for r in rs])]


def tesseract_section(results, tess, langs, preps, real, drawn):
    """The table of our layout against Tesseract's own; also the README line."""
    ours = [p for p in ("all", "none") if p in preps]
    runs = [("Tesseract's own", lambda n: tess[n])] + \
        [("ours, `--prepare %s`" % p, lambda n, p=p: results[(p, n)]) for p in ours]
    failed = {n: t for n, t in tess.items() if isinstance(t, str)}
    doc = ["## Ours against Tesseract's own layout", "",
           "Tesseract 5's own page segmentation (PSM_AUTO, as `tesseract IMAGE - --psm 3`) "
           "on the page as read, at the page's resolution and without preparation, through "
           "`zefseg ocr --layout tesseract --format json`: Tesseract's blocks are the "
           "regions (every kind of text block a text region, its tables and pictures "
           "beside them; rules and noise left out, as for ours the separators, which the "
           "scorer does not count), their lines are Tesseract's text lines that hold words (its "
           "`tsv` output also lists empty lines over rules and dark book edges), each in "
           "the direction Tesseract read its block.  Scored by the same scorer as ours: "
           "region F1 without types, pixel F1 of all regions, line F1 at IoU 0.5.  Where "
           "the ground truth has no text regions (the NDL pages), region F1 counts the "
           "pictures alone.  The models (`--lang`, per page in the table): Fraktur for "
           "Kant's page, deu for the other German prints, jpn_vert for pages of mostly "
           "vertical Japanese text, jpn for horizontal Japanese, eng for the others (the "
           "journal page, the drawn Latin pages).  Tesseract's layout comes with its recognition (its lines are "
           "split and joined as it reads them), so it has no comparable time; it took "
           "%s s per page on average, recognition included." % cell(mean(
               [t["seconds"] for t in tess.values() if not isinstance(t, str)]), 1), ""]
    if failed:
        doc += ["Tesseract could not lay out %s: %s." % (
            ", ".join(sorted(failed)), "; ".join(sorted(set(failed.values())))), ""]
    doc += ["| layout | pages | region F1 | pixel F1 | line F1 (pooled) | line F1 h | "
            "line F1 v |", "|---" * 7 + "|"]
    summary = {}
    for label, names in (("real", real), ("drawn", drawn)):
        for run, get in runs:
            rs = [get(n) for n in names if n not in failed]
            summary[(run, label)] = set_means(rs)
            doc.append("| %s | %s | %s |" % (run, label, " | ".join(
                cell(v) for v in summary[(run, label)])))
    doc += ["", "Per page (matched / ground-truth / found lines in brackets):", "",
            "| page | Tesseract `--lang` | layout | region F1 | pixel F1 | line F1 | "
            "line F1 h | line F1 v |", "|---" * 8 + "|"]
    for n in real + drawn:
        for run, get in runs:
            if run.startswith("Tesseract") and n in failed:
                doc.append("| %s | %s | %s | %s |" % (n, langs[n], run,
                                                       " | ".join(["–"] * 5)))
                continue
            r = get(n)
            line = cell(r["line_f1"])
            if r["lines"][1]:
                line += " (%d/%d/%d)" % r["lines"]
            doc.append("| %s | %s | %s | %s | %s | %s | %s | %s |" % (
                n, langs[n], run, cell(r["region_f1"]), cell(r["pixel_f1"]), line,
                cell(r["line_f1_h"]), cell(r["line_f1_v"])))
    tline = "Against Tesseract's own layout (`--psm 3`, same scorer; %s): line F1 (pooled) " \
            "on real pages %s, on drawn pages %s; region F1 on real pages %s; pixel F1 %s." % (
                " / ".join(run.replace("ours, ", "ours ") for run, _ in runs),
                " / ".join(cell(summary[(run, "real")][2]) for run, _ in runs),
                " / ".join(cell(summary[(run, "drawn")][2]) for run, _ in runs),
                " / ".join(cell(summary[(run, "real")][0]) for run, _ in runs),
                " / ".join(cell(summary[(run, "real")][1]) for run, _ in runs))
    return doc, tline


def kept_recognition(path):
    """The recognition section of an existing accuracy.md, markers included."""
    text = open(path, encoding="utf-8").read() if os.path.exists(path) else ""
    m = re.search(re.escape(RECOGNITION_BEGIN) + ".*?" + re.escape(RECOGNITION_END), text, re.S)
    if m:
        return m.group(0)
    return (RECOGNITION_BEGIN + "\n## Recognition\n\n"
            "The character error rate of a recogniser reading the text regions and lines "
            "is measured by its own script, which writes this section.\n" + RECOGNITION_END)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--tool", default=os.path.join(ROOT, "build/release/tools/zefseg"))
    ap.add_argument("--pages", default=os.path.join(ROOT, "..", "shared", "pages"))
    ap.add_argument("--out", default=os.path.join(ROOT, "docs", "accuracy.md"))
    ap.add_argument("--readme", default=os.path.join(ROOT, "README.md"))
    ap.add_argument("--tesseract-lang", action="append", default=[], metavar="PAGE=LANG",
                    help="Tesseract's models for a page (its name without .png)")
    args = ap.parse_args()
    overrides = dict(a.split("=", 1) for a in args.tesseract_lang)

    real = sorted(f[:-8] for f in os.listdir(args.pages) if f.endswith(".gt.json")
                  and os.path.exists(os.path.join(args.pages, f[:-8] + ".png")))
    preps, has_prepare = preparations(args.tool)
    results = {}
    pieces = {}
    with tempfile.TemporaryDirectory() as tmp:
        drawn = write_drawn(tmp)
        pages = [(n, os.path.join(args.pages, n)) for n in real] + \
                [(n, os.path.join(tmp, n)) for n in drawn]
        for prep in preps:
            for name, stem in pages:
                results[(prep, name)] = run_page(args.tool, stem + ".png", stem + ".gt.json",
                                                 prep, has_prepare, tmp)
                print("%-9s %-32s lines %s" % (prep, name, results[(prep, name)]["lines"]),
                      file=sys.stderr)
        # The library's own line pieces, for comparison with the whole lines.
        for name, stem in pages:
            pieces[name] = run_page(args.tool, stem + ".png", stem + ".gt.json", "none",
                                    has_prepare, tmp, ["--lines", "pieces"])
        # Tesseract's own layout of the same pages.
        tess, langs = {}, {}
        for name, stem in pages:
            langs[name] = tesseract_lang(name, stem + ".gt.json", overrides)
            tess[name] = run_tesseract(args.tool, stem + ".png", stem + ".gt.json",
                                       langs[name], tmp)
            print("tesseract %-32s %s" % (name, tess[name] if isinstance(tess[name], str)
                                          else "lines %s" % (tess[name]["lines"],)),
                  file=sys.stderr)

    doc = ["# Accuracy of the layout", "",
           "Written by `scripts/measure_accuracy.py` (run it with /usr/bin/python3 after a "
           "build; it regenerates this file).  Regions and lines are matched one to one at "
           "IoU 0.5 by the scorer of `../shared/tools/score.py`; region F1 ignores the type, "
           "pixel F1 compares the union of all region boxes, order τ is the Kendall tau of "
           "the reading order over matched regions, s/page the wall-clock time of one "
           "`zefseg layout` run (reading, layout, lines, writing JSON).  A dash: the page "
           "has no ground truth of that kind.  Line F1 (pooled) counts the matched lines of "
           "all pages together.", ""]
    if not has_prepare:
        doc += ["The tool measured has no page preparation (`--prepare`): every page is laid "
                "out as the library sees it.", ""]
    doc += ["Real pages: %s.  Drawn pages: %s (level, 1 bit, 300 dpi but for the one "
            "that says 600)." % (
        ", ".join(real), ", ".join(drawn)), "", "## Summary", ""]
    doc += summary_table(results, preps, real, drawn)
    worse = []
    for prep in preps[1:]:
        for n in real + drawn:
            for key, label in (("region_f1", "region F1"), ("pixel_f1", "pixel F1"),
                               ("line_f1", "line F1")):
                a, b = results[("none", n)][key], results[(prep, n)][key]
                if a is not None and b is not None and b < a - 0.05:
                    worse.append("- `%s` on %s: %s %.2f → %.2f" % (prep, n, label, a, b))
    if worse:
        doc += ["", "Where a preparation step makes a page worse than none (by more than "
                "0.05):", ""] + worse
    doc += ["", "## Whole lines and line pieces", "",
            "Line F1 of the whole lines (`--lines whole`, the default) beside that of "
            "`AutoLineInfo`'s pieces of each region (`--lines pieces`), without "
            "preparation; matched / ground-truth / found lines in brackets.", "",
            "| page | whole lines | line pieces |", "|---|---|---|"]
    for n in real + drawn:
        w, p = results[("none", n)], pieces[n]
        if w["lines"][1] is None:
            continue
        doc.append("| %s | %s (%d/%d/%d) | %s (%d/%d/%d) |" % (
            n, cell(w["line_f1"]), *w["lines"], cell(p["line_f1"]), *p["lines"]))
    section, tline = tesseract_section(results, tess, langs, preps, real, drawn)
    doc += [""] + section
    for prep in preps:
        doc += ["", "## Preparation: %s" % prep, ""]
        doc += page_table([(n, results[(prep, n)]) for n in real + drawn])
    doc += ["", kept_recognition(args.out), ""]
    with open(args.out, "w", encoding="utf-8") as f:
        f.write("\n".join(doc))

    if os.path.exists(args.readme):
        text = open(args.readme, encoding="utf-8").read()
        block = SUMMARY_BEGIN + "\n" + "\n".join(summary_table(results, preps, real, drawn)) + \
            "\n\n" + tline + "\n" + SUMMARY_END
        pattern = re.escape(SUMMARY_BEGIN) + ".*?" + re.escape(SUMMARY_END)
        if re.search(pattern, text, re.S):
            text = re.sub(pattern, lambda _: block, text, flags=re.S)
            with open(args.readme, "w", encoding="utf-8") as f:
                f.write(text)


SCORER = os.path.join(ROOT, "..", "shared", "tools", "score.py")

if __name__ == "__main__":
    main()
