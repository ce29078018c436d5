// skew_bench.cpp - skew detection and correction on a 300 dpi A4 page
// (2480 x 3508 pixels) of text turned by 0, 2 or 3 degrees (the argument,
// in tenths of a degree): AutoDetect on the bilevel page and on its grey
// and colour renderings, and AdjustSkew.  One plain pass over the page's
// bits is timed beside them as a yardstick.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "page.h"
#include "zefseg32.h"

namespace {

constexpr int32_t kA4W = 2480, kA4H = 3508;

// Paragraphs of text-like rows, 10-point print at 300 dpi, in 150-pixel margins.
zstest::Page DrawTextPage(double degrees) {
    // The fixed seed makes the generator yield the same sequence in every run, so timings from
    // different runs refer to the same page.
    zstest::Page page(kA4W, kA4H);
    std::mt19937 rng(3);
    const int32_t margin = 150, pitch = 48, gw = 22, gh = 30, gap = 6;
    int32_t y = margin;
    while (y + gh < kA4H - margin) {
        // A paragraph has 4 to 9 lines; the inner loop also stops at the bottom margin, so the
        // last one may be cut short.
        const int32_t lines = 4 + static_cast<int32_t>(rng() % 6);
        for (int32_t l = 0; l < lines && y + gh < kA4H - margin; ++l, y += pitch) {
            int32_t x = margin + (l == 0 ? 60 : 0);
            // The first line is indented by 60 pixels and the last ends at mid-page (1240 instead
            // of 2330), which gives the ragged outline of real paragraphs.
            const int32_t end = l == lines - 1 ? kA4W / 2 : kA4W - margin;
            while (x + gw < end) {
                const int32_t letters = 2 + static_cast<int32_t>(rng() % 8);
                for (int32_t i = 0; i < letters && x + gw < end; ++i, x += gw + gap)
                    page.Glyph({x, y, x + gw, y + gh}, static_cast<int32_t>(rng() % 8));
                // Each letter has already added one gap, so words stand 6 + 18 = 24 pixels apart
                // against 6 between letters.
                x += 3 * gap;
            }
        }
        y += pitch;
    }
    return page.Rotated(-degrees);  // lines descending to the right
}

// The page turned by tenths / 10 degrees, drawn once.
const zstest::Page& A4Page(int64_t tenths) {
    // Inserting into a std::map leaves its other elements in place, so references handed out
    // earlier stay valid as more angles are drawn. Callers fetch their page before the timed loop,
    // which keeps drawing out of the times.
    static std::map<int64_t, zstest::Page> pages;
    auto it = pages.find(tenths);
    if (it == pages.end()) it = pages.emplace(tenths, DrawTextPage(tenths / 10.0)).first;
    return it->second;
}

void BM_PagePass(benchmark::State& state) {
    const zstest::Page& page = A4Page(20);
    const size_t bytes = static_cast<size_t>((kA4W + 7) / 8);
    for (auto _ : state) {
        uint64_t n = 0;
        for (int32_t y = 0; y < kA4H; ++y) {
            const uint8_t* r = page.row(y);
            // The bound keeps every 8-byte read inside the row: 310 bytes give 38 whole words, and
            // the last 6 bytes are not read.
            for (size_t b = 0; b + 8 <= bytes; b += 8) {
                uint64_t w;
                // memcpy loads the word without requiring the row to be aligned to 8 bytes.
                std::memcpy(&w, r + b, 8);
                n ^= w;
            }
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_PagePass)->Unit(benchmark::kMillisecond);

void BM_AutoDetectBilevel(benchmark::State& state) {
    const zstest::Page& page = A4Page(state.range(0));
    // Declared outside the loop so that the angle of the last call is still there for the counter;
    // the reset in each iteration keeps one call's result out of the next.
    SkewParams p{};
    for (auto _ : state) {
        p = SkewParams{};
        p.width = kA4W;
        p.height = kA4H;
        p.bitsPerPixel = 1;
        p.rows = page.rows();
        benchmark::DoNotOptimize(AutoDetect(&p));
    }
    state.counters["degrees"] = p.angle;
}
BENCHMARK(BM_AutoDetectBilevel)->Arg(0)->Arg(20)->Arg(30)->Unit(benchmark::kMillisecond);

void DetectDeep(benchmark::State& state, int32_t depth) {
    const zstest::Page& page = A4Page(state.range(0));
    int32_t stride = 0;
    // Rendering happens once, before timing. The row pointers below refer to this buffer and need
    // the stride it sets, so it must come first and outlive the loop.
    const std::vector<uint8_t> buf = depth == 8 ? page.Grey8(&stride) : page.Rgb24(&stride);
    const std::vector<const uint8_t*> rows = zstest::RowPointers(buf, stride, kA4H);
    SkewParams p{};
    for (auto _ : state) {
        p = SkewParams{};
        p.width = kA4W;
        p.height = kA4H;
        p.bitsPerPixel = depth;
        p.rows = rows.data();
        benchmark::DoNotOptimize(AutoDetect(&p));
    }
    state.counters["degrees"] = p.angle;
}
void BM_AutoDetectGrey(benchmark::State& state) { DetectDeep(state, 8); }
void BM_AutoDetectColour(benchmark::State& state) { DetectDeep(state, 24); }
BENCHMARK(BM_AutoDetectGrey)->Arg(0)->Arg(20)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoDetectColour)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_AdjustSkew(benchmark::State& state) {
    const double degrees = static_cast<double>(state.range(0)) / 10.0;
    zstest::Page page = A4Page(state.range(0));
    const zstest::Page original = page;
    // Vertical drop across the full page width: at 2 degrees 2480 * tan gives 86.6, rounded to 87
    // pixels; at 3 degrees, 130.
    const int32_t shift =
        static_cast<int32_t>(std::lround(kA4W * std::tan(degrees * 3.141592653589793 / 180.0)));
    for (auto _ : state) {
        state.PauseTiming();
        // The call shears the page in place, so each iteration starts from the untouched copy,
        // restored while the clock is stopped; otherwise the shear would add up.
        page = original;
        state.ResumeTiming();
        ShearParams p{kA4W, kA4H, page.mutableRows(), shift};
        benchmark::DoNotOptimize(AdjustSkew(&p));
    }
}
BENCHMARK(BM_AdjustSkew)->Arg(20)->Arg(30)->Unit(benchmark::kMillisecond);

}  // namespace
