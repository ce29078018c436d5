// Detection of ruling lines: single rules, grids, broken and dashed rules,
// rules in the strip shared by two bands, skewed grids, and the areas the
// detector must refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "frameline_fixtures.h"

namespace {

using zs::LineSegment;
using zs::frameline::kHorizontal;
using zs::frameline::kVertical;

// Angles in the detector are in radians, so a tolerance of 0.2 degrees is written 0.2 * kDegree.
constexpr double kDegree = 3.1415926535 / 180.0;

// The horizontal finder alone, its candidates kept for inspection.
struct HorizontalFinder {
    zs::RasterImage image;
    zs::frameline::LineFinder f;
    // Runs the finder over the whole page when constructed, so a test can read bands, candidates
    // and segments at once. The image is kept beside the finder that was handed its address.
    explicit HorizontalFinder(const zstest::Page& page) {
        flt::CopyToImage(page, &image);
        f.direction = kHorizontal;
        // The 30 and the 14 agree with the limits the Link tests measure: a lone chain needs 31
        // scan lines, and an empty gap may span 14.
        f.config = zs::frameline::FinderConfig{30, 0, 0, 14, 1, 0, 0, 15};
        // The area is given by its last column and row, not by one past them.
        f.Run(&image, 0, 0, page.width() - 1, page.height() - 1);
    }
};

TEST(Detect, FindsSingleRulesOfThicknessOneToFour) {
    for (int32_t t = 1; t <= 4; ++t) {
        zstest::Page page(1200, 900);
        page.HRule(100, 1100, 300, t);
        // The vertical rule starts 100 rows below the horizontal one, so they do not meet and both
        // ends of each can be checked exactly.
        page.VRule(600, 400, 850, t);
        flt::Detection d;
        flt::DetectAll(page, &d);
        SCOPED_TRACE(::testing::Message() << "thickness " << t);
        ASSERT_EQ(0, d.status);
        ASSERT_EQ(1, d.H().count);
        ASSERT_EQ(1, d.V().count);
        const LineSegment& h = d.H()[0];
        EXPECT_EQ(100, h.x1);
        // The drawing helper takes an end one past the rule, while a segment stores its last
        // pixel, hence 1099 for 1100.
        EXPECT_EQ(1099, h.x2);
        // The middle row is rounded up the page: a rule of 4 on rows 300 to 303 gives 301, and one
        // of 2 gives 300.
        EXPECT_EQ(300 + (t - 1) / 2, h.y1);
        EXPECT_EQ(h.y1, h.y2);
        EXPECT_NEAR(t, h.thickness, 0.1);
        EXPECT_GT(h.score, 0.8);
        EXPECT_EQ(0, h.offSkew);
        const LineSegment& v = d.V()[0];
        EXPECT_EQ(400, v.y1);
        EXPECT_EQ(849, v.y2);
        EXPECT_EQ(600 + (t - 1) / 2, v.x1);
        // An upright line has the angle -90 degrees, not +90.
        EXPECT_NEAR(-1.57079632675, v.angle, 1e-9);
        EXPECT_NEAR(t, v.thickness, 0.1);
    }
}

TEST(Detect, FindsEveryLineOfATableGrid) {
    zstest::Page page(1300, 1000);
    // The rules run to 1202 and 902 so that they cover the full thickness of the last crossing
    // line, which starts at 1200 or 900.
    for (int32_t i = 0; i < 6; ++i) page.HRule(100, 1202, 100 + 160 * i, 2);
    for (int32_t j = 0; j < 5; ++j) page.VRule(100 + 275 * j, 100, 902, 2);
    flt::Detection d;
    flt::DetectAll(page, &d);
    ASSERT_EQ(0, d.status);
    ASSERT_EQ(6, d.H().count);
    ASSERT_EQ(5, d.V().count);
    // A line ends where it meets the outer line of the other direction: a
    // column through a vertical rule is one long run, no piece of a
    // horizontal line.
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(100 + 160 * i, d.H()[i].y1);  // sorted down the page
        // A tolerance of one pixel lets the line begin at 100, 101 or 102, inside or just behind
        // the 2-pixel outer rule.
        EXPECT_NEAR(101, d.H()[i].x1, 1);
        EXPECT_NEAR(1200, d.H()[i].x2, 1);
    }
    for (int32_t j = 0; j < 5; ++j) {
        EXPECT_EQ(100 + 275 * j, d.V()[j].x1);  // sorted across
        EXPECT_NEAR(101, d.V()[j].y1, 1);
        EXPECT_NEAR(900, d.V()[j].y2, 1);
    }
    EXPECT_NEAR(0.0, d.detector.pageSkew, 1e-12);
}

