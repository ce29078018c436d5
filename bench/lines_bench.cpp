// lines_bench.cpp - speed of text-line assembly and line-piece joining.
//
// AutoLineInfo runs over a whole 300 dpi A4 page of dense text (about 4000
// components), the block steps included.  The line core then runs alone on
// the same number of hand-made linked blocks, so that its share is seen
// apart from the block steps, and the piece joining runs over a line array
// of thousands of entries: a page whose lines came out in pieces, and one
// where no line formed at all (every character its own entry), with the
// passes for pages of rows of marks as well, and on sheets from A6 to A2 to
// show that its cost grows with the number of entries alone.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/core.h"
#include "lines/line_core.h"
#include "lines/lines.h"
#include "page.h"
#include "zefseg32.h"

namespace {

using zstest::Page;

constexpr int32_t kA4Width = 2480;  // pixels at 300 dpi
constexpr int32_t kA4Height = 3508;
constexpr int32_t kRows = 60;        // lines of the dense page
constexpr int32_t kGlyphsPerRow = 68;

// 60 lines of 68 glyphs of 20 x 28 pixels, 10 apart: 4080 components.
const Page& DensePage() {
    static const Page page = [] {
        Page p(kA4Width, kA4Height);
        p.TextBlock(150, 200, kRows, kGlyphsPerRow, 20, 28, 10, 52);
        return p;
    }();
    return page;
}

void BM_AutoLineInfoDensePage(benchmark::State& state) {
    const Page& page = DensePage();
    for (auto _ : state) {
        const int32_t r =
            AutoLineInfo(page.rows(), page.width(), page.height(), 0, 0, page.width(), page.height(), 300);
        benchmark::DoNotOptimize(r);
    }
    state.counters["lines"] = GetTextLineCount();
}
BENCHMARK(BM_AutoLineInfoDensePage)->Unit(benchmark::kMillisecond);

// The dense page as blocks with their links: left/right links along each
// row and above/below links between the rows, as the neighbour steps leave
// them on such a page.
void LoadLinkedBlocks(int32_t rows, int32_t perRow) {
    zs::LayoutState& st = zs::Layout();
    zs::ReleaseCallStorage();
    st.imageWidth = kA4Width;
    st.imageHeight = kA4Height;
    st.charSizeMin = 10;
    st.charSizeTypical = 28;
    st.charSizeMax = 56;
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t k = 0; k < perRow; ++k) {
            zs::Block b{};
            b.left = 200 + 26 * k;
            b.top = 200 + 52 * r + (k % 3);
            b.right = b.left + 20;
            b.bottom = b.top + 28;
            b.pixelCount = 200;
            b.kind = zs::KindChar;
            b.charScore = 70 + k % 30;
            const int32_t i = r * perRow + k;
            auto slot = [&](int32_t side, int32_t n, int32_t gap) {
                b.neighbors[side] = zs::NeighborSlot{static_cast<int16_t>(n), static_cast<int16_t>(gap),
                                                     static_cast<int16_t>(k % 3), 0.4f};
            };
            for (zs::NeighborSlot& s : b.neighbors) s = zs::NeighborSlot{-1, -1, -1, 2147483648.0f};
            if (k > 0) slot(zs::SideLeft, i - 1, 6);
            if (k + 1 < perRow) slot(zs::SideRight, i + 1, 6);
            // Every fourth column also links across the rows.
            if (k % 4 == 0 && r > 0) slot(zs::SideAbove, i - perRow, 24);
            if (k % 4 == 0 && r + 1 < rows) slot(zs::SideBelow, i + perRow, 24);
            st.blocks.Append(b);
        }
    }
}

void BM_LineCoreOnLinkedBlocks(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        LoadLinkedBlocks(kRows, kGlyphsPerRow);
        state.ResumeTiming();
        benchmark::DoNotOptimize(zs::MergeLine());
    }
    state.counters["entries"] = zs::Layout().lineArray.count;
    zs::ReleaseCallStorage();
}
BENCHMARK(BM_LineCoreOnLinkedBlocks)->Unit(benchmark::kMillisecond);

// A line array of `rows` rows: either each row in pieces of `piece`
// characters with a dot after every piece, or (piece 1) every character an
// entry of its own.
void LoadEntries(int32_t rows, int32_t perRow, int32_t piece) {
    zs::LayoutState& st = zs::Layout();
    zs::ReleaseCallStorage();
    st.charSizeMin = 10;
    st.charSizeTypical = 28;
    st.charSizeMax = 56;
    for (int32_t r = 0; r < rows; ++r) {
        const int32_t y = 200 + 52 * r;
        for (int32_t k = 0; k < perRow; k += piece) {
            const int32_t x = 200 + 26 * k;
            const int32_t n = std::min(piece, perRow - k);
            if (piece == 1) {
                st.lineArray.Append(zs::RegionRecord{zs::Rect{x, y, x + 20, y + 28}, zs::KindChar});
            } else {
                st.lineArray.Append(
                    zs::RegionRecord{zs::Rect{x, y, x + 26 * n - 12, y + 28}, zs::KindHLine});
                st.lineArray.Append(
                    zs::RegionRecord{zs::Rect{x + 26 * n - 10, y + 22, x + 26 * n - 6, y + 26}, zs::KindSmall});
            }
        }
    }
}

void BM_MergeLineSegment(benchmark::State& state) {
    const int32_t piece = static_cast<int32_t>(state.range(0));
    const int32_t content = static_cast<int32_t>(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        LoadEntries(kRows, kGlyphsPerRow, piece);
        zs::Layout().pageContentKind = content;
        state.ResumeTiming();
        zs::MergeLineSegment();
        zs::RemoveRegionWithText();
    }
    state.counters["entries_out"] = zs::Layout().lineArray.count;
    zs::ReleaseCallStorage();
    zs::Layout().pageContentKind = 0;
}
// Rows in pieces of 8 characters; every character on its own; the same
// with the passes for pages of mark rows.
BENCHMARK(BM_MergeLineSegment)->Args({8, 0})->Args({1, 0})->Args({8, 1})->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// The piece joining on sheets from A6 (0) to A2 (4): each size has the
// square root of two more rows, each that much longer, so the entries grow
// with the area.  Items are entries: the rate should not fall as the sheet
// grows.
void BM_MergeLineSegmentBySheet(benchmark::State& state) {
    static constexpr int32_t kSheetRows[] = {30, 42, 60, 85, 120};
    static constexpr int32_t kSheetGlyphs[] = {34, 48, 68, 96, 136};
    const auto sheet = static_cast<std::size_t>(state.range(0));
    int32_t entries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LoadEntries(kSheetRows[sheet], kSheetGlyphs[sheet], 8);
        entries = zs::Layout().lineArray.count;
        state.ResumeTiming();
        zs::MergeLineSegment();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * entries);
    state.counters["entries_in"] = entries;
    state.counters["entries_out"] = zs::Layout().lineArray.count;
    zs::ReleaseCallStorage();
}
BENCHMARK(BM_MergeLineSegmentBySheet)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace
