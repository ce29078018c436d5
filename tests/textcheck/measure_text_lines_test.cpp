// Tests of the band measurement: size clusters, the cutting and cleaning
// of the run list, its statistics, the leading outlier and the trimmed
// re-measurement.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "text_pages.h"
#include "textcheck/textcheck.h"

using namespace zs;
using zstest::Page;

namespace {

class MeasureTest : public ::testing::Test {
protected:
    // These tests call the measuring functions without going through CheckAutoText, which
    // otherwise sets the two lengths, so they are set here and do not depend on what an earlier
    // test left in Layout().
    void SetUp() override {
        Layout().len10 = 10;
        Layout().len250 = 250;
    }
    void TearDown() override { AllocHookReset(); }
};

// A profile from alternating ink and blank lengths (ink first), with
// `margin` blank entries at both ends; ink entries hold 5 pixels.
std::vector<int32_t> Profile(const std::vector<int32_t>& lengths, int32_t margin = 0) {
    std::vector<int32_t> p(static_cast<size_t>(margin), 0);
    // Even positions are ink and odd ones blank, the same alternation that the run list uses, so a
    // list of lengths can be compared directly with what Split returns.
    for (size_t i = 0; i < lengths.size(); ++i)
        p.insert(p.end(), static_cast<size_t>(lengths[i]), i % 2 == 0 ? 5 : 0);
    p.insert(p.end(), static_cast<size_t>(margin), 0);
    return p;
}

// Returns a copy of the entries in use. The RunList handed out through `out` still points at the
// local buffer, which is gone after the return, so callers may read its length, first and last but
// not its entries. The fill value -7 makes an entry that was counted but not written stand out.
std::vector<int32_t> Split(const std::vector<int32_t>& profile, RunList* out = nullptr) {
    std::vector<int32_t> buf(profile.size() + 1, -7);
    RunList runs{buf.data(), 0, -1, -1};
    EXPECT_TRUE(SplitRuns(profile.data(), static_cast<int32_t>(profile.size()), &runs));
    if (out != nullptr) *out = runs;
    return std::vector<int32_t>(buf.begin(), buf.begin() + runs.length);
}

TEST_F(MeasureTest, BandsWithinFivePixelsShareACluster) {
    ClusterList list;
    EXPECT_EQ(ClusterAdd(list, 25), 0);
    EXPECT_EQ(ClusterAdd(list, 30), 0);  // mean 25
    EXPECT_EQ(ClusterAdd(list, 31), 0);  // mean 27 (integer division)
    EXPECT_EQ(ClusterAdd(list, 34), 1);  // mean 28: 6 away
    EXPECT_EQ(ClusterAdd(list, 8), 2);
    // The first cluster holds 25, 30 and 31 with mean 86 / 3 = 28, so 33 is 5 away and joins it,
    // although the second cluster at 34 is nearer.
    EXPECT_EQ(ClusterAdd(list, 33), 0);  // the first cluster within reach wins
    int32_t mean = -1;
    ASSERT_TRUE(PickCluster(list, 10, &mean));
    EXPECT_EQ(mean, (25 + 30 + 31 + 33) / 4);
}

TEST_F(MeasureTest, PickClusterHonoursFloorAndFirstOfEqualCounts) {
    ClusterList list;
    for (int32_t v : {6, 6, 6, 40, 60, 40, 60}) ClusterAdd(list, v);
    int32_t mean = -1;
    ASSERT_TRUE(PickCluster(list, 0, &mean));
    EXPECT_EQ(mean, 6);
    ASSERT_TRUE(PickCluster(list, 10, &mean));
    EXPECT_EQ(mean, 40);  // 40 and 60 both hold two bands
    mean = -1;
    // A floor above all the means finds nothing, and the output keeps the value it had before the
    // call.
    EXPECT_FALSE(PickCluster(list, 61, &mean));
    EXPECT_EQ(mean, -1);
    ClusterList empty;
    EXPECT_FALSE(PickCluster(empty, 0, &mean));
}

TEST_F(MeasureTest, ClusterAddReportsMemoryFailure) {
    ClusterList list;
    // With no allocation allowed the first insertion fails. The -1 cannot be mistaken for a
    // cluster index, and the list stays empty.
    AllocHookArm(0);
    EXPECT_EQ(ClusterAdd(list, 5), -1);
    EXPECT_EQ(list.items.count, 0);
}

TEST_F(MeasureTest, EntriesBelowTwoPixelsAreBlank) {
    RunList runs{};
    EXPECT_TRUE(Split({0, 1, 1, 0, 1}, &runs).empty());
    EXPECT_EQ(runs.length, 0);
    // With a length of 0 the null pointer must not be read, and the statistics come back as zeros
    // with no division by the run count.
    const LineRunStats st = RunStats(nullptr, 0);
    EXPECT_EQ(st.runCount, 0);
    EXPECT_EQ(st.meanRun, 0);
    EXPECT_EQ(st.meanGap, 0);
    EXPECT_EQ(st.spread, 0.0);
}

TEST_F(MeasureTest, RunListStartsAndEndsWithInk) {
    RunList runs{};
    // Entries 2 and 3 are ink, the 1 and the 0 after them form a gap of 2, and entries 6 to 8 are
    // ink. The blanks at both ends are dropped, and first and last are inclusive indices into the
    // profile.
    EXPECT_EQ(Split({0, 1, 2, 3, 1, 0, 4, 4, 4, 1}, &runs), (std::vector<int32_t>{2, 2, 3}));
    EXPECT_EQ(runs.first, 2);
    EXPECT_EQ(runs.last, 8);
}

TEST_F(MeasureTest, BrokenLineIsJoinedIntoOneBand) {
    // Lines of 30 rows with 10 rows of leading; the third line broke into
    // 12 and 14 rows with a blank row gap of 4: 12 + 4 + 14 = 30.
    const auto runs = Split(Profile({30, 10, 30, 10, 12, 4, 14, 10, 30}));
    const LineRunStats st = RunStats(runs.data(), static_cast<int32_t>(runs.size()));
    EXPECT_EQ(st.runCount, 4);
    EXPECT_EQ(st.meanRun, 30);
    EXPECT_EQ(st.minRun, 30);
    EXPECT_EQ(st.maxRun, 30);
    EXPECT_EQ(st.meanGap, 10);
    EXPECT_EQ(st.spread, 0.0);
}

TEST_F(MeasureTest, PiecesFarFromTheTypicalBandStaySeparate) {
    // 12 + 4 + 20 = 36 is more than 3 past the typical 30.
    const auto runs = Split(Profile({30, 10, 30, 10, 12, 4, 20, 10, 30}));
    const LineRunStats st = RunStats(runs.data(), static_cast<int32_t>(runs.size()));
    EXPECT_EQ(st.runCount, 5);
    EXPECT_EQ(st.minRun, 12);
}

TEST_F(MeasureTest, SpecksFoldIntoTheGapBefore) {
    // A 3-row speck between two lines: it and its gap go into the leading.
    const auto runs = Split(Profile({30, 10, 3, 7, 30, 10, 30}));
    const LineRunStats st = RunStats(runs.data(), static_cast<int32_t>(runs.size()));
    EXPECT_EQ(st.runCount, 3);
    EXPECT_EQ(st.minRun, 30);
    EXPECT_EQ(st.meanGap, 15);  // (20 + 10) / 2
    // A speck at the very start goes into the first gap.
    RunList first{};
    // The speck of 4 and its gap of 6 become a gap of 10 behind an ink entry of length 0. Keeping
    // that empty entry preserves the ink-first alternation, and first can stay at 5, where the
    // speck began. RunStats does not count the empty entry as a band.
    const auto lead = Split(Profile({4, 6, 30, 10, 30, 10, 30}, 5), &first);
    EXPECT_EQ(lead[0], 0);
    EXPECT_EQ(lead[1], 10);
    EXPECT_EQ(first.first, 5);
    EXPECT_EQ(RunStats(lead.data(), static_cast<int32_t>(lead.size())).runCount, 3);
}

TEST_F(MeasureTest, NarrowGapsCloseWhenTheWholeIsATypicalBand) {
    // Lines of 40 rows; the last split by a 2-row gap into 27 + 2 + 14 = 43,
    // just outside what the joining of broken lines takes, but within 3 of
    // the typical band once the narrow gap is closed.
    const auto runs = Split(Profile({40, 12, 40, 12, 40, 12, 27, 2, 14}));
    const LineRunStats st = RunStats(runs.data(), static_cast<int32_t>(runs.size()));
    EXPECT_EQ(st.runCount, 4);
    EXPECT_EQ(st.minRun, 40);
    EXPECT_EQ(st.maxRun, 43);
    // A wider gap keeps the pieces apart.
    const auto apart = Split(Profile({40, 12, 40, 12, 40, 12, 27, 5, 14}));
    // Here 27 + 5 + 14 = 46 is 6 past the typical 40, so both pieces are still counted.
    EXPECT_EQ(RunStats(apart.data(), static_cast<int32_t>(apart.size())).runCount, 5);
}

TEST_F(MeasureTest, CleaningKeepsTheTotalLength) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int32_t> len(1, 40), val(0, 6);
    for (int32_t trial = 0; trial < 300; ++trial) {
        std::vector<int32_t> profile;
        const int32_t n = len(rng) * 5;
        for (int32_t i = 0; i < n; ++i) profile.push_back(val(rng) < 3 ? 0 : val(rng));
        RunList runs{};
        const auto e = Split(profile, &runs);
        // A profile without ink gives an empty list, which has no span to compare.
        if (runs.length == 0) continue;
        EXPECT_EQ(runs.length % 2, 1);
        // Joining and folding move lengths between entries but lose none, so a position in the
        // profile can still be found by adding entries up from first. The odd length follows from
        // starting and ending with an ink entry.
        EXPECT_EQ(std::accumulate(e.begin(), e.end(), 0), runs.last - runs.first + 1);
    }
}

