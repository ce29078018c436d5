// check_auto_text.cpp - does the text in a box run horizontally or
// vertically?
//
// The box is measured both ways: A, the bands of the row profile (text
// lines, when the text is horizontal), and B, the bands of the column
// profile (text lines, when it is vertical).  The reading direction is the
// one whose bands look like text lines: several of them, of regular length
// (small spread), separated by clear leading.  When every band is longer
// than 250 pixels both ways the box holds a picture or a frame rather than
// text; it is shrunk by 10 pixels on every side, which peels off frames and
// border rules, and measured again, and once it has become too small the
// verdict comes from its proportions.
//
// The profiles are taken once; each shrink only takes away the ink of the
// strips that left the box, which gives exactly the profiles of the smaller
// box at a fraction of the cost.
#include "core/core.h"
#include "textcheck/textcheck.h"
#include "zefseg32.h"

namespace zs {
namespace {

// Bands longer than this in both directions are not text.
constexpr int32_t kTextBandLimit = 250;     // pixels at 300 dpi
// A mean band this long is too long for a text line.
constexpr int32_t kLongBand = kTextBandLimit * 3 / 2;  // 375 pixels
// Each shrink moves every side of the box inwards by this much.
constexpr int32_t kShrinkStep = 10;         // pixels
// Spreads below this are regular text; a difference above it is decisive.
constexpr double kRegularSpread = 5.0;      // pixels

inline int32_t ByProportions(int32_t w, int32_t h) { return w >= h ? 1 : 0; }

// Both measurements hold several bands.
int32_t DecideBothBanded(const LineRunStats& a, const LineRunStats& b, int32_t w, int32_t h) {
    int32_t verdict = ByProportions(w, h);
    // A mean band longer than a text line points away from its direction.
    // The rules below settle every case, so this verdict is only provisional.
    if (a.meanRun >= kLongBand || b.meanRun >= kLongBand) verdict = a.meanRun < kLongBand ? 1 : 0;
    // A tall narrow box with many row bands and hardly any column bands:
    // one vertical line of characters stacked one per row band.
    if (b.runCount <= 2 && a.runCount >= 9 && 3 * static_cast<int64_t>(w) < h) return 0;

    if ((a.runCount <= 2 && b.runCount > 8 && 3 * static_cast<int64_t>(h) < w) ||
        (a.spread < kRegularSpread && b.spread > a.spread + kRegularSpread)) {
        verdict = 1;
    } else if (b.spread < kRegularSpread && a.spread > b.spread + kRegularSpread) {
        verdict = 0;
    } else if ((a.spread == 0.0) != (b.spread == 0.0)) {
        return b.spread != 0.0 ? 1 : 0;
    } else {
        // Leading: gaps between text lines are wide against the bands.
        const int32_t m = a.meanGap;
        const int32_t o = b.meanGap;
        if (a.meanRun / 3 < m && o * 3 / 2 < m) {
            verdict = 1;
        } else if (b.meanRun / 3 >= o || m * 3 / 2 >= o) {
            const int32_t rangeA = a.maxRun - a.minRun;
            const int32_t rangeB = b.maxRun - b.minRun;
            verdict = (2 * rangeA < rangeB || (2 * rangeB >= rangeA && w >= h)) ? 1 : 0;
        } else {
            verdict = 0;
        }
    }
    return verdict;
}

// One side holds several bands, the other a single band: does the single
// band run along the several (a box of text lines), or across them?
int32_t DecideBandedAgainstSingle(const LineRunStats& banded, const LineRunStats& single,
                                  int32_t bandedVerdict, int32_t w, int32_t h) {
    const int64_t threeMax = 3 * static_cast<int64_t>(banded.maxRun);
    if (single.meanRun >= (threeMax < kLongBand ? threeMax : kLongBand)) return bandedVerdict;
    if ((banded.maxRun >= single.meanRun / 2 && single.meanRun * 3 / 2 >= banded.maxRun) ||
        banded.spread > kRegularSpread ||
        2 * banded.meanRun < banded.maxRun - banded.minRun)
        return 1 - bandedVerdict;
    return ByProportions(w, h);
}

}  // namespace

int32_t DecideTextDirection(const LineRunStats& a, const LineRunStats& b, int32_t w, int32_t h) {
    if (a.runCount == 0 || b.runCount == 0) return ByProportions(w, h);
    if (a.runCount >= 2 && b.runCount >= 2) return DecideBothBanded(a, b, w, h);
    if (a.runCount >= 2) return DecideBandedAgainstSingle(a, b, 1, w, h);
    if (b.runCount >= 2) return DecideBandedAgainstSingle(b, a, 0, w, h);
    return ByProportions(w, h);
}

namespace {

// The caller's box, clipped to the page when the page size is known (both
// width and height positive); otherwise it is taken to lie inside the page
// and only negative left and top are clipped.  False when nothing is left.
bool ClippedBox(const CheckTextParams& params, Rect* box) {
    Rect b{params.left, params.top, params.right, params.bottom};
    if (b.left < 0) b.left = 0;
    if (b.top < 0) b.top = 0;
    if (params.width > 0 && params.height > 0) {
        if (b.right > params.width) b.right = params.width;
        if (b.bottom > params.height) b.bottom = params.height;
    }
    *box = b;
    return b.right > b.left && b.bottom > b.top;
}

// The body of CheckAutoText for a valid box: 0 measured verdict, 29 verdict
// from the proportions, 4 out of memory.
int32_t CheckBox(const uint8_t* const* rows, const Rect& box, int32_t* result) {
    const size_t w = static_cast<size_t>(box.Width());
    const size_t h = static_cast<size_t>(box.Height());
    const size_t longer = w > h ? w : h;
    // Row profile, column profile and one scratch buffer, which serves the
    // shrink's strip profiles and the measurement's run lists in turn.
    int32_t* buffer = ZsAllocArray<int32_t>(h + w + longer);
    if (buffer == nullptr) return ZEFSEG_FAILED;
    BoxProfiles p{box, buffer, buffer + h, buffer + h + w};
    TakeProfiles(rows, box, &p);

    int32_t status = ZEFSEG_FAILED;
    for (;;) {
        const int32_t width = p.box.Width();
        const int32_t height = p.box.Height();
        LineRunStats a{}, b{};
        if (!MeasureProfile(&a, p.rowProfile, height, p.scratch, true)) break;
        if (!MeasureProfile(&b, p.columnProfile, width, p.scratch, false)) break;
        if (a.maxRun > kTextBandLimit && b.maxRun > kTextBandLimit) {
            const int32_t w2 = width - 2 * kShrinkStep;
            const int32_t h2 = height - 2 * kShrinkStep;
            if (w2 < kTextBandLimit || h2 < kTextBandLimit) {
                *result = ByProportions(w2, h2);
                status = ZEFSEG_NO_ANGLE;
                break;
            }
            ShrinkProfiles(rows, kShrinkStep, &p);
            continue;
        }
        *result = DecideTextDirection(a, b, width, height);
        status = ZEFSEG_OK;
        break;
    }
    ZsFree(buffer);
    return status;
}

}  // namespace
}  // namespace zs

extern "C" ZEFSEG_API int32_t ZEFSEG_CALL CheckAutoText(CheckTextParams* params) {
    return zs::GuardedExport(ZEFSEG_FAILED, [params]() -> int32_t {
        zs::Rect box;
        if (params == nullptr || params->rows == nullptr || !zs::ClippedBox(*params, &box))
            return ZEFSEG_FAILED;
        // Fixed 300 dpi lengths for the measurement; the next layout call
        // scales them again from its resolution.
        zs::Layout().len10 = 10;
        zs::Layout().len250 = 250;
        int32_t verdict = 0;
        const int32_t status = zs::CheckBox(params->rows, box, &verdict);
        if (status != ZEFSEG_FAILED) params->result = verdict;
        return status;
    });
}
