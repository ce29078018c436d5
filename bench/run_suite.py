#!/usr/bin/python3
"""Runs the benchmark suite and, when built, the peer comparison; writes the
results as CSV, checks them against the per-export targets, and plots time
against page area and against component count for AutoLayout, AutoLineInfo
and AutoEraseLine.

    /usr/bin/python3 bench/run_suite.py [--build-dir DIR] [--out-dir DIR]
        [--min-time SECONDS] [--filter REGEX] [--no-peers] [--no-build]

Writes into --out-dir (default docs/):
    benchmark-suite.csv   one row per export, page and resolution
    benchmark-peers.csv   the exports beside Tesseract and Leptonica
    cost-growth.png       the cost-growth plot
    benchmark-summary.md  the targets met and missed, growth exponents and
                          the table of the README's Performance section
"""

import argparse
import csv
import json
import math
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GROWTH_EXPORTS = ["AutoLayout", "AutoLineInfo", "AutoEraseLine"]
TEXT_PAGES = ["dense", "twocol", "vertical", "skewed"]

# (export, page, limit in ms) on A4 at 300 dpi, one core; page None: every A4 page.
TIME_TARGETS = [
    ("AutoLayout", "noisy", 1000.0),
    ("AutoLayout", "halftone", 1000.0),
    ("AutoLayout", "twocol", 40.0),
    ("AutoLayout", "table", 80.0),
    ("AutoLineInfo", "dense", 30.0),
    ("AutoEraseLine", "form", 40.0),
    ("AutoDetect.1bit", None, 3.0),
    ("AutoDetect.8bit", None, 30.0),
    ("AdjustSkew", None, 3.0),
    ("CheckAutoText.1000", None, 1.0),
]
A4_PAGES = ["dense", "twocol", "form", "table", "vertical", "blank", "skewed", "noisy", "halftone"]


def run(cmd, **kw):
    print("+", " ".join(cmd), file=sys.stderr, flush=True)
    return subprocess.run(cmd, check=True, **kw)


def build(build_dir, peers):
    cfg = ["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
           "-DZEFSEG_BUILD_TESTS=OFF", "-DZEFSEG_BUILD_TOOLS=OFF", "-DZEFSEG_PYTHON=OFF",
           "-DZEFSEG_BUILD_PEERS=" + ("ON" if peers else "OFF")]
    run(cfg, stdout=subprocess.DEVNULL)
    jobs = str(min(8, os.cpu_count() or 2))
    run(["cmake", "--build", build_dir, "--target", "zefseg_suite", "-j", jobs])
    if peers:
        try:
            run(["cmake", "--build", build_dir, "--target", "zefseg_peers", "-j", jobs])
        except subprocess.CalledProcessError:
            print("zefseg_peers not built (libtesseract-dev, libleptonica-dev?)", file=sys.stderr)


def run_json(exe, out_dir, args):
    json_path = os.path.join(out_dir, "benchmark-suite.json")
    run([exe] + args + ["--benchmark_format=console", "--benchmark_out_format=json",
                        "--benchmark_out=" + json_path], stdout=subprocess.DEVNULL)
    with open(json_path) as f:
        data = json.load(f)
    os.remove(json_path)
    return data


def run_suite(build_dir, out_dir, min_time, bench_filter):
    exe = os.path.join(build_dir, "bench", "zefseg_suite")
    extra = ["--benchmark_filter=" + bench_filter] if bench_filter else []
    data = run_json(exe, out_dir, ["--benchmark_min_time=%g" % min_time] + extra)
    # A second, short pass for the resident figures, every large block
    # mapped afresh (see --resident in suite_bench.cpp); its times are
    # those of a first call, page faults included.
    resident = run_json(exe, out_dir, ["--resident", "--benchmark_min_time=1e-6"] + extra)
    rise = {b["name"]: int(b["resident_rise_bytes"]) for b in resident["benchmarks"]}
    fresh = {b["name"]: b["cpu_time"] for b in resident["benchmarks"]}
    rows = []
    for b in data["benchmarks"]:
        export, page, dpi = b["name"].split("/")[:3]
        scale = {"ms": 1.0, "us": 1e-3, "ns": 1e-6, "s": 1e3}[b.get("time_unit", "ns")]
        rows.append({
            "export": export, "page": page, "dpi": int(dpi),
            "pixels": int(b["pixels"]), "components": int(b["components"]),
            "cpu_ms": b["cpu_time"] * scale, "real_ms": b["real_time"] * scale,
            "fresh_heap_ms": fresh.get(b["name"], -1.0) * scale,
            "pages_per_s": 1000.0 / (b["cpu_time"] * scale) if b["cpu_time"] > 0 else 0.0,
            "peak_bytes": int(b["peak_bytes"]), "resident_rise_bytes": rise.get(b["name"], -1),
            "mem_budget_bytes": int(b["mem_budget_bytes"]),
            "allocations": int(b["allocations"]), "iterations": int(b["iterations"]),
            "result": int(b["result"]),
        })
    return rows, data.get("context", {})


