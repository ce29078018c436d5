"""Every accepted image type gives the same result; bad input raises a clear
zefseg.Error and never crashes."""

from __future__ import annotations

import numpy as np
import pytest
from PIL import Image

import pages
import zefseg


def renderings(mask):
    """(name, image, keywords) for the same page in every accepted form."""
    h, w = mask.shape
    grey, colour = pages.grey(mask), pages.colour(mask)
    wide = np.zeros((h + 7, 2 * w + 9), bool)
    wide[5:5 + h, 9:9 + 2 * w:2] = mask
    return [
        ("bool", mask, {}),
        ("uint8 0/1", mask.astype(np.uint8), {"pixels": "ink"}),
        ("uint8 0/255", mask.astype(np.uint8) * 255, {"pixels": "ink"}),
        ("bool, column-major", np.asfortranarray(mask), {}),
        ("bool, strided view", wide[5:5 + h, 9:9 + 2 * w:2], {}),
        ("bool, upside-down view", np.ascontiguousarray(mask[::-1])[::-1], {}),
        ("grey", grey, {}),
        ("grey, said so", grey, {"pixels": "grey"}),
        ("grey, own threshold", grey, {"pixels": "grey", "threshold": 150}),
        ("rgb", colour, {}),
        ("pil 1", Image.fromarray(~mask), {}),
        ("numpy.asarray of pil 1", np.asarray(Image.fromarray(~mask)), {}),
        ("pil L", Image.fromarray(grey), {}),
        ("pil RGB", Image.fromarray(colour), {}),
        ("bitmap", zefseg.pack(mask), {}),
    ]


@pytest.fixture(scope="module")
def page():
    # Odd width: the last byte of each row is partly padding.
    return pages.small_page()[:, :397]


def test_pil_mode_1_is_read_with_black_as_ink(page):
    assert Image.fromarray(~page).mode == "1"
    assert np.array_equal(zefseg.pack(Image.fromarray(~page)).to_mask(), page)


@pytest.mark.parametrize("name,image,kw", renderings(pages.small_page()[:, :397]),
                         ids=lambda v: v if isinstance(v, str) else "")
def test_every_image_type_gives_the_same_results(page, name, image, kw):
    assert np.array_equal(zefseg.pack(image, **kw).to_mask(), page), name
    assert zefseg.layout(image, **kw) == zefseg.layout(page)
    assert zefseg.layout(image, mode=2, **kw) == zefseg.layout(page, mode=2)
    assert zefseg.lines(image, **kw) == zefseg.lines(page)
    assert zefseg.check_text(image, (20, 20, 380, 200), **kw) == \
        zefseg.check_text(page, (20, 20, 380, 200))
    erased = zefseg.erase_lines(image, **kw)
    sheared = zefseg.deskew(image, 2.0, **kw)
    for out in (erased, sheared):
        if isinstance(image, zefseg.Bitmap):
            assert isinstance(out, zefseg.Bitmap)
        elif isinstance(image, Image.Image):
            assert out.mode == "1" and out.size == image.size
        else:
            assert out.dtype == np.bool_ and out.shape == page.shape
    assert np.array_equal(as_mask(erased), zefseg.erase_lines(page))
    assert np.array_equal(as_mask(sheared), zefseg.deskew(page, 2.0))


def as_mask(out):
    """A bilevel result of any family as a bool array."""
    if isinstance(out, zefseg.Bitmap):
        return out.to_mask()
    if isinstance(out, Image.Image):
        return ~np.asarray(out)
    return out


def test_detect_skew_agrees_within_each_depth():
    mask = pages.skewed(pages.document_page(), 30)
    grey, colour = pages.grey(mask), pages.colour(mask)
    bilevel = [mask, mask.astype(np.uint8) * 255, Image.fromarray(~mask), zefseg.pack(mask)]
    angles = {zefseg.detect_skew(im, pixels="ink" if isinstance(im, np.ndarray) else None)
              for im in bilevel}
    assert len(angles) == 1
    for same in ([grey, Image.fromarray(grey), np.asfortranarray(grey)],
                 [colour, Image.fromarray(colour)]):
        results = set()
        for im in same:
            try:
                results.add(zefseg.detect_skew(im))
            except zefseg.NoAngleError:
                results.add("no angle")
        assert len(results) == 1


def test_inputs_are_never_changed(page):
    before = page.copy()
    pil = Image.fromarray(~page)
    pil_before = pil.tobytes()
    zefseg.erase_lines(page)
    zefseg.deskew(page, 3.0)
    zefseg.erase_lines(pil)
    zefseg.deskew(pil, 3.0)
    assert np.array_equal(page, before) and pil.tobytes() == pil_before


BAD_IMAGES = [
    ("float array", np.zeros((20, 20), np.float64)),
    ("int32 array", np.zeros((20, 20), np.int32)),
    ("uint16 array", np.zeros((20, 20), np.uint16)),
    ("1-D array", np.zeros(20, bool)),
    ("4-D array", np.zeros((2, 20, 20, 3), np.uint8)),
    ("four channels", np.zeros((20, 20, 4), np.uint8)),
    ("one channel", np.zeros((20, 20, 1), np.uint8)),
    ("no rows", np.zeros((0, 20), bool)),
    ("no columns", np.zeros((20, 0), np.uint8)),
    ("empty colour", np.zeros((0, 0, 3), np.uint8)),
    ("a list", [[0, 1], [1, 0]]),
    ("None", None),
    ("a string", "page.png"),
    ("pil P", Image.new("P", (20, 20))),
    ("pil CMYK", Image.new("CMYK", (20, 20))),
    ("pil I;16", Image.new("I;16", (20, 20))),
    ("pil empty", Image.new("1", (0, 0))),
]

