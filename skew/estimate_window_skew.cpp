// estimate_window_skew.cpp - the shear that straightens one window of a
// bilevel page.
//
// Text lines that run level leave blank pixel rows between them; the same
// lines tilted by a small angle smear their ink over every row, and the
// blank rows vanish.  So the window's row profile is read along trial
// staircases of 1 to 29 pixels up and down: the staircase that leaves the
// most blank rows between the first and the last inked row follows the
// text lines.  Each direction stops after five trials in a row that bring
// nothing better.  Only rows 30 .. n - 31 are judged, away from lines cut
// by the window's edges.
//
// When the rows give no clear answer (a column of vertical text, say) the
// same search runs on the columns, and the column shear is turned into the
// drift of a horizontal line over the window's width (a page turned
// clockwise tilts its columns to the left as they go down).
#include <cstdlib>

#include "skew/bit_window.h"
#include "skew/skew.h"
#include "skew/window_estimate.h"

namespace zs {

namespace {

constexpr int32_t kMaxTrialShift = 29;  // pixels over the window
constexpr int32_t kMaxMisses = 4;       // unsuccessful trials tolerated before the fifth stops
constexpr int32_t kJudgedMargin = 30;   // profile entries skipped at each end
constexpr int32_t kClearWin = 4;        // blank rows by which one direction must win
constexpr int32_t kNearlyStraight = 5;  // blank rows within which a shear is no better
constexpr int32_t kSparseInk = 20;      // a window with less than 1/20 ink is skipped

// Best blank count and its shift over the trial shifts step, 2 step, ...
// Counts is the window's copy (word pieces) or its table of running ink.
template <typename Counts>
void SearchDirection(Counts& win, int32_t step, int32_t judged, int32_t b0, int32_t* best,
                     int32_t* shift) {
    *best = b0;
    *shift = 0;
    int32_t misses = 0;
    for (int32_t k = 1; k <= kMaxTrialShift; ++k) {
        const int32_t a = k * step;
        const int32_t e = win.ShearedBlankInside(a, kJudgedMargin, judged);
        if (e > *best) {
            *best = e;
            *shift = a;
            misses = 0;
        } else if (misses == kMaxMisses) {
            break;
        } else {
            ++misses;
        }
    }
}

template <typename Counts>
int32_t EstimateFrom(Counts& win, bool horizontal, const Rect& window, int32_t* out) {
    const int32_t n = win.Height();
    // Every judged entry (30 .. n - 31) is reached by shears of up to 29
    // pixels either way, so the judgment never sees a stale entry.
    const int32_t judged = n - 2 * kJudgedMargin;
    const int32_t b0 = win.ShearedBlankInside(0, kJudgedMargin, judged);

    int32_t best = 0, shift = 0, bestNeg = 0, shiftNeg = 0;
    SearchDirection(win, 1, judged, b0, &best, &shift);
    SearchDirection(win, -1, judged, b0, &bestNeg, &shiftNeg);

    if (std::abs(best - bestNeg) > kClearWin) {
        int32_t o = bestNeg < best ? shift : shiftNeg;
        if (!horizontal) o = -((window.Width() * o) / window.Height());
        *out = o;
        return 0;
    }
    if ((std::abs(best - b0) < kNearlyStraight || std::abs(bestNeg - b0) < kNearlyStraight) &&
        judged / 3 < b0) {
        *out = 0;  // the window is already straight
        return 0;
    }
    return 29;
}

int32_t ShearedProfileOf(const uint8_t* const* rows, const Rect& window, int32_t a,
                         int32_t* profile, bool transposed) {
    BitWindow win;
    if (!win.Load(rows, window, transposed)) return 4;
    win.ShearedProfile(a, profile);
    return 0;
}

// The rows (horizontal) or columns of a window whose plain copy is loaded:
// read from a table of running ink where the vector code is there, else
// from the word pieces of the copy that has the profile's lines as rows.
int32_t EstimateLoaded(WindowCopies& c, bool horizontal, const Rect& window, int32_t* out) {
    if (ShearCounter::Available()) {
        const bool built =
            horizontal ? c.counts.BuildRows(c.plain) : c.counts.BuildColumns(c.plain);
        if (!built) return 4;
        return EstimateFrom(c.counts, horizontal, window, out);
    }
    if (horizontal) return EstimateFrom(c.plain, true, window, out);
    if (!c.turned.LoadTransposed(c.plain)) return 4;
    return EstimateFrom(c.turned, false, window, out);
}

}  // namespace

int32_t BlankInside(const int32_t* profile, int32_t n) {
    int32_t first = -1, last = -1;
    for (int32_t i = 0; i < n; ++i)
        if (profile[i] >= kBlankInk) {
            if (first < 0) first = i;
            last = i;
        }
    int32_t blanks = 0;
    for (int32_t i = first; i >= 0 && i < last; ++i)
        if (profile[i] < kBlankInk) ++blanks;
    return blanks;
}

int32_t ShearedRowProfile(const uint8_t* const* rows, const Rect& window, int32_t a,
                          int32_t* profile) {
    return ShearedProfileOf(rows, window, a, profile, false);
}

int32_t ShearedColumnProfile(const uint8_t* const* rows, const Rect& window, int32_t a,
                             int32_t* profile) {
    return ShearedProfileOf(rows, window, a, profile, true);
}

int32_t ShearedBlankCount(const uint8_t* const* rows, const Rect& window, bool horizontal,
                          int32_t a, int32_t first, int32_t count) {
    WindowCopies c;
    if (!c.plain.LoadPlain(rows, window)) return -1;
    if (ShearCounter::Available()) {
        if (!(horizontal ? c.counts.BuildRows(c.plain) : c.counts.BuildColumns(c.plain))) return -1;
        return c.counts.ShearedBlankInside(a, first, count);
    }
    if (horizontal) return c.plain.ShearedBlankInside(a, first, count);
    if (!c.turned.LoadTransposed(c.plain)) return -1;
    return c.turned.ShearedBlankInside(a, first, count);
}

bool WindowCopies::Reserve(int32_t width, int32_t height) {
    return plain.Reserve(width, height) && turned.Reserve(height, width) &&
           counts.Reserve(width, height) && counts.Reserve(height, width);
}

int32_t EstimateWindowSkew(const uint8_t* const* rows, bool densityCheck, bool horizontal,
                           const Rect& window, int32_t* out) {
    WindowCopies c;
    if (!c.plain.LoadPlain(rows, window)) return 4;
    if (densityCheck) {
        const int64_t area = static_cast<int64_t>(window.Width()) * window.Height();
        if (c.plain.InkCount() < area / kSparseInk) return 1;
    }
    return EstimateLoaded(c, horizontal, window, out);
}

int32_t EstimateSampledWindow(const uint8_t* const* rows, const Rect& window, WindowCopies& work,
                              int32_t* out) {
    // The ink is counted on the page first, and only as far as the window
    // passes: a sparse window is never copied.
    const int64_t area = static_cast<int64_t>(window.Width()) * window.Height();
    if (!WindowInkAtLeast(rows, window, area / kSparseInk)) return 1;
    if (!work.plain.LoadPlain(rows, window)) return 4;
    const int32_t r = EstimateLoaded(work, true, window, out);
    if (r != 29) return r;
    return EstimateLoaded(work, false, window, out);
}

}  // namespace zs
