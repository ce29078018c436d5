// Cutting the detected lines into spans: the grid-based cutting of the
// detector must give exactly the spans of the plain cutting that compares
// every point with every other one, on grids of many crossings, lines
// ending near each other, tilted lines and end points far off the page.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/memory.h"
#include "core/random.h"
#include "frameline/frameline.h"
#include "plain_spans.h"

namespace {

using zs::CFrameLine;
using zs::LineSegment;
using zs::frameline::EraseSpan;

// The library's own sequence, so the cases are the same everywhere.
struct Dice {
    zs::WindowsRand rand;
    explicit Dice(uint32_t seed) : rand(seed) {}
    int32_t Next(int32_t n) { return rand.Next() % n; }
};

LineSegment Segment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool offSkew) {
    LineSegment s{};
    s.x1 = x1;
    s.y1 = y1;
    s.x2 = x2;
    s.y2 = y2;
    s.angle = zs::frameline::SegmentAngle(x1, y1, x2, y2);
    s.thickness = 2.0;
    s.score = 0.95;
    s.offSkew = offSkew ? 1 : 0;
    return s;
}

// Horizontal and vertical lines of a ruled area: rows and columns at
// random places (some a few pixels apart, so their crossings gather),
// slightly slanted, with ends that stop short of, on or past the lines
// across; every seventh line tilted far off the skew.
void AddGrid(CFrameLine* f, Dice* dice, int32_t rows, int32_t columns, int32_t size) {
    for (int32_t i = 0; i < rows; ++i) {
        const int32_t y = dice->Next(size), x1 = dice->Next(size / 4), x2 = size - dice->Next(size / 4);
        const bool tilted = i % 7 == 3;
        const int32_t rise = tilted ? size / 3 : dice->Next(9) - 4;
        f->horizontal.segments.Append(Segment(x1, y, x2, y + rise, tilted));
    }
    for (int32_t i = 0; i < columns; ++i) {
        const int32_t x = dice->Next(size), y1 = dice->Next(size / 4), y2 = size - dice->Next(size / 4);
        const bool tilted = i % 7 == 5;
        const int32_t lean = tilted ? size / 3 : dice->Next(9) - 4;
        f->vertical.segments.Append(Segment(x, y1, x + lean, y2, tilted));
    }
}

void ExpectSameSpans(CFrameLine* f) {
    f->skewComputed = true;
    std::vector<EraseSpan> plain;
    const int32_t expected = flt::PlainSpans(*f, 30, &plain);
    ASSERT_EQ(expected, f->BuildSpans(30));
    ASSERT_EQ(plain.size(), static_cast<size_t>(f->spans.count));
    for (int32_t i = 0; i < f->spans.count; ++i) {
        const EraseSpan& a = plain[static_cast<size_t>(i)];
        const EraseSpan& b = f->spans[i];
        SCOPED_TRACE(::testing::Message() << "span " << i);
        EXPECT_EQ(a.segment, b.segment);
        EXPECT_EQ(a.fromX, b.fromX);
        EXPECT_EQ(a.fromY, b.fromY);
        EXPECT_EQ(a.toX, b.toX);
        EXPECT_EQ(a.toY, b.toY);
        EXPECT_EQ(a.direction, b.direction);
    }
}

TEST(BuildSpans, GridCuttingMatchesThePlainCutting) {
    struct Case {
        int32_t rows, columns, size;
    };
    // From a sparse form to a crowded grid whose crossings lie a few
    // pixels apart.
    const Case cases[] = {{3, 2, 400}, {12, 9, 800}, {40, 35, 900}, {45, 45, 300}, {60, 8, 2000}};
    uint32_t seed = 1;
    for (const Case& c : cases) {
        for (int32_t round = 0; round < 3; ++round) {
            SCOPED_TRACE(::testing::Message() << c.rows << " x " << c.columns << " in " << c.size
                                              << ", round " << round);
            CFrameLine f;
            Dice dice{seed++};
            AddGrid(&f, &dice, c.rows, c.columns, c.size);
            ExpectSameSpans(&f);
        }
    }
}

