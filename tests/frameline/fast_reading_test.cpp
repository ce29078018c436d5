// The word-level reading of the finder against its plain reading: band
// pixels walked one by one and run lists searched one run at a time must
// give the same chains, candidates, segments and erased pages as the bit
// rows the finder reads by default.
#include <gtest/gtest.h>

#include <cstring>

#include "frameline_fixtures.h"

namespace {

using zs::frameline::kHorizontal;
using zs::frameline::kVertical;
using zs::frameline::LineFinder;

// Mixed pages of several bands each way, some of them turned so that
// lines and text rows run slanted across the scan lines.
zstest::Page RandomPage(uint32_t seed) {
    const zstest::Page page = flt::MakeMixedPage(1300, 1000, seed * 2246822519u);
    const double degrees = static_cast<double>(static_cast<int32_t>(seed % 7) - 3) * 0.9;
    return degrees == 0.0 ? page : page.Rotated(degrees);
}

void RunFinder(const zs::RasterImage& source, int32_t direction, bool plain, zs::RasterImage* image,
               LineFinder* f) {
    image->Create(source.width, source.height, 1, 300);
    for (int32_t y = 0; y < source.height; ++y)
        std::memcpy(image->rows[y], source.rows[y], static_cast<size_t>(source.stride));
    f->direction = direction;
    f->plainReading = plain;
    f->config = zs::frameline::FinderConfig{30, 0, 0, 14, 1, 0, 0, 15};
    ASSERT_EQ(0, f->Run(image, 0, 0, source.width - 1, source.height - 1));
}

void ExpectSameChains(const LineFinder& a, const LineFinder& b) {
    ASSERT_EQ(a.chains.count, b.chains.count);
    for (int32_t i = 0; i < a.chains.count; ++i) {
        const zs::frameline::RunChain& x = a.chains[i];
        const zs::frameline::RunChain& y = b.chains[i];
        SCOPED_TRACE(::testing::Message() << "chain " << i);
        ASSERT_EQ(x.vFirst, y.vFirst);
        EXPECT_EQ(x.vLast, y.vLast);
        EXPECT_EQ(x.prevChain, y.prevChain);
        EXPECT_EQ(x.nextChain, y.nextChain);
        EXPECT_EQ(x.midFirst, y.midFirst);
        EXPECT_EQ(x.midLast, y.midLast);
        EXPECT_EQ(x.fitCount, y.fitCount);
        EXPECT_EQ(x.sumVMid, y.sumVMid);
        EXPECT_EQ(x.thickness, y.thickness);
        EXPECT_EQ(x.straightness, y.straightness);
    }
}

void ExpectSameCandidates(const LineFinder& a, const LineFinder& b) {
    ASSERT_EQ(a.candidates.count, b.candidates.count);
    for (int32_t i = 0; i < a.candidates.count; ++i) {
        const zs::frameline::RuleCandidate& x = a.candidates[i];
        const zs::frameline::RuleCandidate& y = b.candidates[i];
        SCOPED_TRACE(::testing::Message() << "candidate " << i);
        EXPECT_EQ(x.firstChain, y.firstChain);
        EXPECT_EQ(x.lastChain, y.lastChain);
        EXPECT_EQ(x.vStart, y.vStart);
        EXPECT_EQ(x.vEnd, y.vEnd);
        EXPECT_EQ(x.midStart, y.midStart);
        EXPECT_EQ(x.midEnd, y.midEnd);
        EXPECT_EQ(x.fitCount, y.fitCount);
        EXPECT_EQ(x.sumMid, y.sumMid);
        EXPECT_EQ(x.sumVMid, y.sumVMid);
        EXPECT_EQ(x.thickness, y.thickness);
        EXPECT_EQ(x.score, y.score);
    }
    ASSERT_EQ(a.segments.count, b.segments.count);
    for (int32_t i = 0; i < a.segments.count; ++i) {
        const zs::LineSegment& x = a.segments[i];
        const zs::LineSegment& y = b.segments[i];
        EXPECT_EQ(x.candidateIndex, y.candidateIndex) << "segment " << i;
        EXPECT_EQ(x.x1, y.x1);
        EXPECT_EQ(x.y1, y.y1);
        EXPECT_EQ(x.x2, y.x2);
        EXPECT_EQ(x.y2, y.y2);
        EXPECT_EQ(x.score, y.score);
    }
}

TEST(FastReading, FinderLinksTheSameCandidatesAsThePlainReading) {
    int32_t segments = 0, linked = 0;
    for (uint32_t seed = 1; seed <= 14; ++seed) {
        const zstest::Page page = RandomPage(seed);
        zs::RasterImage source;
        flt::CopyToImage(page, &source);
        for (int32_t d : {kHorizontal, kVertical}) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << " direction " << d);
            zs::RasterImage fastImage, plainImage;
            LineFinder fast, plain;
            RunFinder(source, d, false, &fastImage, &fast);
            RunFinder(source, d, true, &plainImage, &plain);
            ExpectSameChains(fast, plain);
            ExpectSameCandidates(fast, plain);
            segments += fast.segments.count;
            for (const zs::frameline::RuleCandidate& c : fast.candidates)
                linked += c.firstChain != c.lastChain;
        }
    }
    // The pages hold lines, and broken ones that were linked across gaps.
    EXPECT_GT(segments, 40);
    EXPECT_GT(linked, 100);
}

TEST(FastReading, ErasesTheSamePixelsAsThePlainReading) {
    for (uint32_t seed = 20; seed <= 27; ++seed) {
        const zstest::Page page = RandomPage(seed);
        zs::RasterImage fastImage, plainImage;
        flt::CopyToImage(page, &fastImage);
        flt::CopyToImage(page, &plainImage);
        zs::CFrameLine fast, plain;
        plain.horizontal.plainReading = true;
        plain.vertical.plainReading = true;
        ASSERT_EQ(0, fast.Detect(&fastImage, 0, 0, page.width() - 1, page.height() - 1));
        ASSERT_EQ(0, plain.Detect(&plainImage, 0, 0, page.width() - 1, page.height() - 1));
        ASSERT_EQ(0, fast.Erase());
        ASSERT_EQ(0, plain.Erase());
        int32_t differing = 0;
        for (int32_t y = 0; y < page.height(); ++y)
            differing += std::memcmp(fastImage.rows[y], plainImage.rows[y],
                                     static_cast<size_t>(fastImage.stride)) != 0;
        EXPECT_EQ(0, differing) << "seed " << seed;
    }
}

}  // namespace
