// link_band.cpp - linking the chains of a band into rule candidates.
//
// A ruling line on a real page is broken into many chains: characters
// touch it, other lines cross it, the scan breaks it.  The longest free
// chains seed candidates; each candidate then grows forwards and backwards
// along its own least-squares line, choosing among the nearest free chains
// by how well they continue the line, and takes one only when the gap
// between them is explained: covered by ink of about the line's thickness,
// or short.  Candidates that lie in the strip shared with a neighbouring
// band are dropped at the band's edges, so each line survives in one band.
#include <algorithm>
#include <cmath>

#include "frameline/frameline.h"

namespace zs::frameline {

namespace {
constexpr double kNoCost = 1.7e308;       // an impossible join
constexpr double kUnset = 1e100;          // an empty place among the three best
constexpr double kMaxMidOffset = 15.0;    // pixels between a chain's end and the line
constexpr int32_t kMinWindow = 40;        // scan lines searched ahead at least
constexpr int32_t kMaxWindow = 80;        // and at most
constexpr int32_t kLoneChainLength = 30;  // scan lines for a chain to stand alone
constexpr int32_t kEdgeMargin = 10;       // pixels from the band edge
constexpr int32_t kAreaEndMargin = 20;    // pixels before the area's end
constexpr double kThickChain = 8.0;       // pixels

// The three best joins, cheapest first; of equal costs the first found
// stays ahead.
struct BestThree {
    double cost[3] = {kUnset, kUnset, kUnset};
    int32_t chain[3] = {-1, -1, -1};
    void Insert(double c, int32_t ch) {
        if (!(cost[2] > c)) return;
        if (cost[1] > c) {
            cost[2] = cost[1];
            chain[2] = chain[1];
            if (cost[0] > c) {
                cost[1] = cost[0];
                chain[1] = chain[0];
                cost[0] = c;
                chain[0] = ch;
            } else {
                cost[1] = c;
                chain[1] = ch;
            }
        } else {
            cost[2] = c;
            chain[2] = ch;
        }
    }
};

int32_t SearchWindow(const RuleCandidate& l) {
    return std::clamp(2 * (l.vEnd - l.vStart) + 2, kMinWindow, kMaxWindow);
}

// Links the first of the three best chains that continues candidate li
// closely enough and across an explained gap; 0 when one was linked, -1
// when none.  forward: the chains follow the candidate.
int32_t LinkBest(LineFinder& f, int32_t li, const BestThree& best, bool forward) {
    const RuleCandidate& l = f.candidates[li];
    const double t = l.thickness;
    for (int32_t i = 0; i < 3; ++i) {
        if (best.cost[i] > 1e99) return -1;
        const RunChain& ch = f.chains[best.chain[i]];
        if (ch.thickness > kThickChain && ch.thickness > 2.0 * t) continue;
        const int32_t gap = forward ? ch.vFirst - l.vEnd - 1 : l.vStart - ch.vLast - 1;
        // The cost is the gap plus the mean squared distance from the line.
        const double d = std::sqrt((best.cost[i] - gap) * 0.5);
        if (!(d < (ch.runCount < 20 ? std::max(3.0, t) : 1.5 * t))) continue;
        const int32_t bridge = f.config.maxBridgeGap;
        // A gap of up to three scan lines (below the bridge length) is
        // bridged whatever covers it: without support it is short enough,
        // with a run in it as good as covered, with two it is covered.
        // The plain reading looks at its support all the same.
        if (!f.plainReading && gap < 4 && gap < bridge) return f.Link(li, best.chain[i]);
        int32_t count = 0, widest = -1;
        f.GapSupport(li, best.chain[i], &count, &widest);
        if (gap - count <= 1 || (count <= 1 && gap < bridge) ||
            (widest >= 0 && widest < 2.0 * t && gap - count < bridge) ||
            (widest >= 2.0 * t && gap < 4))
            return f.Link(li, best.chain[i]);
    }
    return -1;
}
}  // namespace

// The band's chains by key, each bucket's chains in consecutive places,
// newest (highest index) first, with the chain's centre at the keyed end.
template <typename Key, typename Mid>
bool LineFinder::BuildBuckets(ChainBuckets* b, int32_t keys, Key key, Mid mid) {
    const int32_t first = firstChainOfBand;
    const int32_t n = chains.count - first;
    if (b->offset.SetSize(keys + 1) < 0 || b->chain.SetSize(n) < 0 || b->mid.SetSize(n) < 0)
        return false;
    int32_t* at = b->offset.items;
    std::fill(at, at + keys + 1, 0);
    for (int32_t c = first; c < chains.count; ++c) ++at[key(chains[c]) + 1];
    for (int32_t k = 0; k < keys; ++k) at[k + 1] += at[k];
    // Filled from the newest chain down, each bucket from its first place;
    // the places are then moved back to where the buckets start.
    for (int32_t c = chains.count - 1; c >= first; --c) {
        const int32_t e = at[key(chains[c])]++;
        b->chain[e] = c;
        b->mid[e] = mid(chains[c]);
    }
    for (int32_t k = keys; k > 0; --k) at[k] = at[k - 1];
    at[0] = 0;
    return true;
}

bool LineFinder::BuildCells(int32_t sc) {
    const zs::frameline::ScanBand& band = graph;
    const int32_t runLength = band.RunLast() - band.RunFirst() + 1;
    const int32_t cells = (runLength + 2 * ChainCells::kCellPixels - 1) / ChainCells::kCellPixels + 1;
    scanWords_ = (sc + 63) / 64;
    const int64_t words = static_cast<int64_t>(cells) * scanWords_;
    for (ChainCells* b : {&startCells_, &endCells_}) {
        b->cells = cells;
        b->base = band.RunFirst() - ChainCells::kCellPixels;
        if (words > INT32_MAX || b->bits.SetSize(static_cast<int32_t>(words)) < 0) return false;
        std::fill(b->bits.begin(), b->bits.end(), 0ULL);
    }
    for (int32_t c = firstChainOfBand; c < chains.count; ++c) {
        const RunChain& ch = chains[c];
        const int32_t f = ch.vFirst - band.minScan, l = ch.vLast - band.minScan;
        startCells_.bits[startCells_.CellOf(ch.midFirst) * scanWords_ + (f >> 6)] |= 1ULL << (f & 63);
        endCells_.bits[endCells_.CellOf(ch.midLast) * scanWords_ + (l >> 6)] |= 1ULL << (l & 63);
    }
    return true;
}

void LineFinder::CellsAlong(const ChainCells& b, const LineFit& fit, int32_t s0, int32_t s1,
                            int32_t* lo, int32_t* hi) const {
    *lo = 0;
    *hi = b.cells - 1;
    // The positions at both ends, worked out with the inverse of the
    // divisor, lie far closer than a pixel to the true ones, and the line
    // is straight between them.
    const double inverse = fit.sloped ? 1.0 / fit.d : 0.0;
    const double p0 = fit.sloped ? (fit.p * s0 + fit.q) * inverse : fit.flat;
    const double p1 = fit.sloped ? (fit.p * s1 + fit.q) * inverse : fit.flat;
    if (!(std::fabs(p0) < 1e12 && std::fabs(p1) < 1e12)) return;
    *lo = b.CellOf(std::min(p0, p1) - (kMaxMidOffset + 1.0));
    *hi = b.CellOf(std::max(p0, p1) + (kMaxMidOffset + 1.0));
}

int32_t LineFinder::NextScanWithChain(const ChainCells& b, int32_t lo, int32_t hi, int32_t s,
                                      int32_t s1) const {
    const int32_t minScan = graph.minScan;
    for (int32_t x = s - minScan; x <= s1 - minScan; x = (x | 63) + 1) {
        uint64_t w = 0;
        for (int32_t j = lo; j <= hi; ++j) w |= b.bits[j * scanWords_ + (x >> 6)];
        w &= ~0ULL << (x & 63);
        if (w != 0) return std::min(minScan + (x & ~63) + __builtin_ctzll(w), s1 + 1);
    }
    return s1 + 1;
}

int32_t LineFinder::PrevScanWithChain(const ChainCells& b, int32_t lo, int32_t hi, int32_t s,
                                      int32_t s0) const {
    const int32_t minScan = graph.minScan;
    for (int32_t x = s - minScan; x >= s0 - minScan; x = (x & ~63) - 1) {
        uint64_t w = 0;
        for (int32_t j = lo; j <= hi; ++j) w |= b.bits[j * scanWords_ + (x >> 6)];
        w &= ~0ULL >> (63 - (x & 63));
        if (w != 0) return std::max(minScan + (x & ~63) + 63 - __builtin_clzll(w), s0 - 1);
    }
    return s0 - 1;
}

// The line's position at s, worked out with the inverse of its divisor,
// lies far closer than a pixel to the true one: a chain whose centre is
// not within a pixel more than the offset of that position cannot be
// near, and the true position, which decides for the others, is worked
// out only when there is any such chain.
template <typename Offer>
void LineFinder::NearChains(const ChainBuckets& b, int32_t k, const LineFit& fit, double inverse,
                            int32_t s, Offer offer) {
    const int32_t begin = b.offset[k], end = b.offset[k + 1];
    const double rough = fit.sloped ? (fit.p * s + fit.q) * inverse : fit.flat;
    int32_t e = begin;
    if (std::fabs(rough) < 1e12)
        while (e < end && !(std::fabs(b.mid[e] - rough) < kMaxMidOffset + 1.0)) ++e;
    if (e == end) return;
    const double at = fit.At(s);
    for (; e < end; ++e)
        if (std::fabs(b.mid[e] - at) < kMaxMidOffset) offer(b.chain[e]);
}

int32_t LineFinder::LinkBand() {
    zs::frameline::ScanBand& band = graph;
    firstCandidateOfBand_ = candidates.count;
    const int32_t first = firstChainOfBand;
    const int32_t n = chains.count - first;
    if (n <= 0) return -1;
    const int32_t sc = band.scanCount;
    if (!BuildBuckets(&byFirst_, sc + 1, [&](const RunChain& ch) { return ch.vFirst - band.minScan; },
                      [](const RunChain& ch) { return ch.midFirst; }) ||
        !BuildBuckets(&byLast_, sc + 1, [&](const RunChain& ch) { return ch.vLast - band.minScan; },
                      [](const RunChain& ch) { return ch.midLast; }) ||
        !BuildBuckets(&byLength_, sc + 1, [](const RunChain& ch) { return ch.vLast - ch.vFirst + 1; },
                      [](const RunChain&) { return 0; }) ||
        !BuildCells(sc))
        return -1;

    for (int32_t len = sc; len >= 0; --len) {
        for (int32_t e = byLength_.offset[len]; e < byLength_.offset[len + 1]; ++e) {
            const int32_t c = byLength_.chain[e];
            if (!IsFree(c) || chains[c].fitCount < chains[c].runCount / 2) continue;
            // Out of room for candidates: keep the ones made so far.
            if (!PushBack(candidates, CandidateFromChain(chains[c], c))) return -1;
            const int32_t l = candidates.count - 1;
            while (ExtendForward(l) == 0) {
            }
            while (ExtendBackward(l) == 0) {
            }
            RunChain& ch = chains[c];
            if (ch.prevChain < 0 && ch.nextChain < 0) {
                if (ch.vLast - ch.vFirst >= kLoneChainLength) {
                    ch.prevChain = -2;
                    ch.nextChain = -2;
                } else {
                    --candidates.count;
                }
            }
        }
    }

    // A line in the strip shared with a neighbouring band is kept by one of
    // the two bands only.
    const int32_t runFirst = band.RunFirst(), runLast = band.RunLast();
    const int32_t areaEnd = direction == kHorizontal ? bottom : right;
    const bool firstBand = bandIndex == 0;
    const bool lastBand = bandIndex == bandCount - 1;
    const bool farFromEnd = runLast < areaEnd - kAreaEndMargin;
    int32_t kept = firstCandidateOfBand_;
    for (int32_t i = firstCandidateOfBand_; i < candidates.count; ++i) {
        const RuleCandidate& c = candidates[i];
        const bool nearStart = !firstBand && c.midStart < runFirst + kEdgeMargin &&
                               c.midEnd < runFirst + kEdgeMargin;
        const bool nearEnd = !lastBand && farFromEnd && c.midStart > runLast - kEdgeMargin &&
                             c.midEnd > runLast - kEdgeMargin;
        if (nearStart || nearEnd) continue;
        if (kept != i) candidates[kept] = c;
        ++kept;
    }
    candidates.count = kept;
    return 0;
}

// The search read plainly: every scan line of the window in turn, every
// free chain of its bucket that comes near the line, each at its full
// join cost.  The searches below skip scan lines, chains and runs that
// cannot change the three best; the tests hold them against this one.
int32_t LineFinder::PlainExtend(int32_t li, bool forward) {
    const zs::frameline::ScanBand& band = graph;
    const RuleCandidate& l = candidates[li];
    const int32_t w = !forward && sizeAlongScan > 0 ? sizeAlongScan : SearchWindow(l);
    const ChainBuckets& buckets = forward ? byFirst_ : byLast_;
    BestThree best;
    for (int32_t d = 1;; ++d) {
        const int32_t s = forward ? l.vEnd + d : l.vStart - d;
        const bool inside = forward ? s < l.vEnd + w && s - band.minScan < band.scanCount
                                    : s >= l.vStart - w && s >= band.minScan;
        if (!inside || best.cost[2] < d) break;
        const int32_t k = s - band.minScan;
        for (int32_t e = buckets.offset[k]; e < buckets.offset[k + 1]; ++e) {
            const int32_t c = buckets.chain[e];
            if (!IsFree(c)) continue;
            const RunChain& ch = chains[c];
            const int32_t v = forward ? ch.vFirst : ch.vLast;
            const int32_t mid = forward ? ch.midFirst : ch.midLast;
            if (std::fabs(mid - FitAt(l, v)) < kMaxMidOffset)
                best.Insert(JoinCost(li, c, best.cost[2]), c);
        }
    }
    return LinkBest(*this, li, best, forward);
}

int32_t LineFinder::ExtendForward(int32_t li) {
    if (plainReading) return PlainExtend(li, true);
    const zs::frameline::ScanBand& band = graph;
    const RuleCandidate& l = candidates[li];
    const int32_t w = SearchWindow(l);
    const LineFit fit = FitOf(l);
    const double inverse = fit.sloped ? 1.0 / fit.d : 0.0;
    BestThree best;
    // Every stop condition only gets stronger as s grows, and only chains
    // change them, so stepping straight to the next scan line that holds
    // a chain near the line skips nothing.
    const int32_t s1 = std::min(l.vEnd + w - 1, band.minScan + band.scanCount - 1);
    int32_t lo = 0, hi = 0;
    CellsAlong(startCells_, fit, l.vEnd + 1, std::max(s1, l.vEnd + 1), &lo, &hi);
    for (int32_t s = l.vEnd + 1;; ++s) {
        s = NextScanWithChain(startCells_, lo, hi, s, s1);
        if (!(s <= s1 && !(best.cost[2] < s - l.vEnd))) break;
        // Every chain of this bucket starts at s.
        NearChains(byFirst_, s - band.minScan, fit, inverse, s, [&](int32_t c) {
            if (IsFree(c)) best.Insert(FreeJoinCost(fit, l.vStart, l.vEnd, c, best.cost[2]), c);
        });
    }
    return LinkBest(*this, li, best, true);
}

int32_t LineFinder::ExtendBackward(int32_t li) {
    if (plainReading) return PlainExtend(li, false);
    const zs::frameline::ScanBand& band = graph;
    const RuleCandidate& l = candidates[li];
    const int32_t w = sizeAlongScan > 0 ? sizeAlongScan : SearchWindow(l);
    const LineFit fit = FitOf(l);
    const double inverse = fit.sloped ? 1.0 / fit.d : 0.0;
    BestThree best;
    const int32_t s0 = std::max(l.vStart - w, band.minScan);
    int32_t lo = 0, hi = 0;
    CellsAlong(endCells_, fit, std::min(s0, l.vStart - 1), l.vStart - 1, &lo, &hi);
    for (int32_t s = l.vStart - 1;; --s) {
        s = PrevScanWithChain(endCells_, lo, hi, s, s0);
        if (!(s >= s0 && !(best.cost[2] < l.vStart - s))) break;
        // Every chain of this bucket ends at s.
        NearChains(byLast_, s - band.minScan, fit, inverse, s, [&](int32_t c) {
            if (IsFree(c)) best.Insert(FreeJoinCost(fit, l.vStart, l.vEnd, c, best.cost[2]), c);
        });
    }
    return LinkBest(*this, li, best, false);
}

double LineFinder::JoinCost(int32_t li, int32_t c, double bound) {
    const RuleCandidate& l = candidates[li];
    RuleCandidate t;
    if (chains[c].prevChain < 0 && chains[c].nextChain < 0) {
        t = CandidateFromChain(chains[c], c);
    } else {
        const int32_t owner = FindCandidateOfList(c);
        if (owner < 0) return kNoCost;
        t = candidates[owner];
    }
    const int32_t n = t.vEnd - t.vStart + 1;
    int32_t gap;
    bool before;
    if (t.vEnd < l.vStart) {
        gap = l.vStart - t.vEnd - 1;
        before = true;
    } else if (t.vStart > l.vEnd) {
        gap = t.vStart - l.vEnd - 1;
        before = false;
    } else {
        return kNoCost;
    }
    // Walk T's runs from its end nearer to L, so that a poor join is
    // given up after few runs.
    const double limit = bound * n;
    const LineFit fit = FitOf(l);
    double sum = 0.0;
    int32_t used = 0;
    int32_t ch = before ? t.lastChain : t.firstChain;
    for (int32_t steps = 0; ch >= 0 && steps <= chains.count; ++steps) {
        const RunChain& chain = chains[ch];
        const int32_t* m = samples_.items + sampleStart_[ch];
        for (int32_t k = 0; k < chain.runCount; ++k) {
            const int32_t i = before ? chain.runCount - 1 - k : k;
            if (m[i] < 0) continue;
            const double d = m[i] - fit.At(chain.vFirst + i);
            sum += d * d;
            ++used;
            if (sum > limit) return kNoCost;
        }
        if (ch == (before ? t.firstChain : t.lastChain)) break;
        ch = before ? chain.prevChain : chain.nextChain;
    }
    if (used == 0) return kNoCost;
    return sum / used + gap;
}

// JoinCost of a free chain, for the searches: a cost at or above the
// bound cannot be one of the three best, so such a cost may come back as
// any value at or above the bound.  The search gives up on a chain as
// soon as its squared distances alone, spread over all its runs that can
// count, would lift the cost to the bound; with a margin far beyond the
// rounding of the sums, the cost given up on is always at the bound.
double LineFinder::FreeJoinCost(const LineFit& fit, int32_t lStart, int32_t lEnd, int32_t c,
                                double bound) const {
    const RunChain& chain = chains[c];
    const int32_t n = chain.vLast - chain.vFirst + 1;
    int32_t gap;
    bool before;
    if (chain.vLast < lStart) {
        gap = lStart - chain.vLast - 1;
        before = true;
    } else if (chain.vFirst > lEnd) {
        gap = chain.vFirst - lEnd - 1;
        before = false;
    } else {
        return kNoCost;
    }
    // The end runs never count; a chain with none between them has no cost.
    const int32_t usable = chain.runCount - 2;
    if (usable <= 0) return kNoCost;
    const double room = bound - gap;
    if (!(room > 0.0)) return kNoCost;  // the gap alone reaches the bound
    const double limit = bound * n;
    const double hopeless = room * usable * (1.0 + 1e-12);
    const int32_t* m = samples_.items + sampleStart_[c];
    const double cut = std::min(limit, hopeless);
    double sum = 0.0;
    int32_t used = 0;
    // From the chain's end nearer to the line.
    const int32_t step = before ? -1 : 1;
    for (int32_t i = before ? chain.runCount - 1 : 0, k = 0; k < chain.runCount; ++k, i += step) {
        if (m[i] < 0) continue;
        const double d = m[i] - fit.At(chain.vFirst + i);
        sum += d * d;
        ++used;
        if (sum > cut) return kNoCost;
    }
    if (used == 0) return kNoCost;
    return sum / used + gap;
}

void LineFinder::GapSupport(int32_t li, int32_t c, int32_t* count, int32_t* widestRun) {
    const RuleCandidate& l = candidates[li];
    const RunChain& ch = chains[c];
    *count = 0;
    *widestRun = -1;
    int32_t from, to;  // gap scan lines, inclusive
    if (ch.vFirst > l.vEnd) {
        from = l.vEnd + 1;
        to = ch.vFirst - 1;
    } else if (ch.vLast < l.vStart) {
        from = ch.vLast + 1;
        to = l.vStart - 1;
    } else {
        return;
    }
    const zs::frameline::ScanBand& band = graph;
    const RunNode* nodes = band.nodes.items;
    const int32_t tol = std::min(TruncToInt(l.thickness), 4);
    const LineFit fit = FitOf(l);
    from = std::max(from, band.firstScan);
    to = std::min(to, band.firstScan + band.scanCount - 1);
    // The runs ending before p - tol are a prefix of the scan line's
    // sorted list.  The line moves little from one scan line to the next,
    // so the end of that prefix is looked for from where the run found in
    // the scan line before continues, stepping to either side; without
    // such a run it is found by halving.  The plain reading walks the
    // list from its start.
    int32_t guess = -1;
    for (int32_t s = from; s <= to; ++s) {
        const int32_t k = s - band.firstScan;
        const int32_t head = band.heads[k];
        if (head < 0) {
            guess = -1;
            continue;
        }
        const double p = fit.At(s);
        const double below = p - tol, above = p + tol;
        const int32_t end = head + band.lineRuns[k];
        int32_t lo = head;
        if (plainReading) {
            while (lo < end && nodes[lo].coreEnd < below) ++lo;
        } else if (guess >= head && guess < end) {
            lo = guess;
            while (lo > head && !(nodes[lo - 1].coreEnd < below)) --lo;
            while (lo < end && nodes[lo].coreEnd < below) ++lo;
        } else {
            int32_t hi = end;
            while (lo < hi) {
                const int32_t mid = lo + ((hi - lo) >> 1);
                if (nodes[mid].coreEnd < below)
                    lo = mid + 1;
                else
                    hi = mid;
            }
        }
        if (!plainReading) {
            const RunNode& at = nodes[lo < end ? lo : end - 1];
            guess = at.nextCount > 0 ? at.nextFirst : -1;
        }
        for (int32_t r = lo; r < end; ++r) {
            if (nodes[r].coreStart > above) break;
            ++*count;
            *widestRun = std::max(*widestRun, nodes[r].coreEnd - nodes[r].coreStart + 1);
        }
    }
}

}  // namespace zs::frameline
