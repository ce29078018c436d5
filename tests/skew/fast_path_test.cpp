// fast_path_test.cpp - the word-level profiles, the vector block matching
// and the word-level shear give exactly what the plain pixel-by-pixel
// reading gives, on random pages of many shapes.  Rows are exact-size
// allocations, so a read past a row's last byte shows under the sanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "skew/bit_window.h"
#include "skew/skew.h"
#include "skew_pages.h"
#include "skew_reference.h"

namespace {

using skewtest::TightPage;

// The plain readings are slow without optimisation (the sanitizer builds):
// there the whole-detector comparisons run on a few of their cases only.
#if defined(__OPTIMIZE__)
constexpr bool kEveryCase = true;
#else
// Without optimisation the bilevel comparison stops after its first shape and the grey one runs
// the cases marked quick. The random loops get shorter too: 2 windows instead of 8 for the blank
// counts, 1 instead of 4 for the curves, and 12 places instead of 120 for window placement.
constexpr bool kEveryCase = false;
#endif

struct Shape {
    int32_t width, height;
};

// Page widths around byte and word boundaries, and sizes below a window.
constexpr Shape kShapes[] = {{1, 1},     {7, 9},     {64, 70},   {65, 63},  {129, 200},
                             {401, 403}, {457, 390}, {513, 450}, {999, 777}};

// Each comparison runs with every version of the inner loops.
class FastPaths : public ::testing::TestWithParam<zs::SkewKernels> {
protected:
    // The choice of kernel is state outside the calls, which take no kernel argument. TearDown
    // puts Best back, and gtest runs it after a failed ASSERT as well, so one test's choice does
    // not leak into the next.
    void SetUp() override { zs::UseSkewKernels(GetParam()); }
    void TearDown() override { zs::UseSkewKernels(zs::SkewKernels::Best); }
};

// The remainder by 3 picks the kind of page, so three consecutive seeds give noise, clutter and
// turned text once each. Noise gets a density argument of 5 to 44, and text is rotated by -3 to 3
// degrees: seed 8 leaves 2 by 3 and 1 by 7, which is text rotated by -2.
zstest::Page RandomPage(const Shape& s, uint32_t seed) {
    switch (seed % 3) {
        case 0:
            return skewtest::NoisePage(s.width, s.height, 5 + static_cast<int32_t>(seed % 40),
                                       seed);
        case 1:
            return skewtest::ClutterPage(s.width, s.height, seed);
        default:
            return skewtest::TextPage(s.width, s.height, seed)
                .Rotated(static_cast<double>(seed % 7) - 3.0);
    }
}

// Draws a half-open window that lies inside the page, with each side 1 to 400 long. Both n - len +
// 1 and the smaller of n and 400 are at least 1 for a page that is not empty, so no remainder is
// taken by zero; a side of 1 gives the span 0 to 1. About one span in four is moved to the far
// edge, where a read past an exact-size row would show.
zs::Rect RandomWindow(std::mt19937& rng, int32_t w, int32_t h) {
    auto span = [&](int32_t n, int32_t* a, int32_t* b) {
        const int32_t len =
            1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(std::min(n, 400)));
        *a = static_cast<int32_t>(rng() % static_cast<uint32_t>(n - len + 1));
        *b = *a + len;
        if (rng() % 4 == 0) {  // flush with the far edge of the page
            *b = n;
            *a = n - len;
        }
    };
    zs::Rect r;
    span(w, &r.left, &r.right);
    span(h, &r.top, &r.bottom);
    return r;
}

