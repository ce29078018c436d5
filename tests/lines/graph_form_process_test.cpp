// The form-graphics step and the removal of large blocks that only frame
// text lines.
#include <gtest/gtest.h>

#include "line_test_kit.h"

namespace {

using linetest::Entries;
using linetest::SameEntries;
using linetest::Scene;
using zs::Layout;
using zs::Rect;

// A frame of kind `kind` at (100, 100) of side `side` (charSizeTypical 20:
// the limit is 100) holding `h` horizontal and `v` vertical lines.
void FramedLines(uint8_t kind, int32_t side, int32_t h, int32_t v) {
    Scene::AddEntry(Rect{100, 100, 100 + side, 100 + side}, kind);
    // The horizontal lines are 10 high, 20 apart and fill the left half. The vertical ones are 10
    // wide, 12 apart and run the full height from the right edge inwards, so with side 200 the
    // fifth covers x 242 to 252, still inside the frame.
    for (int32_t k = 0; k < h; ++k)
        Scene::AddEntry(Rect{100, 100 + 20 * k, 100 + side / 2, 110 + 20 * k}, zs::KindHLine);
    for (int32_t k = 0; k < v; ++k)
        Scene::AddEntry(Rect{100 + side - 10 - 12 * k, 100, 110 + side - 10 - 12 * k, 100 + side},
                        zs::KindVLine);
}

TEST(RemoveRegionWithText, LargeBlockAroundMoreThanFourLinesOfOneDirectionIsDropped) {
    struct Case {
        const char* what;
        uint8_t kind;
        int32_t side, h, v;
        bool removed;
    } cases[] = {
        {"five horizontal lines", zs::KindLarge, 200, 5, 0, true},
        {"five vertical lines", zs::KindLarge, 200, 0, 5, true},
        {"four lines", zs::KindLarge, 200, 4, 0, false},
        {"three and three", zs::KindLarge, 200, 3, 3, false},
        {"side exactly 5 x typical", zs::KindLarge, 100, 5, 0, false},
        {"side just above", zs::KindLarge, 101, 5, 0, true},
        {"table", zs::KindTable, 200, 8, 0, false},
    };
    for (const Case& c : cases) {
        Scene scene;
        FramedLines(c.kind, c.side, c.h, c.v);
        const int32_t before = Layout().lineArray.count;
        zs::RemoveRegionWithText();
        // Removal shortens the array itself instead of only marking the entry, so the count shows
        // it directly.
        EXPECT_EQ(Layout().lineArray.count, before - (c.removed ? 1 : 0)) << c.what;
        // The lines stay.
        int32_t lines = 0;
        for (const zs::RegionRecord& r : Layout().lineArray)
            lines += r.kind == zs::KindHLine || r.kind == zs::KindVLine;
        EXPECT_EQ(lines, c.h + c.v) << c.what;
    }
}

TEST(RemoveRegionWithText, LinesOnTheBorderCountButLinesReachingOutDoNot) {
    Scene scene;
    Scene::AddEntry(Rect{100, 100, 300, 300}, zs::KindLarge);
    for (int32_t k = 0; k < 4; ++k)
        Scene::AddEntry(Rect{100, 100 + 40 * k, 300, 110 + 40 * k}, zs::KindHLine);
    // The fifth line ends at 301 while the block ends at 300, so only four lines lie inside and
    // the first call keeps all six entries.
    Scene::AddEntry(Rect{150, 290, 250, 301}, zs::KindHLine);  // one row beyond the block
    zs::RemoveRegionWithText();
    EXPECT_EQ(Layout().lineArray.count, 6);
    // Entry 5 is the line added last, after the block at 0 and four lines at 1 to 4. Ending at 300
    // it counts as the fifth line, and the block goes.
    Layout().lineArray[5].box.bottom = 300;  // now touching the border from inside
    zs::RemoveRegionWithText();
    EXPECT_EQ(Layout().lineArray.count, 5);
    // The first slot held the block; a line there now shows that the block was the entry dropped
    // and that the rest moved up.
    EXPECT_EQ(Layout().lineArray[0].kind, zs::KindHLine);
}

TEST(GraphFormProcess, SucceedsAndChangesNothing) {
    Scene scene;
    // A large block of side 200 around five horizontal lines, as in the first removal case above,
    // with two vertical lines added; this step must leave even that alone.
    FramedLines(zs::KindLarge, 200, 5, 2);
    const std::vector<zs::RegionRecord> before = Entries();
    EXPECT_EQ(zs::GraphFormProcess(), 1);
    EXPECT_TRUE(SameEntries(Entries(), before));
}

}  // namespace
