// group_lines.cpp - the first paragraphs: loose marks set aside, lines
// stacked into blocks.
//
// Dots, flecks and thin strokes (kinds 7, 8, 9) are not lines; the ones
// big enough to matter wait in looseRegions until a paragraph can take
// them.  Every other record of lineArray starts a paragraph, and a
// horizontal (vertical) text line collects the lines below (beside) it
// that share its edges and height and continue its line pitch: the lines
// of one block of text.
//
// A block's passes look only at the later lines within a line (plus the
// gap limit) of its box, found in array order with a grid over the line
// boxes; no other line passes the tests.
#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "paragraphs/paragraph_index.h"
#include "paragraphs/paragraphs.h"

namespace zs {

bool SplitLineArray() {
    LayoutState& st = Layout();
    GrowArray<RegionRecord>& lines = st.lineArray;
    const int64_t minArea = (static_cast<int64_t>(st.charSizeMin) * st.charSizeMin) / 4;
    int32_t kept = 0;
    for (int32_t i = 0; i < lines.count; ++i) {
        const RegionRecord r = lines[i];
        if (r.kind == KindSmall || r.kind == KindThinV || r.kind == KindThinH) {
            const int32_t w = r.box.Width(), h = r.box.Height();
            if (w >= 4 && h >= 4 && Area(r.box) >= minArea && st.looseRegions.Append(r) < 0)
                return false;
            continue;
        }
        lines[kept++] = r;
    }
    lines.count = kept;
    return true;
}

namespace {

// The kind a line gives the paragraph it starts: a text line shorter than
// one and a half characters has no orientation yet.
int32_t SeedKind(const RegionRecord& line) {
    const int32_t shortLine = Layout().charSizeTypical * 3 / 2;  // pixels
    if (line.kind == KindHLine && line.box.Width() < shortLine) return ParaText;
    if (line.kind == KindVLine && line.box.Height() < shortLine) return ParaText;
    return line.kind;
}

// Whether candidate c continues paragraph p, started by seed line l, as its
// next line; *gap receives the gap to it.
bool ContinuesBlock(const Paragraph& p, const RegionRecord& l, const RegionRecord& c,
                    int32_t* gap) {
    const int32_t k = Spacing(p);
    const Rect& pb = p.box;
    const Rect& cb = c.box;
    int32_t t, e;
    if (l.kind == KindHLine) {
        t = std::min(l.box.Height(), cb.Height());
        if (std::abs(pb.left - cb.left) > t / 2 || std::abs(pb.right - cb.right) > t / 2 ||
            std::abs(l.box.Height() - cb.Height()) > t / 2)
            return false;
        e = std::max(cb.top - pb.bottom, pb.top - cb.bottom);
    } else {
        // Vertical lines line up with the seed itself, not with the block.
        t = std::min(l.box.Width(), cb.Width());
        if (std::abs(l.box.top - cb.top) > t / 2 || std::abs(l.box.bottom - cb.bottom) > t / 2 ||
            std::abs(l.box.Width() - cb.Width()) > t / 2)
            return false;
        e = std::max(pb.left - cb.right, cb.left - pb.right);
    }
    if (e <= 0 || e > t + 10 || std::abs(e - k) >= k) return false;
    *gap = e;
    return true;
}

void JoinLine(Paragraph& p, const RegionRecord& c, int32_t orientation, int32_t gap) {
    p.lineCount += 1;
    p.sizeSum += LineSize(c, orientation);
    p.gapSum += gap;
    p.box = RectUnion(p.box, c.box);
}

// Offers candidate c to paragraph p; true when p took it.
bool OfferLine(Paragraph& p, const RegionRecord& l, const RegionRecord& c) {
    int32_t gap = 0;
    if (ContinuesBlock(p, l, c, &gap)) {
        JoinLine(p, c, l.kind, gap);
        return true;
    }
    if (!StrictOverlap(c.box, p.box)) return false;
    // An overlapping line that sticks out of the block counts as one more
    // line at the usual pitch; one within it only rounds the box off.
    constexpr int32_t kReach = 4;  // pixels
    const Rect& pb = p.box;
    const Rect& cb = c.box;
    if (cb.left < pb.left - kReach || cb.right > pb.right + kReach || cb.top < pb.top - kReach ||
        cb.bottom > pb.bottom + kReach)
        JoinLine(p, c, l.kind, Spacing(p));
    else
        p.box = RectUnion(p.box, c.box);
    return true;
}

// The lines that may join the block p started by seed l lie within the
// seed's size (across its reading direction) plus the gap limit of it.
Rect GroupReach(const Paragraph& p, const RegionRecord& l) {
    constexpr int32_t kGapSlack = 10;  // pixels, the gap limit beyond the line size
    const int32_t size = l.kind == KindHLine ? l.box.Height() : l.box.Width();
    return Around(p.box, std::max(size, 0) + kGapSlack);
}

}  // namespace

bool GroupLines() {
    LayoutState& st = Layout();
    GrowArray<RegionRecord>& lines = st.lineArray;
    const int32_t n = lines.count;
    uint8_t* used = ZsAllocZeroed<uint8_t>(static_cast<size_t>(std::max(n, 1)));
    if (used == nullptr) return false;
    // The grid over the line boxes, built when the first text line seeds
    // a block.
    ParagraphIndex& ix = LineIndex();
    ix.Invalidate();
    bool built = false;
    static_assert(offsetof(RegionRecord, box) == 0, "a line record starts with its box");
    CandidateScan scan(ix);
    for (int32_t i = 0; i < n; ++i) {
        if (used[i] != 0) continue;
        const RegionRecord l = lines[i];
        Paragraph p{l.box, SeedKind(l), LineSize(l, l.kind), 0, 1};
        used[i] = 1;
        if (l.kind == KindHLine || l.kind == KindVLine) {
            if (!built) ix.BuildOver(&lines.items[0].box, sizeof(RegionRecord), n);
            built = true;
            // Passes over the later lines until one adds nothing; a line
            // taken in only to round the box off counts as added, since
            // the grown box may reach the next line.
            bool added = true;
            while (added) {
                added = false;
                scan.Begin(GroupReach(p, l), i);
                for (int32_t j = scan.Next(); j >= 0; j = scan.Next()) {
                    if (used[j] != 0) continue;
                    const RegionRecord& c = lines[j];
                    if (c.kind != l.kind && c.kind != KindChar) continue;
                    if (OfferLine(p, l, c)) {
                        used[j] = 1;
                        added = true;
                        scan.Widen(GroupReach(p, l));
                    }
                }
            }
        }
        if (st.paragraphs.Append(p) < 0) {
            ZsFree(used);
            ix.Release();
            return false;
        }
    }
    ZsFree(used);
    ix.Release();
    lines.RemoveAll();
    return true;
}

}  // namespace zs
