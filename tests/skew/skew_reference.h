// skew_reference.h - plain pixel-by-pixel readings of the skew steps, for
// holding the library's word-level and vector code against.  Slow and
// literal on purpose: every pixel is read through its bit mask or its byte,
// every profile is formed in full in one buffer reused from shear to shear,
// and the shear correction rewrites each row in place byte by byte.
#pragma once

#include <cstdint>
#include <vector>

#include "core/geometry.h"
#include "zefseg32.h"

namespace skewref {

std::vector<int64_t> ShiftTable(int32_t n, int64_t a);

void ShearedRowProfile(const uint8_t* const* rows, const zs::Rect& r, int32_t a, int32_t* profile);
void ShearedColumnProfile(const uint8_t* const* rows, const zs::Rect& r, int32_t a,
                          int32_t* profile);
int32_t BlankInside(const int32_t* profile, int32_t n);
int32_t EstimateWindowSkew(const uint8_t* const* rows, bool densityCheck, bool horizontal,
                           const zs::Rect& window, int32_t* out);
double DetectSkewBilevel(int32_t width, int32_t height, const uint8_t* const* rows);

// Curves A and B (101 values each) of the window `box`, pixel by pixel.
void MatchCurves(int32_t width, int32_t height, int32_t bitsPerPixel, const uint8_t* const* rows,
                 const zs::Rect& box, double* a, double* b);
// Adds the window's differences matched again at `distance` for its choice.
void AddRefinedCurve(int32_t width, int32_t height, int32_t bitsPerPixel,
                     const uint8_t* const* rows, const zs::Rect& box, int32_t choice,
                     int32_t distance, double* sum);

// The grey detector with its curves read pixel by pixel; same codes and
// progress calls as the library's.
int32_t DetectSkewGrey(SkewParams* params);

// The shear correction, pixel by pixel in place (row offsets capped at the
// width).  Returns the export's codes.
int32_t AdjustSkew(int32_t width, int32_t height, uint8_t** rows, int32_t shift);

}  // namespace skewref
