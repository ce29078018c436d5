// The portable elementary functions agree with the C library to a few
// units in the last place over the ranges the analysis uses.
#include <gtest/gtest.h>

#include <cmath>

#include "core/math.h"

namespace {

double Ulps(double a, double b) {
    if (a == b) return 0.0;
    const double scale = std::fabs(std::nextafter(b, a) - b);
    return std::fabs(a - b) / (scale > 0 ? scale : 1e-300);
}

TEST(PortableMath, AtanAndAtan2MatchTheLibrary) {
    for (double x = -40.0; x <= 40.0; x += 0.0137) EXPECT_LE(Ulps(zs::Atan(x), std::atan(x)), 4.0) << x;
    for (double x : {0.0, 1e-9, 0.4142135623730950, 1.0, 2.5, 1e9, -1e300})
        EXPECT_LE(Ulps(zs::Atan(x), std::atan(x)), 4.0) << x;
    for (double y = -300.0; y <= 300.0; y += 7.3)
        for (double x : {-2480.0, -150.0, -1.0, 1.0, 150.0, 2480.0})
            EXPECT_LE(Ulps(zs::Atan2(y, x), std::atan2(y, x)), 4.0) << y << " " << x;
    EXPECT_EQ(zs::Atan2(0.0, 5.0), 0.0);
    EXPECT_DOUBLE_EQ(zs::Atan2(3.0, 0.0), std::atan2(3.0, 0.0));
}

TEST(PortableMath, CosMatchesTheLibrary) {
    for (double x = -7.0; x <= 7.0; x += 0.00731) EXPECT_NEAR(zs::Cos(x), std::cos(x), 4e-16) << x;
    EXPECT_EQ(zs::Cos(0.0), 1.0);
}

TEST(PortableMath, PowMatchesTheLibrary) {
    for (double b = 0.001; b <= 1.0; b += 0.0123)
        for (double e : {0.5, 1.0, 1.7, 2.0, 3.3, 8.0})
            EXPECT_LE(std::fabs(zs::Pow(b, e) - std::pow(b, e)), 1e-14 * std::pow(b, e) + 1e-300)
                << b << "^" << e;
    EXPECT_EQ(zs::Pow(0.0, 2.0), 0.0);
    EXPECT_EQ(zs::Pow(1.0, 5.0), 1.0);
    EXPECT_EQ(zs::Pow(0.3, 0.0), 1.0);
}

}  // namespace
