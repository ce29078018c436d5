// The line passes look only at the boxes near the one they grow (a spatial
// index); these tests check on random pages that they give exactly the
// result of a scan of every box in index order, and that running out of
// memory fails cleanly, loses nothing and leaks nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "line_test_kit.h"

namespace {

using linetest::Entries;
using linetest::SameEntries;
using linetest::Scene;
using zs::Layout;
using zs::Rect;

// Links every block to its nearest block on each side (spans sharing a
// pixel across the side), then cuts some links at random.
void LinkNearest(std::mt19937& rng) {
    zs::GrowArray<zs::Block>& blocks = Layout().blocks;
    std::uniform_int_distribution<int32_t> percent(0, 99);
    for (int32_t i = 0; i < blocks.count; ++i) {
        for (int32_t side = 0; side < 4; ++side) {
            int32_t best = -1, bestGap = 0;
            for (int32_t k = 0; k < blocks.count; ++k) {
                // RelativeSide gives one side for each pair, so a block is a candidate on at most
                // one of the four sides of block i.
                if (k == i || zs::RelativeSide(blocks[i], blocks[k]) != side) continue;
                const int32_t gap = zs::SideGap(side, blocks[i], blocks[k]);
                // Blocks that overlap or leave no gap on this side are passed over, so every link
                // made here spans at least one pixel.
                if (gap < 1) continue;
                // The strict comparison keeps the lower index when two blocks are equally near, so
                // the choice does not depend on anything but the page.
                if (best < 0 || gap < bestGap) {
                    best = k;
                    bestGap = gap;
                }
            }
            // The draw runs from 0 to 99, so about four links in five are kept. Link writes only
            // the slot of block i, and the other block decides separately in its own turn, so a
            // link may exist in one direction only.
            if (best >= 0 && percent(rng) < 80) {
                Scene::Link(i, side, best, static_cast<int16_t>(percent(rng) % 4));
            }
        }
        // Replaces the fixed score of 80 that AddBlock gave, so the scores vary from 0 to 99.
        blocks[i].charScore = percent(rng);
    }
}

// Rows and columns of characters of a few sizes, some large blocks and
// some tiny marks, all in random places.
void RandomBlocks(uint32_t seed) {
    // Every choice on the page comes from this one generator, so calling the function twice with
    // the same seed builds the same page. Adding, dropping or reordering a draw changes all pages
    // of the suite.
    std::mt19937 rng(seed);
    auto pick = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    const int32_t rows = pick(3, 12);
    for (int32_t r = 0; r < rows; ++r) {
        const bool vertical = pick(0, 3) == 0;
        int32_t x = pick(0, 1500), y = pick(0, 1500);
        const int32_t size = pick(8, 30);
        const int32_t n = pick(2, 40);
        for (int32_t k = 0; k < n; ++k) {
            // About one block in sixteen gets two extra sizes of width, as when characters run
            // together. With size 20 and a draw of 3 the width is 23, or 63 with the extra.
            const int32_t w = size + pick(-4, 4) + (pick(0, 15) == 0 ? size * 2 : 0);
            const int32_t h = size + pick(-4, 4);
            const int32_t dy = pick(-2, 2);
            Scene::AddBlock(Rect{x, y + dy, x + w, y + dy + h},
                            pick(0, 9) == 0 ? zs::KindSmall : zs::KindChar);
            // In a row the step leaves a gap of at least one pixel. In a column the shift dy can
            // use up that gap: with dy 2 on one block, -2 on the next and a step gap of 1, the
            // second top lies three pixels above the first bottom.
            if (vertical)
                y += h + pick(1, size);
            else
                x += w + pick(1, size);
        }
    }
    for (int32_t k = pick(0, 20); k > 0; --k) {
        const int32_t x = pick(0, 1800), y = pick(0, 1800);
        const bool large = pick(0, 1) == 0;
        const int32_t w = large ? pick(40, 300) : pick(2, 8), h = large ? pick(40, 300) : pick(2, 8);
        Scene::AddBlock(Rect{x, y, x + w, y + h}, large ? zs::KindLarge : zs::KindSmall);
    }
    // Has to come last: it measures gaps between all blocks and stores their indices, so blocks
    // added later would have no links and would not be considered as neighbours.
    LinkNearest(rng);
}

// The result of one run, copied out of the layout state so that it outlives the Scene in RunStore,
// whose destructor clears the text lines.
struct LineResult {
    std::vector<zs::RegionRecord> entries;
    std::vector<std::vector<Rect>> components;
    std::vector<float> values;
    double skew;
};

// Builds the page for the seed from scratch and assembles its text lines with the box index on or
// off. Both variants share everything but that switch, so any difference in the result comes from
// the search.
LineResult RunStore(uint32_t seed, bool indexed) {
    Scene scene(2500, 2500);
    // Scene saves and restores the skew but does not reset it, so it is set here; otherwise the
    // second run of a pair would start from a different value than the first.
    Layout().skewAngle = 0.0;
    RandomBlocks(seed);
    zs::SetBoxIndexEnabled(indexed);
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
    // returns void.
    EXPECT_EQ(zs::BuildTextLines(Layout().textLines), 1);
    zs::SetBoxIndexEnabled(true);
    LineResult out;
    for (const zs::TextLine& line : Layout().textLines) {
        out.entries.push_back(zs::RegionRecord{line.box, line.kind});
        out.components.emplace_back(line.components.begin(), line.components.end());
        out.values.push_back(line.value);
    }
    out.skew = Layout().skewAngle;
    return out;
}

TEST(LineExactness, IndexedLineAssemblyEqualsAFullScan) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        const LineResult fast = RunStore(seed, true);
        const LineResult plain = RunStore(seed, false);
        ASSERT_TRUE(SameEntries(fast.entries, plain.entries)) << "seed " << seed;
        ASSERT_EQ(fast.components, plain.components) << "seed " << seed;
        // The floats are compared for exact equality with no tolerance: both runs must do the same
        // arithmetic in the same order, so even a change in rounding counts as a difference.
        ASSERT_EQ(fast.values, plain.values) << "seed " << seed;
        ASSERT_EQ(fast.skew, plain.skew) << "seed " << seed;
    }
}

