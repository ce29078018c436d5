// The line entries of a layout run, handed to the tool beside AutoLayout's
// regions: collecting them leaves the regions exactly as they are, and on a
// drawn page every drawn line is one entry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/layout_driver.h"
#include "core/memory.h"
#include "page.h"
#include "zefseg32.h"

namespace {

using zstest::Box;
using zstest::Page;

// Two columns of horizontal text, a block of vertical columns, a ruled
// table and a picture, turned a little.
Page MixedPage(std::vector<Box>* hLines) {
    Page p(1600, 1300);
    // Only these two blocks record their lines, ten each, so a caller that passes a list gets 20
    // boxes, left block first.
    p.TextBlock(100, 100, 10, 22, 20, 24, 6, 36, hLines);
    p.TextBlock(800, 100, 10, 22, 20, 24, 6, 36, hLines);
    for (int32_t c = 0; c < 6; ++c) p.TextColumn(1400 - c * 40, 600, 14, 24, 20, 6, nullptr, c);
    for (int32_t r = 0; r <= 3; ++r) p.HRule(100, 700, 600 + r * 60, 3);
    for (int32_t c = 0; c <= 3; ++c) p.VRule(100 + c * 200, 600, 783, 3);
    // The pattern leaves out one 7 x 5 tile in three, shifted from row to row, so the area is
    // dense but not solid.
    for (int32_t y = 900; y < 1200; ++y)
        for (int32_t x = 150; x < 600; ++x)
            if ((x / 7 + y / 5) % 3 != 0) p.Set(x, y);
    return p;
}

// Compares just the first n records, since the buffers are larger than the results. Both must hold
// n records, and the caller checks that the two counts agree beforehand.
bool SameRegions(const std::vector<LayoutRegion>& a, const std::vector<LayoutRegion>& b,
                 int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const LayoutRegion& x = a[static_cast<size_t>(i)];
        const LayoutRegion& y = b[static_cast<size_t>(i)];
        if (x.left != y.left || x.top != y.top || x.right != y.right || x.bottom != y.bottom ||
            x.kind != y.kind)
            return false;
    }
    return true;
}

TEST(LayoutLineEntries, CollectingLeavesTheRegionsAsTheyAre) {
    for (uint32_t mode : {0u, 2u}) {
        for (double turn : {0.0, 1.5}) {
            const Page page = MixedPage(nullptr).Rotated(turn);
            std::vector<LayoutRegion> plain(512), collected(512);
            LayoutParams a = zstest::LayoutParamsFor(page, plain, mode);
            ASSERT_EQ(AutoLayout(&a), ZEFSEG_OK);
            // The angle is read without arguments from state the layout run leaves behind, so it
            // has to be fetched before the second run replaces it.
            const double skew = AutoDetectSkewAngle();
            std::vector<zs::RegionRecord> entries;
            LayoutParams b = zstest::LayoutParamsFor(page, collected, mode);
            ASSERT_EQ(zs::AutoLayoutWithLineEntries(&b, entries), ZEFSEG_OK);
            ASSERT_EQ(a.regionCount, b.regionCount) << "mode " << mode << " turn " << turn;
            EXPECT_TRUE(SameRegions(plain, collected, a.regionCount));
            // Exact equality is intended: collecting entries must not alter the measurement even
            // in the last bit.
            EXPECT_EQ(skew, AutoDetectSkewAngle());
            EXPECT_FALSE(entries.empty());
        }
    }
}

// The page is left unturned here, because the recorded boxes are upright and would not fit rotated
// lines.
TEST(LayoutLineEntries, EveryDrawnLineIsOneEntry) {
    std::vector<Box> drawn;
    const Page page = MixedPage(&drawn);
    ASSERT_EQ(drawn.size(), 20u);
    std::vector<LayoutRegion> out(512);
    LayoutParams p = zstest::LayoutParamsFor(page, out, 0);
    std::vector<zs::RegionRecord> entries;
    ASSERT_EQ(zs::AutoLayoutWithLineEntries(&p, entries), ZEFSEG_OK);
    for (const Box& d : drawn) {
        int32_t hits = 0;
        for (const zs::RegionRecord& e : entries) {
            if (e.kind != zs::KindHLine) continue;
            // Lines are 36 pixels apart, so a tolerance of 4 cannot match a neighbour. A count of
            // 0 means a missing line, 2 a duplicate.
            if (std::abs(e.box.left - d.left) <= 4 && std::abs(e.box.right - d.right) <= 4 &&
                std::abs(e.box.top - d.top) <= 4 && std::abs(e.box.bottom - d.bottom) <= 4)
                ++hits;
        }
        EXPECT_EQ(hits, 1) << zstest::ToString(d);
    }
}

// Raises the number of allocations allowed by one per round, so the failure moves through the call
// step by step until a round finishes without meeting one.
TEST(LayoutLineEntries, RunningOutOfMemoryGivesAllEntriesOrNone) {
    const Page page = MixedPage(nullptr);
    std::vector<LayoutRegion> out(512);
    std::vector<zs::RegionRecord> reference;
    LayoutParams r = zstest::LayoutParamsFor(page, out, 0);
    ASSERT_EQ(zs::AutoLayoutWithLineEntries(&r, reference), ZEFSEG_OK);
    for (long allowed = 0; allowed < 200000; ++allowed) {
        // The list starts with a stale record, so finding it empty after a failure proves that the
        // call cleared it.
        std::vector<zs::RegionRecord> entries{zs::RegionRecord{}};
        LayoutParams p = zstest::LayoutParamsFor(page, out, 0);
        zs::AllocHookArm(allowed);
        const int32_t status = zs::AutoLayoutWithLineEntries(&p, entries);
        // Read before the reset and before anything else runs, so the flag speaks for this call
        // alone.
        const bool injected = zs::AllocHook().failuresInjected > 0;
        zs::AllocHookReset();
        // Success is accepted even when a failure was injected, but then the list must be as long
        // as the undisturbed one.
        if (status == ZEFSEG_OK) {
            EXPECT_EQ(entries.size(), reference.size()) << "allowed " << allowed;
        } else {
            EXPECT_EQ(status, ZEFSEG_FAILED);
            EXPECT_TRUE(entries.empty());
        }
        if (!injected) return;
    }
    // Reached only if every round up to the limit still met a failure, which keeps the loop from
    // running forever.
    FAIL() << "the call never completed";
}

}  // namespace
