// prepare_borders.cpp - whitening dark scanner borders and book edges.
//
// A scan often carries what lay around the page: the black lid of the
// scanner, the dark edge and the shadow of a bound book, the neighbour
// page's edge.  Binarised, they become broad black bands along the page
// edge, which the layout takes for vertical text or pictures.
//
// A border always touches the page edge and runs along a good part of it.
// The ink connected to the page edge is gathered (a seed fill from the
// edge pixels), and of its connected pieces those are whitened that run
// along at least a third of an edge they touch.  A piece that is deep and
// dense at once, a picture printed to the edge, stays.  Beside a border
// whitened so, its fringe goes too (BorderFringe).  Text and pictures inside
// the page are left as they are, and a page without a border is left
// exactly as it was.
#include <algorithm>

#include <leptonica/allheaders.h>

#include "prepare.h"

namespace zefseg_tool {

namespace {

constexpr int32_t kAlongFraction = 3;   // runs along at least 1/3 of the edge
constexpr int32_t kDeepFraction = 4;    // deeper than 1/4 of the page across
constexpr double kDenseShare = 0.5;     // ink over half of its box
constexpr int32_t kFringeGap = 100;     // fringe gaps: below 1/100 of the shorter side
constexpr int32_t kFringeBand = 4;      // fringe: within a quarter of the page from its edge

struct BoxPix {
    PixPtr pix;
    int32_t x = 0, y = 0, w = 0, h = 0;
};

// True for a piece of edge ink that is a border: long along an edge it
// touches, and not a dense block reaching deep into the page.
bool IsBorder(const BoxPix& c, int32_t width, int32_t height) {
    const bool left = c.x == 0, top = c.y == 0;
    const bool right = c.x + c.w == width, bottom = c.y + c.h == height;
    const bool alongSide = (left || right) && c.h * kAlongFraction >= height;
    const bool alongEnd = (top || bottom) && c.w * kAlongFraction >= width;
    if (!alongSide && !alongEnd) return false;
    l_int32 ink = 0;
    pixCountPixels(c.pix.get(), &ink, nullptr);
    const double share = static_cast<double>(ink) / (static_cast<double>(c.w) * c.h);
    const bool deep = (!alongSide || c.w * kDeepFraction > width) &&
                      (!alongEnd || c.h * kDeepFraction > height);
    return !(deep && share > kDenseShare);
}

// The fringe of the borders in `removal`: the broken dark lines of a book's
// stacked page edges and the specks of a scanner lid's shadow, which lie
// close beside a border without touching it.  Ink that a chain of gaps
// narrower than a hundredth of the page joins to a border, and that lies
// whole within the outer quarter of the page, goes with the border; the
// margin between the border and the text is wider than such a gap.
PixPtr BorderFringe(Pix* ink, Pix* removal) {
    const int32_t w = pixGetWidth(ink), h = pixGetHeight(ink);
    const int32_t gap = std::max(3, std::min(w, h) / kFringeGap) | 1;
    PixPtr closed(pixCloseSafeBrick(nullptr, ink, gap, gap));
    if (!closed) throw ToolError("out of memory");
    PixPtr reach(pixSeedfillBinary(nullptr, removal, closed.get(), 8));
    if (!reach) throw ToolError("out of memory");
    const int32_t bw = w / kFringeBand, bh = h / kFringeBand;
    BOX* inner = boxCreate(bw, bh, w - 2 * bw, h - 2 * bh);
    pixClearInRect(reach.get(), inner);
    boxDestroy(&inner);
    // The ink in reach, by whole connected pieces: a piece that reaches out
    // of the fringe stays entirely.
    PixPtr seed(pixAnd(nullptr, reach.get(), ink));
    pixSubtract(seed.get(), seed.get(), removal);
    PixPtr pieces(pixSeedfillBinary(nullptr, seed.get(), ink, 8));
    PixPtr outside(pixSubtract(nullptr, pieces.get(), reach.get()));
    PixPtr partial(pixSeedfillBinary(nullptr, outside.get(), pieces.get(), 8));
    if (!pieces || !outside || !partial) throw ToolError("out of memory");
    pixSubtract(pieces.get(), pieces.get(), partial.get());
    return pieces;
}

// True when some ink lies on the page's outermost rows or columns.
bool TouchesEdge(const BilevelPage& page) {
    const int32_t last = page.width - 1;
    for (int32_t y = 1; y + 1 < page.height; ++y) {
        if (page.Get(0, y) || page.Get(last, y)) return true;
    }
    for (int32_t y : {0, page.height - 1}) {
        for (int32_t x = 0; x < page.width; ++x) {
            if (page.Get(x, y)) return true;
        }
    }
    return false;
}

}  // namespace

Json WhitenBorders(BilevelPage& page) {
    Json step;
    step["done"] = false;
    if (page.width < 3 || page.height < 3) {
        step["reason"] = "the page is too small";
        return step;
    }
    if (!TouchesEdge(page)) {
        // Nothing to follow in from the edge: spare the page's copies.
        step["reason"] = "no border found";
        step["pixels"] = 0;
        step["boxes"] = Json::array();
        return step;
    }
    PixPtr pix = BilevelToPix(page, 0);
    const int32_t w = page.width, h = page.height;
    PixPtr seed(pixCreate(w, h, 1));
    if (!seed) throw ToolError("out of memory");
    pixSetOrClearBorder(seed.get(), 1, 1, 1, 1, PIX_SET);
    pixAnd(seed.get(), seed.get(), pix.get());
    l_int32 edgeInk = 0;
    pixCountPixels(seed.get(), &edgeInk, nullptr);
    Json boxes = Json::array();
    int64_t whitened = 0;
    if (edgeInk > 0) {
        PixPtr edge(pixSeedfillBinary(nullptr, seed.get(), pix.get(), 8));
        if (!edge) throw ToolError("out of memory");
        PIXA* pixa = nullptr;
        BOXA* boxa = pixConnComp(edge.get(), &pixa, 8);
        if (!boxa) throw ToolError("out of memory");
        const l_int32 n = pixaGetCount(pixa);
        PixPtr removal(pixCreate(w, h, 1));
        for (l_int32 i = 0; i < n; ++i) {
            BoxPix c;
            c.pix.reset(pixaGetPix(pixa, i, L_CLONE));
            boxaGetBoxGeometry(boxa, i, &c.x, &c.y, &c.w, &c.h);
            if (!IsBorder(c, w, h)) continue;
            pixRasterop(removal.get(), c.x, c.y, c.w, c.h, PIX_SRC | PIX_DST, c.pix.get(), 0, 0);
            l_int32 ink = 0;
            pixCountPixels(c.pix.get(), &ink, nullptr);
            whitened += ink;
            boxes.push_back(Json::array({c.x, c.y, c.x + c.w, c.y + c.h}));
        }
        pixaDestroy(&pixa);
        boxaDestroy(&boxa);
        if (whitened > 0) {
            PixPtr fringe = BorderFringe(pix.get(), removal.get());
            l_int32 fringeInk = 0;
            pixCountPixels(fringe.get(), &fringeInk, nullptr);
            step["fringe_pixels"] = fringeInk;
            whitened += fringeInk;
            pixOr(removal.get(), removal.get(), fringe.get());
            pixSubtract(pix.get(), pix.get(), removal.get());
            page = PixToBilevel(pix.get());
        }
    }
    step["done"] = whitened > 0;
    if (whitened == 0) step["reason"] = "no border found";
    step["pixels"] = whitened;
    step["boxes"] = std::move(boxes);
    return step;
}

}  // namespace zefseg_tool
