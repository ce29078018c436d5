// Every export under a single failed allocation: the n-th allocation of a
// call fails and the ones after it succeed again, as under memory pressure
// that comes and goes.  Unlike exhaustion (every later allocation failing
// too, alloc_failure_test.cpp), this lets the call go on past the failure,
// through whatever the failing code made of it.  For every failure point
// the call must end with one of the export's documented statuses, and
// with 0 only when its output is exactly that of an undisturbed call; a
// failure status must leave what the header says it leaves.
//
// The pages reach every allocating step: the table checker (a ruled grid
// and three-rule tables in large sparse blocks) and with it the frame-line
// finder, text of both directions, rules, marks.  One is a 300 dpi page,
// the other a 600 dpi A3 sheet.  The release build tries every failure
// point; under the sanitizers and valgrind, where a call runs ten to fifty
// times slower, an evenly spaced selection of them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#if defined(__has_include)
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif
#endif

#include "core/memory.h"
#include "page.h"
#include "zefseg32.h"

namespace {

using zstest::Box;
using zstest::Page;

// At most this many failure points per export and page where a call is
// slow (sanitizers, valgrind); 0 tries them all.
int64_t SampledPoints() {
#if defined(__SANITIZE_ADDRESS__)
    return 40;
#else
#if defined(RUNNING_ON_VALGRIND)
    if (RUNNING_ON_VALGRIND) return 6;
#endif
    return 0;
#endif
}

// A page of the kinds of content the layout tells apart, at 300 dpi
// (scale 1) or 600 dpi (scale 2): a heading, two columns of text, a ruled
// grid with text in its cells, a three-rule table, a column of vertical
// text, a frame, and a row of solid marks.  Turned a little (turned by
// `degrees`), so that the skew steps measure something.
Page DrawnPage(int32_t width, int32_t height, int32_t scale, double degrees) {
    Page p(width, height);
    const int32_t s = scale;
    p.TextRow(150 * s, 120 * s, 20, 28 * s, 40 * s, 12 * s);
    p.TextBlock(150 * s, 260 * s, 10, 22, 14 * s, 20 * s, 5 * s, 34 * s);
    p.TextBlock(1250 * s, 260 * s, 10, 22, 14 * s, 20 * s, 5 * s, 34 * s);
    // A grid of 5 x 4 cells with a row of text in each.
    const int32_t gx = 150 * s, gy = 740 * s, cw = 420 * s, ch = 90 * s;
    for (int32_t i = 0; i <= 5; ++i) p.HRule(gx, gx + 4 * cw + 2 * s, gy + i * ch, 2 * s);
    for (int32_t j = 0; j <= 4; ++j) p.VRule(gx + j * cw, gy, gy + 5 * ch + 2 * s, 2 * s);
    for (int32_t i = 0; i < 5; ++i)
        for (int32_t j = 0; j < 4; ++j)
            p.TextRow(gx + j * cw + 20 * s, gy + i * ch + 30 * s, 10, 12 * s, 18 * s, 6 * s);
    // Three rules of the same length with text between them.
    const int32_t ty = 1300 * s;
    for (int32_t y : {ty, ty + 60 * s, ty + 300 * s}) p.HRule(gx, gx + 1500 * s, y, 2 * s);
    for (int32_t r = 0; r < 4; ++r) p.TextRow(gx + 30 * s, ty + 90 * s + r * 50 * s, 30, 12 * s, 18 * s, 8 * s);
    for (int32_t k = 0; k < 3; ++k) p.TextColumn(width - 200 * s - k * 40 * s, 1700 * s, 14, 20 * s, 20 * s, 4 * s);
    p.FrameRect(Box{150 * s, 1700 * s, 1200 * s, 2300 * s}, 3 * s);
    p.TextBlock(200 * s, 1750 * s, 12, 30, 14 * s, 20 * s, 5 * s, 40 * s);
    for (int32_t r = 0; r < 6; ++r)
        for (int32_t i = 0; i < 24; ++i)
            p.FillRect(Box{1300 * s + i * 18 * s, 2400 * s + r * 24 * s,
                           1300 * s + i * 18 * s + 10 * s, 2400 * s + r * 24 * s + 10 * s});
    return degrees != 0.0 ? p.Rotated(degrees) : p;
}

const Page& SmallPage() {
    static const Page page = DrawnPage(2400, 3300, 1, 0.5);
    return page;
}

// A3 at 600 dpi: 297 x 420 mm, straight (turning 70 million pixels one
// by one takes long under valgrind).
const Page& SheetPage() {
    static const Page page = DrawnPage(7016, 9921, 2, 0.0);
    return page;
}

// One export on one page.  run() makes the call and returns its status;
// output() describes what the call left for the caller (regions, lines,
// the angle, the pixels); failures holds the statuses a failed allocation
// may end in besides 0, each with a check of what the caller is left with
// (none when the header promises nothing more than the status).
struct Probe {
    std::string name;
    std::function<int32_t()> run;
    std::function<std::string()> output;
    std::map<int32_t, std::function<bool()>> failures;
    // Another output a 0 may come with after a failure ("" for none): the
    // export that reports no failure promises to leave the caller's data
    // as it was.
    std::string unchanged = "";
    // Lets go of what the export keeps for the caller (the text-line
    // store), so that what is left over counts as leaked.
    std::function<void()> release = [] {};
};

std::string Hex(uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

// A digest of a page's pixels, eight bytes at a time (the pages are
// digested after every failure point of the in-place exports).
std::string PixelDigest(const Page& page) {
    const size_t bytes = static_cast<size_t>(page.stride());
    uint64_t h = 1469598103934665603ull;
    for (int32_t y = 0; y < page.height(); ++y) {
        const uint8_t* row = page.row(y);
        for (size_t i = 0; i + 8 <= bytes; i += 8) {
            uint64_t v = 0;
            std::memcpy(&v, row + i, sizeof v);
            h = (h ^ v) * 1099511628211ull;
            h ^= h >> 29;
        }
        for (size_t i = bytes & ~size_t{7}; i < bytes; ++i) h = (h ^ row[i]) * 1099511628211ull;
    }
    return Hex(h);
}

std::string DoubleBits(double d) {
    uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    return Hex(bits);
}

// How the failure points of one export ended.
struct Tally {
    int64_t points = 0;    // allocations of the undisturbed call
    int64_t tried = 0;     // failure points tried
    double millis = 0;     // time of the undisturbed call
    std::map<std::string, int64_t> ends;  // "0", "0 unchanged", "4", ...
};

void Sweep(const Probe& probe, Tally* tally) {
    zs::AllocHookReset();
    probe.run();  // the process-wide arrays reach their working size
    const long made = zs::AllocHook().allocationsMade;
    const auto start = std::chrono::steady_clock::now();
    const int32_t status = probe.run();
    tally->millis = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    tally->points = zs::AllocHook().allocationsMade - made;
    const std::string expected = probe.output();
    ASSERT_EQ(status, ZEFSEG_OK) << probe.name;

    const int64_t n = tally->points;
    const int64_t limit = SampledPoints();
    const int64_t step = limit > 0 && n > limit ? (n + limit - 1) / limit : 1;
    probe.release();
    const long liveBefore = zs::AllocHook().liveBlocks;
    for (int64_t k = 0; k < n; k += step) {
        zs::AllocHookArm(static_cast<long>(k), zs::AllocFailure::Transient);
        const int32_t r = probe.run();
        const bool injected = zs::AllocHook().failuresInjected > 0;
        zs::AllocHookReset();
        ++tally->tried;
        std::string end = injected ? std::to_string(r) : std::string("not reached");
        if (r == ZEFSEG_OK) {
            const std::string out = probe.output();
            if (!probe.unchanged.empty() && out == probe.unchanged) end += " unchanged";
            else EXPECT_EQ(out, expected) << probe.name << ": allocation " << k << " failed";
        } else {
            const auto f = probe.failures.find(r);
            if (f == probe.failures.end()) {
                ADD_FAILURE() << probe.name << ": allocation " << k << " failed, status " << r;
            } else if (f->second) {
                EXPECT_TRUE(f->second()) << probe.name << ": allocation " << k << " failed, status "
                                         << r << ", left " << probe.output();
            }
        }
        ++tally->ends[end];
        probe.release();
        // The line detector keeps the two lists of the last block it
        // examined, which after a failure may be an earlier block's.
        EXPECT_LE(zs::AllocHook().liveBlocks, liveBefore + 2)
            << probe.name << ": allocation " << k << " failed, blocks left over";
        if (::testing::Test::HasFailure()) return;  // one report per fault is enough
    }
    // Whatever failed, the next call gives the undisturbed result.
    EXPECT_EQ(probe.run(), ZEFSEG_OK) << probe.name;
    EXPECT_EQ(probe.output(), expected) << probe.name << " after the sweep";
}

std::string Regions(const LayoutParams& p, const std::vector<LayoutRegion>& regions) {
    std::string s = std::to_string(p.regionCount) + ":";
    for (int32_t i = 0; i < p.regionCount; ++i) {
        const LayoutRegion& r = regions[static_cast<size_t>(i)];
        s += " " + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
             std::to_string(r.right) + "," + std::to_string(r.bottom) + "/" +
             std::to_string(r.kind);
    }
    return s + " skew " + DoubleBits(AutoDetectSkewAngle());
}

std::string TextLines() {
    std::string s = std::to_string(GetTextLineCount()) + ":";
    for (int32_t i = 0; i < GetTextLineCount(); ++i) {
        ZefsegRect box{};
        float score = 0;
        uint8_t kind = 0;
        int32_t count = 0;
        GetTextLineInfo(i, &box, &score, &kind);
        GetTextLineBlock(i, nullptr, &count);
        std::vector<ZefsegRect> parts(static_cast<size_t>(count));
        GetTextLineBlock(i, parts.data(), &count);
        s += " " + std::to_string(box.left) + "," + std::to_string(box.top) + "," +
             std::to_string(box.right) + "," + std::to_string(box.bottom) + "/" +
             std::to_string(kind) + "/" + std::to_string(score) + "/" + std::to_string(count);
        for (const ZefsegRect& b : parts)
            s += "," + std::to_string(b.left) + "," + std::to_string(b.top);
    }
    return s + " skew " + DoubleBits(AutoDetectSkewAngle());
}

// The probes of every export that allocates, on one page.
std::vector<Probe> Probes(const Page& original, const std::string& pageName) {
    std::vector<Probe> probes;
    auto layout = std::make_shared<std::pair<LayoutParams, std::vector<LayoutRegion>>>();
    layout->second.resize(512);
    probes.push_back(Probe{
        pageName + " AutoLayout",
        [&original, layout] {
            LayoutParams& p = layout->first;
            p = LayoutParams{};
            p.width = original.width();
            p.height = original.height();
            p.bitsPerPixel = 1;
            p.rows = original.rows();
            p.xDpi = p.yDpi = original.width() > 5000 ? 600 : 300;
            p.regionCapacity = static_cast<int32_t>(layout->second.size());
            p.regions = layout->second.data();
            p.mode = 2;
            return AutoLayout(&p);
        },
        [layout] { return Regions(layout->first, layout->second); },
        {{ZEFSEG_FAILED, [layout] { return layout->first.regionCount == 0; }}}});

    const int32_t dpi = original.width() > 5000 ? 600 : 300;
    probes.push_back(Probe{
        pageName + " AutoLineInfo",
        [&original, dpi] {
            return AutoLineInfo(original.rows(), original.width(), original.height(), 0, 0,
                                original.width(), original.height(), dpi);
        },
        TextLines,
        {{ZEFSEG_NO_PAGE_MAP, [] { return GetTextLineCount() == 0; }}, {ZEFSEG_FAILED, nullptr}}});
    probes.back().release = [] {
        static const Page blank(8, 8);
        AutoLineInfo(blank.rows(), 8, 8, 0, 0, 8, 8, 300);
    };

    auto skew = std::make_shared<SkewParams>();
    probes.push_back(Probe{
        pageName + " AutoDetect 1 bit",
        [&original, skew] {
            *skew = SkewParams{};
            skew->width = original.width();
            skew->height = original.height();
            skew->bitsPerPixel = 1;
            skew->rows = original.rows();
            skew->angle = -99.0;
            return AutoDetect(skew.get());
        },
        [skew] { return DoubleBits(skew->angle); },
        {{ZEFSEG_NO_ANGLE, [skew] { return skew->angle == -99.0; }}}});

    auto grey = std::make_shared<std::pair<std::vector<uint8_t>, std::vector<const uint8_t*>>>();
    int32_t stride = 0;
    grey->first = original.Grey8(&stride);
    grey->second = zstest::RowPointers(grey->first, stride, original.height());
    probes.push_back(Probe{
        pageName + " AutoDetect 8 bits",
        [&original, skew, grey] {
            *skew = SkewParams{};
            skew->width = original.width();
            skew->height = original.height();
            skew->bitsPerPixel = 8;
            skew->rows = grey->second.data();
            skew->angle = -99.0;
            return AutoDetect(skew.get());
        },
        [skew] { return DoubleBits(skew->angle); },
        {{ZEFSEG_NO_ANGLE, [skew] { return skew->angle == -99.0; }}}});

    auto work = std::make_shared<Page>(original);
    const std::string untouched = PixelDigest(original);
    probes.push_back(Probe{
        pageName + " AdjustSkew",
        [&original, work] {
            *work = original;
            ShearParams p{work->width(), work->height(), work->mutableRows(), 40};
            return AdjustSkew(&p);
        },
        [work] { return PixelDigest(*work); },
        {{ZEFSEG_FAILED, [work, untouched] { return PixelDigest(*work) == untouched; }}}});

    probes.push_back(Probe{
        pageName + " AutoEraseLine",
        [&original, work] {
            *work = original;
            return AutoEraseLine(work->mutableRows(), work->width(), work->height(), 0, 0, 0,
                                 work->width() - 1, work->height() - 1);
        },
        [work] { return PixelDigest(*work); },
        {}});
    // Out of memory the rows come back unchanged, and the status is 0.
    probes.back().unchanged = untouched;

    auto check = std::make_shared<CheckTextParams>();
    probes.push_back(Probe{
        pageName + " CheckAutoText",
        [&original, check] {
            const int32_t k = original.width() > 5000 ? 2 : 1;
            *check = CheckTextParams{original.width(), original.height(), original.rows(),
                                     140 * k, 250 * k, 1100 * k, 600 * k, -7};
            return CheckAutoText(check.get());
        },
        [check] { return std::to_string(check->result); },
        {{ZEFSEG_FAILED, [check] { return check->result == -7; }}}});
    return probes;
}

void SweepPage(const Page& page, const std::string& name) {
    const std::vector<Probe> probes = Probes(page, name);
    for (const Probe& probe : probes) {
        Tally t;
        Sweep(probe, &t);
        std::string ends;
        for (const auto& [end, count] : t.ends) ends += " [" + end + "] " + std::to_string(count);
        std::printf("[sweep] %-28s %6lld allocations, %6lld tried (%.0f ms a call), ended%s\n",
                    probe.name.c_str(), static_cast<long long>(t.points),
                    static_cast<long long>(t.tried), t.millis, ends.c_str());
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(TransientAllocationFailure, EveryExportOnA300DpiPage) { SweepPage(SmallPage(), "300 dpi"); }

TEST(TransientAllocationFailure, EveryExportOnA600DpiA3Sheet) { SweepPage(SheetPage(), "A3 600 dpi"); }

}  // namespace
