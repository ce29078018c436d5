// blocks_fixture.cpp - shared helpers and plain reference steps of the
// block tests.
#include "blocks_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

using namespace zs;

namespace blockstest {

// Runs after each test, even one that stopped at a failed ASSERT, so an armed allocation hook
// cannot reach the next test. The hook is reset first, so the storage is released with it already
// disarmed.
void BlocksTest::TearDown() {
    AllocHookReset();
    ReleaseCallStorage();
}

void BlocksTest::Load(const zstest::Page& page, int32_t dpi) {
    LayoutState& st = Layout();
    st.imageRows = page.rows();
    st.imageWidth = page.width();
    st.imageHeight = page.height();
    ScaleThresholds(dpi);
    st.inputRegions.RemoveAll();
    // AllocateRegionMap takes no arguments, so the page size and scaled thresholds are put into
    // the layout state before it. A failed ASSERT here returns from Load only; the calling test
    // carries on.
    ASSERT_TRUE(AllocateRegionMap());
    st.blocks.RemoveAll();
}

// The steps are chained with ||, so the first one that fails ends the run and the later ones are
// not called. CalcAllNeighbor(1) makes the repairs, which can remove blocks; CalcAllNeighbor(0)
// then links the blocks that are left.
bool BlocksTest::RunFront(bool textLineForm) {
    LayoutState& st = Layout();
    const Rect area{0, 0, st.imageWidth, st.imageHeight};
    if (!GetAllBlock(area, textLineForm) || !MergeBlock() || !CalcAllNeighbor(1) || !CalcAllNeighbor(0))
        return false;
    NormalizeNeighborIndices();
    // Cleared before CheckContent and set again only from a result of 0 or more, so a failed check
    // leaves 0 here and not the value of an earlier page.
    st.pageContentKind = 0;
    const int32_t content = CheckContent();
    if (content < 0) return false;
    st.pageContentKind = content;
    return CalculateNNCS();
}

void BlocksTest::SetSizes(int32_t minSize, int32_t typical, int32_t maxSize, std::vector<int32_t> peaks) {
    LayoutState& st = Layout();
    st.charSizeMin = minSize;
    st.charSizeTypical = typical;
    st.charSizeMax = maxSize;
    // The layout state owns its peak array, so the old one is freed and the caller's values are
    // copied into a new one.
    ZsFree(st.sizePeaks);
    // At least one element is requested, so an empty peak list still gets an array while
    // sizePeakCount becomes 0.
    st.sizePeaks = ZsAllocArray<int32_t>(std::max<std::size_t>(peaks.size(), 1));
    std::copy(peaks.begin(), peaks.end(), st.sizePeaks);
    st.sizePeakCount = static_cast<int32_t>(peaks.size());
}

// Right and bottom are exclusive. A negative pixelCount means a solid box: 10 by 20 gives 200
// pixels. Zero is taken as a real count, which ReferenceComponents uses to start counting from
// nothing.
Block MakeBlock(int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t kind, int32_t pixelCount) {
    Block b{};
    b.left = left;
    b.top = top;
    b.right = right;
    b.bottom = bottom;
    b.pixelCount = pixelCount >= 0 ? pixelCount : (right - left) * (bottom - top);
    b.kind = kind;
    b.charScore = 0;
    // Marks all four sides as having no neighbour. The reference search writes only the slots for
    // which it finds one, so the others keep these values and compare equal.
    for (NeighborSlot& s : b.neighbors) s = NeighborSlot{-1, -1, -1, 0.0f};
    return b;
}

void AddBlock(const Block& b) { ASSERT_GE(Layout().blocks.Append(b), 0); }

std::vector<Block> Snapshot() { return std::vector<Block>(Layout().blocks.begin(), Layout().blocks.end()); }

void Restore(const std::vector<Block>& blocks) {
    Layout().blocks.SetSize(0);
    // The empty case is skipped because data() of an empty vector may be null.
    if (!blocks.empty()) Layout().blocks.Append(blocks.data(), static_cast<int32_t>(blocks.size()));
}

std::string Describe(const Block& b) {
    std::ostringstream o;
    // The kind is a uint8_t, which a stream would print as a character; the cast makes it a
    // number.
    o << "{" << b.left << "," << b.top << "," << b.right << "," << b.bottom << " px " << b.pixelCount
      << " kind " << int(b.kind) << " score " << b.charScore << " links";
    for (const NeighborSlot& s : b.neighbors) o << " [" << s.index << " " << s.gap << " " << s.alignOffset << "]";
    return o.str() + "}";
}

::testing::AssertionResult SameBlocks(const std::vector<Block>& expected, const std::vector<Block>& actual) {
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure()
               << "block counts differ: " << expected.size() << " vs " << actual.size();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Block& e = expected[i];
        const Block& a = actual[i];
        bool same = static_cast<const Rect&>(e) == static_cast<const Rect&>(a) && e.pixelCount == a.pixelCount &&
                    e.kind == a.kind && e.charScore == a.charScore;
        // The loop also tests `same`, so a mismatch found earlier is not overwritten by a later
        // slot that matches.
        for (int s = 0; s < 4 && same; ++s)
            same = e.neighbors[s].index == a.neighbors[s].index && e.neighbors[s].gap == a.neighbors[s].gap &&
                   e.neighbors[s].alignOffset == a.neighbors[s].alignOffset;
        if (!same)
            return ::testing::AssertionFailure()
                   << "block " << i << " differs: expected " << Describe(e) << " got " << Describe(a);
    }
    return ::testing::AssertionSuccess();
}

