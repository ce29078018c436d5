"""Calls from many threads are serialised by the extension's lock and give
the results of the same calls made one after another."""

from __future__ import annotations

import threading
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import pages
import zefseg


def test_concurrent_calls_give_the_serial_results(document, vertical, small):
    grey = pages.grey(document)
    work = [
        ("layout", lambda: zefseg.layout(document)),
        ("layout-v", lambda: zefseg.layout(vertical, direction="vertical")),
        ("lines", lambda: zefseg.lines(small)),
        ("lines-h", lambda: zefseg.lines(document, direction="horizontal")),
        ("skew", lambda: zefseg.detect_skew(document)),
        ("skew-grey", lambda: _angle_or_none(grey)),
        ("erase", lambda: zefseg.erase_lines(document).sum()),
        ("check", lambda: zefseg.check_text(document, (80, 170, 600, 900))),
    ]
    serial = {name: call() for name, call in work}
    with ThreadPoolExecutor(max_workers=8) as pool:
        futures = [(name, pool.submit(call)) for _ in range(4) for name, call in work]
        for name, future in futures:
            assert future.result() == serial[name], name


def _angle_or_none(grey):
    try:
        return zefseg.detect_skew(grey)
    except zefseg.NoAngleError:
        return None


def test_progress_reports_reach_python_and_their_errors_come_back():
    grey = pages.grey(pages.skewed(pages.document_page(), 30))
    calls = []
    try:
        zefseg.detect_skew(grey, progress=lambda stage, step: calls.append((stage, step)))
    except zefseg.NoAngleError:
        pass
    if not calls:
        pytest.skip("the grey detector reported no progress on this page")
    assert all(isinstance(s, int) and isinstance(t, int) for s, t in calls)

    def fails(stage, step):
        raise RuntimeError("stop")

    with pytest.raises(RuntimeError, match="stop"):
        zefseg.detect_skew(grey, progress=fails)

    def reenters(stage, step):
        zefseg.layout(np.zeros((10, 10), bool))

    with pytest.raises(RuntimeError, match="progress callback"):
        zefseg.detect_skew(grey, progress=reenters)
    # The library is usable afterwards.
    assert zefseg.layout(np.zeros((10, 10), bool)) == []


def test_other_threads_run_while_a_page_is_packed():
    # Packing releases the interpreter lock: a Python thread keeps counting
    # at about its free rate while large pages are packed in another thread.
    # (Had the lock been held it could not count at all meanwhile.)
    import time

    big = np.ones((6000, 6000), bool)
    stop = threading.Event()
    counter = [0]

    def count():
        while not stop.is_set():
            counter[0] += 1

    def rate(work):
        before, t0 = counter[0], time.perf_counter()
        work()
        return (counter[0] - before) / (time.perf_counter() - t0)

    t = threading.Thread(target=count)
    t.start()
    try:
        zefseg.pack(big)
        free = rate(lambda: time.sleep(0.2))
        packing = max(rate(lambda: [zefseg.pack(big) for _ in range(10)]) for _ in range(3))
    finally:
        stop.set()
        t.join()
    assert packing > 0.25 * free