// Turns a grid both ways, so that the sign of the skew is tested as well as its size.
TEST(Detect, SkewedGridIsFoundWithItsSkew) {
    for (double degrees : {2.0, -2.0}) {
        zstest::Page grid(1400, 1100);
        for (int32_t i = 0; i < 5; ++i) grid.HRule(150, 1250, 150 + 190 * i, 2);
        for (int32_t j = 0; j < 5; ++j) grid.VRule(150 + 275 * j, 150, 912, 2);
        const zstest::Page page = grid.Rotated(degrees);
        flt::Detection d;
        flt::DetectAll(page, &d);
        SCOPED_TRACE(::testing::Message() << degrees << " degrees");
        ASSERT_EQ(0, d.status);
        EXPECT_EQ(5, d.H().count);
        EXPECT_EQ(5, d.V().count);
        EXPECT_NEAR(degrees * kDegree, d.detector.pageSkew, 0.2 * kDegree);
        for (const LineSegment& s : d.H()) {
            EXPECT_NEAR(degrees * kDegree, s.angle, 0.3 * kDegree);
            EXPECT_GT(s.x2 - s.x1, 1000);
        }
        for (const LineSegment& s : d.V()) {
            // A vertical line's angle is the page skew less 90 degrees, so on a page turned by 2
            // degrees it is near -88.
            EXPECT_NEAR(degrees * kDegree - 1.57079632675, s.angle, 0.3 * kDegree);
            EXPECT_GT(s.y2 - s.y1, 700);
        }
    }
}

TEST(Detect, RuleInTheStripSharedByTwoBandsIsFoundOnce) {
    // Bands of the horizontal finder cover rows 0..420 and 400..820.
    for (int32_t y : {401, 405, 410, 415, 419}) {
        zstest::Page page(900, 800);
        page.HRule(100, 800, y, 1);
        HorizontalFinder hf(page);
        SCOPED_TRACE(::testing::Message() << "row " << y);
        ASSERT_EQ(2, hf.f.bands.count);
        ASSERT_EQ(1, hf.f.segments.count);
        EXPECT_EQ(y, hf.f.segments[0].y1);
        EXPECT_EQ(100, hf.f.segments[0].x1);
        EXPECT_EQ(799, hf.f.segments[0].x2);
    }
}

// Looks at the step before the merge: both bands keep the rule as a candidate, and the segments
// then hold it once.
TEST(Detect, RuleTenPixelsIntoTheSharedStripIsKeptByBothBandsAndMerged) {
    zstest::Page page(900, 800);
    page.HRule(100, 800, 410, 1);
    HorizontalFinder hf(page);
    int32_t copies = 0;
    for (const auto& c : hf.f.candidates)
        if (c.vEnd - c.vStart > 600) ++copies;
    EXPECT_EQ(2, copies);
    ASSERT_EQ(1, hf.f.segments.count);
    EXPECT_EQ(410, hf.f.segments[0].y1);
}

