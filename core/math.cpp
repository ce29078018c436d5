// math.cpp - portable atan, atan2, cos and pow (see math.h).
//
// Each function reduces its argument to a small interval with exact or
// nearly exact identities and sums a short series there.  Nothing depends
// on the platform's libm, so the results are bit-identical on every IEEE
// machine that rounds double operations to nearest (x86 with SSE2, ARM).
#include "core/math.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace zs {

namespace {

constexpr double kPiHi = 3.141592653589793116;       // pi rounded to double
constexpr double kPiLo = 1.2246467991473532072e-16;  // pi - kPiHi
constexpr double kLn2Hi = 6.93147180369123816490e-01;
constexpr double kLn2Lo = 1.90821492927058770002e-10;

// atan(t) for |t| <= 0.2 by its Taylor series (error below 1e-17).
double AtanSeries(double t) {
    const double t2 = t * t;
    double s = 0.0;
    for (int k = 25; k >= 1; k -= 2) s = 1.0 / k - t2 * s;
    return t * s;
}

// sin(x) and cos(x) for |x| <= pi/4.
double SinSeries(double x) {
    const double x2 = x * x;
    double s = 1.0;
    for (int k = 22; k >= 2; k -= 2) s = 1.0 - x2 / (k * (k + 1)) * s;
    return x * s;
}

double CosSeries(double x) {
    const double x2 = x * x;
    double s = 1.0;
    for (int k = 22; k >= 2; k -= 2) s = 1.0 - x2 / (k * (k - 1)) * s;
    return s;
}

double Log(double a) {
    int e = 0;
    double m = std::frexp(a, &e);  // a = m * 2^e, m in [0.5, 1): exact
    if (m < 0.70710678118654752440) {
        m *= 2.0;
        --e;
    }
    // log(m) = 2 atanh(s), s = (m - 1) / (m + 1), |s| < 0.1716.
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    double sum = 0.0;
    for (int k = 41; k >= 1; k -= 2) sum = 1.0 / k + s2 * sum;
    return e * kLn2Hi + (e * kLn2Lo + 2.0 * s * sum);
}

double Exp(double x) {
    if (x > 709.0) return std::numeric_limits<double>::infinity();
    if (x < -745.0) return 0.0;
    const double k = std::nearbyint(x / 0.69314718055994530942);
    const double r = (x - k * kLn2Hi) - k * kLn2Lo;  // |r| <= ln2 / 2
    double sum = 1.0;
    for (int n = 24; n >= 1; --n) sum = 1.0 + r * sum / n;
    return std::ldexp(sum, static_cast<int>(k));
}

}  // namespace

double Atan(double x) {
    if (std::isnan(x)) return x;
    const bool negative = x < 0.0;
    double t = negative ? -x : x;
    double offset = 0.0;
    if (t > 1.0) {  // atan(t) = pi/2 - atan(1/t)
        t = 1.0 / t;
        offset = 0.5 * kPiHi;
    }
    const bool inverted = offset != 0.0;
    double base = 0.0;
    if (t > 0.41421356237309504880) {  // atan(t) = pi/4 + atan((t - 1) / (t + 1))
        t = (t - 1.0) / (t + 1.0);
        base = 0.25 * kPiHi;
    }
    // Halve the angle once: atan(t) = 2 atan(t / (1 + sqrt(1 + t^2))).
    const double a = base + 2.0 * AtanSeries(t / (1.0 + std::sqrt(1.0 + t * t)));
    double r = inverted ? (offset - a) + 0.5 * kPiLo : a;
    return negative ? -r : r;
}

double Atan2(double y, double x) {
    if (std::isnan(x) || std::isnan(y)) return x + y;
    if (x == 0.0) {
        if (y == 0.0) return std::signbit(x) ? (std::signbit(y) ? -kPiHi : kPiHi) : y;
        return y > 0.0 ? 0.5 * kPiHi : -0.5 * kPiHi;
    }
    const double a = Atan(y / x);
    if (x > 0.0) return a;
    return std::signbit(y) ? (a - kPiHi) - kPiLo : (a + kPiHi) + kPiLo;
}

namespace {

// pi/2 in pieces: each of the first three carries 33 bits, so that n times
// it is exact for n < 2^20, and the next piece is what is left of pi/2.
constexpr double kInvHalfPi = 6.36619772367581382433e-01;
constexpr double kHalfPi1 = 1.57079632673412561417e+00;
constexpr double kHalfPi1t = 6.07710050650619224932e-11;
constexpr double kHalfPi2 = 6.07710050630396597660e-11;
constexpr double kHalfPi2t = 2.02226624879595063154e-21;
constexpr double kHalfPi3 = 2.02226624871116645580e-21;
constexpr double kHalfPi3t = 8.47842766036889956997e-32;
constexpr double kReducible = 1.6e6;  // below 2^20 pi/2: n fits the pieces

// t - n pi/2 for t in [0, kReducible] as r + c (c well below r's last
// bit), |r + c| <= pi/4 + a little.  Near a multiple of pi/2 most bits of
// t - n kHalfPi1 cancel, and the next pieces of pi/2 are taken in turn, so
// the remainder keeps its full precision: that is what keeps the relative
// error of Cos small next to its zeros.
int32_t ReduceHalfPi(double t, double* r, double* c) {
    const int32_t n = static_cast<int32_t>(t * kInvHalfPi + 0.5);
    const double fn = static_cast<double>(n);
    double hi = t - fn * kHalfPi1;  // exact
    double w = fn * kHalfPi1t;
    double y = hi - w;
    const int32_t top = std::ilogb(t);
    if (y != 0.0 && top - std::ilogb(y) > 16) {  // cancellation: one more piece
        const double before = hi;
        w = fn * kHalfPi2;
        hi = before - w;
        w = fn * kHalfPi2t - ((before - hi) - w);
        y = hi - w;
        if (y != 0.0 && top - std::ilogb(y) > 49) {  // and one more
            const double again = hi;
            w = fn * kHalfPi3;
            hi = again - w;
            w = fn * kHalfPi3t - ((again - hi) - w);
            y = hi - w;
        }
    }
    *r = y;
    *c = (hi - y) - w;
    return n;
}

}  // namespace

double Cos(double x) {
    if (!std::isfinite(x)) return std::numeric_limits<double>::quiet_NaN();
    double t = std::fabs(x);
    if (t > kReducible) {
        // Far beyond any angle of a page: whole turns off in double, which
        // keeps the result deterministic but not accurate.
        t -= std::floor(t / (2.0 * kPiHi)) * (2.0 * kPiHi);
    }
    double r, c;
    const int32_t n = ReduceHalfPi(t, &r, &c);
    // cos(r + c) = cos r - c sin r, sin(r + c) = sin r + c cos r; c sin r
    // and c cos r are below half a unit of the result's last place.
    switch (n & 3) {
        case 0: return CosSeries(r) - c * r;
        case 1: return -(SinSeries(r) + c);
        case 2: return -(CosSeries(r) - c * r);
        default: return SinSeries(r) + c;
    }
}

double Pow(double base, double exponent) {
    if (exponent == 0.0) return 1.0;
    if (base == 1.0) return 1.0;
    if (base == 0.0) return exponent > 0.0 ? 0.0 : std::numeric_limits<double>::infinity();
    if (!(base > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    return Exp(exponent * Log(base));
}

}  // namespace zs