// Rows and columns broken into pieces with dots and strokes beside them,
// plus rules, large blocks and tables: what the piece joining settles.
void RandomEntries(uint32_t seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    for (int32_t r = pick(2, 14); r > 0; --r) {
        const bool vertical = pick(0, 3) == 0;
        int32_t along = pick(0, 1000);
        const int32_t across = pick(0, 1400);
        const int32_t thick = pick(6, 30);
        for (int32_t k = pick(1, 8); k > 0; --k) {
            // Half of the draws give a line piece (0 to 4), three in ten a dot or short stroke (5
            // to 7), one in ten a character (8) and one in ten a thin rule (9).
            const int32_t what = pick(0, 9);
            int32_t len, t = thick + pick(-3, 3), shift = pick(-4, 4);
            uint8_t kind = vertical ? zs::KindVLine : zs::KindHLine;
            if (what < 5) {
                len = pick(thick, 300);
            } else if (what < 8) {
                len = pick(2, 6);
                t = pick(2, 6);
                // Moves the small mark towards the middle of the row. With thick 20 it starts 6 to
                // 14 pixels below the row's edge instead of within 4 of it.
                shift += thick / 2;
                kind = static_cast<uint8_t>(pick(7, 9));
            } else if (what == 8) {
                len = pick(6, 24);
                t = pick(6, 24);
                kind = zs::KindChar;
            } else {
                len = pick(100, 300);
                t = pick(1, 4);
                kind = zs::KindRule;
            }
            // One pair of coordinates serves both directions: along follows the row and across is
            // fixed for it, so a vertical row only swaps the axes.
            const Rect box = vertical ? Rect{across + shift, along, across + shift + t, along + len}
                                      : Rect{along, across + shift, along + len, across + shift + t};
            Scene::AddEntry(box, kind);
            // The gap is between 1 and twice the thickness, so pieces of one row never touch each
            // other, while pieces of different rows may overlap freely.
            along += len + pick(1, 2 * thick);
        }
    }
    for (int32_t k = pick(0, 4); k > 0; --k) {
        const int32_t x = pick(0, 1400), y = pick(0, 1400);
        Scene::AddEntry(Rect{x, y, x + pick(100, 500), y + pick(100, 500)},
                        pick(0, 2) == 0 ? zs::KindTable : zs::KindLarge);
    }
}

