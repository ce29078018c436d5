"""zefseg.analyse: the tool's page pipeline from Python, on files and on
pages in memory."""

from __future__ import annotations

import numpy as np
import pytest
from PIL import Image

import pages
import zefseg


@pytest.fixture(scope="module")
def doc():
    return pages.document_page()


def _without_name(model):
    model = dict(model)
    model.pop("image")
    return model


def test_a_page_in_memory_is_the_file_of_it(doc, tmp_path):
    """Every form of one page gives the model of its file: bool mask, Pillow
    "1" and numpy.asarray of it, grey array (grey by default) and Pillow "L",
    RGB array; the file's (or the Pillow image's) resolution is used."""
    Image.fromarray(~doc).save(tmp_path / "page.png", dpi=(200, 200))
    from_file = zefseg.analyse(tmp_path / "page.png")
    assert (from_file["dpi"], from_file["dpi_source"]) == (200, "file")
    assert from_file["image"] == str(tmp_path / "page.png")
    pil = Image.open(tmp_path / "page.png")
    pil.load()
    assert pil.mode == "1"
    assert _without_name(zefseg.analyse(pil)) == _without_name(from_file)
    same_regions = from_file["regions"]
    for form in (doc, np.asarray(pil), zefseg.pack(doc)):
        assert zefseg.analyse(form, dpi=200)["regions"] == same_regions
    grey = pages.grey(doc)
    for form in (grey, Image.fromarray(grey), pages.colour(doc)):
        model = zefseg.analyse(form, dpi=200, threshold=128)
        assert model["regions"] == same_regions
        assert model["colour"] in ("grey", "colour")
    # Told it is a mask, the grey page is all ink (no pixel is 0).
    ink = zefseg.analyse(grey, dpi=200, pixels="ink")
    assert ink["colour"] == "bilevel" and ink["regions"] != same_regions


def test_preparation_none_is_the_librarys_raw_layout(doc):
    model = zefseg.analyse(doc, dpi=300, prepare="none")
    prep = model["preparation"]
    assert prep["steps"] == "none"
    assert not any(prep[k]["done"] for k in ("resample", "borders", "deskew"))
    ordered = [r for r in model["regions"] if r["type"] != "separator"]
    assert [tuple(r["bbox"]) for r in ordered] == [r.box for r in zefseg.layout(doc, dpi=300)]


def test_a_turned_page_is_turned_back_and_mapped_onto_its_own_grid(doc):
    level = zefseg.analyse(doc, dpi=300, prepare="none")
    turned = zefseg.analyse(np.rot90(doc, 1).copy(), dpi=300, prepare="none", rotate=90)
    assert turned["preparation"]["rotate"] == 90
    h, w = doc.shape
    # np.rot90 turns counter-clockwise: level (x, y) lies at (y, w - x).
    want = [[t, w - r, b, w - l] for l, t, r, b in (x["bbox"] for x in level["regions"])]
    assert [x["bbox"] for x in turned["regions"]] == want


def test_bad_arguments_raise_errors_of_the_hierarchy(doc, tmp_path):
    for call in (lambda: zefseg.analyse(doc, prepare="sharpen"),
                 lambda: zefseg.analyse(doc, rotate=45),
                 lambda: zefseg.analyse(doc, direction="diagonal"),
                 lambda: zefseg.analyse(tmp_path / "missing.png")):
        with pytest.raises(zefseg.Error):
            call()
