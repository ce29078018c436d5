"""The package installs with pip from the source tree, offline, into a
virtual environment that sees the system's packages, and works there."""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

PYTHON_DIR = Path(__file__).resolve().parents[1]
SOURCE_DIR = Path(os.environ.get("ZEFSEG_SOURCE_DIR", PYTHON_DIR.parent))

CHECK = """
import numpy as np, zefseg
page = np.zeros((300, 400), bool)
page[40:60, 20:380] = True
print(zefseg.__file__)
print(repr(zefseg.layout(page)), repr(zefseg.lines(page)), zefseg.detect_skew(page))
"""


@pytest.mark.skipif(os.environ.get("ZEFSEG_SKIP_INSTALL_TEST") == "1",
                    reason="ZEFSEG_SKIP_INSTALL_TEST=1")
def test_pip_installs_the_package_offline(tmp_path):
    if shutil.which("cmake") is None:
        pytest.skip("cmake is not installed")
    # Build from a copy, so the source folder gets no build output.
    src = tmp_path / "python"
    shutil.copytree(PYTHON_DIR, src, ignore=shutil.ignore_patterns(
        "build", "*.egg-info", "__pycache__", ".pytest_cache"))
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)],
                   check=True, timeout=120)
    py = str(venv / "bin" / "python")
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "LD_PRELOAD")}
    env["ZEFSEG_SOURCE_DIR"] = str(SOURCE_DIR)
    env["PIP_NO_INDEX"] = "1"  # nothing may come from the network
    proc = subprocess.run([py, "-m", "pip", "install", "--no-build-isolation", "--no-deps",
                           "--no-index", str(src)], env=env, capture_output=True, text=True,
                          timeout=900)
    assert proc.returncode == 0, (proc.stdout + proc.stderr)[-8000:]
    run = subprocess.run([py, "-c", CHECK], env=env, capture_output=True, text=True,
                         timeout=120, cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    installed, results = run.stdout.splitlines()[:2]
    assert installed.startswith(str(venv))
    # The installed package gives what the package under test gives.
    import numpy as np
    import zefseg
    page = np.zeros((300, 400), bool)
    page[40:60, 20:380] = True
    assert results == f"{zefseg.layout(page)!r} {zefseg.lines(page)!r} {zefseg.detect_skew(page)}"