// The union test that keeps the entries touching a growing entry must
// answer as a search of the whole union does, while the entry grows and
// others die.
TEST(LineExactness, UnionTestOfAGrowingEntryEqualsAFullSearch) {
    // Both answers are asked for after every change to the entries, so an answer kept from before
    // a growth or a removal would show up at the next step.
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        Scene scene(2000, 2000);
        RandomEntries(seed);
        std::mt19937 rng(seed);
        zs::GrowArray<zs::RegionRecord>& entries = Layout().lineArray;
        // RandomEntries adds at least two rows of at least one piece, so n is 2 or more and the
        // draws up to n - 1 are valid. Removed entries are only marked, so the indices hold for
        // the whole test.
        const int32_t n = entries.count;
        auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
        zs::EntryIndex index;
        index.Rebuild();
        zs::UnionTest unions(index, n);
        for (int32_t round = 0; round < 8; ++round) {
            const int32_t i = pick(0, n - 1);
            if (entries[i].kind == zs::KindRemoved) continue;
            // Blocked takes only the union and j, so the entry being grown has to be named here
            // first; UnionBlocked gets it as an argument instead.
            unions.Focus(i);
            for (int32_t step = 0; step < 40; ++step) {
                // j may be i itself or an entry already removed; both tests must agree on those as
                // well.
                const int32_t j = pick(0, n - 1);
                const Rect u = zs::RectUnion(entries[i].box, entries[j].box);
                ASSERT_EQ(unions.Blocked(u, j), zs::UnionBlocked(u, i, j, index))
                    << "seed " << seed << " round " << round << " step " << step;
                const int32_t what = pick(0, 5);
                // The growing entry is never removed during its own round: a draw of 0 with j
                // equal to i falls through to the branch below and grows it by random amounts
                // instead.
                if (what == 0 && j != i) {
                    entries[j].kind = zs::KindRemoved;
                    index.Died(j);
                } else if (what <= 2) {
                    Rect& b = entries[i].box;
                    // A draw of 1 joins the box of j, which can reach far. Otherwise the left and
                    // right sides move out by up to 60 and the bottom by up to 8, while the top
                    // stays.
                    b = zs::RectUnion(b, what == 1 ? entries[j].box : Rect{b.left - pick(0, 60), b.top, b.right + pick(0, 60), b.bottom + pick(0, 8)});
                    // The call passes only the index, so the entry must already hold its new box
                    // at this point.
                    index.Grew(i);
                }
            }
        }
    }
}

std::vector<zs::RegionRecord> RunSegments(uint32_t seed, int32_t content, bool indexed) {
    Scene scene(2000, 2000);
    // Set after the Scene is made, because its constructor puts the content kind back to 0.
    Layout().pageContentKind = content;
    RandomEntries(seed);
    zs::SetBoxIndexEnabled(indexed);
    zs::MergeLineSegment();
    zs::RemoveRegionWithText();
    zs::SetBoxIndexEnabled(true);
    // The copy is made before the Scene is destroyed, so the entries are read while the layout
    // still holds them.
    return Entries();
}

