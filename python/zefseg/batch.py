"""Layout analysis of a folder of pages on a Dask cluster.

    python3 -m zefseg.batch INPUT_DIR OUT_DIR [--workers N | --scheduler ADDRESS]

writes one JSON result per page into OUT_DIR (the result model of the
``zefseg layout`` command-line tool: regions with their kinds and reading
order, the text lines of each text region with scores, kinds and component
boxes, the skew in degrees), plus ``OUT_DIR/index.json``, a summary of the
run.  Pages whose result already exists are skipped, so an interrupted run
simply resumes; a page that fails is reported and the others go on.  Every
result is written under a temporary name and renamed into place, so a
result file is either complete or absent.

Without ``--scheduler`` a local cluster of N worker processes is started
(one thread each: the library analyses one page at a time per process).
With ``--scheduler`` the pages go to an existing Dask cluster; its workers
must have zefseg installed and see INPUT_DIR and OUT_DIR under the same
paths (a shared file system).  Start such workers with one thread each, e.g.
``dask worker tcp://HOST:8786 --nworkers 8 --nthreads 1``.
"""

from __future__ import annotations

import argparse
import json
import math
import os
import re
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any, Dict, List, Optional, Sequence

from . import __version__, _zefseg
from ._analyse import pipeline_options
from ._errors import Error

#: File endings read as page images.
IMAGE_EXTENSIONS = (".png", ".tif", ".tiff", ".pbm", ".pgm", ".ppm", ".pnm", ".jpg", ".jpeg",
                    ".bmp", ".jp2", ".webp", ".gif")

TOOL = {"name": "zefseg.batch", "version": __version__}
INDEX_NAME = "index"  # OUT_DIR/index.json: the summary of the run

# ---------------------------------------------------------------------------
# One page
# ---------------------------------------------------------------------------

@dataclass
class Options:
    """What to compute for each page (the command-line options)."""

    dpi: int = 0                 # 0: from the file, else 300
    threshold: Optional[int] = None  # fixed grey threshold; None: Otsu's
    mode: int = 0                # 0 and 1: the plain layout; 2: with row bands
    direction: str = "both"
    with_lines: bool = True
    with_skew: bool = True       # kept for old scripts: the preparation always measures it
    overwrite: bool = False
    prepare: str = "all"         # all, none, or a list of resample, deskew, borders
    rotate: int = 0              # clockwise degrees: 0, 90, 180, 270
    line_form: str = "whole"     # whole lines, or AutoLineInfo's pieces
    command: str = "layout"      # layout, or ocr: the text read by Tesseract too
    lang: str = "eng"            # ocr: Tesseract models
    level: str = "line"          # ocr: line or region

    def pipeline_options(self) -> str:
        """The options as the page pipeline of the extension takes them."""
        return pipeline_options(command=self.command, dpi=self.dpi, threshold=self.threshold,
                                mode=self.mode, direction=self.direction,
                                lines=self.with_lines, line_form=self.line_form,
                                prepare=self.prepare, rotate=self.rotate, tool=TOOL["name"],
                                lang=self.lang, level=self.level)


def rounded(value: float, decimals: int = 4) -> float:
    """``value`` rounded half away from zero, never -0.0 (as the tool writes)."""
    f = 10.0 ** decimals
    r = math.copysign(math.floor(abs(value) * f + 0.5), value) / f
    return 0.0 if r == 0.0 else r


def write_atomic(path: Path, text: str) -> None:
    """Writes ``text`` to ``path`` through a temporary file in the same folder
    and a rename, so that readers see the old file, or the whole new one."""
    path.parent.mkdir(parents=True, exist_ok=True)
    fd, tmp = tempfile.mkstemp(dir=path.parent, prefix=f".{path.name}.", suffix=".tmp")
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            f.write(text)
            f.flush()
            os.fsync(f.fileno())
        os.replace(tmp, path)
    except BaseException:
        try:
            os.unlink(tmp)
        except OSError:
            pass
        raise


def render(model: Dict[str, Any]) -> str:
    """The model as the tool writes it: its key order, two-space indent."""
    return json.dumps(model, indent=2, ensure_ascii=False) + "\n"


def page_suffix(index: int, count: int) -> str:
    """"-p001" ... for the pages of a multi-page file."""
    width = max(3, len(str(count)))
    return f"-p{index + 1:0{width}d}"


