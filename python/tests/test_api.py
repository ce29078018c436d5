"""Each function of zefseg against the C interface on the same pixels."""

from __future__ import annotations

import math

import numpy as np
import pytest

import c_api
import pages
import zefseg

OPTIONS = {"both": 0, "horizontal": 1, "vertical": 2}


@pytest.fixture
def c_fresh(tmp_path):
    """A factory of freshly loaded copies of the C library."""
    path = c_api.library_path()
    if path is None:
        pytest.skip("ZEFSEG_C_LIBRARY does not name the shared library to compare with")
    return lambda: c_api.CLibrary(path, str(tmp_path))


def as_rows(regions):
    return [r.box + (int(r.kind),) for r in regions]


def as_c_lines(found):
    return [(l.box, l.score, int(l.kind), l.components) for l in found]


@pytest.mark.parametrize("page", ["document", "vertical", "small"])
@pytest.mark.parametrize("mode,direction", [(1, "both"), (2, "both"), (1, "horizontal"),
                                            (1, "vertical")])
def test_layout_gives_the_regions_of_the_c_interface(request, c_lib, page, mode, direction):
    mask = request.getfixturevalue(page)
    regions = zefseg.layout(mask, dpi=300, mode=mode, direction=direction)
    status, expected, _ = c_lib.layout(mask, 300, mode, OPTIONS[direction])
    assert status == 0
    assert as_rows(regions) == expected
    assert [r.order for r in regions] == list(range(len(regions)))
    assert all(isinstance(r.kind, zefseg.RegionKind) for r in regions)


def test_layout_of_an_area_and_at_another_resolution(c_lib, document):
    area = (60, 150, 620, 920)
    regions = zefseg.layout(document, dpi=(150, 200), area=area)
    status, expected, _ = c_lib.layout(document, 200, 1, 0, area)
    assert status == 0
    assert as_rows(regions) == expected


def test_region_fields_and_kind_names():
    r = zefseg.Region(zefseg.RegionKind.VERTICAL_TEXT, (10, 20, 50, 120), 3)
    assert (r.left, r.top, r.right, r.bottom, r.width, r.height) == (10, 20, 50, 120, 40, 100)
    assert [k.library_name for k in zefseg.RegionKind] == [
        "HorizontalText", "VerticalText", "Table", "NonText"]


@pytest.mark.parametrize("direction", ["both", "horizontal", "vertical"])
@pytest.mark.parametrize("page,area", [("document", None), ("document", (80, 170, 600, 900)),
                                       ("vertical", None), ("small", None)])
def test_lines_give_the_store_of_the_c_interface(request, c_lib, page, area, direction):
    mask = request.getfixturevalue(page)
    found, skew = zefseg.lines(mask, area, dpi=300, direction=direction)
    status, expected, c_skew = c_lib.lines(mask, area, 300, OPTIONS[direction])
    assert status == 0
    assert as_c_lines(found) == expected
    assert skew == c_skew
    for line in found:
        assert isinstance(line.score, float)
        assert all(len(c) == 4 for c in line.components)


def test_a_page_without_long_lines_does_not_inherit_the_previous_skew(c_fresh):
    skewed = pages.skewed(pages.document_page(), 40)
    blank = np.zeros((400, 600), bool)
    _, first = zefseg.lines(skewed)
    _, after = zefseg.lines(blank)
    assert after == 0.0
    assert first == c_fresh().lines(skewed)[2]
    assert after == c_fresh().lines(blank)[2]


def test_results_do_not_depend_on_earlier_calls(document, vertical):
    fresh_lines = zefseg.lines(document)
    fresh_layout = zefseg.layout(document)
    zefseg.layout(vertical, direction="vertical")
    zefseg.lines(vertical, direction="horizontal")
    assert zefseg.lines(document) == fresh_lines
    assert zefseg.layout(document) == fresh_layout


@pytest.mark.parametrize("drift", [0, 25, -40])
def test_detect_skew_matches_the_c_interface_at_every_depth(c_lib, drift):
    mask = pages.skewed(pages.document_page(), drift)
    status, expected = c_lib.detect_bilevel(mask)
    assert zefseg.detect_skew(mask) == expected and status == 0
    for samples in (pages.grey(mask), pages.colour(mask)):
        status, expected = c_lib.detect_samples(samples)
        if status == 29:
            with pytest.raises(zefseg.NoAngleError) as err:
                zefseg.detect_skew(samples)
            assert err.value.code == 29
        else:
            assert status == 0
            assert zefseg.detect_skew(samples) == expected


