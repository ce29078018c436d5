// Tests of the whole paragraph assembly over hand-made line records, and
// of its behaviour when memory runs out.
#include "core/memory.h"
#include "para_fixture.h"

using namespace zs;
using zstest::Box;
using zstest::ParaTest;

namespace {

class MergeParaTest : public ParaTest {
protected:
    Box text_, picture_;
    // A block of four lines given line by line, a dark picture, a dot
    // above the text and a fleck too small to keep.
    void SetUpPage() {
        std::vector<Box> lines;
        text_ = DrawLines(100, 100, 4, 10, 30, 20, &lines);
        picture_ = {700, 100, 1000, 400};
        page.FillRect(picture_);
        for (const Box& l : lines) AddLine(l, KindHLine);
        AddLine(picture_, KindLarge);
        page.FillRect({150, 94, 156, 99});
        AddLine({150, 94, 156, 99}, KindSmall);
        page.FillRect({500, 500, 502, 502});
        AddLine({500, 500, 502, 502}, KindSmall);
    }
};

TEST_F(MergeParaTest, LinesBecomeAParagraphBesideThePicture) {
    SetUpPage();
    ASSERT_EQ(MergePara(), 1);
    const GrowArray<RegionRecord>& out = Layout().outRegions;
    ASSERT_EQ(out.count, 2);
    EXPECT_EQ(out[0].kind, KindHLine);
    EXPECT_EQ(out[0].box, (Rect{text_.left, 94, text_.right, text_.bottom}));
    EXPECT_EQ(out[1].kind, KindLarge);
    EXPECT_EQ(out[1].box, zstest::ToRect(picture_));
    EXPECT_EQ(Layout().lineArray.items, nullptr);
    EXPECT_EQ(Layout().paragraphs.items, nullptr);
    EXPECT_EQ(Layout().looseRegions.items, nullptr);
}

TEST_F(MergeParaTest, RunningOutOfMemoryFailsCleanlyAtEveryAllocation) {
    SetUpPage();
    const std::vector<RegionRecord> lines(Layout().lineArray.begin(), Layout().lineArray.end());
    ReleaseCallStorage();
    const long baseline = AllocHook().liveBlocks;
    bool completed = false;
    for (long allowed = 0; allowed < 1000 && !completed; ++allowed) {
        for (const RegionRecord& r : lines) Layout().lineArray.Append(r);
        AllocHookArm(allowed);
        const int32_t r = MergePara();
        const bool injected = AllocHook().failuresInjected > 0;
        AllocHookReset();
        // Some failures only make a test fail (a measurement that cannot be
        // made does not fit); the step then still succeeds.
        if (!injected) {
            EXPECT_EQ(r, 1);
        }
        EXPECT_TRUE(r == 0 || r == 1) << "allowed " << allowed;
        EXPECT_EQ(Layout().lineArray.items, nullptr);
        EXPECT_EQ(Layout().paragraphs.items, nullptr);
        EXPECT_EQ(Layout().looseRegions.items, nullptr);
        ReleaseCallStorage();
        EXPECT_EQ(AllocHook().liveBlocks, baseline) << "allowed " << allowed;
        completed = !injected;
    }
    EXPECT_TRUE(completed);
}

}  // namespace
