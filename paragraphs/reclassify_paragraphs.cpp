// reclassify_paragraphs.cpp - the orientation of a paragraph from its ink.
//
// Many paragraphs got their kind from a single line.  The row and column
// profiles of the box settle it: horizontal text shows several ink bands
// down its rows (its lines) and, across its columns, bands as long as its
// words; vertical text the other way round.  The bands, their gaps and
// the longest band of each profile decide between horizontal text,
// vertical text, undetermined text and (for a lone solid stroke) a
// picture, within the directions the caller allows.  Paragraphs whose
// line statistics no longer match their box are always measured again;
// large ones that are not much smaller than their lines claim are kept.
#include <algorithm>

#include "paragraphs/paragraphs.h"

namespace zs {

namespace {

struct Measure {
    int32_t w, h;
    int32_t m, gR, bigC;    // row bands: count, gap total, longest
    int32_t t, gC, bigD;    // column bands
    int32_t o, uu, v, ww;   // mean band and mean gap along each axis
};

int32_t KindOneByOne(const Paragraph& p, const Measure& s) {
    if (p.kind == ParaPicture || p.kind == ParaText) return p.kind;
    if (p.lineCount == 1) return std::max(s.w, s.h) > 4 * std::min(s.w, s.h) ? ParaPicture : ParaText;
    if (2 * s.h < s.w) return ParaHText;
    if (2 * s.w < s.h) return ParaVText;
    return ParaText;
}

// One row band, several column bands.
int32_t KindOneRowBand(const Measure& s) {
    const LayoutState& st = Layout();
    if (2 * s.h < s.w) return 4 * s.uu < s.h ? ParaVText : ParaHText;
    if (4 * s.uu < s.h && st.allowVerticalText) return ParaVText;
    if (std::abs(s.h - s.bigD) < s.uu / 4 && st.allowHorizontalText) return ParaHText;
    if (s.bigD - s.uu < s.uu / 4 && s.w < s.h * 3 / 2 && st.allowVerticalText) return ParaVText;
    if (s.ww < s.uu / 3 && s.h < s.w && s.t > 2 && st.allowHorizontalText) return ParaHText;
    return ParaText;
}

// Several row bands, one column band.
int32_t KindOneColumnBand(const Measure& s) {
    const LayoutState& st = Layout();
    if (2 * s.w < s.h) {
        if (4 * s.o < s.w && st.allowHorizontalText) return ParaHText;
        return st.allowVerticalText ? ParaVText : ParaText;
    }
    if (4 * s.o < s.w && st.allowHorizontalText) return ParaHText;
    if (std::abs(s.w - s.bigC) < s.o / 4 && st.allowVerticalText) return ParaVText;
    if (s.bigC - s.o < s.o / 4 && s.h < s.w * 3 / 2 && st.allowHorizontalText) return ParaHText;
    if (s.v < s.o / 3 && s.w < s.h && s.m > 2) return st.allowVerticalText ? ParaVText : ParaText;
    return ParaText;
}

// Bands both ways.
int32_t KindManyBands(const Measure& s) {
    const LayoutState& st = Layout();
    const int32_t t = st.charSizeTypical;
    const int32_t rowExcess = s.bigC - s.o;  // longest row band beyond the mean
    const int32_t colExcess = s.bigD - s.uu;
    if (rowExcess > t && colExcess > t) return ParaText;
    if (colExcess - rowExcess > 10 && st.allowHorizontalText) return ParaHText;
    if (rowExcess - colExcess > 10 && st.allowVerticalText) return ParaVText;
    if (s.v - s.ww > 5 && st.allowHorizontalText) return ParaHText;
    if (s.ww - s.v > 5) return st.allowVerticalText ? ParaVText : ParaText;
    return ParaText;
}

// Measures P's box; false when a profile buffer cannot be had.
bool MeasureBox(const Paragraph& p, Measure& s) {
    s.w = p.box.Width();
    s.h = p.box.Height();
    int32_t* rows = BoxRowProfile(p.box, 0);
    if (rows == nullptr) return false;
    const BandStats r = ProfileBands(rows, s.h);
    int32_t* cols = BoxColumnProfile(p.box, 0);
    if (cols == nullptr) return false;
    const BandStats c = ProfileBands(cols, s.w);
    s.m = r.bands;
    s.gR = r.gaps;
    s.bigC = r.longest;
    s.t = c.bands;
    s.gC = c.gaps;
    s.bigD = c.longest;
    s.o = (s.h - s.gR) / s.m;
    s.uu = (s.w - s.gC) / s.t;
    s.v = s.m == 1 ? 0 : s.gR / (s.m - 1);
    s.ww = s.t == 1 ? 0 : s.gC / (s.t - 1);
    return true;
}

// Reclassifies one paragraph; false when memory runs out.
bool Reclassify(Paragraph& p) {
    const int32_t t = Layout().charSizeTypical;
    const int32_t w = p.box.Width(), h = p.box.Height();
    const bool force = (p.kind == ParaHText && 1.5 * h < p.sizeSum) ||
                       (p.kind == ParaVText && 1.5 * w < p.sizeSum);
    if (!force) {
        const bool large = w > 10 * t || h > 10 * t ||
                           (std::max(w, h) > 2 * std::min(w, h) && std::min(w, h) > t - 2);
        if (large) {
            if (p.kind == ParaHText || p.kind == ParaVText) return true;
            if (w > 4 * t && h > 4 * t) return true;
        }
    }
    if (w < 2 * t && h < 2 * t) {
        if (p.kind == ParaHText || p.kind == ParaVText) p.kind = ParaText;
        return true;
    }
    Measure s{};
    if (!MeasureBox(p, s)) return false;
    int32_t b;
    if (s.m == 1 && s.t == 1)
        b = KindOneByOne(p, s);
    else if (s.m == 1)
        b = KindOneRowBand(s);
    else if (s.t == 1)
        b = KindOneColumnBand(s);
    else
        b = KindManyBands(s);
    if (b != p.kind || force) {
        if (b == ParaHText) {
            p.lineCount = s.m;
            p.sizeSum = h - s.gR;
            p.gapSum = s.gR;
        } else if (b == ParaVText) {
            p.lineCount = s.t;
            p.sizeSum = w - s.gC;
            p.gapSum = s.gC;
        }
        p.kind = b;
    }
    return true;
}

}  // namespace

BandStats ProfileBands(int32_t* v, int32_t n) {
    int32_t first = n, last = -1;
    for (int32_t k = 0; k < n; ++k) {
        if (v[k] >= 2) {
            if (first == n) first = k;
            last = k;
        }
    }
    if (first + 1 < last)
        for (int32_t k = first; k <= last - 2; ++k) v[k] = (v[k] + v[k + 1]) / 2;
    int32_t band = 0, pending = 0, bands = 0, gaps = 0, longest = 0;
    bool inGap = false;
    for (int32_t k = first; k < last; ++k) {
        if (v[k] >= 2) {
            inGap = false;
            band += pending + 1;
            pending = 0;
        } else if (inGap) {
            gaps += 1;
        } else {
            pending += 1;
            // A gap of three blank entries ends the band; the blank
            // entries still count towards the next one.
            if (pending > 2) {
                bands += 1;
                gaps += pending;
                longest = std::max(longest, band);
                band = 0;
                inGap = true;
            }
        }
    }
    longest = std::max(longest, band);
    return BandStats{bands + 1, gaps, longest};
}

bool ReclassifyParagraphs() {
    GrowArray<Paragraph>& ps = Layout().paragraphs;
    for (Paragraph& p : ps) {
        if (p.kind != ParaPicture && p.kind != ParaHText && p.kind != ParaVText && p.kind != ParaText)
            continue;
        if (!Reclassify(p)) return false;
    }
    return true;
}

}  // namespace zs
