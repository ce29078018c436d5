// absorb_thin_rules.cpp - thin rules beside rows (columns) of marks.
//
// On a page of rows of small marks, a thin horizontal rule level with a
// taller row (an underline, the rule of a form field) belongs to that row:
// the row takes the rule's box in and becomes a horizontal line, and
// entries that now overlap are merged into one.  The column form does the
// same for thin vertical strokes beside taller columns, which take them in
// only when no more than six times as wide as the stroke.
#include <algorithm>

#include "lines/line_segments.h"
#include "lines/lines.h"

namespace zs {

namespace {

constexpr int32_t kRuleElongation = 30;     // length / thickness above which an entry is a rule
constexpr int32_t kRuleThickness = 30;  // pixels; thicker entries are no rules
constexpr int32_t kDefaultRule = 20;    // pixels, when the page has no rule
constexpr int32_t kThinElongation = 10;     // length / thickness of an entry that can be absorbed
constexpr int32_t kMaxColumnRatio = 6;  // widest column, in stroke widths, that takes a stroke

// a / b, or 0 for an empty extent.
int32_t Ratio(int32_t a, int32_t b) { return b > 0 ? a / b : 0; }

// The mean thickness of the rules of the page (entries of any kind).
int32_t TypicalRuleThickness(bool vertical) {
    const GrowArray<RegionRecord>& entries = Layout().lineArray;
    int64_t sum = 0;
    int32_t n = 0;
    for (const RegionRecord& e : entries) {
        const int32_t along = vertical ? e.box.Height() : e.box.Width();
        const int32_t across = vertical ? e.box.Width() : e.box.Height();
        if (Ratio(along, across) > kRuleElongation && across < kRuleThickness) {
            sum += across;
            ++n;
        }
    }
    return n > 0 ? static_cast<int32_t>(sum / n) : kDefaultRule;
}

void AbsorbThin(bool vertical) {
    LayoutState& st = Layout();
    GrowArray<RegionRecord>& entries = st.lineArray;
    const uint8_t other = vertical ? KindHLine : KindVLine;  // kind that takes no part
    const uint8_t taken = vertical ? KindVLine : KindHLine;  // kind of an absorbing entry
    const int32_t a = TypicalRuleThickness(vertical);
    EntryIndex index;
    index.Rebuild();
    for (int32_t i = 0; i < entries.count; ++i) {
        const Rect p = entries[i].box;
        const int32_t tp = vertical ? p.Width() : p.Height();
        const int32_t lp = vertical ? p.Height() : p.Width();
        if (static_cast<double>(tp) > 1.5 * a || entries[i].kind == other ||
            Ratio(lp, tp) < kThinElongation)
            continue;
        // Every entry level with p (its band across the page) may take it;
        // each is tested on its own, so their order does not matter.
        const Rect band = vertical ? Rect{p.left, INT32_MIN / 2, p.right, INT32_MAX / 2}
                                   : Rect{INT32_MIN / 2, p.top, INT32_MAX / 2, p.bottom};
        index.boxes().ForEach(band, [&](int32_t j) {
            RegionRecord& q = entries[j];
            if (j == i || q.kind == KindRemoved || q.kind == other) return true;
            const int32_t tq = vertical ? q.box.Width() : q.box.Height();
            if (tq < 2 * tp) return true;
            if (vertical && tq > kMaxColumnRatio * tp) return true;
            const bool level = vertical ? (p.right >= q.box.left && q.box.right >= p.left)
                                        : (p.bottom >= q.box.top && q.box.bottom >= p.top);
            const int32_t gap = vertical
                                    ? std::max(p.top, q.box.top) - std::min(p.bottom, q.box.bottom)
                                    : std::max(p.left, q.box.left) - std::min(p.right, q.box.right);
            if (!level || gap > 3 * tq) return true;
            q.box = RectUnion(p, q.box);
            q.kind = taken;
            index.Grew(j);
            return true;
        });
    }
    MergeAllOverlapping(taken);
}

}  // namespace

void MergeAllOverlapping(uint8_t kind) {
    GrowArray<RegionRecord>& entries = Layout().lineArray;
    for (;;) {
        EntryIndex index;
        index.Rebuild();
        OrderedWalk walk(index.boxes());
        bool merged = false;
        for (int32_t i = 0; i < entries.count; ++i) {
            if (entries[i].kind == KindRemoved) continue;
            walk.Start(entries[i].box, -1);
            for (int32_t j = walk.Next(); j >= 0; j = walk.Next()) {
                RegionRecord& q = entries[i];
                RegionRecord& r = entries[j];
                if (j == i || r.kind == KindRemoved || !RectsOverlap(q.box, r.box)) continue;
                q.box = RectUnion(q.box, r.box);
                q.kind = kind;
                r.kind = KindRemoved;
                index.Died(j);
                index.Grew(i);
                merged = true;
                walk.Regrow(q.box);
            }
        }
        if (!merged) return;
        entries.RemoveKind(KindRemoved);
    }
}

void AbsorbThinRows() { AbsorbThin(false); }

void AbsorbThinColumns() { AbsorbThin(true); }

}  // namespace zs
