// The paragraph passes look only at the paragraphs near a box (through the
// grid over the boxes); on random pages they must leave exactly what their
// plain forms, which look at every pair, leave: the same paragraphs in the
// same order, the same loose marks.  Also when the grid cannot be had (a
// box without area, memory running out in the middle of a pass).
#include <functional>
#include <random>

#include "para_fixture.h"
#include "paragraphs/paragraph_index.h"
#include "plain_passes.h"
#include "random_paragraphs.h"

using namespace zs;
using zstest::ParagraphState;
using zstest::RandomStyle;

namespace {

struct Pass {
    const char* name;
    std::function<bool()> library;  // false: the pass failed (memory)
    std::function<void()> plain;
    // The line measurements behind some tests take memory of their own, so
    // that running out of memory may change the result of the pass.
    bool measuresLines;
    // The pass starts from line records (the paragraphs and marks of the
    // random page become lines).
    bool fromLines = false;
};

// The steps of MergePara in their plain forms, for the whole assembly.
void PlainMergePara() {
    LayoutState& st = Layout();
    SplitLineArray();
    plain::grouping::GroupLines();
    plain::merging::MergeParagraphs();
    plain::small::JoinSmallParagraphs();
    plain::loose::AbsorbLooseRegions();
    plain::stack::StackParagraphs();
    plain::overlaps::ResolveOverlaps();
    plain::overlaps::DropContainedParagraphs();
    plain::extend::ExtendParagraphs();
    plain::fragments::JoinNeighborFragments();
    ReclassifyParagraphs();
    plain::loose::AbsorbLooseRegions();
    plain::stack::StackParagraphs();
    plain::along::JoinAlongLines();
    plain::stack::StackParagraphs();
    plain::overlaps::ResolveOverlaps();
    plain::overlaps::DropContainedParagraphs();
    plain::extend::ExtendParagraphs();
    plain::pictures::FinishPictures();
    for (const Paragraph& p : st.paragraphs)
        st.outRegions.Append(RegionRecord{p.box, static_cast<uint8_t>(p.kind & 0xFF)});
    for (const RegionRecord& r : st.looseRegions) st.outRegions.Append(r);
    st.lineArray.RemoveAll();
    st.paragraphs.RemoveAll();
    st.looseRegions.RemoveAll();
}

const std::vector<Pass>& Passes() {
    static const std::vector<Pass> passes = {
        {"GroupLines", [] { return GroupLines(); }, [] { plain::grouping::GroupLines(); }, false, true},
        {"MergeParagraphs", [] { return MergeParagraphs(); }, [] { plain::merging::MergeParagraphs(); }, true},
        {"JoinSmallParagraphs", [] { JoinSmallParagraphs(); return true; },
         [] { plain::small::JoinSmallParagraphs(); }, false},
        {"AbsorbLooseRegions", [] { AbsorbLooseRegions(); return true; },
         [] { plain::loose::AbsorbLooseRegions(); }, false},
        {"StackParagraphs", [] { StackParagraphs(); return true; }, [] { plain::stack::StackParagraphs(); },
         false},
        {"ResolveOverlaps", [] { return ResolveOverlaps(); }, [] { plain::overlaps::ResolveOverlaps(); }, false},
        {"DropContainedParagraphs", [] { DropContainedParagraphs(); return true; },
         [] { plain::overlaps::DropContainedParagraphs(); }, false},
        {"ExtendParagraphs", [] { return ExtendParagraphs(); }, [] { plain::extend::ExtendParagraphs(); }, true},
        {"JoinNeighborFragments", [] { JoinNeighborFragments(); return true; },
         [] { plain::fragments::JoinNeighborFragments(); }, false},
        {"JoinAlongLines", [] { JoinAlongLines(); return true; }, [] { plain::along::JoinAlongLines(); }, true},
        {"FinishPictures", [] { FinishPictures(); return true; }, [] { plain::pictures::FinishPictures(); },
         true},
        {"MergePara", [] { return MergePara() == 1; }, [] { PlainMergePara(); }, true, true},
    };
    return passes;
}

// The random page as line records: every paragraph a line of its kind,
// every loose mark a mark record.
void AsLines() {
    LayoutState& st = Layout();
    st.lineArray.RemoveAll();
    for (const Paragraph& p : st.paragraphs)
        st.lineArray.Append(RegionRecord{p.box, static_cast<uint8_t>(p.kind)});
    for (const RegionRecord& r : st.looseRegions) st.lineArray.Append(r);
    st.paragraphs.RemoveAll();
    st.looseRegions.RemoveAll();
}

class IndexedPassesTest : public zstest::ParaTest {
protected:
    // Runs the plain form and the library's form of a pass from the same
    // start; returns the first difference.
    void MakePage(const Pass& pass, uint32_t seed, RandomStyle style) {
        zstest::MakeRandomParagraphs(page, seed, style);
        if (pass.fromLines) AsLines();
    }
    std::string Compare(const Pass& pass) {
        const std::vector<RegionRecord> lines(Layout().lineArray.begin(), Layout().lineArray.end());
        const ParagraphState start = zstest::SaveState();
        pass.plain();
        const ParagraphState expected = zstest::SaveState();
        zstest::RestoreState(start);
        for (const RegionRecord& r : lines) Layout().lineArray.Append(r);
        if (!pass.library()) return "the pass failed";
        return zstest::Difference(expected, zstest::SaveState());
    }
    // The profile buffers at their full size, so that only the grid can
    // run out of memory.
    static void HoldScratch() {
        for (int32_t s = 0; s < kScratchSlots; ++s) ScratchBuffer(s, std::max(kWidth, kHeight));
    }
};

std::string Slots(const NearestSlots& n) {
    std::string s;
    for (int32_t k = 0; k < 4; ++k) s += std::to_string(n.index[k]) + "/" + std::to_string(n.gap[k]) + " ";
    return s;
}

TEST_F(IndexedPassesTest, GridAnswersAsAScanOfEveryParagraph) {
    // Nearest paragraphs on each side (however far), overlaps and boxes
    // that cut into others, while boxes grow and paragraphs are removed.
    std::mt19937 rng(5);
    std::uniform_int_distribution<int32_t> pos(-50, 1250), size(1, 300), pick(0, 999);
    for (RandomStyle style : zstest::kRandomStyles)
        for (uint32_t seed = 1; seed <= 10; ++seed) {
            zstest::MakeRandomParagraphs(page, seed, style);
            ASSERT_TRUE(ParaIndex().Build());
            for (int32_t round = 0; round < 300; ++round) {
                const int32_t n = Paras().count;
                const int32_t self = pick(rng) % (n + 1) - 1;  // -1: a free box
                Rect box{pos(rng), pos(rng), 0, 0};
                box.right = box.left + size(rng) / (1 + pick(rng) % 8);
                box.bottom = box.top + size(rng) / (1 + pick(rng) % 8);
                if (self >= 0) box = Paras()[self].box;
                for (bool textOnly : {false, true})
                    ASSERT_EQ(Slots(IndexFindNearest(box, self, textOnly)),
                              Slots(FindNearestParagraphs(box, self, textOnly)))
                        << zstest::StyleName(style) << " seed " << seed << " round " << round;
                const int32_t other = pick(rng) % (n + 1) - 1;
                ASSERT_EQ(IndexOverlapsOther(box, self, other), OverlapsOther(box, self, other));
                ASSERT_EQ(IndexProtrudesInto(box, self, other), ProtrudesInto(box, self, other));
                // The page changes as the passes change it.
                if (n > 0 && pick(rng) < 300) {
                    const int32_t g = pick(rng) % n;
                    const Rect before = Paras()[g].box;
                    Paras()[g].box = RectUnion(before, Rect{before.left - pick(rng) % 90, before.top - pick(rng) % 40,
                                                            before.right + pick(rng) % 90, before.bottom + pick(rng) % 40});
                    ParaIndex().Grew(g, before);
                }
                if (n > 0 && pick(rng) < 100) Paras()[pick(rng) % n].kind = ParaRemoved;
            }
        }
}

TEST_F(IndexedPassesTest, InkTestsBesideABoxAnswerAsMeasuringTheWholeSpan) {
    // A mark or a narrow piece beside (above, below) a paragraph, touching
    // it, apart from it, overlapping it, with ink between or not.
    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> pos(0, 1100), size(1, 200), gap(-20, 40), pick(0, 99);
    for (RandomStyle style : zstest::kRandomStyles)
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            zstest::MakeRandomParagraphs(page, seed, style);
            for (int32_t round = 0; round < 400; ++round) {
                const int32_t n = Paras().count;
                Rect b = n > 0 && pick(rng) < 70 ? Paras()[pick(rng) % n].box
                                                 : Rect{pos(rng) % 900, pos(rng) % 800, 0, 0};
                if (b.right <= b.left) b.right = b.left + size(rng);
                if (b.bottom <= b.top) b.bottom = b.top + size(rng) / 3 + 1;
                const int32_t side = pick(rng) % 4;
                const int32_t w = 1 + size(rng) / (1 + pick(rng) % 10), h = 1 + size(rng) / (1 + pick(rng) % 10);
                const int32_t g = gap(rng);
                Rect a{};
                switch (side) {  // b lies on `side` of a
                    case SideRight: a = Rect{b.left - g - w, b.top + gap(rng), b.left - g, 0}; break;
                    case SideLeft: a = Rect{b.right + g, b.top + gap(rng), b.right + g + w, 0}; break;
                    case SideBelow: a = Rect{b.left + gap(rng), b.top - g - h, 0, b.top - g}; break;
                    default: a = Rect{b.left + gap(rng), b.bottom + g, 0, b.bottom + g + h}; break;
                }
                if (side == SideRight || side == SideLeft) a.bottom = a.top + h;
                else a.right = a.left + w;
                auto inPage = [&](const Rect& r) {
                    return r.left >= 0 && r.top >= 0 && r.right <= kWidth && r.bottom <= kHeight;
                };
                if (!inPage(a) || !inPage(b) || !inPage(RectUnion(a, b))) continue;
                if (side == SideRight || side == SideLeft)
                    ASSERT_EQ(RowsAgree(a, b, side), plain::helpers::RowsAgree(a, b, side))
                        << zstest::StyleName(style) << " seed " << seed << " round " << round;
                else
                    ASSERT_EQ(ColumnsAgree(a, b, side), plain::helpers::ColumnsAgree(a, b, side))
                        << zstest::StyleName(style) << " seed " << seed << " round " << round;
            }
        }
}

