#!/usr/bin/python3
"""What calling the library through zefseg costs on top of the library itself.

    PYTHONPATH=build-python /usr/bin/python3 python/bench_overhead.py \
        --lib build-python/zefseg32/libzefseg32.so

On a drawn 300 dpi A4 page (2480 x 3508 pixels), or the page of --image,
given as a numpy bool array it times, each as the best of --repeat runs:

  library   AutoLayout alone, through ctypes on rows packed beforehand
  zefseg    zefseg.layout(bool array): checks, packing, lock, the call, records
  packed    zefseg.layout(Bitmap): the same without the packing
  pack      zefseg.pack(bool array) alone

and prints the overhead (zefseg - library) in milliseconds and in percent of
the library's own time.  The same for lines(), whose records are larger.
"""

from __future__ import annotations

import argparse
import ctypes
import os
import sys
import time
from pathlib import Path

import numpy as np

HERE = Path(__file__).resolve().parent
# The source folder holds the package without its compiled extension:
# import the built or installed one instead.
sys.path = [p for p in sys.path if Path(p or ".").resolve() != HERE]
sys.path.insert(0, str(HERE / "tests"))

import c_api  # noqa: E402
import pages  # noqa: E402
import zefseg  # noqa: E402


def a4_page() -> np.ndarray:
    """A 300 dpi A4 page: the drawn two-column document, tiled 2 x 2."""
    doc = pages.document_page()           # 1240 x 1754
    return np.block([[doc, doc], [doc, doc]])  # 2480 x 3508


def best(fn, repeat: int) -> float:
    times = []
    for _ in range(repeat):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return min(times)


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--lib", default=os.environ.get("ZEFSEG_C_LIBRARY"),
                    help="libzefseg32.so to time the library alone (default: $ZEFSEG_C_LIBRARY)")
    ap.add_argument("--repeat", type=int, default=15)
    ap.add_argument("--image", help="a page image to use instead of the drawn page "
                                    "(grey and colour pages binarised at 128)")
    args = ap.parse_args()
    if not args.lib:
        ap.error("give --lib PATH/libzefseg32.so or set ZEFSEG_C_LIBRARY")

    if args.image:
        from PIL import Image
        with Image.open(args.image) as im:
            page = zefseg.pack(im).to_mask()
    else:
        page = a4_page()
    h, w = page.shape
    scratch = Path(os.environ.get("TMPDIR", "/tmp"))
    c = c_api.CLibrary(args.lib, str(scratch))
    rows = c_api.PackedRows(page)
    capacity = 65536
    regions = (c_api.LayoutRegion * capacity)()
    option = ctypes.c_int32(0)

    def library_layout():
        p = c_api.LayoutParams(width=w, height=h, bitsPerPixel=1,
                               rows=ctypes.cast(rows.rows, ctypes.c_void_p), xDpi=300, yDpi=300,
                               area=None, regionCapacity=capacity, regions=regions, mode=1,
                               options=ctypes.pointer(option))
        assert c.lib.AutoLayout(ctypes.byref(p)) == 0
        return p.regionCount

    def library_lines():
        assert c.lib.AutoLineInfo(ctypes.cast(rows.rows, ctypes.c_void_p), w, h, 0, 0, w, h,
                                  300) == 0
        n = c.lib.GetTextLineCount()
        box, score, kind, count = (c_api.ZefsegRect(), ctypes.c_float(), ctypes.c_uint8(),
                                   ctypes.c_int32())
        buf = (c_api.ZefsegRect * 4096)()
        for i in range(n):
            c.lib.GetTextLineInfo(i, ctypes.byref(box), ctypes.byref(score), ctypes.byref(kind))
            c.lib.GetTextLineBlock(i, None, ctypes.byref(count))
            if count.value <= 4096:
                c.lib.GetTextLineBlock(i, buf, ctypes.byref(count))

    bitmap = zefseg.pack(page)
    n_regions = len(zefseg.layout(page))
    n_lines = len(zefseg.lines(page)[0])
    t_pack = best(lambda: zefseg.pack(page), args.repeat)
    print(f"page {w} x {h} pixels, {n_regions} regions, {n_lines} lines; best of {args.repeat}")
    print(f"  pack (bool array -> rows)   {t_pack * 1e3:9.3f} ms")
    for name, lib_fn, py_fn, packed_fn in (
            ("layout", library_layout, lambda: zefseg.layout(page),
             lambda: zefseg.layout(bitmap)),
            ("lines", library_lines, lambda: zefseg.lines(page), lambda: zefseg.lines(bitmap))):
        t_lib = best(lib_fn, args.repeat)
        t_py = best(py_fn, args.repeat)
        t_packed = best(packed_fn, args.repeat)
        over = t_py - t_lib
        pct = 100.0 * over / t_lib if t_lib > 0 else float("inf")
        print(f"  {name}: library {t_lib * 1e3:9.3f} ms   zefseg {t_py * 1e3:9.3f} ms   "
              f"zefseg(Bitmap) {t_packed * 1e3:9.3f} ms   overhead {over * 1e3:8.3f} ms "
              f"({pct:.1f} %)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
