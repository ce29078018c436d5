"""The analysis functions of zefseg, over the extension module."""

from __future__ import annotations

import math
from typing import Any, Callable, List, Optional, Sequence, Tuple, Union

import numpy as np

from . import _zefseg
from ._errors import (AnalysisFailedError, InvalidArgumentError, check_status,
                      status_error)
from ._image import Bitmap, Image, checked_box, like_input, pack, samples
from ._types import (Box, Direction, LineKind, Region, RegionKind, TextCheck, TextLine,
                     _kind)

#: The text-direction choice of :func:`layout` and :func:`lines`.
DirectionChoice = Union[str, Direction]

_DIRECTION_OPTIONS = {"both": 0, "horizontal": 1, "vertical": 2}


def _direction_option(direction: DirectionChoice) -> int:
    """The library's option value: 0 both, 1 horizontal only, 2 vertical only."""
    if isinstance(direction, Direction):
        direction = direction.value
    try:
        return _DIRECTION_OPTIONS[direction]
    except (KeyError, TypeError):
        raise InvalidArgumentError(
            f"direction must be 'both', 'horizontal' or 'vertical', not {direction!r}") from None


def _dpi_pair(dpi: Union[int, Sequence[int]]) -> Tuple[int, int]:
    """(x, y) resolution from one value or a pair, checked positive."""
    if isinstance(dpi, (tuple, list)) and len(dpi) == 2:
        values = dpi
    else:
        values = (dpi, dpi)
    out = []
    for v in values:
        if isinstance(v, float) and v.is_integer():
            v = int(v)
        if isinstance(v, bool) or not isinstance(v, (int, np.integer)) or not 0 < v < 2**31:
            raise InvalidArgumentError(
                f"dpi must be a positive integer or an (x, y) pair of them, not {dpi!r}")
        out.append(int(v))
    return out[0], out[1]


def layout(image: Image, dpi: Union[int, Tuple[int, int]] = 300, mode: int = 1,
           direction: DirectionChoice = "both", area: Optional[Box] = None, *,
           pixels: Optional[str] = None, threshold: int = 128) -> List[Region]:
    """Segments a page into typed regions in reading order.

    Args:
        image: the page (see :func:`zefseg.pack` for the accepted types; a 2-D
            uint8 array is grey levels unless ``pixels="ink"`` makes it a mask).
        dpi: the resolution, or an (x, y) pair (the larger is used); values
            outside 100-1000 are taken as 300.
        mode: 1 (or 0) for the plain layout, 2 to add the final consolidation
            of paragraphs that share row bands.
        direction: "both", "horizontal" (horizontal text lines only) or
            "vertical" (vertical text lines only).
        area: ``(left, top, right, bottom)`` part of the page to analyse, inside
            the page; None for the whole page.
        pixels, threshold: how uint8, grey and colour pixels become ink (see
            :func:`zefseg.pack`).

    Returns:
        The regions in reading order (``order`` 0 first): horizontal text
        reads left to right, vertical text right to left, rows top to bottom.

    Raises:
        InvalidImageError, InvalidBoxError, InvalidArgumentError: bad arguments.
        AnalysisFailedError: memory ran out inside the library (status 4).
    """
    page = pack(image, pixels=pixels, threshold=threshold)
    x_dpi, y_dpi = _dpi_pair(dpi)
    if mode not in (0, 1, 2) or isinstance(mode, bool):
        raise InvalidArgumentError(f"mode must be 1 (or 0, the same) or 2, not {mode!r}")
    option = _direction_option(direction)
    box = None if area is None else checked_box(area, page.width, page.height, "area")
    status, rows, _ = _zefseg.auto_layout(page, x_dpi, y_dpi, int(mode), option, box)
    check_status("AutoLayout", status)
    return [Region(_kind(RegionKind, k), (l, t, r, b), i)  # type: ignore[arg-type]
            for i, (l, t, r, b, k) in enumerate(rows.tolist())]


def lines(image: Image, area: Optional[Box] = None, *, dpi: int = 300,
          direction: DirectionChoice = "both", pixels: Optional[str] = None,
          threshold: int = 128) -> Tuple[List[TextLine], float]:
    """Finds the text lines of a page or of an area of it.

    Args:
        image: the page (a 2-D uint8 array is grey levels unless ``pixels="ink"``).
        area: ``(left, top, right, bottom)`` inside the page; None for the whole page.
        dpi: the resolution of both axes (outside 100-1000 taken as 300).
        direction: "both", "horizontal" or "vertical": which text lines to form.
        pixels, threshold: see :func:`zefseg.pack`.

    Returns:
        ``(lines, skew_radians)``: the lines with their boxes, scores, kinds and
        component boxes, and the skew the line assembly estimated from the
        longest lines of this page, in radians, positive when lines rise to
        the right; 0.0 when the page has too few long lines to tell.

    Raises:
        AnalysisFailedError: memory ran out (status 4); ``partial`` on the
            exception holds the lines the library still recorded.
        NoPageMapError: the working map of the page could not be allocated.
    """
    page = pack(image, pixels=pixels, threshold=threshold)
    x_dpi, y_dpi = _dpi_pair(dpi)
    if x_dpi != y_dpi:
        raise InvalidArgumentError("lines() takes one resolution for both axes")
    option = _direction_option(direction)
    box = None if area is None else checked_box(area, page.width, page.height, "area")
    status, raw, skew = _zefseg.auto_line_info(page, box, x_dpi, option)
    found = [TextLine(tuple(b), float(score), _kind(LineKind, kind),  # type: ignore[arg-type]
                      tuple(map(tuple, comps.tolist())))
             for b, score, kind, comps in raw]
    if status != 0:
        err = status_error("AutoLineInfo", status)
        err.partial = found  # type: ignore[attr-defined]
        raise err
    return found, float(skew)


