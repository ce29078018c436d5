"""The word-level packer gives exactly the per-pixel reading, on random
pages of every width and for every ink rule."""

from __future__ import annotations

import numpy as np
import pytest
from PIL import Image

import zefseg
from zefseg import _zefseg

NON_ZERO, DARKER_THAN, RGB_DARKER_THAN = 0, 1, 2


def reference_rows(mask: np.ndarray) -> np.ndarray:
    """The library's rows packed by numpy: MSB leftmost, 32-bit aligned."""
    h, w = mask.shape
    out = np.zeros((h, (w + 31) // 32 * 4), np.uint8)
    packed = np.packbits(mask.astype(bool), axis=1)
    out[:, :packed.shape[1]] = packed
    return out


@pytest.mark.parametrize("width", list(range(1, 70)) + [127, 128, 129, 1001])
def test_masks_pack_as_numpy_packs_them(width):
    rng = np.random.default_rng(width)
    for density in (0.05, 0.5, 0.95):
        mask = rng.random((5, width)) < density
        values = np.where(mask, rng.integers(1, 256, mask.shape), 0).astype(np.uint8)
        for image in (mask, values):
            page = zefseg.pack(image, pixels="ink")  # the mask exactly, whatever its density
            assert (page.width, page.height, page.stride) == (width, 5, (width + 31) // 32 * 4)
            assert np.array_equal(np.asarray(page), reference_rows(mask))
            assert np.array_equal(page.to_mask(), mask)


@pytest.mark.parametrize("threshold", [0, 1, 2, 127, 128, 129, 254, 255, 256])
def test_grey_and_colour_fast_paths_match_the_plain_reading(threshold):
    rng = np.random.default_rng(threshold)
    for width in (1, 15, 16, 17, 31, 33, 100):
        grey = rng.integers(0, 256, (4, width), dtype=np.uint8)
        grey[0, :] = threshold % 256  # the boundary value itself
        fast = _zefseg.pack(grey, DARKER_THAN, threshold)
        plain = _zefseg.pack_plain(grey, DARKER_THAN, threshold)
        assert np.array_equal(np.asarray(fast), np.asarray(plain))
        assert np.array_equal(fast.to_mask(), grey < threshold)
        rgb = rng.integers(0, 256, (4, width, 3), dtype=np.uint8)
        fast = _zefseg.pack(rgb, RGB_DARKER_THAN, threshold)
        plain = _zefseg.pack_plain(rgb, RGB_DARKER_THAN, threshold)
        assert np.array_equal(np.asarray(fast), np.asarray(plain))
        luma = np.asarray(Image.fromarray(rgb).convert("L"))
        assert np.array_equal(fast.to_mask(), luma < threshold)


def test_strided_and_reversed_views_pack_like_their_copies():
    rng = np.random.default_rng(1)
    big = rng.random((60, 250)) < 0.4
    for view in (big[3:50, 7:200], big[::2, ::3], big[::-1, ::-1], big.T,
                 np.asfortranarray(big)):
        assert np.array_equal(zefseg.pack(view).to_mask(), view)
        assert np.array_equal(np.asarray(zefseg.pack(view)),
                              np.asarray(_zefseg.pack_plain(np.ascontiguousarray(view),
                                                            NON_ZERO, 0)))


@pytest.mark.parametrize("width", [1, 7, 8, 9, 31, 32, 33, 250])
def test_pillow_bilevel_rows_are_copied_with_clean_padding(width):
    rng = np.random.default_rng(width)
    mask = rng.random((6, width)) < 0.5
    page = zefseg.pack(Image.fromarray(~mask))
    assert np.array_equal(np.asarray(page), reference_rows(mask))


def test_bitmaps_are_read_only():
    page = zefseg.pack(np.ones((3, 40), bool))
    view = np.asarray(page)
    assert not view.flags.writeable
    with pytest.raises((ValueError, TypeError)):
        view[0, 0] = 0


def test_packed_rows_shorter_than_the_page_are_refused():
    with pytest.raises(ValueError):
        _zefseg.from_packed(b"\x00" * 5, 16, 3, 2)
    with pytest.raises(ValueError):
        _zefseg.from_packed(b"\x00" * 6, 17, 3, 2)