TEST_P(FastPaths, ShearedProfilesCountLikeThePixels) {
    std::mt19937 rng(7);
    uint32_t seed = 0;
    for (const Shape& s : kShapes) {
        for (int32_t rep = 0; rep < 3; ++rep) {
            const zstest::Page page = RandomPage(s, ++seed);
            const TightPage tight(page);
            for (int32_t t = 0; t < 12; ++t) {
                const zs::Rect w = RandomWindow(rng, s.width, s.height);
                for (int32_t col = 0; col < 2; ++col) {
                    // A column profile has one entry for each column of the window and a row
                    // profile one for each row, so the length of the result depends on the
                    // direction.
                    const int32_t n = col ? w.Width() : w.Height();
                    // The shift stays below the number of entries, 29 at most. With 10 entries
                    // maxShift is 9, and the draw below gives -9 to 9; with a single entry the
                    // shift is 0.
                    const int32_t maxShift = std::min(29, n - 1);
                    const int32_t a = maxShift <= 0
                                          ? 0
                                          : static_cast<int32_t>(
                                                rng() % static_cast<uint32_t>(2 * maxShift + 1)) -
                                                maxShift;
                    // No count of pixels can be -7. If one version writes an entry that the other
                    // leaves alone, the marker makes the vectors differ, so the comparison also
                    // covers which entries are written.
                    std::vector<int32_t> fast(static_cast<size_t>(n), -7),
                        plain(static_cast<size_t>(n), -7);
                    if (col) {
                        ASSERT_EQ(zs::ShearedColumnProfile(tight.crows(), w, a, fast.data()), 0);
                        skewref::ShearedColumnProfile(tight.crows(), w, a, plain.data());
                    } else {
                        ASSERT_EQ(zs::ShearedRowProfile(tight.crows(), w, a, fast.data()), 0);
                        skewref::ShearedRowProfile(tight.crows(), w, a, plain.data());
                    }
                    ASSERT_EQ(fast, plain)
                        << "page " << s.width << "x" << s.height << " window [" << w.left << ","
                        << w.top << "," << w.right << "," << w.bottom << ") shift " << a
                        << (col ? " columns" : " rows");
                }
            }
        }
    }
}

TEST_P(FastPaths, EveryStaircaseCountsLikeThePixels) {
    // Every trial shift on windows of every width up to 64 and around 400,
    // steep staircases (more steps than columns) included.
    const zstest::Page page = skewtest::NoisePage(470, 120, 45, 3);
    const TightPage tight(page);
    std::vector<int32_t> widths;
    for (int32_t w = 1; w <= 64; ++w) widths.push_back(w);
    for (int32_t w = 390; w <= 400; ++w) widths.push_back(w);
    for (int32_t w : widths) {
        // Each window ends at the last column of the page. As 470 is 58 * 8 + 6, that column lies
        // inside the last byte of an exact-size row, and growing the width moves the left edge
        // through every bit position. The 60 rows leave 30 above and 30 below, more than the
        // largest shift of 29.
        const zs::Rect win{470 - w, 30, 470, 90};
        for (int32_t a = -29; a <= 29; ++a) {
            std::vector<int32_t> fast(60, -7), plain(60, -7);
            ASSERT_EQ(zs::ShearedRowProfile(tight.crows(), win, a, fast.data()), 0);
            skewref::ShearedRowProfile(tight.crows(), win, a, plain.data());
            ASSERT_EQ(fast, plain) << "width " << w << " shift " << a;
        }
    }
}

TEST_P(FastPaths, WindowInkTestCountsLikeThePixels) {
    // The density test reads the page itself: windows of every byte span
    // (one byte, under nine, the 33 to 64 of the 32-byte look, beyond),
    // at every bit offset, against thresholds around the true count.
    std::mt19937 rng(23);
    // The first seed used is 61, so the three rounds of a shape draw clutter, text and noise in
    // turn; the round with lone pixels replaces the text page.
    uint32_t seed = 60;
    for (const Shape& s : {Shape{530, 420}, Shape{999, 300}}) {
        for (int32_t rep = 0; rep < 3; ++rep) {
            zstest::Page page = RandomPage(s, ++seed);
            if (rep == 1) {  // a few lone pixels: the blank look must not miss one
                page = zstest::Page(s.width, s.height);
                for (int32_t i = 0; i < 60; ++i) {
                    const int32_t x = static_cast<int32_t>(rng() % static_cast<uint32_t>(s.width));
                    const int32_t y = static_cast<int32_t>(rng() % static_cast<uint32_t>(s.height));
                    page.FillRect({x, y, x + 1, y + 1});
                }
            }
            const TightPage tight(page);
            for (int32_t t = 0; t < 60; ++t) {
                zs::Rect w = RandomWindow(rng, s.width, s.height);
                if (t < 20) {  // spans of 33 .. 64 bytes, the window's last rows at the page's end
                    // The length is 257 to 512 pixels, and 257 pixels need at least 33 bytes. Both
                    // pages are wider than 512, so the remainder below is never taken by zero. Odd
                    // rounds end at the right edge of the page, and the left side is then set
                    // again from the right one so that the length holds.
                    const int32_t len = 257 + static_cast<int32_t>(rng() % 256);
                    w.left = static_cast<int32_t>(rng() % static_cast<uint32_t>(s.width - len));
                    w.right = t % 2 ? s.width : w.left + len;
                    w.left = w.right - len;
                }
                // The leftmost pixel of a byte is its highest bit: x = 10 is read from byte 1,
                // shifted down by 5.
                int64_t ink = 0;
                for (int32_t y = w.top; y < w.bottom; ++y)
                    for (int32_t x = w.left; x < w.right; ++x)
                        ink += (tight.rows[static_cast<size_t>(y)][static_cast<size_t>(x / 8)] >>
                                (7 - x % 8)) &
                               1;
                // The answer has to change exactly between ink and ink + 1. On a window without
                // ink, ink - 1 is -1, and a negative threshold must count as reached.
                for (const int64_t needed : {int64_t{0}, int64_t{1}, ink - 1, ink, ink + 1})
                    EXPECT_EQ(zs::WindowInkAtLeast(tight.crows(), w, needed), ink >= needed)
                        << "window [" << w.left << "," << w.top << "," << w.right << "," << w.bottom
                        << ") needs " << needed << " has " << ink;
            }
        }
    }
}