def detect_skew(image: Image, *, pixels: Optional[str] = None,
                progress: Optional[Callable[[int, int], Any]] = None) -> float:
    """Measures the skew angle of a bilevel, grey or colour page, in degrees.

    A positive angle means text lines that descend from left to right (image
    rows grow downward).  The result is the same on every run.

    Args:
        image: the page.  A bool array, a Pillow "1" image or a Bitmap is
            bilevel; a 2-D uint8 array is grey unless ``pixels="ink"``;
            Pillow "L" is grey and "RGB" or an (H, W, 3) array colour.
        pixels: "ink" to read a 2-D uint8 array as a mask, "grey" (default)
            for grey levels.
        progress: called as ``progress(stage, step)`` while a grey or colour
            page is measured (never for bilevel pages).  It must not call
            zefseg; an exception it raises stops the reports and is raised
            again when the measurement ends.

    Returns:
        The angle in degrees (0.0 for a bilevel page whose angle could not be
        measured).

    Raises:
        NoAngleError: the grey or colour detector found no angle (status 29).
    """
    data = samples(image, pixels=pixels)
    if isinstance(data, Bitmap):
        status, angle = _zefseg.auto_detect_bilevel(data)
    else:
        status, angle = _zefseg.auto_detect_samples(data, progress)
    check_status("AutoDetect", status)
    return float(angle)


def shear_rows(width: int, angle: float) -> int:
    """The vertical drift in rows across ``width`` columns of lines skewed by
    ``angle`` degrees: round(width * tan(angle)), halves away from zero."""
    drift = width * math.tan(math.radians(angle))
    return int(math.copysign(math.floor(abs(drift) + 0.5), drift))


def deskew(image: Image, angle: Optional[float] = None, *, pixels: Optional[str] = None,
           threshold: int = 128) -> Image:
    """Straightens a page by shearing it (no true rotation).

    Args:
        image: the page (a 2-D uint8 array is grey levels unless ``pixels="ink"``).
        angle: the skew in degrees as :func:`detect_skew` gives it (positive:
            lines descend to the right); None measures it on the bilevel page.
        pixels, threshold: see :func:`zefseg.pack`.

    Returns:
        A new bilevel page: a bool array (True = ink) for array input, a mode
        "1" Pillow image for Pillow input, a Bitmap for a Bitmap.  The input
        is not changed.  A drift that rounds to 0 rows returns the page as it is.

    Raises:
        ShearOutOfRangeError: the drift exceeds the page height (status 3).
        AnalysisFailedError: memory ran out (status 4).
    """
    page = pack(image, pixels=pixels, threshold=threshold)
    if angle is None:
        status, measured = _zefseg.auto_detect_bilevel(page)
        check_status("AutoDetect", status)
        angle = measured
    try:
        a = float(angle)
    except (TypeError, ValueError):
        raise InvalidArgumentError(f"angle must be a number of degrees, not {angle!r}") from None
    if not math.isfinite(a) or abs(a) >= 90.0:
        raise InvalidArgumentError(f"angle must be finite and within (-90, 90) degrees, not {angle!r}")
    shift = shear_rows(page.width, a)
    if shift == 0:
        return like_input(image, page)
    if abs(shift) >= 2**31:
        raise status_error("AdjustSkew", 3, f"a drift of {shift} rows")
    status, out = _zefseg.adjust_skew(page, shift)
    check_status("AdjustSkew", status, f"a drift of {shift} rows on a page {page.height} rows high")
    return like_input(image, out)


def erase_lines(image: Image, area: Optional[Box] = None, *, pixels: Optional[str] = None,
                threshold: int = 128) -> Image:
    """Erases the horizontal and vertical ruling lines of forms, tables and
    frames, keeping the characters that touch or cross them.

    Args:
        image: the page (a 2-D uint8 array is grey levels unless ``pixels="ink"``).
        area: ``(left, top, right, bottom)`` inside the page (right and bottom
            one past the last column and row, as everywhere in zefseg); None
            for the whole page.
        pixels, threshold: see :func:`zefseg.pack`.

    Returns:
        A new bilevel page in the family of the input (see :func:`deskew`);
        the input is not changed.
    """
    page = pack(image, pixels=pixels, threshold=threshold)
    l, t, r, b = (0, 0, page.width, page.height) if area is None else \
        checked_box(area, page.width, page.height, "area")
    status, out = _zefseg.auto_erase_line(page, l, t, r - 1, b - 1)
    check_status("AutoEraseLine", status)
    return like_input(image, out)


def check_text(image: Image, box: Box, *, pixels: Optional[str] = None,
               threshold: int = 128) -> TextCheck:
    """Decides whether the text in a box runs horizontally or vertically.

    Args:
        image: the page (a 2-D uint8 array is grey levels unless ``pixels="ink"``).
        box: ``(left, top, right, bottom)`` inside the page.
        pixels, threshold: see :func:`zefseg.pack`.

    Returns:
        ``TextCheck(direction, from_proportions)``; ``from_proportions`` is True
        when the verdict came from the box's proportions alone (the library's
        status 29) rather than from its text.

    Raises:
        AnalysisFailedError: no verdict could be reached (status 4).
    """
    page = pack(image, pixels=pixels, threshold=threshold)
    b = checked_box(box, page.width, page.height)
    status, result = _zefseg.check_auto_text(page, b)
    if status not in (0, 29):
        raise status_error("CheckAutoText", status, "no verdict")
    if result not in (0, 1):
        raise AnalysisFailedError("CheckAutoText", 4, f"verdict {result} is neither 0 nor 1")
    return TextCheck(Direction.HORIZONTAL if result == 1 else Direction.VERTICAL, status == 29)
