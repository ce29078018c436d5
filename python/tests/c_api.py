"""A small ctypes binding of the C interface of libzefseg32.so: the reference
the package's results are compared with.

Its pixels are packed here with numpy.packbits, independently of the
extension's packer, so that a packing fault cannot hide in both sides.
Each CLibrary loads its own copy of the shared library (a copy of the file
under a new name), so that its process-wide state starts as at load, as the
extension's calls do.
"""

from __future__ import annotations

import ctypes
import os
import shutil
import tempfile
from typing import List, Optional, Tuple

import numpy as np

Box = Tuple[int, int, int, int]


class ZefsegRect(ctypes.Structure):
    _fields_ = [("left", ctypes.c_int32), ("top", ctypes.c_int32),
                ("right", ctypes.c_int32), ("bottom", ctypes.c_int32)]


class LayoutRegion(ctypes.Structure):
    _fields_ = [("left", ctypes.c_int32), ("top", ctypes.c_int32),
                ("right", ctypes.c_int32), ("bottom", ctypes.c_int32),
                ("kind", ctypes.c_uint8), ("unused", ctypes.c_uint8 * 3)]


class LayoutParams(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int32), ("height", ctypes.c_int32),
                ("bitsPerPixel", ctypes.c_uint32), ("rows", ctypes.c_void_p),
                ("xDpi", ctypes.c_int32), ("yDpi", ctypes.c_int32),
                ("area", ctypes.POINTER(ZefsegRect)), ("regionCount", ctypes.c_int32),
                ("regionCapacity", ctypes.c_int32), ("regions", ctypes.POINTER(LayoutRegion)),
                ("mode", ctypes.c_uint32), ("options", ctypes.POINTER(ctypes.c_int32))]


PROGRESS = ctypes.CFUNCTYPE(None, ctypes.c_int32, ctypes.c_int32, ctypes.c_int32)


class SkewParams(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int32), ("height", ctypes.c_int32),
                ("bitsPerPixel", ctypes.c_int32), ("rows", ctypes.c_void_p),
                ("reserved", ctypes.c_int32 * 4), ("angle", ctypes.c_double),
                ("userData", ctypes.c_uint32), ("progress", PROGRESS)]


class ShearParams(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int32), ("height", ctypes.c_int32),
                ("rows", ctypes.c_void_p), ("shift", ctypes.c_int32)]


class CheckTextParams(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int32), ("height", ctypes.c_int32),
                ("rows", ctypes.c_void_p), ("left", ctypes.c_int32), ("top", ctypes.c_int32),
                ("right", ctypes.c_int32), ("bottom", ctypes.c_int32),
                ("result", ctypes.c_int32)]


def library_path() -> Optional[str]:
    """The shared library the tests compare with (ZEFSEG_C_LIBRARY)."""
    path = os.environ.get("ZEFSEG_C_LIBRARY")
    return path if path and os.path.exists(path) else None


class PackedRows:
    """A bilevel page packed by numpy: rows of ((w + 31) / 32) * 4 bytes."""

    def __init__(self, mask: np.ndarray) -> None:
        mask = np.asarray(mask, dtype=bool)
        self.height, self.width = mask.shape
        self.stride = (self.width + 31) // 32 * 4
        self.bits = np.zeros((self.height, self.stride), np.uint8)
        packed = np.packbits(mask, axis=1)
        self.bits[:, :packed.shape[1]] = packed
        base = self.bits.ctypes.data
        self.rows = (ctypes.c_void_p * self.height)(
            *[base + y * self.stride for y in range(self.height)])

    def mask(self) -> np.ndarray:
        return np.unpackbits(self.bits, axis=1)[:, :self.width].astype(bool)


class SampleRows:
    """Row pointers into a C-contiguous grey (H, W) or colour (H, W, 3) array."""

    def __init__(self, samples: np.ndarray) -> None:
        self.samples = np.ascontiguousarray(samples)
        self.height, self.width = self.samples.shape[:2]
        step = self.samples.strides[0]
        base = self.samples.ctypes.data
        self.rows = (ctypes.c_void_p * self.height)(
            *[base + y * step for y in range(self.height)])