TEST_F(MeasureTest, RunStatsOfOneBandAndOfSeveral) {
    // Ink entries of length 0 are skipped, which leaves the 25 as the one band. The 8 before it
    // lies between no two bands, so the mean gap is 0.
    const int32_t one[] = {0, 8, 25, 0, 0};
    LineRunStats st = RunStats(one, 5);
    EXPECT_EQ(st.runCount, 1);
    EXPECT_EQ(st.meanRun, 25);
    EXPECT_EQ(st.maxRun, 25);
    EXPECT_EQ(st.minRun, 25);
    EXPECT_EQ(st.meanGap, 0);
    EXPECT_EQ(st.spread, 0.0);

    // The ink entries are 20, 30, 0 and 40, of which three count. The spread divides the root by
    // the count, giving sqrt(200) / 3 = 4.71, where a standard deviation would be sqrt(200 / 3) =
    // 8.16. The expected value is worked out in float and then widened, to match to the last
    // digit.
    const int32_t several[] = {20, 5, 30, 7, 0, 0, 40};
    st = RunStats(several, 7);
    EXPECT_EQ(st.runCount, 3);
    EXPECT_EQ(st.meanRun, 30);
    EXPECT_EQ(st.maxRun, 40);
    EXPECT_EQ(st.minRun, 20);
    EXPECT_EQ(st.meanGap, 6);  // 12 / 2
    // sqrt(2900 - 8100 / 3) / 3 = sqrt(200) / 3
    EXPECT_DOUBLE_EQ(st.spread, static_cast<double>(static_cast<float>(std::sqrt(200.0)) / 3.0f));

    // With no band at all the gap of 40 is still reported, so a mean gap above 0 does not prove
    // that there are two bands.
    const int32_t folded[] = {0, 40};
    st = RunStats(folded, 2);
    EXPECT_EQ(st.runCount, 0);
    EXPECT_EQ(st.meanGap, 40);
}