int32_t FindBlock(const zstest::Box& box) {
    const GrowArray<Block>& blocks = Layout().blocks;
    for (int32_t i = 0; i < blocks.count; ++i) {
        const Block& b = blocks[i];
        if (b.left == box.left && b.top == box.top && b.right == box.right && b.bottom == box.bottom) return i;
    }
    return -1;
}

int32_t KindAt(const zstest::Box& box) {
    const int32_t i = FindBlock(box);
    return i < 0 ? 255 : Layout().blocks[i].kind;
}

// When several blocks contain the box, the lowest index wins.
int32_t FindBlockContaining(const zstest::Box& box) {
    const GrowArray<Block>& blocks = Layout().blocks;
    for (int32_t i = 0; i < blocks.count; ++i) {
        const Block& b = blocks[i];
        if (b.left <= box.left && b.top <= box.top && b.right >= box.right && b.bottom >= box.bottom) return i;
    }
    return -1;
}

std::vector<Block> ReferenceComponents(const zstest::Page& page, const zstest::Box& area) {
    const int32_t w = area.Width(), h = area.Height();
    // Labels are indexed relative to the area, while the blocks carry page coordinates. -1 means
    // not reached yet; any other value is the component's index in `out`.
    std::vector<int32_t> label(static_cast<std::size_t>(w) * h, -1);
    std::vector<Block> out;
    std::vector<std::pair<int32_t, int32_t>> stack;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            if (!page.Get(area.left + x, area.top + y) || label[static_cast<std::size_t>(y) * w + x] >= 0) continue;
            const int32_t id = static_cast<int32_t>(out.size());
            // Starts as a one-pixel box with no ink. The seed is counted when it is popped, like
            // every other pixel.
            Block b = MakeBlock(area.left + x, area.top + y, area.left + x + 1, area.top + y + 1, KindRemoved, 0);
            stack.assign(1, {x, y});
            label[static_cast<std::size_t>(y) * w + x] = id;
            while (!stack.empty()) {
                auto [cx, cy] = stack.back();
                stack.pop_back();
                ++b.pixelCount;
                b.left = std::min(b.left, area.left + cx);
                b.right = std::max(b.right, area.left + cx + 1);
                b.top = std::min(b.top, area.top + cy);
                b.bottom = std::max(b.bottom, area.top + cy + 1);
                for (int32_t dy = -1; dy <= 1; ++dy)
                    for (int32_t dx = -1; dx <= 1; ++dx) {
                        const int32_t nx = cx + dx, ny = cy + dy;
                        // Pixels outside the area are not followed, so a shape that crosses the
                        // area's border is cut there.
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                        int32_t& l = label[static_cast<std::size_t>(ny) * w + nx];
                        if (l >= 0 || !page.Get(area.left + nx, area.top + ny)) continue;
                        // Labelled when pushed, not when popped. Otherwise a pixel with several
                        // neighbours in the component could be pushed more than once and counted
                        // twice in pixelCount.
                        l = id;
                        stack.push_back({nx, ny});
                    }
            }
            out.push_back(b);
        }
    std::vector<Block> kept;
    // The box area decides, not the ink: 4 by 4 is kept, 3 by 5 is dropped, and a 1 by 16 line
    // stays. Filtering waits until the end because labels are indices into `out`.
    for (const Block& b : out)
        if (static_cast<int64_t>(b.Width()) * b.Height() >= 16) kept.push_back(b);
    return kept;
}