class CLibrary:
    """One freshly loaded copy of libzefseg32.so."""

    def __init__(self, path: str, scratch: str) -> None:
        fd, copy = tempfile.mkstemp(dir=scratch, prefix="libzefseg32-", suffix=".so")
        os.close(fd)
        shutil.copyfile(path, copy)
        self.lib = ctypes.CDLL(copy)
        L = self.lib
        L.AutoLayout.argtypes = [ctypes.POINTER(LayoutParams)]
        L.AutoLineInfo.argtypes = [ctypes.c_void_p] + [ctypes.c_int32] * 7
        L.GetTextLineCount.argtypes = []
        L.GetTextLineInfo.argtypes = [ctypes.c_int32, ctypes.POINTER(ZefsegRect),
                                      ctypes.POINTER(ctypes.c_float),
                                      ctypes.POINTER(ctypes.c_uint8)]
        L.GetTextLineBlock.argtypes = [ctypes.c_int32, ctypes.POINTER(ZefsegRect),
                                       ctypes.POINTER(ctypes.c_int32)]
        L.AutoDetect.argtypes = [ctypes.POINTER(SkewParams)]
        L.AutoDetectSkewAngle.argtypes = []
        L.AutoDetectSkewAngle.restype = ctypes.c_double
        L.AdjustSkew.argtypes = [ctypes.POINTER(ShearParams)]
        L.AutoEraseLine.argtypes = [ctypes.c_void_p] + [ctypes.c_int32] * 7
        L.CheckAutoText.argtypes = [ctypes.POINTER(CheckTextParams)]
        for name in ("AutoLayout", "AutoLineInfo", "GetTextLineCount", "GetTextLineInfo",
                     "GetTextLineBlock", "AutoDetect", "AdjustSkew", "AutoEraseLine",
                     "CheckAutoText"):
            getattr(L, name).restype = ctypes.c_int32

    # -- the calls, on numpy masks -----------------------------------------

    def layout(self, mask: np.ndarray, dpi: int = 300, mode: int = 1, option: int = 0,
               area: Optional[Box] = None) -> Tuple[int, List[Tuple[int, ...]], float]:
        page = PackedRows(mask)
        capacity = 65536
        regions = (LayoutRegion * capacity)()
        opt = ctypes.c_int32(option)
        rect = ZefsegRect(*area) if area is not None else None
        p = LayoutParams(width=page.width, height=page.height, bitsPerPixel=1,
                         rows=ctypes.cast(page.rows, ctypes.c_void_p), xDpi=dpi, yDpi=dpi,
                         area=ctypes.pointer(rect) if rect is not None else None,
                         regionCount=0, regionCapacity=capacity, regions=regions, mode=mode,
                         options=ctypes.pointer(opt))
        status = self.lib.AutoLayout(ctypes.byref(p))
        found = [(r.left, r.top, r.right, r.bottom, r.kind)
                 for r in regions[:max(0, p.regionCount)]]
        return status, found, self.lib.AutoDetectSkewAngle()

    def set_directions(self, mask: np.ndarray, option: int) -> None:
        """Sets the text-direction switches through a layout of an empty area."""
        page = PackedRows(mask)
        opt = ctypes.c_int32(option)
        nowhere = ZefsegRect(0, 0, 0, 0)
        p = LayoutParams(width=page.width, height=page.height, bitsPerPixel=1,
                         rows=ctypes.cast(page.rows, ctypes.c_void_p), xDpi=300, yDpi=300,
                         area=ctypes.pointer(nowhere), regionCapacity=0, regions=None, mode=1,
                         options=ctypes.pointer(opt))
        self.lib.AutoLayout(ctypes.byref(p))

    def lines(self, mask: np.ndarray, area: Optional[Box] = None, dpi: int = 300,
              option: int = 0):
        self.set_directions(mask, option)
        page = PackedRows(mask)
        l, t, r, b = area if area is not None else (0, 0, page.width, page.height)
        status = self.lib.AutoLineInfo(ctypes.cast(page.rows, ctypes.c_void_p), page.width,
                                       page.height, l, t, r, b, dpi)
        skew = self.lib.AutoDetectSkewAngle()
        out = []
        for i in range(self.lib.GetTextLineCount()):
            box, score, kind = ZefsegRect(), ctypes.c_float(), ctypes.c_uint8()
            assert self.lib.GetTextLineInfo(i, ctypes.byref(box), ctypes.byref(score),
                                            ctypes.byref(kind)) == 0
            n = ctypes.c_int32()
            assert self.lib.GetTextLineBlock(i, None, ctypes.byref(n)) == 0
            comps = (ZefsegRect * max(1, n.value))()
            assert self.lib.GetTextLineBlock(i, comps, ctypes.byref(n)) == 0
            out.append(((box.left, box.top, box.right, box.bottom), score.value, kind.value,
                        tuple((c.left, c.top, c.right, c.bottom) for c in comps[:n.value])))
        return status, out, skew

    def detect_bilevel(self, mask: np.ndarray) -> Tuple[int, float]:
        page = PackedRows(mask)
        p = SkewParams(width=page.width, height=page.height, bitsPerPixel=1,
                       rows=ctypes.cast(page.rows, ctypes.c_void_p), angle=0.0)
        status = self.lib.AutoDetect(ctypes.byref(p))
        return status, p.angle

    def detect_samples(self, samples: np.ndarray) -> Tuple[int, float]:
        page = SampleRows(samples)
        p = SkewParams(width=page.width, height=page.height,
                       bitsPerPixel=24 if page.samples.ndim == 3 else 8,
                       rows=ctypes.cast(page.rows, ctypes.c_void_p), angle=0.0)
        status = self.lib.AutoDetect(ctypes.byref(p))
        return status, p.angle

    def adjust_skew(self, mask: np.ndarray, shift: int) -> Tuple[int, np.ndarray]:
        page = PackedRows(mask)
        p = ShearParams(width=page.width, height=page.height,
                        rows=ctypes.cast(page.rows, ctypes.c_void_p), shift=shift)
        status = self.lib.AdjustSkew(ctypes.byref(p))
        return status, page.mask()

    def erase_lines(self, mask: np.ndarray, inclusive: Box) -> Tuple[int, np.ndarray]:
        page = PackedRows(mask)
        status = self.lib.AutoEraseLine(ctypes.cast(page.rows, ctypes.c_void_p), page.width,
                                        page.height, 0, *inclusive)
        return status, page.mask()

    def check_text(self, mask: np.ndarray, box: Box) -> Tuple[int, int]:
        page = PackedRows(mask)
        p = CheckTextParams(width=page.width, height=page.height,
                            rows=ctypes.cast(page.rows, ctypes.c_void_p), left=box[0],
                            top=box[1], right=box[2], bottom=box[3], result=-1)
        status = self.lib.CheckAutoText(ctypes.byref(p))
        return status, p.result
