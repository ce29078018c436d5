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
#include <algorithm>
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
    const RunNode* nodes = band.nodes.items;
    const int32_t bandFirst = band.RunFirst(), bandLast = band.RunLast();
    // A long stroke reaching the band's edge is no piece of a line.
    auto crossing = [&](const RunNode& q) {
        return q.coreEnd - q.coreStart >= kLongCrossingRun &&
               (q.coreStart == bandFirst || q.coreEnd == bandLast);
    };
    // A chain goes on from run p to the one run q it overlaps in the next
    // scan line when q overlaps only p and is no crossing stroke.
    auto continues = [&](const RunNode& p) {
        if (p.nextCount != 1) return false;
        const RunNode& q = nodes[p.nextFirst];
        return q.prevCount == 1 && !crossing(q);
    };
    // The integer sums of a fit are those of the doubles it is made of as
    // long as no sum reaches 2^53, which no band of a real page comes near:
    // v^2, v * s and v * e, over at most scanCount runs.
    const int64_t lastScan = static_cast<int64_t>(band.firstScan) + band.scanCount - 1;
    const int64_t largest = std::max<int64_t>(lastScan, bandLast);
    exactSums_ = static_cast<double>(band.scanCount) * static_cast<double>(lastScan + 1) *
                     static_cast<double>(largest + 1) < 9.0e15;
    // The pool holds the runs scan line by scan line, each line's in
    // order, so walking it meets every chain at its first run: a run that
    // continues the chain of a run before it belongs to that chain.
    // Each chain is fitted as soon as it is stored, while its runs are at
    // hand; a chain's fit depends on its own runs alone.
    for (int32_t r = 0; r < band.nodes.count; ++r) {
        const RunNode& run = nodes[r];
        if (run.prevCount == 1 && !crossing(run) && nodes[run.prevFirst].nextCount == 1) continue;
        int32_t last = r, count = 1;
        while (continues(nodes[last])) {
            last = nodes[last].nextFirst;
            ++count;
        }
        if (config.dropShortChains != 0 &&
            (count < 3 || (count <= 4 && run.prevCount == 0 && nodes[last].nextCount == 0)))
            continue;
        if (StoreChain(r, last, count) != 0 || FitChain(chains.count - 1) != 0) return -1;
    }
    return 0;
}

namespace {
// Sums of the fit over the runs used: doubles, in run order.
struct FitTotals {
    int32_t n = 0;
    double sv = 0, svv = 0, ss = 0, se = 0, svs = 0, sve = 0, slen = 0;
};

// The interior runs not longer than limit, in doubles as they come.
FitTotals SumsInDoubles(const int32_t* s, const int32_t* e, int32_t n, int32_t v0, double limit) {
    FitTotals t;
    for (int32_t i = 1; i < n - 1; ++i) {
        const int32_t len = e[i] - s[i] + 1;
        if (len > limit) continue;
        const double v = v0 + i;
        ++t.n;
        t.sv += v;
        t.svv += v * v;
        t.ss += s[i];
        t.se += e[i];
        t.svs += v * s[i];
        t.sve += v * e[i];
        t.slen += len;
    }
    return t;
}

// The same sums in integers, exact where every term and partial sum is.
FitTotals SumsInIntegers(const int32_t* s, const int32_t* e, int32_t n, int32_t v0, double limit) {
    int32_t used = 0;
    int64_t sv = 0, svv = 0, ss = 0, se = 0, svs = 0, sve = 0, slen = 0;
    for (int32_t i = 1; i < n - 1; ++i) {
        const int32_t len = e[i] - s[i] + 1;
        if (len > limit) continue;
        const int64_t v = static_cast<int64_t>(v0) + i;
        ++used;
        sv += v;
        svv += v * v;
        ss += s[i];
        se += e[i];
        svs += v * s[i];
        sve += v * e[i];
        slen += len;
    }
    FitTotals t;
    t.n = used;
    t.sv = static_cast<double>(sv);
    t.svv = static_cast<double>(svv);
    t.ss = static_cast<double>(ss);
    t.se = static_cast<double>(se);
    t.svs = static_cast<double>(svs);
    t.sve = static_cast<double>(sve);
    t.slen = static_cast<double>(slen);
    return t;
}
}  // namespace

