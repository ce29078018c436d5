// skew_reference.cpp - the plain readings of skew_reference.h.
#include "skew_reference.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/math.h"
#include "core/random.h"

namespace skewref {

namespace {

// Measures skew on bilevel, grey and colour pages and shears a bilevel page straight, one pixel at
// a time. The bilevel detector profiles random windows along sheared rows, or columns if the rows
// don't decide, and the shear that opens the most blank lines gives a drop, scaled to the page
// width and averaged near the median. The grey detector compares a block of each window with the
// page 150 pixels away, sums the difference curves and takes the deepest valley as the angle.
// ShiftTable supplies the staircase of offsets for both the profiles and the correction.
bool Ink(const uint8_t* const* rows, int32_t x, int32_t y) {
    return (rows[y][x / 8] & zs::kBitMask[x % 8]) != 0;
}

}  // namespace

// Spreads a shift of |a| as single-pixel steps over n entries, rising from 0 for positive a and
// falling from |a| otherwise. With n = 8, a = 3 gives 0 0 0 1 1 2 2 3 and a = -3 gives 3 3 3 2 2 1
// 1 0. Entries are never negative, which the callers' loop bounds rely on.
std::vector<int64_t> ShiftTable(int32_t n, int64_t a) {
    std::vector<int64_t> out(static_cast<size_t>(std::max(n, 0)));
    const int64_t sign = a > 0 ? 1 : -1, m = std::llabs(a);
    int64_t value = a > 0 ? 0 : m, acc = 0;
    for (int32_t i = 0; i < n; ++i) {
        out[static_cast<size_t>(i)] = value;
        acc += m + 1;
        if (acc > n) {
            acc -= n;
            value += sign;
        }
    }
    return out;
}

void ShearedRowProfile(const uint8_t* const* rows, const zs::Rect& r, int32_t a, int32_t* profile) {
    const std::vector<int64_t> s = ShiftTable(r.Width(), a);
    if (s.empty()) return;
    for (int32_t i = r.top; i <= r.bottom - std::abs(a) - 1; ++i) {
        int32_t n = 0;
        for (int32_t x = r.left; x < r.right; ++x)
            n += Ink(rows, x, i + static_cast<int32_t>(s[static_cast<size_t>(x - r.left)]));
        // Filed under the row where the sheared line meets the left edge, so a negative shear
        // starts |a| entries in. The |a| entries skipped at one end keep what an earlier call left
        // there.
        profile[i - r.top + s[0]] = n;
    }
}

void ShearedColumnProfile(const uint8_t* const* rows, const zs::Rect& r, int32_t a,
                          int32_t* profile) {
    const std::vector<int64_t> s = ShiftTable(r.Height(), a);
    if (s.empty()) return;
    for (int32_t i = r.left; i <= r.right - std::abs(a) - 1; ++i) {
        int32_t n = 0;
        for (int32_t y = r.top; y < r.bottom; ++y)
            n += Ink(rows, i + static_cast<int32_t>(s[static_cast<size_t>(y - r.top)]), y);
        profile[i - r.left + s[0]] = n;
    }
}

// Counts entries below 6 between the first and last entries of 6 or more, so blank margins don't
// count. For 9 2 0 8 1 the answer is 2.
int32_t BlankInside(const int32_t* profile, int32_t n) {
    int32_t first = -1, last = -1;
    for (int32_t i = 0; i < n; ++i)
        if (profile[i] >= 6) {
            if (first < 0) first = i;
            last = i;
        }
    if (first < 0) return 0;
    int32_t blanks = 0;
    for (int32_t i = first; i < last; ++i) blanks += profile[i] < 6;
    return blanks;
}

// Returns 0 with *out set to the drop in pixels across the window width, 1 when the ink is under a
// twentieth of the area, and 29 when the profiles don't decide.
int32_t EstimateWindowSkew(const uint8_t* const* rows, bool densityCheck, bool horizontal,
                           const zs::Rect& w, int32_t* out) {
    const int32_t n = horizontal ? w.Height() : w.Width();
    std::vector<int32_t> buf(static_cast<size_t>(std::max(n, 1)), 0);
    int32_t* p = buf.data();
    auto profile = [&](int32_t a) {
        if (horizontal)
            ShearedRowProfile(rows, w, a, p);
        else
            ShearedColumnProfile(rows, w, a, p);
    };
    profile(0);
    if (densityCheck) {
        int64_t sum = 0;
        for (int32_t i = 0; i < n; ++i) sum += p[i];
        if (sum < static_cast<int64_t>(w.Width()) * w.Height() / 20) return 1;
    }
    // The 30 entries at either end are left out because shears of up to 29 leave as many as 29 of
    // them stale in the reused buffer.
    const int32_t b0 = BlankInside(p + 30, n - 60);
    int32_t best[2], shift[2];
    for (int32_t dir = 0; dir < 2; ++dir) {
        best[dir] = b0;
        shift[dir] = 0;
        int32_t misses = 0;
        for (int32_t k = 1; k <= 29; ++k) {
            const int32_t a = dir == 0 ? k : -k;
            profile(a);
            const int32_t e = BlankInside(p + 30, n - 60);
            if (e > best[dir]) {
                best[dir] = e;
                shift[dir] = a;
                misses = 0;
            } else if (misses == 4) {
                // The fifth shear in a row without a gain ends this direction.
                break;
            } else {
                ++misses;
            }
        }
    }
    if (std::abs(best[0] - best[1]) > 4) {
        int32_t o = best[1] < best[0] ? shift[0] : shift[1];
        // A sideways drift over the height becomes a drop over the width with the opposite sign: 8
        // in a 300 x 400 window gives -6.
        if (!horizontal) o = -((w.Width() * o) / w.Height());
        *out = o;
        return 0;
    }
    // Neither direction clearly wins, at least one gained under 5 lines, and over a third of the
    // inner lines are blank without any shear, so the window is taken as level. For n = 400 that
    // needs b0 of 114 or more.
    if ((std::abs(best[0] - b0) < 5 || std::abs(best[1] - b0) < 5) && (n - 60) / 3 < b0) {
        *out = 0;
        return 0;
    }
    return 29;
}

double DetectSkewBilevel(int32_t W, int32_t H, const uint8_t* const* rows) {
    zs::WindowsRand rng(0);
    std::vector<int32_t> samples;
    int32_t zeros = 0;
    for (int32_t tries = 0; samples.size() < 10 && tries < 50; ++tries) {
        const int64_t r1 = rng.Next(), r2 = rng.Next();
        int32_t x0 = static_cast<int32_t>(r1 * (W - 400) / 32767);
        int32_t y0 = static_cast<int32_t>(r2 * (H - 400) / 32767);
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        const zs::Rect w{x0, y0, std::min(x0 + 400, W), std::min(y0 + 400, H)};
        int32_t out = 0;
        int32_t r = EstimateWindowSkew(rows, true, true, w, &out);
        // No second density check is needed, since 29 comes only after the first one has passed.
        if (r == 29) r = EstimateWindowSkew(rows, false, false, w, &out);
        if (r != 0) continue;
        if (out == 0)
            ++zeros;
        else
            samples.push_back(static_cast<int32_t>(static_cast<int64_t>(W) * out / w.Width()));
    }
    const int32_t count = static_cast<int32_t>(samples.size());
    if (count < 5 || zeros >= count) return 0.0;
    std::sort(samples.begin(), samples.end());
    // Samples are drops over the full page width: 5 in a 400-pixel window on a 2400-pixel page is
    // 30. The median lies within 20 of itself, so used is at least 1 when it divides the sum.
    const int32_t median = samples[static_cast<size_t>(count / 2)];
    double sum = 0;
    int32_t used = 0;
    for (int32_t s : samples)
        if (std::abs(s - median) <= 20) {
            sum += s;
            ++used;
        }
    return zs::Atan2(sum / used, static_cast<double>(W)) * 180.0 / 3.141592653589793;
}

// ---------------------------------------------------------------------------
// Grey detection.
// ---------------------------------------------------------------------------

namespace {

struct Curve {
    double d[101];
    double max, min, range, meanSwing;
    int32_t minima;
};

// choice 1 stands for curve a, matched 150 pixels to the right, and 0 for curve b, matched 150
// pixels down.
struct Window {
    int32_t x0, y0, x1, y1;
    int32_t choice;
    Curve a, b;
};

struct Grey {
    int32_t W, H, bpp;
    const uint8_t* const* rows;
    int32_t Px(int32_t x, int32_t y) const {
        if (bpp == 1) return Ink(rows, x, y) ? 1 : 0;
        if (bpp == 24) return rows[y][3 * x + 1];
        return rows[y][x];
    }
    // The matched block of a window: clipped to keep every comparison on the page.
    void Block(const Window& w, int32_t* ya, int32_t* yb, int32_t* xa, int32_t* xb) const {
        *ya = w.y0 < 0 ? 50 : w.y0 + 50;
        *yb = std::min(w.y1 - 150, H - 151);
        *xa = w.x0 < 0 ? 50 : w.x0 + 50;
        *xb = std::min(w.x1 - 150, W - 151);
    }
};

int32_t Sgn(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

void Stats(Curve* c) {
    c->max = c->min = c->d[0];
    for (double v : c->d) {
        c->max = std::max(c->max, v);
        c->min = std::min(c->min, v);
    }
    c->range = c->max - c->min;
    c->minima = 0;
    bool have = false;
    double last = 0, sum = 0;
    int32_t n = 0;
    for (int32_t i = 1; i <= 99; ++i) {
        const int32_t sp = Sgn(c->d[i] - c->d[i - 1]), s = Sgn(c->d[i + 1] - c->d[i]);
        const bool mn = sp <= 0 && s == 1, mx = sp >= 0 && s == -1;
        if (mn) ++c->minima;
        if (!mn && !mx) continue;
        // Swings of half the range or less are left out of the mean but still move last. Turns at
        // 100, 20, 90 and 80 with a range of 80 keep 80 and 70, giving 75.
        if (have && std::fabs(c->d[i] - last) > c->range / 2) {
            sum += std::fabs(c->d[i] - last);
            ++n;
        }
        last = c->d[i];
        have = true;
    }
    c->meanSwing = n >= 2 ? sum / n : 0;
}

double Variation(const Curve& c) {
    double v = 0;
    for (int32_t k = 0; k < 100; ++k) v += std::fabs(c.d[k + 1] - c.d[k]);
    return v;
}

void Analyse(const Grey& g, Window* w) {
    int32_t ya, yb, xa, xb;
    // A 300-pixel window inside the page yields a 100 x 100 block: 50 pixels in front leave room
    // for the offsets, 150 behind for the distance. A page side of 201 or less leaves it empty.
    g.Block(*w, &ya, &yb, &xa, &xb);
    for (int32_t k = 0; k <= 100; ++k) {
        double da = 0, db = 0;
        for (int32_t y = ya; y < yb; ++y)
            for (int32_t x = xa; x < xb; ++x) {
                // The offset runs down the page for a and leftwards for b, a quarter turn apart,
                // so the same k means the same tilt in both curves.
                da += std::abs(g.Px(x, y) - g.Px(x + 150, y + k - 50));
                db += std::abs(g.Px(x, y) - g.Px(x - (k - 50), y + 150));
            }
        w->a.d[k] = da;
        w->b.d[k] = db;
    }
    Stats(&w->a);
    Stats(&w->b);
    // Dividing by the joint spread marks down the weaker curve: with a spanning 0 to 100 and b 40
    // to 60, a mean swing of 18 in b scores 0.18 and fails Usable.
    const double joint = std::max(w->a.max, w->b.max) - std::min(w->a.min, w->b.min);
    if (joint > 0) {
        w->a.meanSwing /= joint;
        w->b.meanSwing /= joint;
    }
}

bool Usable(const Curve& c) { return c.meanSwing > 0.5 && c.minima > 1 && c.minima <= 10; }

struct Cand {
    double angle, score;
};

// Refreshes the statistics first, since the caller keeps adding to the curve. Valleys in the lower
// half of the range become angles: k = 60 is 10 in 150, about 3.8 degrees. A flat curve gives
// none.
std::vector<Cand> Candidates(Curve* s) {
    Stats(s);
    std::vector<Cand> out;
    for (int32_t i = 1; i <= 99; ++i)
        if (Sgn(s->d[i] - s->d[i - 1]) <= 0 && s->d[i + 1] > s->d[i] &&
            s->d[i] < s->min + 0.5 * s->range)
            out.push_back({zs::Atan2(i - 50.0, 150.0) * 180.0 / 3.141592653589793, s->d[i]});
    return out;
}

}  // namespace

void MatchCurves(int32_t width, int32_t height, int32_t bitsPerPixel, const uint8_t* const* rows,
                 const zs::Rect& box, double* a, double* b) {
    const Grey g{width, height, bitsPerPixel, rows};
    Window w{box.left, box.top, box.right, box.bottom, 0, {}, {}};
    Analyse(g, &w);
    for (int32_t k = 0; k <= 100; ++k) {
        a[k] = w.a.d[k];
        b[k] = w.b.d[k];
    }
}

void AddRefinedCurve(int32_t width, int32_t height, int32_t bitsPerPixel,
                     const uint8_t* const* rows, const zs::Rect& box, int32_t choice,
                     int32_t distance, double* sum) {
    const Grey g{width, height, bitsPerPixel, rows};
    const Window w{box.left, box.top, box.right, box.bottom, choice, {}, {}};
    // Rows y0 + 50 .. y1 - 151 and columns x0 + 50 .. x1 - 151 of the
    // window, unless a pixel compared would lie off the page: then the
    // block of the first curves.
    int32_t ya = box.top + 50, yb = box.bottom - 150, xa = box.left + 50, xb = box.right - 150;
    bool off = false;
    for (int32_t k = 0; k <= 100 && !off && ya < yb && xa < xb; ++k) {
        // Scaling the offset with the distance keeps k at the same slope, to the whole pixel: at
        // 120 it runs from -40 to 40.
        const int32_t t = distance * (k - 50) / 150;
        // One offset applies to the whole block, so two opposite corners stand for the rest of it.
        const int32_t corners[2][2] = {{xa, ya}, {xb - 1, yb - 1}};
        for (const auto& c : corners) {
            const int32_t x = choice == 1 ? c[0] + distance : c[0] - t;
            const int32_t y = choice == 1 ? c[1] + t : c[1] + distance;
            off = off || c[0] < 0 || c[1] < 0 || x < 0 || y < 0 || x >= width || y >= height;
        }
    }
    if (off) g.Block(w, &ya, &yb, &xa, &xb);
    for (int32_t k = 0; k <= 100; ++k) {
        const int32_t t = distance * (k - 50) / 150;
        double d = 0;
        for (int32_t y = ya; y < yb; ++y)
            for (int32_t x = xa; x < xb; ++x)
                d += choice == 1 ? std::abs(g.Px(x, y) - g.Px(x + distance, y + t))
                                 : std::abs(g.Px(x, y) - g.Px(x - t, y + distance));
        sum[k] += d;
    }
}

int32_t DetectSkewGrey(SkewParams* p) {
    const Grey g{p->width, p->height, p->bitsPerPixel, p->rows};
    auto report = [&](int32_t a, int32_t b) {
        if (p->progress) p->progress(a, b, static_cast<int32_t>(p->userData));
    };
    std::vector<Window> ws;
    report(0, 9);
    if (g.W < 300 || g.H < 300) {
        Window w{0, 0, g.W, g.H, 0, {}, {}};
        Analyse(g, &w);
        w.choice = Variation(w.a) > Variation(w.b) ? 1 : 0;
        ws.push_back(w);
    } else {
        zs::WindowsRand rng(0);
        for (int32_t i = 1; i <= 9; ++i) {
            bool placed = false;
            for (int32_t t = 0; t < 500 && !placed; ++t) {
                const int64_t r1 = rng.Next(), r2 = rng.Next();
                Window w{};
                w.x0 = static_cast<int32_t>(r1 * (g.W - 400) / 32767) + 50;
                w.y0 = static_cast<int32_t>(r2 * (g.H - 400) / 32767) + 50;
                w.x1 = w.x0 + 300;
                w.y1 = w.y0 + 300;
                Analyse(g, &w);
                const bool ua = Usable(w.a), ub = Usable(w.b);
                if (ua) {
                    w.choice = ub ? (Variation(w.a) > Variation(w.b) ? 1 : 0) : 1;
                    placed = true;
                } else if (ub) {
                    w.choice = 0;
                    placed = true;
                }
                if (placed) ws.push_back(w);
            }
            if (!placed) return 29;
            report(1, i);
        }
    }
    Curve s{};
    for (const Window& w : ws)
        for (int32_t k = 0; k <= 100; ++k) s.d[k] += (w.choice == 1 ? w.a : w.b).d[k];
    std::vector<Cand> c = Candidates(&s);
    if (c.empty()) return 29;
    // A lone valley is taken as it stands. Several are weighed again after the curves for shorter
    // distances are added on top of the 150-pixel one; the list after the last distance counts.
    if (c.size() > 1) {
        for (int32_t a : {120, 100, 80}) {
            for (const Window& w : ws)
                AddRefinedCurve(p->width, p->height, p->bitsPerPixel, p->rows,
                                zs::Rect{w.x0, w.y0, w.x1, w.y1}, w.choice, a, s.d);
            c = Candidates(&s);
        }
        if (c.empty()) return 29;
    }
    size_t best = 0;
    for (size_t i = 1; i < c.size(); ++i)
        if (c[i].score < c[best].score) best = i;
    p->angle = c[best].angle;
    report(2, 0);
    return 0;
}

// ---------------------------------------------------------------------------
// Shear correction.
// ---------------------------------------------------------------------------

int32_t AdjustSkew(int32_t W, int32_t H, uint8_t** rows, int32_t a) {
    if (rows == nullptr || W <= 0 || H <= 0 || a == 0 || a > H || a < -H) return 3;
    const std::vector<int64_t> col = ShiftTable(W, a);
    // The sideways shift slopes the other way, scaled to the height: a = 20 on a 2000 x 3000 page
    // runs from 30 at the top to 0 at the bottom.
    const std::vector<int64_t> row = ShiftTable(H, -(static_cast<int64_t>(a) * H / W));
    const int32_t m = std::abs(a);
    // Sources lie at or below and at or right of their target, so working top down and left to
    // right reads pixels before they are overwritten. Another order would take output for input.
    for (int32_t y = 0; y < H - m; ++y) {
        const int32_t r = static_cast<int32_t>(std::min<int64_t>(row[static_cast<size_t>(y)], W));
        uint8_t acc = 0;
        for (int32_t x = 0; x < W; ++x) {
            bool ink = false;
            if (x < W - r)
                ink = Ink(rows, x + r, y + static_cast<int32_t>(col[static_cast<size_t>(x)]));
            if (ink) acc |= zs::kBitMask[x % 8];
            // Written only after its eight pixels have been read, because their sources may lie in
            // this same byte.
            if (x % 8 == 7) {
                rows[y][x / 8] = acc;  // stored as soon as the byte is complete
                acc = 0;
            }
        }
        if (W % 8 != 0) rows[y][W / 8] = acc;
    }
    for (int32_t y = std::max(H - m, 0); y < H; ++y)
        for (int32_t b = 0; b < (W + 7) / 8; ++b) rows[y][b] = 0;
    return 0;
}

}  // namespace skewref
