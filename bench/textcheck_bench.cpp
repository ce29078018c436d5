// textcheck_bench.cpp - speed of the text check: CheckAutoText on large
// boxes (text, a picture-like solid area that shrinks all the way, random
// speckle) and the profiles and band measurement on the paragraph boxes
// that paragraph assembly measures many times per page.
#include <benchmark/benchmark.h>

#include <random>

#include "page.h"
#include "textcheck/textcheck.h"
#include "zefseg32.h"

namespace {

using zstest::Box;
using zstest::Page;

// Horizontal text lines of proportional glyphs filling the box.
void DrawText(Page& page, const Box& box, int32_t lineHeight, int32_t pitch) {
    // Four widths averaging 20 pixels, picked by glyph plus line number, so each line starts one
    // step further into the cycle than the line above.
    static const int32_t widths[4] = {14, 18, 22, 26};
    // Only whole lines are drawn: in a box from 50 to 1050 with height 30 and pitch 45, the last
    // top is 995, giving 22 lines.
    for (int32_t i = 0, y = box.top; y + lineHeight <= box.bottom; ++i, y += pitch) {
        int32_t x = box.left + (i * 11) % 23;
        for (int32_t g = 0; x + widths[(g + i) % 4] <= box.right; ++g) {
            const int32_t w = widths[(g + i) % 4];
            page.Glyph({x, y, x + w, y + lineHeight}, g + i);
            x += w + 6;
        }
    }
}

Page TextPage() {
    Page page(1100, 1100);
    DrawText(page, {50, 50, 1050, 1050}, 30, 45);
    return page;
}

Page SolidPage() {
    Page page(1100, 1100);
    page.FillRect({50, 50, 1050, 1050});
    return page;
}

Page SpecklePage() {
    Page page(1100, 1100);
    // The fixed seed repeats the same speckle on every run with a given standard library.
    std::mt19937 rng(5);
    std::uniform_int_distribution<int32_t> pct(0, 99);
    // Covers the whole page, margins included, with about 10% ink: roughly 121,000 of 1,210,000
    // pixels.
    for (int32_t y = 0; y < 1100; ++y)
        for (int32_t x = 0; x < 1100; ++x)
            if (pct(rng) < 10) page.Set(x, y);
    return page;
}

// The page is drawn before the loop, so its cost stays out of the timing. It must outlive the loop
// because p.rows refers to its pixels; a temporary argument does, lasting until this call returns.
void RunCheck(benchmark::State& state, const Page& page) {
    CheckTextParams p{};
    p.width = page.width();
    p.height = page.height();
    p.rows = page.rows();
    for (auto _ : state) {
        // The check gets p by pointer and can shrink the box, so the edges are set again each
        // time; otherwise later iterations would measure a smaller box.
        p.left = 50;
        p.top = 50;
        p.right = 1050;
        p.bottom = 1050;
        benchmark::DoNotOptimize(CheckAutoText(&p));
        benchmark::DoNotOptimize(p.result);
    }
}

void BM_CheckAutoText_Text1000(benchmark::State& state) { RunCheck(state, TextPage()); }
void BM_CheckAutoText_Solid1000(benchmark::State& state) { RunCheck(state, SolidPage()); }
void BM_CheckAutoText_Speckle1000(benchmark::State& state) { RunCheck(state, SpecklePage()); }
BENCHMARK(BM_CheckAutoText_Text1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckAutoText_Solid1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckAutoText_Speckle1000)->Unit(benchmark::kMicrosecond);

// A paragraph of five lines, 600 x 220, starting mid-byte.
const zs::Rect kParagraph{53, 61, 653, 281};

// One page shared by the three paragraph benchmarks, drawn on the first call. The box drawn here
// repeats the numbers of kParagraph, and the two must change together.
const Page& ParagraphPage() {
    static const Page page = [] {
        Page p(800, 400);
        DrawText(p, {53, 61, 653, 281}, 30, 45);
        return p;
    }();
    return page;
}

void BM_RowProfile_Paragraph(benchmark::State& state) {
    // One entry per page row, more than the 220 rows of the box.
    int32_t out[400];
    for (auto _ : state) {
        zs::RowProfile(ParagraphPage().rows(), kParagraph, out);
        benchmark::DoNotOptimize(out);
    }
}
void BM_ColumnProfile_Paragraph(benchmark::State& state) {
    // One entry per page column, for a box 600 wide.
    int32_t out[800];
    for (auto _ : state) {
        zs::ColumnProfile(ParagraphPage().rows(), kParagraph, out);
        benchmark::DoNotOptimize(out);
    }
}
void BM_MeasureTextLines_Paragraph(benchmark::State& state) {
    const bool horizontal = state.range(0) == 1;
    // Layout() is shared state, not an argument: the value is set once before timing and remains
    // set afterwards.
    zs::Layout().len10 = 10;
    for (auto _ : state) {
        zs::LineRunStats st;
        benchmark::DoNotOptimize(
            zs::MeasureTextLines(&st, ParagraphPage().rows(), kParagraph, horizontal));
        benchmark::DoNotOptimize(st);
    }
}
BENCHMARK(BM_RowProfile_Paragraph)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColumnProfile_Paragraph)->Unit(benchmark::kMicrosecond);
// Argument 1 measures the paragraph as horizontal lines; 0 passes false for the same box.
BENCHMARK(BM_MeasureTextLines_Paragraph)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
