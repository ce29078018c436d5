"""The records zefseg hands back: regions, text lines, kinds and directions."""

from __future__ import annotations

import enum
from dataclasses import dataclass
from typing import NamedTuple, Tuple, Union

#: A box ``(left, top, right, bottom)`` in pixels; right and bottom lie one
#: past the last column and row, so width = right - left.
Box = Tuple[int, int, int, int]


class RegionKind(enum.IntEnum):
    """The kind of a layout region (the library's ``RegionKind``)."""

    HORIZONTAL_TEXT = 0
    """A block of horizontal text lines, or a single character."""
    VERTICAL_TEXT = 1
    """A block of vertical text lines (read top to bottom, right to left)."""
    TABLE = 2
    """A table or form drawn with ruling lines."""
    NON_TEXT = 3
    """A picture, drawing, rule, noise or anything else."""

    @property
    def library_name(self) -> str:
        """The name the C interface gives the kind (``"HorizontalText"``, ...)."""
        return _REGION_NAMES[self]


_REGION_NAMES = {
    RegionKind.HORIZONTAL_TEXT: "HorizontalText",
    RegionKind.VERTICAL_TEXT: "VerticalText",
    RegionKind.TABLE: "Table",
    RegionKind.NON_TEXT: "NonText",
}


class LineKind(enum.IntEnum):
    """The kind of a text line of :func:`zefseg.lines`.

    A line of several components is ``HORIZONTAL_LINE`` or ``VERTICAL_LINE``,
    or ``RULE_LIKE``, ``CHARACTER`` or ``SMALL`` when its shape says
    otherwise; a single component keeps its own component kind.
    """

    REMOVED = 0
    LARGE_BLOCK = 1
    RULE_LIKE = 2
    TABLE = 3
    HORIZONTAL_LINE = 4
    VERTICAL_LINE = 5
    CHARACTER = 6
    SMALL = 7
    THIN_VERTICAL_STROKE = 8
    THIN_HORIZONTAL_STROKE = 9


class Direction(enum.Enum):
    """Which way text runs."""

    HORIZONTAL = "horizontal"
    VERTICAL = "vertical"


def _kind(cls: type, value: int) -> Union[enum.IntEnum, int]:
    """``cls(value)``, or the plain number for a value the enum lacks."""
    try:
        return cls(value)
    except ValueError:
        return int(value)


@dataclass(frozen=True)
class Region:
    """One region of :func:`zefseg.layout`: its kind, box and place in the
    reading order (0 first)."""

    kind: RegionKind
    box: Box
    order: int

    @property
    def left(self) -> int:
        """First column."""
        return self.box[0]

    @property
    def top(self) -> int:
        """First row."""
        return self.box[1]

    @property
    def right(self) -> int:
        """One past the last column."""
        return self.box[2]

    @property
    def bottom(self) -> int:
        """One past the last row."""
        return self.box[3]

    @property
    def width(self) -> int:
        """Width in pixels."""
        return self.box[2] - self.box[0]

    @property
    def height(self) -> int:
        """Height in pixels."""
        return self.box[3] - self.box[1]


@dataclass(frozen=True)
class TextLine:
    """One text line of :func:`zefseg.lines`.

    ``score`` says how line-like it is (higher is better; 0 for a single
    component); ``components`` are the boxes of the ink components it joins,
    in the library's order.
    """

    box: Box
    score: float
    kind: Union[LineKind, int]
    components: Tuple[Box, ...]

    @property
    def direction(self) -> Union[Direction, None]:
        """HORIZONTAL or VERTICAL for a line of several components, else None."""
        if self.kind == LineKind.HORIZONTAL_LINE:
            return Direction.HORIZONTAL
        if self.kind == LineKind.VERTICAL_LINE:
            return Direction.VERTICAL
        return None


class TextCheck(NamedTuple):
    """The verdict of :func:`zefseg.check_text`.

    ``from_proportions`` is True when the box had to be shrunk so far that
    the library judged it by its width and height alone, not by its text.
    """

    direction: Direction
    from_proportions: bool