int32_t LineFinder::FitChain(int32_t chainIndex) {
    RunChain& ch = chains[chainIndex];
    const RunNode* nodes = graph.nodes.items;  // the chain is one of the band's
    const int32_t n = ch.runCount;
    // The chain's samples (see samples_) and the runs erasing would clear:
    // chains are fitted in index order, so those of chain c start where
    // those of chain c - 1 end.
    const int32_t at = samples_.count;
    if (chainRuns_.SetSize(2 * n) < 0 || sampleStart_.SetSize(chainIndex + 1) < 0 ||
        samples_.SetSize(at + n) < 0 || bandExtents_.SetSize(at + n) < 0)
        return -1;
    sampleStart_[chainIndex] = at;
    int32_t* s = chainRuns_.items;  // core start and end of run i
    int32_t* e = chainRuns_.items + n;
    RunExtent* extents = bandExtents_.items + at;

    // Provisional thickness from the runs that can be line pieces at all.
    int64_t lenSum = 0;
    int32_t lenCount = 0;
    for (int32_t i = 0, r = ch.firstRun; i < n; ++i, r = nodes[r].nextFirst) {
        const RunNode& run = nodes[r];
        s[i] = run.coreStart;
        e[i] = run.coreEnd;
        extents[i] = RunExtent{run.start, run.end};
        const int32_t len = run.coreEnd - run.coreStart + 1;
        if (len < config.maxThickness) {
            lenSum += len;
            ++lenCount;
        }
    }
    const double t0 =
        lenCount > 0 ? static_cast<double>(lenSum) / lenCount : kDefaultThickness;

    // Fit the interior runs that are not much thicker than that.  Runs of
    // a chain lie in consecutive scan lines: run i at v0 + i.
    const int32_t v0 = nodes[ch.firstRun].Scan();
    const FitTotals sums = exactSums_ ? SumsInIntegers(s, e, n, v0, 2.0 * t0)
                                      : SumsInDoubles(s, e, n, v0, 2.0 * t0);
    const int32_t fitN = sums.n;
    ch.fitCount = fitN;
    ch.sumV = sums.sv;
    ch.sumVV = sums.svv;
    ch.sumMid = (sums.ss + sums.se) * 0.5;
    ch.sumVMid = (sums.svs + sums.sve) * 0.5;
    ch.vFirst = v0;
    ch.vLast = v0 + n - 1;
    const LineFit fit = FitOf(ch);
    ch.midFirst = TruncToInt(fit.At(ch.vFirst));
    ch.midLast = TruncToInt(fit.At(ch.vLast));
    const double t1 = fitN > 0 ? sums.slen / fitN : t0;

    // The chain's ends are where it meets something; they stay out.
    int32_t* samples = samples_.items + at;
    samples[0] = -1;
    samples[n - 1] = -1;

    // Straightness measured on axes turned by 45 degrees, so that it stays
    // defined for a line running exactly along the scan axis.
    const double mu = fitN > 0 ? (ch.sumMid + ch.sumV) / fitN : 0.0;
    const double mw = fitN > 0 ? (ch.sumMid - ch.sumV) / fitN : 0.0;
    int32_t k = 0;
    double saa = 0, sbb = 0, sab = 0, slen2 = 0;
    // The waviness test of a short chain first sums the distances of the
    // centres from the line by the inverse of its divisor (see TooWavy):
    // taken here, in the same order, as the centres are found.
    const bool wavinessTested = n < 50;
    const bool roughSums = wavinessTested && fit.sloped;
    const double inverse = roughSums ? 1.0 / fit.d : 0.0;
    double rough = 0.0, largest = 0.0;
    for (int32_t i = 1; i < n - 1; ++i) {
        const int32_t len = e[i] - s[i] + 1;
        if (len > 1.5 * t1) {
            samples[i] = -1;  // something crosses or touches the line here
            continue;
        }
        ++k;
        const int32_t v = v0 + i;
        const int32_t m = (s[i] + e[i]) / 2;
        samples[i] = m;
        const double a = (m + v) - mu;
        const double b = (m - v) - mw;
        saa += a * a;
        sbb += b * b;
        sab += a * b;
        slen2 += len;
        if (roughSums) {
            const double p = (fit.p * v + fit.q) * inverse;
            rough += std::fabs(m - p);
            largest = std::max(largest, std::fabs(p));
        }
    }
    if (wavinessTested && TooWavy(fit, samples, n, v0, k, rough, largest)) {
        ch.prevChain = -2;  // too wavy for a piece of ruling line
        ch.nextChain = -2;
    }
    ch.thickness = k > 0 ? slen2 / k : t1;
    if (n < 9 || saa < 1e-7 || sbb < 1e-7)
        ch.straightness = 1.0;
    else
        ch.straightness = std::fabs(sab) / std::sqrt(saa * sbb);
    if (n > 8 && ch.thickness >= kThickLine)
        ch.thickness *= Cos(SegmentAngle(ch.vFirst, ch.midFirst, ch.vLast, ch.midLast));
    return 0;
}

// A chain is too wavy when its centres stray from its line by more than
// 1.5 pixels a run on average.  The sum of the distances is first taken
// with the line's positions worked out by the inverse of its divisor,
// which differ from the true ones by a few units in the last place (rough,
// with the largest position met, summed by the caller for a sloped line);
// only a sum that close to the limit is worked out again with the true
// ones.
bool LineFinder::TooWavy(const LineFit& fit, const int32_t* samples, int32_t n, int32_t v0,
                         int32_t k, double rough, double largest) const {
    const double limit = 1.5 * k;
    if (fit.sloped) {
        const double margin = 1e-9 * (1.0 + rough + n * (largest + 1.0));
        if (rough > limit + margin) return true;
        if (rough < limit - margin) return false;
    }
    double deviation = 0.0;
    for (int32_t i = 1; i < n - 1; ++i)
        if (samples[i] >= 0) deviation += std::fabs(samples[i] - fit.At(v0 + i));
    return limit < deviation;
}

}  // namespace zs::frameline
