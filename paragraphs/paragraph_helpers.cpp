// paragraph_helpers.cpp - the tests every paragraph step shares.
//
// Paragraphs are judged by their neighbours (the nearest paragraph on each
// side), by what else their union with another box would cover, and by the
// ink of the page inside a box: the row profile of a block of horizontal
// text shows its lines as regular ink bands, and a column between two
// pieces of one line is not blank across the whole line.
#include <algorithm>
#include <cstdlib>

#include "paragraphs/paragraph_index.h"
#include "paragraphs/paragraphs.h"
#include "textcheck/textcheck.h"

namespace zs {

namespace {

// Rows (columns) whose ink stays below this count as blank.
constexpr int32_t kBlankInk = 6;  // pixels

struct Scratch {
    int32_t* buffer[kScratchSlots] = {};
    int32_t capacity[kScratchSlots] = {};
    ~Scratch() {
        for (int32_t*& b : buffer) ZsFree(b);
    }
};
Scratch gScratch;

}  // namespace

int32_t* ScratchBuffer(int32_t slot, int32_t entries) {
    if (entries < 1) entries = 1;
    if (entries > gScratch.capacity[slot]) {
        // Grown to at least the page's longer side at once, so that a page
        // needs one allocation per slot.
        const LayoutState& st = Layout();
        const int32_t want = std::max(entries, std::max(st.imageWidth, st.imageHeight));
        ZsFree(gScratch.buffer[slot]);
        gScratch.buffer[slot] = ZsAllocArray<int32_t>(static_cast<size_t>(want));
        gScratch.capacity[slot] = gScratch.buffer[slot] != nullptr ? want : 0;
        if (gScratch.buffer[slot] == nullptr) return nullptr;
    }
    return gScratch.buffer[slot];
}

void ReleaseScratch() {
    for (int32_t s = 0; s < kScratchSlots; ++s) {
        ZsFree(gScratch.buffer[s]);
        gScratch.buffer[s] = nullptr;
        gScratch.capacity[s] = 0;
    }
    ParaIndex().Release();
    LineIndex().Release();
}

int32_t* BoxRowProfile(const Rect& box, int32_t slot) {
    int32_t* p = ScratchBuffer(slot, box.Height());
    if (p != nullptr && box.Height() > 0) RowProfile(Layout().imageRows, box, p);
    return p;
}

int32_t* BoxColumnProfile(const Rect& box, int32_t slot) {
    int32_t* p = ScratchBuffer(slot, box.Width());
    if (p != nullptr && box.Width() > 0) ColumnProfile(Layout().imageRows, box, p);
    return p;
}

int32_t LineSize(const RegionRecord& line, int32_t orientation) {
    const int32_t w = line.box.Width(), h = line.box.Height();
    switch (line.kind) {
        case KindLarge:
        case KindRule: return 0;
        case KindHLine:
        case KindThinV: return h;
        case KindVLine:
        case KindThinH: return w;
        case KindSmall: return (w + h) / 2;
        case KindChar: {
            if (orientation == KindHLine) return h;
            if (orientation == KindVLine) return w;
            const int32_t m = std::min(w, h), big = std::max(w, h);
            return big > 3 * m / 2 ? m : (w + h) / 2;
        }
        default: return orientation;
    }
}

NearestSlots FindNearestParagraphs(const Rect& subject, int32_t self, bool textOnly) {
    NearestSlots n{{-1, -1, -1, -1}, {0, 0, 0, 0}};
    const GrowArray<Paragraph>& ps = Layout().paragraphs;
    for (int32_t k = 0; k < ps.count; ++k) {
        const Paragraph& p = ps[k];
        if (k == self || p.kind == ParaRemoved) continue;
        if (textOnly && (p.kind < ParaHText || p.kind > ParaText)) continue;
        const int32_t s = RelativeSide(subject, p.box);
        if (s < 0) continue;
        const int32_t g = SideGap(s, subject, p.box);
        if (n.index[s] < 0 || g < n.gap[s]) {
            n.index[s] = k;
            n.gap[s] = g;
        }
    }
    return n;
}

void CompactParagraphs() {
    Layout().paragraphs.RemoveKind(KindRemoved);
    // The paragraphs moved: the grid over them is built again when needed.
    ParaIndex().Invalidate();
}

bool OverlapsOther(const Rect& u, int32_t ex1, int32_t ex2, int32_t ex3) {
    const GrowArray<Paragraph>& ps = Layout().paragraphs;
    for (int32_t k = 0; k < ps.count; ++k) {
        if (k == ex1 || k == ex2 || k == ex3 || ps[k].kind == ParaRemoved) continue;
        if (StrictOverlap(u, ps[k].box)) return true;
    }
    return false;
}

bool ProtrudesInto(const Rect& u, int32_t i, int32_t j) {
    const GrowArray<Paragraph>& ps = Layout().paragraphs;
    for (int32_t k = 0; k < ps.count; ++k) {
        if (k == i || k == j || ps[k].kind == ParaRemoved) continue;
        if (StrictOverlap(u, ps[k].box) && !Inside(ps[k].box, u)) return true;
    }
    return false;
}

bool MeasureBox(LineRunStats* stats, const Rect& box, bool horizontal) {
    // The profile and run buffers come from the scratch slots that no
    // caller holds while it measures.
    const int32_t n = horizontal ? box.Height() : box.Width();
    if (n <= 0 || box.Width() <= 0 || box.Height() <= 0) {
        *stats = LineRunStats{};
        return true;
    }
    const int32_t* profile = horizontal ? BoxRowProfile(box, 1) : BoxColumnProfile(box, 1);
    int32_t* runs = ScratchBuffer(2, n);
    if (profile == nullptr || runs == nullptr) return false;
    return MeasureProfile(stats, profile, n, runs, horizontal);
}

bool LineFits(const Rect& box, int32_t expected, bool horizontal) {
    LineRunStats s{};
    if (!MeasureBox(&s, box, horizontal)) return false;
    const int32_t c = s.meanRun;
    const int32_t small = std::min(c, expected);
    return std::abs(c - expected) < small / 2 && s.maxRun - s.minRun < (2 * small) / 3;
}

namespace {

// Rows (or columns) of a profile whose ink is below the blank level.
int32_t BlankEntries(const int32_t* profile, int32_t n) {
    int32_t blank = 0;
    for (int32_t k = 0; k < n; ++k) blank += profile[k] < kBlankInk ? 1 : 0;
    return blank;
}

bool AnyInk(const int32_t* profile, int32_t n) {
    for (int32_t k = 0; k < n; ++k)
        if (profile[k] != 0) return true;
    return false;
}

}  // namespace

namespace {

// Rows (columns) where b and the whole span disagree, for b beside (above,
// below) a with blank ground between them: a row's ink over the span is
// its ink within b plus its ink within a, so only the rows where a has ink
// can change sides, and b's ink is counted in those rows alone.  A long
// line beside a small mark costs the mark's rows instead of the line's.
// `aInk` is a's profile over the n rows of the span; own(k) counts b's
// ink in row (column) k.  True when fewer than `limit` rows disagree.
template <typename Own>
bool FewRowsDisagree(const int32_t* aInk, int32_t n, int32_t limit, Own own) {
    int32_t disagree = 0;
    for (int32_t k = 0; k < n; ++k) {
        if (aInk[k] == 0) continue;
        const int32_t o = own(k);
        if (o < kBlankInk && o + aInk[k] >= kBlankInk && ++disagree >= limit) return false;
    }
    return true;
}

}  // namespace

bool RowsAgree(const Rect& a, const Rect& b, int32_t side) {
    const int32_t y0 = std::min(a.top, b.top), y1 = std::max(a.bottom, b.bottom);
    const int32_t n = y1 - y0;
    if (n <= 0) return false;
    // The columns strictly between the boxes, and the span from the far
    // edge of a to the far edge of b.
    const Rect between = side == SideRight ? Rect{a.right, y0, b.left, y1} : Rect{b.right, y0, a.left, y1};
    const Rect span = side == SideRight ? Rect{a.left, y0, b.right, y1} : Rect{b.left, y0, a.right, y1};
    if (between.Width() > 0) {
        const int32_t* gapInk = BoxRowProfile(between, 0);
        if (gapInk == nullptr || AnyInk(gapInk, n)) return false;
    }
    const Rect own{b.left, y0, b.right, y1};
    const int32_t limit = std::max(n / 15, 2);
    const bool apart = side == SideRight ? a.right <= b.left : b.right <= a.left;
    if (apart && a.Width() > 0 && own.Width() > 0) {
        const int32_t* aInk = BoxRowProfile(Rect{a.left, y0, a.right, y1}, 0);
        int32_t* row = ScratchBuffer(1, 1);
        if (aInk == nullptr || row == nullptr) return false;
        return FewRowsDisagree(aInk, n, limit, [&](int32_t k) {
            RowProfile(Layout().imageRows, Rect{b.left, y0 + k, b.right, y0 + k + 1}, row);
            return row[0];
        });
    }
    const int32_t* ownInk = BoxRowProfile(own, 0);
    if (ownInk == nullptr) return false;
    const int32_t l = own.Width() > 0 ? BlankEntries(ownInk, n) : n;
    const int32_t* allInk = BoxRowProfile(span, 0);
    if (allInk == nullptr) return false;
    const int32_t m = span.Width() > 0 ? BlankEntries(allInk, n) : n;
    return std::abs(l - m) < limit;
}

bool ColumnsAgree(const Rect& a, const Rect& b, int32_t side) {
    const int32_t x0 = std::min(a.left, b.left), x1 = std::max(a.right, b.right);
    const int32_t n = x1 - x0;
    if (n <= 0) return false;
    const Rect between = side == SideBelow ? Rect{x0, a.bottom, x1, b.top} : Rect{x0, b.bottom, x1, a.top};
    const Rect span = side == SideBelow ? Rect{x0, a.top, x1, b.bottom} : Rect{x0, b.top, x1, a.bottom};
    if (between.Height() > 0) {
        const int32_t* gapInk = BoxColumnProfile(between, 0);
        if (gapInk == nullptr || AnyInk(gapInk, n)) return false;
    }
    const Rect own{x0, b.top, x1, b.bottom};
    const int32_t limit = std::max(n / 15, 2);
    const bool apart = side == SideBelow ? a.bottom <= b.top : b.bottom <= a.top;
    if (apart && a.Height() > 0 && own.Height() > 0) {
        const int32_t* aInk = BoxColumnProfile(Rect{x0, a.top, x1, a.bottom}, 0);
        int32_t* column = ScratchBuffer(1, 1);
        if (aInk == nullptr || column == nullptr) return false;
        return FewRowsDisagree(aInk, n, limit, [&](int32_t k) {
            ColumnProfile(Layout().imageRows, Rect{x0 + k, b.top, x0 + k + 1, b.bottom}, column);
            return column[0];
        });
    }
    const int32_t* ownInk = BoxColumnProfile(own, 0);
    if (ownInk == nullptr) return false;
    const int32_t l = own.Height() > 0 ? BlankEntries(ownInk, n) : n;
    const int32_t* allInk = BoxColumnProfile(span, 0);
    if (allInk == nullptr) return false;
    const int32_t m = span.Height() > 0 ? BlankEntries(allInk, n) : n;
    return std::abs(l - m) < limit;
}

}  // namespace zs
