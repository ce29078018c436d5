// detect_skew_grey.cpp - the skew angle of a grey or colour page by block
// matching.
//
// Nine pseudo-random 300 x 300 windows are matched (block_match.cpp); each
// must show a clear dip in at least one direction (large swings, two to ten
// minima), and the direction whose curve moves more is trusted.  The chosen
// curves are added, and every low minimum of the sum is a candidate drift.
// When several remain, the windows are matched again at 120, 100 and 80
// pixels, where a wrong drift costs differently than the true one, and the
// lowest minimum after that wins.  The drift d over 150 pixels is the angle
// atan2(d, 150): positive when text lines descend to the right.
//
// Pages with a side shorter than 300 pixels are matched as one window.
// The caller's progress callback hears (0, 9) at the start, (1, i) after
// window i of nine, and (2, 0) when an angle was found.
#include <cmath>

#include "core/core.h"
#include "skew/skew.h"

namespace zs {

namespace {

constexpr int32_t kWindowCount = 9;
constexpr int32_t kWindowSide = 300;                     // pixels
constexpr int32_t kRefineDistances[3] = {120, 100, 80};  // pixels
constexpr double kPi = 3.141592653589793;

void Report(const SkewParams* p, int32_t stage, int32_t value) {
    if (p->progress != nullptr) p->progress(stage, value, static_cast<int32_t>(p->userData));
}

// The low minima of the summed curve, in increasing offset.  false when the
// list cannot grow.
bool ListCandidates(MatchCurve* sum, GrowArray<SkewCandidate>* list) {
    CurveStats(sum);
    list->SetSize(0);
    const double* s = sum->d;
    const double ceiling = sum->min + 0.5 * sum->range;
    for (int32_t i = 1; i < kMatchOffsets - 1; ++i) {
        if (s[i] <= s[i - 1] && s[i + 1] > s[i] && s[i] < ceiling) {
            SkewCandidate c;
            c.offset = i - kMatchOffsets / 2;
            c.angle = Atan2(static_cast<double>(c.offset), static_cast<double>(kMatchDistance)) *
                      180.0 / kPi;
            c.score = s[i];
            if (list->Append(c) < 0) return false;
        }
    }
    return true;
}

int32_t Detect(SkewParams* params, GrowArray<SkewCandidate>* list) {
    const MatchPage page{params->width, params->height, params->bitsPerPixel, params->rows};
    SkewWindow windows[kWindowCount];
    int32_t count = 0;

    Report(params, 0, kWindowCount);
    if (page.width < kWindowSide || page.height < kWindowSide) {
        SkewWindow& w = windows[count++];
        w.box = Rect{0, 0, page.width, page.height};
        if (AnalyseWindow(page, &w) != 0) return 4;
        w.choice = TotalVariation(w.a) > TotalVariation(w.b) ? 1 : 0;
    } else {
        WindowsRand rng(0);
        for (int32_t i = 1; i <= kWindowCount; ++i) {
            const int32_t r = PlaceWindow(page, rng, &windows[count]);
            if (r != 0) return r;
            ++count;
            Report(params, 1, i);
        }
    }

    MatchCurve sum{};
    for (int32_t i = 0; i < count; ++i) {
        const MatchCurve& chosen = windows[i].choice == 1 ? windows[i].a : windows[i].b;
        for (int32_t k = 0; k < kMatchOffsets; ++k) sum.d[k] += chosen.d[k];
    }
    if (!ListCandidates(&sum, list)) return 4;
    if (list->count == 0) return 29;

    if (list->count > 1) {
        for (int32_t distance : kRefineDistances) {
            for (int32_t i = 0; i < count; ++i)
                if (AddRefinedCurve(page, windows[i], distance, sum.d) != 0) return 4;
            if (!ListCandidates(&sum, list)) return 4;
        }
        if (list->count == 0) return 29;
    }

    int32_t best = 0;
    for (int32_t i = 1; i < list->count; ++i)
        if ((*list)[i].score < (*list)[best].score) best = i;
    params->angle = (*list)[best].angle;
    Report(params, 2, 0);
    return 0;
}

}  // namespace

// Running out of memory is reported as finding no angle: the caller's
// record promises only an angle or none, and the angle is left untouched.
int32_t DetectSkewGrey(SkewParams* params) {
    GrowArray<SkewCandidate> list;
    list.Init(16, 16);
    const int32_t r = Detect(params, &list);
    list.RemoveAll();
    return r == 0 ? 0 : 29;
}

}  // namespace zs
