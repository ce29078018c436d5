// math.h - the elementary functions of the library, computed the same way
// on every platform.
//
// The C library's atan, atan2, cos and pow may differ in the last bit
// between platforms (32-bit and 64-bit glibc do on a few inputs in a
// thousand), and a skew angle or a line score one bit apart can change a
// comparison further on.  These are built from IEEE additions,
// multiplications, divisions and square roots only, all of which round the
// same everywhere (with SSE2 arithmetic, no fused multiply-add), so a page
// gives the same angles and scores on every build.  Every decision of the
// library that rests on one of these functions calls them, never the C
// library's.
//
// Errors, in units of the last place of the exact result, as measured
// against quadruple precision over dense sweeps (tests/core/math_test.cpp):
// - Atan: below 4 ulp for every x (3.3 measured; largest near |x| = 0.46);
// - Atan2: below 4 ulp (2.9 measured); the division y / x adds to Atan's;
// - Cos: below 2 ulp of its value (1.4 measured) for |x| up to 1.6e6,
//   also next to its zeros (0.5 measured for the doubles nearest the odd
//   multiples of pi/2 and their neighbours): the argument is reduced with
//   pi/2 in three pieces of 33 bits, so the remainder keeps its precision.
//   Beyond 1.6e6 the reduction is only deterministic, not accurate;
// - Pow(b, e) for 0 < b <= 1: below 2 + 2.5 |e ln b| ulp, the error of
//   exp(e log b) growing with its argument (4.1 measured for e <= 0.5 and
//   b >= 1.5e-5, the range of the ruling-line scores; 55 for b^8 there).
#pragma once

namespace zs {

double Atan(double x);
double Atan2(double y, double x);
double Cos(double x);
// Pow(0, e) is 0 for e > 0 and infinity for e < 0, Pow(b, 0) is 1; a
// negative base gives NaN.
double Pow(double base, double exponent);

}  // namespace zs
