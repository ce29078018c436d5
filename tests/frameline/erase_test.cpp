// Erasing ruling lines: AutoEraseLine on drawn pages and forms, the parts
// of the erasure (run lengths, ink profiles, end caps), and bad input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "frameline_fixtures.h"
#include "zefseg32.h"

namespace {

using zs::frameline::kHorizontal;
using zs::frameline::kVertical;
using zs::frameline::Point;

int32_t Erase(zstest::Page* page, int32_t l, int32_t t, int32_t r, int32_t b) {
    return AutoEraseLine(page->mutableRows(), page->width(), page->height(), 0, l, t, r, b);
}

int32_t EraseWholePage(zstest::Page* page) {
    return Erase(page, 0, 0, page->width() - 1, page->height() - 1);
}

TEST(AutoEraseLine, ErasesRulesOfThicknessOneToFour) {
    for (int32_t t = 1; t <= 4; ++t) {
        zstest::Page page(1200, 900);
        page.HRule(100, 1100, 300, t);
        page.VRule(600, 400, 850, t);
        EXPECT_EQ(ZEFSEG_OK, EraseWholePage(&page));
        EXPECT_EQ(0, page.CountInk()) << "thickness " << t;
    }
}

TEST(AutoEraseLine, ErasesRuleButKeepsTouchingGlyph) {
    // A 2-pixel rule with a stem standing on it and a blob crossing it.
    zstest::Page page(1000, 400);
    page.HRule(100, 900, 200, 2);
    const zstest::Box stem{300, 160, 304, 200};
    const zstest::Box blob{600, 185, 620, 220};
    page.FillRect(stem);
    page.FillRect(blob);
    EXPECT_EQ(ZEFSEG_OK, EraseWholePage(&page));
    EXPECT_EQ(stem.Width() * stem.Height(), page.CountInk(stem));
    EXPECT_EQ(blob.Width() * blob.Height(), page.CountInk(blob));
    // The rule under the stem stays with it; the rest of the rule is gone.
    EXPECT_EQ(8, page.CountInk({300, 200, 304, 202}));
    EXPECT_EQ(0, page.CountInk({100, 198, 298, 204}));
    EXPECT_EQ(0, page.CountInk({306, 198, 598, 204}));
    EXPECT_EQ(0, page.CountInk({622, 198, 900, 204}));
}

TEST(AutoEraseLine, ErasesTheGridOfAFormAndKeepsItsText) {
    const flt::FormPage form = flt::MakeFormPage(1700, 1400, 380, 160, 7);
    zstest::Page page = form.page;
    EXPECT_EQ(ZEFSEG_OK, EraseWholePage(&page));
    const flt::EraseFigures m = flt::Measure(form, page);
    const double cleared = 100.0 * m.freeRuleCleared / m.freeRulePixels;
    const double lost = 100.0 * m.glyphLost / m.glyphPixels;
    std::printf("form page: %.3f %% of %lld untouched rule pixels cleared, %.3f %% of %lld glyph "
                "pixels lost, %lld pixels changed outside rules and caps\n",
                cleared, static_cast<long long>(m.freeRulePixels), lost,
                static_cast<long long>(m.glyphPixels), static_cast<long long>(m.strayChanges));
    EXPECT_GE(cleared, 99.0);
    EXPECT_LE(lost, 1.0);
    // What changes outside the rules and their caps is glyph ink lying
    // along a rule, cleared with the rule's runs where the two merge into
    // one run no longer than the line may be thick: never paper, and never
    // more than a few pixels beside a rule.
    for (int32_t y = 0; y < page.height(); ++y)
        for (int32_t x = 0; x < page.width(); ++x) {
            if (form.page.Get(x, y) == page.Get(x, y) || form.rules.Get(x, y) ||
                flt::InZones(form.capZones, x, y))
                continue;
            ASSERT_TRUE(form.glyphs.Get(x, y)) << x << "," << y;
            bool nearRule = false;
            for (int32_t d = -4; d <= 4 && !nearRule; ++d)
                nearRule = form.rules.Get(x, y + d) || form.rules.Get(x + d, y);
            ASSERT_TRUE(nearRule) << x << "," << y;
        }
}

TEST(AutoEraseLine, SkewedGridIsErased) {
    for (double degrees : {2.0, -2.0}) {
        zstest::Page grid(1400, 1100);
        for (int32_t i = 0; i < 5; ++i) grid.HRule(150, 1250, 150 + 190 * i, 2);
        for (int32_t j = 0; j < 5; ++j) grid.VRule(150 + 275 * j, 150, 912, 2);
        zstest::Page page = grid.Rotated(degrees);
        const int64_t before = page.CountInk();
        EraseWholePage(&page);
        EXPECT_LT(page.CountInk(), before / 50) << degrees << " degrees";
    }
}

TEST(AutoEraseLine, WholePageGivenAsAnOrdinaryBoxIsErased) {
    zstest::Page drawn(800, 600);
    drawn.HRule(50, 750, 100, 2);
    drawn.HRule(50, 750, 500, 2);
    drawn.VRule(400, 50, 550, 2);
    zstest::Page inclusive = drawn, ordinary = drawn;
    Erase(&inclusive, 0, 0, 799, 599);
    EXPECT_EQ(ZEFSEG_OK, Erase(&ordinary, 0, 0, 800, 600));
    // Everything goes but the two 2 x 2 crossings inside the lines, which
    // are a long run for both directions.
    EXPECT_EQ(8, inclusive.CountInk());
    EXPECT_EQ(4, inclusive.CountInk({400, 100, 402, 102}));
    EXPECT_TRUE(ordinary == inclusive);
    // Only the page's own edge is taken back; further out the area is off
    // the page and nothing is erased.
    zstest::Page beyond = drawn;
    EXPECT_EQ(ZEFSEG_OK, Erase(&beyond, 0, 0, 801, 600));
    EXPECT_TRUE(beyond == drawn);
}

TEST(AutoEraseLine, AreaLimitsTheErasure) {
    zstest::Page page(1000, 800);
    page.HRule(50, 950, 100, 2);
    page.HRule(50, 950, 600, 2);
    Erase(&page, 0, 0, 999, 400);
    EXPECT_EQ(0, page.CountInk({0, 90, 1000, 110}));
    EXPECT_EQ(1800, page.CountInk({0, 590, 1000, 610}));
}

TEST(AutoEraseLine, ShortLinesStay) {
    // Vertical lines under 200 pixels and horizontal ones under 80 are
    // never erased.
    zstest::Page page(1000, 800);
    page.VRule(200, 100, 290, 2);
    page.HRule(400, 470, 500, 2);
    page.VRule(600, 100, 320, 2);
    const zstest::Page before = page;
    EraseWholePage(&page);
    EXPECT_EQ(before.CountInk({190, 90, 210, 300}), page.CountInk({190, 90, 210, 300}));
    EXPECT_EQ(before.CountInk({390, 490, 480, 510}), page.CountInk({390, 490, 480, 510}));
    EXPECT_EQ(0, page.CountInk({590, 90, 610, 330}));
}

TEST(AutoEraseLine, BadInputChangesNothing) {
    zstest::Page drawn(640, 480);
    drawn.HRule(20, 620, 100, 2);
    drawn.VRule(300, 20, 460, 2);
    struct Case {
        int32_t l, t, r, b;
    } areas[] = {{-1, 0, 639, 479}, {0, 0, 641, 479}, {0, 0, 639, 481}, {600, 0, 100, 479},
                 {0, 400, 639, 100}, {700, 500, 800, 600}, {5, 5, 5, 5},
                 {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}};
    for (const Case& a : areas) {
        zstest::Page page = drawn;
        EXPECT_EQ(ZEFSEG_OK, Erase(&page, a.l, a.t, a.r, a.b));
        EXPECT_TRUE(page == drawn) << a.l << "," << a.t << "," << a.r << "," << a.b;
    }
    zstest::Page page = drawn;
    EXPECT_EQ(ZEFSEG_OK, AutoEraseLine(nullptr, 640, 480, 0, 0, 0, 639, 479));
    for (int32_t w : {0, -1})
        EXPECT_EQ(ZEFSEG_OK, AutoEraseLine(page.mutableRows(), w, 480, 0, 0, 0, 639, 479));
    for (int32_t h : {0, -1})
        EXPECT_EQ(ZEFSEG_OK, AutoEraseLine(page.mutableRows(), 640, h, 0, 0, 0, 639, 479));
    EXPECT_TRUE(page == drawn);
}

TEST(AutoEraseLine, OneRowOrColumnAreaAtThePageBorder) {
    // Areas one pixel across along the page's edges: nothing to erase, and
    // nothing read or written off the page.
    zstest::Page drawn(96, 64);
    drawn.HRule(0, 96, 63, 1);
    drawn.VRule(95, 0, 64, 1);
    struct Case {
        int32_t l, t, r, b;
    } areas[] = {{0, 63, 95, 63}, {95, 0, 95, 63}, {95, 63, 95, 63}, {0, 0, 95, 0}};
    for (const Case& a : areas) {
        zstest::Page page = drawn;
        EXPECT_EQ(ZEFSEG_OK, Erase(&page, a.l, a.t, a.r, a.b));
    }
}

TEST(AutoEraseLine, ReservedArgumentAndRepeatedCallsGiveTheSameResult) {
    const flt::FormPage form = flt::MakeFormPage(1200, 900, 300, 140, 9);
    zstest::Page first = form.page;
    EraseWholePage(&first);
    for (int32_t reserved : {0, 1, -7, 12345}) {
        zstest::Page again = form.page;
        AutoEraseLine(again.mutableRows(), again.width(), again.height(), reserved, 0, 0, 1199, 899);
        EXPECT_TRUE(again == first) << "reserved " << reserved;
    }
}

TEST(AutoEraseLine, AreaLongerThanAHundredBandsIsErased) {
    zstest::Page page(320, 40500);
    page.HRule(20, 300, 40300, 2);
    page.VRule(160, 39000, 40400, 2);
    EraseWholePage(&page);
    EXPECT_EQ(4, page.CountInk());  // the crossing
    EXPECT_EQ(4, page.CountInk({160, 40300, 162, 40302}));
}

TEST(AutoEraseLine, OutOfMemoryAnywhereLeavesAPageAndNoFault) {
    zstest::Page drawn(500, 420);
    for (int32_t i = 0; i < 4; ++i) drawn.HRule(20, 480, 40 + 110 * i, 2);
    for (int32_t j = 0; j < 3; ++j) drawn.VRule(40 + 200 * j, 20, 400, 2);
    drawn.TextRow(60, 60, 8, 18, 26, 6);
    zstest::Page full = drawn;
    EraseWholePage(&full);
    for (long allowed = 0; allowed < 400; allowed += 3) {
        zstest::Page page = drawn;
        zs::AllocHookArm(allowed);
        const int32_t r = EraseWholePage(&page);
        zs::AllocHookReset();
        EXPECT_EQ(ZEFSEG_OK, r);
        // Only ink ever goes: the page lies between the erased and the
        // drawn one.
        for (int32_t y = 0; y < page.height(); ++y) {
            for (int32_t x = 0; x < page.width(); ++x) {
                if (page.Get(x, y)) {
                    ASSERT_TRUE(drawn.Get(x, y));
                }
            }
        }
    }
    zstest::Page page = drawn;
    EraseWholePage(&page);
    EXPECT_TRUE(page == full);
}

TEST(CFrameLine, ErasesOnlyOnce) {
    zstest::Page page(800, 600);
    page.HRule(50, 750, 100, 2);
    zs::RasterImage image;
    flt::CopyToImage(page, &image);
    zs::CFrameLine detector;
    ASSERT_EQ(0, detector.Detect(&image, 0, 0, 799, 599));
    EXPECT_EQ(0, detector.Erase());
    EXPECT_EQ(-1, detector.Erase());
}

TEST(EraseParts, AllowedRunLengthGrowsWithThickness) {
    struct Case {
        double thickness;
        int32_t allowed;
    } cases[] = {{0.5, 2}, {1.0, 3}, {1.9, 3}, {2.0, 4}, {3.7, 4}, {4.2, 5},
                 {5.0, 7}, {6.0, 8}, {10.0, 13}};
    for (const Case& c : cases)
        EXPECT_EQ(c.allowed, zs::frameline::AllowedRunLength(c.thickness)) << c.thickness;
}

TEST(EraseParts, LineInkCountsAlongShallowLinesOnly) {
    zstest::Page page(400, 300);
    page.HRule(100, 300, 150, 1);
    page.VRule(30, 20, 280, 1);
    zs::RasterImage image;
    flt::CopyToImage(page, &image);
    using zs::frameline::LineInk;
    EXPECT_EQ(200, LineInk(image, kHorizontal, Point{50, 150}, Point{350, 150}));
    EXPECT_EQ(200, LineInk(image, kHorizontal, Point{350, 150}, Point{50, 150}));
    EXPECT_EQ(260, LineInk(image, kVertical, Point{30, 10}, Point{30, 290}));
    EXPECT_EQ(-1, LineInk(image, kHorizontal, Point{100, 150}, Point{140, 160}));  // too steep
    EXPECT_EQ(-1, LineInk(image, kHorizontal, Point{100, 1}, Point{300, 1}));      // top rows
    EXPECT_EQ(-1, LineInk(image, kHorizontal, Point{100, 0}, Point{400, 0}));      // off the page
    EXPECT_EQ(-1, LineInk(image, kVertical, Point{398, 10}, Point{398, 290}));     // last columns
}

TEST(EraseParts, LineInkDoesNotStepPastTheLastColumn) {
    // Ten columns over 59 rows: one column every 5 rows reaches one column
    // beyond the end point, here the page's last column plus one, which is
    // the first pixel of the next row.
    zstest::Page page(64, 100);
    page.VRule(0, 0, 100, 1);
    zs::RasterImage image;
    flt::CopyToImage(page, &image);
    EXPECT_EQ(0, zs::frameline::LineInk(image, kVertical, Point{53, 0}, Point{63, 59}));
}

TEST(EraseParts, ProfileOffsetsStayOnThePage) {
    zstest::Page page(64, 400);
    zs::RasterImage image;
    flt::CopyToImage(page, &image);
    int32_t lo = 0, hi = 0;
    zs::frameline::ProfileOffsets(image, kVertical, Point{50, 0}, Point{63, 300}, &lo, &hi);
    EXPECT_EQ(-49, lo);
    EXPECT_EQ(1, hi);  // the far end one column past the page, read as blank
    zs::frameline::ProfileOffsets(image, kVertical, Point{3, 0}, Point{20, 300}, &lo, &hi);
    EXPECT_EQ(-3, lo);
    EXPECT_EQ(44, hi);
    zs::frameline::ProfileOffsets(image, kHorizontal, Point{0, 10}, Point{63, 395}, &lo, &hi);
    EXPECT_EQ(-10, lo);
    EXPECT_EQ(5, hi);
}

TEST(EraseParts, ProfileOfAStretchAtThePageEdgeStaysOnThePage) {
    // A vertical line in the last column of a page whose rows end exactly
    // there: the profile beside it must not look one column further.
    zstest::Page page(64, 400);
    page.VRule(63, 0, 400, 1);
    page.VRule(2, 0, 400, 1);
    zs::RasterImage image;
    flt::CopyToImage(page, &image);
    using zs::frameline::ProfileIsThin;
    EXPECT_TRUE(ProfileIsThin(image, kVertical, Point{63, 0}, Point{63, 399}, 1.0));
    EXPECT_TRUE(ProfileIsThin(image, kVertical, Point{62, 0}, Point{63, 399}, 1.0));
    EXPECT_TRUE(ProfileIsThin(image, kHorizontal, Point{0, 399}, Point{63, 399}, 1.0));
    // Dense ink beside a line is no thin band.
    zstest::Page dense(600, 300);
    dense.FillRect({0, 100, 600, 160});
    zs::RasterImage denseImage;
    flt::CopyToImage(dense, &denseImage);
    EXPECT_FALSE(ProfileIsThin(denseImage, kHorizontal, Point{20, 130}, Point{580, 130}, 2.0));
}

TEST(EraseParts, ProfileNearTheRightEdgeLooksAtItsLastColumn) {
    // A leaning stretch from column 50 to 54 on a page 64 wide: the profile
    // goes out to offset 10, where the far end reaches column 64.  The ink
    // covers offsets -3 to 10 (each chunk of the stretch's rows from its
    // column less 3 to the page edge): up 4 and down 11 make a band of 15
    // offsets, no thin band.  Stopping the profile at offset 9 would make it
    // 14, thin, and the erasure would take the ink beside the line.
    zstest::Page page(64, 400);
    for (int32_t j = 0; j < 5; ++j) page.FillRect({47 + j, 5 + 97 * j, 64, std::min(395, 5 + 97 * (j + 1))});
    zs::RasterImage image;
    flt::CopyToImage(page, &image);
    EXPECT_FALSE(zs::frameline::ProfileIsThin(image, kVertical, Point{50, 0}, Point{54, 399}, 1.0));
}

TEST(EraseParts, CapsThatDoNotFitOnThePageAreSkipped) {
    zstest::Page page(100, 80);
    page.FillRect({0, 0, 100, 80});
    zs::RasterImage image;
    flt::CopyToImage(page, &image);
    using zs::frameline::EraseCaps;
    // c = 2: strips of 4 pixels from row y - 2; at rows 0 and 79 they do
    // not fit and stay.
    EraseCaps(&image, kHorizontal, Point{0, 0}, Point{99, 79}, 2);
    EraseCaps(&image, kVertical, Point{0, 0}, Point{99, 79}, 2);
    int64_t ink = 0;
    for (int32_t y = 0; y < 80; ++y)
        for (int32_t x = 0; x < 100; ++x) ink += zs::PixelAt(image.rows[y], x);
    EXPECT_EQ(8000, ink);
    EraseCaps(&image, kHorizontal, Point{10, 40}, Point{60, 40}, 2);
    EXPECT_FALSE(zs::PixelAt(image.rows[38], 10));
    EXPECT_FALSE(zs::PixelAt(image.rows[41], 12));
    EXPECT_TRUE(zs::PixelAt(image.rows[42], 10));
    EXPECT_FALSE(zs::PixelAt(image.rows[40], 62));
    EXPECT_TRUE(zs::PixelAt(image.rows[40], 59));
}

}  // namespace