TEST_F(MeasureTest, LeadingOutlierIsTheLoneLongBandAtTheReadingStart) {
    struct Case {
        std::vector<int32_t> entries;
        bool horizontal;
        int32_t expected;
        // The length lying outside the outlier, between it and the end of the list where reading
        // starts: 0 + 15 before the 60 for rows, 4 + 0 after it for columns. The limit on the
        // outlier's own length is relative: 130 is not below 4 * 30 = 120, so it is refused.
        int32_t extra;
    } cases[] = {
        {{60, 10, 30, 10, 30, 10, 30}, true, 1, 0},     // heading on top
        {{60, 10, 30, 10, 30, 10, 30}, false, 0, 0},    // columns look at the end
        {{30, 10, 30, 10, 30, 10, 60}, false, 1, 0},    // heading column on the right
        {{30, 10, 30, 10, 30, 10, 60}, true, 0, 0},
        {{0, 15, 60, 10, 30, 10, 30}, true, 1, 15},     // past a folded speck
        {{30, 10, 30, 8, 0, 9, 60, 4, 0}, false, 1, 4},
        {{130, 10, 30, 10, 30}, true, 0, 0},            // four typical bands or more
        {{60, 10, 60, 10, 30, 10, 30}, true, 0, 0},     // not alone in its cluster
        {{30, 10, 31, 10, 33}, true, 0, 0},             // one cluster only
    };
    for (const Case& c : cases) {
        int32_t extra = -1;
        EXPECT_EQ(LeadingOutlier(c.entries.data(), static_cast<int32_t>(c.entries.size()),
                                 c.horizontal, &extra),
                  c.expected);
        if (c.expected == 1) {
            EXPECT_EQ(extra, c.extra);
        }
    }
}

