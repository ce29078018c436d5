"""zefseg: page-layout analysis for OCR, over the zefseg32 library.

    >>> import zefseg, numpy as np
    >>> page = np.zeros((3508, 2480), bool)          # True = ink
    >>> regions = zefseg.layout(page, dpi=300)        # [Region(kind, box, order), ...]
    >>> text_lines, skew = zefseg.lines(page)
    >>> angle = zefseg.detect_skew(page)              # degrees
    >>> straight = zefseg.deskew(page, angle)
    >>> clean = zefseg.erase_lines(page)
    >>> verdict = zefseg.check_text(page, (0, 0, 2480, 3508))
    >>> model = zefseg.analyse("scan.tif")             # the tool's whole page pipeline

:func:`analyse` runs a page through the same C++ pipeline as ``zefseg
layout`` (reading, binarisation, page preparation, layout, lines,
separators) and returns the same result model as a dict; the other
functions call one library export each.

Images are numpy arrays (bool or uint8 masks, uint8 grey, (H, W, 3) uint8
colour) or Pillow images of mode "1", "L" or "RGB"; see :func:`pack` for how
each is read.  A 2-D uint8 array is grey levels unless ``pixels="ink"``
says it is a mask (non-zero = ink); a bool array is a mask whose smaller
part is ink, so ``numpy.asarray`` of a Pillow "1" image reads as the image.

Threads and processes: the library keeps process-wide state, so the
extension holds one lock around every call and releases the interpreter
lock meanwhile: calls from several threads are safe and other Python
threads keep running, but the analyses themselves run one at a time.  For
parallel analysis use several processes (:mod:`zefseg.batch` does, with Dask).
"""

from ._analyse import analyse, ocr
from ._api import (DirectionChoice, check_text, deskew, detect_skew, erase_lines, layout, lines,
                   shear_rows)
from ._errors import (STATUS_MEANINGS, AnalysisFailedError, Error, IndexOutOfRangeError,
                      InvalidArgumentError, InvalidBoxError, InvalidImageError, NoAngleError,
                      NoPageMapError, ShearOutOfRangeError, StatusError, UnsupportedDepthError)
from ._image import Bitmap, Image, pack
from ._types import Box, Direction, LineKind, Region, RegionKind, TextCheck, TextLine

__version__ = "1.0.0"

__all__ = [
    "AnalysisFailedError", "Bitmap", "Box", "Direction", "DirectionChoice", "Error", "Image",
    "IndexOutOfRangeError", "InvalidArgumentError", "InvalidBoxError", "InvalidImageError",
    "LineKind", "NoAngleError", "NoPageMapError", "Region", "RegionKind", "STATUS_MEANINGS",
    "ShearOutOfRangeError", "StatusError", "TextCheck", "TextLine", "UnsupportedDepthError",
    "analyse", "check_text", "ocr", "deskew", "detect_skew", "erase_lines", "layout", "lines", "pack",
    "shear_rows", "__version__",
]
