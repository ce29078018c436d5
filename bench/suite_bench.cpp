// suite_bench.cpp - every export of the library on the suite's drawn pages
// at 150, 300 and 600 dpi, with milliseconds per page (the benchmark time),
// pages per second, the peak working memory of one call (bytes held, and
// the rise of the resident set) and the page's component count as
// counters, plus the two cost-growth series (dense text
// on A6 to A2 sheets, and A4 text under 20 000 to 400 000 specks).
//
// Benchmark names are <export>/<page>/<dpi>, e.g. AutoLayout/noisy/300.
// Besides the usual Google Benchmark flags the program takes
//   --list-pages            one line per page: name, dpi, size, components
//   --once=<name> [--repeat=N]
//                           run one case N times (default 1) without the
//                           benchmark loop, e.g. under valgrind's callgrind
//   --write-pbm=<dir>       write every A4 page as a PBM file, to look at
//   --resident              map every large block afresh (suite_heap.h), so
//                           that resident_rise_bytes shows the pages a call
//                           touches whatever ran before; the times are then
//                           those of a first call.  Without it the heap is
//                           kept warm and the times are those of a process
//                           that has been analysing pages for a while.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "page.h"
#include "suite_alloc.h"
#include "suite_heap.h"
#include "suite_pages.h"
#include "zefseg32.h"

namespace {

using zsbench::Kind;
using zsbench::SuitePage;

constexpr int32_t kDpis[] = {150, 300, 600};
constexpr int32_t kRegionSlots = 1 << 16;  // more regions than any page yields
constexpr int32_t kCheckBox = 1000;        // side of the CheckAutoText box, pixels

enum class Op {
    Layout,      // AutoLayout, mode 1
    LayoutBands, // AutoLayout, mode 2 (row-band consolidation)
    LineInfo,    // AutoLineInfo over the whole page
    ReadLines,   // GetTextLineCount, GetTextLineInfo, GetTextLineBlock over the store
    Detect1,     // AutoDetect, bilevel page
    Detect8,     // AutoDetect, grey rendering
    Detect24,    // AutoDetect, colour rendering
    SkewAngle,   // AutoDetectSkewAngle
    Adjust,      // AdjustSkew
    Erase,       // AutoEraseLine over the whole page
    CheckPage,   // CheckAutoText over the whole page
    Check1000,   // CheckAutoText over a 1000 x 1000 box in the middle
};

const char* OpName(Op op) {
    switch (op) {
        case Op::Layout: return "AutoLayout";
        case Op::LayoutBands: return "AutoLayout.mode2";
        case Op::LineInfo: return "AutoLineInfo";
        case Op::ReadLines: return "GetTextLine.all";
        case Op::Detect1: return "AutoDetect.1bit";
        case Op::Detect8: return "AutoDetect.8bit";
        case Op::Detect24: return "AutoDetect.24bit";
        case Op::SkewAngle: return "AutoDetectSkewAngle";
        case Op::Adjust: return "AdjustSkew";
        case Op::Erase: return "AutoEraseLine";
        case Op::CheckPage: return "CheckAutoText.page";
        case Op::Check1000: return "CheckAutoText.1000";
    }
    return "?";
}

// The grey and colour renderings of the page last asked for: one page at a
// time, since a 600 dpi colour sheet takes 100 MiB.
struct Rendering {
    const SuitePage* source = nullptr;
    int32_t bits = 0;
    int32_t stride = 0;
    std::vector<uint8_t> bytes;
    std::vector<const uint8_t*> rows;
};

const Rendering& Render(const SuitePage& sp, int32_t bits) {
    static Rendering r;
    if (r.source != &sp || r.bits != bits) {
        r.bytes = bits == 8 ? sp.page.Grey8(&r.stride) : sp.page.Rgb24(&r.stride);
        r.rows = zstest::RowPointers(r.bytes, r.stride, sp.page.height());
        r.source = &sp;
        r.bits = bits;
    }
    return r;
}

// One export on one page: what it needs set up beforehand, the copy it
// works on when it changes the page, and the call itself.
class Call {
public:
    Call(Op op, const SuitePage& sp) : op_(op), sp_(sp), work_(sp.page) {
        if (op_ == Op::Layout || op_ == Op::LayoutBands) regions_.resize(kRegionSlots);
        if (op_ == Op::ReadLines) {
            AutoLineInfo(sp_.page.rows(), sp_.page.width(), sp_.page.height(), 0, 0, sp_.page.width(),
                         sp_.page.height(), sp_.dpi);
            boxes_.resize(1 << 16);
        }
        if (op_ == Op::Detect8) Render(sp_, 8);
        if (op_ == Op::Detect24) Render(sp_, 24);
    }

