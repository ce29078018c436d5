// place_window.cpp - where the grey detector puts its windows: pseudo-random
// places on the page until a window shows a usable dip in one of its two
// difference curves.
//
// A curve is usable when its swings are large (on average more than half
// the joint range of both curves) and it has two to ten minima.  Most
// places on a noisy or halftone page fail, and fail on the minima: their
// curves wobble from offset to offset.  The minima are counted as the
// offsets are matched, eight at a time from offset 0 upward, and a curve
// that has shown more than ten has failed whatever its other offsets hold.
// When both have, the place is given up there.  When one has, the other is
// matched to its end and judged first; its swings are held against the
// range seen so far, which the rest of the failed curve can only widen, so
// a swing too small for that range is too small for the full one.  Only a
// place that may still pass has the failed curve matched to its end, and
// then it is judged on its full curves exactly as before.  So every place
// is accepted or refused as the full analysis would, and an accepted window
// carries the very curves the full analysis gives.
#include <algorithm>

#include "core/core.h"
#include "skew/block_match.h"
#include "skew/skew.h"

namespace zs {

namespace {

constexpr int32_t kWindowSide = 300;     // pixels
constexpr int32_t kPlacementSpan = 400;  // pixels of the page side not spanned by origins
constexpr int32_t kPlacementInset = 50;  // pixels
constexpr int32_t kMaxPlacementTries = 500;
constexpr double kUsableSwing = 0.5;  // of the joint range
constexpr int32_t kMaxUsableMinima = 10;

int32_t Sign(double v) { return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0); }

int32_t PlacementOrigin(int32_t r, int32_t side) {
    // 64 bits: the product overflows 32 bits on pages wider than 65,000 pixels.
    return static_cast<int32_t>(static_cast<int64_t>(r) * (side - kPlacementSpan) / 32767) +
           kPlacementInset;
}

// One curve as it is matched: offsets 0 .. done - 1 are known, and the
// minima among them (the turning points CurveStats counts) so far.
struct PartialCurve {
    double* d;
    int32_t done = 0;
    int32_t nextTurn = 1;  // the next offset to look at as a turning point
    int32_t minima = 0;

    explicit PartialCurve(double* values) : d(values) {}
    bool Complete() const { return done == kMatchOffsets; }
    bool Failed() const { return minima > kMaxUsableMinima; }

    void Advance(const MatchPlane& plane, const Rect& block, bool horizontal, int32_t upTo) {
        if (upTo <= done) return;
        MatchOffsets(plane, block, done, upTo, horizontal ? d : nullptr, horizontal ? nullptr : d);
        done = upTo;
        for (; nextTurn < kMatchOffsets - 1 && nextTurn + 1 < done; ++nextTurn)
            if (Sign(d[nextTurn] - d[nextTurn - 1]) <= 0 &&
                Sign(d[nextTurn + 1] - d[nextTurn]) == 1)
                ++minima;
    }
};

// Whether `sound`, complete and with its statistics, could still be usable
// beside the failed curve `failed` of which only a part is known.
bool MayPass(const MatchCurve& sound, const PartialCurve& failed) {
    if (sound.minimaCount <= 1 || sound.minimaCount > kMaxUsableMinima) return false;
    double lo = sound.min, hi = sound.max;
    for (int32_t k = 0; k < failed.done; ++k) {
        lo = std::min(lo, failed.d[k]);
        hi = std::max(hi, failed.d[k]);
    }
    // The joint range is at least hi - lo; a flat sound curve has no swing.
    const double seen = hi - lo;
    return seen > 0.0 && sound.meanSwing / seen > kUsableSwing;
}

}  // namespace

bool UsableCurve(const MatchCurve& c) {
    return c.meanSwing > kUsableSwing && c.minimaCount > 1 && c.minimaCount <= kMaxUsableMinima;
}

int32_t ChooseCurve(const SkewWindow& w) {
    const bool a = UsableCurve(w.a), b = UsableCurve(w.b);
    if (a) return (!b || TotalVariation(w.a) > TotalVariation(w.b)) ? 1 : 0;
    return b ? 0 : -1;
}

int32_t TryWindow(const MatchPage& page, SkewWindow* w) {
    const Rect block = MatchBlock(page, w->box);
    if (block.Width() <= 0 || block.Height() <= 0) {
        if (AnalyseWindow(page, w) != 0) return 4;
        w->choice = ChooseCurve(*w);
        return w->choice < 0 ? 1 : 0;
    }
    const Rect region = MatchRegion(block);
    MatchPlane plane;
    if (!plane.Make(page, region)) return 4;
    if (plane.Uniform(region)) return 1;  // flat curves: no swing at all

    std::fill(w->a.d, w->a.d + kMatchOffsets, 0.0);
    std::fill(w->b.d, w->b.d + kMatchOffsets, 0.0);
    PartialCurve a(w->a.d), b(w->b.d);
    while (true) {
        if (!a.Failed() && !a.Complete())
            a.Advance(plane, block, true, std::min(a.done + kMatchBatch, kMatchOffsets));
        if (!b.Failed() && !b.Complete())
            b.Advance(plane, block, false, std::min(b.done + kMatchBatch, kMatchOffsets));
        if (a.Failed() && b.Failed()) return 1;
        if ((a.Failed() || a.Complete()) && (b.Failed() || b.Complete())) break;
    }
    // One curve at least is complete and may pass; the other is complete
    // too, or has failed.
    if (a.Failed() || b.Failed()) {
        MatchCurve& sound = a.Failed() ? w->b : w->a;
        PartialCurve& failed = a.Failed() ? a : b;
        CurveStats(&sound);
        if (!MayPass(sound, failed)) return 1;
        failed.Advance(plane, block, a.Failed(), kMatchOffsets);
    }
    CurveStats(&w->a);
    CurveStats(&w->b);
    ScaleSwings(w);
    w->choice = ChooseCurve(*w);
    return w->choice < 0 ? 1 : 0;
}

int32_t PlaceWindow(const MatchPage& page, WindowsRand& rng, SkewWindow* w) {
    for (int32_t t = 0; t < kMaxPlacementTries; ++t) {
        const int32_t r1 = rng.Next();
        const int32_t r2 = rng.Next();
        w->box.left = PlacementOrigin(r1, page.width);
        w->box.top = PlacementOrigin(r2, page.height);
        w->box.right = w->box.left + kWindowSide;
        w->box.bottom = w->box.top + kWindowSide;
        const int32_t r = TryWindow(page, w);
        if (r != 1) return r;
    }
    return 29;
}

}  // namespace zs
