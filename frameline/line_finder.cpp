// line_finder.cpp - one direction's search for ruling lines, band by band.
//
// The area is cut along the run axis into bands 421 pixels long whose
// starts lie 400 pixels apart, so that neighbouring bands share 21 pixels
// and every scan line of a band's run graph is short.  Each band is
// scanned into its run graph, reduced to chains, and its chains are linked
// into rule candidates; the character size of the area is estimated from
// the first bands.  When all bands are done the good candidates become the
// finder's segments.
//
// Only one band's run graph is held at a time: when a band is done, what
// selection and erasure will need of it has been taken (the candidates'
// scores and blob tests, the runs of the chains that may be erased), and
// its storage serves the next band.
//
// The table that records how many chains were made up to each band grows
// with the number of bands, so an area of any length can be searched (a
// fixed table of 100 bands would stop at 40 000 pixels along the run axis,
// which a long strip or a high-resolution scan can pass).
#include <algorithm>

#include "frameline/frameline.h"

namespace zs::frameline {

void LineFinder::Reset() {
    bands.RemoveAll();
    chains.RemoveAll();
    chainsUpToBand.RemoveAll();
    candidates.RemoveAll();
    segments.RemoveAll();
    ReleaseBandScratch();
    sampleStart_.RemoveAll();
    extents_.RemoveAll();
    extentStart_.RemoveAll();
    verdicts_.RemoveAll();
    for (int32_t i = 0; i < kSizeBins; ++i) extentAlongScan[i] = extentAlongRun[i] = 0;
    sizeAlongScan = 0;
    sizeAlongRun = 0;
    bandIndex = 0;
    bandCount = 0;
    firstChainOfBand = 0;
    firstCandidateOfBand_ = 0;
}

void LineFinder::ReleaseBandScratch() {
    ReleaseBand(&graph);
    scan_.Release();
    visited_.RemoveAll();
    byFirst_.Release();
    byLast_.Release();
    byLength_.Release();
    startCells_.bits.RemoveAll();
    endCells_.bits.RemoveAll();
    frontA_.RemoveAll();
    frontB_.RemoveAll();
    chainRuns_.RemoveAll();
    samples_.RemoveAll();
    bandExtents_.RemoveAll();
    searchMark_.RemoveAll();
    searchStack_.RemoveAll();
    searchStamp_ = 0;
}

int32_t LineFinder::ScanBand(int32_t bandLeft, int32_t bandTop, int32_t bandRight,
                             int32_t bandBottom) {
    if (bands.Append(BandArea{bandLeft, bandTop, bandRight, bandBottom}) < 0) return -1;
    // The chains of the previous band have been settled: their samples go.
    samples_.count = 0;
    bandExtents_.count = 0;
    return BuildBandGraph(*image_, direction, bandLeft, bandTop, bandRight, bandBottom, &graph,
                          plainReading, &scan_);
}

int32_t LineFinder::Run(RasterImage* image, int32_t areaLeft, int32_t areaTop,
                        int32_t areaRight, int32_t areaBottom) {
    Reset();
    image_ = image;
    left = areaLeft;
    top = areaTop;
    right = areaRight;
    bottom = areaBottom;
    if (image_ == nullptr) return -1;
    // A scan line of a band holds at most one run in every other pixel.
    const int32_t frontSize = (kBandLength + 1) / 2 + 1;
    if (frontA_.SetSize(frontSize) < 0 || frontB_.SetSize(frontSize) < 0) return -1;
    const bool horizontal = direction == kHorizontal;
    if (config.fixedScanSize > 0) sizeAlongScan = config.fixedScanSize;
    if (config.fixedRunSize > 0) sizeAlongRun = config.fixedRunSize;
    const bool sizeFixed = horizontal ? config.fixedScanSize > 0 : config.fixedRunSize > 0;

    // Widened: an absurd area must fail at its first band, not overflow.
    const int64_t extent = horizontal ? static_cast<int64_t>(bottom) - top
                                      : static_cast<int64_t>(right) - left;
    const int64_t areaBands = (extent + kBandStep - 1) / kBandStep;
    if (areaBands <= 0) return -1;
    bandCount = static_cast<int32_t>(std::min<int64_t>(areaBands, INT32_MAX));
    for (int64_t i = 0; i < areaBands; ++i) {
        // s < extent, so every band coordinate lies inside the area.
        const int32_t s = static_cast<int32_t>(kBandStep * i);
        const int32_t e = static_cast<int32_t>(std::min<int64_t>(s + kBandLength, extent));
        bandIndex = static_cast<int32_t>(i);
        const int32_t status = horizontal ? ScanBand(left, top + s, right, top + e)
                                          : ScanBand(left + s, top, left + e, bottom);
        if (status != 0) return -1;
        // Out of memory for the chains or the size estimate: the band's
        // lines cannot be found, so the whole search fails rather than
        // reporting part of the area as all of it.
        if (BuildRunChains() != 0) return -1;
        if (chainsUpToBand.Append(chains.count) < 0) return -1;
        LinkBand();
        if (!sizeFixed && sizeAlongScan < 1 && UpdateSizeEstimate(i == areaBands - 1) < 0)
            return -1;
        // Once set the sizes stay: later bands change nothing of them.
        if (SettleBand(sizeFixed || sizeAlongScan >= 1) != 0) return -1;
        firstChainOfBand = chains.count;
    }
    ReleaseBandScratch();
    SelectSegments(std::max(sizeAlongScan, sizeAlongRun) + 5, kSegmentMinScore,
                   config.maxThickness);
    return 0;
}

int32_t LineFinder::BandOfChain(int32_t chain) const {
    const int32_t* begin = chainsUpToBand.items;
    const int32_t* end = begin + chainsUpToBand.count;
    const int32_t* at = std::upper_bound(begin, end, chain);
    if (at == end) return bandIndex;  // a chain of the band being processed
    return static_cast<int32_t>(at - begin);
}

double LineFinder::PositionAt(const LineSegment& segment, double c) const {
    return FitAt(candidates[segment.candidateIndex], c);
}

const RunExtent* LineFinder::ExtentsOf(int32_t chain) const {
    if (chain < 0 || chain >= extentStart_.count || extentStart_[chain] < 0) return nullptr;
    return extents_.items + extentStart_[chain];
}

int32_t LineFinder::NextChainOf(int32_t chain) const {
    const int32_t next = chains[chain].nextChain;
    return next >= 0 && next < chains.count ? next : -1;
}

}  // namespace zs::frameline