CALLS = [
    ("layout", lambda im: zefseg.layout(im)),
    ("lines", lambda im: zefseg.lines(im)),
    ("detect_skew", lambda im: zefseg.detect_skew(im)),
    ("deskew", lambda im: zefseg.deskew(im, 1.0)),
    ("erase_lines", lambda im: zefseg.erase_lines(im)),
    ("check_text", lambda im: zefseg.check_text(im, (0, 0, 5, 5))),
    ("pack", lambda im: zefseg.pack(im)),
]


@pytest.mark.parametrize("call", [c[1] for c in CALLS], ids=[c[0] for c in CALLS])
@pytest.mark.parametrize("image", [b[1] for b in BAD_IMAGES], ids=[b[0] for b in BAD_IMAGES])
def test_unreadable_images_raise_invalid_image_error(call, image):
    with pytest.raises(zefseg.InvalidImageError) as err:
        call(image)
    assert err.value.code is None and str(err.value)
    assert isinstance(err.value, (TypeError, ValueError))


BAD_BOXES = [(0, 0, 401, 300), (0, 0, 400, 301), (-1, 0, 10, 10), (0, -5, 10, 10),
             (10, 10, 10, 20), (10, 10, 20, 10), (30, 30, 20, 20), (500, 0, 600, 100),
             (0, 0, 10), (0, 0, 10, 10, 10), (0.5, 0, 10, 10), (True, 0, 10, 10),
             "0,0,10,10", None, 5]


@pytest.mark.parametrize("box", BAD_BOXES, ids=repr)
def test_boxes_outside_the_page_raise_invalid_box_error(small, box):
    calls = [lambda: zefseg.check_text(small, box)]
    if box is not None:
        calls += [lambda: zefseg.layout(small, area=box), lambda: zefseg.lines(small, box),
                  lambda: zefseg.erase_lines(small, box)]
    for call in calls:
        with pytest.raises(zefseg.InvalidBoxError) as err:
            call()
        assert isinstance(err.value, ValueError) and isinstance(err.value, zefseg.Error)


def test_boxes_may_be_any_integer_sequence(small):
    box = np.array([20, 20, 380, 200], dtype=np.int64)
    assert zefseg.check_text(small, box) == zefseg.check_text(small, (20, 20, 380, 200))
    assert zefseg.layout(small, area=[0, 0, 400, 300]) == zefseg.layout(small)


@pytest.mark.parametrize("call", [
    lambda p: zefseg.layout(p, direction="diagonal"),
    lambda p: zefseg.lines(p, direction=3),
    lambda p: zefseg.layout(p, mode=3),
    lambda p: zefseg.layout(p, mode=True),
    lambda p: zefseg.layout(p, dpi=-300),
    lambda p: zefseg.layout(p, dpi="300"),
    lambda p: zefseg.layout(p, dpi=(300, 0)),
    lambda p: zefseg.lines(p, dpi=(300, 200)),
    lambda p: zefseg.layout(p.astype(np.uint8), pixels="colour"),
    lambda p: zefseg.layout(p.astype(np.uint8), threshold=300),
    lambda p: zefseg.layout(p.astype(np.uint8), pixels="grey", threshold=1.5),
    lambda p: zefseg.layout(p, pixels="grey"),
    lambda p: zefseg.deskew(p, float("nan")),
    lambda p: zefseg.deskew(p, 95.0),
    lambda p: zefseg.deskew(p, "two degrees"),
], ids=["direction", "direction-int", "mode", "mode-bool", "dpi-negative", "dpi-str",
        "dpi-zero", "lines-two-dpis", "pixels", "threshold", "threshold-float",
        "bool-as-grey", "angle-nan", "angle-95", "angle-str"])
def test_bad_arguments_raise_errors_of_the_hierarchy(small, call):
    with pytest.raises(zefseg.Error) as err:
        call(small)
    assert isinstance(err.value, ValueError)


@pytest.mark.parametrize("shape", [(1, 1), (1, 97), (97, 1), (2, 3), (7, 9), (33, 1), (8, 64)])
def test_tiny_pages_never_crash(shape):
    rng = np.random.default_rng(sum(shape))
    for density in (0.0, 0.5, 1.0):
        mask = rng.random(shape) < density
        h, w = shape
        for call in (lambda: zefseg.layout(mask), lambda: zefseg.lines(mask),
                     lambda: zefseg.detect_skew(mask), lambda: zefseg.erase_lines(mask),
                     lambda: zefseg.deskew(mask, 10.0), lambda: zefseg.check_text(mask, (0, 0, w, h)),
                     lambda: zefseg.detect_skew(mask.astype(np.uint8) * 255),
                     lambda: zefseg.detect_skew(np.repeat(mask[..., None], 3, 2).astype(np.uint8))):
            try:
                call()
            except zefseg.Error:
                pass