LineRunStats Measure(const Page& page, const zstest::Box& box, bool horizontal) {
    LineRunStats st{};
    // Preset so that a test expecting refined to be 0 also proves that MeasureTextLines wrote it.
    st.refined = -1;
    auto tight = page.TightRows();
    auto ptrs = zstest::RowPointers(tight);
    EXPECT_EQ(MeasureTextLines(&st, ptrs.data(), zstest::ToRect(box), horizontal), 1);
    return st;
}

// The pixels step 3 across and 1 down, so no two share a row or a column and no profile entry
// exceeds 1. The last one, at 12 + 3 * 59 = 189, is still inside the box.
TEST_F(MeasureTest, BlankBoxMeasuresAllZeros) {
    Page page(200, 100);
    // One pixel in a row or column is noise, not ink.
    for (int32_t i = 0; i < 60; ++i) page.Set(12 + 3 * i, 15 + i);
    for (bool horizontal : {true, false}) {
        const LineRunStats st = Measure(page, {10, 10, 190, 90}, horizontal);
        EXPECT_EQ(st.refined, 0);
        EXPECT_EQ(st.runCount, 0);
        EXPECT_EQ(st.meanRun, 0);
        EXPECT_EQ(st.maxRun, 0);
        EXPECT_EQ(st.meanGap, 0);
        EXPECT_EQ(st.spread, 0.0);
    }
}

TEST_F(MeasureTest, SingleBandHasNoSpreadAndNoGap) {
    Page page(200, 100);
    page.FillRect({20, 30, 180, 60});
    const LineRunStats st = Measure(page, {10, 10, 190, 90}, true);
    EXPECT_EQ(st.runCount, 1);
    EXPECT_EQ(st.meanRun, 30);
    EXPECT_EQ(st.meanGap, 0);
    EXPECT_EQ(st.spread, 0.0);
}

// Lines of 30 at a pitch of 45 leave gaps of 15. The shifted line starts and mixed glyph widths
// cover the 6-pixel glyph gaps of one line with the ink of others, so the columns run together.
TEST_F(MeasureTest, RegularTextLinesSpreadLittleAcrossAndMuchAlong) {
    Page page(900, 560);
    const zstest::Box block = zstest::HorizontalText(page, 20, 20, 10, 30, 30, 45);
    const zstest::Box box = zstest::Grow(block, 4);
    const LineRunStats rowsSt = Measure(page, box, true);
    EXPECT_EQ(rowsSt.runCount, 10);
    EXPECT_EQ(rowsSt.meanRun, 30);
    EXPECT_EQ(rowsSt.meanGap, 15);
    EXPECT_EQ(rowsSt.spread, 0.0);
    const LineRunStats colsSt = Measure(page, box, false);
    EXPECT_GT(colsSt.maxRun, 250);  // ragged lines leave no blank column
}

TEST_F(MeasureTest, HeadingOnTopIsLeftOutOfTheRowMeasurement) {
    Page page(400, 400);
    page.FillRect({20, 10, 380, 60});  // a 50-row heading
    for (int32_t i = 0; i < 8; ++i) page.FillRect({20, 80 + i * 40, 380, 105 + i * 40});
    const LineRunStats st = Measure(page, {0, 0, 400, 400}, true);
    // The heading of 50 is alone in its size and below 4 * 25 = 100, so the box is measured again
    // without it. With it there would be nine bands with a mean of 250 / 9 = 27.
    EXPECT_EQ(st.refined, 1);
    EXPECT_EQ(st.runCount, 8);
    EXPECT_EQ(st.meanRun, 25);
    EXPECT_EQ(st.maxRun, 25);
    EXPECT_EQ(st.meanGap, 15);
}

