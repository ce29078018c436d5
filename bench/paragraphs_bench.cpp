// paragraphs_bench.cpp - speed of paragraph assembly and of the whole
// layout on a 300 dpi A4 page of dense two-column text.
//
// MergePara runs on the page's text lines given as line records (the form
// the line steps leave them in), with a few loose marks and a picture;
// the whole AutoLayout runs on the same page.  The paragraph passes
// repeat until nothing changes, so a page that groups badly (every line
// its own paragraph) is measured too, and a crowd of tens of thousands of
// separate squares, each a paragraph of its own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/core.h"
#include "page.h"
#include "paragraphs/paragraphs.h"
#include "zefseg32.h"

namespace {

using zstest::Box;
using zstest::Page;

constexpr int32_t kA4Width = 2480;   // pixels at 300 dpi
constexpr int32_t kA4Height = 3508;

struct TwoColumnPage {
    Page page{kA4Width, kA4Height};
    std::vector<Box> lines;
    std::vector<Box> marks;
    Box picture;
    TwoColumnPage() {
        // Two columns of 10-point text: glyphs 20 x 28, line pitch 40.
        for (int32_t col = 0; col < 2; ++col) {
            const int32_t x = 150 + col * 1150;
            for (int32_t block = 0; block < 4; ++block) {
                const int32_t y = 200 + block * 760;
                page.TextBlock(x, y, 17, 40, 20, 28, 6, 40, &lines);
            }
        }
        picture = {1300, 3250, 2300, 3450};
        page.FillRect(picture);
        // Accents over the first line of each column.
        for (int32_t k = 0; k < 60; ++k) {
            const int32_t x = 160 + (k / 30) * 1150 + 37 * (k % 30);
            const Box dot{x, 190, x + 6, 196};
            page.FillRect(dot);
            marks.push_back(dot);
        }
    }
};

const TwoColumnPage& ThePage() {
    static const TwoColumnPage page;
    return page;
}

// The page and its character sizes, as the block steps leave them.
void LoadPage(const Page& page, int32_t sizeMin, int32_t sizeTypical, int32_t sizeMax) {
    zs::LayoutState& st = zs::Layout();
    st.imageRows = page.rows();
    st.imageWidth = page.width();
    st.imageHeight = page.height();
    zs::ScaleThresholds(300);
    st.charSizeMin = sizeMin;
    st.charSizeTypical = sizeTypical;
    st.charSizeMax = sizeMax;
}

// One timed MergePara over the records loaded (timing paused on entry);
// the number of regions it made.
int64_t TimedMergePara(benchmark::State& state) {
    state.ResumeTiming();
    if (zs::MergePara() != 1) state.SkipWithError("MergePara failed");
    const int64_t regions = zs::Layout().outRegions.count;
    state.PauseTiming();
    zs::ReleaseCallStorage();
    state.ResumeTiming();
    return regions;
}

void LoadState(const TwoColumnPage& p, bool splitLines) {
    LoadPage(p.page, 10, 24, 40);
    zs::LayoutState& st = zs::Layout();
    auto add = [&](const Box& b, uint8_t kind) {
        st.lineArray.Append(zs::RegionRecord{zs::Rect{b.left, b.top, b.right, b.bottom}, kind});
    };
    for (const Box& l : p.lines) {
        if (!splitLines) {
            add(l, zs::KindHLine);
            continue;
        }
        // Each line broken into four pieces of ten glyphs.
        const int32_t piece = l.Width() / 4;
        for (int32_t k = 0; k < 4; ++k)
            add({l.left + k * piece, l.top, k == 3 ? l.right : l.left + (k + 1) * piece - 6, l.bottom},
                zs::KindHLine);
    }
    for (const Box& m : p.marks) add(m, zs::KindSmall);
    add(p.picture, zs::KindLarge);
}

void BM_MergeParaTwoColumns(benchmark::State& state) {
    const TwoColumnPage& p = ThePage();
    const bool split = state.range(0) != 0;
    int64_t regions = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LoadState(p, split);
        state.ResumeTiming();
        if (zs::MergePara() != 1) state.SkipWithError("MergePara failed");
        zs::FinalizeRegions();
        regions = zs::Layout().outRegions.count;
        state.PauseTiming();
        zs::ReleaseCallStorage();
        state.ResumeTiming();
    }
    state.counters["regions"] = static_cast<double>(regions);
    state.counters["lines"] = static_cast<double>(p.lines.size() * (split ? 4 : 1));
}
BENCHMARK(BM_MergeParaTwoColumns)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_AutoLayoutTwoColumns(benchmark::State& state) {
    const TwoColumnPage& p = ThePage();
    std::vector<LayoutRegion> regions(512);
    int32_t found = 0;
    for (auto _ : state) {
        LayoutParams params{};
        params.width = p.page.width();
        params.height = p.page.height();
        params.bitsPerPixel = 1;
        params.rows = p.page.rows();
        params.xDpi = params.yDpi = 300;
        params.regionCapacity = static_cast<int32_t>(regions.size());
        params.regions = regions.data();
        params.mode = 1;
        if (AutoLayout(&params) != ZEFSEG_OK) state.SkipWithError("AutoLayout failed");
        found = params.regionCount;
    }
    state.counters["regions"] = found;
}
BENCHMARK(BM_AutoLayoutTwoColumns)->Unit(benchmark::kMillisecond);

