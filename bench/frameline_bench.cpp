// frameline_bench.cpp - speed of ruling-line erasure and detection on
// drawn forms: AutoEraseLine over a whole 300 dpi A4 form page, and the
// line detector over a table block.
#include <benchmark/benchmark.h>

#include <vector>

#include "tests/frameline/frameline_fixtures.h"
#include "zefseg32.h"

namespace {

// The form is drawn on the first call and kept for the whole run, so the benchmark that asks for
// it before its loop never times the drawing.
const flt::FormPage& A4Form() {
    static const flt::FormPage form = flt::MakeFormPage(2480, 3508, 400, 170, 11);
    return form;
}

const flt::FormPage& TableBlock() {
    static const flt::FormPage form = flt::MakeFormPage(1500, 1000, 300, 140, 5);
    return form;
}

void BM_AutoEraseLineA4Form(benchmark::State& state) {
    const zstest::Page& src = A4Form().page;
    // Erasure writes into the rows it is given, so it works on a private copy and the shared
    // static form stays intact.
    zstest::Page work = src;
    for (auto _ : state) {
        state.PauseTiming();
        // Restores the rules the previous round erased; without this, every round after the first
        // would time a page already stripped. The copy is made with the clock paused.
        work = src;
        state.ResumeTiming();
        AutoEraseLine(work.mutableRows(), work.width(), work.height(), 0, 0, 0, work.width(),
                      work.height());
        benchmark::DoNotOptimize(work.row(0));
    }
}
BENCHMARK(BM_AutoEraseLineA4Form)->Unit(benchmark::kMillisecond);

void BM_LineDetectorTableBlock(benchmark::State& state) {
    const zstest::Page& src = TableBlock().page;
    zs::CLineDetector detector;
    for (auto _ : state) {
        // Here the far corner is the last column and row, whereas the erasure call above passes
        // the full width and height.
        const int32_t r = detector.Update(src.rows(), src.width(), src.height(), 1, 0, 0,
                                          src.width() - 1, src.height() - 1);
        benchmark::DoNotOptimize(r);
    }
    // Read after the loop, so the counts are what the last Update left in the detector that all
    // rounds share.
    state.counters["horizontal"] = static_cast<double>(detector.horizontalLines.size());
    state.counters["vertical"] = static_cast<double>(detector.verticalLines.size());
}
BENCHMARK(BM_LineDetectorTableBlock)->Unit(benchmark::kMillisecond);

}  // namespace
