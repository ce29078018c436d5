#!/usr/bin/python3
"""Measures recognition through the layout and writes the recognition
section of docs/accuracy.md.

    /usr/bin/python3 scripts/measure_ocr.py [--tool build/release/tools/zefseg]
        [--pages ../shared/pages] [--out docs/accuracy.md]

Pages with ground-truth text:
  - kant1784_0017 of --pages (a Fraktur page; its NAME.gt.txt holds the text
    regions in reading order with the print's characters, long s and the
    small e above a vowel, kept);
  - examples/sample-page.png, whose words examples/make_sample_page.py knows:
    heading, byline, two English columns, vertical Japanese, the closing
    paragraph and the page number (the table's cells are a table there, not
    text).

Each page is read, in the same run and by the same Tesseract through the
same API, three ways: through our layout line by line (`zefseg ocr`, the
default), through our layout region by region (`--level region`), and
through Tesseract's own page segmentation (`--layout tesseract`, the
`--psm 3` of its command line).  The same engine and models also read the
page through its ground-truth layout: each ground-truth text region in its
reading order as one block (the sample page: the regions its generator
drew), and, where the page has ground-truth lines, each line on its own in
its region's order (a region without lines as one block).  Those parts are
cut out as `zefseg ocr` cuts its own: on the page's grid, a grey page's
strokes kept where the layout's own binarisation (`zefseg binarize
--prepare borders`) has ink grown by a pixel and white elsewhere, a 1-bit
page as that binarisation, each part set on white paper a fifteenth of an
inch wide (at least 8 pixels), blank parts skipped, and read by the
`tesseract` command (`--psm 6` for a block, `--psm 7` for a line, `--psm 5`
for vertical text with the vertical models `zefseg ocr` chose).  The ratio
of our CER to the CER over the ground-truth regions is the measure of the
layout's own cost to recognition.  The character error rate is the edit
distance between the text read and the ground truth, in reading order,
divided by the length of the ground truth, after every run of white space
is made one space (line breaks are layout, not characters).  Kant's page is
also scored with the historical characters folded (long s to s, a small e
above a vowel to its umlaut), which a modern model cannot produce; the
sample page is also scored for its Latin and its Japanese characters on
their own, so that neither script's errors hide the other's and the order
of the two blocks does not count.

The time of layout and glue against recognition comes from the result's
"ocr.seconds": layout (reading the page, preparation, layout, lines),
glue (cutting lines out, collecting words) and recognition (inside
Tesseract).  OMP_THREAD_LIMIT=1 keeps Tesseract on one core, as on a
shared machine.

Only the section between the recognition markers of docs/accuracy.md is
replaced (scripts/measure_accuracy.py writes the rest).
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import unicodedata

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "examples"))

BEGIN = "<!-- recognition: begin -->"
END = "<!-- recognition: end -->"

RUNS = (
    ("ours, line by line", []),
    ("ours, region by region", ["--level", "region"]),
    ("Tesseract's own layout", ["--layout", "tesseract"]),
)
GT_REGIONS = "ground-truth regions"
GT_LINES = "ground-truth lines"


def sample_text():
    """The words of the sample page in reading order, from its generator."""
    import make_sample_page as s
    parts = [s.HEADING, s.BYLINE] + list(s.COLUMN_TEXT) + [s.JAPANESE, s.CLOSING_TEXT,
                                                          "\u2013 17 \u2013"]
    return "\n\n".join(parts)


def normalised(text):
    return re.sub(r"\s+", " ", unicodedata.normalize("NFC", text)).strip()


def folded(text):
    """Historical characters as a modern model reads them."""
    text = unicodedata.normalize("NFD", text)
    text = text.replace("\u017f", "s")
    for vowel, umlaut in (("a", "ä"), ("o", "ö"), ("u", "ü"), ("A", "Ä"), ("O", "Ö"),
                          ("U", "Ü")):
        text = text.replace(vowel + "\u0364", umlaut).replace(vowel + "\u0308", umlaut)
    return unicodedata.normalize("NFC", text)


def is_cjk(c):
    o = ord(c)
    return 0x2E80 <= o <= 0x9FFF or 0xF900 <= o <= 0xFAFF or 0xFF00 <= o <= 0xFFEF


def latin_only(text):
    return normalised("".join(" " if is_cjk(c) else c for c in text))


def japanese_only(text):
    return "".join(c for c in text if is_cjk(c))


def distance(a, b):
    """Levenshtein distance between two strings."""
    if len(a) < len(b):
        a, b = b, a
    previous = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        current = [i]
        for j, cb in enumerate(b, 1):
            current.append(min(previous[j] + 1, current[j - 1] + 1,
                               previous[j - 1] + (ca != cb)))
        previous = current
    return previous[-1]


def cer(read, truth):
    return distance(read, truth) / max(1, len(truth)), distance(read, truth), len(truth)


def run(tool, image, lang, extra):
    env = dict(os.environ, OMP_THREAD_LIMIT="1")
    out = subprocess.run([tool, "ocr", image, "--lang", lang, "--format", "json", "-q"] + extra,
                         check=True, capture_output=True, text=True, env=env).stdout
    return json.loads(out)


# ---------------------------------------------------------------------------
# Tesseract through the ground-truth layout
# ---------------------------------------------------------------------------

def ground_truth_layout(path):
    """The text regions of a ground-truth file in reading order, each with
    its lines in their order (an empty list where it has none)."""
    with open(path, encoding="utf-8") as f:
        gt = json.load(f)
    regions = sorted((r for r in gt["regions"] if r["type"] == "text"
                      and r.get("order") is not None), key=lambda r: r["order"])
    lines = {}
    for line in gt.get("lines") or []:
        if line.get("region") is not None:
            lines.setdefault(line["region"], []).append(line)
    return [(r, lines.get(r["id"], [])) for r in regions]


def joined_spaceless(text):
    """Spaces between two characters of a script written without them
    dropped, as zefseg joins the recogniser's words."""
    return re.sub(r"(?<=[\u2E80-\u9FFF\uF900-\uFAFF\uFF00-\uFFEF]) +"
                  r"(?=[\u2E80-\u9FFF\uF900-\uFAFF\uFF00-\uFFEF])", "", text)