TEST_P(FastPaths, BlankCountsOfEveryShearMatchThePixelReading) {
    // Every trial shift, rows and columns, over the judged entries and over
    // every entry a shear reaches, on windows of many widths and heights
    // (steep staircases, runs longer than 255 columns, sides around 32).
    std::mt19937 rng(17);
    uint32_t seed = 40;
    const Shape pages[] = {{457, 431}, {300, 420}, {999, 777}};
    for (const Shape& s : pages) {
        for (int32_t rep = 0; rep < 3; ++rep) {
            zstest::Page page = RandomPage(s, ++seed);
            // Solid rows: more ink in one run than a byte holds.
            if (rep == 2) page.FillRect({0, s.height / 3, s.width, s.height / 3 + 45});
            const TightPage tight(page);
            for (int32_t t = 0; t < (kEveryCase ? 8 : 2); ++t) {
                zs::Rect w = RandomWindow(rng, s.width, s.height);
                // The first two rounds use fixed windows, and they are the only ones left without
                // optimisation. This one is up to 400 on a side in the bottom right corner: on the
                // page of 300 by 420 it covers the full width from row 20 down. The next is 20
                // wide and 97 high, for the narrow case. The random window is drawn in any case,
                // so the later rounds do not depend on these two.
                if (t == 0)
                    w = zs::Rect{std::max(0, s.width - 400), std::max(0, s.height - 400), s.width,
                                 s.height};
                if (t == 1) w = zs::Rect{3, 5, 3 + 20, 5 + 97};
                for (int32_t col = 0; col < 2; ++col) {
                    const int32_t n = col ? w.Width() : w.Height();
                    for (int32_t a = -29; a <= 29; ++a) {
                        const int32_t m = std::abs(a);
                        // A shift as large as the side leaves no entry that the shear reaches in
                        // full. In the window 20 wide this skips column shifts of 20 to 29 either
                        // way.
                        if (m >= n) continue;
                        std::vector<int32_t> plain(static_cast<size_t>(n), 0);
                        if (col)
                            skewref::ShearedColumnProfile(tight.crows(), w, a, plain.data());
                        else
                            skewref::ShearedRowProfile(tight.crows(), w, a, plain.data());
                        // A positive shift reaches the entries from 0 on, a negative one those
                        // from m on, and n - m entries in both cases. With 400 entries a shift of
                        // 29 gives 0 to 370, and -29 gives 29 to 399.
                        const int32_t s0 = a > 0 ? 0 : m;
                        // The judged entries, then all the shear reaches.
                        const int32_t ranges[2][2] = {{30, n - 60}, {s0, n - m}};
                        // Each pair is a first entry and a count, not a first and an end. With 400
                        // entries the judged range is 30 to 369, which lies inside the reach of
                        // every shift up to 29.
                        for (const auto& r : ranges) {
                            // Sides of 60 or less have no judged entries and are compared over the
                            // full reach only: a side of 20 would give a count of -40.
                            if (r[1] <= 0 || r[0] < s0) continue;
                            EXPECT_EQ(zs::ShearedBlankCount(tight.crows(), w, !col, a, r[0], r[1]),
                                      skewref::BlankInside(plain.data() + r[0], r[1]))
                                << "window [" << w.left << "," << w.top << "," << w.right << ","
                                << w.bottom << ") shift " << a << (col ? " columns" : " rows")
                                << " from " << r[0];
                        }
                    }
                }
            }
        }
    }
}

