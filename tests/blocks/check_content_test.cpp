// Tests of the check for pages of rows or columns of small solid marks.
#include <random>

#include "blocks_fixture.h"

using namespace zs;
using namespace blockstest;

namespace {

class CheckContentTest : public BlocksTest {
protected:
    // `rows` rows (or columns) of `count` squares of 10 x 10, 15 apart.
    int32_t PatternKind(int32_t w, int32_t h, int32_t lines, int32_t count, bool columns, bool hollow = false) {
        zstest::Page page(w, h);
        for (int32_t l = 0; l < lines; ++l)
            for (int32_t i = 0; i < count; ++i) {
                const int32_t along = 50 + 25 * i, across = 50 + 40 * l;
                const zstest::Box b = columns ? zstest::Box{across, along, across + 10, along + 10}
                                              : zstest::Box{along, across, along + 10, across + 10};
                if (hollow) page.FrameRect(b, 1);
                else page.FillRect(b);
            }
        Load(page);
        EXPECT_TRUE(RunFront());
        const int32_t kind = Layout().pageContentKind;
        ReleaseCallStorage();
        return kind;
    }
};

TEST_F(CheckContentTest, SixLongRowsOrColumnsOfSolidMarksAreAPattern) {
    EXPECT_EQ(PatternKind(3000, 400, 6, 40, false), 1);
    EXPECT_EQ(PatternKind(400, 3000, 6, 40, true), 2);
    EXPECT_EQ(PatternKind(3000, 400, 5, 40, false), 0);   // five rows only
    EXPECT_EQ(PatternKind(6000, 400, 6, 40, false), 0);   // rows shorter than a fifth of the page
    EXPECT_EQ(PatternKind(3000, 400, 6, 40, false, true), 0);  // hollow squares are no marks
}

// Without memory for a scan the check has no answer (-1, which fails the
// step): neither "no pattern" nor, when the rows could not be scanned,
// the answer of the columns.
TEST_F(CheckContentTest, WithoutMemoryThereIsNoAnswer) {
    for (const bool columns : {false, true}) {
        zstest::Page page(columns ? 400 : 3000, columns ? 3000 : 400);
        for (int32_t l = 0; l < 6; ++l)
            for (int32_t i = 0; i < 40; ++i) {
                const int32_t along = 50 + 25 * i, across = 50 + 40 * l;
                page.FillRect(columns ? zstest::Box{across, along, across + 10, along + 10}
                                      : zstest::Box{along, across, along + 10, across + 10});
            }
        Load(page);
        // The front up to the check, which follows the neighbour links.
        ASSERT_TRUE(GetAllBlock(Rect{0, 0, page.width(), page.height()}, false) && MergeBlock() &&
                    CalcAllNeighbor(1) && CalcAllNeighbor(0));
        NormalizeNeighborIndices();
        const int32_t expected = columns ? 2 : 1;
        ASSERT_EQ(CheckContent(), expected);
        for (const AllocFailure mode : {AllocFailure::Exhausted, AllocFailure::Transient}) {
            for (long allowed = 0;; ++allowed) {
                AllocHookArm(allowed, mode);
                const int32_t kind = CheckContent();
                const bool injected = AllocHook().failuresInjected > 0;
                AllocHookReset();
                EXPECT_EQ(kind, injected ? -1 : expected) << "columns " << columns << ", " << allowed;
                if (!injected) break;
            }
        }
        ReleaseCallStorage();
    }
}

TEST_F(CheckContentTest, ARunNeedsTwentyMarks) {
    EXPECT_EQ(PatternKind(2000, 400, 6, 19, false), 0);
    EXPECT_EQ(PatternKind(2000, 400, 6, 20, false), 1);
}

TEST_F(CheckContentTest, MarksAreSmallAndSolid) {
    struct Case {
        int32_t w, h, pixels;
        bool mark;
    } cases[] = {{6, 6, 36, true},  {20, 20, 240, true}, {5, 10, 50, false},  {21, 10, 210, false},
                 {10, 10, 60, true}, {10, 10, 59, false}, {10, 20, 120, true}, {10, 6, 35, false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsMark(MakeBlock(0, 0, c.w, c.h, KindChar, c.pixels)), c.mark) << c.w << "x" << c.h;
}

TEST_F(CheckContentTest, SimilarMarksHaveLikeSizesAndSmallGaps) {
    const Block a = MakeBlock(0, 0, 10, 10);
    EXPECT_TRUE(SimilarMarks(a, MakeBlock(20, 0, 36, 10), false));   // widths 6 apart
    EXPECT_FALSE(SimilarMarks(a, MakeBlock(20, 0, 37, 10), false));  // 7 apart
    EXPECT_TRUE(SimilarMarks(a, MakeBlock(20, 0, 30, 16), false));   // heights 6 apart
    EXPECT_FALSE(SimilarMarks(a, MakeBlock(20, 0, 30, 17), false));
    EXPECT_TRUE(SimilarMarks(a, MakeBlock(30, 0, 40, 10), false));   // gap 20 = twice the height
    EXPECT_FALSE(SimilarMarks(a, MakeBlock(31, 0, 41, 10), false));
    EXPECT_TRUE(SimilarMarks(a, MakeBlock(0, 30, 10, 40), true));
    EXPECT_FALSE(SimilarMarks(a, MakeBlock(0, 31, 10, 41), true));
}

TEST_F(CheckContentTest, ParallelRunsCountGroupsStrictlyInsideTheirSpan) {
    zstest::Page page(1000, 600);
    Load(page);
    // Spans of at least 200 columns count; a column x counts a group when
    // first < x < last.
    const MarkGroup groups[] = {{100, 400}, {399, 700}, {100, 299}, {0, 1000}, {-50, 1200}};
    EXPECT_EQ(MaxParallelRuns(groups, 2, false), 1);  // they share no column strictly inside both
    EXPECT_EQ(MaxParallelRuns(groups, 3, false), 1);  // a span of 199 does not count
    EXPECT_EQ(MaxParallelRuns(groups, 5, false), 3);
    EXPECT_EQ(MaxParallelRuns(groups, 0, false), 0);
    // Vertical: a sixth of the page height, 100 rows.
    const MarkGroup tall[] = {{0, 100}, {50, 149}};
    EXPECT_EQ(MaxParallelRuns(tall, 2, true), 1);
}

TEST_F(CheckContentTest, ParallelRunsMatchACountOverEveryColumn) {
    zstest::Page page(700, 300);
    Load(page);
    std::mt19937 rng(5);
    std::uniform_int_distribution<int32_t> pos(-30, 730), n(0, 40);
    for (int rep = 0; rep < 200; ++rep) {
        std::vector<MarkGroup> groups(static_cast<std::size_t>(n(rng)));
        for (MarkGroup& g : groups) {
            g.first = pos(rng);
            g.last = g.first + pos(rng) / 2;
        }
        int32_t best = 0;
        for (int32_t x = 0; x < 700; ++x) {
            int32_t c = 0;
            for (const MarkGroup& g : groups) c += g.last - g.first >= 140 && g.first < x && x < g.last;
            best = std::max(best, c);
        }
        ASSERT_EQ(MaxParallelRuns(groups.data(), static_cast<int32_t>(groups.size()), false), best);
    }
}

TEST_F(CheckContentTest, RunsFollowTheLinksBothWays) {
    zstest::Page page(1000, 100);
    Load(page);
    // Five marks linked left to right; the middle one starts the run.
    for (int32_t i = 0; i < 5; ++i) {
        Block b = MakeBlock(10 + 15 * i, 10, 20 + 15 * i, 20);
        if (i > 0) b.neighbors[0].index = static_cast<int16_t>(i - 1);
        if (i < 4) b.neighbors[2].index = static_cast<int16_t>(i + 1);
        AddBlock(b);
    }
    Layout().blocks[3].pixelCount = 10;  // block 3 is no mark: the run ends before it
    GrowArray<int32_t> run;
    run.Init(8, 8);
    ASSERT_TRUE(CollectRun(2, false, run));
    EXPECT_EQ(std::vector<int32_t>(run.begin(), run.end()), (std::vector<int32_t>{2, 1, 0}));
    run.RemoveAll();
}

}  // namespace
