// Benchmarks of the block front (components to link costs) on an A4 page
// at 300 dpi of dense text, and on a noisy page of specks and small marks;
// block merging also on a dark halftone picture.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "blocks/blocks.h"
#include "page.h"

namespace {

using namespace zs;

constexpr int32_t kA4Width = 2480, kA4Height = 3508;  // pixels at 300 dpi

// Dense text: 54 lines of words of glyphs of varied width, with i-like
// glyphs (dot over stem), accents, periods and commas, and a rule.
zstest::Page DenseText() {
    zstest::Page page(kA4Width, kA4Height);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> width(14, 30), word(2, 8), pick(0, 19);
    for (int32_t line = 0; line < 54; ++line) {
        const int32_t y = 120 + line * 60;
        int32_t x = 150;
        while (x < kA4Width - 200) {
            const int32_t n = word(rng);
            for (int32_t i = 0; i < n; ++i) {
                const int32_t p = pick(rng);
                if (p == 0) {  // i: a dot over a stem
                    page.FillRect({x, y + 2, x + 6, y + 8});
                    page.FillRect({x, y + 11, x + 6, y + 36});
                    x += 6 + 4;
                    continue;
                }
                const int32_t w = width(rng);
                if (p == 1) {  // accented
                    page.Glyph({x, y + 9, x + w, y + 36}, line + i);
                    page.FillRect({x + w / 3, y, x + 2 * w / 3, y + 6});
                } else {
                    page.Glyph({x, y, x + w, y + 36}, line * 7 + i);
                }
                x += w + 4;
            }
            if (pick(rng) < 4) {  // a period or a comma
                page.FillRect({x, y + 30, x + 6, y + 36});
                x += 10;
            }
            x += 18;
        }
    }
    page.HRule(150, kA4Width - 150, 3400, 3);
    return page;
}

// Hundreds of thousands of specks (one or two pixels, dropped by the
// component scan unless they touch something) and small marks (4 or 5
// pixels square, kept), over the page of text.
zstest::Page NoisyPage() {
    zstest::Page page = DenseText();
    std::mt19937 rng(5);
    std::uniform_int_distribution<int32_t> px(0, kA4Width - 8), py(0, kA4Height - 8), s(1, 2), m(4, 5);
    for (int32_t i = 0; i < 300000; ++i) {
        const int32_t x = px(rng), y = py(rng);
        page.FillRect({x, y, x + s(rng), y + 1});
    }
    for (int32_t i = 0; i < 40000; ++i) {
        const int32_t x = px(rng), y = py(rng), side = m(rng);
        page.FillRect({x, y, x + side, y + side});
    }
    return page;
}

// A dark halftone picture over most of the sheet: a screen of dots a
// pixel or two apart whose size follows the picture's shade, so that dot
// clusters merge piece by piece into large blocks.
zstest::Page HalftonePage() {
    zstest::Page page(kA4Width, kA4Height);
    for (int32_t y = 200; y < kA4Height - 300; y += 5)
        for (int32_t x = 150; x < kA4Width - 150; x += 5) {
            const int32_t shade = ((x / 97 + y / 131) % 3);  // 0 .. 2
            const int32_t side = 2 + shade + ((x * 7 + y * 3) % 2);
            page.FillRect({x, y, x + side, y + side});
        }
    return page;
}

const zstest::Page& Halftone() {
    static const zstest::Page page = HalftonePage();
    return page;
}

const zstest::Page& Dense() {
    static const zstest::Page page = DenseText();
    return page;
}
const zstest::Page& Noisy() {
    static const zstest::Page page = NoisyPage();
    return page;
}

void LoadPage(const zstest::Page& page) {
    LayoutState& st = Layout();
    st.imageRows = page.rows();
    st.imageWidth = page.width();
    st.imageHeight = page.height();
    ScaleThresholds(300);
    AllocateRegionMap();
    st.blocks.RemoveAll();
}

bool Front(const Rect& area) {
    LayoutState& st = Layout();
    if (!GetAllBlock(area, false) || !MergeBlock() || !CalcAllNeighbor(1) || !CalcAllNeighbor(0)) return false;
    NormalizeNeighborIndices();
    st.pageContentKind = CheckContent();
    return CalculateNNCS();
}

void RunFront(benchmark::State& state, const zstest::Page& page) {
    LoadPage(page);
    const Rect area{0, 0, page.width(), page.height()};
    ExtractComponents(area);
    const int32_t components = Layout().blocks.count;
    int32_t blocks = 0;
    for (auto _ : state) {
        Layout().blocks.RemoveAll();
        ScaleThresholds(300);
        if (!Front(area)) state.SkipWithError("out of memory");
        blocks = Layout().blocks.count;
    }
    state.counters["components"] = components;
    state.counters["blocks"] = blocks;
    ReleaseCallStorage();
}

// One step on the state the steps before it leave.
enum class Step { Components, GetAllBlock, MergeBlock, Repair, Links, CheckContent, LinkCosts };

void PrepareUpTo(Step step, const Rect& area) {
    LayoutState& st = Layout();
    st.blocks.RemoveAll();
    ScaleThresholds(300);
    if (step <= Step::GetAllBlock) return;
    GetAllBlock(area, false);
    if (step == Step::MergeBlock) return;
    MergeBlock();
    if (step == Step::Repair) return;
    CalcAllNeighbor(1);
    if (step == Step::Links) return;
    CalcAllNeighbor(0);
    NormalizeNeighborIndices();
}

void RunStep(benchmark::State& state, const zstest::Page& page, Step step) {
    LoadPage(page);
    const Rect area{0, 0, page.width(), page.height()};
    PrepareUpTo(step, area);
    const std::vector<Block> before(Layout().blocks.begin(), Layout().blocks.end());
    const int32_t len10 = Layout().len10;
    for (auto _ : state) {
        state.PauseTiming();
        Layout().blocks.SetSize(0);
        if (!before.empty()) Layout().blocks.Append(before.data(), static_cast<int32_t>(before.size()));
        if (step >= Step::MergeBlock) SizeStatistics();
        Layout().len10 = len10;
        state.ResumeTiming();
        switch (step) {
            case Step::Components: benchmark::DoNotOptimize(ExtractComponents(area)); break;
            case Step::GetAllBlock: benchmark::DoNotOptimize(GetAllBlock(area, false)); break;
            case Step::MergeBlock: benchmark::DoNotOptimize(MergeBlock()); break;
            case Step::Repair: benchmark::DoNotOptimize(CalcAllNeighbor(1)); break;
            case Step::Links: benchmark::DoNotOptimize(CalcAllNeighbor(0)); break;
            case Step::CheckContent: benchmark::DoNotOptimize(CheckContent()); break;
            case Step::LinkCosts: benchmark::DoNotOptimize(CalculateNNCS()); break;
        }
    }
    state.counters["blocks"] = Layout().blocks.count;
    ReleaseCallStorage();
}

void BM_BlockFront_DenseA4(benchmark::State& s) { RunFront(s, Dense()); }
void BM_BlockFront_NoisyA4(benchmark::State& s) { RunFront(s, Noisy()); }
BENCHMARK(BM_BlockFront_DenseA4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlockFront_NoisyA4)->Unit(benchmark::kMillisecond);

#define BLOCK_STEP(name, step)                                                           \
    void BM_Blocks_##name##_Dense(benchmark::State& s) { RunStep(s, Dense(), step); }   \
    void BM_Blocks_##name##_Noisy(benchmark::State& s) { RunStep(s, Noisy(), step); }   \
    BENCHMARK(BM_Blocks_##name##_Dense)->Unit(benchmark::kMillisecond);                  \
    BENCHMARK(BM_Blocks_##name##_Noisy)->Unit(benchmark::kMillisecond);

void BM_Blocks_MergeBlock_Halftone(benchmark::State& s) { RunStep(s, Halftone(), Step::MergeBlock); }
BENCHMARK(BM_Blocks_MergeBlock_Halftone)->Unit(benchmark::kMillisecond);

BLOCK_STEP(ExtractComponents, Step::Components)
BLOCK_STEP(GetAllBlock, Step::GetAllBlock)
BLOCK_STEP(MergeBlock, Step::MergeBlock)
BLOCK_STEP(CalcAllNeighborRepair, Step::Repair)
BLOCK_STEP(CalcAllNeighborLinks, Step::Links)
BLOCK_STEP(CheckContent, Step::CheckContent)
BLOCK_STEP(CalculateNNCS, Step::LinkCosts)

}  // namespace
