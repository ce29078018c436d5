// Chains of runs, their fit, and the character size of the area.
#include <gtest/gtest.h>

#include "frameline_fixtures.h"

namespace {

using zs::frameline::kHorizontal;
using zs::frameline::LineFinder;

// A horizontal finder run over the whole page; its chains, candidates and
// the runs of its kept chains stay for inspection.
struct Finder {
    zs::RasterImage image;
    LineFinder f;
    explicit Finder(const zstest::Page& page, int32_t direction = kHorizontal) {
        flt::CopyToImage(page, &image);
        f.direction = direction;
        f.config = zs::frameline::FinderConfig{30, 0, 0, 14, 1, 0, 0, 15};
        status = f.Run(&image, 0, 0, page.width() - 1, page.height() - 1);
    }
    int32_t status = -1;
};

TEST(RunChains, OnePixelLineIsOneStraightChainOfThicknessOne) {
    zstest::Page page(600, 100);
    page.HRule(50, 550, 40, 1);
    Finder fd(page);
    ASSERT_EQ(0, fd.status);
    ASSERT_EQ(1, fd.f.chains.count);
    const zs::frameline::RunChain& c = fd.f.chains[0];
    EXPECT_EQ(500, c.runCount);
    EXPECT_EQ(50, c.vFirst);
    EXPECT_EQ(549, c.vLast);
    EXPECT_EQ(40, c.midFirst);
    EXPECT_EQ(40, c.midLast);
    EXPECT_EQ(498, c.fitCount);  // the interior runs
    EXPECT_DOUBLE_EQ(1.0, c.thickness);
    EXPECT_DOUBLE_EQ(1.0, c.straightness);
}

TEST(RunChains, ShortAndLoosePiecesMakeNoChain) {
    zstest::Page page(300, 100);
    page.HRule(10, 12, 20, 2);   // two scan lines
    page.HRule(40, 44, 20, 2);   // four scan lines, nothing before or after
    page.HRule(80, 85, 20, 2);   // five scan lines: a chain
    Finder fd(page);
    ASSERT_EQ(1, fd.f.chains.count);
    EXPECT_EQ(80, fd.f.chains[0].vFirst);
    EXPECT_EQ(5, fd.f.chains[0].runCount);
}

TEST(RunChains, LineSteppingDiagonallyBreaksAtEveryStep) {
    // A one-pixel line that drops a row every 40 columns: neighbouring runs
    // only touch at the corners, which is no overlap.
    zstest::Page page(400, 100);
    for (int32_t i = 0; i < 8; ++i) page.HRule(20 + 40 * i, 60 + 40 * i, 30 + i, 1);
    Finder fd(page);
    ASSERT_EQ(8, fd.f.chains.count);
    for (int32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(20 + 40 * i, fd.f.chains[i].vFirst);
        EXPECT_EQ(40, fd.f.chains[i].runCount);
    }
}

TEST(RunChains, WavyChainIsKeptOutOfLinking) {
    // Runs of five rows alternately at rows 40..44 and 44..48: linked one to
    // one, but their centres stray two pixels from the fitted line.
    zstest::Page page(200, 100);
    for (int32_t x = 50; x < 90; ++x) page.VRule(x, (x % 2) ? 44 : 40, (x % 2) ? 49 : 45, 1);
    Finder fd(page);
    ASSERT_EQ(1, fd.f.chains.count);
    EXPECT_EQ(-2, fd.f.chains[0].prevChain);
    EXPECT_EQ(-2, fd.f.chains[0].nextChain);
    EXPECT_EQ(0, fd.f.candidates.count);
}

TEST(RunChains, ThickSlantedLineIsMeasuredAcrossItself) {
    // About 15.6 degrees; the pen is a 10 x 10 square, so the stroke is
    // 10 * (cos a + sin a), about 12.3 pixels, across, while a column cuts
    // it in 12 to 13 pixels.
    zstest::Page page(600, 300);
    page.Line(50, 200, 550, 60, 10);
    Finder fd(page);
    ASSERT_EQ(1, fd.f.chains.count);
    const zs::frameline::RunChain& c = fd.f.chains[0];
    // The band is the whole page, so no run reaches past it.
    const zs::frameline::RunExtent* extents = fd.f.ExtentsOf(0);
    ASSERT_NE(nullptr, extents);
    double runs = 0;
    int32_t n = 0;
    for (int32_t i = 1; i < c.runCount - 1; ++i, ++n) runs += extents[i].end - extents[i].start + 1;
    EXPECT_GT(runs / n, 12.4);
    EXPECT_NEAR(12.3, c.thickness, 0.4);
}

TEST(CharacterSize, AreaWithoutCharactersGetsTheDefaultSizes) {
    zstest::Page page(800, 1300);
    page.HRule(50, 750, 100, 2);
    page.VRule(400, 50, 1250, 2);
    for (int32_t d : {zs::frameline::kHorizontal, zs::frameline::kVertical}) {
        Finder fd(page, d);
        EXPECT_EQ(40, fd.f.sizeAlongScan);
        EXPECT_EQ(20, fd.f.sizeAlongRun);
    }
}

TEST(CharacterSize, IsReadFromTheGlyphsOfTheArea) {
    // Rows of 20 x 30 glyphs down three bands and more.
    zstest::Page page(1400, 1400);
    for (int32_t y = 30; y + 30 < 1380; y += 60) page.TextRow(30, y, 40, 20, 30, 12);
    Finder horizontal(page, zs::frameline::kHorizontal);
    EXPECT_EQ(19, horizontal.f.sizeAlongScan);  // widths along x
    EXPECT_EQ(29, horizontal.f.sizeAlongRun);
    Finder vertical(page, zs::frameline::kVertical);
    EXPECT_EQ(29, vertical.f.sizeAlongScan);    // heights along y
    EXPECT_EQ(19, vertical.f.sizeAlongRun);
}

}  // namespace
