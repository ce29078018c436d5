"""zefseg.batch on a local cluster of two worker processes."""

from __future__ import annotations

import json
import os
import struct
import subprocess
import sys
from pathlib import Path

import pytest
from PIL import Image

import pages
import zefseg
from zefseg import batch

MODEL_KEYS = {"area", "binarization", "bits_per_pixel", "colour", "command", "directions",
              "dpi", "dpi_source", "height", "image", "layout_skew_deg", "library_dpi", "lines",
              "mode", "page", "pages", "preparation", "regions", "skew_deg", "skew_depth", "tool",
              "width"}
REGION_KEYS = {"id", "type", "direction", "kind", "kind_code", "bbox", "order", "lines"}
LINE_KEYS = {"id", "bbox", "direction", "region", "kind", "kind_code", "components"}
# The scoring script lives in the shared folder beside the project
# (ZEFSEG_SHARED_DIR names another place).
SHARED = Path(os.environ.get("ZEFSEG_SHARED_DIR") or Path(__file__).resolve().parents[3] / "shared")
SCORE = SHARED / "tools" / "score.py"
IN_CI = os.environ.get("CI", "").lower() in ("true", "1", "yes")


@pytest.fixture(scope="module")
def folder(tmp_path_factory):
    """Five good pages in four files, a corrupt file, a truncated one and a
    file that is no image."""
    d = tmp_path_factory.mktemp("pages")
    doc = pages.document_page()
    Image.fromarray(~doc).save(d / "a_text.png", dpi=(300, 300))
    Image.fromarray(pages.grey(pages.small_page())).save(d / "b_grey.png")
    Image.fromarray(pages.colour(pages.small_page(9))).save(d / "c_colour.png")
    first, second = Image.fromarray(~pages.vertical_page()), Image.fromarray(~pages.small_page())
    first.save(d / "d_multi.tif", save_all=True, append_images=[second], dpi=(200, 200))
    (d / "broken.png").write_bytes(b"\x89PNG\r\n\x1a\n" + bytes(range(256)) * 4)
    good = (d / "a_text.png").read_bytes()
    (d / "truncated.png").write_bytes(good[:len(good) // 3])
    (d / "notes.txt").write_text("not a page")
    return d


@pytest.fixture(scope="module")
def first_run(folder, tmp_path_factory):
    out = tmp_path_factory.mktemp("results")
    failures = []
    result = batch.run(str(folder), str(out), workers=2, report=failures.append)
    return out, result, failures


GOOD = ["a_text", "b_grey", "c_colour", "d_multi-p001", "d_multi-p002"]


def test_one_result_per_good_page_and_the_bad_files_reported(first_run):
    out, result, failures = first_run
    names = sorted(p.name for p in out.iterdir())
    assert names == sorted([f"{n}.json" for n in GOOD] + ["index.json"])
    assert result.ok == 5 and result.skipped == 0
    bad = sorted(Path(r["input"]).name for r in result.failed)
    assert bad == ["broken.png", "truncated.png"]
    assert sorted(Path(r["input"]).name for r in failures) == bad
    assert all(r["message"] for r in result.failed)
    index = json.loads((out / "index.json").read_text())
    assert index["totals"] == {"pages": 7, "ok": 5, "failed": 2, "skipped": 0, "not_run": 0}
    assert not index["complete"]


def test_results_hold_the_tool_model_of_each_page(first_run, folder):
    out, _, _ = first_run
    model = json.loads((out / "a_text.json").read_text())
    assert set(model) == MODEL_KEYS
    assert (model["width"], model["height"], model["dpi"], model["dpi_source"]) == \
        (1240, 1754, 300, "file")
    assert (model["colour"], model["binarization"], model["bits_per_pixel"]) == ("bilevel", "none", 1)
    assert model["tool"]["name"] == "zefseg.batch"
    # The same pipeline as zefseg.analyse, which on this level page changes
    # nothing: the regions are the library's own.
    mine = zefseg.analyse(str(folder / "a_text.png"))
    mine["tool"] = model["tool"]
    assert model == mine
    regions = zefseg.layout(pages.document_page(), dpi=300)
    ordered = [r for r in model["regions"] if r["type"] != "separator"]
    assert [(r["bbox"], r["kind_code"], r["order"]) for r in ordered] == \
        [(list(r.box), int(r.kind), r.order) for r in regions]
    for r in model["regions"]:
        assert set(r) >= REGION_KEYS
        assert all(set(model["lines"][i]) >= LINE_KEYS and model["lines"][i]["region"] == r["id"]
                   for i in r["lines"])
    assert model["skew_depth"] == 1

    grey = json.loads((out / "b_grey.json").read_text())
    assert (grey["colour"], grey["binarization"], grey["skew_depth"], grey["dpi_source"]) == \
        ("grey", "otsu", 1, "default")
    multi = json.loads((out / "d_multi-p002.json").read_text())
    assert (multi["page"], multi["pages"], multi["dpi"]) == (2, 2, 200)
    second = zefseg.analyse(str(folder / "d_multi.tif"), page=2)
    assert multi["regions"] == second["regions"]


def test_a_second_run_skips_what_is_done_and_redoes_what_is_missing(first_run, folder):
    out, _, _ = first_run
    stamps = {p.name: p.stat().st_mtime_ns for p in out.glob("*.json") if p.name != "index.json"}
    (out / "b_grey.json").unlink()
    again = batch.run(str(folder), str(out), workers=2)
    assert again.ok == 1 and again.skipped == 4 and len(again.failed) == 2
    for name, stamp in stamps.items():
        if name != "b_grey.json":
            assert (out / name).stat().st_mtime_ns == stamp
    assert (out / "b_grey.json").exists()
    assert not [p for p in out.iterdir() if p.name.startswith(".")]


def test_the_command_line_reports_failures_and_exits_1(folder, tmp_path):
    env = dict(os.environ)
    proc = subprocess.run([sys.executable, "-m", "zefseg.batch", str(folder), str(tmp_path / "o"),
                           "--workers", "2", "--no-lines", "--no-skew"],
                          capture_output=True, text=True, env=env, timeout=300)
    assert proc.returncode == 1, proc.stderr
    assert "broken.png" in proc.stderr and "truncated.png" in proc.stderr
    assert "5 pages analysed" in proc.stdout
    model = json.loads((tmp_path / "o" / "a_text.json").read_text())
    assert model["lines"] == []


def test_plan_names_every_file_once(tmp_path):
    for name in ("a.png", "a.tif", "index.png", "B.JPG", ".hidden.png", "x.txt"):
        (tmp_path / name).write_bytes(b"")
    (tmp_path / "sub").mkdir()
    (tmp_path / "sub" / "a.png").write_bytes(b"")
    flat = [(Path(j.path).name, j.name) for j in batch.plan(tmp_path)]
    assert flat == [("B.JPG", "B"), ("a.png", "a"), ("a.tif", "a-2"), ("index.png", "index-2")]
    deep = [j.name for j in batch.plan(tmp_path, recursive=True)]
    assert "sub/a" in deep


def test_pages_of_a_tiff_and_a_file_named_like_them_get_distinct_results(tmp_path):
    d = tmp_path / "in"
    d.mkdir()
    first, second = Image.fromarray(~pages.small_page()), Image.fromarray(~pages.small_page(3))
    first.save(d / "x.tif", save_all=True, append_images=[second])
    Image.fromarray(~pages.small_page(5)).save(d / "x-p001.png")
    (d / "bad\nzefseg.batch: all done.png").write_bytes(b"\x89PNG\r\n\x1a\n" + bytes(64))
    assert [j.name for j in batch.plan(d)][1:] == ["x-p001-2", "x"]
    proc = subprocess.run([sys.executable, "-m", "zefseg.batch", str(d), str(tmp_path / "o"),
                           "--workers", "1", "--no-lines", "--no-skew"],
                          capture_output=True, text=True, timeout=300)
    assert proc.returncode == 1, proc.stderr
    results = sorted(p.name for p in (tmp_path / "o").glob("x*.json"))
    assert results == ["x-p001-2.json", "x-p001.json", "x-p002.json"]
    images = {json.loads((tmp_path / "o" / r).read_text())["image"] for r in results}
    assert len(images) == 2  # the TIFF's pages and the PNG each have their own
    # A name holding a newline cannot forge a line of the messages.
    lines = [line for line in proc.stderr.splitlines() if line.strip()]
    assert len(lines) == 1 and "bad\\nzefseg.batch: all done.png" in lines[0], proc.stderr


def test_the_index_is_written_as_the_run_goes(tmp_path):
    d = tmp_path / "in"
    d.mkdir()
    for name in ("a", "c", "d"):
        Image.fromarray(~pages.small_page()).save(d / f"{name}.png")
    (d / "b.png").write_bytes(b"\x89PNG\r\n\x1a\n" + bytes(64))
    out = tmp_path / "o"
    seen = []

    def look(record):
        """When b fails, a is done and c, d are still to come."""
        seen.append(json.loads((out / "index.json").read_text()))

    batch.run(str(d), str(out), workers=1, in_flight=1, report=look)
    assert len(seen) == 1
    during = {p["name"]: p["status"] for p in seen[0]["pages"]}
    assert during == {"a": "ok", "b": "pending", "c": "pending", "d": "pending"}
    assert seen[0]["finished"] is None and not seen[0]["complete"]
    after = json.loads((out / "index.json").read_text())
    assert {p["name"]: p["status"] for p in after["pages"]} == \
        {"a": "ok", "b": "failed", "c": "ok", "d": "ok"}
    assert after["finished"] is not None


def test_results_are_read_by_the_scoring_script(first_run, tmp_path):
    if not SCORE.exists():
        why = f"no scoring script {SCORE} (set ZEFSEG_SHARED_DIR to the shared folder)"
        if IN_CI:
            pytest.fail(why + " (CI=true: a test may not skip)")
        pytest.skip(why)
    out, _, _ = first_run
    gt = json.loads((out / "a_text.json").read_text())
    gt_path = tmp_path / "gt.json"
    gt_path.write_text(json.dumps(gt))
    proc = subprocess.run(["/usr/bin/python3", str(SCORE), str(gt_path), str(out / "a_text.json")],
                          capture_output=True, text=True, timeout=120)
    assert proc.returncode == 0, proc.stderr
    score = json.loads(proc.stdout)
    if gt["regions"]:
        assert score["layout"]["f1"] == 1.0


@pytest.mark.skipif(not os.environ.get("ZEFSEG_TOOL"), reason="the command-line tool is not built")
def test_results_are_the_command_line_tools_own_at_every_depth(tmp_path):
    """zefseg layout, zefseg.batch and zefseg.analyse give the same JSON,
    byte for byte but for the tool's name, on 1-bit, grey and colour files,
    at 300 dpi and at 72 dpi (resampled)."""
    src = tmp_path / "in"
    src.mkdir()
    doc = pages.document_page()
    Image.fromarray(~doc).save(src / "bilevel.png", dpi=(300, 300))
    Image.fromarray(pages.grey(doc)).save(src / "grey.png", dpi=(300, 300))
    Image.fromarray(pages.colour(doc)).save(src / "colour.png")
    low = Image.fromarray(pages.grey(doc)).resize((doc.shape[1] * 72 // 300,
                                                  doc.shape[0] * 72 // 300), Image.BILINEAR)
    low.save(src / "grey72.png", dpi=(72, 72))
    Image.fromarray(~pages.vertical_page()).save(src / "vert.png")
    tool = subprocess.run([os.environ["ZEFSEG_TOOL"], "layout", str(src), "--out-dir",
                           str(tmp_path / "tool"), "-q"], capture_output=True, text=True,
                          timeout=300)
    assert tool.returncode == 0, tool.stderr
    batch.run(str(src), str(tmp_path / "py"), workers=2)
    for name in ("bilevel", "grey", "colour", "grey72", "vert"):
        theirs = (tmp_path / "tool" / f"{name}.json").read_text()
        ours = (tmp_path / "py" / f"{name}.json").read_text()
        assert ours == theirs.replace('"name": "zefseg"', '"name": "zefseg.batch"'), name
        model = json.loads(theirs)
        assert zefseg.analyse(str(src / f"{name}.png")) == model, name
    assert json.loads(theirs)["colour"] == "bilevel"
    low_model = json.loads((tmp_path / "py" / "grey72.json").read_text())
    assert low_model["preparation"]["resample"]["done"] and low_model["dpi"] == 72


def test_an_existing_cluster_takes_the_pages(folder, tmp_path):
    from dask.distributed import LocalCluster

    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster:
        result = batch.run(str(folder), str(tmp_path / "o"), scheduler=cluster.scheduler_address)
    assert result.ok == 5 and len(result.failed) == 2 and result.threads == 2
    index = json.loads((tmp_path / "o" / "index.json").read_text())
    assert index["scheduler"] == cluster.scheduler_address and index["jobs"] == 2


def _first_directory(tiff: bytes):
    """Where the first page directory of a little-endian TIFF file starts,
    its entry count and its tags' values."""
    assert tiff[:2] == b"II"
    ifd = struct.unpack_from("<I", tiff, 4)[0]
    n = struct.unpack_from("<H", tiff, ifd)[0]
    tags = {}
    for k in range(n):
        tag, kind = struct.unpack_from("<HH", tiff, ifd + 2 + 12 * k)
        tags[tag] = struct.unpack_from("<I" if kind == 4 else "<H", tiff, ifd + 10 + 12 * k)[0]
    return ifd, n, tags


def test_damaged_tiffs_fail_the_page_they_break_at_or_carry_the_decoders_warning(tmp_path):
    d = tmp_path / "in"
    d.mkdir()
    scans = [Image.fromarray(~pages.small_page(i)) for i in range(3)]
    # Three pages whose first directory points past the end of the file.
    scans[0].save(d / "scan.tif", save_all=True, append_images=scans[1:], compression="group4")
    t = bytearray((d / "scan.tif").read_bytes())
    ifd, n, _ = _first_directory(t)
    struct.pack_into("<I", t, ifd + 2 + 12 * n, len(t) + 5000)
    (d / "scan.tif").write_bytes(bytes(t))
    # One page whose G4 strip holds garbage halfway: libtiff warns and decodes on.
    scans[0].save(d / "strip.tif", compression="group4")
    t = bytearray((d / "strip.tif").read_bytes())
    _, _, tags = _first_directory(t)
    at, size = tags[273], tags[279]
    assert size > 100
    for i in range(at + size // 2, at + size // 2 + 24):
        t[i] = 0xFF if i % 2 else 0
    (d / "strip.tif").write_bytes(bytes(t))

    out = tmp_path / "o"
    proc = subprocess.run([sys.executable, "-m", "zefseg.batch", str(d), str(out),
                           "--workers", "1"], capture_output=True, text=True, timeout=300)
    assert proc.returncode == 1, proc.stderr
    index = json.loads((out / "index.json").read_text())
    by_name = {p["name"]: p for p in index["pages"]}
    assert sorted(by_name) == ["scan-p001", "scan-p002", "strip"]
    assert by_name["scan-p001"]["status"] == "ok"
    broken = by_name["scan-p002"]
    assert broken["status"] == "failed" and broken["result"] is None
    assert "damaged page directory" in broken["message"]
    assert not (out / "scan-p002.json").exists()

    warned = by_name["strip"]
    assert warned["status"] == "ok"
    model = json.loads((out / "strip.json").read_text())
    assert model["warnings"] and "TIFF decoder" in model["warnings"][0]
    assert warned["summary"]["warnings"] == model["warnings"]
    lines = [line for line in proc.stderr.splitlines() if line.strip()]
    assert len(lines) == 2, proc.stderr
    assert "scan.tif page 2: the TIFF file breaks off at this page" in proc.stderr
    assert "strip.tif: warning: TIFF decoder" in proc.stderr
