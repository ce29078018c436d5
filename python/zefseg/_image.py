"""Reading the images callers hand over: numpy arrays, Pillow images and
already packed pages.

How pixels are taken
--------------------
* ``bool`` array (H, W): a mask.  Ink is the smaller part of a page, so
  True is ink unless most pixels are True: then True is paper, as in
  ``numpy.asarray`` of a Pillow mode "1" image (True = white), which
  therefore reads as the image itself.  ``pixels="ink"`` makes True ink
  whatever the counts.
* ``uint8`` array (H, W): *grey levels* (0 black ... 255 white) unless
  ``pixels="ink"`` says it is a mask (non-zero is ink).  Grey levels become
  a bilevel page by ``value < threshold`` (dark is ink) in the functions
  over the library's exports; :func:`zefseg.analyse` binarises them as the
  tool does.
* ``uint8`` array (H, W, 3): RGB colour.  The bilevel functions take the luma
  (Pillow's ``convert("L")`` weights) below ``threshold`` as ink.
* Pillow images: mode ``"1"`` is bilevel (black, 0, is ink); ``"L"`` is grey
  and ``"RGB"`` colour, read as above.  Other modes are refused: convert them
  first (``image.convert("L")``).
* :class:`zefseg.Bitmap`: a page already packed by :func:`zefseg.pack`, used
  as it is (pack once, analyse many times).

The packing into the library's rows of bits happens in C++.
"""

from __future__ import annotations

from typing import TYPE_CHECKING, Any, Optional, Sequence, Tuple, Union

import numpy as np

from . import _zefseg
from ._errors import InvalidArgumentError, InvalidBoxError, InvalidImageError
from ._types import Box

if TYPE_CHECKING:  # pragma: no cover
    import PIL.Image

Bitmap = _zefseg.Bitmap

#: What the functions accept as an image.
Image = Union[np.ndarray, "PIL.Image.Image", Bitmap]

# Ink rules of the extension's packer.
_NON_ZERO, _DARKER_THAN, _RGB_DARKER_THAN = 0, 1, 2

_PIXELS = {"ink": "ink", "grey": "grey", "gray": "grey", None: None}


def _pil_image_class() -> Optional[type]:
    """Pillow's image class, or None when Pillow is not installed."""
    try:
        import PIL.Image
    except ImportError:  # pragma: no cover - Pillow is optional for numpy users
        return None
    return PIL.Image.Image


def is_pil_image(image: Any) -> bool:
    """True for a Pillow image."""
    cls = _pil_image_class()
    return cls is not None and isinstance(image, cls)


def _pixels_choice(pixels: Optional[str]) -> Optional[str]:
    """The ``pixels`` keyword checked: "ink", "grey" or None."""
    try:
        return _PIXELS[pixels]
    except (KeyError, TypeError):
        raise InvalidArgumentError(
            f"pixels must be 'ink', 'grey' or None, not {pixels!r}") from None


def _threshold(threshold: Any) -> int:
    """The ``threshold`` keyword checked: an integer from 0 to 256."""
    try:
        t = int(threshold)
    except (TypeError, ValueError):
        raise InvalidArgumentError(f"threshold must be an integer, not {threshold!r}") from None
    if t != threshold or not 0 <= t <= 256:
        raise InvalidArgumentError(f"threshold must be an integer from 0 to 256, not {threshold!r}")
    return t


def _checked_array(image: np.ndarray) -> np.ndarray:
    """A numpy image checked for dtype, shape and size; colour arrays get
    adjacent channels."""
    if image.dtype != np.bool_ and image.dtype != np.uint8:
        raise InvalidImageError(
            f"an image array must be bool or uint8, not {image.dtype}; convert it first, "
            "e.g. (array > 0) for a mask or array.astype(np.uint8) for grey levels")
    if image.ndim == 3 and image.shape[2] != 3:
        raise InvalidImageError(
            f"a colour array must have shape (height, width, 3), not {image.shape}")
    if image.ndim not in (2, 3):
        raise InvalidImageError(
            f"an image array must be (height, width) or (height, width, 3), not {image.shape}")
    if image.shape[0] == 0 or image.shape[1] == 0:
        raise InvalidImageError(f"the image is empty: shape {image.shape}")
    if image.ndim == 3 and image.strides[2] != 1:
        image = np.ascontiguousarray(image)
    return image


