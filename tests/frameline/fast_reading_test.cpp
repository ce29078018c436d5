// The word-level reading of the finder against its plain reading: band
// pixels walked one by one and run lists searched one run at a time must
// give the same chains, candidates, segments and erased pages as the bit
// rows the finder reads by default.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/random.h"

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

// Both finders of each page, read fast and plainly, must agree; adds up
// the segments found and the candidates linked across gaps.
template <typename Draw>
void ExpectSameReadings(Draw draw, uint32_t firstSeed, uint32_t lastSeed, int32_t* segments,
                        int32_t* linked) {
    for (uint32_t seed = firstSeed; seed <= lastSeed; ++seed) {
        const zstest::Page page = draw(seed);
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
            *segments += fast.segments.count;
            for (const zs::frameline::RuleCandidate& c : fast.candidates)
                *linked += c.firstChain != c.lastChain;
        }
    }
}

TEST(FastReading, FinderLinksTheSameCandidatesAsThePlainReading) {
    int32_t segments = 0, linked = 0;
    ExpectSameReadings(RandomPage, 1, 14, &segments, &linked);
    // The pages hold lines, and broken ones that were linked across gaps.
    EXPECT_GT(segments, 40);
    EXPECT_GT(linked, 100);
}

// Pages that put the linking and the selection to work: rules broken
// into pieces by gaps of every length (some short enough for the
// short-gap link, some bridged by runs, some not), slightly slanted;
// broken rules running side by side a few pixels apart, so that several
// chains compete for each join and weak ones are given up on early;
// glyphs sitting on the rules; and short bars fused with a solid block
// into character-sized blobs, some small enough for the blob test and some
// larger than it looks at, so that both the stopped component searches and
// the whole ones decide.
zstest::Page LinkingPage(uint32_t seed) {
    constexpr int32_t kWidth = 2000, kHeight = 2000;  // five bands each way
    zstest::Page p(kWidth, kHeight);
    zs::WindowsRand rng(seed);
    auto pick = [&rng](int32_t n) { return rng.Next() % n; };
    for (int32_t i = 0, n = 12 + pick(12); i < n; ++i) {
        const bool horizontal = pick(3) != 0;
        const int32_t t = 1 + pick(4);
        const int32_t along0 = pick(600), along1 = along0 + 300 + pick(1100);
        const int32_t across = 30 + pick((horizontal ? kHeight : kWidth) - 60);
        const int32_t rise = pick(9) - 4;  // pixels over the rule's length
        // Copies of the rule a few pixels beside it, broken elsewhere.
        const int32_t copies = pick(3) == 0 ? 2 + pick(2) : 1;
        for (int32_t c = 0; c < copies; ++c) {
            const int32_t offset = c * (3 + t + pick(10));
            for (int32_t a = along0; a < along1;) {
                const int32_t piece = 8 + pick(120);
                const int32_t b = std::min(a + piece, along1);
                const int32_t y0 = across + offset + rise * (a - along0) / (along1 - along0);
                const int32_t y1 = across + offset + rise * (b - along0) / (along1 - along0);
                if (horizontal) p.Line(a, y0, b, y1, t);
                else p.Line(y0, a, y1, b, t);
                const int32_t gap = pick(4) == 0 ? 1 + pick(3) : 2 + pick(24);
                // Some gaps hold a speck or a short run across the line.
                if (pick(3) == 0) {
                    const int32_t g = b + gap / 2;
                    if (horizontal) p.VRule(g, y1 - pick(4), y1 + t + pick(6), 1 + pick(2));
                    else p.HRule(y1 - pick(4), y1 + t + pick(6), g, 1 + pick(2));
                }
                a = b + gap;
            }
        }
        for (int32_t k = 0, glyphs = pick(8); k < glyphs; ++k) {
            const int32_t at = along0 + pick(along1 - along0), size = 10 + pick(20);
            const zstest::Box box = horizontal
                                        ? zstest::Box{at, across - size + 2, at + size, across + 2}
                                        : zstest::Box{across - size + 2, at, across + 2, at + size};
            p.Glyph(box, pick(8));
        }
    }
    for (int32_t i = 0, n = 10 + pick(20); i < n; ++i) {
        const int32_t x = pick(kWidth - 200) + 20, y = pick(kHeight - 200) + 20;
        const int32_t length = 40 + pick(90), block = 10 + pick(25);
        const bool horizontal = pick(2) != 0;
        if (horizontal) {
            p.HRule(x, x + length, y, 2);
            p.FillRect(zstest::Box{x + length / 3, y + 2, x + length / 3 + block, y + 2 + block});
        } else {
            p.VRule(x, y, y + length, 2);
            p.FillRect(zstest::Box{x + 2, y + length / 3, x + 2 + block, y + length / 3 + block});
        }
    }
    for (int32_t i = 0, n = 2 + pick(4); i < n; ++i)
        p.TextRow(pick(kWidth / 2), pick(kHeight - 40), 4 + pick(16), 10 + pick(20), 12 + pick(20),
                  2 + pick(6), nullptr, static_cast<int32_t>(seed) + i);
    for (int32_t i = 0, n = pick(300); i < n; ++i) p.Set(pick(kWidth), pick(kHeight));
    return p;
}

// The linking search (scan lines skipped to the next that holds a chain
// near the line, chains ruled out by a rough position, join costs given up
// on at the bound, gaps of up to three scan lines linked without looking
// at their support), the scoring and blob tests settled at each band's end
// for the candidates selection can take, and the component searches that
// stop once a component is too large, against the plain reading of each.
TEST(FastReading, FinderLinksAndSelectsAsThePlainReadingOnBrokenRules) {
    int32_t segments = 0, linked = 0;
    ExpectSameReadings(LinkingPage, 1, 12, &segments, &linked);
    EXPECT_GT(segments, 200);
    EXPECT_GT(linked, 1000);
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