TEST(LineExactness, IndexedPieceJoiningEqualsAFullScan) {
    for (int32_t content : {0, 1, 2})
        for (uint32_t seed = 1; seed <= 100; ++seed) {
            // C++ does not fix which argument is evaluated first. That does no harm here, since
            // each call sets up its own Scene and puts the index switch back on.
            ASSERT_TRUE(SameEntries(RunSegments(seed, content, true),
                                    RunSegments(seed, content, false)))
                << "seed " << seed << " content " << content;
        }
}

// The box index on its own, as a tree and as a grid: random boxes of text
// sizes, long lines and a few that cover much of the page; boxes grow (also
// far past every box the index was built over) and are taken out, and each
// query must report every live box it touches, each once.
struct IndexProbe {
    // The reference side of the index tests. A test has to update boxes and removed along with
    // each Grow and Remove, or the plain scan would describe another state than the index.
    std::vector<Rect> boxes;
    std::vector<bool> removed;

    // Scans all boxes with an index above after and returns the live ones that touch q in
    // ascending order. Edges are inclusive: a box with right 100 touches a query with left 100 but
    // not one with left 101.
    std::vector<int32_t> Touching(const Rect& q, int32_t after = -1) const {
        std::vector<int32_t> out;
        for (int32_t i = after + 1; i < static_cast<int32_t>(boxes.size()); ++i)
            if (!removed[i] && !(boxes[i].right < q.left || q.right < boxes[i].left ||
                                 boxes[i].bottom < q.top || q.bottom < boxes[i].top))
                out.push_back(i);
        return out;
    }
    // What ForEach reports, without repeats, narrowed to the live boxes q
    // touches (an index without storage may report more).
    std::vector<int32_t> Reported(const zs::BoxIndex& index, const Rect& q, bool& repeated) const {
        std::vector<int32_t> seen;
        std::vector<bool> once(boxes.size(), false);
        repeated = false;
        index.ForEach(q, [&](int32_t i) {
            if (once[i]) repeated = true;
            once[i] = true;
            seen.push_back(i);
            return true;
        });
        std::vector<int32_t> out;
        // Going through the scan's list makes the result ascending whatever order the index
        // reported in. A box the index missed is absent from the result, so comparing with
        // Touching finds it.
        for (int32_t i : Touching(q))
            if (once[i]) out.push_back(i);
        return out;
    }
};

// Four special shapes get one draw in ten each and text boxes the other six. The mix puts boxes
// that span much of the page beside boxes of a single point.
Rect RandomBox(std::mt19937& rng) {
    auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    const int32_t x = pick(0, 3000), y = pick(0, 3000);
    switch (pick(0, 9)) {
        case 0: return Rect{x, y, x + pick(800, 2500), y + pick(10, 40)};        // a long line
        case 1: return Rect{x, y, x + pick(10, 40), y + pick(800, 2500)};        // a long column
        case 2: return Rect{x / 4, y / 4, x / 4 + pick(1500, 3000), y / 4 + pick(1500, 3000)};  // a frame
        case 3: return Rect{x, y, x, y};                                          // a single pixel
        default: return Rect{x, y, x + pick(5, 200), y + pick(5, 40)};            // text
    }
}

Rect RandomQuery(std::mt19937& rng) {
    auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    switch (pick(0, 7)) {
        // Half the integer range on each side is as wide as a band can be with its width still
        // fitting: 1073741823 + 1073741824 is exactly INT32_MAX.
        case 0: return Rect{INT32_MIN / 2, pick(0, 3000), INT32_MAX / 2, pick(3000, 3100)};  // a band
        // Starts far up and left of the page. Its right edge lies between -9000 and 500, so it may
        // miss the page altogether or just reach the corner.
        case 1: return Rect{pick(-20000, -10000), pick(-20000, 0), pick(-9000, 500), pick(0, 500)};
        case 2: return Rect{pick(4000, 9000), pick(0, 3000), pick(20000, 40000), pick(3000, 9000)};
        default: {
            const int32_t x = pick(-100, 3100), y = pick(-100, 3100);
            return Rect{x, y, x + pick(0, 600), y + pick(0, 200)};
        }
    }
}