// A page of scattered characters that no line took (a scanned form, a
// map): every one of them is a paragraph of its own, the worst case for
// the quadratic passes.
void BM_MergeParaScatteredCharacters(benchmark::State& state) {
    static Page page(kA4Width, kA4Height);
    static std::vector<Box> chars;
    if (chars.empty()) {
        for (int32_t y = 150; y + 30 < kA4Height; y += 70)
            for (int32_t x = 150 + (y / 70 % 3) * 20; x + 30 < kA4Width; x += 61) {
                const Box b{x, y, x + 22, y + 28};
                page.Glyph(b, x + y);
                chars.push_back(b);
            }
    }
    int64_t regions = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LoadPage(page, 10, 24, 40);
        zs::LayoutState& st = zs::Layout();
        const int32_t n = std::min<int32_t>(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(chars.size()));
        for (int32_t k = 0; k < n; ++k) {
            const Box& b = chars[static_cast<size_t>(k)];
            st.lineArray.Append(zs::RegionRecord{zs::Rect{b.left, b.top, b.right, b.bottom}, zs::KindChar});
        }
        regions = TimedMergePara(state);
    }
    state.counters["regions"] = static_cast<double>(regions);
}
BENCHMARK(BM_MergeParaScatteredCharacters)->Arg(300)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

// A crowd of separate 4 x 4 squares 9 pixels apart (a page of specks that
// survived as characters): rows x rows character records, every pair of
// neighbours joinable.  The passes must stay linear in the crowd.
Page& SquaresPage(int32_t rows) {
    static std::vector<std::unique_ptr<Page>> pages(256);
    std::unique_ptr<Page>& page = pages[static_cast<size_t>(rows)];
    if (!page) {
        page = std::make_unique<Page>(rows * 9, rows * 9);
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < rows; ++c) page->FillRect({c * 9, r * 9, c * 9 + 4, r * 9 + 4});
    }
    return *page;
}

void BM_MergeParaCrowdOfSquares(benchmark::State& state) {
    const int32_t rows = static_cast<int32_t>(state.range(0));
    const Page& page = SquaresPage(rows);
    int64_t regions = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LoadPage(page, 4, 4, 5);
        zs::LayoutState& st = zs::Layout();
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < rows; ++c)
                st.lineArray.Append(zs::RegionRecord{zs::Rect{c * 9, r * 9, c * 9 + 4, r * 9 + 4}, zs::KindChar});
        regions = TimedMergePara(state);
    }
    state.counters["regions"] = static_cast<double>(regions);
    state.counters["records"] = static_cast<double>(rows) * rows;
}
BENCHMARK(BM_MergeParaCrowdOfSquares)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

// The whole layout of the 200 x 200 squares page (40000 components).
void BM_AutoLayoutCrowdOfSquares(benchmark::State& state) {
    const Page& page = SquaresPage(200);
    std::vector<LayoutRegion> regions(512);
    int32_t found = 0;
    for (auto _ : state) {
        LayoutParams params{};
        params.width = page.width();
        params.height = page.height();
        params.bitsPerPixel = 1;
        params.rows = page.rows();
        params.xDpi = params.yDpi = 300;
        params.regionCapacity = static_cast<int32_t>(regions.size());
        params.regions = regions.data();
        params.mode = 1;
        if (AutoLayout(&params) != ZEFSEG_OK) state.SkipWithError("AutoLayout failed");
        found = params.regionCount;
    }
    state.counters["regions"] = found;
}
BENCHMARK(BM_AutoLayoutCrowdOfSquares)->Unit(benchmark::kMillisecond);

}  // namespace
