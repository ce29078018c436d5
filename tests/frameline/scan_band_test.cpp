// Run graphs of bands: the word-level reading against the plain one, the
// cutting of the area into bands, runs followed across band borders, and
// the overlap links between neighbouring scan lines.
#include <gtest/gtest.h>

#include <cstring>

#include "frameline_fixtures.h"

namespace {

using zs::frameline::BuildBandGraph;
using zs::frameline::kHorizontal;
using zs::frameline::kVertical;
using zs::frameline::RunNode;
using zs::frameline::ScanBand;

// A band record released at the end of the test.
struct Band {
    ScanBand b;
    Band() { zs::frameline::InitBand(&b); }
    ~Band() { zs::frameline::ReleaseBand(&b); }
};

// The counts are compared first because the loops index both graphs by the limits of a. A fatal
// assertion leaves only this helper, and the test that called it goes on.
void ExpectSameGraph(const ScanBand& a, const ScanBand& b) {
    ASSERT_EQ(a.scanCount, b.scanCount);
    ASSERT_EQ(a.firstScan, b.firstScan);
    ASSERT_EQ(a.minScan, b.minScan);
    ASSERT_EQ(a.nodes.count, b.nodes.count);
    for (int32_t k = 0; k < a.scanCount; ++k) ASSERT_EQ(a.heads[k], b.heads[k]) << "scan line " << k;
    for (int32_t i = 0; i < a.nodes.count; ++i) {
        const RunNode& x = a.nodes[i];
        const RunNode& y = b.nodes[i];
        // A byte comparison takes in every field of the run, its links to neighbours included, so
        // both readings must number the runs alike as well as find the same ones.
        ASSERT_EQ(0, std::memcmp(&x, &y, sizeof(RunNode))) << "run " << i;
    }
}

TEST(ScanBand, WordReadingFindsTheSameRunsAsPlainReading) {
    flt::Lcg rng{12345};
    for (int32_t trial = 0; trial < 60; ++trial) {
        const int32_t w = 1 + rng.Next(700), h = 1 + rng.Next(700);
        zstest::Page page(w, h);
        // Sparse noise, dense blocks and long strokes, so that runs start and
        // end on every bit and word position and cross band borders.
        const int32_t density = 1 + rng.Next(60);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                if (rng.Next(100) < density) page.Set(x, y);
        for (int32_t i = 0; i < 6; ++i) {
            // The edges are drawn independently, so right or bottom may come before left or top.
            page.FillRect({rng.Next(w), rng.Next(h), rng.Next(w) + 1, rng.Next(h) + 1});
            page.VRule(rng.Next(w), 0, h, 1 + rng.Next(3));
            page.HRule(0, w, rng.Next(h), 1 + rng.Next(3));
        }
        zs::RasterImage image;
        flt::CopyToImage(page, &image);
        for (int32_t direction : {kHorizontal, kVertical}) {
            // The band's corners are inclusive, so r reaches at most w - 1 and b at most h - 1. On
            // a page one pixel wide, l and r are both 0.
            const int32_t l = rng.Next(w), t = rng.Next(h);
            const int32_t r = l + rng.Next(w - l), b = t + rng.Next(h - t);
            Band fast, plain;
            // The last argument picks the reading: false for whole words, true for plain.
            ASSERT_EQ(0, BuildBandGraph(image, direction, l, t, r, b, &fast.b, false));
            ASSERT_EQ(0, BuildBandGraph(image, direction, l, t, r, b, &plain.b, true));
            SCOPED_TRACE(::testing::Message() << "page " << w << "x" << h << " band " << l << ","
                                              << t << "-" << r << "," << b << " dir " << direction);
            ExpectSameGraph(fast.b, plain.b);
        }
    }
}

TEST(ScanBand, RejectsBandsOutsideTheImageAndOtherDepths) {
    zstest::Page page(100, 80);
    zs::RasterImage image;
    flt::CopyToImage(page, &image);
    Band band;
    // Right and bottom are inclusive, so on a page of 100 by 80 the values 100 and 80 are already
    // one too far. The last two cases have their corners the wrong way round.
    struct Case {
        int32_t l, t, r, b;
    } cases[] = {{-1, 0, 10, 10}, {0, -1, 10, 10}, {0, 0, 100, 10}, {0, 0, 10, 80},
                 {20, 0, 10, 10}, {0, 20, 10, 10}};
    for (const Case& c : cases)
        for (int32_t d : {kHorizontal, kVertical})
            EXPECT_EQ(-3, BuildBandGraph(image, d, c.l, c.t, c.r, c.b, &band.b));
    // The last pixel alone is a valid band, which pins the limit from the inside.
    EXPECT_EQ(0, BuildBandGraph(image, kHorizontal, 99, 79, 99, 79, &band.b));
    zs::RasterImage grey;
    grey.Create(100, 80, 8, 300);
    EXPECT_EQ(-2, BuildBandGraph(grey, kHorizontal, 0, 0, 10, 10, &band.b));
}

TEST(ScanBand, StrokeCrossingTheBandBorderKeepsItsCoreInsideTheBand) {
    zstest::Page page(60, 300);
    page.VRule(20, 10, 290, 1);  // one column, rows 10..289
    zs::RasterImage image;
    flt::CopyToImage(page, &image);
    Band band;
    ASSERT_EQ(0, BuildBandGraph(image, kHorizontal, 0, 100, 59, 200, &band.b));
    // With kHorizontal each scan line is a column and its runs go down the rows. The band starts
    // at column 0, so index 20 is column 20.
    const int32_t head = band.b.heads[20];
    ASSERT_GE(head, 0);
    const RunNode& run = band.b.nodes[head];
    // The core is clipped to the band's rows, 100 to 200 inclusive, while start and end follow the
    // ink past both borders to the ends of the stroke.
    EXPECT_EQ(100, run.coreStart);
    EXPECT_EQ(200, run.coreEnd);
    EXPECT_EQ(10, run.start);
    EXPECT_EQ(289, run.end);
    EXPECT_EQ(-1, band.b.heads[19]);
    EXPECT_EQ(20, band.b.minScan);
}

TEST(ScanBand, NeighboursOverlapOnlyThroughSharedPixels) {
    // Column 10 holds rows 5..7; column 11 holds rows 8..9 (touching only
    // diagonally) and rows 2..5 (sharing row 5).
    zstest::Page page(30, 20);
    page.VRule(10, 5, 8, 1);
    page.VRule(11, 8, 10, 1);
    // Drawn last but higher up. The runs of a column are numbered along it, so rows 2..5 become b0
    // and rows 8..9 become b0 + 1.
    page.VRule(11, 2, 6, 1);
    zs::RasterImage image;
    flt::CopyToImage(page, &image);
    Band band;
    ASSERT_EQ(0, BuildBandGraph(image, kHorizontal, 0, 0, 29, 19, &band.b));
    const RunNode& a = band.b.nodes[band.b.heads[10]];
    const int32_t b0 = band.b.heads[11];
    ASSERT_GE(b0, 0);
    // Rows 5..7 share row 5 with 2..5 but stop one row short of 8..9, so there is a single link.
    EXPECT_EQ(1, a.nextCount);
    EXPECT_EQ(b0, a.nextFirst);  // rows 2..5, the first of column 11
    EXPECT_EQ(1, band.b.nodes[b0].prevCount);
    EXPECT_EQ(0, band.b.nodes[b0 + 1].prevCount);
    EXPECT_EQ(-1, band.b.nodes[b0 + 1].prevFirst);
    EXPECT_EQ(0, a.prevCount);
}

TEST(LineFinder, CutsTheAreaIntoBandsThatShareTwentyOnePixels) {
    zstest::Page page(200, 1000);
    zs::RasterImage image;
    flt::CopyToImage(page, &image);
    struct Case {
        int32_t bottom, bands;
    } cases[] = {{400, 1}, {401, 2}, {800, 2}, {801, 3}};
    // A band starts every 400 pixels and reaches 420 past its start, so rows 400 to 420 belong to
    // both of the first two. Bottom 401 gives 0..401 and 400..401; bottom 801 gives 0..420,
    // 400..801 and 800..801.
    for (const Case& c : cases) {
        zs::frameline::LineFinder finder;
        finder.direction = kHorizontal;
        finder.config = zs::frameline::FinderConfig{30, 0, 0, 14, 1, 0, 0, 15};
        ASSERT_EQ(0, finder.Run(&image, 0, 0, 199, c.bottom));
        ASSERT_EQ(c.bands, finder.bands.count) << "bottom " << c.bottom;
        for (int32_t i = 0; i < finder.bands.count; ++i) {
            EXPECT_EQ(400 * i, finder.bands[i].top);
            EXPECT_EQ(std::min(400 * i + 420, c.bottom), finder.bands[i].bottom);
        }
    }
    // No extent along the run axis: no band, and the search fails.
    zs::frameline::LineFinder finder;
    // For kVertical the runs go along x, and left and right are both 50 here.
    finder.direction = kVertical;
    EXPECT_EQ(-1, finder.Run(&image, 50, 0, 50, 999));
}

}  // namespace