// Applies random removals, growths and queries to one index and checks it against the plain scan.
// A fatal failure ends only this call, so the caller goes on with the other shape and the
// remaining seeds.
void CheckIndexAgainstScan(uint32_t seed, zs::IndexShape shape) {
    std::mt19937 rng(seed);
    auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    IndexProbe probe;
    const int32_t n = pick(1, 400);
    for (int32_t i = 0; i < n; ++i) probe.boxes.push_back(RandomBox(rng));
    // Every fourth seed makes the boxes span about 30000 pixels while all but one lie within 120
    // of the origin, so an even division of the area would put nearly all of them together.
    if (seed % 4 == 0) {
        // Most boxes crowded into one corner, one far away.
        for (int32_t i = 1; i < n; ++i) {
            const int32_t x = pick(0, 100), y = pick(0, 100);
            probe.boxes[i] = Rect{x, y, x + pick(0, 20), y + pick(0, 20)};
        }
        probe.boxes[0] = Rect{30000, 30000, 30010, 30010};
    }
    probe.removed.assign(probe.boxes.size(), false);
    zs::BoxIndex index;
    ASSERT_TRUE(index.Build(probe.boxes.data(), n, shape));
    // Makes sure the queries below run on a real index and do not pass merely because everything
    // is reported.
    ASSERT_TRUE(index.indexed());
    for (int32_t step = 0; step < 600; ++step) {
        const int32_t i = pick(0, n - 1);
        // One step in ten removes, three grow and six query. i may already be removed, so removing
        // a box twice and growing a removed one are covered too.
        const int32_t what = pick(0, 9);
        if (what == 0) {
            index.Remove(i);
            probe.removed[i] = true;
        } else if (what <= 3) {
            // Grow towards another box, or far off the page now and then.
            Rect to = probe.boxes[pick(0, n - 1)];
            if (pick(0, 15) == 0) to = Rect{pick(-50000, 50000), pick(-50000, 50000), 0, 0};
            if (pick(0, 15) == 0) to = Rect{0, 0, 60000, pick(-10, 10)};
            // The far targets can come out inverted, such as left 40000 with right 0. Raising
            // right to left and bottom to top makes them proper rectangles before the union.
            to.right = std::max(to.right, to.left);
            to.bottom = std::max(to.bottom, to.top);
            probe.boxes[i] = zs::RectUnion(probe.boxes[i], to);
            index.Grow(i, probe.boxes[i]);
        } else {
            const Rect q = pick(0, 1) == 0 ? RandomQuery(rng) : probe.boxes[i];
            bool repeated = false;
            ASSERT_EQ(probe.Reported(index, q, repeated), probe.Touching(q)) << "seed " << seed;
            ASSERT_FALSE(repeated) << "seed " << seed;
            const int32_t after = pick(-1, n - 1);
            // Room for every index once, which is the most a collection without repeats can give;
            // the returned count then cuts the vector to what was written.
            std::vector<int32_t> got(static_cast<size_t>(n));
            got.resize(static_cast<size_t>(index.CollectAfter(q, after, got.data())));
            ASSERT_TRUE(std::is_sorted(got.begin(), got.end())) << "seed " << seed;
            const std::vector<int32_t> touching = probe.Touching(q);
            std::vector<int32_t> live;
            for (int32_t k : got)
                if (std::binary_search(touching.begin(), touching.end(), k)) live.push_back(k);
            // live holds every reported box that touches q, so a missed one, a repeated one or one
            // not above after makes the lists differ. Reported boxes that do not touch q are
            // allowed.
            ASSERT_EQ(live, probe.Touching(q, after)) << "seed " << seed;
        }
        const Rect all = index.Bounds();
        for (int32_t k = 0; k < n; ++k)
            if (!probe.removed[k]) {
                // A box lies inside the bounds exactly when the union with it leaves them
                // unchanged. The bounds may be larger than needed, since only the live boxes are
                // checked.
                ASSERT_EQ(zs::RectUnion(all, probe.boxes[k]), all) << "seed " << seed;
            }
    }
}

