"""zefseg.analyse: a whole page through the page pipeline of the zefseg tool."""

from __future__ import annotations

import json
import os
from typing import Any, Dict, Optional, Sequence, Union

import numpy as np

from . import _zefseg
from ._errors import Error, InvalidArgumentError
from ._image import Bitmap, Image, is_pil_image, pack, pil_dpi, samples

#: A page file (path) or a page in memory.
Source = Union[str, "os.PathLike[str]", Image]

_DIRECTIONS = ("both", "horizontal", "vertical")


def pipeline_options(*, command: str = "layout", dpi: Optional[int] = 0,
                     threshold: Optional[int] = None, binarize: str = "otsu", mode: int = 0,
                     direction: str = "both", lines: bool = True, line_form: str = "whole",
                     prepare: str = "all",
                     rotate: int = 0, area: Optional[Sequence[int]] = None,
                     tool: str = "zefseg", lang: str = "eng", level: str = "line",
                     ocr_layout: str = "zefseg") -> str:
    """The options of the page pipeline as the extension takes them, checked."""
    if command not in ("layout", "lines", "ocr"):
        raise InvalidArgumentError(
            f"command must be 'layout', 'lines' or 'ocr', not {command!r}")
    if level not in ("line", "region"):
        raise InvalidArgumentError(f"level must be 'line' or 'region', not {level!r}")
    if ocr_layout not in ("zefseg", "tesseract"):
        raise InvalidArgumentError(f"layout must be 'zefseg' or 'tesseract', not {ocr_layout!r}")
    if not isinstance(lang, str) or not lang:
        raise InvalidArgumentError(f"lang must name Tesseract models, not {lang!r}")
    if direction not in _DIRECTIONS:
        raise InvalidArgumentError(
            f"direction must be 'both', 'horizontal' or 'vertical', not {direction!r}")
    if line_form not in ("whole", "pieces"):
        raise InvalidArgumentError(f"line_form must be 'whole' or 'pieces', not {line_form!r}")
    if binarize not in ("otsu", "sauvola"):
        raise InvalidArgumentError(f"binarize must be 'otsu' or 'sauvola', not {binarize!r}")
    if rotate not in (0, 90, 180, 270) or isinstance(rotate, bool):
        raise InvalidArgumentError(f"rotate must be 0, 90, 180 or 270, not {rotate!r}")
    if mode not in (0, 1, 2) or isinstance(mode, bool):
        raise InvalidArgumentError(f"mode must be 0, 1 or 2, not {mode!r}")
    if dpi is None:
        dpi = 0
    if isinstance(dpi, bool) or not isinstance(dpi, (int, np.integer)) or not 0 <= dpi < 100000:
        raise InvalidArgumentError(f"dpi must be a positive integer (or None), not {dpi!r}")
    if threshold is not None and (isinstance(threshold, bool) or not 1 <= int(threshold) <= 255):
        raise InvalidArgumentError(f"threshold must be from 1 to 255, not {threshold!r}")
    if not isinstance(prepare, str):
        prepare = ",".join(prepare)
    options: Dict[str, Any] = {
        "command": command, "dpi": int(dpi), "threshold": threshold, "binarize": binarize,
        "mode": int(mode), "direction": direction, "lines": bool(lines), "line_form": line_form,
        "prepare": prepare,
        "rotate": int(rotate), "tool": tool}
    if command == "ocr":
        options.update(lang=lang, level=level, ocr_layout=ocr_layout)
    if area is not None:
        options["area"] = [int(v) for v in area]
    return json.dumps(options)


def analyse(source: Source, *, page: int = 1, dpi: Optional[int] = None,
            prepare: Union[str, Sequence[str]] = "all", rotate: int = 0,
            command: str = "layout", mode: int = 0, direction: str = "both",
            lines: bool = True, line_form: str = "whole", threshold: Optional[int] = None,
            binarize: str = "otsu",
            area: Optional[Sequence[int]] = None, pixels: Optional[str] = None,
            name: Optional[str] = None) -> Dict[str, Any]:
    """Analyses one page as ``zefseg layout`` (or ``zefseg lines``) does and
    returns its result model, the same dict the tool writes as JSON.

    The page goes through the tool's own pipeline in C++: read (a file's
    resolution is used), binarised (grey and colour: Otsu on the flattened
    paper, or ``threshold`` / ``binarize="sauvola"``), prepared (``prepare``:
    "all", "none", or some of "resample", "deskew", "borders"), laid out,
    its text lines found, every result mapped back onto the image as given.

    Args:
        source: a path of an image file (PNG, TIFF, PNM, JPEG, BMP ...), or a
            page in memory: a numpy array (bool: a mask; 2-D uint8: grey
            levels unless ``pixels="ink"``; (H, W, 3) uint8: RGB), a Pillow
            image of mode "1", "L" or "RGB" (its "dpi" info is used), or a
            :class:`Bitmap`.
        page: which page of a multi-page file (1 first).
        dpi: the resolution; None: from the file (or Pillow image), else 300.
        prepare, rotate, command, mode, direction, lines, threshold,
        binarize, area: as the options of ``zefseg layout``; ``lines=False``
            is ``--no-lines``, ``line_form`` is ``--lines`` ("whole" lines of
            the row step, or AutoLineInfo's "pieces").
        pixels: "ink" reads a 2-D uint8 array as a mask (non-zero is ink).
        name: the "image" of the result for a page in memory.

    Returns:
        The result model: page facts, "preparation", "regions" (with
        separators), "lines".

    Raises:
        Error: the file cannot be read or the analysis failed.
        InvalidArgumentError, InvalidImageError: bad arguments.
    """
    settings = pipeline_options(command=command, dpi=dpi, threshold=threshold,
                                binarize=binarize, mode=mode, direction=direction,
                                lines=lines, line_form=line_form, prepare=prepare,
                                rotate=rotate, area=area)
    return _run(source, settings, page, dpi, pixels, name)


