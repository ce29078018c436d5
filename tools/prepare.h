// prepare.h - page preparation before the layout: a quarter turn, the
// resolution, dark borders, the skew.
//
// A real scan reaches the layout in better shape than it left the scanner:
//  - turned by the quarter turns the user asks for (--rotate);
//  - resampled to 300 dpi when its resolution is one the library would
//    replace by 300 dpi (outside 100 to 1000) or below 150 dpi, where
//    strokes and gaps are too few pixels for the layout's measures, unless
//    its text is already so large in pixels that enlarged it would outgrow
//    them; grey levels are interpolated before binarisation, 1-bit pages
//    go through grey;
//  - dark scanner borders and book edges that touch the page edge whitened;
//  - straightened by AdjustSkew when the 1-bit skew detector measures at
//    least kDeskewThresholdDeg.
// Each step says in the result's "preparation" object what it did, with its
// figures, or why it did nothing; the PageMapping takes every result back
// to the input's grid.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "image_io.h"
#include "model.h"
#include "page_mapping.h"

namespace zefseg_tool {

struct PrepareSteps {
    bool resample = true;
    bool deskew = true;
    bool borders = true;
    static PrepareSteps None() { return PrepareSteps{false, false, false}; }
};

// Parses "all", "none" or a comma-separated list of resample, deskew and
// borders; throws ToolError with the reason.
PrepareSteps ParsePrepareSteps(const std::string& text);
std::string PrepareStepsName(const PrepareSteps& steps);

// Resolution the analysis runs at after resampling, and the band of input
// resolutions analysed as they are.
inline constexpr int32_t kAnalysisDpi = 300;
inline constexpr int32_t kLowestKeptDpi = 150;
inline constexpr int32_t kHighestKeptDpi = 1000;

// Skew (degrees) from which the page is straightened.  Level pages measure
// within a few hundredths of a degree on the 1-bit detector; below about a
// third of a degree the shear moves a line by less than a pixel per 170
// columns, which the layout's line assembly absorbs.
inline constexpr double kDeskewThresholdDeg = 0.3;

// The straightened page is measured again, and the straightening is kept
// only when it now measures level: a residual of at most
// kDeskewResidualDeg, and less than half the angle straightened.  On drawn
// pages turned by 0.5 to 2.5 degrees (Latin, vertical and horizontal
// Japanese, both ways) the residual is 0.0 in 17 of 18 cases; the
// eighteenth (measured 0.53, residual -0.44) stays as it lies.  On three of
// the six real pages the 1-bit detector reads an angle that straightening
// only turns over (a 1-bit newspaper: -0.62, then +0.65; a woodblock spread
// -0.67, then +0.66; a bordered lexicon page -0.65, then +0.56): its rules
// and frames, not its lines, set the angle there, and the shear cost the
// newspaper a quarter of its regions.  A page whose measurement does not
// hold is analysed as it lies.  Without a second reading (none found on the
// straightened page) the first one is trusted.
inline constexpr double kDeskewResidualDeg = 0.15;
bool StraighteningHolds(double measuredDeg, std::optional<double> residualDeg);

// Turns a page clockwise by quarter turns (0 to 3).
PixPtr TurnPage(Pix* pix, int32_t quarterTurns);

// Resampling the page before binarisation.  `factor` is the scale; the
// result is grey for 1-bit and grey pages, colour for colour ones.  Empty
// with the reason in `why` when the page cannot be resampled (too small or
// too large).
PixPtr ResamplePage(const LoadedPage& page, double factor, std::string* why);

// Text size of a 1-bit page in pixels: the height of its ink components of
// letter size (neither specks nor frames, rules or pictures), the median
// weighted by their ink; 0 when the page holds too few of them to tell.
int32_t TextHeight(Pix* bits);

// Resampling brings the text to the pixel size the layout's fixed lengths
// are made for; a page whose text would come out higher than this (in
// pixels at kAnalysisDpi) is analysed as it is.  Measured by TextHeight:
// 300 dpi pages the layout reads well give 22 (drawn Latin), 25 to 27 (a
// newspaper, a Fraktur book page), 35 to 38 (drawn Japanese) and 44 (drawn
// Latin at 600 dpi); a woodblock spread of 115 dpi whose characters give
// 22 would come out at 57, and its lines fall apart (line F1 0.39 as it is,
// 0.13 resampled).  A 72 dpi journal page gives 4 (17 at 300 dpi).
inline constexpr int32_t kLargestResampledText = 50;

// Whitens dark borders and book edges touching the page edge; returns their
// figures ("pixels" whitened, "boxes" of the parts removed), and leaves a
// page without such a border exactly as it was.
Json WhitenBorders(BilevelPage& page);

}  // namespace zefseg_tool