def run_peers(build_dir, out_dir):
    exe = os.path.join(build_dir, "bench", "peers", "zefseg_peers")
    if not os.path.exists(exe):
        return []
    path = os.path.join(out_dir, "benchmark-peers.csv")
    run([exe, "--csv=" + path])
    with open(path) as f:
        return list(csv.DictReader(f))


def write_csv(rows, path):
    with open(path, "w", newline="") as f:
        w = csv.DictWriter(f, fieldnames=list(rows[0].keys()))
        w.writeheader()
        for r in rows:
            w.writerow({k: ("%.4f" % v if isinstance(v, float) else v) for k, v in r.items()})


def slope(points):
    """Least-squares slope of log(time) against log(x): 1 is linear growth."""
    pts = [(math.log(x), math.log(y)) for x, y in points if x > 0 and y > 0]
    if len(pts) < 2:
        return float("nan")
    mx = sum(p[0] for p in pts) / len(pts)
    my = sum(p[1] for p in pts) / len(pts)
    sxx = sum((p[0] - mx) ** 2 for p in pts)
    return sum((p[0] - mx) * (p[1] - my) for p in pts) / sxx if sxx else float("nan")


def find(rows, export, page, dpi=300):
    for r in rows:
        if r["export"] == export and r["page"] == page and r["dpi"] == dpi:
            return r
    return None


def size_series(rows, export):
    return sorted((r for r in rows if r["export"] == export and r["page"].startswith("dense-")),
                  key=lambda r: r["pixels"])


def speck_series(rows, export):
    return sorted((r for r in rows if r["export"] == export and r["page"].startswith("specks-")),
                  key=lambda r: r["components"])


def summarize(rows, peers):
    lines = ["# Benchmark summary", ""]
    lines += ["## Targets (A4, 300 dpi, one core)", "",
              "| export | page | ms | target ms | met |", "|---|---|---:|---:|---|"]
    for export, page, limit in TIME_TARGETS:
        for p in ([page] if page else A4_PAGES):
            r = find(rows, export, p)
            if r:
                lines.append("| %s | %s | %.2f | %g | %s |" % (export, p, r["cpu_ms"], limit,
                                                               "yes" if r["cpu_ms"] <= limit else "**no**"))
    lines += ["", "## Peak working memory of AutoLayout (budget: 4 x the page's 1-bit size + 1 KiB "
              "per component)", "",
              "Held: the most bytes of live blocks during the call. Resident: how far the process's "
              "resident set rose during the call (a lower bound: memory that is allocated but never "
              "touched, or reused from earlier calls, does not show).", "",
              "| page | dpi | components | held MiB | resident MiB | budget MiB | held within budget |",
              "|---|---:|---:|---:|---:|---:|---|"]
    for r in rows:
        if r["export"] == "AutoLayout" and r["peak_bytes"] >= 0:
            lines.append("| %s | %d | %d | %.1f | %.1f | %.1f | %s |" % (
                r["page"], r["dpi"], r["components"], r["peak_bytes"] / 2**20,
                r["resident_rise_bytes"] / 2**20, r["mem_budget_bytes"] / 2**20,
                "yes" if r["peak_bytes"] <= r["mem_budget_bytes"] else "**no**"))
    lines += ["", "## Growth exponents (slope of log time against log x; 1 = linear)", "",
              "| export | dense text A6..A2 at 300 dpi (area) | text pages 150..600 dpi (area) | "
              "A4 under 20k..400k specks (components) |", "|---|---:|---:|---:|"]
    for export in sorted({r["export"] for r in rows}):
        sizes = [(r["pixels"], r["cpu_ms"]) for r in size_series(rows, export)]
        dpis = []
        for page in TEXT_PAGES:
            s = slope([(r["pixels"], r["cpu_ms"]) for r in rows
                       if r["export"] == export and r["page"] == page])
            if not math.isnan(s):
                dpis.append("%s %.2f" % (page, s))
        specks = [(r["components"], r["cpu_ms"]) for r in speck_series(rows, export)]
        if sizes or dpis or specks:
            lines.append("| %s | %s | %s | %s |" % (
                export, "%.2f" % slope(sizes) if len(sizes) > 1 else "-", ", ".join(dpis) or "-",
                "%.2f" % slope(specks) if len(specks) > 1 else "-"))
    if peers:
        lines += ["", "## Ratios to peers (CPU time, medians of alternating rounds)", "",
                  "| page | dpi | export | peer | ours ms | peer ms | ratio | target |",
                  "|---|---:|---|---|---:|---:|---:|---:|"]
        for p in peers:
            t = float(p["target_ratio"])
            lines.append("| %s | %s | %s | %s | %.2f | %.2f | %.3f | %s |" % (
                p["page"], p["dpi"], p["export"], p["peer"], float(p["ours_ms"]), float(p["peer_ms"]),
                float(p["ratio"]), ("%.2f%s" % (t, "" if float(p["ratio"]) <= t else " **missed**")) if t > 0 else "-"))
    lines += ["", "## ms per page at 300 dpi (CPU)", ""]
    exports = ["AutoLayout", "AutoLineInfo", "AutoDetect.1bit", "AutoDetect.8bit", "AdjustSkew",
               "AutoEraseLine", "CheckAutoText.1000"]
    lines += ["| page | " + " | ".join(exports) + " |", "|---" + "|---:" * len(exports) + "|"]
    for page in A4_PAGES:
        cells = []
        for e in exports:
            r = find(rows, e, page)
            cells.append("%.2f" % r["cpu_ms"] if r else "-")
        lines.append("| %s | %s |" % (page, " | ".join(cells)))
    return "\n".join(lines) + "\n"


