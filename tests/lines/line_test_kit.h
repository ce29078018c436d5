// line_test_kit.h - hand-made layout states for the line-assembly tests:
// blocks with neighbour links, line candidates and line entries, without
// running the block steps.
#pragma once

#include <cstdint>
#include <vector>

#include "core/core.h"
#include "lines/box_index.h"
#include "lines/line_core.h"
#include "lines/line_segments.h"
#include "lines/lines.h"

namespace linetest {

using zs::Block;
using zs::LineCandidate;
using zs::Rect;
using zs::RegionRecord;

// Resets the process-wide layout state for a hand-made page and puts it
// back afterwards.
class Scene {
public:
    explicit Scene(int32_t width = 4000, int32_t height = 4000, int32_t charMin = 8,
                   int32_t charTypical = 20, int32_t charMax = 40) {
        zs::ReleaseCallStorage();
        zs::ClearTextLines();
        zs::LayoutState& st = zs::Layout();
        st.imageWidth = width;
        st.imageHeight = height;
        st.charSizeMin = charMin;
        st.charSizeTypical = charTypical;
        st.charSizeMax = charMax;
        st.pageContentKind = 0;
        st.allowHorizontalText = true;
        st.allowVerticalText = true;
        savedSkew_ = st.skewAngle;
    }
    ~Scene() {
        zs::ReleaseCallStorage();
        zs::ClearTextLines();
        zs::LayoutState& st = zs::Layout();
        st.allowHorizontalText = true;
        st.allowVerticalText = true;
        st.pageContentKind = 0;
        st.skewAngle = savedSkew_;
        zs::SetBoxIndexEnabled(true);
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // A block with no links; returns its index.
    static int32_t AddBlock(const Rect& box, uint8_t kind = zs::KindChar, int32_t charScore = 80) {
        Block b{};
        b.left = box.left;
        b.top = box.top;
        b.right = box.right;
        b.bottom = box.bottom;
        b.pixelCount = box.Width() * box.Height() / 2;
        b.kind = kind;
        b.charScore = charScore;
        for (zs::NeighborSlot& s : b.neighbors) s = zs::NeighborSlot{-1, -1, -1, 2147483648.0f};
        return zs::Layout().blocks.Append(b);
    }

    // Links a to b on side `side` of a (one way), with the gap between them.
    static void Link(int32_t a, int32_t side, int32_t b, int16_t align = 0) {
        Block& ba = zs::Layout().blocks[a];
        const Block& bb = zs::Layout().blocks[b];
        ba.neighbors[side].index = static_cast<int16_t>(b);
        ba.neighbors[side].gap = static_cast<int16_t>(zs::SideGap(side, ba, bb));
        ba.neighbors[side].alignOffset = align;
        ba.neighbors[side].cost = 0.5f;
    }
    // Links both ways: b on side `side` of a, a on the opposite side of b.
    static void LinkBoth(int32_t a, int32_t side, int32_t b, int16_t align = 0) {
        Link(a, side, b, align);
        Link(b, zs::OppositeSide(side), a, align);
    }

    // A row of `count` blocks of w x h, `gap` apart, linked left and right;
    // returns the indices.
    static std::vector<int32_t> Row(int32_t x, int32_t y, int32_t count, int32_t w, int32_t h,
                                    int32_t gap) {
        std::vector<int32_t> ids;
        for (int32_t k = 0; k < count; ++k) {
            const int32_t left = x + k * (w + gap);
            ids.push_back(AddBlock(Rect{left, y, left + w, y + h}));
            if (k > 0) LinkBoth(ids[k - 1], zs::SideRight, ids[k]);
        }
        return ids;
    }
    // A column of blocks going down, linked above and below.
    static std::vector<int32_t> Column(int32_t x, int32_t y, int32_t count, int32_t w, int32_t h,
                                       int32_t gap) {
        std::vector<int32_t> ids;
        for (int32_t k = 0; k < count; ++k) {
            const int32_t top = y + k * (h + gap);
            ids.push_back(AddBlock(Rect{x, top, x + w, top + h}));
            if (k > 0) LinkBoth(ids[k - 1], zs::SideBelow, ids[k]);
        }
        return ids;
    }

    // A candidate with the given box, members and score, appended to lines.
    static int32_t AddCandidate(zs::GrowArray<LineCandidate>& lines, const Rect& box,
                                const std::vector<int32_t>& members, float score = -1.0f) {
        LineCandidate c{};
        c.box = box;
        c.score = score;
        c.members = nullptr;
        c.memberCount = 0;
        for (int32_t m : members) zs::AppendMember(c, m);
        return lines.Append(c);
    }

    static int32_t AddEntry(const Rect& box, uint8_t kind) {
        return zs::Layout().lineArray.Append(RegionRecord{box, kind});
    }

    static bool CreateFlags() { return zs::CreateLineFlags(); }

private:
    double savedSkew_ = 0.0;
};

inline std::vector<int32_t> Members(const LineCandidate& c) {
    return std::vector<int32_t>(c.members, c.members + c.memberCount);
}

inline std::vector<RegionRecord> Entries() {
    const zs::GrowArray<RegionRecord>& a = zs::Layout().lineArray;
    return std::vector<RegionRecord>(a.begin(), a.end());
}

inline bool SameEntries(const std::vector<RegionRecord>& a, const std::vector<RegionRecord>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i].box == b[i].box) || a[i].kind != b[i].kind) return false;
    return true;
}

}  // namespace linetest