class PartReader:
    """Tesseract reading given parts of a page, cut out as `zefseg ocr` cuts
    the parts of its own layout (see the module's description)."""

    def __init__(self, tool, image, dpi, workdir):
        from PIL import Image
        self.workdir = workdir
        self.dpi = dpi if dpi > 0 else 300
        self.pad = max(8, self.dpi // 15)
        ink_path = os.path.join(workdir, "ink.png")
        subprocess.run([tool, "binarize", image, "--prepare", "borders", "-o", ink_path, "-q"],
                       check=True, capture_output=True)
        self.ink = Image.open(ink_path).convert("L")
        page = Image.open(image)
        if page.mode == "1":
            self.page = None  # read from the binarisation itself
        else:
            self.page = page.convert("L" if page.mode in ("L", "LA", "I", "I;16") else "RGB")
        self.seconds = 0.0
        self.count = 0

    def cut(self, bbox):
        """The part of the page on white paper, or None when it holds no
        ink or no line image."""
        from PIL import Image, ImageFilter
        w, h = self.ink.size
        l, t, r, b = (max(0, min(bbox[0], w)), max(0, min(bbox[1], h)),
                      max(0, min(bbox[2], w)), max(0, min(bbox[3], h)))
        if min(r - l, b - t) < 3:
            return None
        ink = self.ink.crop((l, t, r, b))
        if self.page is None:
            part = ink
        else:
            # The ink grown by a pixel within the part, as a 3 x 3 dilation
            # of the part alone (nothing comes in from outside it).
            framed = Image.new("L", (r - l + 2, b - t + 2), 255)
            framed.paste(ink, (1, 1))
            grown = framed.filter(ImageFilter.MinFilter(3)).crop((1, 1, r - l + 1, b - t + 1))
            keep = grown.point(lambda v: 255 if v < 128 else 0)
            part = Image.composite(self.page.crop((l, t, r, b)),
                                   Image.new(self.page.mode, (r - l, b - t), "white"), keep)
        if part.convert("L").getextrema()[0] >= 128:
            return None
        paper = Image.new(part.mode, (r - l + 2 * self.pad, b - t + 2 * self.pad), "white")
        paper.paste(part, (self.pad, self.pad))
        return paper

    def read(self, bbox, lang, psm):
        part = self.cut(bbox)
        if part is None:
            return ""
        path = os.path.join(self.workdir, "part.png")
        part.save(path, dpi=(self.dpi, self.dpi))
        env = dict(os.environ, OMP_THREAD_LIMIT="1")
        t0 = time.perf_counter()
        out = subprocess.run(["tesseract", path, "stdout", "-l", lang, "--oem", "1",
                              "--psm", str(psm), "--dpi", str(self.dpi),
                              "-c", "page_separator=", "-c", "debug_file=/dev/null"],
                             check=True, capture_output=True, text=True, env=env).stdout
        self.seconds += time.perf_counter() - t0
        self.count += 1
        lines = [joined_spaceless(" ".join(line.split())) for line in out.splitlines()]
        return "\n".join(line for line in lines if line)


def read_through(reader, layout, lang, vertical_lang, by_lines):
    """The text of the page read through a given layout: each region as one
    block, or (by_lines) each of its lines on its own where it has lines."""
    texts = []
    for region, lines in layout:
        vertical = region.get("direction") == "v"
        if by_lines and lines:
            read = [reader.read(l["bbox"], vertical_lang if l.get("direction") == "v" else lang,
                                5 if l.get("direction") == "v" else 7) for l in lines]
            text = "\n".join(t for t in read if t)
        else:
            text = reader.read(region["bbox"], vertical_lang if vertical else lang,
                               5 if vertical else 6)
        if text:
            texts.append(text)
    return "\n\n".join(texts)


def share(model):
    s = model["ocr"]["seconds"]
    total = s["layout"] + s["glue"] + s["recognition"]
    return total, (s["layout"] + s["glue"]) / total if total else 0.0


def cell(v):
    return "%.3f" % v


def scored(name, lang, label, text, truth, regions, lines):
    row = {"page": name, "lang": lang, "run": label, "cer": cer(normalised(text), normalised(truth)),
           "regions": regions, "lines": lines}
    if name.startswith("kant"):
        row["folded"] = cer(folded(normalised(text)), folded(normalised(truth)))
    else:
        row["latin"] = cer(latin_only(text), latin_only(truth))
        row["japanese"] = cer(japanese_only(text), japanese_only(truth))
    return row


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--tool", default=os.path.join(ROOT, "build/release/tools/zefseg"))
    ap.add_argument("--pages", default=os.path.join(ROOT, "..", "shared", "pages"))
    ap.add_argument("--out", default=os.path.join(ROOT, "docs", "accuracy.md"))
    args = ap.parse_args()

    kant_truth = open(os.path.join(args.pages, "kant1784_0017.gt.txt"), encoding="utf-8").read()
    kant = os.path.join(args.pages, "kant1784_0017")
    sample = os.path.join(ROOT, "examples", "sample-page")
    pages = [
        ("kant1784_0017", kant, "Fraktur", kant_truth),
        ("kant1784_0017", kant, "deu", kant_truth),
        ("sample-page", sample, "eng+jpn", sample_text()),
    ]
    rows, details, checks, orders, version = [], [], [], {}, "5"
    for name, stem, lang, truth in pages:
        image = stem + ".png"
        for label, extra in RUNS:
            model = run(args.tool, image, lang, extra)
            text = model.get("text", "")
            version = model["ocr"].get("engine_version", version)
            row = scored(name, lang, label, text, truth,
                         sum(1 for r in model["regions"] if r.get("type") == "text"),
                         len(model["lines"]))
            total, glue = share(model)
            row["seconds"] = total
            row["glue_share"] = glue
            rows.append(row)
            details.append((name, lang, label, text))
            print("%-14s %-8s %-24s CER %.3f  %.2f s (layout+glue %.1f %%)" % (
                name, lang, label, row["cer"][0], total, glue * 100), file=sys.stderr)
            if extra == ["--level", "region"]:
                ours = model
        gt_path = stem + ".gt.json"
        if not os.path.exists(gt_path):
            continue
        layout = ground_truth_layout(gt_path)
        # Where the first vertical block comes among the text regions, in
        # our reading order and in the ground truth's.
        directions = ([r.get("direction") for r in ours["regions"] if r.get("type") == "text"],
                      [r.get("direction") for r, _ in layout])
        if all("v" in d for d in directions) and len(set(d.index("v") for d in directions)) > 1:
            orders.setdefault(name, tuple(d.index("v") + 1 for d in directions))
        vertical_lang = ours["ocr"]["vertical_lang"]
        with tempfile.TemporaryDirectory() as work:
            reader = PartReader(args.tool, image, ours["dpi"], work)
            runs = [(GT_REGIONS, False)]
            if any(lines for _, lines in layout):
                runs.append((GT_LINES, True))
            for label, by_lines in runs:
                reader.seconds, reader.count = 0.0, 0
                text = read_through(reader, layout, lang, vertical_lang, by_lines)
                row = scored(name, lang, label, text, truth, len(layout),
                             sum(len(lines) for _, lines in layout) if by_lines else 0)
                row["seconds"] = reader.seconds
                rows.append(row)
                details.append((name, lang, label, text))
                print("%-14s %-8s %-24s CER %.3f  (%d parts)" % (
                    name, lang, label, row["cer"][0], reader.count), file=sys.stderr)
            # Our own regions cut and read the same way: where our run read
            # the page on its own grid, this must give the tool's reading.
            prep = ours.get("preparation", {})
            if not any(prep.get(k, {}).get("done") for k in ("resample", "deskew")):
                mine = [(r, []) for r in ours["regions"] if r.get("type") == "text"]
                text = read_through(reader, mine, lang, vertical_lang, False)
                # Each region's own text (the page text reads a row split
                # between two regions as one, which a cut region cannot).
                own = "\n\n".join(r["text"] for r, _ in mine if r.get("text"))
                checks.append((name, lang, normalised(text) == normalised(own),
                               cer(normalised(text), normalised(truth))[0]))

    def find(name, lang, label):
        return next((r for r in rows if (r["page"], r["lang"], r["run"]) == (name, lang, label)),
                    None)

    out = [BEGIN, "## Recognition", "",
           "Written by `scripts/measure_ocr.py` (run it with /usr/bin/python3 after a build).  "
           "Tesseract %s reads each page three ways in the same run, through the same API: "
           "our layout line by line (`zefseg ocr`, each horizontal line as a single line, "
           "each vertical column with the vertical model), our layout region by region "
           "(`--level region`), and Tesseract's own page segmentation (`--layout tesseract`, "
           "its `--psm 3`).  In the same run the same engine and models read the page through "
           "its ground-truth layout: each ground-truth text region in reading order as one "
           "block (the sample page: the regions its generator drew, on the page as scanned, "
           "0.6 degree askew), and Kant's page also "
           "line by line through its ground-truth lines; each part is cut out as `zefseg ocr` "
           "cuts its own (the grey strokes under the layout's own ink on white paper, a "
           "fifteenth of an inch of paper around it) and read by the `tesseract` command "
           "(`--psm 6` a block, `--psm 7` a line, `--psm 5` vertical text).  "
           "CER is the edit distance to the ground-truth text in reading "
           "order over its length, white space runs counted as one space; lower is better.  "
           "Kant's ground truth keeps the print's long s and small e above vowels; the "
           "folded column turns both into their modern letters in the text read and the "
           "truth alike.  The sample page is scored also per script (Latin characters "
           "alone, Japanese characters alone), which removes the order of the two blocks "
           "from the count." % version, ""]
    out += ["| page | --lang | read through | text regions | lines | CER | CER folded | "
            "CER Latin | CER Japanese | s/page | layout + glue |",
            "|---|---|---|---|---|---|---|---|---|---|---|"]
    for r in rows:
        gt = "glue_share" not in r
        out.append("| %s | %s | %s | %d | %s | %s (%d/%d) | %s | %s | %s | %s | %s |" % (
            r["page"], r["lang"], r["run"], r["regions"],
            ("%d" % r["lines"]) if r["lines"] or not gt else "–", cell(r["cer"][0]),
            r["cer"][1], r["cer"][2], cell(r["folded"][0]) if "folded" in r else "–",
            cell(r["latin"][0]) if "latin" in r else "–",
            cell(r["japanese"][0]) if "japanese" in r else "–",
            "–" if gt else "%.2f" % r["seconds"],
            "–" if gt else "%.1f %%" % (r["glue_share"] * 100)))
    ours = [r for r in rows if r["run"] == RUNS[0][0]]
    out += ["", "Layout and glue against the whole `ocr` run of a page (line by line, our "
            "layout): at most %.1f %% (%s); the goal is at most 10 %%.  (The ground-truth "
            "rows start the `tesseract` command once per part, so they have no comparable "
            "time.)" % (
                max(r["glue_share"] for r in ours) * 100,
                ", ".join("%s %s %.1f %%" % (r["page"], r["lang"], r["glue_share"] * 100)
                          for r in ours)), ""]
    if checks:
        out += ["The cutting is checked in the same run: our own text regions, cut and read "
                "by the script as it reads the ground-truth regions, give %s." % "; ".join(
                    "%s `--lang %s`: %s (CER %s)" % (
                        n, l, "the very text of `--level region`'s regions" if same
                        else "a text other than that of `--level region`'s regions", cell(c))
                    for n, l, same, c in checks), ""]
    out += ["### Our layout against the ground-truth layout", "",
            "CER through our layout over the CER through the ground-truth text regions, both "
            "read by the same Tesseract; the goal is at most 1.5:", ""]
    seen = []
    for name, _, lang, _ in pages:
        base = find(name, lang, GT_REGIONS)
        if base is None or (name, lang) in seen:
            continue
        seen.append((name, lang))
        for label in (RUNS[0][0], RUNS[1][0], GT_LINES, RUNS[2][0]):
            r = find(name, lang, label)
            if r is None:
                continue
            parts = []
            for key, what in (("cer", "all text"), ("folded", "folded"), ("latin", "Latin"),
                              ("japanese", "Japanese")):
                if key in r and base[key][0] > 0:
                    parts.append("%s %s / %s = %.2f" % (what, cell(r[key][0]),
                                                        cell(base[key][0]),
                                                        r[key][0] / base[key][0]))
                elif key in r:
                    parts.append("%s %s / %s" % (what, cell(r[key][0]), cell(base[key][0])))
            out.append("- %s, `--lang %s`, %s: %s." % (name, lang, label, "; ".join(parts)))
    for name, (mine, theirs) in orders.items():
        out += ["", "On %s the text as a whole is read in another order than the ground "
                "truth's: our layout reads the vertical block as text region %d, the ground "
                "truth as region %d.  The CERs per script do not count the order of the "
                "blocks, and show what the layout's parts themselves cost." % (
                    name, mine, theirs)]
    out += [""]
    out += ["### Where our layout wins and where it loses", "",
            "Line by line through our layout against Tesseract's own layout, CER (lower is "
            "better):", ""]
    for name, _, lang, _ in pages:
        mine, theirs = find(name, lang, RUNS[0][0]), find(name, lang, RUNS[2][0])
        for key, what in (("cer", "all text"), ("folded", "historical characters folded"),
                          ("latin", "Latin characters"), ("japanese", "Japanese characters")):
            if key not in mine:
                continue
            a, b = mine[key][0], theirs[key][0]
            verdict = "ours wins" if a < b - 0.002 else "ours loses" if a > b + 0.002 else "even"
            out.append("- %s, `--lang %s`, %s: ours %s, Tesseract's %s: %s." % (
                name, lang, what, cell(a), cell(b), verdict))
    out += [""]
    out += ["### The first lines each run read", ""]
    for name, lang, label, text in details:
        first = [l for l in text.splitlines() if l.strip()][:6]
        out += ["%s, `--lang %s`, %s:" % (name, lang, label), "", "```"] + first + ["```", ""]
    out.append(END)
    section = "\n".join(out)

    doc = open(args.out, encoding="utf-8").read() if os.path.exists(args.out) else ""
    pattern = re.escape(BEGIN) + ".*?" + re.escape(END)
    if re.search(pattern, doc, re.S):
        doc = re.sub(pattern, lambda _: section, doc, flags=re.S)
    else:
        doc = doc.rstrip("\n") + "\n\n" + section + "\n"
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(doc)


if __name__ == "__main__":
    main()