def process_file(path: str, name: str, out_dir: str, options: Options) -> List[Dict[str, Any]]:
    """Analyses every page of one file and writes their results.  Runs on a
    worker; never raises: each page's outcome comes back as a record."""
    out = Path(out_dir)
    records: List[Dict[str, Any]] = []
    started = time.perf_counter()
    try:
        count = _zefseg.count_pages(path)
        settings = options.pipeline_options()
        for index in range(count):
            page_name = name + (page_suffix(index, count) if count > 1 else "")
            target = out / f"{page_name}.json"
            record = {"input": path, "page": index + 1, "page_count": count, "name": page_name,
                      "result": f"{page_name}.json", "overlay": None}
            t0 = time.perf_counter()
            if target.exists() and not options.overwrite:
                record.update(status="skipped", message="", seconds=0.0)
            else:
                try:
                    text = _zefseg.analyse_file(path, index, count, settings)
                    write_atomic(target, text)
                    record.update(status="ok", message="", summary=_summary(json.loads(text)))
                except Exception as e:  # noqa: BLE001 - a failed page must not stop the rest
                    record.update(status="failed", message=_describe(e), result=None)
                record["seconds"] = round(time.perf_counter() - t0, 3)
            records.append(record)
            started = time.perf_counter()
    except Exception as e:  # noqa: BLE001 - unreadable or corrupt file
        records.append({"input": path, "page": len(records) + 1, "page_count": None,
                        "name": name, "result": None, "status": "failed",
                        "message": _describe(e), "seconds": round(time.perf_counter() - started, 3)})
    return records


def printable(text: str) -> str:
    """``text`` with control characters escaped, so that a file name holding
    a newline or a terminal sequence cannot forge a line of the messages."""
    return "".join(c if c.isprintable() or c == " " else
                   {"\n": "\\n", "\t": "\\t", "\r": "\\r"}.get(c, f"\\x{ord(c):02x}")
                   for c in text)


def _describe(e: BaseException) -> str:
    """A one-line reason for a failed page."""
    text = str(e) or type(e).__name__
    if not isinstance(e, (Error, OSError, _zefseg.PipelineError)):
        text = f"{type(e).__name__}: {text}"
    return text[:300]


def _summary(model: Dict[str, Any]) -> Dict[str, Any]:
    """The few figures of a page the index keeps."""
    counts: Dict[str, int] = {}
    for r in model["regions"]:
        key = r["type"] + ("-v" if r["direction"] == "v" else "-h") if r["type"] == "text" \
            else r["type"]
        counts[key] = counts.get(key, 0) + 1
    summary = {"width": model["width"], "height": model["height"], "dpi": model["dpi"],
               "skew_deg": model["skew_deg"], "regions": len(model["regions"]),
               "region_types": counts, "lines": len(model["lines"])}
    # What the decoder complained of (a damaged strip, say): the page may
    # not be what was scanned.
    if model.get("warnings"):
        summary["warnings"] = model["warnings"]
    return summary


# ---------------------------------------------------------------------------
# The run
# ---------------------------------------------------------------------------

@dataclass
class Job:
    """One input file and the name its results take in OUT_DIR."""

    path: str
    name: str


_PAGE_NAME = re.compile(r"^(.*)-p\d{3,}$", re.IGNORECASE)


def plan(input_dir: Path, recursive: bool = False) -> List[Job]:
    """The image files of ``input_dir`` in sorted order, each with a unique
    output name: the relative path without its ending ("-2", "-3" ... for
    files that share one, for a file named like a page of a TIFF file beside
    it -- "x-p001.png" next to "x.tif" -- and never "index")."""
    found: List[Path] = []
    if recursive:
        for root, dirs, files in os.walk(input_dir):
            dirs[:] = sorted(d for d in dirs if not d.startswith("."))
            found.extend(Path(root) / f for f in files)
    else:
        found = [p for p in input_dir.iterdir()]
    images = sorted(p for p in found
                    if not p.name.startswith(".") and p.suffix.lower() in IMAGE_EXTENSIONS
                    and p.is_file())
    used = {INDEX_NAME}
    jobs = []
    # The pages of a TIFF file are NAME-p001, NAME-p002 ...: a file named so
    # must not take one of their names.
    tiffs = {(p.relative_to(input_dir).parent / p.relative_to(input_dir).stem).as_posix().lower()
             for p in images if p.suffix.lower() in (".tif", ".tiff")}
    for p in images:
        rel = p.relative_to(input_dir)
        base = (rel.parent / rel.stem).as_posix()
        name, k = base, 2
        like_page = _PAGE_NAME.match(base)
        if like_page and like_page.group(1).lower() in tiffs:
            name = f"{base}-{k}"
            k += 1
        while name.lower() in used:
            name, k = f"{base}-{k}", k + 1
        used.add(name.lower())
        jobs.append(Job(str(p), name))
    return jobs