TEST(BoxIndexExactness, TreeAndGridReportEveryTouchingBoxOnceAsBoxesGrowAndDie) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        CheckIndexAgainstScan(seed, zs::IndexShape::Tree);
        CheckIndexAgainstScan(seed, zs::IndexShape::Grid);
    }
}

// A visit that grows the box it is given (as attaching blocks to lines
// does) must still see each box that touched the query once.
TEST(BoxIndexExactness, BoxesGrownDuringAWalkAreReportedOnce) {
    for (uint32_t seed = 1; seed <= 40; ++seed)
        for (zs::IndexShape shape : {zs::IndexShape::Tree, zs::IndexShape::Grid}) {
            std::mt19937 rng(seed);
            IndexProbe probe;
            for (int32_t i = 0; i < 300; ++i) probe.boxes.push_back(RandomBox(rng));
            probe.removed.assign(probe.boxes.size(), false);
            zs::BoxIndex index;
            ASSERT_TRUE(index.Build(probe.boxes.data(), 300, shape));
            for (int32_t round = 0; round < 50; ++round) {
                const Rect q = RandomQuery(rng);
                // Taken before the walk, because the visitor enlarges the boxes and a scan
                // afterwards could find more.
                const std::vector<int32_t> expected = probe.Touching(q);
                std::vector<int32_t> got;
                index.ForEach(q, [&](int32_t i) {
                    got.push_back(i);
                    // Reach up and left to the page corner and beyond.
                    probe.boxes[i] = zs::RectUnion(probe.boxes[i], Rect{-500, -500, -400, -400});
                    if (round % 3 == 0) probe.boxes[i].right += 4000;
                    // Called from inside the visit, so the index changes while it is being walked.
                    // A box moved into new places ahead of the walk must not be met again there.
                    index.Grow(i, probe.boxes[i]);
                    return true;
                });
                // ForEach promises no order, so the indices are sorted first. The comparison is
                // exact: a repeat, a miss or a box that did not touch the query all make it fail.
                std::sort(got.begin(), got.end());
                ASSERT_EQ(got, expected) << "seed " << seed << " round " << round;
            }
        }
}

