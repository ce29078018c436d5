// bad_input_test.cpp - AutoDetect with records it cannot measure: the code
// it returns, and that it writes nothing and calls nobody back.
#include <gtest/gtest.h>

#include <vector>

#include "core/memory.h"
#include "skew_pages.h"
#include "zefseg32.h"

namespace {

using skewtest::SkewRecord;

// Gives AutoDetect records it has to refuse, and checks the returned code and that the record
// stays as it was. Count adds to gCallbacks, which the refusal test clears before each call, so a
// callback is charged to the case that made it. The memory test arms the allocation hook right
// before a call and resets it right after, so its pages are built with the hook off.
int32_t gCallbacks = 0;
void Count(int32_t, int32_t, int32_t) { ++gCallbacks; }

TEST(AutoDetectInput, NullRecordIsAnUnsupportedDepth) {
    EXPECT_EQ(AutoDetect(nullptr), ZEFSEG_UNSUPPORTED_DEPTH);
}

TEST(AutoDetectInput, RefusedRecordsAreLeftAsTheyWere) {
    const zstest::Page page = skewtest::NoisePage(64, 64, 20, 1);
    struct Case {
        int32_t width, height, depth;
        bool rows;
        int32_t expected;
    };
    // Each row breaks one field only, which ties the code to that field: a depth outside the
    // supported ones gives ZEFSEG_UNSUPPORTED_DEPTH, while missing rows or a side of zero or less
    // give ZEFSEG_NO_ANGLE.
    const Case cases[] = {
        {64, 64, 0, true, ZEFSEG_UNSUPPORTED_DEPTH},
        {64, 64, 4, true, ZEFSEG_UNSUPPORTED_DEPTH},
        {64, 64, 16, true, ZEFSEG_UNSUPPORTED_DEPTH},
        {64, 64, 32, true, ZEFSEG_UNSUPPORTED_DEPTH},
        {64, 64, -1, true, ZEFSEG_UNSUPPORTED_DEPTH},
        {64, 64, 1, false, ZEFSEG_NO_ANGLE},
        {64, 64, 8, false, ZEFSEG_NO_ANGLE},
        {0, 64, 1, true, ZEFSEG_NO_ANGLE},
        {64, 0, 8, true, ZEFSEG_NO_ANGLE},
        {-5, 64, 24, true, ZEFSEG_NO_ANGLE},
        {64, -1, 1, true, ZEFSEG_NO_ANGLE},
    };
    for (const Case& c : cases) {
        SkewParams p = SkewRecord(c.width, c.height, c.depth, c.rows ? page.rows() : nullptr);
        p.progress = Count;
        // A marker value, so that clearing or filling the reserved field would show.
        p.reserved[0] = 11;
        const SkewParams before = p;
        gCallbacks = 0;
        EXPECT_EQ(AutoDetect(&p), c.expected) << c.width << "x" << c.height << " depth " << c.depth;
        EXPECT_EQ(p.angle, before.angle);
        EXPECT_EQ(p.reserved[0], 11);
        EXPECT_EQ(gCallbacks, 0);
    }
}

TEST(AutoDetectInput, OutOfMemoryGivesNoAngle) {
    // The page is turned by 2 degrees, so there is an angle to find; the refusals below come from
    // the failed allocation and not from an empty page.
    const zstest::Page page = skewtest::SkewedTextPage(900, 1000, 2.0);
    const skewtest::DeepImage grey(page, 8), colour(page, 24);
    // Every depth: no angle, the record's angle untouched (a bilevel page
    // whose windows cannot be read is not a straight page).
    SkewParams p1 = SkewRecord(900, 1000, 1, page.rows());
    zs::AllocHookArm(0);
    EXPECT_EQ(AutoDetect(&p1), ZEFSEG_NO_ANGLE);
    zs::AllocHookReset();
    EXPECT_EQ(p1.angle, -999.0);
    for (const skewtest::DeepImage* deep : {&grey, &colour}) {
        SkewParams p = SkewRecord(900, 1000, deep->bitsPerPixel(), deep->rows());
        zs::AllocHookArm(0);
        EXPECT_EQ(AutoDetect(&p), ZEFSEG_NO_ANGLE) << deep->bitsPerPixel();
        zs::AllocHookReset();
        EXPECT_EQ(p.angle, -999.0);
    }
}

}  // namespace