def plot(rows, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, axes = plt.subplots(2, 3, figsize=(15, 9))
    for col, export in enumerate(GROWTH_EXPORTS):
        ax = axes[0][col]
        s = size_series(rows, export)
        if s:
            ax.loglog([r["pixels"] / 1e6 for r in s], [r["cpu_ms"] for r in s], "o-", label="dense text A6..A2, 300 dpi")
            x0, y0 = s[0]["pixels"] / 1e6, s[0]["cpu_ms"]
            xs = [x0, s[-1]["pixels"] / 1e6]
            ax.loglog(xs, [y0, y0 * xs[1] / x0], "k:", label="linear from A6")
        for page, style in (("dense", "s--"), ("twocol", "^--"), ("vertical", "v--"), ("noisy", "x-."),
                            ("halftone", "d-.")):
            d = sorted((r for r in rows if r["export"] == export and r["page"] == page), key=lambda r: r["dpi"])
            if d:
                ax.loglog([r["pixels"] / 1e6 for r in d], [r["cpu_ms"] for r in d], style,
                          label="%s 150/300/600 dpi" % page)
        ax.set_title("%s: time against page area" % export)
        ax.set_xlabel("page area (million pixels)")
        ax.set_ylabel("ms per page (CPU)")
        ax.grid(True, which="both", alpha=0.3)
        ax.legend(fontsize=7)

        ax = axes[1][col]
        s = speck_series(rows, export)
        if s:
            ax.loglog([r["components"] for r in s], [r["cpu_ms"] for r in s], "o-", label="A4 300 dpi text + specks")
            x0, y0 = s[0]["components"], s[0]["cpu_ms"]
            ax.loglog([x0, s[-1]["components"]], [y0, y0 * s[-1]["components"] / x0], "k:", label="linear")
        a4 = [r for r in rows if r["export"] == export and r["dpi"] == 300 and r["page"] in A4_PAGES
              and r["components"] > 0]
        for r in a4:
            ax.loglog([r["components"]], [r["cpu_ms"]], "r^")
            ax.annotate(r["page"], (r["components"], r["cpu_ms"]), fontsize=7)
        ax.set_title("%s: time against component count" % export)
        ax.set_xlabel("8-connected components")
        ax.set_ylabel("ms per page (CPU)")
        ax.grid(True, which="both", alpha=0.3)
        ax.legend(fontsize=7)
    fig.tight_layout()
    fig.savefig(path, dpi=80)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build-dir", default=os.path.join(ROOT, "build", "suite"))
    ap.add_argument("--out-dir", default=os.path.join(ROOT, "docs"))
    ap.add_argument("--min-time", type=float, default=0.2, help="seconds per benchmark (Google Benchmark)")
    ap.add_argument("--filter", default="", help="Google Benchmark filter regex")
    ap.add_argument("--no-peers", action="store_true", help="skip the Tesseract and Leptonica comparison")
    ap.add_argument("--no-build", action="store_true", help="use the programs already in --build-dir")
    args = ap.parse_args()
    os.makedirs(args.out_dir, exist_ok=True)
    if not args.no_build:
        build(args.build_dir, not args.no_peers)
    rows, _ = run_suite(args.build_dir, args.out_dir, args.min_time, args.filter)
    write_csv(rows, os.path.join(args.out_dir, "benchmark-suite.csv"))
    peers = [] if args.no_peers else run_peers(args.build_dir, args.out_dir)
    summary = summarize(rows, peers)
    with open(os.path.join(args.out_dir, "benchmark-summary.md"), "w") as f:
        f.write(summary)
    plot(rows, os.path.join(args.out_dir, "cost-growth.png"))
    print(summary)


if __name__ == "__main__":
    main()
