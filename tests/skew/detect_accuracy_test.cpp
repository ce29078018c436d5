// detect_accuracy_test.cpp - the detectors on drawn pages of text turned by
// known angles: the bilevel page within a quarter degree, the grey and
// colour renderings of the same page within half a degree, with the sign of
// descending lines positive.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "skew/skew.h"
#include "skew_pages.h"
#include "zefseg32.h"

namespace {

using skewtest::DeepImage;
using skewtest::SkewedTextPage;
using skewtest::SkewRecord;

constexpr int32_t kPageW = 1700, kPageH = 2200;  // an A4 page at 200 dpi

class SkewedTextPageTest : public ::testing::TestWithParam<double> {};

TEST_P(SkewedTextPageTest, AllDepthsReportTheTurn) {
    const double truth = GetParam();
    const zstest::Page page = SkewedTextPage(kPageW, kPageH, truth);

    SkewParams p1 = SkewRecord(kPageW, kPageH, 1, page.rows());
    ASSERT_EQ(AutoDetect(&p1), ZEFSEG_OK);

    const DeepImage grey(page, 8), colour(page, 24);
    SkewParams p8 = SkewRecord(kPageW, kPageH, 8, grey.rows());
    SkewParams p24 = SkewRecord(kPageW, kPageH, 24, colour.rows());
    ASSERT_EQ(AutoDetect(&p8), ZEFSEG_OK);
    ASSERT_EQ(AutoDetect(&p24), ZEFSEG_OK);

    std::printf("turned %+.2f: 1-bit %+.3f, 8-bit %+.3f, 24-bit %+.3f\n", truth, p1.angle, p8.angle,
                p24.angle);
    EXPECT_NEAR(p1.angle, truth, 0.25);
    EXPECT_NEAR(p8.angle, truth, 0.5);
    EXPECT_NEAR(p24.angle, truth, 0.5);
}

INSTANTIATE_TEST_SUITE_P(AnglesUpToThreeDegrees, SkewedTextPageTest,
                         ::testing::Values(-3.0, -2.2, -1.5, -0.8, -0.3, 0.4, 1.0, 1.7, 2.5, 3.0));

}  // namespace