    // AdjustSkew and AutoEraseLine change the page: each call gets a fresh copy.
    bool InPlace() const { return op_ == Op::Adjust || op_ == Op::Erase; }
    void Refresh() {
        if (InPlace()) std::memcpy(work_.row(0), sp_.page.row(0), static_cast<size_t>(sp_.BilevelBytes()));
    }

    // The timed call; returns a figure of its result (regions, lines, ...).
    int64_t Run() {
        const zstest::Page& p = sp_.page;
        switch (op_) {
            case Op::Layout:
            case Op::LayoutBands: {
                int32_t both = 0;
                LayoutParams lp{};
                lp.width = p.width();
                lp.height = p.height();
                lp.bitsPerPixel = 1;
                lp.rows = p.rows();
                lp.xDpi = lp.yDpi = sp_.dpi;
                lp.regionCapacity = kRegionSlots;
                lp.regions = regions_.data();
                lp.mode = op_ == Op::Layout ? 1u : 2u;
                lp.options = &both;
                AutoLayout(&lp);
                return lp.regionCount;
            }
            case Op::LineInfo:
                AutoLineInfo(p.rows(), p.width(), p.height(), 0, 0, p.width(), p.height(), sp_.dpi);
                return GetTextLineCount();
            case Op::ReadLines: return ReadStore();
            case Op::Detect1:
            case Op::Detect8:
            case Op::Detect24: {
                const int32_t bits = op_ == Op::Detect1 ? 1 : op_ == Op::Detect8 ? 8 : 24;
                SkewParams sk{};
                sk.width = p.width();
                sk.height = p.height();
                sk.bitsPerPixel = bits;
                sk.rows = bits == 1 ? p.rows() : Render(sp_, bits).rows.data();
                AutoDetect(&sk);
                return static_cast<int64_t>(std::lround(sk.angle * 1000.0));
            }
            case Op::SkewAngle: return static_cast<int64_t>(AutoDetectSkewAngle() * 1e6);
            case Op::Adjust: {
                ShearParams sh{p.width(), p.height(), work_.mutableRows(), p.height() / 40 + 1};
                return AdjustSkew(&sh);
            }
            case Op::Erase:
                return AutoEraseLine(work_.mutableRows(), p.width(), p.height(), 0, 0, 0, p.width() - 1,
                                     p.height() - 1);
            case Op::CheckPage:
            case Op::Check1000: {
                CheckTextParams ct{p.width(), p.height(), p.rows(), 0, 0, p.width(), p.height(), -1};
                if (op_ == Op::Check1000) {
                    ct.left = std::max(0, p.width() / 2 - kCheckBox / 2);
                    ct.top = std::max(0, p.height() / 2 - kCheckBox / 2);
                    ct.right = std::min(p.width(), ct.left + kCheckBox);
                    ct.bottom = std::min(p.height(), ct.top + kCheckBox);
                }
                CheckAutoText(&ct);
                return ct.result;
            }
        }
        return 0;
    }

private:
    int64_t ReadStore() {
        const int32_t n = GetTextLineCount();
        int64_t total = 0;
        for (int32_t i = 0; i < n; ++i) {
            ZefsegRect box{};
            float score = 0;
            uint8_t kind = 0;
            int32_t count = 0;
            GetTextLineInfo(i, &box, &score, &kind);
            GetTextLineBlock(i, nullptr, &count);
            if (count > static_cast<int32_t>(boxes_.size())) boxes_.resize(static_cast<size_t>(count));
            GetTextLineBlock(i, boxes_.data(), &count);
            total += count;
        }
        return total;
    }

