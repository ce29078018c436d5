"""The exceptions of zefseg: one hierarchy under :class:`zefseg.Error`."""

from __future__ import annotations

from typing import Optional

#: What each status code of the library means.
STATUS_MEANINGS: dict[int, str] = {
    0: "success",
    -1: "index out of range",
    1: "the working map of the page could not be allocated",
    2: "unsupported bits per pixel",
    3: "shear out of range: the shift is 0 or larger than the page height",
    4: "out of memory, or an analysis step failed",
    29: "no angle found",
}


class Error(Exception):
    """Base of every exception zefseg raises.

    ``code`` is the library's status code when the library refused or failed
    the call, ``None`` when zefseg rejected the arguments before calling it;
    ``meaning`` says what the code means.
    """

    code: Optional[int] = None

    def __init__(self, message: str, code: Optional[int] = None) -> None:
        """An error with a message and, when the library gave one, its status code."""
        super().__init__(message)
        if code is not None:
            self.code = code

    @property
    def meaning(self) -> str:
        """What the status code means ("" when there is no code)."""
        return STATUS_MEANINGS.get(self.code, "") if self.code is not None else ""


class StatusError(Error):
    """The library returned a status code other than success.

    ``function`` names the library export that returned it.
    """

    def __init__(self, function: str, code: int, detail: str = "") -> None:
        """The error for status ``code`` of library export ``function``."""
        meaning = STATUS_MEANINGS.get(code, "unknown status")
        message = f"{function} returned {code} ({meaning})"
        if detail:
            message += f": {detail}"
        super().__init__(message, code)
        self.function = function


class IndexOutOfRangeError(StatusError, IndexError):
    """Status -1: a text-line index outside the store."""

    code = -1


class NoPageMapError(StatusError, MemoryError):
    """Status 1: the working map of the page could not be allocated."""

    code = 1


class UnsupportedDepthError(StatusError):
    """Status 2: the page's bits per pixel are not accepted by the export."""

    code = 2


class ShearOutOfRangeError(StatusError, ValueError):
    """Status 3: a shear of 0 rows or of more rows than the page is high."""

    code = 3


class AnalysisFailedError(StatusError):
    """Status 4: memory ran out or an analysis step failed (no verdict)."""

    code = 4


class NoAngleError(StatusError):
    """Status 29: the grey or colour skew detector found no angle."""

    code = 29


class InvalidImageError(Error, TypeError, ValueError):
    """The image is not one zefseg can read: wrong type, dtype, shape, mode
    or an empty image.  Raised before the library is called (``code`` None)."""


class InvalidBoxError(Error, ValueError):
    """A box or area that is malformed, empty or not inside the page."""


class InvalidArgumentError(Error, ValueError):
    """Any other argument outside what the function accepts."""


_BY_CODE = {
    cls.code: cls
    for cls in (IndexOutOfRangeError, NoPageMapError, UnsupportedDepthError,
                ShearOutOfRangeError, AnalysisFailedError, NoAngleError)
}


def status_error(function: str, code: int, detail: str = "") -> StatusError:
    """The exception for a status code returned by ``function``."""
    cls = _BY_CODE.get(code, StatusError)
    return cls(function, code, detail)


def check_status(function: str, code: int, detail: str = "") -> None:
    """Raises the matching :class:`StatusError` unless ``code`` is 0."""
    if code != 0:
        raise status_error(function, code, detail)