// ---------------------------------------------------------------------------
// Merging, one later block at a time.
// ---------------------------------------------------------------------------

namespace {

// 0 skip, 1 merge, 2 stop.
int TouchTest(const Block& p, const Block& q) {
    // Stopping is right only while blocks are ordered by top: then every later block starts at
    // least as low. With p.bottom 120, a q starting at row 119 is still tested and one at 120 ends
    // the scan.
    if (q.top >= p.bottom) return 2;
    // Columns may be up to one pixel apart: for p.right 10, a q.left of 11 passes and 12 does not.
    if (!(q.left <= p.right + 1 && p.left <= q.right + 1 && p.top <= q.bottom + 1)) return 0;
    const Rect u = RectUnion(p, q);
    return (u.Width() <= Layout().charSizeMax && u.Height() <= Layout().charSizeMax && !CrossesRegions(u)) ? 1 : 0;
}

int NearTest(const Block& p, const Block& q) {
    // Also depends on the order by top, but allows a gap of two rows before the scan ends.
    if (p.bottom + 2 < q.top) return 2;
    if (!(q.left <= p.right + 2 && p.left <= q.right + 2 && q.top <= p.bottom + 2 && p.top <= q.bottom + 2))
        return 0;
    // Boxes apart in both directions meet only diagonally and are not merged, however small the
    // gaps are.
    if (p.right < q.left || q.right < p.left)
        if (p.bottom < q.top || q.bottom < p.top) return 0;
    const Rect u = RectUnion(p, q);
    const int32_t half = Layout().charSizeTypical / 2;
    // Holds when the boxes leave no gap that widens the union. Two 10-wide boxes side by side pass
    // at a union of 20; one pixel between them makes 21, and the later tests must decide.
    if (u.Width() <= p.Width() + q.Width() && u.Height() <= p.Height() + q.Height()) return 1;
    // Two small pieces merge without a look at their union. With a typical size of 20, each may be
    // at most 10 by 10.
    if (p.Width() <= half && p.Height() <= half && q.Width() <= half && q.Height() <= half) return 1;
    return CharLikeness(u) > 0.9f ? 1 : 0;
}

}  // namespace

// Repeats whole rounds until one merges nothing. A block skipped early in a round may touch p once
// p has grown, and only the next round sees that. Each merge retires a block, so the rounds come
// to an end.
void ReferenceMergePass(bool nearby) {
    GrowArray<Block>& blocks = Layout().blocks;
    for (;;) {
        if (blocks.count == 0) return;
        bool merged = false;
        for (int32_t p = 0; p < blocks.count; ++p) {
            if (blocks[p].kind <= 3) continue;
            for (int32_t q = p + 1; q < blocks.count; ++q) {
                if (blocks[q].kind <= 3) continue;
                const int r = nearby ? NearTest(blocks[p], blocks[q]) : TouchTest(blocks[p], blocks[q]);
                if (r == 2) break;
                if (r == 0) continue;
                // p grows at once, so the following q are tested against the enlarged box.
                static_cast<Rect&>(blocks[p]) = RectUnion(blocks[p], blocks[q]);
                blocks[p].pixelCount += blocks[q].pixelCount;
                ClassifyBlock(blocks[p], true);
                // Only marked here. Removing it now would shift the indices both loops are using;
                // RemoveKind drops it after the round.
                blocks[q].kind = 0;
                merged = true;
                // The new kind may be one that takes no part in merging, and then p must not
                // collect more blocks.
                if (blocks[p].kind <= 3) break;
            }
        }
        if (!merged) return;
        blocks.RemoveKind(0);
    }
}

// ---------------------------------------------------------------------------
// Neighbours and fragments over sorted edge lists.
// ---------------------------------------------------------------------------