TEST_P(FastPaths, WindowEstimatesMatchThePixelReading) {
    std::mt19937 rng(11);
    uint32_t seed = 100;
    int32_t decided = 0;
    for (const Shape& s : kShapes) {
        for (int32_t rep = 0; rep < 3; ++rep) {
            const zstest::Page page = RandomPage(s, ++seed);
            const TightPage tight(page);
            for (int32_t t = 0; t < 6; ++t) {
                const zs::Rect w = RandomWindow(rng, s.width, s.height);
                // The four modes are the two flags in every combination: bit 0 is density and bit
                // 1 is horizontal, so mode 2 is horizontal without the density test.
                for (int32_t mode = 0; mode < 4; ++mode) {
                    const bool density = mode & 1, horizontal = mode & 2;
                    // Both results start from the same unlikely value, so when a window is refused
                    // the two versions must also agree on whether the output is written.
                    int32_t fastOut = -12345, plainOut = -12345;
                    const int32_t fast =
                        zs::EstimateWindowSkew(tight.crows(), density, horizontal, w, &fastOut);
                    const int32_t plain = skewref::EstimateWindowSkew(tight.crows(), density,
                                                                      horizontal, w, &plainOut);
                    ASSERT_EQ(fast, plain);
                    ASSERT_EQ(fastOut, plainOut);
                    // Counts windows that were measured and gave a shift other than zero.
                    // Agreement on refusals or on straight windows alone would prove little, hence
                    // the minimum after the loops.
                    decided += fast == 0 && fastOut != 0;
                }
            }
        }
    }
    EXPECT_GT(decided, 10);  // the comparison saw real shears, not only refusals
}

TEST_P(FastPaths, BilevelDetectorMatchesThePixelReading) {
    const Shape shapes[] = {{641, 655}, {380, 1200}, {1300, 350}, {900, 1100}};
    uint32_t base = 300;  // a multiple of 3: seed base + kind draws page kind `kind`
    for (const Shape& s : shapes) {
        base += 3;
        // The loop variable refers to the array element itself, so comparing addresses tells the
        // first shape from the others.
        if (!kEveryCase && &s != &shapes[0]) break;
        for (uint32_t kind = 0; kind < 3; ++kind) {
            const zstest::Page page = RandomPage(s, base + kind);
            const TightPage tight(page);
            double angle = -99.0;
            ASSERT_EQ(zs::DetectSkewBilevel(s.width, s.height, tight.crows(), &angle), 0);
            // The angles are compared exactly, not within a tolerance, so even a change in the
            // order of the floating-point sums can fail here.
            EXPECT_EQ(angle, skewref::DetectSkewBilevel(s.width, s.height, tight.crows()))
                << s.width << "x" << s.height << " kind " << kind;
        }
    }
}

// One progress call. The defaulted comparison lets whole vectors be compared, which checks the
// order and number of the calls as well as their values.
struct Call {
    int32_t stage, value, user;
    bool operator==(const Call&) const = default;
};
// The callback receives three integers and no pointer, so the list it fills has to be reached
// through a global. Record uses it without a check: it must point to a list before a detector runs
// with this callback.
std::vector<Call>* gCalls = nullptr;
void Record(int32_t stage, int32_t value, int32_t user) { gCalls->push_back({stage, value, user}); }

