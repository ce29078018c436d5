// Every export under memory exhaustion: the library's allocations are made
// to fail one after another (the first n succeed, the rest fail) and each
// call must return the export's documented failure code, or succeed with
// exactly the normal result, write nothing it should not, leak nothing,
// and leave the library able to give the normal result on the next call.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "core/memory.h"
#include "page.h"
#include "zefseg32.h"

namespace {

using zstest::Page;

Page TestPage() {
    Page p(900, 700);
    p.TextRow(100, 40, 16, 24, 30, 8);
    p.TextBlock(60, 110, 8, 16, 14, 20, 5, 34);
    p.TextBlock(480, 110, 8, 16, 14, 20, 5, 34);
    // The rules form a closed grid of three by three cells: horizontals at y = 420, 490, 560 and
    // 630, verticals at x = 60, 320, 580 and 840. The verticals end at 632, the last rule's 630
    // plus its thickness of 2. The text rows below start at 440, 510 and 580, 20 under a rule, so
    // changing the 70 pitch in one loop means changing it in the other.
    for (int32_t i = 0; i <= 3; ++i) p.HRule(60, 840, 420 + i * 70, 2);
    for (int32_t i = 0; i <= 3; ++i) p.VRule(60 + i * 260, 420, 632, 2);
    for (int32_t r = 0; r < 3; ++r) p.TextRow(80, 440 + r * 70, 10, 14, 20, 6);
    for (int32_t k = 0; k < 3; ++k) p.TextColumn(860 - k * 30, 110, 8, 20, 20, 3);
    return p.Rotated(0.8);
}

// Runs `call` with 0, 1, 2, ... allocations allowed until it runs through
// without an injected failure.  `check(failed)` inspects each outcome.
void ExhaustAllocations(const std::function<int32_t()>& call,
                        const std::function<void(int32_t status, bool injected)>& check) {
    // A call that makes three allocations runs four times: budgets 0, 1 and 2 hit a failure,
    // budget 3 completes and ends the loop. The upper bound only stops a call that keeps failing
    // however much it is allowed.
    for (long allowed = 0; allowed < 200000; ++allowed) {
        const long liveBefore = zs::AllocHook().liveBlocks;
        zs::AllocHookArm(allowed);
        const int32_t status = call();
        const bool injected = zs::AllocHook().failuresInjected > 0;
        // The hook is disarmed before check runs, because check may call the library and allocate
        // itself, and those allocations must not be made to fail.
        zs::AllocHookReset();
        check(status, injected);
        // Growth is measured per call, not from the start of the loop. The slack of 64 blocks
        // leaves room for state the library keeps between calls, such as the text lines
        // GetTextLineCount reports later.
        EXPECT_LE(zs::AllocHook().liveBlocks, liveBefore + 64) << "allowed " << allowed;
        // This comes after check, so the first undisturbed call has its result compared as well.
        if (!injected) return;
    }
    FAIL() << "the call never completed";
}

TEST(AllocationFailure, AutoLayoutFailsWithFourAndWritesNoRegion) {
    Page page = TestPage();
    std::vector<LayoutRegion> regions(256);
    auto run = [&](LayoutParams& p) {
        // Starting from fresh parameters keeps a regionCount left by the previous run from passing
        // for this run's answer.
        p = LayoutParams{};
        p.width = page.width();
        p.height = page.height();
        p.bitsPerPixel = 1;
        p.rows = page.rows();
        p.xDpi = p.yDpi = 300;
        p.regionCapacity = 256;
        p.regions = regions.data();
        p.mode = 2;
        return AutoLayout(&p);
    };
    LayoutParams reference{};
    ASSERT_EQ(run(reference), ZEFSEG_OK);
    // A copy is needed because later runs write into the same regions buffer.
    std::vector<LayoutRegion> expected(regions.begin(), regions.begin() + reference.regionCount);
    LayoutParams p{};
    auto same = [&] {
        // Comparing the counts first keeps the loop inside expected, which holds exactly
        // reference.regionCount entries.
        if (p.regionCount != reference.regionCount) return false;
        for (int32_t i = 0; i < p.regionCount; ++i)
            if (std::memcmp(&regions[i], &expected[i], 17) != 0) return false;
        return true;
    };
    ExhaustAllocations([&] { return run(p); },
                       [&](int32_t status, bool injected) {
                           // Success is accepted even when an allocation failed, provided the
                           // regions match the reference; a failure status is accepted only when
                           // one was injected.
                           if (status == ZEFSEG_OK) {
                               EXPECT_TRUE(same());
                           } else {
                               EXPECT_TRUE(injected);
                               EXPECT_EQ(status, ZEFSEG_FAILED);
                               EXPECT_EQ(p.regionCount, 0);
                           }
                       });
    LayoutParams again{};
    ASSERT_EQ(run(again), ZEFSEG_OK);
    ASSERT_EQ(again.regionCount, reference.regionCount);
    for (int32_t i = 0; i < again.regionCount; ++i) {
        EXPECT_EQ(regions[i].left, expected[i].left);
        EXPECT_EQ(regions[i].kind, expected[i].kind);
    }
}

TEST(AllocationFailure, AutoLineInfoFailsCleanlyAndRecovers) {
    Page page = TestPage();
    auto run = [&] {
        return AutoLineInfo(page.rows(), page.width(), page.height(), 0, 0, page.width(),
                            page.height(), 300);
    };
    ASSERT_EQ(run(), ZEFSEG_OK);
    // The count is read from state the library holds after the call, so it has to be saved before
    // the failing runs replace that state.
    const int32_t lines = GetTextLineCount();
    ExhaustAllocations(run, [&](int32_t status, bool injected) {
        if (status == ZEFSEG_OK) {
            EXPECT_EQ(GetTextLineCount(), lines);
            return;
        }
        EXPECT_TRUE(injected);
        EXPECT_TRUE(status == ZEFSEG_NO_PAGE_MAP || status == ZEFSEG_FAILED) << status;
        // The line count is pinned to 0 for this status only; after ZEFSEG_FAILED the test makes
        // no demand on it.
        if (status == ZEFSEG_NO_PAGE_MAP) {
            EXPECT_EQ(GetTextLineCount(), 0);
        }
    });
    ASSERT_EQ(run(), ZEFSEG_OK);
    EXPECT_EQ(GetTextLineCount(), lines);
}

TEST(AllocationFailure, AutoDetectOnEveryDepth) {
    Page page = TestPage();
    int32_t stride = 0;
    // Grey8 fills in stride, so it has to run before RowPointers uses the value.
    std::vector<uint8_t> grey = page.Grey8(&stride);
    auto greyRows = zstest::RowPointers(grey, stride, page.height());
    for (int32_t depth : {1, 8}) {
        SkewParams p{};
        auto run = [&] {
            p = SkewParams{};
            p.width = page.width();
            p.height = page.height();
            p.bitsPerPixel = depth;
            p.rows = depth == 1 ? page.rows() : greyRows.data();
            // The marker is put back before each call; otherwise the angle of an earlier success
            // would hide whether a failing call wrote to the field.
            p.angle = -99.0;
            return AutoDetect(&p);
        };
        ASSERT_EQ(run(), ZEFSEG_OK);
        const double angle = p.angle;
        ExhaustAllocations(run, [&](int32_t status, bool injected) {
            // Out of memory on any depth: no angle, nothing written.
            if (status == ZEFSEG_OK) {
                // The comparison is exact, without tolerance: a run that succeeds must reproduce
                // the same double.
                EXPECT_EQ(p.angle, angle) << depth;
            } else {
                EXPECT_TRUE(injected);
                EXPECT_EQ(status, ZEFSEG_NO_ANGLE) << depth;
                EXPECT_EQ(p.angle, -99.0) << depth;
            }
        });
        run();
        EXPECT_EQ(p.angle, angle) << depth;
    }
}

TEST(AllocationFailure, AdjustSkewLeavesThePageUntouchedOnFailure) {
    const Page original = TestPage();
    Page page = original;
    ExhaustAllocations(
        [&] {
            // AdjustSkew works on the page's own rows, so the page is restored first; a shear from
            // an earlier round would otherwise add up and spoil the comparison with original.
            page = original;
            ShearParams p{page.width(), page.height(), page.mutableRows(), 25};
            return AdjustSkew(&p);
        },
        [&](int32_t status, bool injected) {
            EXPECT_TRUE(status == ZEFSEG_OK || (injected && status == ZEFSEG_FAILED)) << status;
            if (status == ZEFSEG_FAILED) {
                EXPECT_TRUE(page == original);
            }
        });
}

TEST(AllocationFailure, AutoEraseLineReturnsZeroAndKeepsThePageWhole) {
    const Page original = TestPage();
    Page reference = original;
    // The reference is erased before any failure is injected, which gives the fully erased page
    // that later outcomes are compared with.
    ASSERT_EQ(AutoEraseLine(reference.mutableRows(), reference.width(), reference.height(), 0, 0,
                            0, reference.width() - 1, reference.height() - 1),
              ZEFSEG_OK);
    Page page = original;
    ExhaustAllocations(
        [&] {
            page = original;
            return AutoEraseLine(page.mutableRows(), page.width(), page.height(), 0, 0, 0,
                                 page.width() - 1, page.height() - 1);
        },
        [&](int32_t status, bool) {
            // The status must be ZEFSEG_OK even when an allocation failed, so only the page's
            // pixels tell whether the erasing took place.
            EXPECT_EQ(status, ZEFSEG_OK);
            // Under exhaustion a page comes back unchanged or fully erased,
            // never half-written.
            EXPECT_TRUE(page == original || page == reference);
        });
}

TEST(AllocationFailure, CheckAutoTextFailsWithFourWithoutAVerdict) {
    Page page = TestPage();
    CheckTextParams p{};
    auto run = [&] {
        p = CheckTextParams{page.width(), page.height(), page.rows(), 60, 110, 440, 380, -7};
        return CheckAutoText(&p);
    };
    // The normal status and verdict are recorded rather than fixed in the test; what matters is
    // that later runs repeat them.
    const int32_t normal = run();
    const int32_t verdict = p.result;
    ExhaustAllocations(run, [&](int32_t status, bool injected) {
        // An injected failure that the call absorbs takes the other branch and must give the
        // normal status and verdict. Only a reported failure must leave the -7 that run stored in
        // result.
        if (status == ZEFSEG_FAILED && injected) {
            EXPECT_EQ(p.result, -7);
        } else {
            EXPECT_EQ(status, normal);
            EXPECT_EQ(p.result, verdict);
        }
    });
    EXPECT_EQ(run(), normal);
    EXPECT_EQ(p.result, verdict);
}

}  // namespace