namespace {

int32_t EdgeStart(int32_t ax, const Rect& r) { return ax == 0 ? r.left : r.top; }
int32_t EdgeEnd(int32_t ax, const Rect& r) { return ax == 0 ? r.right : r.bottom; }
// Tests the spans on the other axis: rows for left and right neighbours, columns for those above
// and below. Both ends count, so a bottom of 120 meets a top of 120.
bool SpansMeet(int32_t ax, const Rect& a, const Rect& b) {
    return ax == 0 ? (a.bottom >= b.top && b.bottom >= a.top) : (a.right >= b.left && b.right >= a.left);
}
// Slots hold 16-bit indices; a block beyond 32767 is recorded as -1, the same as no neighbour.
int16_t Index16(int32_t i) { return i > 32767 ? int16_t{-1} : static_cast<int16_t>(i); }

}  // namespace

std::vector<ReferenceEdge> ReferenceEdges(int32_t ax) {
    const GrowArray<Block>& blocks = Layout().blocks;
    std::vector<ReferenceEdge> e;
    for (int32_t i = 0; i < blocks.count; ++i) {
        if (blocks[i].kind <= 3) continue;
        e.push_back({i, EdgeStart(ax, blocks[i]), 0});
        e.push_back({i, EdgeEnd(ax, blocks[i]), 1});
    }
    std::stable_sort(e.begin(), e.end(), [](const ReferenceEdge& a, const ReferenceEdge& b) {
        if (a.pos != b.pos) return a.pos < b.pos;
        // Starts sort before ends at the same position. A box that starts at 21 therefore comes
        // before the end edge of one finishing at 21, and touching boxes do not become neighbours.
        if (a.end != b.end) return a.end < b.end;
        // Makes ties definite: a forward scan meets the lowest index first, a backward scan the
        // highest.
        return a.id < b.id;
    });
    return e;
}

// Slots 0 and 1 are the left and upper sides, 2 and 3 the right and lower ones, so `ax` and `ax +
// 2` are the two sides along one axis. As edges are sorted by position, the first one that
// qualifies is the nearest.
void ReferenceNearestNeighbors() {
    GrowArray<Block>& blocks = Layout().blocks;
    for (int32_t ax = 0; ax < 2; ++ax) {
        const std::vector<ReferenceEdge> e = ReferenceEdges(ax);
        const int32_t n = static_cast<int32_t>(e.size());
        for (int32_t k = 0; k < n; ++k) {
            Block& P = blocks[e[k].id];
            if (e[k].end) {
                for (int32_t j = k + 1; j < n; ++j) {
                    if (e[j].end || !SpansMeet(ax, P, blocks[e[j].id])) continue;
                    P.neighbors[ax + 2].index = Index16(e[j].id);
                    P.neighbors[ax + 2].gap = static_cast<int16_t>(
                        std::min(EdgeStart(ax, blocks[e[j].id]) - EdgeEnd(ax, P), 32767));
                    break;
                }
            } else {
                for (int32_t j = k - 1; j >= 0; --j) {
                    if (!e[j].end || !SpansMeet(ax, P, blocks[e[j].id])) continue;
                    P.neighbors[ax].index = Index16(e[j].id);
                    P.neighbors[ax].gap = static_cast<int16_t>(
                        std::min(EdgeStart(ax, P) - EdgeEnd(ax, blocks[e[j].id]), 32767));
                    break;
                }
            }
        }
    }
}