def test_detect_skew_reads_uint8_as_grey_unless_told(c_lib, small):
    ones = small.astype(np.uint8)
    assert zefseg.detect_skew(ones, pixels="ink") == c_lib.detect_bilevel(small)[1]
    status, expected = c_lib.detect_samples(ones)
    if status == 0:
        assert zefseg.detect_skew(ones) == expected


@pytest.mark.parametrize("angle", [1.5, -2.0, 0.01])
def test_deskew_shears_as_the_c_interface(c_lib, angle):
    mask = pages.skewed(pages.small_page(), 12)
    shift = zefseg.shear_rows(mask.shape[1], angle)
    out = zefseg.deskew(mask, angle)
    assert out.dtype == np.bool_ and out.shape == mask.shape
    if shift == 0:
        assert np.array_equal(out, mask)
    else:
        status, expected = c_lib.adjust_skew(mask, shift)
        assert status == 0
        assert np.array_equal(out, expected)


def test_deskew_measures_the_angle_when_none_is_given(c_lib):
    mask = pages.skewed(pages.document_page(), 30)
    _, angle = c_lib.detect_bilevel(mask)
    shift = zefseg.shear_rows(mask.shape[1], angle)
    out = zefseg.deskew(mask)
    if shift == 0:
        assert np.array_equal(out, mask)
    else:
        assert np.array_equal(out, c_lib.adjust_skew(mask, shift)[1])


def test_shear_rows_rounds_half_away_from_zero():
    assert zefseg.shear_rows(1000, math.degrees(math.atan(0.0125))) == 13
    assert zefseg.shear_rows(1000, -math.degrees(math.atan(0.0125))) == -13
    assert zefseg.shear_rows(1000, 0.0) == 0


def test_deskew_beyond_the_page_height_follows_the_c_status(c_lib):
    wide = np.zeros((10, 200), bool)
    wide[5, :] = True
    shift = zefseg.shear_rows(200, 30.0)
    status, expected = c_lib.adjust_skew(wide, shift)
    if status == 0:
        assert np.array_equal(zefseg.deskew(wide, 30.0), expected)
        return
    with pytest.raises(zefseg.StatusError) as err:
        zefseg.deskew(wide, 30.0)
    assert err.value.code == status and err.value.function == "AdjustSkew"
    if status == 3:
        assert isinstance(err.value, zefseg.ShearOutOfRangeError)
        assert isinstance(err.value, ValueError) and "shear" in err.value.meaning


@pytest.mark.parametrize("area", [None, (60, 1040, 1180, 1420), (0, 0, 1240, 150)])
def test_erase_lines_erases_as_the_c_interface(c_lib, document, area):
    out = zefseg.erase_lines(document, area)
    l, t, r, b = area or (0, 0, document.shape[1], document.shape[0])
    status, expected = c_lib.erase_lines(document, (l, t, r - 1, b - 1))
    assert status == 0
    assert np.array_equal(out, expected)
    assert not np.shares_memory(out, document)


@pytest.mark.parametrize("page,box", [("document", (80, 170, 600, 900)),
                                      ("document", (80, 1060, 1160, 1400)),
                                      ("document", (100, 80, 140, 112)),
                                      ("vertical", (80, 100, 820, 1100)),
                                      ("vertical", (740, 100, 830, 600)),
                                      ("small", (0, 0, 400, 300)),
                                      ("small", (20, 230, 380, 233))])
def test_check_text_gives_the_verdict_of_the_c_interface(request, c_lib, page, box):
    mask = request.getfixturevalue(page)
    status, result = c_lib.check_text(mask, box)
    if status == 4:
        with pytest.raises(zefseg.AnalysisFailedError):
            zefseg.check_text(mask, box)
        return
    verdict = zefseg.check_text(mask, box)
    assert verdict.from_proportions == (status == 29)
    assert verdict.direction == (zefseg.Direction.HORIZONTAL if result == 1
                                 else zefseg.Direction.VERTICAL)
    direction, by_shape = verdict
    assert (direction, by_shape) == (verdict.direction, verdict.from_proportions)


def test_status_errors_carry_code_and_meaning():
    for code, cls in [(-1, zefseg.IndexOutOfRangeError), (1, zefseg.NoPageMapError),
                      (2, zefseg.UnsupportedDepthError), (3, zefseg.ShearOutOfRangeError),
                      (4, zefseg.AnalysisFailedError), (29, zefseg.NoAngleError)]:
        err = zefseg._errors.status_error("AutoSomething", code)
        assert type(err) is cls and err.code == code
        assert err.meaning == zefseg.STATUS_MEANINGS[code]
        assert str(code) in str(err) and "AutoSomething" in str(err)
        assert isinstance(err, zefseg.StatusError)