def _already_done(job: Job, out_dir: Path) -> bool:
    # A multi-page file is handed out again: its worker skips the pages
    # already written one by one.
    """True when the file's (first) result is already in out_dir."""
    return (out_dir / f"{job.name}.json").exists()


class Progress:
    """A one-line progress report on a terminal; silent otherwise."""

    def __init__(self, total: int, enabled: bool) -> None:
        """A report over ``total`` files, drawn only when ``enabled``."""
        self.total, self.enabled = total, enabled
        self.files = self.pages = self.failed = self.skipped = 0
        self.start = time.monotonic()
        self._last = 0.0

    def update(self, records: List[Dict[str, Any]], force: bool = False) -> None:
        """Counts the records of one finished file and redraws the line."""
        self.files += 1 if records else 0
        for r in records:
            self.pages += 1
            self.failed += r["status"] == "failed"
            self.skipped += r["status"] == "skipped"
        now = time.monotonic()
        if not self.enabled or (not force and now - self._last < 0.2):
            return
        self._last = now
        elapsed = now - self.start
        rate = (self.pages - self.skipped) / elapsed if elapsed > 0 else 0.0
        left = self.total - self.files
        eta = f", {left / (self.files / elapsed):.0f} s left" if self.files and elapsed > 0 else ""
        sys.stderr.write(f"\r\x1b[Kzefseg.batch: {self.files}/{self.total} files, "
                         f"{self.pages} pages ({self.failed} failed, {self.skipped} skipped), "
                         f"{rate:.1f} pages/s{eta}")
        sys.stderr.flush()

    def finish(self) -> None:
        """Draws the final counts and ends the line."""
        if self.enabled:
            self.update([], force=True)
            sys.stderr.write("\n")


@dataclass
class RunResult:
    """What a batch run did, page by page."""

    records: List[Dict[str, Any]] = field(default_factory=list)
    threads: int = 0  # worker threads of the cluster

    @property
    def ok(self) -> int:
        """Pages analysed in this run."""
        return sum(r["status"] == "ok" for r in self.records)

    @property
    def failed(self) -> List[Dict[str, Any]]:
        """Records of the pages (or files) that failed."""
        return [r for r in self.records if r["status"] == "failed"]

    @property
    def skipped(self) -> int:
        """Pages whose result was already there."""
        return sum(r["status"] == "skipped" for r in self.records)