def _pil_array(image: "PIL.Image.Image") -> Tuple[str, Any]:
    """("packed", bitmap) for mode 1, ("grey"|"rgb", array) for L and RGB."""
    w, h = image.size
    if w == 0 or h == 0:
        raise InvalidImageError(f"the image is empty: size {image.size}")
    if image.mode == "1":
        # Pillow packs mode "1" rows itself; "1;I" sets the bit for black.
        return "packed", _zefseg.from_packed(image.tobytes("raw", "1;I"), w, h, (w + 7) // 8)
    if image.mode == "L":
        return "grey", np.asarray(image)
    if image.mode == "RGB":
        return "rgb", np.asarray(image)
    raise InvalidImageError(
        f"Pillow images of mode {image.mode!r} are not read; convert them first, "
        "e.g. image.convert('L') (grey) or image.convert('1') (bilevel)")


def pil_dpi(image: "PIL.Image.Image") -> int:
    """The resolution a Pillow image carries (the larger axis), 0 when none."""
    dpi = image.info.get("dpi") or (0, 0)
    try:
        return max(0, int(round(max(float(dpi[0]), float(dpi[1])))))
    except (TypeError, ValueError, IndexError):
        return 0


def _ink_mask(mask: np.ndarray, choice: Optional[str]) -> np.ndarray:
    """A bool mask with True = ink: as given, or inverted when most of it
    is True (True was paper) and ``pixels="ink"`` does not say otherwise."""
    if choice != "ink" and 2 * int(np.count_nonzero(mask)) > mask.size:
        return ~mask
    return mask


def pack(image: Image, *, pixels: Optional[str] = None, threshold: int = 128) -> Bitmap:
    """Packs an image into a :class:`Bitmap`, the library's bilevel page.

    Args:
        image: a bool or uint8 array, an (H, W, 3) uint8 array, a Pillow image
            of mode "1", "L" or "RGB", or a Bitmap (returned as it is).
        pixels: how a 2-D uint8 array is read: "grey" (grey levels, ink below
            ``threshold``, the default) or "ink" (non-zero is ink; for a bool
            array: True is ink even when most pixels are True).
        threshold: grey level (0-256) below which grey and colour pixels are
            ink; 128 by default.

    Returns:
        The packed page.  Pass it to any function instead of the image to
        pack a page once and analyse it several times.

    Raises:
        InvalidImageError: unreadable type, dtype, shape or mode, or an empty image.
        InvalidArgumentError: a bad ``pixels`` or ``threshold``.
    """
    choice = _pixels_choice(pixels)
    t = _threshold(threshold)
    if isinstance(image, Bitmap):
        return image
    if is_pil_image(image):
        form, data = _pil_array(image)
        if form == "packed":
            return data
        rule = _DARKER_THAN if form == "grey" else _RGB_DARKER_THAN
        return _zefseg.pack(data, rule, t)
    if isinstance(image, np.ndarray):
        a = _checked_array(image)
        if a.ndim == 3:
            return _zefseg.pack(a, _RGB_DARKER_THAN, t)
        if a.dtype == np.bool_:
            if choice == "grey":
                raise InvalidImageError("a bool array is a mask; pixels='grey' needs uint8 levels")
            return _zefseg.pack(_ink_mask(a, choice), _NON_ZERO, 0)
        return _zefseg.pack(a, _NON_ZERO if choice == "ink" else _DARKER_THAN, t)
    raise InvalidImageError(
        f"expected a numpy array, a Pillow image or a zefseg.Bitmap, not {type(image).__name__}")


def samples(image: Image, *, pixels: Optional[str] = None) -> Union[Bitmap, np.ndarray]:
    """The image as the skew detector takes it: a Bitmap for bilevel pages,
    a 2-D uint8 array for grey and an (H, W, 3) uint8 array for colour.
    A 2-D uint8 array is grey unless ``pixels="ink"``."""
    choice = _pixels_choice(pixels)
    if isinstance(image, Bitmap):
        return image
    if is_pil_image(image):
        return _pil_array(image)[1]
    if isinstance(image, np.ndarray):
        a = _checked_array(image)
        if a.ndim == 3:
            return a
        if a.dtype == np.bool_:
            if choice == "grey":
                raise InvalidImageError("a bool array is a mask; pixels='grey' needs uint8 levels")
            return _zefseg.pack(_ink_mask(a, choice), _NON_ZERO, 0)
        if choice == "ink":
            return _zefseg.pack(a, _NON_ZERO, 0)
        return a
    raise InvalidImageError(
        f"expected a numpy array, a Pillow image or a zefseg.Bitmap, not {type(image).__name__}")


def like_input(image: Image, page: Bitmap) -> Image:
    """A bilevel result in the family of the input: a bool array (True = ink)
    for arrays, a mode "1" Pillow image for Pillow images, a Bitmap for a
    Bitmap."""
    if isinstance(image, Bitmap):
        return page
    if is_pil_image(image):
        import PIL.Image
        return PIL.Image.frombytes("1", (page.width, page.height), bytes(memoryview(page)),
                                   "raw", "1;I", page.stride, 1)
    return page.to_mask()


def _integer(value: Any, what: str) -> int:
    """One coordinate of a box as an int (bools and floats refused)."""
    if isinstance(value, (bool, np.bool_)):
        raise InvalidBoxError(f"{what} must hold integers, not {value!r}")
    try:
        return int(value.__index__())
    except (AttributeError, TypeError):
        raise InvalidBoxError(f"{what} must hold integers, not {value!r}") from None


def checked_box(box: Any, width: int, height: int, what: str = "box") -> Box:
    """``box`` as four ints, checked to be non-empty and inside a page of
    ``width`` x ``height`` pixels."""
    if isinstance(box, (str, bytes)) or not isinstance(box, (Sequence, np.ndarray)):
        raise InvalidBoxError(f"{what} must be (left, top, right, bottom), not {box!r}")
    if len(box) != 4:
        raise InvalidBoxError(f"{what} must be (left, top, right, bottom), not {box!r}")
    left, top, right, bottom = (_integer(v, what) for v in box)
    if not (0 <= left < right <= width and 0 <= top < bottom <= height):
        raise InvalidBoxError(
            f"{what} {(left, top, right, bottom)} is empty or not inside the page "
            f"(0, 0, {width}, {height}); right and bottom are one past the last column and row")
    return left, top, right, bottom