// A walk whose box grows at some of the entries it meets must meet exactly
// the entries a scan in index order meets with the box as it is then, with
// the box grown in one go (a join) or a little at a time.
TEST(BoxIndexExactness, GrowingWalkMeetsWhatAScanInIndexOrderMeets) {
    for (uint32_t seed = 1; seed <= 60; ++seed)
        for (zs::IndexShape shape : {zs::IndexShape::Tree, zs::IndexShape::Grid}) {
            std::mt19937 rng(seed);
            auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
            std::vector<Rect> boxes;
            const int32_t n = pick(2, 300);
            for (int32_t i = 0; i < n; ++i) boxes.push_back(RandomBox(rng));
            zs::BoxIndex index;
            ASSERT_TRUE(index.Build(boxes.data(), n, shape));
            std::vector<bool> removed(static_cast<size_t>(n), false);
            // One walk object serves all rounds, so Start must clear whatever the round before
            // left behind.
            zs::OrderedWalk walk(index);
            for (int32_t round = 0; round < 20; ++round) {
                const int32_t after = pick(-1, n - 1);
                const uint32_t growSeed = static_cast<uint32_t>(pick(0, 1 << 20));
                // How the box grows at the k-th entry met; the same for both.
                auto grow = [&](Rect& q, int32_t met, int32_t j) {
                    // A fresh generator seeded by the number of entries met gives the scan and the
                    // walk the same choice at the same point, without one using up the other's
                    // draws.
                    std::mt19937 g(growSeed + static_cast<uint32_t>(met));
                    const uint32_t what = g() % 4;
                    if (what == 0) q = zs::RectUnion(q, boxes[j]);
                    if (what == 1) q.right += static_cast<int32_t>(g() % 300);
                    if (what == 2) q = zs::RectUnion(q, Rect{q.left - 40, q.top - 5, q.left, q.top});
                    // False means the box was left as it was, and the walk is then not told to
                    // regrow.
                    return what < 3;
                };
                const Rect start = RandomQuery(rng);
                std::vector<int32_t> plain;
                Rect q = start;
                // The scan only moves forward: if the box grows at entry 7 so that it now overlaps
                // entry 3, entry 3 stays unmet. The walk has to skip such entries too, yet find
                // those above 7 that the growth brought in.
                for (int32_t j = after + 1; j < n; ++j) {
                    if (removed[j] || !zs::RectsOverlap(boxes[j], q)) continue;
                    plain.push_back(j);
                    grow(q, static_cast<int32_t>(plain.size()), j);
                }
                std::vector<int32_t> walked;
                q = start;
                walk.Start(q, after);
                for (int32_t j = walk.Next(); j >= 0; j = walk.Next()) {
                    walked.push_back(j);
                    if (grow(q, static_cast<int32_t>(walked.size()), j)) walk.Regrow(q);
                }
                ASSERT_EQ(walked, plain) << "seed " << seed << " round " << round;
                const int32_t dead = pick(0, n - 1);
                removed[dead] = true;
                index.Remove(dead);
            }
        }
}

// Without storage for its cells, or for a box that grows into new ones,
// the grid falls back to reporting every box and stays exact.
TEST(BoxIndexExactness, GridWithoutMemoryStaysExact) {
    for (long allowed = 0; allowed < 12; ++allowed) {
        std::mt19937 rng(static_cast<uint32_t>(allowed) + 3);
        IndexProbe probe;
        for (int32_t i = 0; i < 200; ++i) probe.boxes.push_back(RandomBox(rng));
        probe.removed.assign(probe.boxes.size(), false);
        zs::BoxIndex index;
        zs::AllocHookArm(allowed);
        // The result is not checked, since Build may run out of storage when few allocations are
        // allowed. With more allowed, the shortage can come later, in one of the Grow calls.
        index.Build(probe.boxes.data(), 200, zs::IndexShape::Grid);
        for (int32_t step = 0; step < 300; ++step) {
            const int32_t i = static_cast<int32_t>(rng() % 200);
            probe.boxes[i] = zs::RectUnion(probe.boxes[i], probe.boxes[rng() % 200]);
            index.Grow(i, probe.boxes[i]);
            const Rect q = RandomQuery(rng);
            bool repeated = false;
            ASSERT_EQ(probe.Reported(index, q, repeated), probe.Touching(q)) << allowed;
            ASSERT_FALSE(repeated) << allowed;
        }
        zs::AllocHookReset();
    }
}

// Runs `call` with 0, 1, 2, ... allocations allowed until one run needs no
// injected failure; check(result, injected) sees each outcome.
template <typename Call, typename Check>
void Exhaust(Call call, Check check) {
    // If the call makes three allocations, the runs with 0, 1 and 2 allowed each hit a failure and
    // the run with 3 ends the loop. The upper limit only stops a call that never completes.
    for (long allowed = 0; allowed < 100000; ++allowed) {
        // The caller must have released the call storage and text lines before this point.
        // Otherwise the first baseline would include blocks that the release below frees, and the
        // counts would not match.
        const long live = zs::AllocHook().liveBlocks;
        zs::AllocHookArm(allowed);
        const int32_t result = call();
        const bool injected = zs::AllocHook().failuresInjected > 0;
        zs::AllocHookReset();
        // Runs before the storage is released, so the check can still look at the layout, and
        // after the hook is reset, so its own allocations do not fail.
        check(result, injected);
        zs::ReleaseCallStorage();
        zs::ClearTextLines();
        ASSERT_EQ(zs::AllocHook().liveBlocks, live) << "leak with " << allowed << " allowed";
        if (!injected) return;
    }
    FAIL() << "never completed";
}

