// The process-wide line detector: its results, its two-call copy, failed
// detections, and pages given in rows of exactly their own size.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frameline_fixtures.h"

namespace {

using zs::CLineDetector;
using zs::LineSegment;

// Rules are two pixels thick and meet at closed corners. For 900 x 700 with 4 rows and 3 columns
// the tops are y = 40, 246, 453, 660 and the left edges x = 40, 449, 858; the 82 and 38 allow for
// the thickness, so the last rules end flush. The spacing divides by rows - 1 and cols - 1, so
// both must be at least 2.
zstest::Page GridPage(int32_t w, int32_t h, int32_t rows, int32_t cols) {
    zstest::Page page(w, h);
    for (int32_t i = 0; i < rows; ++i) page.HRule(40, w - 40, 40 + i * (h - 80) / (rows - 1), 2);
    for (int32_t j = 0; j < cols; ++j) page.VRule(40 + j * (w - 82) / (cols - 1), 40, h - 38, 2);
    return page;
}

// The area's right and bottom are inclusive, hence the - 1. The literal 1 is the enable value that
// lets the detection run.
int32_t UpdateAll(CLineDetector& d, const zstest::Page& page) {
    return d.Update(page.rows(), page.width(), page.height(), 1, 0, 0, page.width() - 1,
                    page.height() - 1);
}

TEST(LineDetector, KeepsTheLinesOfTheLastDetection) {
    CLineDetector d;
    const zstest::Page page = GridPage(900, 700, 4, 3);
    ASSERT_EQ(0, UpdateAll(d, page));
    ASSERT_EQ(4u, d.horizontalLines.size());
    ASSERT_EQ(3u, d.verticalLines.size());
    // Horizontals are ordered top to bottom and verticals left to right; later tests that index
    // into a list rely on this order.
    for (size_t i = 1; i < d.horizontalLines.size(); ++i)
        EXPECT_LE(d.horizontalLines[i - 1].y1, d.horizontalLines[i].y1);
    for (size_t i = 1; i < d.verticalLines.size(); ++i)
        EXPECT_LE(d.verticalLines[i - 1].x1, d.verticalLines[i].x1);
    for (const auto* list : {&d.horizontalLines, &d.verticalLines})
        for (const LineSegment& s : *list) {
            EXPECT_GT(s.score, 0.8);
            EXPECT_LT(s.thickness, 14.0);
            EXPECT_EQ(0, s.offSkew);
            EXPECT_EQ(0, s.reserved1);
            EXPECT_EQ(0, s.reserved2);
        }
}

TEST(LineDetector, DisabledUpdateDoesNothing) {
    CLineDetector d;
    const zstest::Page page = GridPage(900, 700, 4, 3);
    ASSERT_EQ(0, UpdateAll(d, page));
    const zstest::Page blank(900, 700);
    // Being nonzero is not enough to enable: 2 and -1 are turned away like 0, with result 1. The
    // page passed here is blank, so a detection that ran anyway would have emptied both lists.
    for (int32_t enable : {0, 2, -1})
        EXPECT_EQ(1, d.Update(blank.rows(), 900, 700, enable, 0, 0, 899, 699));
    EXPECT_EQ(4u, d.horizontalLines.size());
    EXPECT_EQ(3u, d.verticalLines.size());
}

TEST(LineDetector, BlankAreaSucceedsWithEmptyLists) {
    CLineDetector d;
    ASSERT_EQ(0, UpdateAll(d, GridPage(900, 700, 4, 3)));
    const zstest::Page blank(900, 700);
    // Finding nothing is a success, so the old lines go; a failed detection returns 2 and leaves
    // them in place.
    EXPECT_EQ(0, UpdateAll(d, blank));
    EXPECT_TRUE(d.horizontalLines.empty());
    EXPECT_TRUE(d.verticalLines.empty());
}

TEST(LineDetector, SecondUpdateReplacesBothLists) {
    CLineDetector d;
    ASSERT_EQ(0, UpdateAll(d, GridPage(900, 700, 4, 3)));
    // One count falls (4 to 2) and the other rises (3 to 5), so lines left over or appended would
    // show in either list. The two rows lie at 40 and 40 + 820 = 860.
    const zstest::Page other = GridPage(1200, 900, 2, 5);
    ASSERT_EQ(0, UpdateAll(d, other));
    ASSERT_EQ(2u, d.horizontalLines.size());
    ASSERT_EQ(5u, d.verticalLines.size());
    EXPECT_EQ(40, d.horizontalLines[0].y1);
    EXPECT_EQ(860, d.horizontalLines[1].y1);
}

TEST(LineDetector, FailedDetectionSaysSoAndKeepsThePreviousLines) {
    CLineDetector d;
    const zstest::Page page = GridPage(900, 700, 4, 3);
    ASSERT_EQ(0, UpdateAll(d, page));
    // A copy taken before the failing calls, since the detector's own lists are what those calls
    // might change.
    const std::vector<LineSegment> h(d.horizontalLines.begin(), d.horizontalLines.end());
    // In order: no width, no height, right edge one past the page, negative left, left and right
    // swapped, bottom one past the page.
    struct Case {
        int32_t l, t, r, b;
    } areas[] = {{100, 0, 100, 699}, {0, 300, 899, 300}, {0, 0, 900, 699}, {-3, 0, 899, 699},
                 {500, 0, 100, 699}, {0, 0, 899, 700}};
    for (const Case& a : areas)
        EXPECT_EQ(2, d.Update(page.rows(), 900, 700, 1, a.l, a.t, a.r, a.b))
            << a.l << "," << a.t << "," << a.r << "," << a.b;
    EXPECT_EQ(2, d.Update(nullptr, 900, 700, 1, 0, 0, 899, 699));
    EXPECT_EQ(2, d.Update(page.rows(), 0, 700, 1, 0, 0, 899, 699));
    EXPECT_EQ(2, d.Update(page.rows(), 900, -1, 1, 0, 0, 899, 699));
    ASSERT_EQ(h.size(), d.horizontalLines.size());
    EXPECT_EQ(0, std::memcmp(h.data(), d.horizontalLines.data(), h.size() * sizeof(LineSegment)));
    EXPECT_EQ(3u, d.verticalLines.size());
}

TEST(LineDetector, OutOfMemoryFailsAndKeepsThePreviousLines) {
    CLineDetector d;
    const zstest::Page page = GridPage(600, 500, 3, 3);
    ASSERT_EQ(0, UpdateAll(d, page));
    const zstest::Page other = GridPage(700, 600, 4, 2);
    // Memory exhausted from some allocation on, or one allocation failing
    // and the detection going on past it: either way the result says
    // memory (3), not a failed detection (2).
    for (const zs::AllocFailure mode : {zs::AllocFailure::Exhausted, zs::AllocFailure::Transient}) {
        // The previous mode ended with a successful run that left the 4 and 2 lines of the other
        // page, so the 3 and 3 checked below must be restored first.
        ASSERT_EQ(0, UpdateAll(d, page));
        // Each pass lets one more allocation through before the failure, so every allocation of
        // the detection gets its turn. The first pass without an injected failure has run to
        // completion and ends the loop.
        for (long allowed = 0; allowed < 2000; ++allowed) {
            zs::AllocHookArm(allowed, mode);
            const int32_t r = UpdateAll(d, other);
            const bool injected = zs::AllocHook().failuresInjected > 0;
            // Reset before the assertions, because a failing ASSERT returns from the test and
            // would leave the hook armed.
            zs::AllocHookReset();
            if (!injected) break;
            ASSERT_EQ(3, r) << allowed;
            ASSERT_EQ(3u, d.horizontalLines.size()) << allowed;
            ASSERT_EQ(3u, d.verticalLines.size()) << allowed;
        }
    }
    EXPECT_EQ(0, UpdateAll(d, other));
    EXPECT_EQ(4u, d.horizontalLines.size());
}

TEST(LineDetector, CopyOutLearnsTheLengthsThenCopies) {
    CLineDetector d;
    ASSERT_EQ(0, UpdateAll(d, GridPage(900, 700, 4, 3)));
    int32_t hn = -1, vn = -1;
    // A null buffer asks for the length of its list; each list is handled on its own.
    EXPECT_EQ(0, d.CopyOut(nullptr, &hn, nullptr, &vn));
    EXPECT_EQ(4, hn);
    EXPECT_EQ(3, vn);
    // A buffer for the vertical list only: its count is not written.
    std::vector<LineSegment> v(3);
    // Starting values that no count can have, so an untouched count is recognisable.
    int32_t hn2 = -1, vn2 = -77;
    EXPECT_EQ(0, d.CopyOut(nullptr, &hn2, v.data(), &vn2));
    EXPECT_EQ(4, hn2);
    EXPECT_EQ(-77, vn2);
    for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(d.verticalLines[i].x1, v[i].x1);
        EXPECT_EQ(d.verticalLines[i].y2, v[i].y2);
        EXPECT_EQ(d.verticalLines[i].score, v[i].score);
    }
}

