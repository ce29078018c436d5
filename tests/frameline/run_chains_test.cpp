// Chains of runs, their fit, and the character size of the area.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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

// The chains of a one-band area and their fits as the rules state them:
// a walk with visited flags over a band graph read pixel by pixel, and
// the fit's sums in doubles, its waviness from the true line positions.
struct PlainChain {
    zs::frameline::RunChain c;
    bool wavy;
};

std::vector<PlainChain> PlainChains(const zs::RasterImage& image, int32_t direction,
                                    int32_t right, int32_t bottom) {
    using zs::frameline::RunNode;
    zs::frameline::ScanBand band;
    zs::frameline::InitBand(&band);
    EXPECT_EQ(0, zs::frameline::BuildBandGraph(image, direction, 0, 0, right, bottom, &band, true));
    const RunNode* nodes = band.nodes.items;
    const int32_t first = band.RunFirst(), last = band.RunLast();
    std::vector<bool> visited(static_cast<size_t>(band.nodes.count), false);
    std::vector<PlainChain> out;
    for (int32_t k = 0; k < band.scanCount; ++k) {
        for (int32_t r = band.heads[k]; r >= 0 && r < band.heads[k] + band.lineRuns[k]; ++r) {
            if (visited[r]) continue;
            visited[r] = true;
            std::vector<int32_t> runs{r};
            while (nodes[runs.back()].nextCount == 1) {
                const int32_t n = nodes[runs.back()].nextFirst;
                const RunNode& q = nodes[n];
                if (q.coreEnd - q.coreStart >= 100 && (q.coreStart == first || q.coreEnd == last)) break;
                if (q.prevCount != 1 || q.prevFirst != runs.back()) break;
                visited[n] = true;
                runs.push_back(n);
            }
            const int32_t n = static_cast<int32_t>(runs.size());
            if (n < 3 || (n <= 4 && nodes[r].prevCount == 0 && nodes[runs.back()].nextCount == 0))
                continue;
            // The fit.
            auto len = [&](int32_t i) { return nodes[runs[i]].coreEnd - nodes[runs[i]].coreStart + 1; };
            double lenSum = 0;
            int32_t lenCount = 0;
            for (int32_t i = 0; i < n; ++i)
                if (len(i) < 14) lenSum += len(i), ++lenCount;
            const double t0 = lenCount > 0 ? lenSum / lenCount : 3.0;
            zs::frameline::RunChain c{};
            double sv = 0, svv = 0, ss = 0, se = 0, svs = 0, sve = 0, sl = 0;
            for (int32_t i = 1; i < n - 1; ++i) {
                if (len(i) > 2.0 * t0) continue;
                const double v = nodes[runs[i]].Scan();
                ++c.fitCount;
                sv += v;
                svv += v * v;
                ss += nodes[runs[i]].coreStart;
                se += nodes[runs[i]].coreEnd;
                svs += v * nodes[runs[i]].coreStart;
                sve += v * nodes[runs[i]].coreEnd;
                sl += len(i);
            }
            c.runCount = n;
            c.sumV = sv;
            c.sumVV = svv;
            c.sumMid = (ss + se) * 0.5;
            c.sumVMid = (svs + sve) * 0.5;
            c.vFirst = nodes[runs[0]].Scan();
            c.vLast = nodes[runs[n - 1]].Scan();
            c.midFirst = zs::frameline::TruncToInt(zs::frameline::FitAt(c, c.vFirst));
            c.midLast = zs::frameline::TruncToInt(zs::frameline::FitAt(c, c.vLast));
            const double t1 = c.fitCount > 0 ? sl / c.fitCount : t0;
            const double mu = c.fitCount > 0 ? (c.sumMid + c.sumV) / c.fitCount : 0.0;
            const double mw = c.fitCount > 0 ? (c.sumMid - c.sumV) / c.fitCount : 0.0;
            int32_t used = 0;
            double saa = 0, sbb = 0, sab = 0, sl2 = 0, deviation = 0;
            for (int32_t i = 1; i < n - 1; ++i) {
                if (len(i) > 1.5 * t1) continue;
                ++used;
                const int32_t v = nodes[runs[i]].Scan();
                const int32_t m = (nodes[runs[i]].coreStart + nodes[runs[i]].coreEnd) / 2;
                const double a = (m + v) - mu, b = (m - v) - mw;
                saa += a * a;
                sbb += b * b;
                sab += a * b;
                sl2 += len(i);
                if (n < 50) deviation += std::fabs(m - zs::frameline::FitAt(c, v));
            }
            c.thickness = used > 0 ? sl2 / used : t1;
            c.straightness = n < 9 || saa < 1e-7 || sbb < 1e-7 ? 1.0 : std::fabs(sab) / std::sqrt(saa * sbb);
            if (n > 8 && c.thickness >= 8.0)
                c.thickness *= zs::Cos(zs::frameline::SegmentAngle(c.vFirst, c.midFirst, c.vLast, c.midLast));
            out.push_back({c, 1.5 * used < deviation});
        }
    }
    zs::frameline::ReleaseBand(&band);
    return out;
}

TEST(RunChains, ChainsAndFitsAreThoseOfThePlainWalk) {
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        for (int32_t d : {zs::frameline::kHorizontal, zs::frameline::kVertical}) {
            // One band: at most 401 pixels along the run axis.
            const int32_t w = d == zs::frameline::kHorizontal ? 900 : 401;
            const int32_t h = d == zs::frameline::kHorizontal ? 401 : 900;
            const zstest::Page page = flt::MakeMixedPage(w, h, seed * 2654435761u);
            Finder fd(page, d);
            ASSERT_EQ(0, fd.status);
            ASSERT_EQ(1, fd.f.bands.count);
            const std::vector<PlainChain> plain = PlainChains(fd.image, d, w - 1, h - 1);
            SCOPED_TRACE(::testing::Message() << "seed " << seed << " direction " << d);
            ASSERT_EQ(static_cast<int32_t>(plain.size()), fd.f.chains.count);
            for (int32_t i = 0; i < fd.f.chains.count; ++i) {
                const zs::frameline::RunChain& a = fd.f.chains[i];
                const zs::frameline::RunChain& b = plain[static_cast<size_t>(i)].c;
                ASSERT_EQ(b.vFirst, a.vFirst) << "chain " << i;
                EXPECT_EQ(b.vLast, a.vLast);
                EXPECT_EQ(b.runCount, a.runCount);
                EXPECT_EQ(b.fitCount, a.fitCount);
                EXPECT_EQ(b.midFirst, a.midFirst);
                EXPECT_EQ(b.midLast, a.midLast);
                // Bit for bit.
                EXPECT_EQ(b.sumV, a.sumV);
                EXPECT_EQ(b.sumVV, a.sumVV);
                EXPECT_EQ(b.sumMid, a.sumMid);
                EXPECT_EQ(b.sumVMid, a.sumVMid);
                EXPECT_EQ(b.thickness, a.thickness);
                EXPECT_EQ(b.straightness, a.straightness);
                // A wavy chain is kept out of linking; otherwise it is
                // out only when it became a candidate of its own.
                const bool out = a.prevChain == -2 && a.nextChain == -2;
                if (plain[static_cast<size_t>(i)].wavy) {
                    EXPECT_TRUE(out) << "chain " << i;
                } else if (out) {
                    bool alone = false;
                    for (const auto& c : fd.f.candidates) alone |= c.firstChain == i && c.lastChain == i;
                    EXPECT_TRUE(alone) << "chain " << i;
                }
            }
        }
    }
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