TEST_P(FastPaths, GreyDetectorMatchesThePixelReading) {
    // Sides above, between 300 and 399, and below 300 pixels, each at one or
    // two depths.  Text pages (mostly found), and clutter on the one-window
    // pages (often not).
    struct Case {
        Shape shape;
        int32_t depth;
        bool quick;  // also run without optimisation
    };
    const Case cases[] = {{{620, 700}, 8, false},  {{620, 700}, 24, false}, {{350, 380}, 8, false},
                          {{350, 380}, 1, false},  {{399, 300}, 24, true},  {{250, 720}, 8, true},
                          {{250, 720}, 24, false}, {{640, 260}, 1, true},   {{180, 150}, 8, true}};
    uint32_t seed = 500;
    int32_t found = 0, ran = 0;
    for (const Case& c : cases) {
        // The seed moves on before a case can be skipped, so a case gets the same page in short
        // and full runs.
        ++seed;
        if (!kEveryCase && !c.quick) continue;
        ++ran;
        {
            const Shape& s = c.shape;
            const int32_t depth = c.depth;
            const bool oneWindow = s.width < 300 || s.height < 300;
            const zstest::Page page =
                oneWindow && seed % 2
                    ? skewtest::ClutterPage(s.width, s.height, seed)
                    : skewtest::SkewedTextPage(s.width, s.height, 2.0 - seed % 5, seed);
            const skewtest::DeepImage deep(page, depth);
            const TightPage tight(page);
            const uint8_t* const* rows = depth == 1 ? tight.crows() : deep.rows();
            std::vector<Call> fastCalls, plainCalls;
            SkewParams fast = skewtest::SkewRecord(s.width, s.height, depth, rows);
            // The copy gives both detectors the same record, including the angle it starts with,
            // so the angles can be compared after a refusal too.
            SkewParams plain = fast;
            fast.progress = plain.progress = Record;
            fast.userData = plain.userData = 77;
            gCalls = &fastCalls;
            const int32_t rf = zs::DetectSkewGrey(&fast);
            gCalls = &plainCalls;
            const int32_t rp = skewref::DetectSkewGrey(&plain);
            gCalls = nullptr;
            EXPECT_EQ(rf, rp) << s.width << "x" << s.height << " depth " << depth;
            EXPECT_EQ(fast.angle, plain.angle) << s.width << "x" << s.height << " depth " << depth;
            EXPECT_EQ(fastCalls, plainCalls);
            found += rf == 0;
        }
    }
    // At least half of the cases that ran must have found an angle: 5 of 9 in a full run, 2 of 4
    // in a short one.
    EXPECT_GE(2 * found, ran);  // most comparisons went all the way to an angle
}

TEST_P(FastPaths, DifferenceCurvesMatchThePixelReading) {
    // Every offset of both curves, and the sharpening sums at 120, 100 and
    // 80 pixels in both directions, on placed windows (blocks of 100 x 100)
    // and on the clipped blocks of pages smaller than a window, at every
    // depth.  Grey values of every level, not only paper and ink.
    struct Case {
        Shape shape;
        int32_t depth;
    };
    const Case cases[] = {{{700, 640}, 8},  {{700, 640}, 24}, {{520, 460}, 1}, {{299, 720}, 8},
                          {{720, 260}, 24}, {{333, 305}, 8},  {{1100, 250}, 8}};
    std::mt19937 rng(31);
    for (const Case& c : cases) {
        const Shape& s = c.shape;
        // The sum of width and depth serves as the seed and so picks the kind of page: 700 + 8
        // gives 708, a multiple of 3 and therefore noise, while 520 + 1 gives text.
        zstest::Page page = RandomPage(s, static_cast<uint32_t>(s.width + c.depth));
        skewtest::DeepImage deep(page, c.depth == 1 ? 8 : c.depth);
        // Random levels over the rendering.
        std::vector<std::vector<uint8_t>> levels;
        std::vector<const uint8_t*> ptrs;
        if (c.depth != 1) {
            const int32_t bytes = s.width * (c.depth / 8);
            for (int32_t y = 0; y < s.height; ++y) {
                // Each row is copied into a vector of its exact size, 2100 bytes for 700 colour
                // pixels, so a read past the end shows. About one byte in three then gets a random
                // level, separately for each channel. The pointers in ptrs lead into these
                // vectors, which must outlive the calls.
                levels.emplace_back(deep.rows()[y], deep.rows()[y] + bytes);
                for (uint8_t& v : levels.back())
                    if (rng() % 3 == 0) v = static_cast<uint8_t>(rng());
            }
            for (const auto& r : levels) ptrs.push_back(r.data());
        }
        const TightPage tight(page);
        const uint8_t* const* rows = c.depth == 1 ? tight.crows() : ptrs.data();
        const zs::MatchPage mp{s.width, s.height, c.depth, rows};
        const bool small = s.width < 300 || s.height < 300;
        // On a page with a side below 300 the box is the whole page, so a second round would only
        // repeat the first.
        for (int32_t t = 0; t < (small ? 1 : (kEveryCase ? 4 : 1)); ++t) {
            zs::Rect box{0, 0, s.width, s.height};
            if (!small) {  // as the detector places them (before the page on short sides)
                const auto origin = [&](int32_t side) {
                    // The cast makes the product signed. Without it a side below 400 would give a
                    // negative factor in unsigned arithmetic and wrap. A side of 700 gives 50 to
                    // 350, while 305 gives -45 to 50, so a box can begin before the page or end
                    // beyond it.
                    return static_cast<int32_t>(static_cast<int64_t>(rng() % 32768) * (side - 400) /
                                                32767) +
                           50;
                };
                box.left = origin(s.width);
                box.top = origin(s.height);
                box.right = box.left + 300;
                box.bottom = box.top + 300;
            }
            zs::SkewWindow w{};
            w.box = box;
            ASSERT_EQ(zs::AnalyseWindow(mp, &w), 0);
            double a[zs::kMatchOffsets], b[zs::kMatchOffsets];
            skewref::MatchCurves(s.width, s.height, c.depth, rows, box, a, b);
            for (int32_t k = 0; k < zs::kMatchOffsets; ++k) {
                ASSERT_EQ(w.a.d[k], a[k]) << "curve A offset " << k << " depth " << c.depth;
                ASSERT_EQ(w.b.d[k], b[k]) << "curve B offset " << k << " depth " << c.depth;
            }
            for (int32_t choice : {0, 1}) {
                // The direction is set by hand, so both are sharpened whatever the curves would
                // have decided.
                w.choice = choice;
                // Both sums start at zero and grow over the three distances, so the comparison
                // after the loop covers the accumulated result. They are declared inside the loop
                // over choice so that the second direction starts afresh.
                double fast[zs::kMatchOffsets] = {}, plain[zs::kMatchOffsets] = {};
                for (int32_t distance : {120, 100, 80}) {
                    ASSERT_EQ(zs::AddRefinedCurve(mp, w, distance, fast), 0);
                    skewref::AddRefinedCurve(s.width, s.height, c.depth, rows, box, choice,
                                             distance, plain);
                }
                for (int32_t k = 0; k < zs::kMatchOffsets; ++k)
                    ASSERT_EQ(fast[k], plain[k])
                        << "sharpened, choice " << choice << " offset " << k;
            }
        }
    }
}

