"""zefseg.ocr: the text of a page through the tool's pipeline and Tesseract."""

from __future__ import annotations

import json
import os
import shutil
import subprocess
from pathlib import Path

import numpy as np
import pytest
from PIL import Image

import zefseg
from zefseg import batch

SAMPLE = Path(__file__).resolve().parents[2] / "examples" / "sample-page.png"
TESSDATA = Path(os.environ.get("TESSDATA_PREFIX") or "/usr/share/tesseract-ocr/5/tessdata")
HAVE_MODELS = all((TESSDATA / f"{m}.traineddata").exists() for m in ("eng", "jpn", "jpn_vert"))
IN_CI = os.environ.get("CI", "").lower() in ("true", "1", "yes")

needs_models = pytest.mark.skipif(
    not HAVE_MODELS and not IN_CI,
    reason="Tesseract models eng, jpn, jpn_vert not installed "
           "(Debian tesseract-ocr-eng, -jpn, -jpn-vert)")


def texts(model):
    """What was read, region by region, in reading order."""
    return [(r["id"], r.get("text")) for r in model["regions"] if r["type"] == "text"]


@pytest.fixture(scope="module")
def sample_read():
    return zefseg.ocr(str(SAMPLE), lang="eng+jpn")


@needs_models
def test_reads_the_sample_page_in_reading_order(sample_read):
    text = sample_read["text"]
    assert text.index("On Reading the Printed Page") < text.index("When every region")
    assert "名前はまだ無い" in text
    assert sample_read["ocr"]["vertical_lang"] == "jpn_vert"
    for line in sample_read["lines"]:
        assert isinstance(line["text"], str) and 0.0 <= line["confidence"] <= 1.0


@needs_models
def test_a_page_in_memory_reads_as_its_file(sample_read):
    pixels = np.asarray(Image.open(SAMPLE))
    assert texts(zefseg.ocr(pixels, lang="eng+jpn", dpi=300)) == texts(sample_read)


@needs_models
@pytest.mark.skipif(not os.environ.get("ZEFSEG_TOOL"), reason="the command-line tool is not built")
def test_the_same_text_as_the_tool(sample_read):
    out = subprocess.run([os.environ["ZEFSEG_TOOL"], "ocr", str(SAMPLE), "--lang", "eng+jpn",
                          "--format", "json"], check=True, capture_output=True, text=True).stdout
    tool = json.loads(out)
    assert texts(tool) == texts(sample_read)
    assert [l["words"] for l in tool["lines"]] == [l["words"] for l in sample_read["lines"]]


def test_a_missing_model_names_its_package_before_the_page_is_read():
    with pytest.raises(zefseg.Error, match="tesseract-ocr-qqq"):
        zefseg.ocr("/nonexistent/page.png", lang="eng+qqq")
    with pytest.raises(zefseg.InvalidArgumentError):
        zefseg.ocr(str(SAMPLE), level="word")


@needs_models
def test_the_batch_reads_text_with_ocr(tmp_path):
    src = tmp_path / "in"
    src.mkdir()
    shutil.copy(SAMPLE, src / "sample.png")
    result = batch.run(str(src), str(tmp_path / "out"), workers=1,
                       options=batch.Options(command="ocr", lang="eng+jpn"))
    assert result.ok == 1, result
    model = json.loads((tmp_path / "out" / "sample.json").read_text(encoding="utf-8"))
    assert model["command"] == "ocr"
    assert "Tables are recognised by their ruling lines." in " ".join(model["text"].split())
