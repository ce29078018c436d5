// Tests of CTableChecker::Check: the shape, size and page-edge tests that
// come before any line detection, and the refusal to judge lines that the
// detector did not find for this block.
#include <gtest/gtest.h>

#include "page.h"
#include "table/table.h"
#include "table_segments.h"

using namespace zs;
using zstest::Page;

namespace {

class TableCheckTest : public ::testing::Test {
protected:
    tabletest::TypicalSize typ_{20};
    CTableChecker checker_;
    Page page_{1200, 1000};

    int32_t Check(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t depth = 1) {
        return checker_.Check(page_.rows(), page_.width(), page_.height(), depth, left, top, right,
                              bottom);
    }
};

TEST_F(TableCheckTest, ShapeSizeAndEdgeTestsComeFirst) {
    struct Case {
        const char* what;
        int32_t left, top, right, bottom, typ;
        bool rejected;
    } cases[] = {
        {"390 x 300: narrower than 400", 100, 100, 490, 400, 20, true},
        {"400 x 300 goes on", 100, 100, 500, 400, 20, false},
        {"left 5: touches the left edge", 5, 100, 505, 400, 20, true},
        {"left 9", 9, 100, 509, 400, 20, true},
        {"left 10 goes on", 10, 100, 510, 400, 20, false},
        {"top 9", 100, 9, 600, 400, 20, true},
        {"top 10 goes on", 100, 10, 600, 400, 20, false},
        {"right = width - 9", 100, 100, 1191, 400, 20, true},
        {"right = width - 10 goes on", 100, 100, 1190, 400, 20, false},
        {"bottom = height - 9", 100, 100, 600, 991, 20, true},
        {"bottom = height - 10 goes on", 100, 100, 600, 990, 20, false},
        {"1050 x 50 at typ 10: 21 to 1", 100, 100, 1150, 150, 10, true},
        {"1000 x 50 at typ 10: 20 to 1 goes on", 100, 100, 1100, 150, 10, false},
        {"narrower than five characters", 100, 100, 599, 400, 100, true},
        {"five characters wide goes on", 100, 100, 600, 400, 100, false},
        {"lower than three characters", 100, 100, 600, 399, 100, true},
        {"three characters high goes on", 100, 100, 600, 400, 100, false},
        {"no width", 100, 100, 100, 400, 20, true},
        {"inverted", 600, 100, 100, 400, 20, true},
        {"no height", 100, 400, 600, 400, 20, true},
    };
    for (const Case& c : cases) {
        tabletest::TypicalSize typ(c.typ);
        // On a blank page a box that passes the tests finds no lines and
        // stays undecided.
        EXPECT_EQ(Check(c.left, c.top, c.right, c.bottom), c.rejected ? 0 : 2) << c.what;
    }
}

TEST_F(TableCheckTest, TwoThousandByNinetyIsTooElongated) {
    Page wide(2400, 400);
    wide.FrameRect({100, 100, 2100, 190}, 2);
    EXPECT_EQ(checker_.Check(wide.rows(), wide.width(), wide.height(), 1, 100, 100, 2100, 190), 0);
}

TEST_F(TableCheckTest, NeverJudgesTheLinesOfAnEarlierDetection) {
    // The detector still holds a full grid from some earlier block.  A
    // check whose detection does not run (a page that is not bilevel) must
    // not decide on those lines.
    CLineDetector& detector = LineDetector();
    const SegmentList savedH(detector.horizontalLines.begin(), detector.horizontalLines.end());
    const SegmentList savedV(detector.verticalLines.begin(), detector.verticalLines.end());
    SegmentList h, v;
    tabletest::Grid(110, 110, 890, 490, 5, 4, h, v);
    detector.horizontalLines.assign(h.begin(), h.end());
    detector.verticalLines.assign(v.begin(), v.end());
    EXPECT_EQ(Check(100, 100, 900, 500, 8), 2);
    EXPECT_EQ(Check(100, 100, 900, 500, 0), 2);
    detector.horizontalLines.assign(savedH.begin(), savedH.end());
    detector.verticalLines.assign(savedV.begin(), savedV.end());
}

}  // namespace
