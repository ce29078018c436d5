// Tests of the row and column profiles: the word-level counts against a
// plain per-pixel count, on rows that hold exactly their own bytes.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "text_pages.h"
#include "textcheck/textcheck.h"

using namespace zs;
using zstest::Page;

namespace {

// A page of random ink of the given density (percent), with a few solid
// areas so that counts reach the full box width and height.
Page RandomPage(std::mt19937& rng, int32_t w, int32_t h, int32_t density) {
    Page page(w, h);
    std::uniform_int_distribution<int32_t> pct(0, 99);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (pct(rng) < density) page.Set(x, y);
    std::uniform_int_distribution<int32_t> px(0, w - 1), py(0, h - 1);
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t x = px(rng), y = py(rng);
        page.FillRect({x, y, x + px(rng) / 2 + 1, y + py(rng) / 2 + 1});
    }
    return page;
}

// A random box inside the page, at least one pixel each way.
Rect RandomBox(std::mt19937& rng, int32_t w, int32_t h) {
    std::uniform_int_distribution<int32_t> px(0, w - 1), py(0, h - 1);
    int32_t x0 = px(rng), x1 = px(rng), y0 = py(rng), y1 = py(rng);
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    return Rect{x0, y0, x1 + 1, y1 + 1};
}

void ExpectProfilesMatch(const Page& page, const uint8_t* const* rows, const Rect& box) {
    std::vector<int32_t> row(static_cast<size_t>(box.Height()), -1);
    std::vector<int32_t> col(static_cast<size_t>(box.Width()), -1);
    RowProfile(rows, box, row.data());
    ColumnProfile(rows, box, col.data());
    ASSERT_EQ(row, zstest::PlainRowProfile(page, box))
        << "box " << box.left << "," << box.top << "," << box.right << "," << box.bottom;
    ASSERT_EQ(col, zstest::PlainColumnProfile(page, box))
        << "box " << box.left << "," << box.top << "," << box.right << "," << box.bottom;
}

TEST(BoxProfiles, WordCountsMatchPixelCountsOnRandomPages) {
    std::mt19937 rng(12345);
    // Widths around and off the byte and word boundaries.
    const int32_t widths[] = {1, 5, 8, 9, 63, 64, 65, 130, 203, 517};
    for (int32_t w : widths) {
        for (int32_t density : {3, 30, 80}) {
            Page page = RandomPage(rng, w, 1 + w % 37 + 20, density);
            auto tight = page.TightRows();
            auto ptrs = zstest::RowPointers(tight);
            for (int32_t i = 0; i < 40; ++i)
                ExpectProfilesMatch(page, ptrs.data(), RandomBox(rng, page.width(), page.height()));
            // The whole page: the box ends at the last byte of every row.
            ExpectProfilesMatch(page, ptrs.data(), Rect{0, 0, page.width(), page.height()});
        }
    }
}

TEST(BoxProfiles, BoxesInsideOneByteAndAcrossByteEdges) {
    std::mt19937 rng(7);
    Page page = RandomPage(rng, 45, 12, 50);
    auto tight = page.TightRows();
    auto ptrs = zstest::RowPointers(tight);
    for (int32_t left = 0; left < 45; ++left)
        for (int32_t right = left + 1; right <= 45; ++right)
            ExpectProfilesMatch(page, ptrs.data(), Rect{left, 3, right, 9});
}

TEST(BoxProfiles, TallSolidColumnsAndWideRowsCountInFull) {
    // Columns of more than 255 ink pixels and rows wider than one pass of
    // column counting.
    Page page(4133, 700);
    page.FillRect({3, 0, 4130, 700});
    page.FillRect({2000, 100, 2100, 650}, false);
    auto tight = page.TightRows();
    auto ptrs = zstest::RowPointers(tight);
    ExpectProfilesMatch(page, ptrs.data(), Rect{0, 0, 4133, 700});
    ExpectProfilesMatch(page, ptrs.data(), Rect{1, 1, 4131, 699});
}

TEST(BoxProfiles, BoxEmptyAcrossGivesZeros) {
    Page page(40, 10);
    page.FillRect({0, 0, 40, 10});
    std::vector<int32_t> out(10, -1);
    RowProfile(page.rows(), Rect{12, 0, 12, 10}, out.data());
    EXPECT_EQ(out, std::vector<int32_t>(10, 0));
    ColumnProfile(page.rows(), Rect{0, 4, 10, 4}, out.data());
    EXPECT_EQ(out, std::vector<int32_t>(10, 0));
}

TEST(BoxProfiles, ShrinkingKeepsProfilesExact) {
    std::mt19937 rng(99);
    for (int32_t trial = 0; trial < 20; ++trial) {
        const int32_t w = 120 + trial * 13, h = 100 + trial * 7;
        Page page = RandomPage(rng, w, h, 20 + trial * 3);
        auto tight = page.TightRows();
        auto ptrs = zstest::RowPointers(tight);
        Rect box{trial % 9, trial % 5, w - trial % 7, h - trial % 3};
        std::vector<int32_t> rowBuf(static_cast<size_t>(h)), colBuf(static_cast<size_t>(w)),
            scratch(static_cast<size_t>(w > h ? w : h));
        BoxProfiles p{box, rowBuf.data(), colBuf.data(), scratch.data()};
        TakeProfiles(ptrs.data(), box, &p);
        while (p.box.Width() > 25 && p.box.Height() > 25) {
            ShrinkProfiles(ptrs.data(), 10, &p);
            const Rect& b = p.box;
            ASSERT_EQ(std::vector<int32_t>(rowBuf.begin(), rowBuf.begin() + b.Height()),
                      zstest::PlainRowProfile(page, b));
            ASSERT_EQ(std::vector<int32_t>(colBuf.begin(), colBuf.begin() + b.Width()),
                      zstest::PlainColumnProfile(page, b));
        }
    }
}

}  // namespace