TEST_P(FastPaths, WindowPlacementTestDecidesAsTheFullAnalysis) {
    // The placement test stops matching once its answer is certain: it must
    // accept and refuse exactly the windows the full curves would, and an
    // accepted window must carry the full curves.  Pages where most places
    // fail on their minima (noise), where some pass (text), and blank.
    struct Case {
        zstest::Page page;
        int32_t depth;
    };
    std::vector<Case> cases;
    cases.push_back({skewtest::NoisePage(900, 800, 30, 5), 8});
    cases.push_back({skewtest::SkewedTextPage(900, 800, 1.5, 6), 8});
    cases.push_back({skewtest::ClutterPage(900, 800, 7), 24});
    cases.push_back({skewtest::SkewedTextPage(700, 650, -2.0, 8), 1});
    cases.push_back({zstest::Page(700, 650), 8});
    std::mt19937 rng(29);
    int32_t accepted = 0, refused = 0;
    for (const Case& c : cases) {
        const skewtest::DeepImage deep(c.page, c.depth == 1 ? 8 : c.depth);
        const TightPage tight(c.page);
        const zs::MatchPage mp{c.page.width(), c.page.height(), c.depth,
                               c.depth == 1 ? tight.crows() : deep.rows()};
        for (int32_t t = 0; t < (kEveryCase ? 120 : 12); ++t) {
            // The offset is 0 to width - 400, which puts the box between 50 and width - 50; on the
            // page 900 wide it starts at 550 at the latest and ends at 850. The vertical draw
            // works the same way.
            const int32_t x0 =
                50 + static_cast<int32_t>(rng() % static_cast<uint32_t>(mp.width - 399));
            const int32_t y0 =
                50 + static_cast<int32_t>(rng() % static_cast<uint32_t>(mp.height - 399));
            zs::SkewWindow full{}, quick{};
            full.box = quick.box = zs::Rect{x0, y0, x0 + 300, y0 + 300};
            ASSERT_EQ(zs::AnalyseWindow(mp, &full), 0);
            // A curve counts as usable with a mean swing above 0.5 and 2 to 10 minima. This
            // repeats the rule TryWindow is held to, so a change to its limits has to be made here
            // as well.
            const auto usable = [](const zs::MatchCurve& m) {
                return m.meanSwing > 0.5 && m.minimaCount > 1 && m.minimaCount <= 10;
            };
            int32_t choice = -1;
            // Choice 1 stands for curve A and 0 for curve B. A wins if B is unusable or if A has
            // the strictly larger total variation, so a tie goes to B; -1 means that neither can
            // be used.
            if (usable(full.a))
                choice = !usable(full.b) || zs::TotalVariation(full.a) > zs::TotalVariation(full.b);
            else if (usable(full.b))
                choice = 0;
            const int32_t r = zs::TryWindow(mp, &quick);
            // TryWindow must return 1 for a refused place and 0 for an accepted one, so another
            // code, such as one for a failure, also stops the test.
            ASSERT_EQ(r, choice < 0 ? 1 : 0) << "box " << x0 << "," << y0;
            if (r != 0) {
                ++refused;
                continue;
            }
            ++accepted;
            EXPECT_EQ(quick.choice, choice);
            // Comparing the bytes covers the whole curve, the swing and the count of minima along
            // with the values at each offset.
            EXPECT_EQ(std::memcmp(&quick.a, &full.a, sizeof full.a), 0);
            EXPECT_EQ(std::memcmp(&quick.b, &full.b, sizeof full.b), 0);
        }
    }
    // Both outcomes must occur, or the loop would have checked only one side of the decision.
    EXPECT_GT(accepted, 0);
    EXPECT_GT(refused, 0);
}