TEST(LineDetector, CopyOutWritesTheSkewFlagAsOneByte) {
    CLineDetector d;
    ASSERT_EQ(0, UpdateAll(d, GridPage(900, 700, 4, 3)));
    d.verticalLines[1].offSkew = 1;  // as a detection off the skew would leave it
    std::vector<LineSegment> h(4), v(3);
    // The fill pattern marks the bytes that CopyOut leaves alone.
    std::memset(h.data(), 0xAB, h.size() * sizeof(LineSegment));
    std::memset(v.data(), 0xAB, v.size() * sizeof(LineSegment));
    int32_t hn = -5, vn = -5;
    EXPECT_EQ(0, d.CopyOut(h.data(), &hn, v.data(), &vn));
    EXPECT_EQ(-5, hn);
    EXPECT_EQ(-5, vn);
    for (size_t i = 0; i < v.size(); ++i) {
        // Only the first byte of the flag is written, so the other three keep the caller's 0xAB;
        // the fields after it are still copied in full.
        const unsigned char* place = reinterpret_cast<const unsigned char*>(&v[i].offSkew);
        EXPECT_EQ(i == 1 ? 1 : 0, place[0]);
        EXPECT_EQ(0xAB, place[1]);
        EXPECT_EQ(0xAB, place[2]);
        EXPECT_EQ(0xAB, place[3]);
        EXPECT_EQ(d.verticalLines[i].reserved2, v[i].reserved2);
        EXPECT_EQ(d.verticalLines[i].thickness, v[i].thickness);
    }
    EXPECT_EQ(d.horizontalLines[3].y1, h[3].y1);
    EXPECT_EQ(0xAB, reinterpret_cast<const unsigned char*>(&h[0].offSkew)[3]);
}