def run(input_dir: str, out_dir: str, *, workers: Optional[int] = None,
        scheduler: Optional[str] = None, options: Optional[Options] = None,
        recursive: bool = False, progress: bool = False, in_flight: int = 0,
        report=None, warn=None) -> RunResult:
    """Analyses every page under ``input_dir`` into ``out_dir``.

    Args:
        input_dir, out_dir: the folders of page images and of results.
        workers: worker processes of the local cluster (default: CPU count).
        scheduler: address of an existing Dask scheduler instead.
        options: what to compute (see :class:`Options`).
        recursive: also look in subfolders (their layout is kept in out_dir).
        progress: show a progress line on stderr.
        in_flight: files handed to the cluster at once (default: 4 per
            worker thread), so that millions of pages never sit in the
            scheduler together.
        report: called with each failed page's record as it comes in.
        warn: called with the record of each page done with warnings (the
            decoder's complaints, in its summary's "warnings").

    Returns:
        The records of every page: ok, failed (with a message) or skipped.
    """
    from dask.distributed import Client, LocalCluster, as_completed

    options = options or Options()
    src, dst = Path(input_dir), Path(out_dir)
    if not src.is_dir():
        raise Error(f"{input_dir}: not a folder")
    dst.mkdir(parents=True, exist_ok=True)
    jobs = plan(src, recursive)
    result = RunResult()
    pending: List[Job] = []
    for job in jobs:
        if not options.overwrite and _already_done(job, dst):
            result.records.append({"input": job.path, "page": 1, "page_count": 1,
                                   "name": job.name, "result": f"{job.name}.json",
                                   "status": "skipped", "message": "", "seconds": 0.0})
        else:
            pending.append(job)
    bar = Progress(len(jobs), progress)
    bar.files = bar.pages = bar.skipped = len(jobs) - len(pending)
    started = time.time()
    waiting = {job.path: job for job in pending}  # files not finished yet
    last_index = 0.0

    def index_now(final: bool) -> None:
        """Rewrites OUT_DIR/index.json with the pages so far; files not done
        yet are listed as "pending" (or "not run" once the run has stopped)."""
        state = "not run" if final else "pending"
        unfinished = [{"input": j.path, "page": None, "page_count": None, "name": j.name,
                       "result": None, "status": state, "message": "", "seconds": 0.0}
                      for j in waiting.values()]
        _write_index(dst, result, started, options, scheduler, workers, unfinished, final)

    cluster = None
    if scheduler:
        client = Client(scheduler)
    else:
        n = workers or os.cpu_count() or 1
        cluster = LocalCluster(n_workers=n, threads_per_worker=1, processes=True,
                               dashboard_address=None, silence_logs=40)
        client = Client(cluster)
    try:
        threads = max(1, sum(client.nthreads().values()))
        result.threads = threads
        limit = in_flight or 4 * threads
        todo = iter(pending)
        futures = as_completed()

        def submit_next() -> bool:
            """Hands the next file to the cluster; False when none is left."""
            job = next(todo, None)
            if job is None:
                return False
            futures.add(client.submit(process_file, job.path, job.name, str(dst), options,
                                      pure=False))
            return True

        for _ in range(limit):
            if not submit_next():
                break
        for future in futures:
            try:
                records = future.result()
            except Exception as e:  # noqa: BLE001 - a worker lost, say
                records = [{"input": "?", "page": None, "page_count": None, "name": future.key,
                            "result": None, "status": "failed", "message": _describe(e),
                            "seconds": 0.0}]
            future.release()
            result.records.extend(records)
            for r in records:
                waiting.pop(r["input"], None)
                if r["status"] == "failed" and report is not None:
                    report(r)
                elif r.get("summary", {}).get("warnings") and warn is not None:
                    warn(r)
            bar.update(records)
            # The index follows the run (at most once a second), so that it
            # tells how far a running or killed run got.
            if time.monotonic() - last_index >= 1.0:
                index_now(False)
                last_index = time.monotonic()
            submit_next()
    except BaseException:
        index_now(True)
        raise
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    bar.finish()
    index_now(True)
    return result


def _write_index(out_dir: Path, result: RunResult, started: float, options: Options,
                 scheduler: Optional[str], workers: Optional[int],
                 unfinished: Sequence[Dict[str, Any]] = (), final: bool = True) -> None:
    """Writes OUT_DIR/index.json: the run's totals and every page's record,
    with the files not finished yet (``unfinished``)."""
    index = {
        "tool": dict(TOOL), "command": "layout", "format": "json",
        "arguments": sys.argv[1:],
        "started": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(started)),
        "finished": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime()) if final else None,
        "complete": final and not result.failed and not unfinished,
        "seconds": round(time.time() - started, 3),
        "jobs": result.threads, "scheduler": scheduler, "workers": workers,
        "totals": {"pages": len(result.records), "ok": result.ok,
                   "failed": len(result.failed), "skipped": result.skipped,
                   "not_run": sum(r["status"] == "not run" for r in unfinished)},
        "pages": sorted(list(result.records) + list(unfinished),
                        key=lambda r: (r["name"], r["page"] or 0)),
    }
    write_atomic(out_dir / f"{INDEX_NAME}.json", json.dumps(index, indent=2) + "\n")


