// The portable elementary functions measured against a reference of higher
// precision, over dense sweeps of the ranges the analysis uses and well
// beyond, and next to the zeros of Cos.  The reference is quadruple
// precision (libquadmath, computed in software, so that it holds under
// valgrind too, which does x87 arithmetic in double precision), or long
// double where there is no libquadmath.  The bounds asserted are the ones
// math.h states.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "core/math.h"

#if defined(ZS_TEST_QUADMATH)
#include <quadmath.h>
__extension__ typedef __float128 Wide;
Wide WideAtan(Wide x) { return atanq(x); }
Wide WideAtan2(Wide y, Wide x) { return atan2q(y, x); }
Wide WideCos(Wide x) { return cosq(x); }
Wide WidePow(Wide b, Wide e) { return powq(b, e); }
Wide WideAbs(Wide x) { return fabsq(x); }
#else
using Wide = long double;
Wide WideAtan(Wide x) { return WideAtan(x); }
Wide WideAtan2(Wide y, Wide x) { return WideAtan2(y, x); }
Wide WideCos(Wide x) { return WideCos(x); }
Wide WidePow(Wide b, Wide e) { return WidePow(b, e); }
Wide WideAbs(Wide x) { return fabsl(x); }
#endif

namespace {

// |a - ref| in units of the last place of the double nearest ref.
double Ulps(double a, Wide ref) {
    const double r = static_cast<double>(ref);
    if (r == 0.0) return a == 0.0 ? 0.0 : INFINITY;
    const double ulp = std::ldexp(1.0, std::ilogb(r) - 52);
    return static_cast<double>(WideAbs(static_cast<Wide>(a) - ref) / ulp);
}

// The largest error of a sweep, with where it was reached.
struct Worst {
    double ulps = 0.0, at = 0.0, at2 = 0.0;
    void Take(double u, double x, double y = 0.0) {
        if (u > ulps) {
            ulps = u;
            at = x;
            at2 = y;
        }
    }
};

// Doubles from lo to hi, `steps` of them evenly, and `steps` more spread
// evenly in the logarithm of |x| from 1e-12 to hi, both signs.
std::vector<double> Sweep(double lo, double hi, int32_t steps) {
    std::vector<double> xs;
    for (int32_t i = 0; i <= steps; ++i) xs.push_back(lo + (hi - lo) * i / steps);
    for (int32_t i = 0; i <= steps; ++i) {
        const double x = std::exp(std::log(1e-12) + (std::log(hi) - std::log(1e-12)) * i / steps);
        xs.push_back(x);
        xs.push_back(-x);
    }
    return xs;
}

TEST(PortableMath, AtanStaysWithinFourUlps) {
    Worst w;
    for (double x : Sweep(-40.0, 40.0, 40000)) w.Take(Ulps(zs::Atan(x), WideAtan(x)), x);
    for (double x : Sweep(-1e300, 1e300, 2000)) w.Take(Ulps(zs::Atan(x), WideAtan(x)), x);
    for (double x : {0.0, 1e-300, 0.4142135623730950, 0.41421356237309515, 1.0, 2.5, 1e9})
        w.Take(Ulps(zs::Atan(x), WideAtan(x)), x);
    std::printf("Atan: largest error %.3f ulp at %.17g\n", w.ulps, w.at);
    EXPECT_LE(w.ulps, 4.0) << w.at;
    EXPECT_EQ(zs::Atan(0.0), 0.0);
}

TEST(PortableMath, Atan2StaysWithinFourUlps) {
    Worst w;
    for (double y = -300.0; y <= 300.0; y += 0.73)
        for (double x : {-2480.0, -150.0, -1.0, -1e-3, 1e-3, 1.0, 150.0, 2480.0})
            w.Take(Ulps(zs::Atan2(y, x), WideAtan2(y, x)), y, x);
    for (int32_t k = -50; k <= 50; ++k)  // the drifts of the grey skew detector
        w.Take(Ulps(zs::Atan2(k, 150.0), WideAtan2(k, 150.0)), k, 150.0);
    std::printf("Atan2: largest error %.3f ulp at (%.17g, %.17g)\n", w.ulps, w.at, w.at2);
    EXPECT_LE(w.ulps, 4.0) << w.at << " " << w.at2;
    EXPECT_EQ(zs::Atan2(0.0, 5.0), 0.0);
    EXPECT_EQ(zs::Atan2(3.0, 0.0), static_cast<double>(WideAtan2(3.0, 0.0)));
}

TEST(PortableMath, CosStaysWithinTwoUlpsOfItsValueAlsoNextToItsZeros) {
    Worst w;
    for (double x : Sweep(-7.0, 7.0, 40000)) w.Take(Ulps(zs::Cos(x), WideCos(x)), x);
    for (double x : Sweep(-1.5e6, 1.5e6, 5000)) w.Take(Ulps(zs::Cos(x), WideCos(x)), x);
    // The doubles nearest the odd multiples of pi/2 up to 2000 pi/2, and
    // their neighbours up to 16 places away: there cos is tiny and any
    // absolute error of the argument's reduction shows as a relative one.
    const long double halfPi = 1.5707963267948966192313216916397514L;
    Worst nearZero;
    for (int32_t k = 1; k < 2000; k += 2) {
        const double x0 = static_cast<double>(k * halfPi);
        double up = x0, down = x0;
        for (int32_t d = 0; d <= 16; ++d) {
            for (double x : {up, down, -up}) nearZero.Take(Ulps(zs::Cos(x), WideCos(x)), x);
            up = std::nextafter(up, INFINITY);
            down = std::nextafter(down, 0.0);
        }
    }
    std::printf("Cos: largest error %.3f ulp at %.17g; next to its zeros %.3f ulp at %.17g\n", w.ulps,
                w.at, nearZero.ulps, nearZero.at);
    EXPECT_LE(w.ulps, 2.0) << w.at;
    EXPECT_LE(nearZero.ulps, 2.0) << nearZero.at;
    EXPECT_EQ(zs::Cos(0.0), 1.0);
    EXPECT_TRUE(std::isnan(zs::Cos(INFINITY)));
}

TEST(PortableMath, PowStaysWithinItsStatedErrorOnBasesUpToOne) {
    // The error grows with |exponent x ln(base)|, the argument of the
    // exponential: math.h states 2 + 2.5 |e ln b| ulp.  The score of a
    // ruling line takes a ratio of at most 1 to the power 0.25, 0.333 or
    // 0.5; the larger exponents show the growth.
    Worst all, scores;
    for (double e : {0.25, 0.333, 0.5, 1.0, 1.7, 2.0, 3.3, 8.0}) {
        Worst excess;
        for (int32_t i = 1; i <= 10000; ++i) {
            const double b = i / 10000.0 - 0.37 / 10000.0 * (i % 3);
            const double u = Ulps(zs::Pow(b, e), WidePow(b, e));
            excess.Take(u - (2.0 + 2.5 * std::fabs(e * std::log(b))), b, e);
            all.Take(u, b, e);
            if (e <= 0.5) scores.Take(u, b, e);
        }
        EXPECT_LE(excess.ulps, 0.0) << "base " << excess.at << " exponent " << e;
    }
    std::printf("Pow: largest error %.3f ulp at %.17g ^ %g; %.3f ulp at %.17g ^ %g for exponents up to 0.5\n",
                all.ulps, all.at, all.at2, scores.ulps, scores.at, scores.at2);
    EXPECT_EQ(zs::Pow(0.0, 2.0), 0.0);
    EXPECT_EQ(zs::Pow(1.0, 5.0), 1.0);
    EXPECT_EQ(zs::Pow(0.3, 0.0), 1.0);
    EXPECT_TRUE(std::isnan(zs::Pow(-0.5, 0.25)));
}

}  // namespace