TEST(LineDetector, ReadsTightlyPackedRowsWithinTheirBytes) {
    // Widths that are no multiple of 32: rows of (width + 7) / 8 bytes, each
    // its own allocation, so that a read past one is caught.
    for (int32_t w : {901, 999, 1001, 1023}) {
        // At 901 pixels a tight row has 113 bytes, where whole 32-bit words would take 116.
        const zstest::Page page = GridPage(w, 640, 3, 4);
        auto tight = page.TightRows();
        const std::vector<uint8_t*> rows = zstest::RowPointers(tight);
        CLineDetector full, packed;
        ASSERT_EQ(0, UpdateAll(full, page));
        ASSERT_EQ(0, packed.Update(rows.data(), w, 640, 1, 0, 0, w - 1, 639));
        ASSERT_EQ(full.horizontalLines.size(), packed.horizontalLines.size()) << w;
        ASSERT_EQ(full.verticalLines.size(), packed.verticalLines.size()) << w;
        EXPECT_EQ(0, std::memcmp(full.verticalLines.data(), packed.verticalLines.data(),
                                 full.verticalLines.size() * sizeof(LineSegment)));
        // Agreement alone would also hold if both detectors missed the same line.
        EXPECT_EQ(4u, packed.verticalLines.size());
    }
}

TEST(LineDetector, ProcessWideInstanceServesTheTableChecker) {
    // This instance outlives the test and keeps its lines, so the test runs its own detection
    // before reading any.
    CLineDetector& d = zs::LineDetector();
    EXPECT_EQ(&zs::gLineDetector, &d);
    const zstest::Page page = GridPage(900, 700, 4, 3);
    ASSERT_EQ(0, UpdateAll(d, page));
    int32_t hn = 0, vn = 0;
    d.CopyOut(nullptr, &hn, nullptr, &vn);
    std::vector<LineSegment> h(static_cast<size_t>(hn)), v(static_cast<size_t>(vn));
    // With buffers given the counts stay as the first call set them.
    d.CopyOut(h.data(), &hn, v.data(), &vn);
    EXPECT_EQ(4, hn);
    EXPECT_EQ(3, vn);
    EXPECT_EQ(40, h[0].y1);
}

}  // namespace
