// skew.h - what the skew subsystem offers: the shift table of a straight
// line, shared by the detector and the shear correction, and the steps of
// the two skew detectors (bilevel pages by sheared profiles, grey and colour
// pages by block matching), exposed here so that the tests can hold each
// step against a plain pixel-by-pixel reading.
#pragma once

#include <cstdint>

#include "core/geometry.h"
#include "zefseg32.h"

namespace zs {

class WindowsRand;

// n 16-bit offsets of a straight line that rises or falls by |a| over n
// steps (climbing from 0 when a > 0, falling from |a| otherwise).
void ShiftTable(int32_t n, int32_t a, int16_t* out);

// The same line with 32-bit entries, for page-sized tables whose rise may
// not fit 16 bits.  The rise is taken in 64 bits and every entry is capped
// at `cap` (pass INT32_MAX for no cap).
void ShiftTable(int32_t n, int64_t a, int32_t cap, int32_t* out);

// The instructions the counting and matching code may use: everything the
// processor offers (the default), or less, so that the tests can run every
// version on one machine.  The results are the same whichever is used.
enum class SkewKernels : int32_t {
    Best = 0,      // population count and 32-byte vectors where available
    Sse2 = 1,      // 16-byte vectors (ink tables, matching), population count by bit slicing
    Portable = 2,  // word pieces, plain byte loops and bit slicing only
};
void UseSkewKernels(SkewKernels kernels);
SkewKernels SkewKernelsInUse();

// ---------------------------------------------------------------------------
// Bilevel detection (sheared projection profiles).
// ---------------------------------------------------------------------------

// Ink below this count makes a profile entry blank.
inline constexpr int32_t kBlankInk = 6;  // pixels

// Number of blank entries (< kBlankInk) between the first and the last inked
// entry of profile[0 .. n - 1]; 0 when there are none or n <= 0.
int32_t BlankInside(const int32_t* profile, int32_t n);

// Sheared row (column) profile of `window` of a bilevel page for shift a
// (|a| < window height, width): profile must hold window.Height()
// (window.Width()) entries; entries the shear does not reach are left as
// they were.  Returns 0, or 4 when the working buffer cannot be allocated.
int32_t ShearedRowProfile(const uint8_t* const* rows, const Rect& window, int32_t a,
                          int32_t* profile);
int32_t ShearedColumnProfile(const uint8_t* const* rows, const Rect& window, int32_t a,
                             int32_t* profile);

// BlankInside of entries first .. first + count - 1 of the sheared row
// (horizontal) or column profile of `window` for shift a, counted the way
// the detector counts it.  The entries must be ones the shear reaches
// (s[0] <= first, first + count - 1 <= n - |a| - 1 + s[0], n the height or
// width).  -1 when the working copies cannot be allocated.
int32_t ShearedBlankCount(const uint8_t* const* rows, const Rect& window, bool horizontal,
                          int32_t a, int32_t first, int32_t count);

// The shear, in pixels over the window's width, that best aligns the text
// lines of `window` with its rows (horizontal) or the text columns with its
// columns (vertical; converted to the drift over the width).  Returns 0 with
// *out set, 1 when the density check is on and the window is too empty, 29
// when no shear is clearly better, 4 when a buffer cannot be allocated.
int32_t EstimateWindowSkew(const uint8_t* const* rows, bool densityCheck, bool horizontal,
                           const Rect& window, int32_t* out);

// Skew of a bilevel page of W x H pixels (W, H > 0) in degrees from up to
// ten sampled windows, 0.0 when they reach no consensus: returns 0 with
// *angle set, or 4 with nothing written when the working copies or counts
// of a window cannot be allocated.
int32_t DetectSkewBilevel(int32_t width, int32_t height, const uint8_t* const* rows,
                          double* angle);

// ---------------------------------------------------------------------------
// Grey and colour detection (block matching).
// ---------------------------------------------------------------------------

inline constexpr int32_t kMatchOffsets = 101;   // offsets -50 .. +50 pixels
inline constexpr int32_t kMatchDistance = 150;  // pixels between the two blocks

// A difference curve over the 101 offsets and its statistics.
struct MatchCurve {
    double d[kMatchOffsets];
    double max;
    double min;
    double mean;
    double range;
    double meanSwing;
    int32_t minimaCount;
};

// A sampled window: its box, which curve it trusts (1 curve A, the
// horizontal matching; 0 curve B, the vertical matching) and both curves.
struct SkewWindow {
    Rect box;
    int32_t choice;
    MatchCurve a;
    MatchCurve b;
};

// A minimum of the summed curve: offset (k - 50), its angle in degrees and
// its score (the summed difference there).
struct SkewCandidate {
    int32_t offset;
    double angle;
    double score;
};

// A grey, colour or bilevel page as the block matcher reads it.
struct MatchPage {
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;  // 1, 8 or 24
    const uint8_t* const* rows;
};

// The block of a window that is matched: its rows and columns clipped so
// that every pixel compared, at every offset and distance, lies on the page.
// Empty (right <= left or bottom <= top) when the page is too small.
Rect MatchBlock(const MatchPage& page, const Rect& window);

void CurveStats(MatchCurve* c);
// Sum of |D[k + 1] - D[k]| over the curve.
double TotalVariation(const MatchCurve& c);

// Curves A and B of a window with their statistics, both swings scaled by
// the joint range of the two curves.  Returns 0, or 4 when the working copy
// of a colour or bilevel window cannot be allocated.
int32_t AnalyseWindow(const MatchPage& page, SkewWindow* w);

// The block of a window matched again at `distance` pixels in one
// direction: the window's own, from 50 pixels inside its left and top
// edges to 150 inside its right and bottom ones (one column and row more
// than MatchBlock on a page matched as one window), unless some pixel
// compared would then lie off the page (a window reaching past a page with
// a side of 300 to 399 pixels); there MatchBlock's clipped block serves.
Rect RefineBlock(const MatchPage& page, const Rect& window, bool horizontal, int32_t distance);

// Adds to sum[k] the differences of the window's chosen direction matched
// again at `distance` pixels (drift scaled from 150) over RefineBlock.
// Returns 0 or 4.
int32_t AddRefinedCurve(const MatchPage& page, const SkewWindow& w, int32_t distance, double* sum);

// Whether a curve of a window (its swing scaled by the joint range) shows
// a usable dip: a mean swing above half the range, two to ten minima.
bool UsableCurve(const MatchCurve& c);

// The curve a window trusts: 1 (curve A) or 0 (curve B), -1 for neither.
int32_t ChooseCurve(const SkewWindow& w);

// The placement test of a window at w->box: 0 with w->choice set when one
// of its curves is usable (w then holds exactly what AnalyseWindow gives),
// 1 when neither is, 4 when memory runs out.  The matching stops as soon as
// the answer is certain, so a refused window's curves are partial.
int32_t TryWindow(const MatchPage& page, SkewWindow* w);

// Places a window at pseudo-random places of a page of at least 300 x 300
// pixels until TryWindow accepts one: 0, 29 after 500 tries, 4.
int32_t PlaceWindow(const MatchPage& page, WindowsRand& rng, SkewWindow* w);

// The grey and colour detector: 0 with params->angle written, 29 when no
// skew could be found or working memory ran out (angle left as it was).
// Reports its stages through params->progress.
int32_t DetectSkewGrey(SkewParams* params);

}  // namespace zs
