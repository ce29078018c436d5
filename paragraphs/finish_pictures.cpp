// finish_pictures.cpp - the last kinds and the pictures.
//
// Whatever is still of undetermined orientation becomes a line of text
// when it is character-sized and a picture otherwise; rules and leftover
// marks become pictures.  Overlapping pictures are merged into one, and a
// picture takes in the single text lines it overlaps unless they measure
// as a row of real characters (several ink bands of letter size along the
// line): labels inside a drawing stay text, strokes of the drawing that
// looked like lines go back to it.
//
// A picture's turn looks only at the paragraphs that meet its box as it
// grows (the grid over the boxes finds them, in array order).
#include <algorithm>

#include "paragraphs/paragraph_index.h"
#include "paragraphs/paragraphs.h"
#include "textcheck/textcheck.h"

namespace zs {

namespace {

// Pictures that take part in merging: larger than the smallest character
// and not a mere stroke.
bool MergeablePicture(const Paragraph& p) {
    const int32_t cmin = Layout().charSizeMin;
    const int32_t w = p.box.Width(), h = p.box.Height();
    if (p.kind != ParaPicture || w <= cmin || h <= cmin) return false;
    return std::max(w, h) / std::min(w, h) < 50;
}

// Whether picture P takes the one-line paragraph l that overlaps it.
bool PictureTakes(const Paragraph& p, const Paragraph& l) {
    if (Inside(l.box, p.box)) return true;
    // Measured along the line: columns for horizontal and undetermined
    // lines, rows for vertical ones.
    // A line that cannot be measured (memory ran out) stays a line.
    LineRunStats s{};
    if (!MeasureBox(&s, l.box, l.kind == ParaVText)) return false;
    return !((s.meanGap != 0 || s.runCount != 1) && s.maxRun >= Layout().len10);
}

}  // namespace

int32_t NormalizedKind(int32_t kind, const Rect& box) {
    const int32_t limit = Layout().charSizeMax + 2;
    switch (kind) {
        case ParaText: return (box.Width() < limit && box.Height() < limit) ? ParaHText : ParaPicture;
        case KindRemoved:
        case KindRule:
        case KindSmall:
        case KindThinV:
        case KindThinH: return ParaPicture;
        default: return kind;
    }
}

void NormalizeKinds(GrowArray<Paragraph>& records) {
    for (Paragraph& p : records) p.kind = NormalizedKind(p.kind, p.box);
}

void NormalizeKinds(GrowArray<RegionRecord>& records) {
    for (RegionRecord& r : records) r.kind = static_cast<uint8_t>(NormalizedKind(r.kind, r.box));
}

void MergePictures() {
    GrowArray<Paragraph>& ps = Layout().paragraphs;
    ParagraphIndex& ix = ParaIndex();
    ix.Build();
    CandidateScan scan(ix);
    for (int32_t i = 0; i < ps.count; ++i) {
        if (!MergeablePicture(ps[i])) continue;
        scan.Begin(ps[i].box, -1);
        for (int32_t j = scan.Next(); j >= 0; j = scan.Next()) {
            if (j == i || !MergeablePicture(ps[j])) continue;
            if (!InclusiveOverlap(ps[i].box, ps[j].box)) continue;
            const Rect before = ps[i].box;
            ps[i].box = RectUnion(ps[i].box, ps[j].box);
            ps[j].kind = ParaRemoved;
            ix.Grew(i, before);
            scan.Widen(ps[i].box);
        }
    }
    CompactParagraphs();
}

void AbsorbLinesIntoPictures() {
    GrowArray<Paragraph>& ps = Layout().paragraphs;
    ParagraphIndex& ix = ParaIndex();
    ix.Build();
    CandidateScan scan(ix);
    for (int32_t i = 0; i < ps.count; ++i) {
        if (ps[i].kind != ParaPicture) continue;
        scan.Begin(ps[i].box, -1);
        for (int32_t j = scan.Next(); j >= 0; j = scan.Next()) {
            const Paragraph& l = ps[j];
            if (j == i || (l.kind != ParaHText && l.kind != ParaVText && l.kind != ParaText)) continue;
            if (l.lineCount > 1 || !InclusiveOverlap(ps[i].box, l.box)) continue;
            if (!PictureTakes(ps[i], l)) continue;
            const Rect before = ps[i].box;
            ps[i].box = RectUnion(ps[i].box, l.box);
            ps[j].kind = ParaRemoved;
            ix.Grew(i, before);
            scan.Widen(ps[i].box);
        }
    }
    CompactParagraphs();
}

void FinishPictures() {
    NormalizeKinds(Layout().paragraphs);
    MergePictures();
    AbsorbLinesIntoPictures();
    MergePictures();
    AbsorbLinesIntoPictures();
}

}  // namespace zs
