// run_chains.cpp - chains of runs and their straight-line fit.
//
// Where nothing touches a ruling line, each of its runs overlaps exactly
// one run in the next scan line and that run overlaps only it: the line is
// a chain of runs linked one to one.  A chain ends where the line meets a
// character or a crossing line (the links fork), or where a long stroke
// reaching the band's edge crosses it.  Each chain gets a least-squares
// centre line, a thickness and a straightness; runs much longer than the
// line is thick are where something crosses or touches it, and are kept
// out of the measures.
#include <cmath>
#include <cstring>

#include "frameline/frameline.h"

namespace zs::frameline {

namespace {
constexpr int32_t kLongCrossingRun = 100;  // pixels: a stroke, not a line piece
constexpr double kDefaultThickness = 3.0;  // pixels, when every run is thick
constexpr double kThickLine = 8.0;         // pixels: measured across when slanted

}  // namespace

int32_t LineFinder::StoreChain(int32_t firstRun, int32_t lastRun, int32_t runCount) {
    RunChain c{};
    c.firstRun = firstRun;
    c.lastRun = lastRun;
    c.prevChain = -1;
    c.nextChain = -1;
    c.runCount = runCount;
    return PushBack(chains, c) ? 0 : -1;
}

int32_t LineFinder::BuildRunChains() {
    zs::frameline::ScanBand& band = graph;
    if (band.nodes.count > 0) {
        if (visited_.SetSize(band.nodes.count) < 0) return -1;
        std::memset(visited_.items, 0, static_cast<std::size_t>(band.nodes.count));
    }
    const RunNode* nodes = band.nodes.items;
    const int32_t bandFirst = band.RunFirst(), bandLast = band.RunLast();
    for (int32_t k = 0; k < band.scanCount; ++k) {
        for (int32_t r = band.heads[k]; r >= 0; r = nodes[r].next) {
            if (visited_[r] != 0) continue;
            visited_[r] = 1;
            int32_t last = r, count = 1;
            while (nodes[last].nextCount == 1) {
                const int32_t n = nodes[last].nextFirst;
                const RunNode& rn = nodes[n];
                if (rn.coreEnd - rn.coreStart >= kLongCrossingRun &&
                    (rn.coreStart == bandFirst || rn.coreEnd == bandLast))
                    break;
                if (rn.prevCount != 1 || rn.prevFirst != last) break;
                visited_[n] = 1;
                last = n;
                ++count;
            }
            if (config.dropShortChains != 0 &&
                (count < 3 ||
                 (count <= 4 && nodes[r].prevCount == 0 && nodes[last].nextCount == 0)))
                continue;
            if (StoreChain(r, last, count) != 0) return -1;
        }
    }
    for (int32_t c = firstChainOfBand; c < chains.count; ++c)
        if (FitChain(c) != 0) return -1;
    return 0;
}

int32_t LineFinder::FitChain(int32_t chainIndex) {
    RunChain& ch = chains[chainIndex];
    RunNode* nodes = graph.nodes.items;  // the chain is one of the band's
    const int32_t n = ch.runCount;
    if (chainRuns_.SetSize(n) < 0) return -1;
    ChainRun* runs = chainRuns_.items;

    // Provisional thickness from the runs that can be line pieces at all.
    double lenSum = 0.0;
    int32_t lenCount = 0;
    for (int32_t i = 0, r = ch.firstRun; i < n; ++i, r = nodes[r].nextFirst) {
        const RunNode& run = nodes[r];
        runs[i] = ChainRun{r, run.Scan(), run.coreStart, run.coreEnd};
        const int32_t len = run.coreEnd - run.coreStart + 1;
        if (len < config.maxThickness) {
            lenSum += len;
            ++lenCount;
        }
    }
    const double t0 = lenCount > 0 ? lenSum / lenCount : kDefaultThickness;

    // Fit the interior runs that are not much thicker than that.
    int32_t fitN = 0;
    double sv = 0, svv = 0, ss = 0, se = 0, svs = 0, sve = 0, slen = 0;
    for (int32_t i = 1; i < n - 1; ++i) {
        const ChainRun& run = runs[i];
        const int32_t len = run.e - run.s + 1;
        if (len > 2.0 * t0) continue;
        const double v = run.v;
        ++fitN;
        sv += v;
        svv += v * v;
        ss += run.s;
        se += run.e;
        svs += v * run.s;
        sve += v * run.e;
        slen += len;
    }
    ch.fitCount = fitN;
    ch.sumV = sv;
    ch.sumVV = svv;
    ch.sumMid = (ss + se) * 0.5;
    ch.sumVMid = (svs + sve) * 0.5;
    ch.vFirst = runs[0].v;
    ch.vLast = runs[n - 1].v;
    const LineFit fit = FitOf(ch);
    ch.midFirst = TruncToInt(fit.At(ch.vFirst));
    ch.midLast = TruncToInt(fit.At(ch.vLast));
    const double t1 = fitN > 0 ? slen / fitN : t0;

    // The chain's ends are where it meets something; keep them out.  The
    // samples of the chain (see samples_) are written as the marks are
    // set: chains are fitted in index order, so those of chain c start
    // where those of chain c - 1 end.
    nodes[ch.firstRun].scan |= kExcludedMark;
    nodes[ch.lastRun].scan |= kExcludedMark;
    const int32_t at = samples_.count;
    if (sampleStart_.SetSize(chainIndex + 1) < 0 || samples_.SetSize(at + n) < 0 ||
        bandExtents_.SetSize(at + n) < 0)
        return -1;
    sampleStart_[chainIndex] = at;
    int32_t* samples = samples_.items + at;
    samples[0] = -1;
    samples[n - 1] = -1;
    RunExtent* extents = bandExtents_.items + at;
    for (int32_t i = 0; i < n; ++i)
        extents[i] = RunExtent{nodes[runs[i].node].start, nodes[runs[i].node].end};

    // Straightness measured on axes turned by 45 degrees, so that it stays
    // defined for a line running exactly along the scan axis.
    const double mu = fitN > 0 ? (ch.sumMid + ch.sumV) / fitN : 0.0;
    const double mw = fitN > 0 ? (ch.sumMid - ch.sumV) / fitN : 0.0;
    int32_t k = 0;
    double saa = 0, sbb = 0, sab = 0, slen2 = 0, deviation = 0;
    for (int32_t i = 1; i < n - 1; ++i) {
        const ChainRun& run = runs[i];
        const int32_t len = run.e - run.s + 1;
        if (len > 1.5 * t1) {
            nodes[run.node].scan |= kExcludedMark;  // something crosses or touches the line here
            samples[i] = -1;
            continue;
        }
        ++k;
        const int32_t v = run.v;
        const int32_t m = (run.s + run.e) / 2;
        samples[i] = m;
        const double a = (m + v) - mu;
        const double b = (m - v) - mw;
        saa += a * a;
        sbb += b * b;
        sab += a * b;
        slen2 += len;
        if (n < 50) deviation += std::fabs(m - fit.At(v));
    }
    if (1.5 * k < deviation) {
        ch.prevChain = -2;  // too wavy for a piece of ruling line
        ch.nextChain = -2;
    }
    ch.thickness = k > 0 ? slen2 / k : t1;
    if (n < 9 || saa < 1e-7 || sbb < 1e-7)
        ch.straightness = 1.0;
    else
        ch.straightness = std::fabs(sab) / std::sqrt(saa * sbb);
    if (n > 8 && ch.thickness >= kThickLine)
        ch.thickness *= std::cos(SegmentAngle(ch.vFirst, ch.midFirst, ch.vLast, ch.midLast));
    return 0;
}

}  // namespace zs::frameline