TEST(LineMemory, MergeLineFailsCleanlyAndEmptiesItsWorkingState) {
    Scene scene(2500, 2500);
    RandomBlocks(7);
    const std::vector<zs::Block> blocks(Layout().blocks.begin(), Layout().blocks.end());
    // MergeLine empties the block list, as checked below, so each run needs the saved blocks put
    // back first.
    auto reload = [&] {
        Layout().blocks.RemoveAll();
        Layout().blocks.Append(blocks.data(), static_cast<int32_t>(blocks.size()));
    };
    reload();
    ASSERT_EQ(zs::MergeLine(), 1);
    const std::vector<zs::RegionRecord> reference = Entries();
    zs::ReleaseCallStorage();
    Exhaust(
        [&] {
            reload();
            return zs::MergeLine();
        },
        [&](int32_t result, bool injected) {
            EXPECT_TRUE(result == 0 || result == 1);
            if (!injected) {
                EXPECT_EQ(result, 1);
            }
            // A run may report success even though an allocation failed on the way; its entries
            // must then still equal the undisturbed result.
            if (result == 1) {
                EXPECT_TRUE(SameEntries(Entries(), reference));
            }
            EXPECT_EQ(Layout().blocks.count, 0);
            EXPECT_EQ(Layout().hLines.count, 0);
            EXPECT_EQ(Layout().vLines.count, 0);
            EXPECT_EQ(Layout().inHLine, nullptr);
            EXPECT_EQ(Layout().inVLine, nullptr);
        });
}

TEST(LineMemory, TextLineStoreHoldsOnlyWholeLinesWhenMemoryRunsOut) {
    Scene scene(2500, 2500);
    RandomBlocks(11);
    const std::vector<zs::Block> blocks(Layout().blocks.begin(), Layout().blocks.end());
    auto reload = [&] {
        Layout().blocks.RemoveAll();
        Layout().blocks.Append(blocks.data(), static_cast<int32_t>(blocks.size()));
    };
    reload();
    ASSERT_EQ(zs::BuildTextLines(Layout().textLines), 1);
    const int32_t lines = Layout().textLines.count;
    zs::ReleaseCallStorage();
    zs::ClearTextLines();
    Exhaust(
        [&] {
            reload();
            return zs::BuildTextLines(Layout().textLines);
        },
        [&](int32_t result, bool) {
            EXPECT_TRUE(result == 0 || result == 1);
            if (result == 1) {
                EXPECT_EQ(Layout().textLines.count, lines);
            }
            // Also checked after a failed run: fewer lines may be left then, but each one present
            // must have a component and a box that encloses all its components.
            for (const zs::TextLine& line : Layout().textLines) {
                ASSERT_GE(line.components.count, 1);
                for (const Rect& c : line.components) {
                    ASSERT_EQ(zs::RectUnion(line.box, c), line.box);
                }
            }
            EXPECT_EQ(Layout().blocks.count, 0);
        });
}

TEST(LineMemory, PieceJoiningGivesTheSameResultWithoutMemory) {
    for (int32_t content : {0, 1, 2}) {
        const std::vector<zs::RegionRecord> reference = RunSegments(5, content, true);
        Scene scene(2000, 2000);
        Layout().pageContentKind = content;
        RandomEntries(5);
        const std::vector<zs::RegionRecord> input = Entries();
        // Armed only after the entries are in place, so the input is complete and just the two
        // passes run without memory.
        zs::AllocHookArm(0);
        zs::MergeLineSegment();
        zs::RemoveRegionWithText();
        zs::AllocHookReset();
        EXPECT_TRUE(SameEntries(Entries(), reference)) << content;
        (void)input;
    }
}

}  // namespace
