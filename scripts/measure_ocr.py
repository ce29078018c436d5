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
`--psm 3` of its command line).  The character error rate is the edit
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


def share(model):
    s = model["ocr"]["seconds"]
    total = s["layout"] + s["glue"] + s["recognition"]
    return total, (s["layout"] + s["glue"]) / total if total else 0.0


def cell(v):
    return "%.3f" % v


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--tool", default=os.path.join(ROOT, "build/release/tools/zefseg"))
    ap.add_argument("--pages", default=os.path.join(ROOT, "..", "shared", "pages"))
    ap.add_argument("--out", default=os.path.join(ROOT, "docs", "accuracy.md"))
    args = ap.parse_args()

    kant_truth = open(os.path.join(args.pages, "kant1784_0017.gt.txt"), encoding="utf-8").read()
    pages = [
        ("kant1784_0017", os.path.join(args.pages, "kant1784_0017.png"), "Fraktur", kant_truth),
        ("kant1784_0017", os.path.join(args.pages, "kant1784_0017.png"), "deu", kant_truth),
        ("sample-page", os.path.join(ROOT, "examples", "sample-page.png"), "eng+jpn",
         sample_text()),
    ]
    rows, details, version = [], [], "5"
    for name, image, lang, truth in pages:
        for label, extra in RUNS:
            model = run(args.tool, image, lang, extra)
            text = model.get("text", "")
            version = model["ocr"].get("engine_version", version)
            c = cer(normalised(text), normalised(truth))
            row = {"page": name, "lang": lang, "run": label, "cer": c,
                   "regions": sum(1 for r in model["regions"] if r.get("type") == "text"),
                   "lines": len(model["lines"])}
            if name.startswith("kant"):
                row["folded"] = cer(folded(normalised(text)), folded(normalised(truth)))
            else:
                row["latin"] = cer(latin_only(text), latin_only(truth))
                row["japanese"] = cer(japanese_only(text), japanese_only(truth))
            total, glue = share(model)
            row["seconds"] = total
            row["glue_share"] = glue
            rows.append(row)
            details.append((name, lang, label, text))
            print("%-14s %-8s %-24s CER %.3f  %.2f s (layout+glue %.1f %%)" % (
                name, lang, label, c[0], total, glue * 100), file=sys.stderr)

    out = [BEGIN, "## Recognition", "",
           "Written by `scripts/measure_ocr.py` (run it with /usr/bin/python3 after a build).  "
           "Tesseract %s reads each page three ways in the same run, through the same API: "
           "our layout line by line (`zefseg ocr`, each horizontal line as a single line, "
           "each vertical column with the vertical model), our layout region by region "
           "(`--level region`), and Tesseract's own page segmentation (`--layout tesseract`, "
           "its `--psm 3`).  CER is the edit distance to the ground-truth text in reading "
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
        out.append("| %s | %s | %s | %d | %d | %s (%d/%d) | %s | %s | %s | %.2f | %.1f %% |" % (
            r["page"], r["lang"], r["run"], r["regions"], r["lines"], cell(r["cer"][0]),
            r["cer"][1], r["cer"][2], cell(r["folded"][0]) if "folded" in r else "–",
            cell(r["latin"][0]) if "latin" in r else "–",
            cell(r["japanese"][0]) if "japanese" in r else "–", r["seconds"],
            r["glue_share"] * 100))
    ours = [r for r in rows if r["run"] == RUNS[0][0]]
    out += ["", "Layout and glue against the whole `ocr` run of a page (line by line, our "
            "layout): at most %.1f %% (%s); the goal is at most 10 %%." % (
                max(r["glue_share"] for r in ours) * 100,
                ", ".join("%s %s %.1f %%" % (r["page"], r["lang"], r["glue_share"] * 100)
                          for r in ours)), ""]
    out += ["### Where our layout wins and where it loses", "",
            "Line by line through our layout against Tesseract's own layout, CER (lower is "
            "better):", ""]
    for name, lang, _, _ in details[::len(RUNS)]:
        mine = next(r for r in rows if (r["page"], r["lang"], r["run"]) == (name, lang, RUNS[0][0]))
        theirs = next(r for r in rows
                      if (r["page"], r["lang"], r["run"]) == (name, lang, RUNS[2][0]))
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
