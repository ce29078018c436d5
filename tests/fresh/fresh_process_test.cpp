// What a process sees before its first layout call: this program runs
// alone, so nothing has touched the library's state yet.
#include <gtest/gtest.h>

#include "page.h"
#include "zefseg32.h"

namespace {

TEST(FreshProcess, NothingIsKeptBeforeTheFirstCall) {
    EXPECT_EQ(AutoDetectSkewAngle(), 0.0);
    EXPECT_EQ(GetTextLineCount(), 0);
    // AutoDetect measures but never sets the layout's skew estimate.
    zstest::Page page(500, 500);
    page.TextBlock(20, 20, 10, 20, 14, 18, 5, 30);
    zstest::Page skewed = page.Rotated(2.0);
    SkewParams p{};
    p.width = 500;
    p.height = 500;
    p.bitsPerPixel = 1;
    p.rows = skewed.rows();
    ASSERT_EQ(AutoDetect(&p), ZEFSEG_OK);
    EXPECT_EQ(AutoDetectSkewAngle(), 0.0);
}

}  // namespace