TEST(BuildSpans, LinesEndingNearEachOtherMatchThePlainCutting) {
    // Short pieces of one line end to end with small gaps and overlaps,
    // so that each end finds the point of a piece before it.
    CFrameLine f;
    Dice dice{77};
    for (int32_t i = 0; i < 120; ++i) {
        const int32_t x = (i % 12) * 100 + dice.Next(21) - 10, y = (i / 12) * 60 + dice.Next(5);
        f.horizontal.segments.Append(Segment(x, y, x + 90 + dice.Next(30), y + dice.Next(3), false));
    }
    for (int32_t i = 0; i < 30; ++i) {
        const int32_t x = dice.Next(1200), y = dice.Next(500);
        f.vertical.segments.Append(Segment(x, y, x + dice.Next(3), y + 50 + dice.Next(200), i % 4 == 0));
    }
    ExpectSameSpans(&f);
}

TEST(BuildSpans, EndPointsFarOffThePageMatchThePlainCutting) {
    // A degenerate fit can put an end point anywhere; the cells must hold
    // such points as well as the ones on the page.
    CFrameLine f;
    f.horizontal.segments.Append(Segment(10, 100, 900, 102, false));
    f.horizontal.segments.Append(Segment(-2000000000, 300, 2000000000, 310, false));
    f.horizontal.segments.Append(Segment(20, 500, 880, 500, false));
    f.vertical.segments.Append(Segment(400, -2100000000, 401, 2100000000, false));
    f.vertical.segments.Append(Segment(600, 50, 600, 700, true));
    f.vertical.segments.Append(Segment(800, 90, 803, 520, false));
    ExpectSameSpans(&f);
}

TEST(BuildSpans, ThousandsOfLinesAreCutWithoutRoomForEveryPair) {
    // Room for a point per pair of lines would be 20 bytes times the
    // square of the line count (700 MB here); the storage grows with the
    // points actually found instead.  Parallel lines do not cross, so each
    // is one span, given forward and reversed.
    CFrameLine f;
    const int32_t lines = 6000;
    for (int32_t i = 0; i < lines; ++i) {
        const int32_t x = (i % 20) * 150, y = (i / 20) * 25;
        f.horizontal.segments.Append(Segment(x, y, x + 100, y, false));
    }
    f.skewComputed = true;
    ASSERT_EQ(0, f.BuildSpans(30));
    ASSERT_EQ(2 * lines, f.spans.count);
    EXPECT_EQ(5999, f.spans[2 * lines - 1].segment);
    EXPECT_EQ(2950, f.spans[2 * lines - 1].fromX);
}

TEST(BuildSpans, OutOfMemoryGivesNoSpansOrAllOfThem) {
    CFrameLine reference;
    Dice dice{5};
    AddGrid(&reference, &dice, 10, 10, 600);
    reference.skewComputed = true;
    ASSERT_EQ(0, reference.BuildSpans(30));
    bool succeeded = false;
    for (long allowed = 0; allowed < 40; ++allowed) {
        SCOPED_TRACE(::testing::Message() << allowed << " allocations allowed");
        CFrameLine f;
        Dice again{5};
        AddGrid(&f, &again, 10, 10, 600);
        f.skewComputed = true;
        zs::AllocHookArm(allowed);
        const int32_t status = f.BuildSpans(30);
        zs::AllocHookReset();
        if (status != 0) {
            EXPECT_EQ(0, f.spans.count);
            continue;
        }
        succeeded = true;
        ASSERT_EQ(reference.spans.count, f.spans.count);
        for (int32_t i = 0; i < f.spans.count; ++i) EXPECT_EQ(reference.spans[i].toX, f.spans[i].toX);
    }
    EXPECT_TRUE(succeeded);
}

TEST(BuildSpans, NoLinesGiveNoSpans) {
    CFrameLine f;
    f.skewComputed = true;
    EXPECT_EQ(-1, f.BuildSpans(30));
    EXPECT_EQ(0, f.spans.count);
}

}  // namespace