TEST_F(IndexedPassesTest, PassesLeaveWhatTheirPlainFormsLeaveOnRandomPages) {
    for (const Pass& pass : Passes())
        for (RandomStyle style : zstest::kRandomStyles)
            for (uint32_t seed = 1; seed <= 25; ++seed) {
                MakePage(pass, seed, style);
                const std::string d = Compare(pass);
                ASSERT_EQ(d, "") << pass.name << " on a " << zstest::StyleName(style) << " page, seed " << seed;
            }
}

TEST_F(IndexedPassesTest, PassesMakeChangesOnTheRandomPages) {
    // The comparison above means something only if the passes do work.
    for (const Pass& pass : Passes()) {
        int32_t changedPages = 0;
        for (RandomStyle style : zstest::kRandomStyles)
            for (uint32_t seed = 1; seed <= 25; ++seed) {
                MakePage(pass, seed, style);
                if (pass.fromLines) continue;  // nothing to compare it with
                const ParagraphState start = zstest::SaveState();
                pass.library();
                changedPages += zstest::Difference(start, zstest::SaveState()).empty() ? 0 : 1;
            }
        if (!pass.fromLines) {
            EXPECT_GT(changedPages, 15) << pass.name;
        }
    }
}

TEST_F(IndexedPassesTest, ABoxWithoutAreaLeavesEveryPassToThePlainScan) {
    for (const Pass& pass : Passes())
        for (uint32_t seed = 1; seed <= 8; ++seed) {
            MakePage(pass, seed, RandomStyle::Text);
            if (pass.fromLines)
                Layout().lineArray.Append(RegionRecord{Rect{600, 500, 600, 540}, KindRemoved});
            else
                Paras().Append(Paragraph{Rect{600, 500, 600, 540}, ParaRemoved, 0, 0, 1});
            if (!pass.fromLines) {
                EXPECT_FALSE(ParaIndex().Build());
            }
            ASSERT_EQ(Compare(pass), "") << pass.name << " seed " << seed;
        }
}