// Candidates longer than a few pixels.
int32_t LongCandidates(const zs::frameline::LineFinder& f) {
    int32_t n = 0;
    // The pieces in the Link tests are each well over 50 long, so a rule left in two counts as 2
    // and stray bits do not count.
    for (const auto& c : f.candidates)
        if (c.vEnd - c.vStart > 50) ++n;
    return n;
}

TEST(Link, CollinearPiecesAcrossAShortEmptyGapAreOneCandidate) {
    // The second piece starts at 400 + gap and the first ends at 399, so gap is the exact number
    // of blank columns. The limit lies between 14 and 15.
    struct Case {
        int32_t gap, candidates;
    } cases[] = {{1, 1}, {10, 1}, {14, 1}, {15, 2}, {20, 2}};
    for (const Case& c : cases) {
        zstest::Page page(900, 300);
        page.HRule(100, 400, 150, 2);
        page.HRule(400 + c.gap, 800, 150, 2);
        HorizontalFinder hf(page);
        EXPECT_EQ(c.candidates, LongCandidates(hf.f)) << "gap " << c.gap;
    }
}

TEST(Link, GapUnderAGlyphIsBridgedOnlyWhenAlmostCovered) {
    // A rule 2 pixels thick (rows 150..151) broken by an 8-column gap; a
    // tall blob standing right under the line's place covers some of the
    // gap's columns without sharing a row with the rule.
    struct Case {
        int32_t covered, candidates;
    } cases[] = {{7, 1}, {5, 2}};
    for (const Case& c : cases) {
        zstest::Page page(900, 300);
        page.HRule(100, 400, 150, 2);
        page.HRule(408, 800, 150, 2);
        // The blob starts at row 152, directly below the rule's last row, 151.
        page.FillRect({400, 152, 400 + c.covered, 171});
        HorizontalFinder hf(page);
        EXPECT_EQ(c.candidates, LongCandidates(hf.f)) << "covered " << c.covered;
    }
}

TEST(Link, LoneChainStandsAloneFromThirtyScanLines) {
    struct Case {
        int32_t length, candidates;
    } cases[] = {{30, 0}, {31, 1}};
    for (const Case& c : cases) {
        zstest::Page page(300, 200);
        page.HRule(100, 100 + c.length, 80, 1);
        // Every candidate is counted here, because LongCandidates would drop chains this short.
        HorizontalFinder hf(page);
        EXPECT_EQ(c.candidates, hf.f.candidates.count) << "length " << c.length;
    }
}

TEST(Select, RuleMustBeLongerThanTheMinimumLength) {
    // No characters: sizes 40 and 20, so the minimum is 45 scan lines.
    struct Case {
        int32_t length, segments;
    } cases[] = {{46, 0}, {47, 1}};
    for (const Case& c : cases) {
        zstest::Page page(300, 200);
        page.HRule(100, 100 + c.length, 80, 1);
        flt::Detection d;
        flt::DetectAll(page, &d);
        EXPECT_EQ(c.segments, d.H().count) << "length " << c.length;
    }
}