def main(argv: Optional[Sequence[str]] = None) -> int:
    """The command line; returns the exit status (0 all pages ok, 1 some
    failed, 2 bad arguments, 130 interrupted)."""
    p = argparse.ArgumentParser(
        prog="python3 -m zefseg.batch",
        description="Layout analysis of a folder of page images on a Dask cluster: one JSON "
                    "result per page in OUT_DIR (pages already done are skipped).")
    p.add_argument("input_dir", metavar="INPUT_DIR", help="folder of page images")
    p.add_argument("out_dir", metavar="OUT_DIR", help="folder for the results")
    where = p.add_mutually_exclusive_group()
    where.add_argument("--workers", type=int, metavar="N",
                       help="start a local cluster of N worker processes (default: CPU count)")
    where.add_argument("--scheduler", metavar="ADDRESS",
                       help="use an existing Dask cluster, e.g. tcp://10.0.0.5:8786")
    p.add_argument("-r", "--recursive", action="store_true", help="also read subfolders")
    p.add_argument("--dpi", type=int, default=0,
                   help="resolution of the pages (default: from the file, else 300)")
    p.add_argument("--threshold", type=int, metavar="LEVEL",
                   help="fixed grey threshold (darker pixels are ink) instead of Otsu's")
    p.add_argument("--mode", type=int, choices=(0, 1, 2), default=0,
                   help="2 adds the consolidation of regions into row bands (0 and 1: without)")
    p.add_argument("--direction", choices=("both", "horizontal", "vertical"), default="both",
                   help="text directions to find")
    p.add_argument("--no-lines", action="store_true",
                   help="do not find the text lines of each text region")
    p.add_argument("--no-skew", action="store_true",
                   help="accepted for old scripts; the page preparation always measures the skew")
    p.add_argument("--prepare", default="all", metavar="STEPS",
                   help="page preparation: all (default), none, or a comma-separated list of "
                        "resample, deskew, borders")
    p.add_argument("--lines", choices=("whole", "pieces"), default="whole", dest="line_form",
                   help="whole text lines (default) or the library's line pieces")
    p.add_argument("--rotate", type=int, choices=(0, 90, 180, 270), default=0,
                   help="turn every page clockwise by this many degrees first")
    p.add_argument("--ocr", action="store_true",
                   help="also read the text with Tesseract, as zefseg ocr (JSON results)")
    p.add_argument("--lang", default="eng",
                   help="with --ocr: Tesseract models, e.g. deu, Fraktur+deu, jpn")
    p.add_argument("--level", choices=("line", "region"), default="line",
                   help="with --ocr: hand Tesseract each line, or each region")
    p.add_argument("--overwrite", action="store_true", help="analyse pages already done again")
    p.add_argument("--in-flight", type=int, default=0, metavar="N",
                   help="files handed to the cluster at once (default: 4 per worker thread)")
    p.add_argument("-q", "--quiet", action="store_true", help="no progress line")
    args = p.parse_args(argv)
    if args.workers is not None and args.workers < 1:
        p.error("--workers must be at least 1")
    if args.threshold is not None and not 0 <= args.threshold <= 256:
        p.error("--threshold must be from 0 to 256")
    options = Options(dpi=max(0, args.dpi), threshold=args.threshold, mode=args.mode,
                      direction=args.direction, with_lines=not args.no_lines,
                      with_skew=not args.no_skew, overwrite=args.overwrite,
                      prepare=args.prepare, rotate=args.rotate, line_form=args.line_form,
                      command="ocr" if args.ocr else "layout", lang=args.lang,
                      level=args.level)

    def report(r: Dict[str, Any], message: Optional[str] = None) -> None:
        """Prints one failed page (or a warning of one) on stderr as it comes in."""
        page = f" page {r['page']}" if (r.get("page_count") or 1) > 1 else ""
        sys.stderr.write(f"\r\x1b[K" if sys.stderr.isatty() else "")
        sys.stderr.write(printable(f"zefseg.batch: {r['input']}{page}: "
                                   f"{r['message'] if message is None else message}") + "\n")

    warned = set()

    def warn(r: Dict[str, Any]) -> None:
        """Prints each distinct warning once a run."""
        for w in r["summary"]["warnings"]:
            if w not in warned:
                warned.add(w)
                report(r, f"warning: {w}")

    try:
        result = run(args.input_dir, args.out_dir, workers=args.workers,
                     scheduler=args.scheduler, options=options, recursive=args.recursive,
                     progress=not args.quiet and sys.stderr.isatty(), in_flight=args.in_flight,
                     report=report, warn=warn)
    except KeyboardInterrupt:
        sys.stderr.write("\nzefseg.batch: interrupted; run again to resume\n")
        return 130
    except Error as e:
        sys.stderr.write(f"zefseg.batch: {e}\n")
        return 2
    except OSError as e:  # the results or the index cannot be written
        sys.stderr.write(printable(f"zefseg.batch: {e}") + "\n")
        return 1
    failed = len(result.failed)
    print(f"zefseg.batch: {result.ok} pages analysed, {result.skipped} skipped, "
          f"{failed} failed; results in {args.out_dir}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