namespace {

int32_t Across(int32_t a, const Rect& r) { return (a == 0 || a == 2) ? r.Height() : r.Width(); }

// `c` holds the candidates on one side of block `s`, and `a` is the side of the candidates that
// faces it. One candidate may be absorbed into S; several may be fused with each other, while S
// stays a separate block.
void ReferenceAbsorb(const std::vector<int32_t>& c, int32_t a, int32_t s) {
    GrowArray<Block>& blocks = Layout().blocks;
    const LayoutState& st = Layout();
    const int32_t m = st.charSizeMin, typ = st.charSizeTypical;
    // The scans stop collecting at 100, so a list that long may be incomplete and is left alone.
    if (c.empty() || c.size() >= 100) return;
    Block& S = blocks[s];
    if (c.size() == 1) {
        Block& q = blocks[c[0]];
        // With charSizeMin 8 the gap may be at most 3 and the sizes across may differ by at most
        // 7.
        if (q.neighbors[a].gap < m / 2 && std::abs(Across(a, q) - Across(a, S)) < m && AlignOffset(a, q, S) < 4 &&
            CharLikeness(RectUnion(q, S)) >= 0.7f) {
            static_cast<Rect&>(S) = RectUnion(q, S);
            ClassifyBlock(S, true);
            q.kind = 0;
            // S now reaches over q, so its next neighbour on that side is the one q had.
            S.neighbors[OppositeSide(a)] = q.neighbors[OppositeSide(a)];
        }
        return;
    }
    Rect u = blocks[c[0]];
    for (int32_t id : c) u = RectUnion(u, blocks[id]);
    bool allOrdinary = true;
    // Candidates that are all near the typical size are characters in their own right and stay
    // apart. With typical 20 and minimum 8, sizes 12 to 28 count as ordinary; a single one of 7
    // lets the group go on.
    for (int32_t id : c)
        if (std::abs(typ - Across(a, blocks[id])) > m) allOrdinary = false;
    if (allOrdinary) return;
    const bool vertical = a == 0 || a == 2;
    const bool inside = vertical ? (u.top >= S.top && u.bottom <= S.bottom) : (u.left >= S.left && u.right <= S.right);
    const int32_t d = std::abs(Across(a, u) - Across(a, S));
    // A group within S's span passes at any size. One that sticks out must be close to S in size:
    // a difference below charSizeMin / 2 in height, or up to 9 in width.
    if (!inside && (vertical ? d >= m / 2 : d > 9)) return;
    if (!(CharLikeness(u) > 0.6f)) return;
    // The first candidate becomes the whole group; the others are marked 0 below and keep their
    // places, because the edge lists still refer to blocks by index.
    Block& q = blocks[c[0]];
    static_cast<Rect&>(q) = u;
    ClassifyBlock(q, true);
    S.neighbors[OppositeSide(a)].index = Index16(c[0]);
    for (std::size_t i = 1; i < c.size(); ++i) {
        q.pixelCount += blocks[c[i]].pixelCount;
        blocks[c[i]].kind = 0;
    }
}

}  // namespace

// The edges hold block indices, so no block may be removed between ReferenceEdges and this pass.
// Positions in the list stay as they were taken, while boxes, kinds and links are read from the
// blocks as they are now.
void ReferenceFragmentPass(const std::vector<ReferenceEdge>& e, int32_t ax) {
    GrowArray<Block>& blocks = Layout().blocks;
    const int32_t typ = Layout().charSizeTypical;
    const int32_t back = ax, fwd = ax + 2;
    std::vector<char> done(static_cast<std::size_t>(blocks.count), 0);
    const int32_t n = static_cast<int32_t>(e.size());
    for (int32_t k = 0; k < n; ++k) {
        const int32_t s = e[k].id;
        // Each block has two edges in the list and is handled at the first, its start.
        if (done[s]) continue;
        done[s] = 1;
        if (blocks[s].kind != 6 || blocks[s].charScore < 60) continue;
        // A missing neighbour has gap -1 and passes this test too, so the scan still runs.
        if (blocks[s].neighbors[back].gap <= typ) {
            std::vector<int32_t> c;
            for (int32_t j = k - 1; j >= 0 && c.size() < 100; --j) {
                if (!e[j].end) continue;
                const Block& H = blocks[e[j].id];
                const Block& S = blocks[s];
                if (H.kind == 0) continue;
                // A candidate qualifies by its own link to s within the typical size, or by lying
                // beside S no farther off than S's recorded nearest gap.
                if ((H.neighbors[fwd].index == s && H.neighbors[fwd].gap <= typ) ||
                    (SpansMeet(ax, H, S) && SideGap(fwd, H, S) <= S.neighbors[back].gap))
                    c.push_back(e[j].id);
            }
            ReferenceAbsorb(c, fwd, s);
        }
        // Comes after the absorption behind, so the candidates ahead are measured against S as
        // that step left it, possibly larger.
        if (blocks[s].neighbors[fwd].gap <= typ) {
            std::vector<int32_t> c;
            for (int32_t j = k + 1; j < n && c.size() < 100; ++j) {
                if (e[j].end) continue;
                const Block& H = blocks[e[j].id];
                const Block& S = blocks[s];
                if (H.kind == 0) continue;
                if ((H.neighbors[back].index == s && H.neighbors[back].gap <= typ) ||
                    (SpansMeet(ax, H, S) && SideGap(back, H, S) <= S.neighbors[fwd].gap))
                    c.push_back(e[j].id);
            }
            ReferenceAbsorb(c, back, s);
        }
    }
}

}  // namespace blockstest