// The text test as the rule states it, one pixel at a time.
bool PlainTextAlongLine(const zs::frameline::LineFinder& f, const zs::RasterImage& im,
                        const zs::frameline::RuleCandidate& l) {
    const bool horizontal = f.direction == kHorizontal;
    // Half the width of the strip counted as lying on the line; for a thickness of 2 it is 3.5.
    const double t = l.thickness, w = (t + 5) / 2;
    const int32_t last = horizontal ? im.height - 1 : im.width - 1;
    // Tells whether scan line v has ink between lo and hi across the line. The range is cut to the
    // image, and one with lo above hi gives false, which is what happens beside a line close to
    // the page edge.
    auto ink = [&](int32_t v, int32_t lo, int32_t hi) {
        for (int32_t r = std::max(lo, 0); r <= std::min(hi, last); ++r)
            if (horizontal ? zs::PixelAt(im.rows[r], v) : zs::PixelAt(im.rows[v], r)) return true;
        return false;
    };
    int32_t empty = 0, crowded = 0;
    for (int32_t v = l.vStart; v <= l.vEnd; ++v) {
        // The centre is taken from the fitted line at each scan line, so the strips follow a
        // slanted rule.
        const int32_t c = std::min(zs::frameline::TruncToInt(zs::frameline::FitAt(l, v)), last);
        // Two strips of five pixels flank the line. For a centre of 100 and a thickness of 2, b0
        // is 93 and b1 is 88, so rows 89 to 93 are read before it and 107 to 111 after it, while
        // 96 to 103 count as on the line.
        const int32_t b0 = static_cast<int32_t>(std::max(0.0, c - t - 5));
        const int32_t b1 = static_cast<int32_t>(std::max(0.0, c - t - 10));
        const int32_t a0 = static_cast<int32_t>(std::min<double>(last, c + t + 5));
        const int32_t a1 = static_cast<int32_t>(std::min<double>(last, c + t + 10));
        const bool beside = ink(v, b1 + 1, b0) || ink(v, a0, a1 - 1);
        const bool on = ink(v, static_cast<int32_t>(std::max(0.0, c - w)),
                            static_cast<int32_t>(std::min<double>(last, c + w)));
        // A scan line with ink on the line alone, as a clean rule has, adds to neither count.
        // Blank ones and ones with ink both on and beside the line speak for text.
        empty += !beside && !on;
        crowded += beside && on;
    }
    // Over a span of 100 the sum must reach 200: 67 empty scan lines give 201, and so do 40 empty
    // with 40 crowded reach it. It is kept in whole numbers, so no rounding enters.
    return 3 * empty + 2 * crowded >= 2 * (l.vEnd - l.vStart);
}

TEST(Select, TextTestReadsTheSameInkAsAPixelWalk) {
    int32_t texts = 0, lines = 0;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        // The seed also picks a tilt from -2 to 2 degrees: seed 1 gives -1 and seed 5 gives -2.
        const zstest::Page page = flt::MakeMixedPage(1100, 900, seed * 40503u).Rotated((seed % 5) - 2.0);
        for (int32_t d : {kHorizontal, kVertical}) {
            zs::RasterImage image;
            flt::CopyToImage(page, &image);
            zs::frameline::LineFinder f;
            f.direction = d;
            f.config = zs::frameline::FinderConfig{30, 0, 0, 14, 1, 0, 0, 15};
            ASSERT_EQ(0, f.Run(&image, 0, 0, page.width() - 1, page.height() - 1));
            for (int32_t i = 0; i < f.candidates.count; ++i) {
                // The slow walk and the finder's own test must agree on every candidate, in both
                // directions.
                const bool plain = PlainTextAlongLine(f, image, f.candidates[i]);
                EXPECT_EQ(plain, f.TextAlongLine(i)) << "seed " << seed << " candidate " << i;
                (plain ? texts : lines) += 1;
            }
        }
    }
    // Both answers have to occur often enough, or a test that gave the same answer each time could
    // agree with the walk by chance.
    EXPECT_GT(texts, 20);
    EXPECT_GT(lines, 20);
}

TEST(Join, BrokenRuleIsJoinedUnlessLinesCrossTheGap) {
    // An empty 25-pixel gap is too long for linking but shorter than the
    // joining distance (40 pixels without characters); vertical lines
    // standing in the gap decide.
    struct Case {
        int32_t crossing, horizontal;
    } cases[] = {{0, 1}, {2, 1}, {3, 2}};
    for (const Case& c : cases) {
        zstest::Page page(1000, 700);
        page.HRule(100, 480, 350, 2);
        page.HRule(505, 900, 350, 2);
        // The lines stand at columns 484, 492 and 500, inside the blank columns 480 to 504, and
        // they pass row 350.
        for (int32_t i = 0; i < c.crossing; ++i) page.VRule(484 + 8 * i, 100, 600, 1);
        flt::Detection d;
        flt::DetectAll(page, &d);
        SCOPED_TRACE(::testing::Message() << c.crossing << " crossing lines");
        // Checks first that the crossing lines were found; without them the expected horizontal
        // count would mean nothing.
        EXPECT_EQ(c.crossing, d.V().count);
        ASSERT_EQ(c.horizontal, d.H().count);
        if (c.horizontal == 1) {
            EXPECT_EQ(100, d.H()[0].x1);
            EXPECT_EQ(899, d.H()[0].x2);
        }
    }
}

