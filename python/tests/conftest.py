"""Shared fixtures: the C library to compare with, and the drawn pages."""

from __future__ import annotations

import os
import sys

import pytest

import c_api
import pages

# Worker processes of the batch tests import zefseg the way this process
# did: make the folder it came from visible to them.
import zefseg  # noqa: E402

_package_parent = os.path.dirname(os.path.dirname(os.path.abspath(zefseg.__file__)))
if _package_parent not in os.environ.get("PYTHONPATH", "").split(os.pathsep):
    os.environ["PYTHONPATH"] = os.pathsep.join(
        p for p in (_package_parent, os.environ.get("PYTHONPATH")) if p)


@pytest.fixture
def c_lib(tmp_path):
    """A freshly loaded copy of libzefseg32.so (its state as at load)."""
    path = c_api.library_path()
    if path is None:
        pytest.skip("ZEFSEG_C_LIBRARY does not name the shared library to compare with")
    return c_api.CLibrary(path, str(tmp_path))


@pytest.fixture(scope="session")
def document():
    return pages.document_page()


@pytest.fixture(scope="session")
def vertical():
    return pages.vertical_page()


@pytest.fixture(scope="session")
def small():
    return pages.small_page()
