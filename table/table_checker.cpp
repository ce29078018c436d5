// table_checker.cpp - is a large sparse block a table or form drawn with
// ruling lines?
//
// Cheap shape tests come first: a table is neither a thin strip (aspect
// ratio over 20) nor small against the page's characters, and it keeps 10
// pixels clear of every page edge (a shape touching the edge is a scanner
// border or a cut-off picture).  Only then are the block's ruling lines
// detected.  The short ones are dropped (lines under a quarter of the
// longest: glyph strokes, underlines of single words), and the cascade of
// tests in table_tests.cpp decides on the rest.
//
// The answer is three-valued: 1 table, 0 not a table (the block is
// dropped), 2 undecided (the block stays a large block).  Memory that runs
// out, in the detection or in the checker's own lists, is no answer: the
// checker throws std::bad_alloc and the classifying step fails.
#include <new>

#include "table/table.h"

namespace zs {
namespace {

// A block longer than this many times its width is a rule or a strip.
constexpr int32_t kMaxAspect = 20;
// A table is at least this wide.
constexpr int32_t kMinTableWidth = 400;      // pixels
// A table keeps this far from the page's edges.
constexpr int32_t kPageMargin = 10;          // pixels
// More horizontal lines than this are needed to judge a table.
constexpr size_t kMinHorizontalLines = 2;

// Keeps the lines longer than `floor`, in order.
void KeepLongerThan(SegmentList& lines, int32_t floor) {
    size_t kept = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (CTableChecker::SegmentLength(lines[i]) > floor) lines[kept++] = lines[i];
    lines.resize(kept);
}

}  // namespace

int32_t CTableChecker::Check(const uint8_t* const* rows, int32_t width, int32_t height,
                             int32_t depth, int32_t left, int32_t top, int32_t right,
                             int32_t bottom) {
    const int32_t w = right - left;
    const int32_t h = bottom - top;
    const int32_t typ = Layout().charSizeTypical;
    // A box without area is no table (and has no aspect ratio to divide by).
    if (w <= 0 || h <= 0) return 0;
    if ((w > h ? w : h) / (w < h ? w : h) > kMaxAspect) return 0;
    if (w < 5 * typ || h < 3 * typ || w < kMinTableWidth || top < kPageMargin ||
        left < kPageMargin)
        return 0;
    if (right > width - kPageMargin || bottom > height - kPageMargin) return 0;

    SegmentList hLines, vLines;
    const Rect box{left, top, right, bottom};
    // A detection that failed leaves the block undecided: a large block,
    // which is what it was before the check.  Neither other answer is safe
    // without the lines (0 would drop the block from the page, 1 would call
    // it a table).  Running out of memory is no answer at all: it fails
    // the classifying step (std::bad_alloc, which the steps catch).
    if (!DetectTableLines(rows, width, height, depth, box, hLines, vLines)) return 2;
    if (hLines.size() <= kMinHorizontalLines) return 2;
    return Decide(hLines, vLines, box);
}

bool CTableChecker::DetectTableLines(const uint8_t* const* rows, int32_t width, int32_t height,
                                     int32_t depth, const Rect& box, SegmentList& h,
                                     SegmentList& v) {
    CLineDetector& detector = LineDetector();
    // The detector reads the edges as an inclusive area, one column and
    // one row more than the block.  Any result but 0 - not enabled (the
    // page is not bilevel) or a failed detection - fails the step: after a
    // failed detection the detector still holds the lines of the block
    // examined before, and judging those as this block's lines would call
    // a picture a table because the previous block was one.
    const int32_t detected =
        detector.Update(rows, width, height, depth, box.left, box.top, box.right, box.bottom);
    if (detected == 3) throw std::bad_alloc();
    if (detected != 0) return false;

    int32_t hCount = 0, vCount = 0;
    detector.CopyOut(nullptr, &hCount, nullptr, &vCount);
    if (hCount < 0 || vCount < 0) return false;
    // Zero-filled: the copy writes the off-skew flag as a single byte.
    h.assign(static_cast<size_t>(hCount), LineSegment{});
    v.assign(static_cast<size_t>(vCount), LineSegment{});
    int32_t unused = 0;
    detector.CopyOut(h.data(), &unused, v.data(), &unused);

    const int32_t typ = Layout().charSizeTypical;
    const int32_t maxH = LongestLength(h);
    KeepLongerThan(h, 3 * typ > maxH / 4 ? 3 * typ : maxH / 4);
    KeepLongerThan(v, LongestLength(v) / 4);
    return true;
}

int32_t CTableChecker::Decide(SegmentList& h, SegmentList& v, const Rect& box) {
    if (ThreeRuleTest(h, v)) return 1;
    // Each test sees the lists as the grid test left them.
    if (GroupTest(h, v, box) && CrossingTest(h, v) && SingleVerticalTest(h, v))
        return DoubleRuleTest(h, v) ? 1 : 2;
    return 2;
}

}  // namespace zs
