// Tests of the export boundary: the records, the text-line getters and the
// checks every export makes before doing any work.
#include <gtest/gtest.h>

#include <cstddef>

#include "page.h"
#include "zefseg32.h"

namespace {

// Callers hand over arrays of these records, so size and offsets are part of the interface: four
// 4-byte edges put kind at 16, and its own 4 bytes make 20.
TEST(Records, RegionRecordKeepsItsLayout) {
    EXPECT_EQ(sizeof(LayoutRegion), 20u);
    EXPECT_EQ(offsetof(LayoutRegion, kind), 16u);
    EXPECT_EQ(sizeof(ZefsegRect), 16u);
}

TEST(TextLineStore, EmptyStoreRefusesEveryIndex) {
    zstest::Page blank(64, 64);
    // A run over a blank page replaces whatever lines an earlier test left in the store, which
    // outlives the call.
    ASSERT_EQ(AutoLineInfo(blank.rows(), 64, 64, 0, 0, 64, 64, 300), ZEFSEG_OK);
    EXPECT_EQ(GetTextLineCount(), 0);
    // The outputs start with recognisable values, so the checks at the end can tell a refused call
    // that left them alone from one that wrote zeros.
    ZefsegRect box{1, 2, 3, 4};
    float score = 5.0f;
    uint8_t kind = 9;
    int32_t count = 77;
    EXPECT_EQ(GetTextLineInfo(-1, &box, &score, &kind), ZEFSEG_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(GetTextLineInfo(0, &box, &score, &kind), ZEFSEG_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(GetTextLineBlock(0, nullptr, &count), ZEFSEG_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(box.left, 1);
    EXPECT_EQ(score, 5.0f);
    EXPECT_EQ(kind, 9);
    EXPECT_EQ(count, 77);
}

// A wrong depth leaves even regionCount as it was, here 55, unlike the bad arguments in the next
// test, which set it to 0.
TEST(AutoLayout, RefusesOtherDepthsWithoutWriting) {
    zstest::Page page(64, 64);
    LayoutRegion regions[4] = {};
    regions[0].left = 123;
    int32_t option = 1;
    LayoutParams p{};
    p.width = 64;
    p.height = 64;
    p.bitsPerPixel = 8;
    p.rows = page.rows();
    p.xDpi = p.yDpi = 300;
    p.regionCount = 55;
    p.regionCapacity = 4;
    p.regions = regions;
    p.options = &option;
    EXPECT_EQ(AutoLayout(&p), ZEFSEG_UNSUPPORTED_DEPTH);
    EXPECT_EQ(p.regionCount, 55);
    EXPECT_EQ(regions[0].left, 123);
}

// Null regions fail only when there is capacity to fill; with capacity 0 the same null is
// accepted. A negative capacity behaves like zero instead of failing.
TEST(AutoLayout, BadArgumentsFailCleanly) {
    zstest::Page page(64, 64);
    LayoutRegion regions[4];
    EXPECT_EQ(AutoLayout(nullptr), ZEFSEG_FAILED);
    struct Case {
        const char* what;
        int32_t width, height;
        bool rows, regions;
        int32_t capacity;
        int32_t expected;
    } cases[] = {
        {"null rows", 64, 64, false, true, 4, ZEFSEG_FAILED},
        {"zero width", 0, 64, true, true, 4, ZEFSEG_FAILED},
        {"negative height", 64, -3, true, true, 4, ZEFSEG_FAILED},
        {"null regions", 64, 64, true, false, 4, ZEFSEG_FAILED},
        {"no capacity", 64, 64, true, false, 0, ZEFSEG_OK},
        {"negative capacity", 64, 64, true, true, -5, ZEFSEG_OK},
    };
    for (const Case& c : cases) {
        LayoutParams p{};
        p.width = c.width;
        p.height = c.height;
        p.bitsPerPixel = 1;
        p.rows = c.rows ? page.rows() : nullptr;
        p.xDpi = p.yDpi = 300;
        // Starting from 9 makes sure that the zero checked below was written by the call, on
        // failure as well as success.
        p.regionCount = 9;
        p.regionCapacity = c.capacity;
        p.regions = c.regions ? regions : nullptr;
        EXPECT_EQ(AutoLayout(&p), c.expected) << c.what;
        EXPECT_EQ(p.regionCount, 0) << c.what;
    }
}

TEST(AutoLayout, AreaOutsideThePageGivesNoRegion) {
    zstest::Page page(200, 100);
    page.FillRect({10, 10, 60, 60});
    LayoutRegion regions[4];
    // The areas lie right of the 200-pixel page, have their edges reversed, and lie above and left
    // of it. The reversed one would cover ink if its edges were swapped, so it has to be taken as
    // empty.
    const ZefsegRect areas[] = {{300, 0, 400, 50}, {50, 50, 10, 10}, {-100, -100, -1, -1}};
    for (const ZefsegRect& area : areas) {
        LayoutParams p{};
        p.width = 200;
        p.height = 100;
        p.bitsPerPixel = 1;
        p.rows = page.rows();
        p.xDpi = p.yDpi = 300;
        p.area = &area;
        p.regionCapacity = 4;
        p.regions = regions;
        EXPECT_EQ(AutoLayout(&p), ZEFSEG_OK);
        EXPECT_EQ(p.regionCount, 0);
    }
}

TEST(AutoLineInfo, BadArgumentsEmptyTheStore) {
    zstest::Page page(64, 64);
    EXPECT_EQ(AutoLineInfo(nullptr, 64, 64, 0, 0, 64, 64, 300), ZEFSEG_FAILED);
    EXPECT_EQ(AutoLineInfo(page.rows(), 0, 64, 0, 0, 64, 64, 300), ZEFSEG_FAILED);
    // An area starting at 80 on a 64-pixel page is no error, just a run that finds nothing, in
    // contrast to the null rows and zero width above.
    EXPECT_EQ(AutoLineInfo(page.rows(), 64, 64, 80, 80, 10, 10, 300), ZEFSEG_OK);
    EXPECT_EQ(GetTextLineCount(), 0);
}

}  // namespace
