// erase_lines.cpp - clearing the detected lines from the page.
//
// A line is cleared run by run along the runs of its chains: a run no
// longer than the line's thickness allows is line and is cleared, a longer
// one is where a character stroke crosses or touches the line and stays,
// so the character keeps its pixels.  Where no text lies along a line
// (the ink beside it forms a thin band) slightly longer runs are cleared
// too.  The small blocks at both ends of a stretch, where the line's
// rounded ends and its crossings lie, are cleared whatever they hold.
// Only long lines of high score are erased at all.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "frameline/frameline.h"

namespace zs::frameline {

namespace {
constexpr int32_t kMaxSpanTolerance = 30;      // pixels
constexpr double kSpanScore = 0.94;
constexpr int32_t kMinHorizontalStretch = 80;  // pixels
constexpr int32_t kMinVerticalLength = 200;    // pixels
constexpr double kEraseAllScore = 0.92;
constexpr int32_t kMinEraseAllLength = 200;    // pixels
constexpr int32_t kProfileReach = 49;          // offsets beside the line
constexpr int32_t kProfileLook = 40;           // offsets looked at each way
constexpr int32_t kProfileInset = 5;           // pixels cut from both ends

inline bool Ink(const RasterImage& im, int32_t x, int32_t y) { return PixelAt(im.rows[y], x); }

// Set pixels of row y in columns x0 .. x1 - 1.
int32_t RowInk(const RasterImage& im, int32_t y, int32_t x0, int32_t x1) {
    const uint8_t* row = im.rows[y];
    int32_t n = 0;
    int32_t x = x0;
    while (x < x1 && (x & 7) != 0) n += Ink(im, x++, y);
    for (; x + 64 <= x1; x += 64) {
        uint64_t w;
        std::memcpy(&w, row + (x >> 3), sizeof w);
        n += Popcount64(w);
    }
    for (; x + 8 <= x1; x += 8) n += Popcount64(row[x >> 3]);
    while (x < x1) n += Ink(im, x++, y);
    return n;
}

Point Clamped(const RasterImage& im, Point p) {
    return Point{std::clamp(p.x, 0, im.width - 1), std::clamp(p.y, 0, im.height - 1)};
}
}  // namespace

int32_t LineInk(const RasterImage& im, int32_t direction, Point from, Point to) {
    if (direction == kHorizontal) {
        if (from.x > to.x) std::swap(from, to);
        const int32_t x1 = from.x, y1 = from.y, x2 = to.x, y2 = to.y;
        const int32_t dy = std::abs(y2 - y1);
        if (x1 < 0 || x2 >= im.width || x1 >= x2 || x2 - x1 < 5 * dy || y1 <= 1 ||
            y1 > im.height - 3)
            return -1;
        const int32_t g = dy == 0 ? x2 - x1 : std::max(1, (x2 - x1) / dy);
        const int32_t step = y2 > y1 ? 1 : -1;  // one row up along a level line
        int32_t n = 0;
        for (int32_t x = x1, y = y1;;) {
            n += RowInk(im, y, x, std::min(x2, x + g));
            x += g;
            y += step;
            if (y < 2 || y > im.height - 3 || x >= x2 + g) break;
        }
        return n;
    }
    if (from.y > to.y) std::swap(from, to);
    const int32_t x1 = from.x, y1 = from.y, x2 = to.x, y2 = to.y;
    const int32_t dx = std::abs(x2 - x1);
    if (y1 < 0 || y2 >= im.height || y1 >= y2 || y2 - y1 < 5 * dx || x1 <= 1 || x1 >= im.width - 3)
        return -1;
    const int32_t g = dx == 0 ? y2 - y1 : std::max(1, (y2 - y1) / dx);
    const int32_t step = x2 < x1 ? -1 : 1;
    // Runs of g rows share a column; the stepping can pass the end column
    // by one, and a column off the page is blank.
    int32_t n = 0;
    int32_t x = x1;
    for (int32_t y = y1; y <= y2; y += g, x += step) {
        const int32_t last = std::min(y2, y + g - 1);
        if (x < 0 || x >= im.width) continue;
        const uint8_t mask = kBitMask[x & 7];
        const uint8_t* at = im.rows[y] + (x >> 3);
        for (int32_t r = y; r <= last; ++r, at += im.stride) n += (*at & mask) != 0;
    }
    return n;
}

void ProfileOffsets(const RasterImage& im, int32_t direction, Point from, Point to, int32_t* lo,
                    int32_t* hi) {
    if (direction == kHorizontal) {
        *lo = std::max(-kProfileReach, -std::min(from.y, to.y));
        *hi = std::min({kProfileReach, im.height - 1 - from.y, im.height - to.y});
    } else {
        // The last offset may take the far end one column past the page;
        // LineInk counts such a column as blank.
        *lo = std::max(-kProfileReach, -std::min(from.x, to.x));
        *hi = std::min(kProfileReach, im.width - std::max(from.x, to.x));
    }
}

bool ProfileIsThin(const RasterImage& im, int32_t direction, Point from, Point to,
                   double /*thickness*/) {
    const bool horizontal = direction == kHorizontal;
    int32_t lo, hi;
    ProfileOffsets(im, direction, from, to, &lo, &hi);
    const int32_t inkedAt = horizontal ? 15 : 10;    // pixels along the stretch
    const int32_t thinBelow = horizontal ? 20 : 15;  // inked offsets
    auto inked = [&](int32_t k) {
        if (k < lo || k > hi) return false;
        const int32_t p =
            horizontal ? LineInk(im, direction, Point{from.x + kProfileInset, from.y + k},
                                 Point{to.x - kProfileInset, to.y + k})
                       : LineInk(im, direction, Point{from.x + k, from.y + kProfileInset},
                                 Point{to.x + k, to.y - kProfileInset});
        return p >= inkedAt;
    };
    int32_t up = 0;
    for (int32_t k = 0; k >= -kProfileLook && inked(k); --k) ++up;
    int32_t down = 0;
    if (up > 0) {
        down = kProfileLook;
        for (int32_t k = 1; k <= kProfileLook; ++k)
            if (!inked(k)) {
                down = k;
                break;
            }
    }
    return up + down < thinBelow;
}

int32_t AllowedRunLength(double thickness) {
    switch (TruncToInt(thickness)) {
        case 0: return 2;
        case 1: return 3;
        case 2:
        case 3: return 4;
        case 4: return 5;
        default: return TruncToInt(1.3 * thickness + 0.5);
    }
}

void ClearRun(RasterImage* im, int32_t direction, int32_t scan, int32_t first, int32_t last) {
    if (direction == kHorizontal) {
        if (scan < 0 || scan >= im->width) return;
        first = std::max(first, 0);
        last = std::min(last, im->height - 1);
        const uint8_t keep = static_cast<uint8_t>(~kBitMask[scan & 7]);
        for (int32_t y = first; y <= last; ++y) im->rows[y][scan >> 3] &= keep;
        return;
    }
    if (scan < 0 || scan >= im->height) return;
    first = std::max(first, 0);
    last = std::min(last, im->width - 1);
    if (first > last) return;
    uint8_t* row = im->rows[scan];
    const int32_t b0 = first >> 3, b1 = last >> 3;
    const uint8_t head = static_cast<uint8_t>(0xFFu >> (first & 7));         // bits first.. of b0
    const uint8_t tail = static_cast<uint8_t>(0xFFu << (7 - (last & 7)));    // bits ..last of b1
    if (b0 == b1) {
        row[b0] &= static_cast<uint8_t>(~(head & tail));
        return;
    }
    row[b0] &= static_cast<uint8_t>(~head);
    for (int32_t b = b0 + 1; b < b1; ++b) row[b] = 0;
    row[b1] &= static_cast<uint8_t>(~tail);
}

void EraseCaps(RasterImage* im, int32_t direction, Point from, Point to, int32_t c) {
    const int32_t length = c + 2;
    const bool horizontal = direction == kHorizontal;
    const int32_t scanLimit = (horizontal ? im->width : im->height) - 1;
    const int32_t runLimit = (horizontal ? im->height : im->width) - 1;
    // Widened: the across coordinate of an end comes from a fit.
    auto strip = [&](int32_t scan, int64_t start) {
        // A strip that does not fit on the page is left whole.
        if (start < 0 || start + length - 1 > runLimit) return;
        ClearRun(im, direction, scan, static_cast<int32_t>(start),
                 static_cast<int32_t>(start + length - 1));
    };
    const int32_t fromScan = horizontal ? from.x : from.y, fromRun = horizontal ? from.y : from.x;
    const int32_t toScan = horizontal ? to.x : to.y, toRun = horizontal ? to.y : to.x;
    const int64_t fromFirst = std::max<int64_t>(0, static_cast<int64_t>(fromScan) - c);
    const int64_t fromLast = std::min<int64_t>(scanLimit, static_cast<int64_t>(fromScan) + c);
    for (int64_t s = fromFirst; s <= fromLast; ++s)
        strip(static_cast<int32_t>(s), static_cast<int64_t>(fromRun) - c / 2 - 1);
    const int64_t toLast = std::min<int64_t>(scanLimit, static_cast<int64_t>(toScan) + c);
    for (int64_t s = std::max(0, toScan); s <= toLast; ++s)
        strip(static_cast<int32_t>(s), static_cast<int64_t>(toRun) - c / 2 - 1);
}

void LineFinder::EraseChainRuns(int32_t chain, const LineSegment& segment, bool thin) {
    const int32_t limit = AllowedRunLength(segment.thickness) + (thin ? 4 : 0);
    const RunChain& ch = chains[chain];
    const RunExtent* runs = ExtentsOf(chain);
    if (runs == nullptr) return;
    const int32_t scanEnd = direction == kHorizontal ? image_->width : image_->height;
    // Run i of the chain lies in scan line vFirst + i.
    for (int32_t i = 0; i < ch.runCount; ++i) {
        const int32_t scan = ch.vFirst + i;
        if (scan >= scanEnd) break;
        if (runs[i].end - runs[i].start + 1 <= limit)
            ClearRun(image_, direction, scan, runs[i].start, runs[i].end);
    }
}

void CFrameLine::EraseStretch(int32_t s, Point from, Point to) {
    from = Clamped(*image, from);
    to = Clamped(*image, to);
    const bool isHorizontal = s < horizontal.segments.count;
    LineFinder& finder = isHorizontal ? horizontal : vertical;
    const LineSegment seg = SegmentAt(s);
    const int32_t c = TruncToInt(seg.thickness);
    const int32_t d = finder.direction;
    const bool level = isHorizontal ? std::fabs(seg.angle) <= kDeg10
                                    : std::fabs(seg.angle + kHalfPi) <= kDeg5;
    const bool thin = level && ProfileIsThin(*image, d, from, to, seg.thickness);
    const int32_t startAlong = isHorizontal ? from.x : from.y;
    const int32_t endAlong = isHorizontal ? to.x : to.y;
    int32_t ch = finder.candidates[seg.candidateIndex].firstChain;
    int32_t steps = 0;
    while (ch >= 0 && steps++ <= finder.chains.count && finder.chains[ch].vLast <= startAlong + 5)
        ch = finder.NextChainOf(ch);
    while (ch >= 0 && steps++ <= finder.chains.count && finder.chains[ch].vFirst <= endAlong) {
        finder.EraseChainRuns(ch, seg, thin);
        ch = finder.NextChainOf(ch);
    }
    EraseCaps(image, d, from, to, c);
}

void CFrameLine::EraseAll(LineFinder& finder) {
    for (const LineSegment& seg : finder.segments) {
        if (!(seg.score >= kEraseAllScore) ||
            std::max(seg.x2 - seg.x1, seg.y2 - seg.y1) < kMinEraseAllLength)
            continue;
        int32_t ch = finder.candidates[seg.candidateIndex].firstChain;
        for (int32_t steps = 0; ch >= 0 && steps <= finder.chains.count; ++steps) {
            finder.EraseChainRuns(ch, seg, false);
            ch = finder.NextChainOf(ch);
        }
        EraseCaps(image, finder.direction, Point{seg.x1, seg.y1}, Point{seg.x2, seg.y2},
                  TruncToInt(seg.thickness));
    }
}

int32_t CFrameLine::Erase() {
    if (!detected) {
        // Lines found without the skew filter and joining, as the finders
        // give them.
        if (image != nullptr) {
            horizontal.Run(image, left, top, right, bottom);
            vertical.Run(image, left, top, right, bottom);
        }
        detected = true;
    }
    if (BuildSpans(kMaxSpanTolerance) != 0) spans.RemoveAll();
    if (erased) return -1;
    if (image == nullptr) return -1;
    const int32_t hCount = horizontal.segments.count;
    if (spans.count > 0) {
        int32_t k = 0;
        while (k < spans.count) {
            const EraseSpan& span = spans[k];
            const int32_t s = span.segment;
            const LineSegment& seg = SegmentAt(s);
            const bool go = s < hCount
                                ? seg.score > kSpanScore && seg.x2 - span.fromX >= kMinHorizontalStretch
                                : seg.score >= kSpanScore && seg.y2 - seg.y1 >= kMinVerticalLength;
            if (!go) {
                k += 2;
                continue;
            }
            int32_t last = k;
            while (last + 2 < spans.count && spans[last + 2].segment == s) last += 2;
            EraseStretch(s, Point{span.fromX, span.fromY}, Point{spans[last].toX, spans[last].toY});
            k = last + 2;
        }
    } else {
        EraseAll(horizontal);
        EraseAll(vertical);
    }
    erased = true;
    return 0;
}

}  // namespace zs::frameline