TEST_F(MeasureTest, HeadingColumnOnTheRightIsLeftOutOfTheColumnMeasurement) {
    Page page(400, 400);
    for (int32_t i = 0; i < 8; ++i) page.FillRect({10 + i * 40, 20, 35 + i * 40, 380});
    page.FillRect({335, 20, 385, 380});  // a 50-column heading on the right
    const LineRunStats st = Measure(page, {0, 0, 400, 400}, false);
    EXPECT_EQ(st.refined, 1);
    EXPECT_EQ(st.runCount, 8);
    EXPECT_EQ(st.maxRun, 25);
}

// Rows are read from the top, so a long band is looked for there and not at the bottom. The 50-row
// band therefore stays in the count.
TEST_F(MeasureTest, TallBandAtTheEndDoesNotRefineRows) {
    Page page(400, 400);
    for (int32_t i = 0; i < 8; ++i) page.FillRect({20, 10 + i * 40, 380, 35 + i * 40});
    page.FillRect({20, 330, 380, 380});
    const LineRunStats st = Measure(page, {0, 0, 400, 400}, true);
    EXPECT_EQ(st.refined, 0);
    EXPECT_EQ(st.runCount, 9);
}

TEST_F(MeasureTest, IrregularRemainderIsNotAdopted) {
    // Without the heading the lines still differ by far more than 3 rows.
    Page page(400, 420);
    page.FillRect({20, 10, 380, 70});
    const int32_t heights[] = {20, 30, 20, 30, 20, 30};
    int32_t y = 90;
    for (int32_t h : heights) {
        page.FillRect({20, y, 380, y + h});
        y += h + 18;
    }
    // The 60-row heading does qualify as an outlier, being alone in its size and below 4 * 20 =
    // 80. What stops the refinement is the remainder, whose bands differ by 30 - 20 = 10, so the
    // first measurement with all seven bands stands.
    const LineRunStats st = Measure(page, {0, 0, 400, 420}, true);
    EXPECT_EQ(st.refined, 0);
    EXPECT_EQ(st.runCount, 7);
    EXPECT_EQ(st.maxRun, 60);
}

TEST_F(MeasureTest, EmptyBoxMeasuresAllZeros) {
    Page page(50, 50);
    page.FillRect({0, 0, 50, 50});
    // One box has no width and the other has its bottom above its top. The page is solid ink, so
    // reading any of it would show up as a band. An empty box counts as a success here, whereas
    // CheckAutoText rejects one.
    for (const zstest::Box& box : {zstest::Box{10, 10, 10, 40}, zstest::Box{10, 40, 30, 20}}) {
        for (bool horizontal : {true, false}) {
            const LineRunStats st = Measure(page, box, horizontal);
            EXPECT_EQ(st.runCount, 0);
            EXPECT_EQ(st.maxRun, 0);
        }
    }
}

TEST_F(MeasureTest, MemoryFailureReturnsZeroAndFreesEverything) {
    Page page(400, 400);
    page.FillRect({20, 10, 380, 60});
    for (int32_t i = 0; i < 8; ++i) page.FillRect({20, 80 + i * 40, 380, 105 + i * 40});
    const long live = AllocHook().liveBlocks;
    int32_t failures = 0;
    for (long allowed = 0; allowed < 40; ++allowed) {
        LineRunStats st{};
        st.runCount = -5;
        AllocHookArm(allowed);
        // Called directly because Measure expects a return of 1, which the failing rounds do not
        // give. The heading on this page brings in the second measurement, so failures are tried
        // there too.
        const int32_t ok = MeasureTextLines(&st, page.rows(), Rect{0, 0, 400, 400}, true);
        const long injected = AllocHook().failuresInjected;
        AllocHookReset();
        EXPECT_EQ(AllocHook().liveBlocks, live);
        if (injected == 0) {
            EXPECT_EQ(ok, 1);
            EXPECT_EQ(st.refined, 1);
            break;
        }
        ++failures;
        EXPECT_EQ(ok, 0);
    }
    EXPECT_GE(failures, 3);  // the buffers, the clusters, the second measurement
}

}  // namespace
