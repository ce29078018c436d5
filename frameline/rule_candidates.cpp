// rule_candidates.cpp - joining chains into one candidate line, and the
// score of a candidate.
//
// A candidate is a list of chains along one straight line with the fit
// sums of all their runs.  Its score weighs how straight it is against how
// much of its length is explained: by the runs of its chains, by ink of
// about the line's thickness bridging the gaps between them, and how many
// gaps there are at all.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "frameline/frameline.h"

namespace zs::frameline {

// Candidates grow by splicing doubly linked chain lists end to end: Link finds what a chain
// belongs to, and MergeCandidates rewrites the links and adds the fit sums, so no run is read
// again. Scoring then walks the same links from firstChain to lastChain, asking GapConnectivity
// about each pair of neighbours. A merge leaves straightness, angle and score as they were, so
// ScoreCandidate has to run after it. The gap walks overwrite the shared buffers frontA_ and
// frontB_, so two measurements cannot overlap.
int32_t LineFinder::FindCandidateOfList(int32_t c) const {
    int32_t head = c, tail = c;
    // The step limit ends the walk even if the links form a loop. Negative links, the -2 of wavy
    // chains included, count as no neighbour.
    for (int32_t steps = 0; chains[head].prevChain >= 0 && steps < chains.count; ++steps)
        head = chains[head].prevChain;
    for (int32_t steps = 0; chains[tail].nextChain >= 0 && steps < chains.count; ++steps)
        tail = chains[tail].nextChain;
    // Both ends must match, so a candidate absorbed into a longer list is no longer found: one of
    // its end chains now has a neighbour beyond it.
    for (int32_t i = 0; i < candidates.count; ++i)
        if (candidates[i].firstChain == head && candidates[i].lastChain == tail) return i;
    return -1;
}

// Returns 0 when joined, -1 when refused, and -2 when c ends a list that no candidate spans. Only
// the two ends of a list can be joined. If c already ends li's own list, the merge refuses, since
// neither extent grows.
int32_t LineFinder::Link(int32_t li, int32_t c) {
    if (c < 0 || c >= chains.count) return -1;
    const RunChain& ch = chains[c];
    if (ch.prevChain < 0 && ch.nextChain < 0)
        return MergeCandidates(li, CandidateFromChain(ch, c)) == 0 ? 0 : -1;
    if (ch.prevChain >= 0 && ch.nextChain >= 0) return -1;  // inside another list
    const int32_t owner = FindCandidateOfList(c);
    if (owner < 0) return -2;
    const RuleCandidate other = candidates[owner];
    return MergeCandidates(li, other) == 0 ? 0 : -1;
}

// The later end is tried first, then the earlier one; a candidate lying within t's extent is
// refused. Every refusal comes before the first write, so a failed merge changes nothing.
int32_t LineFinder::MergeCandidates(int32_t ti, const RuleCandidate& o) {
    RuleCandidate& t = candidates[ti];
    if (o.vEnd > t.vEnd) {
        RunChain& last = chains[t.lastChain];
        // The two chains are already linked the other way round here; linking them again would
        // close a loop.
        if (last.prevChain == o.firstChain || chains[o.firstChain].nextChain == t.lastChain)
            return -1;
        last.nextChain = o.firstChain;
        chains[o.firstChain].prevChain = t.lastChain;
        t.lastChain = o.lastChain;
        t.vEnd = o.vEnd;
    } else if (o.vStart < t.vStart) {
        RunChain& firstChain = chains[t.firstChain];
        if (firstChain.nextChain == o.lastChain || chains[o.lastChain].prevChain == t.firstChain)
            return -1;
        firstChain.prevChain = o.lastChain;
        chains[o.lastChain].nextChain = t.firstChain;
        t.firstChain = o.firstChain;
        t.vStart = o.vStart;
    } else {
        return -1;
    }
    t.sumV += o.sumV;
    t.sumMid += o.sumMid;
    t.sumVV += o.sumVV;
    t.sumVMid += o.sumVMid;
    const int32_t total = o.fitCount + t.fitCount;
    // The mean is weighted by fitted runs: 10 runs at 3.0 and 30 at 5.0 give 4.5. With no fitted
    // runs on either side, t keeps its own thickness.
    if (total > 0) t.thickness = (o.fitCount * o.thickness + t.fitCount * t.thickness) / total;
    t.fitCount = total;
    // Both ends are worked out again, even the one that did not move, because the added sums can
    // tilt the line. The sums, fitCount and extent must be up to date first.
    t.midStart = TruncToInt(FitAt(t, t.vStart));
    t.midEnd = TruncToInt(FitAt(t, t.vEnd));
    return 0;
}

double LineFinder::ScoreCandidate(int32_t li) {
    const CandidateScore m = MeasureCandidate(li);
    RuleCandidate& l = candidates[li];
    l.straightness = m.straightness;
    l.angle = m.angle;
    l.score = m.score;
    return l.score;
}

// Leaves the candidate itself unchanged; ScoreCandidate stores the result.
CandidateScore LineFinder::MeasureCandidate(int32_t li) {
    const RuleCandidate& l = candidates[li];
    const int32_t len = l.vEnd - l.vStart + 1;
    int32_t evidence = 0, missing = 0, gaps = 0;
    double weighted = 0.0;
    int32_t runTotal = 0;
    const double t = l.thickness;
    int32_t c = l.firstChain;
    for (int32_t steps = 0; c >= 0 && steps <= chains.count; ++steps) {
        const RunChain& ch = chains[c];
        // FitChain leaves a chain's first and last run out of fitCount; the 2 puts them back.
        evidence += ch.fitCount + 2;
        weighted += ch.runCount * ch.straightness;
        runTotal += ch.runCount;
        if (c == l.lastChain) break;
        const int32_t d = NextChainOf(c);
        if (d < 0) break;
        // Counts the scan lines strictly between the chains: vLast 20 and vFirst 26 give 5.
        const int32_t g = chains[d].vFirst - ch.vLast - 1;
        const GapLink link = GapConnectivity(c, d);
        if (!link.connected) {
            ++gaps;
            // Ink counts for the line only while its front stays under twice the thickness: at
            // thickness 3, a width of 5 counts and 6 does not. Wider ink makes the whole gap
            // missing, not just its blank part.
            if (2.0 * t > link.widestFront) {
                evidence += g - link.emptyGap;
                missing += link.emptyGap;
            } else {
                missing += g;
            }
        } else if (2.0 * t > link.widestFront) {
            // A connected gap with wide ink adds neither evidence nor missing length, so it still
            // lowers the score through the length it occupies.
            evidence += g;
        }
        c = d;
    }
    // With len 100, 20 missing lines in one gap give sqrt(0.8), about 0.89; spread over two gaps
    // they give sqrt(0.9), about 0.95. The exponent below charges for the number of gaps.
    const double continuity =
        gaps > 0 ? std::sqrt(1.0 - static_cast<double>(missing) / (static_cast<double>(gaps) * len))
                 : 1.0;

    // Straightness of the whole candidate over the runs its fit may use.
    const double mu = l.fitCount > 0 ? (l.sumV + l.sumMid) / l.fitCount : 0.0;
    const double mw = l.fitCount > 0 ? (l.sumMid - l.sumV) / l.fitCount : 0.0;
    double saa = 0, sbb = 0, sab = 0;
    c = l.firstChain;
    for (int32_t steps = 0; c >= 0 && steps <= chains.count; ++steps) {
        const RunChain& ch = chains[c];
        const int32_t* samples = samples_.items + sampleStart_[c];
        for (int32_t i = 0; i < ch.runCount; ++i) {
            const int32_t m = samples[i];
            // Negative samples mark chain ends and runs too long to be the line alone.
            if (m < 0) continue;
            const int32_t v = ch.vFirst + i;
            const double a = (m + v) - mu;
            const double b = (m - v) - mw;
            sab += a * b;
            saa += a * a;
            sbb += b * b;
        }
        if (c == l.lastChain) break;
        c = NextChainOf(c);
    }
    const double s = std::sqrt(saa * sbb);
    CandidateScore result;
    // This is the absolute correlation on the turned axes. For a constant m, a rises as b falls,
    // so it is 1. Too little spread, as with a single sample, also counts as straight.
    result.straightness = s >= 1e-8 ? std::fabs(sab) / s : 1.0;
    result.angle = SegmentAngle(l.vStart, l.midStart, l.vEnd, l.midEnd);
    double base = continuity;
    // From 30 degrees up, straightness is ignored and continuity alone is the base.
    if (std::fabs(result.angle) < kDeg30 && runTotal > 0)
        base = continuity * result.straightness * result.straightness * (weighted / runTotal);
    // For a ratio below 1, a larger exponent costs more: 0.81 becomes about 0.95 with no gap but
    // 0.9 with three or more.
    const double e = gaps == 0 ? 0.25 : gaps <= 2 ? 0.333 : 0.5;
    result.score = base * Pow(static_cast<double>(evidence) / (len - missing), e);
    return result;
}

namespace {
// Runs of the neighbouring scan line (toward +1 or -1) that overlap any
// run of the front, each once, in scan-line order.
int32_t NextFront(const RunNode* nodes, const int32_t* front, int32_t n, int32_t dir,
                  int32_t* out, int32_t capacity) {
    int32_t m = 0;
    for (int32_t i = 0; i < n; ++i) {
        const RunNode& r = nodes[front[i]];
        int32_t o = dir > 0 ? r.nextFirst : r.prevFirst;
        const int32_t count = dir > 0 ? r.nextCount : r.prevCount;
        for (int32_t k = 0; k < count && o >= 0; ++k, ++o) {
            // Comparing with the last entry is enough: front runs are in order, so a neighbour
            // shared by several of them comes up consecutively.
            if (m > 0 && out[m - 1] == o) continue;
            if (m < capacity) out[m++] = o;
        }
    }
    return m;
}

// The white between runs is included: 10-12 and 20-22 span 13. The front must not be empty.
int32_t FrontWidth(const RunNode* nodes, const int32_t* front, int32_t n) {
    int32_t lo = nodes[front[0]].start, hi = nodes[front[0]].end;
    for (int32_t i = 1; i < n; ++i) {
        lo = std::min(lo, nodes[front[i]].start);
        hi = std::max(hi, nodes[front[i]].end);
    }
    return hi - lo + 1;
}
}  // namespace

GapLink LineFinder::GapConnectivity(int32_t chainA, int32_t chainB) {
    const RunChain& ca = chains[chainA];
    const RunChain& cb = chains[chainB];
    const RunNode* nodes = graph.nodes.items;  // the chains are the band's
    const bool aFirst = ca.vFirst < cb.vFirst;
    // Picks the ends that face each other, whichever order the chains are passed in.
    const int32_t a = aFirst ? ca.lastRun : ca.firstRun;
    const int32_t b = aFirst ? cb.firstRun : cb.lastRun;
    const int32_t sa = nodes[a].Scan(), sb = nodes[b].Scan();
    GapLink result{false, 0, 0};
    if (sa == sb) return result;
    const int32_t dir = sb > sa ? 1 : -1;  // from a towards b
    result.widestFront = 1;
    result.emptyGap = std::abs(sa - sb);

    int32_t* front = frontA_.items;
    int32_t* next = frontB_.items;
    const int32_t capacity = std::min(frontA_.count, frontB_.count);
    if (capacity < 1) return result;

    // From a's side as far as the ink reaches.
    int32_t n = 1;
    front[0] = a;
    int32_t scan = sa;
    while (true) {
        result.emptyGap = std::min(result.emptyGap, std::abs(scan - sb));
        const int32_t m = NextFront(nodes, front, n, dir, next, capacity);
        if (m == 0) break;
        result.widestFront = std::max(result.widestFront, FrontWidth(nodes, next, m));
        std::swap(front, next);
        n = m;
        scan += dir;
        if (scan == sb) break;
    }
    // Reaching b's scan line is not enough; the ink must arrive at run b itself.
    if (scan == sb && std::find(front, front + n, b) != front + n) {
        result.connected = true;
        return result;
    }

    // From b's side, over the stretch the first walk left empty.
    const int32_t e = result.emptyGap;
    n = 1;
    front[0] = b;
    scan = sb;
    for (int32_t i = 0; i < e; ++i) {
        result.emptyGap = std::min(result.emptyGap, e - 1 - std::abs(scan - sb));
        const int32_t m = NextFront(nodes, front, n, -dir, next, capacity);
        if (m == 0) break;
        result.widestFront = std::max(result.widestFront, FrontWidth(nodes, next, m));
        std::swap(front, next);
        n = m;
        scan -= dir;
    }
    return result;
}

}  // namespace zs::frameline
