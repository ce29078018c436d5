// run_components.cpp - connected pieces of ink in a band's run graph and
// the typical character size they give.
//
// The character size is the area's length scale: it sets how long a line
// must be, how far back a line looks for its continuation and how far
// apart two pieces of one line may lie.  It is read from the extents of the
// connected components of the first bands: the most frequent extents
// above 15 pixels are taken as the width and height of a character.
#include <algorithm>

#include "frameline/frameline.h"

namespace zs::frameline {

namespace {
constexpr int32_t kSmallestSize = 15;     // pixels: below this a component is a speck
constexpr int32_t kLargestSize = 125;     // pixels: the histogram is read from here down
constexpr int32_t kMinPeakCount = 10;     // components
constexpr int32_t kMaxPeaks = 5;
constexpr int32_t kDefaultScanSize = 40;  // pixels, when no estimate can be made
constexpr int32_t kDefaultRunSize = 20;

struct Peaks {
    int32_t size[kMaxPeaks];
    int32_t count;
    int32_t best;
};

// Local maxima of a size histogram, from large sizes to small.
Peaks FindPeaks(const int32_t* h) {
    Peaks p{};
    p.best = kLargestSize;
    int32_t s = kLargestSize;
    while (s > kSmallestSize && p.count < kMaxPeaks) {
        if (h[s] < kMinPeakCount) {
            --s;
            continue;
        }
        while (s - 1 >= kSmallestSize && h[s - 1] > h[s]) --s;
        p.size[p.count++] = s;
        if (h[s] > h[p.best]) p.best = s;
        while (s - 1 >= kSmallestSize && h[s - 1] <= h[s]) --s;
    }
    return p;
}

int32_t FirstStrongPeak(const Peaks& p, const int32_t* h) {
    for (int32_t i = 0; i < p.count; ++i)
        if (h[p.size[i]] > h[p.best] / 3) return p.size[i];
    return p.best;
}

int32_t SumAround(const int32_t* h, int32_t s) {
    return h[s - 2] + h[s - 1] + h[s] + h[s + 1] + h[s + 2];
}
}  // namespace

namespace {
// The depth-first walk over the overlap links from the seed, previous
// scan line first: mark(run) marks a run and says whether it was unmarked;
// every run reached after the seed widens the record and adds its ink.
// The walk stops as soon as the component is wider or taller than
// stopBeyond.
template <typename Mark>
void WalkFrom(const RunNode* nodes, int32_t seed, int32_t* stack, Mark mark, int32_t stopBeyond,
              RunComponent* result) {
    const RunNode& s = nodes[seed];
    *result = RunComponent{seed, 0, s.Scan(), s.coreStart, s.Scan(), s.coreEnd};
    int32_t top = 0;
    stack[top++] = seed;
    mark(seed);
    while (top > 0) {
        const RunNode& r = nodes[stack[--top]];
        for (int32_t side = 0; side < 2; ++side) {
            int32_t o = side == 0 ? r.prevFirst : r.nextFirst;
            const int32_t count = side == 0 ? r.prevCount : r.nextCount;
            for (int32_t i = 0; i < count && o >= 0; ++i, ++o) {
                if (!mark(o)) continue;
                stack[top++] = o;
                const RunNode& q = nodes[o];
                result->pixelCount += q.end - q.start + 1;
                if (q.Scan() < result->minScan) result->minScan = q.Scan();
                if (q.Scan() > result->maxScan) result->maxScan = q.Scan();
                if (q.coreStart < result->minCoreStart) result->minCoreStart = q.coreStart;
                if (q.coreEnd > result->maxCoreEnd) result->maxCoreEnd = q.coreEnd;
                if (result->maxScan - result->minScan + 1 > stopBeyond ||
                    result->maxCoreEnd - result->minCoreStart + 1 > stopBeyond)
                    return;
            }
        }
    }
}
}  // namespace

// The components are found once per band, each seeded by its first run
// in pool order, and every run keeps the index of its own: the component
// of any run is then its component's record with that run as the seed.
int32_t LineFinder::BuildComponents(zs::frameline::ScanBand& band) {
    if (band.componentsFound) return 0;
    band.components.count = 0;
    const int32_t n = band.nodes.count;
    if (n == 0) return -1;
    if (band.componentOfRun.SetSize(n) < 0 || band.stack.SetSize(n) < 0) return -1;
    std::fill(band.componentOfRun.begin(), band.componentOfRun.end(), -1);
    for (int32_t r = 0; r < n; ++r) {
        if (band.componentOfRun[r] >= 0) continue;
        RunComponent c;
        int32_t* label = band.componentOfRun.items;
        const int32_t index = band.components.count;
        WalkFrom(band.nodes.items, r, band.stack.items,
                 [label, index](int32_t run) {
                     if (label[run] >= 0) return false;
                     label[run] = index;
                     return true;
                 },
                 INT32_MAX, &c);
        if (!PushBack(band.components, c)) return -1;
    }
    band.componentsFound = true;
    return 0;
}

// The component of one run by its own search, which stops as soon as the
// component is found wider or taller than stopBeyond.
bool LineFinder::SearchComponent(const zs::frameline::ScanBand& band, int32_t run,
                                 RunComponent* result, int32_t stopBeyond) {
    const int32_t n = band.nodes.count;
    // The two grow apart: either may fail while the other has grown, and
    // a later search must not take the grown marks for room on the stack.
    if (searchStack_.count < n && searchStack_.SetSize(n) < 0) return false;
    if (searchMark_.count < n) {
        const int32_t old = searchMark_.count;
        if (searchMark_.SetSize(n) < 0) return false;
        std::fill(searchMark_.begin() + old, searchMark_.end(), 0u);
    }
    if (++searchStamp_ == 0) {
        std::fill(searchMark_.begin(), searchMark_.end(), 0u);
        searchStamp_ = 1;
    }
    uint32_t* mark = searchMark_.items;
    const uint32_t stamp = searchStamp_;
    WalkFrom(band.nodes.items, run, searchStack_.items,
             [mark, stamp](int32_t r) {
                 if (mark[r] == stamp) return false;
                 mark[r] = stamp;
                 return true;
             },
             stopBeyond, result);
    return true;
}

int32_t LineFinder::ComponentOf(zs::frameline::ScanBand& band, int32_t run,
                                RunComponent* result, int32_t stopBeyond) {
    if (run < 0 || run >= band.nodes.count) return -3;
    // Outside the bands whose components were all found for the size
    // estimate, one search answers faster than finding them all.
    if (!band.componentsFound) return SearchComponent(band, run, result, stopBeyond) ? 0 : -1;
    const RunComponent& c = band.components[band.componentOfRun[run]];
    const RunNode& seed = band.nodes[c.seed];
    const RunNode& own = band.nodes[run];
    *result = c;
    result->seed = run;
    // Every run's ink but the seed's own.
    result->pixelCount = c.pixelCount + (seed.end - seed.start) - (own.end - own.start);
    return 0;
}

int32_t LineFinder::UpdateSizeEstimate(bool lastBand) {
    zs::frameline::ScanBand& band = graph;
    // A band without runs adds nothing; only a failed allocation stops.
    if (band.nodes.count > 0) {
        if (BuildComponents(band) != 0) return -1;
        for (const RunComponent& c : band.components) {
            const int32_t d1 = c.maxScan - c.minScan;
            const int32_t d2 = c.maxCoreEnd - c.minCoreStart;
            if (d1 >= kSizeBins || d2 >= kSizeBins) continue;
            if (d1 > kSmallestSize) ++extentAlongScan[d1];
            if (d2 > kSmallestSize) ++extentAlongRun[d2];
        }
    }
    const Peaks p1 = FindPeaks(extentAlongScan);
    const Peaks p2 = FindPeaks(extentAlongRun);
    if (bandIndex >= 2 && extentAlongScan[p1.best] > kSmallestSize &&
        extentAlongRun[p2.best] > kSmallestSize) {
        sizeAlongScan = FirstStrongPeak(p1, extentAlongScan);
        sizeAlongRun = FirstStrongPeak(p2, extentAlongRun);
        return 0;
    }
    if (lastBand) {
        if (SumAround(extentAlongScan, p1.best) > 30 && SumAround(extentAlongRun, p2.best) > 30) {
            sizeAlongScan = p1.best;
            sizeAlongRun = p2.best;
        } else {
            sizeAlongScan = kDefaultScanSize;
            sizeAlongRun = kDefaultRunSize;
        }
    }
    return 0;
}

}  // namespace zs::frameline