    Op op_;
    const SuitePage& sp_;
    zstest::Page work_;
    std::vector<LayoutRegion> regions_;
    std::vector<ZefsegRect> boxes_;
};

// Resident memory in bytes from /proc/self/status ("VmRSS:", "VmHWM:"), or
// -1 where there is no such file.
int64_t StatusBytes(const char* key) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return -1;
    char line[256];
    int64_t kb = -1;
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::strncmp(line, key, n) == 0) kb = std::atoll(line + n);
    std::fclose(f);
    return kb < 0 ? -1 : kb * 1024;
}

// Resets the resident high-water mark of the process (Linux 4.0 and later).
bool ResetResidentPeak() {
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (f == nullptr) return false;
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

// Peak working memory of one call: the bytes of the blocks it held at
// most (allocation calls watched), and how far the resident set rose above
// its level before the call (pages really touched; memory the allocator
// had already mapped and reuses is not seen, so this is a lower bound).
struct CallMemory {
    int64_t peakBytes = -1, allocations = -1, residentRise = -1;
};

template <typename F>
CallMemory MeasureCall(F&& call, int64_t* result) {
    CallMemory m;
    const bool resident = ResetResidentPeak();
    const int64_t before = StatusBytes("VmRSS:");
    AllocWatchBegin();
    *result = call();
    m.peakBytes = AllocWatchEnd();
    m.allocations = AllocWatchCount();
    const int64_t high = StatusBytes("VmHWM:");
    if (resident && before >= 0 && high >= 0) m.residentRise = std::max<int64_t>(0, high - before);
    return m;
}

struct Case {
    std::string name;
    Op op;
    std::function<const SuitePage&()> page;
};

std::vector<Case>& Cases() {
    static std::vector<Case> cases;
    return cases;
}

void RunCase(benchmark::State& state, const Case& c) {
    const SuitePage& sp = c.page();
    Call call(c.op, sp);
    // One watched call first, outside the timing, for the peak memory.
    call.Refresh();
    int64_t result = 0;
    const CallMemory mem = MeasureCall([&call] { return call.Run(); }, &result);
    for (auto _ : state) {
        if (call.InPlace()) {
            state.PauseTiming();
            call.Refresh();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(call.Run());
    }
    const double budget = 4.0 * static_cast<double>(sp.BilevelBytes()) + 1024.0 * static_cast<double>(sp.components);
    state.counters["pages_per_s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_bytes"] = static_cast<double>(mem.peakBytes);
    state.counters["resident_rise_bytes"] = static_cast<double>(mem.residentRise);
    state.counters["allocations"] = static_cast<double>(mem.allocations);
    state.counters["mem_budget_bytes"] = budget;
    state.counters["components"] = static_cast<double>(sp.components);
    state.counters["pixels"] = static_cast<double>(sp.page.width()) * sp.page.height();
    state.counters["dpi"] = sp.dpi;
    state.counters["result"] = static_cast<double>(result);
}

void AddCase(Op op, const std::string& pageName, int32_t dpi, std::function<const SuitePage&()> page) {
    Cases().push_back({std::string(OpName(op)) + "/" + pageName + "/" + std::to_string(dpi), op, std::move(page)});
}

void BuildCases() {
    const Op everyPage[] = {Op::Layout,  Op::LineInfo, Op::ReadLines, Op::Detect1,   Op::Detect8,
                            Op::Detect24, Op::Adjust,  Op::Erase,     Op::CheckPage, Op::Check1000};
    for (Kind kind : zsbench::AllKinds())
        for (int32_t dpi : kDpis) {
            for (Op op : everyPage)
                AddCase(op, zsbench::KindName(kind), dpi, [kind, dpi]() -> const SuitePage& {
                    return zsbench::GetPage(kind, dpi);
                });
            if (dpi == 300)
                AddCase(Op::LayoutBands, zsbench::KindName(kind), dpi,
                        [kind]() -> const SuitePage& { return zsbench::GetPage(kind, 300); });
        }
    AddCase(Op::SkewAngle, "blank", 300,
            []() -> const SuitePage& { return zsbench::GetPage(Kind::Blank, 300); });
    // Cost growth: dense text on larger sheets, and more and more specks.
    for (const zsbench::Paper& paper : zsbench::Papers())
        for (Op op : {Op::Layout, Op::LineInfo, Op::Erase, Op::Detect1, Op::CheckPage})
            AddCase(op, std::string("dense-") + paper.name, 300,
                    [paper]() -> const SuitePage& { return zsbench::GetSizedPage(paper); });
    for (int32_t specks : zsbench::SpeckCounts())
        for (Op op : {Op::Layout, Op::LineInfo, Op::Erase})
            AddCase(op, "specks-" + std::to_string(specks / 1000) + "k", 300,
                    [specks]() -> const SuitePage& { return zsbench::GetSpeckledPage(specks); });
}

bool StartsWith(const char* arg, const char* prefix) { return std::strncmp(arg, prefix, std::strlen(prefix)) == 0; }

int ListPages() {
    std::printf("%-14s %4s %6s %6s %10s %10s\n", "page", "dpi", "width", "height", "components", "ink");
    auto show = [](const SuitePage& sp) {
        std::printf("%-14s %4d %6d %6d %10" PRId64 " %10" PRId64 "\n", sp.name.c_str(), sp.dpi,
                    sp.page.width(), sp.page.height(), sp.components, sp.inkPixels);
    };
    for (Kind kind : zsbench::AllKinds())
        for (int32_t dpi : kDpis) show(zsbench::GetPage(kind, dpi));
    for (const zsbench::Paper& paper : zsbench::Papers()) show(zsbench::GetSizedPage(paper));
    for (int32_t specks : zsbench::SpeckCounts()) show(zsbench::GetSpeckledPage(specks));
    return 0;
}

int WritePages(const std::string& dir) {
    for (Kind kind : zsbench::AllKinds())
        for (int32_t dpi : kDpis) {
            const std::string path = dir + "/" + zsbench::KindName(kind) + "-" + std::to_string(dpi) + ".pbm";
            if (!zsbench::GetPage(kind, dpi).page.WritePbm(path)) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
        }
    return 0;
}

int RunOnce(const std::string& name, int32_t repeat) {
    for (const Case& c : Cases()) {
        if (c.name != name) continue;
        Call call(c.op, c.page());
        int64_t result = 0;
        for (int32_t i = 0; i < repeat; ++i) {
            call.Refresh();
            result = call.Run();
        }
        std::printf("%s: result %" PRId64 "\n", name.c_str(), result);
        return 0;
    }
    std::fprintf(stderr, "no case named %s\n", name.c_str());
    return 1;
}

// Removes argv[i] from the arguments Google Benchmark will see.
void DropArgument(int* argc, char** argv, int i) {
    for (int k = i; k + 1 < *argc; ++k) argv[k] = argv[k + 1];
    --*argc;
}

}  // namespace

int main(int argc, char** argv) {
    BuildCases();
    std::string once;
    int32_t repeat = 1;
    HeapUseWarm();
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--resident") == 0) {
            HeapUseFresh();
            DropArgument(&argc, argv, i--);
        }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--list-pages") == 0) return ListPages();
        if (StartsWith(argv[i], "--write-pbm=")) return WritePages(argv[i] + std::strlen("--write-pbm="));
        if (StartsWith(argv[i], "--once=")) once = argv[i] + std::strlen("--once=");
        if (StartsWith(argv[i], "--repeat=")) repeat = std::max(1, std::atoi(argv[i] + std::strlen("--repeat=")));
    }
    if (!once.empty()) return RunOnce(once, repeat);
    for (const Case& c : Cases())
        benchmark::RegisterBenchmark(c.name.c_str(), [&c](benchmark::State& st) { RunCase(st, c); })
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
