"""Drawn test pages as numpy masks (True = ink), and their grey and colour
renderings.

The pages look like scans at 300 dpi: rows of glyph-sized blobs grouped in
words and lines, columns of them, a heading, ruling lines and a ruled table,
a picture, a column of vertical text.  They are drawn from a seeded
generator, so every run sees the same pixels.
"""

from __future__ import annotations

from typing import Tuple

import numpy as np

GLYPH_H = 20       # pixels: the body of a glyph at 300 dpi, roughly 10 pt
LINE_PITCH = 34    # pixels from one text line to the next
GLYPH_GAP = 3      # pixels between glyphs of a word
WORD_GAP = 12      # pixels between words


def text_line(mask: np.ndarray, left: int, top: int, right: int, rng: np.random.Generator,
              height: int = GLYPH_H) -> None:
    """One line of words from `left` to about `right`, glyph tops at `top`."""
    x = left
    while True:
        word = int(rng.integers(2, 9))
        for _ in range(word):
            w = int(rng.integers(height * 2 // 5, height * 4 // 5))
            if x + w > right:
                return
            h = height if rng.random() < 0.7 else height * 3 // 4
            y = top + (height - h)
            mask[y:top + height, x:x + w] = True
            if rng.random() < 0.25:  # an ascender or descender
                mask[top - 4:top, x:x + 2] = True
            x += w + GLYPH_GAP
        x += WORD_GAP


def text_column(mask: np.ndarray, box: Tuple[int, int, int, int], rng: np.random.Generator,
                height: int = GLYPH_H, pitch: int = LINE_PITCH) -> None:
    """Text lines filling a box (left, top, right, bottom)."""
    left, top, right, bottom = box
    y = top + 4
    while y + height <= bottom:
        end = right if rng.random() < 0.85 else left + (right - left) * 2 // 3
        text_line(mask, left, y, end, rng, height)
        y += pitch


def vertical_column(mask: np.ndarray, left: int, top: int, bottom: int,
                    rng: np.random.Generator, size: int = 24) -> None:
    """A column of square-ish characters read top to bottom."""
    y = top
    while y + size <= bottom:
        w = int(rng.integers(size * 3 // 4, size))
        h = int(rng.integers(size * 3 // 4, size))
        mask[y:y + h, left + (size - w) // 2:left + (size - w) // 2 + w] = True
        mask[y + h // 3:y + h // 3 + 3, left:left + size] = False  # a stroke gap
        y += size + 6


def ruled_table(mask: np.ndarray, box: Tuple[int, int, int, int], rows: int, cols: int,
                rng: np.random.Generator) -> None:
    """A grid of 3-pixel rules with a short text line in every cell."""
    left, top, right, bottom = box
    ys = np.linspace(top, bottom - 3, rows + 1).astype(int)
    xs = np.linspace(left, right - 3, cols + 1).astype(int)
    for y in ys:
        mask[y:y + 3, left:right] = True
    for x in xs:
        mask[top:bottom, x:x + 3] = True
    for r in range(rows):
        for c in range(cols):
            cell_top = ys[r] + (ys[r + 1] - ys[r] - GLYPH_H) // 2
            text_line(mask, xs[c] + 10, cell_top, xs[c + 1] - 10, rng)


def picture(mask: np.ndarray, box: Tuple[int, int, int, int], rng: np.random.Generator) -> None:
    """A dense halftone-like blob."""
    left, top, right, bottom = box
    h, w = bottom - top, right - left
    yy, xx = np.mgrid[0:h, 0:w]
    shade = (np.sin(xx / 17.0) + np.cos(yy / 23.0)) * 0.25 + 0.5
    mask[top:bottom, left:right] |= rng.random((h, w)) < shade


def document_page(width: int = 1240, height: int = 1754, seed: int = 7) -> np.ndarray:
    """A two-column page (A4 at 150 dpi in size, 300 dpi in glyph size): a
    heading, two text columns, a rule, a ruled table and a picture."""
    rng = np.random.default_rng(seed)
    m = np.zeros((height, width), bool)
    text_line(m, 120, 80, 900, rng, height=32)                      # heading
    m[140:143, 80:width - 80] = True                                  # rule under it
    text_column(m, (80, 170, 600, 900), rng)
    text_column(m, (640, 170, width - 80, 700), rng)
    picture(m, (660, 730, width - 100, 1000), rng)
    ruled_table(m, (80, 1060, width - 80, 1400), 4, 3, rng)
    text_column(m, (80, 1440, width - 80, height - 80), rng)
    return m


def vertical_page(width: int = 900, height: int = 1200, seed: int = 11) -> np.ndarray:
    """Columns of vertical text, read right to left."""
    rng = np.random.default_rng(seed)
    m = np.zeros((height, width), bool)
    for i in range(12):
        left = width - 100 - i * 60
        vertical_column(m, left, 100, height - 100 - int(rng.integers(0, 300)), rng)
    return m


def small_page(seed: int = 3) -> np.ndarray:
    """A quick page: one column of text and a rule, 400 x 300."""
    rng = np.random.default_rng(seed)
    m = np.zeros((300, 400), bool)
    text_column(m, (20, 20, 380, 200), rng)
    m[230:233, 20:380] = True
    return m


def skewed(mask: np.ndarray, drift: int) -> np.ndarray:
    """The page with its lines descending `drift` rows from left to right
    (columns moved down, not rotated)."""
    h, w = mask.shape
    out = np.zeros_like(mask)
    for x in range(w):
        d = (x * drift) // w
        if d >= 0:
            out[d:, x] = mask[:h - d, x]
        else:
            out[:h + d, x] = mask[-d:, x]
    return out


def grey(mask: np.ndarray, seed: int = 5) -> np.ndarray:
    """A grey rendering: ink 10..80, paper 170..250; thresholding at 128
    gives the mask back."""
    rng = np.random.default_rng(seed)
    ink = rng.integers(10, 81, mask.shape, dtype=np.uint8)
    paper = rng.integers(170, 251, mask.shape, dtype=np.uint8)
    return np.where(mask, ink, paper).astype(np.uint8)


def colour(mask: np.ndarray, seed: int = 6) -> np.ndarray:
    """An RGB rendering whose luma thresholds back to the mask at 128:
    dark blue-black ink on cream paper."""
    g = grey(mask, seed).astype(np.int32)
    r = np.clip(g + 12, 0, 255)
    b = np.clip(g - 25, 0, 255)
    return np.stack([r, g, b], axis=2).astype(np.uint8)
