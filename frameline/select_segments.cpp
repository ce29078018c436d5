// select_segments.cpp - from rule candidates to a finder's line segments.
//
// A candidate becomes a segment when it is thin, long against its own
// thickness and against the character size, scores well, and does not look
// like text: a short candidate whose surroundings alternate between blank
// and crowded scan lines is a text line's baseline, and one whose chains
// belong to a compact, dense, character-sized blob is a stroke of a
// character.  Copies of one line (found in two bands, or split by a fork)
// are merged, and the list is sorted across the lines.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "frameline/frameline.h"

namespace zs::frameline {

namespace {
constexpr int32_t kLargeStructure = 80;  // pixels: part of a table or frame
constexpr int32_t kMinBlobWidth = 15;    // pixels
constexpr double kDenseBlob = 0.15;      // ink share of the blob's box
}  // namespace

LineSegment LineFinder::MakeSegment(int32_t ci) const {
    const RuleCandidate& l = candidates[ci];
    LineSegment s{};
    s.candidateIndex = ci;
    if (direction == kHorizontal) {
        s.x1 = l.vStart;
        s.y1 = l.midStart;
        s.x2 = l.vEnd;
        s.y2 = l.midEnd;
    } else {
        s.x1 = l.midStart;
        s.y1 = l.vStart;
        s.x2 = l.midEnd;
        s.y2 = l.vEnd;
    }
    s.angle = SegmentAngle(s.x1, s.y1, s.x2, s.y2);
    s.thickness = l.thickness;
    s.score = l.score;
    return s;
}

void LineFinder::RemoveSegment(int32_t i) {
    for (int32_t k = i + 1; k < segments.count; ++k) segments[k - 1] = segments[k];
    --segments.count;
}

namespace {
// The thickness and length tests of selection.
bool ThinAndLong(const RuleCandidate& l, int32_t minLength, int32_t maxThickness) {
    return l.thickness < maxThickness &&
           l.vEnd - l.vStart > std::max(10.0 * l.thickness, static_cast<double>(minLength));
}
}  // namespace

// The score of a candidate looks at the ink between its chains and the
// blob test at the components of its chains: both are read from the run
// graph of the band, so they are worked out at the band's end for every
// candidate that selection may take.  Until the character size is known
// that is every candidate thin and long against its own thickness and
// against the smallest size an estimate gives.  The runs of the chains
// that erasing may reach (those of the candidates kept) are kept as well.
int32_t LineFinder::SettleBand(bool sizesFinal) {
    const int32_t first = firstCandidateOfBand_;
    if (verdicts_.SetSize(candidates.count) < 0) return -1;
    // Sizes still to be estimated come out at 15 pixels or more (the
    // histograms start above 15, the defaults are 40 and 20): selection
    // will then ask for more than 20 scan lines.
    const int32_t minLength = sizesFinal ? std::max(sizeAlongScan, sizeAlongRun) + 5 : 15 + 5;
    const int32_t g = direction == kHorizontal ? sizeAlongScan : sizeAlongRun;
    for (int32_t i = first; i < candidates.count; ++i) {
        CandidateVerdict& v = verdicts_[i];
        v = CandidateVerdict{CandidateScore{0, 0, 0}, 0, -1, -1};
        const RuleCandidate& l = candidates[i];
        // The plain reading settles every candidate.
        if (!plainReading && !ThinAndLong(l, minLength, config.maxThickness)) continue;
        v.measures = MeasureCandidate(i);
        v.scored = 1;
        if (!(v.measures.score > kSegmentMinScore)) continue;
        // Long enough to be a line whatever lies around it.
        if (!plainReading && sizesFinal && l.fitCount > (g * 5 / 2) * 2) continue;
        v.text = TextLike(i) ? 1 : 0;
        if (v.text == 0) {
            const int32_t blob = InCharacterBlob(i);
            if (blob < 0) return -1;
            v.blob = static_cast<int8_t>(blob);
        }
    }

    // The runs of every chain a kept candidate reaches.
    if (extentStart_.SetSize(chains.count) < 0) return -1;
    for (int32_t c = firstChainOfBand; c < chains.count; ++c) extentStart_[c] = -1;
    for (int32_t i = first; i < candidates.count; ++i) {
        int32_t c = candidates[i].firstChain;
        for (int32_t steps = 0; c >= 0 && steps <= chains.count; ++steps, c = NextChainOf(c)) {
            if (c < firstChainOfBand || extentStart_[c] >= 0) continue;
            const int32_t at = extents_.count;
            if (extents_.Append(bandExtents_.items + sampleStart_[c], chains[c].runCount) < 0)
                return -1;
            extentStart_[c] = at;
        }
    }
    return 0;
}

int32_t LineFinder::SelectSegments(int32_t minLength, double minScore, int32_t maxThickness) {
    if (candidates.count == 0) return -1;
    for (int32_t i = 0; i < candidates.count; ++i) {
        RuleCandidate& l = candidates[i];
        if (!ThinAndLong(l, minLength, maxThickness)) continue;
        // Settled at the band's end; a candidate that was not (only when
        // selecting with other limits than the finder's) is not taken.
        if (i >= verdicts_.count || verdicts_[i].scored == 0) continue;
        const CandidateVerdict& v = verdicts_[i];
        l.straightness = v.measures.straightness;
        l.angle = v.measures.angle;
        l.score = v.measures.score;
        if (!(l.score > minScore)) continue;
        if (RejectCandidate(i)) continue;
        // Out of room: the segments made so far stay, unfiltered and unsorted.
        if (segments.Append(MakeSegment(i)) < 0) return -1;
    }

    // A segment more than 45 degrees off its finder's direction belongs to
    // the other finder.
    int32_t kept = 0;
    for (int32_t i = 0; i < segments.count; ++i) {
        const double a = segments[i].angle;
        const double off = direction == kHorizontal
                               ? std::min(std::fabs(a), std::fabs(a + kPi))
                               : std::min(std::fabs(a - kHalfPi), std::fabs(a + kHalfPi));
        if (off > kDeg45) continue;
        segments[kept++] = segments[i];
    }
    segments.count = kept;

    MergePass();

    for (int32_t i = 0; i < segments.count; ++i) {
        int32_t best = i;
        for (int32_t k = i + 1; k < segments.count; ++k) {
            const int32_t key = direction == kHorizontal ? segments[k].y1 : segments[k].x1;
            const int32_t bestKey = direction == kHorizontal ? segments[best].y1 : segments[best].x1;
            if (key < bestKey) best = k;
        }
        if (best != i) std::swap(segments[i], segments[best]);
    }
    return 0;
}

bool LineFinder::RejectCandidate(int32_t ci) {
    const RuleCandidate& l = candidates[ci];
    const int32_t g = direction == kHorizontal ? sizeAlongScan : sizeAlongRun;
    // Long enough to be a line whatever lies around it.
    if (l.fitCount > (g * 5 / 2) * 2) return false;
    const CandidateVerdict* v = ci < verdicts_.count ? &verdicts_[ci] : nullptr;
    const bool text = v != nullptr && v->text >= 0 ? v->text == 1 : TextLike(ci);
    if (text) return true;
    // The component test needs the band's run graph, gone by now: what
    // SettleBand found, or nothing when it did not look.
    return v != nullptr && v->blob == 1;
}

bool LineFinder::TextLike(int32_t ci) const {
    const RuleCandidate& l = candidates[ci];
    return l.fitCount < 0.9 * (l.vEnd - l.vStart) && TextAlongLine(ci);
}

int32_t LineFinder::InCharacterBlob(int32_t ci) {
    const RuleCandidate l = candidates[ci];
    int32_t c = l.firstChain;
    for (int32_t steps = 0; c >= 0 && steps <= chains.count; ++steps, c = NextChainOf(c)) {
        const RunChain& ch = chains[c];
        if (ch.fitCount <= 9) continue;
        RunComponent comp;
        // A search may stop once the component is too large for a blob;
        // the plain reading finds every component of the band whole.
        if (plainReading && BuildComponents(graph) != 0) return -1;
        const int32_t found = ComponentOf(graph, ch.firstRun, &comp, kLargeStructure);
        // No room for the search is no answer: the band fails.  A run the
        // graph does not hold has no component, and the line no blob.
        if (found == -1) return -1;
        if (found != 0) return 0;
        const int32_t w = comp.maxScan - comp.minScan + 1;
        const int32_t h = comp.maxCoreEnd - comp.minCoreStart + 1;
        if (w > kLargeStructure || h > kLargeStructure) return 0;
        if (w > kMinBlobWidth && w < 3 * h && kDenseBlob * w * h < comp.pixelCount) return 1;
    }
    return 0;
}

namespace {
// Whether any pixel is set at along position v for across positions lo to
// hi (inclusive); across positions off the page are blank.
bool AnyInk(const RasterImage& im, bool horizontal, int32_t v, int32_t lo, int32_t hi) {
    const int32_t last = horizontal ? im.height - 1 : im.width - 1;
    lo = std::max(lo, 0);
    hi = std::min(hi, last);
    if (lo > hi) return false;
    if (horizontal) {
        const uint8_t mask = kBitMask[v & 7];
        const uint8_t* at = im.rows[lo] + (v >> 3);
        for (int32_t r = lo; r <= hi; ++r, at += im.stride)
            if ((*at & mask) != 0) return true;
        return false;
    }
    const uint8_t* row = im.rows[v];
    const int32_t b0 = lo >> 3, b1 = hi >> 3;
    const uint8_t head = static_cast<uint8_t>(0xFFu >> (lo & 7));
    const uint8_t tail = static_cast<uint8_t>(0xFFu << (7 - (hi & 7)));
    if (b0 == b1) return (row[b0] & head & tail) != 0;
    if ((row[b0] & head) != 0 || (row[b1] & tail) != 0) return true;
    for (int32_t b = b0 + 1; b < b1; ++b)
        if (row[b] != 0) return true;
    return false;
}
}  // namespace

namespace {
// The three stretches across the line TextAlongLine looks at, for the
// line at c: beside it before and after, and on it (inclusive, kept on
// the page; a stretch may be empty).
struct AcrossWindows {
    int32_t lo[3], hi[3];
};

AcrossWindows WindowsAt(int32_t c, double t, double w, int32_t last) {
    // Beside the line: from c - t - 5 back to just after c - t - 10, and
    // from c + t + 5 on to just before c + t + 10.
    const int32_t b0 = TruncToInt(std::max(0.0, c - t - 5));
    const int32_t b1 = TruncToInt(std::max(0.0, c - t - 10));
    const int32_t a0 = TruncToInt(std::min<double>(last, c + t + 5));
    const int32_t a1 = TruncToInt(std::min<double>(last, c + t + 10));
    // On the line.
    const int32_t o0 = TruncToInt(std::max(0.0, c - w));
    const int32_t o1 = TruncToInt(std::min<double>(last, c + w));
    AcrossWindows x{{b1 + 1, a0, o0}, {b0, a1 - 1, o1}};
    for (int32_t i = 0; i < 3; ++i) {
        x.lo[i] = std::max(x.lo[i], 0);
        x.hi[i] = std::min(x.hi[i], last);
    }
    return x;
}

// 64 pixels of a row from column x (x >= 0) on, the leftmost in the high
// bit; pixels past the row's byte lastByte are blank.
inline uint64_t RowBits(const uint8_t* row, int32_t lastByte, int32_t x) {
    const int32_t b = x >> 3, sh = x & 7;
    uint64_t v = 0;
    if (b + 8 <= lastByte) {
        std::memcpy(&v, row + b, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        v = __builtin_bswap64(v);
#endif
        return sh != 0 ? (v << sh) | (row[b + 8] >> (8 - sh)) : v;
    }
    for (int32_t i = 0; i < 8; ++i) v = (v << 8) | (b + i <= lastByte ? row[b + i] : 0u);
    return v << sh;
}
}  // namespace

// Along a horizontal line the columns are looked at a stretch at a time:
// where the line keeps its row, the rows of its windows are read for up
// to 64 columns at once, each column's verdict a bit.
bool LineFinder::TextAlongLine(int32_t ci) const {
    const RuleCandidate& l = candidates[ci];
    const RasterImage& im = *image_;
    const bool horizontal = direction == kHorizontal;
    const double t = l.thickness;
    const double w = (t + 5.0) / 2.0;
    const int32_t last = horizontal ? im.height - 1 : im.width - 1;
    const LineFit fit = FitOf(l);
    auto lineAt = [&](int32_t v) { return std::min(TruncToInt(fit.At(v)), last); };
    int32_t empty = 0, crowded = 0;
    if (!horizontal) {
        // The windows stay while the line keeps its column.
        int32_t c = l.vStart <= l.vEnd ? lineAt(l.vStart) : 0;
        AcrossWindows x = WindowsAt(c, t, w, last);
        for (int32_t v = l.vStart; v <= l.vEnd; ++v) {
            const int32_t at = lineAt(v);
            if (at != c) {
                c = at;
                x = WindowsAt(c, t, w, last);
            }
            const bool beside =
                AnyInk(im, false, v, x.lo[0], x.hi[0]) || AnyInk(im, false, v, x.lo[1], x.hi[1]);
            const bool on = AnyInk(im, false, v, x.lo[2], x.hi[2]);
            if (!beside && !on) ++empty;
            if (beside && on) ++crowded;
        }
        return 3 * empty + 2 * crowded >= 2 * (l.vEnd - l.vStart);
    }
    const int32_t lastByte = (im.width - 1) >> 3;
    int32_t c = l.vStart <= l.vEnd ? lineAt(l.vStart) : 0;
    for (int32_t v = l.vStart; v <= l.vEnd;) {
        // The columns v .. e where the line stays at c, and the row of the
        // line at e + 1.
        int32_t e = v, next = c;
        while (e < l.vEnd) {
            next = lineAt(e + 1);
            if (next != c || e - v == 63) break;
            ++e;
        }
        const int32_t n = e - v + 1;
        const AcrossWindows x = WindowsAt(c, t, w, last);
        if (n < 8) {
            // A short stretch: column by column, each look ending at the
            // first ink.
            for (int32_t u = v; u <= e; ++u) {
                const bool beside = AnyInk(im, true, u, x.lo[0], x.hi[0]) ||
                                    AnyInk(im, true, u, x.lo[1], x.hi[1]);
                const bool on = AnyInk(im, true, u, x.lo[2], x.hi[2]);
                if (!beside && !on) ++empty;
                if (beside && on) ++crowded;
            }
            v = e + 1;
            c = next;
            continue;
        }
        const uint64_t mask = n >= 64 ? ~0ULL : ~(~0ULL >> n);
        uint64_t ink[3] = {0, 0, 0};
        for (int32_t i = 0; i < 3; ++i)
            for (int32_t r = x.lo[i]; r <= x.hi[i]; ++r) ink[i] |= RowBits(im.rows[r], lastByte, v);
        const uint64_t beside = (ink[0] | ink[1]) & mask, on = ink[2] & mask;
        empty += Popcount64(~beside & ~on & mask);
        crowded += Popcount64(beside & on);
        v = e + 1;
        c = next;
    }
    return 3 * empty + 2 * crowded >= 2 * (l.vEnd - l.vStart);
}

void LineFinder::MergePass() {
    const bool horizontal = direction == kHorizontal;
    const int32_t d = direction;
    for (int32_t i = 0; i < segments.count - 1; ++i) {
        int32_t j = i + 1;
        while (j < segments.count) {
            const LineSegment a = segments[i];
            const LineSegment b = segments[j];
            if (std::fabs(a.angle - b.angle) > kDeg1_5) {
                ++j;
                continue;
            }
            const int32_t aS = StartAlong(a, d), aE = EndAlong(a, d);
            const int32_t bS = StartAlong(b, d), bE = EndAlong(b, d);
            const int32_t maxStart = std::max(aS, bS), minEnd = std::min(aE, bE);
            if (!(minEnd - maxStart >= 5)) {
                ++j;
                continue;
            }
            const double t = std::max(a.thickness, b.thickness);
            const double tol = horizontal ? t / 2 + 3 : t + 3;
            auto near = [&](double dev) {
                return horizontal ? std::fabs(dev) < tol : std::fabs(dev) <= tol;
            };
            bool changed = false;
            bool straightToJoin = false;
            if (aS < bS + 3 && aE > bE - 3 && near(PositionAt(a, bS) - StartAcross(b, d)) &&
                near(PositionAt(a, bE) - EndAcross(b, d))) {
                if (i > 0) {
                    RemoveSegment(j);
                    changed = true;
                } else {
                    straightToJoin = true;
                }
            }
            if (!changed && !straightToJoin && bS < aS + 3 && bE > aE - 3 &&
                near(PositionAt(b, aS) - StartAcross(a, d)) &&
                near(PositionAt(b, aE) - EndAcross(a, d))) {
                segments[i] = b;
                RemoveSegment(j);
                changed = true;
            }
            if (!changed) {
                bool join;
                if (maxStart == aS)
                    join = std::fabs(PositionAt(b, maxStart) - StartAcross(a, d)) < tol &&
                           std::fabs(PositionAt(a, minEnd) - EndAcross(b, d)) < tol;
                else
                    join = std::fabs(PositionAt(a, maxStart) - StartAcross(b, d)) < tol &&
                           std::fabs(PositionAt(b, minEnd) - EndAcross(a, d)) < tol;
                if (join) {
                    MergeSegments(i, j);
                    changed = true;
                }
            }
            j = changed ? i + 1 : j + 1;
        }
    }
}

void LineFinder::MergeSegments(int32_t i, int32_t j) {
    const LineSegment a = segments[i];
    const LineSegment b = segments[j];
    const int32_t d = direction;
    const int32_t aS = StartAlong(a, d), aE = EndAlong(a, d);
    const int32_t bS = StartAlong(b, d), bE = EndAlong(b, d);
    if (aS >= bS && aE <= bE) {
        segments[i] = b;
    } else if (!(bS >= aS && bE <= aE)) {
        const int32_t ci = a.candidateIndex;
        if (Link(ci, candidates[b.candidateIndex].firstChain) == 0) segments[i] = MakeSegment(ci);
    }
    RemoveSegment(j);
}

}  // namespace zs::frameline