TEST_P(FastPaths, ShearMatchesThePixelReading) {
    const Shape shapes[] = {{1, 1}, {8, 3}, {63, 64}, {100, 50}, {130, 400}, {517, 260}, {64, 900}};
    std::mt19937 rng(5);
    uint32_t seed = 700;
    for (const Shape& s : shapes) {
        for (int32_t t = 0; t < 8; ++t) {
            const zstest::Page page = RandomPage(s, ++seed);
            // Small, moderate and extreme shifts, either sign; some give row
            // offsets far beyond the width.
            int32_t shift = 0;
            // Since the sign follows the parity of t, each kind of shift keeps its own: small ones
            // and the full height are positive, the random ones up to the height and the half
            // height negative.
            switch (t % 4) {
                case 0:
                    shift = 1 + static_cast<int32_t>(rng() % 3);
                    break;
                case 1:
                    shift = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(s.height));
                    break;
                case 2:
                    shift = s.height;
                    break;
                default:
                    // Half of a height of 1 is 0, and AdjustSkew refuses a shift of 0, so at least
                    // 1 is used.
                    shift = std::max(1, s.height / 2);
                    break;
            }
            // On very low pages the small shift can exceed the height, for instance 3 on a page of
            // one row, and AdjustSkew would refuse it instead of moving pixels.
            shift = std::min(shift, s.height);
            if (t & 1) shift = -shift;
            // The shear works in place, so each version needs its own copy of the page. The rows
            // are compared as whole bytes, which includes the unused bits after the last column.
            TightPage fast(page), plain(page);
            ShearParams p{s.width, s.height, fast.ptrs.data(), shift};
            ASSERT_EQ(AdjustSkew(&p), ZEFSEG_OK);
            ASSERT_EQ(skewref::AdjustSkew(s.width, s.height, plain.ptrs.data(), shift), 0);
            ASSERT_EQ(fast.rows, plain.rows) << s.width << "x" << s.height << " shift " << shift;
        }
    }
}

// Runs each test above once for each kernel and puts the kernel's name in the test name. gtest
// needs these names to be unique, so another kernel in the list needs its own case: the default
// would call it Portable a second time.
INSTANTIATE_TEST_SUITE_P(EveryKernel, FastPaths,
                         ::testing::Values(zs::SkewKernels::Best, zs::SkewKernels::Sse2,
                                           zs::SkewKernels::Portable),
                         [](const ::testing::TestParamInfo<zs::SkewKernels>& info) {
                             switch (info.param) {
                                 case zs::SkewKernels::Best:
                                     return std::string("Best");
                                 case zs::SkewKernels::Sse2:
                                     return std::string("Sse2");
                                 default:
                                     return std::string("Portable");
                             }
                         });

}  // namespace