TEST_F(IndexedPassesTest, NestedFramesThatCoverThePageLeaveThePassesToThePlainScan) {
    // Hundreds of boxes each covering most of the page would register in
    // nearly every cell; the grid declines them and the passes still give
    // their plain results.
    for (const Pass& pass : Passes()) {
        if (pass.fromLines) continue;
        zstest::MakeRandomParagraphs(page, 3, RandomStyle::Text);
        for (int32_t k = 0; k < 800; ++k) {
            const Rect frame{10 + k % 40, 10 + k % 40, kWidth - 10 - k % 40, kHeight - 10 - k % 40};
            Paras().Append(Paragraph{frame, k % 3 == 0 ? ParaHText : ParaPicture, 20, 0, 1});
        }
        EXPECT_FALSE(ParaIndex().Build());
        ASSERT_EQ(Compare(pass), "") << pass.name;
    }
}

TEST_F(IndexedPassesTest, MemoryRunningOutInAPassChangesNoResult) {
    for (const Pass& pass : Passes()) {
        if (pass.measuresLines) continue;
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            MakePage(pass, seed, seed == 3 ? RandomStyle::Grid : RandomStyle::Text);
            const std::vector<RegionRecord> lines(Layout().lineArray.begin(), Layout().lineArray.end());
            const ParagraphState start = zstest::SaveState();
            pass.plain();
            const ParagraphState expected = zstest::SaveState();
            bool completed = false;
            for (long allowed = 0; allowed < 200 && !completed; ++allowed) {
                zstest::RestoreState(start);
                Layout().lineArray.RemoveAll();
                for (const RegionRecord& r : lines) Layout().lineArray.Append(r);
                ReleaseScratch();
                HoldScratch();
                AllocHookArm(allowed);
                const bool ran = pass.library();
                completed = AllocHook().failuresInjected == 0;
                AllocHookReset();
                // A pass may fail for want of its own working storage; it
                // then reports it.  Once it runs, its result is whole.
                if (!ran) continue;
                ASSERT_EQ(zstest::Difference(expected, zstest::SaveState()), "")
                    << pass.name << " seed " << seed << " allowed " << allowed;
            }
            EXPECT_TRUE(completed) << pass.name;
        }
    }
}

}  // namespace
