// math.h - the elementary functions of the library, computed the same way
// on every platform.
//
// The C library's atan, atan2, cos and pow may differ in the last bit
// between platforms (32-bit and 64-bit glibc do), and a skew angle or a
// line score one bit apart can change a comparison further on.  These are
// built from IEEE additions, multiplications, divisions and square roots
// only, all of which round the same everywhere, so a page gives the same
// angles on every build.  They are accurate to a few units in the last
// place, which is all the analysis needs.
#pragma once

namespace zs {

double Atan(double x);
double Atan2(double y, double x);
double Cos(double x);
double Pow(double base, double exponent);  // base > 0; other bases give 0 or 1 as pow does for 0

}  // namespace zs
