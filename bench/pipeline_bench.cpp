// pipeline_bench.cpp - the whole page pipeline of the tool and the Python
// package against the library's AutoLayout alone.
//
//   BM_AutoLayoutAlone        AutoLayout on a two-column A4 page at 300 dpi
//   BM_Pipeline/all|none      the same page from its PNG file: read, prepare
//                             (all steps, or none), lay out, whole lines,
//                             separators, the result model as JSON text
//   BM_PipelineParts/N        without preparation, with separators (N & 1)
//                             and lines (N & 2): what each part costs
//   BM_Pipeline72Dpi          the page drawn at 72 dpi, resampled to 300 dpi
//                             by the pipeline, everything else as above
//
// Goals: the pipeline at most twice AutoLayout alone on the 300 dpi page,
// and at most 0.5 s for the 72 dpi page.
#include <benchmark/benchmark.h>

#include <leptonica/allheaders.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "analysis.h"
#include "formats.h"
#include "suite_pages.h"
#include "zefseg32.h"

namespace {

using zsbench::Kind;

// The page written once as a PNG file with its resolution.
class PageFile {
public:
    PageFile(const zstest::Page& page, int32_t dpi) {
        path_ = "/tmp/zefseg-pipeline-bench-" + std::to_string(getpid()) + "-" +
                std::to_string(dpi) + ".png";
        PIX* pix = pixCreate(page.width(), page.height(), 1);
        for (int32_t y = 0; y < page.height(); ++y) {
            for (int32_t x = 0; x < page.width(); ++x) {
                if (page.Get(x, y)) pixSetPixel(pix, x, y, 1);
            }
        }
        pixSetResolution(pix, dpi, dpi);
        pixWrite(path_.c_str(), pix, IFF_PNG);
        pixDestroy(&pix);
    }
    ~PageFile() { std::remove(path_.c_str()); }
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

void BM_AutoLayoutAlone(benchmark::State& state) {
    const zsbench::SuitePage& page = zsbench::GetPage(Kind::TwoColumn, 300);
    std::vector<LayoutRegion> regions(8192);
    for (auto _ : state) {
        int32_t option = 0;
        LayoutParams p{};
        p.width = page.page.width();
        p.height = page.page.height();
        p.bitsPerPixel = 1;
        p.rows = page.page.rows();
        p.xDpi = p.yDpi = 300;
        p.regionCapacity = static_cast<int32_t>(regions.size());
        p.regions = regions.data();
        p.options = &option;
        benchmark::DoNotOptimize(AutoLayout(&p));
        state.counters["regions"] = p.regionCount;
    }
}
BENCHMARK(BM_AutoLayoutAlone)->Unit(benchmark::kMillisecond);

// `parts`: 1 separators, 2 lines.
void RunPipeline(benchmark::State& state, const std::string& path, const char* prepare,
                 int64_t parts = 3) {
    zefseg_tool::QuietImageLibrary();
    zefseg_tool::AnalysisOptions options;
    options.withSeparators = (parts & 1) != 0;
    options.withLines = (parts & 2) != 0;
    options.prepare = zefseg_tool::ParsePrepareSteps(prepare);
    zefseg_tool::PageTask task;
    task.path = path;
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = zefseg_tool::RenderJson({zefseg_tool::AnalysePage(task, options)});
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["json_bytes"] = static_cast<double>(bytes);
}

void BM_Pipeline(benchmark::State& state) {
    static const PageFile file(zsbench::GetPage(Kind::TwoColumn, 300).page, 300);
    RunPipeline(state, file.path(), state.range(0) ? "all" : "none");
}
BENCHMARK(BM_Pipeline)->ArgName("prepare")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_Pipeline72Dpi(benchmark::State& state) {
    static const PageFile file(zsbench::DrawPage(Kind::TwoColumn, 72), 72);
    RunPipeline(state, file.path(), "all");
}
void BM_PipelineParts(benchmark::State& state) {
    static const PageFile file(zsbench::GetPage(Kind::TwoColumn, 300).page, 300);
    RunPipeline(state, file.path(), "none", state.range(0));
}
BENCHMARK(BM_PipelineParts)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pipeline72Dpi)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