TEST(Join, DashedRuleIsOneLineWhenItsGapsAreShort) {
    // Dashes of 30 pixels: gaps of 8 are bridged, gaps of 60 are not (and
    // the dashes are then too short to be lines themselves).
    struct Case {
        int32_t gap, horizontal;
    } cases[] = {{8, 1}, {60, 0}};
    for (const Case& c : cases) {
        zstest::Page page(1200, 400);
        // With gaps of 8 the step is 38 and the last dash starts at 1050, so the joined line
        // should end near 1079, beyond the 1060 asked for below.
        for (int32_t x = 100; x + 30 <= 1100; x += 30 + c.gap) page.HRule(x, x + 30, 200, 2);
        flt::Detection d;
        flt::DetectAll(page, &d);
        ASSERT_EQ(c.horizontal, d.H().count) << "gap " << c.gap;
        if (c.horizontal == 1) {
            EXPECT_EQ(100, d.H()[0].x1);
            EXPECT_GT(d.H()[0].x2, 1060);
        }
    }
}

TEST(Skew, VerticalLinesVoteOnlyWhenHorizontalLinesAreFew) {
    // Level horizontal rules and vertical rules leaning by 3 degrees.
    for (int32_t rules : {3, 20}) {
        zstest::Page page(2200, 2000);
        // The rules end at column 700 and the leaning lines begin at 900, so no line crosses
        // another.
        for (int32_t i = 0; i < rules; ++i) page.HRule(100, 700, 100 + 90 * i, 1);
        for (int32_t j = 0; j < 6; ++j) {
            const int32_t x = 900 + 200 * j;
            page.Line(x, 100, x + 94, 1900, 1);  // 94 / 1800 = tan 3 degrees
        }
        flt::Detection d;
        flt::DetectAll(page, &d);
        SCOPED_TRACE(::testing::Message() << rules << " horizontal rules");
        ASSERT_EQ(rules, d.H().count);
        if (rules < 20)
            EXPECT_GT(d.detector.pageSkew, 1.0 * kDegree);
        else
            EXPECT_NEAR(0.0, d.detector.pageSkew, 1e-12);
    }
}

TEST(Skew, WithoutHorizontalLinesOnlyUprightVerticalLinesStay) {
    zstest::Page page(1600, 1400);
    page.VRule(200, 100, 1300, 2);
    // 190 across in 1200 down is 9 degrees. With no horizontal line to give a skew, the page skew
    // stays exactly 0 and this line is dropped.
    page.Line(800, 100, 800 + 190, 1300, 2);  // about 9 degrees off vertical
    flt::Detection d;
    flt::DetectAll(page, &d);
    ASSERT_EQ(0, d.status);
    EXPECT_EQ(0, d.H().count);
    EXPECT_EQ(0.0, d.detector.pageSkew);
    ASSERT_EQ(1, d.V().count);
    EXPECT_EQ(200, d.V()[0].x1);
}

TEST(Detect, BlankAreaSucceedsWithNoLines) {
    zstest::Page page(700, 500);
    flt::Detection d;
    flt::DetectAll(page, &d);
    // A blank area is a success with empty lists, unlike a refused one, which gives -1.
    EXPECT_EQ(0, d.status);
    EXPECT_EQ(0, d.H().count);
    EXPECT_EQ(0, d.V().count);
}