def ocr(source: Source, *, lang: str = "eng", level: str = "line", layout: str = "zefseg",
        page: int = 1, dpi: Optional[int] = None,
        prepare: Union[str, Sequence[str]] = "all", rotate: int = 0, direction: str = "both",
        threshold: Optional[int] = None, binarize: str = "otsu",
        area: Optional[Sequence[int]] = None, pixels: Optional[str] = None,
        name: Optional[str] = None) -> Dict[str, Any]:
    """Reads the text of one page as ``zefseg ocr`` does and returns its
    result model, the same dict the tool writes with ``--format json``.

    The page goes through the pipeline of :func:`analyse`, then Tesseract
    reads each line of each text region in reading order (vertical regions
    with the vertical models, such as jpn_vert, where installed).  Regions
    and lines get "text" and "confidence", lines their "words" with boxes;
    the page gets "text" and "ocr" (engine, languages, notes, timing).

    Args:
        source, page, dpi, prepare, rotate, direction, threshold, binarize,
            area, pixels, name: as for :func:`analyse`.
        lang: Tesseract models as Tesseract names them ("eng", "deu",
            "Fraktur+deu", "jpn"), from where Debian's tesseract-ocr-LANG
            packages put them ($TESSDATA_PREFIX if set).
        level: "line" (each line on its own) or "region" (each region as
            one block).
        layout: "zefseg" (ours) or "tesseract" (Tesseract's own page
            segmentation, for comparison).

    Raises:
        Error: a model is not installed (the message names the Debian
            package), the file cannot be read, or the analysis failed.
        InvalidArgumentError, InvalidImageError: bad arguments.
    """
    settings = pipeline_options(command="ocr", dpi=dpi, threshold=threshold,
                                binarize=binarize, direction=direction, prepare=prepare,
                                rotate=rotate, area=area, lang=lang, level=level,
                                ocr_layout=layout)
    try:
        _zefseg.start_recogniser(lang, layout)  # before any page is read
    except _zefseg.PipelineError as e:
        raise Error(str(e)) from None
    return _run(source, settings, page, dpi, pixels, name)


def _run(source: Source, settings: str, page: int, dpi: Optional[int],
         pixels: Optional[str], name: Optional[str]) -> Dict[str, Any]:
    """One page through the pipeline with these settings: its model."""
    try:
        if isinstance(source, (str, os.PathLike)):
            path = os.fspath(source)
            count = _zefseg.count_pages(path)
            if isinstance(page, bool) or not isinstance(page, int) or not 1 <= page <= count:
                raise InvalidArgumentError(f"page must be from 1 to {count}, not {page!r}")
            text = _zefseg.analyse_file(path, page - 1, count, settings)
        else:
            text = _analyse_memory(source, 0 if dpi is None else int(dpi), pixels, name or "",
                                   settings)
    except _zefseg.PipelineError as e:
        raise Error(str(e)) from None
    return json.loads(text)


def _analyse_memory(image: Image, dpi: int, pixels: Optional[str], name: str,
                    settings: str) -> str:
    """A page in memory through the pipeline, as bilevel, grey or colour."""
    if dpi == 0 and is_pil_image(image):
        dpi = pil_dpi(image)
    data = samples(image, pixels=pixels)
    if isinstance(data, Bitmap):
        return _zefseg.analyse_bitmap(data, dpi, name, settings)
    if isinstance(data, np.ndarray) and data.dtype == np.bool_:
        return _zefseg.analyse_bitmap(pack(data), dpi, name, settings)
    return _zefseg.analyse_samples(data, dpi, name, settings)