TEST(Detect, RefusesAreasWithoutExtentOrOffThePage) {
    zstest::Page page(700, 500);
    // Lines are drawn on the page, so a refusal cannot be mistaken for finding nothing.
    page.HRule(50, 650, 100, 2);
    page.VRule(300, 50, 450, 2);
    struct Case {
        int32_t l, t, r, b;
    } cases[] = {
        {0, 0, 0, 499},     {0, 0, 699, 0},      {300, 200, 300, 200},  // no extent
        {0, 0, 700, 499},   {0, 0, 699, 500},    {-1, 0, 699, 499},     // off the page
        {0, -5, 699, 499},  {600, 0, 100, 499},  {0, 400, 699, 100},    // inverted
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}};
    for (const Case& c : cases) {
        flt::Detection d;
        flt::Detect(page, c.l, c.t, c.r, c.b, &d);
        EXPECT_EQ(-1, d.status) << c.l << "," << c.t << "," << c.r << "," << c.b;
    }
    zs::CFrameLine detector;
    // An image that was given no pixels and a null image are both refused with -1.
    zs::RasterImage empty;
    EXPECT_EQ(-1, detector.Detect(&empty, 0, 0, 10, 10));
    EXPECT_EQ(-1, detector.Detect(nullptr, 0, 0, 10, 10));
}

TEST(Detect, SameLinesOnEveryRunAndFromEveryDetector) {
    const flt::FormPage form = flt::MakeFormPage(1200, 900, 300, 140, 3);
    zs::RasterImage image;
    flt::CopyToImage(form.page, &image);
    // Used for all three rounds, while a new detector is made in each, so six results are
    // compared. Anything carried over from an earlier run would show up as a difference.
    zs::CFrameLine reused;
    std::vector<std::vector<LineSegment>> results;
    for (int32_t i = 0; i < 3; ++i) {
        zs::CFrameLine fresh;
        for (zs::CFrameLine* d : {&reused, &fresh}) {
            ASSERT_EQ(0, d->Detect(&image, 0, 0, 1199, 899));
            std::vector<LineSegment> all(d->horizontal.segments.begin(), d->horizontal.segments.end());
            all.insert(all.end(), d->vertical.segments.begin(), d->vertical.segments.end());
            results.push_back(all);
        }
    }
    // Requires a fair number of lines, since empty results would also be equal.
    ASSERT_GT(results[0].size(), 10u);
    for (const auto& r : results) {
        ASSERT_EQ(results[0].size(), r.size());
        // Compares the bytes, so scores and angles must match to the last bit. The size check
        // above has to come first, as it keeps the comparison inside both arrays.
        EXPECT_EQ(0, std::memcmp(results[0].data(), r.data(), r.size() * sizeof(LineSegment)));
    }
}

TEST(Detect, AreaLongerThanAHundredBandsIsSearchedToItsEnd) {
    // 40 500 rows: 102 bands for the horizontal finder.
    zstest::Page page(320, 40500);
    page.HRule(20, 300, 40300, 2);
    page.HRule(20, 300, 100, 2);
    // The vertical rule crosses the horizontal one at row 40300, and both must still come out as
    // single lines.
    page.VRule(160, 39000, 40400, 2);
    flt::Detection d;
    flt::DetectAll(page, &d);
    ASSERT_EQ(0, d.status);
    // Bands start every 400 rows, as in 0 to 420 and 400 to 820, so 40500 / 400 = 101.25 is
    // rounded up to 102.
    EXPECT_EQ(102, d.detector.horizontal.bands.count);
    ASSERT_EQ(2, d.H().count);
    // Drawn second but listed first, because the segments are sorted down the page.
    EXPECT_EQ(100, d.H()[0].y1);
    EXPECT_EQ(40300, d.H()[1].y1);
    ASSERT_EQ(1, d.V().count);
    EXPECT_EQ(39000, d.V()[0].y1);
    EXPECT_EQ(40399, d.V()[0].y2);
}

}  // namespace
