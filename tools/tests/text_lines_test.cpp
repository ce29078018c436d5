// The row step on drawn pages: rows whose word gaps are wider than the line
// is high come back as one line each, an entry that holds two rows is cut,
// vertical columns are whole and read right to left, and every line keeps
// the glyphs inside it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "core/layout_driver.h"
#include "text_lines.h"
#include "tool_test_support.h"

namespace {

using tooltest::Json;
using tooltest::RunTool;
using tooltest::TempDir;
using zefseg_tool::Box;
using zefseg_tool::FindWholeLines;
using zefseg_tool::InkRows;
using zefseg_tool::LineEntryBox;
using zefseg_tool::TextRegionBox;
using zefseg_tool::WholeLine;

constexpr int32_t kGlyphW = 20, kGlyphH = 30, kSpace = 5;  // pixels at 300 dpi
constexpr int32_t kWordGap = 75;                             // wider than two line heights

// Rows of words with word gaps of kWordGap, the words of varying length so
// that the gaps of neighbouring rows do not line up into columns.  Returns
// the box of each row and, in `glyphs`, the number of glyphs of each.
std::vector<zstest::Box> WideGapRows(zstest::Page& page, int32_t x, int32_t y, int32_t rows,
                                     int32_t pitch, std::vector<int32_t>* glyphs) {
    std::vector<zstest::Box> out;
    for (int32_t r = 0; r < rows; ++r) {
        zstest::Box row;
        int32_t left = x, count = 0;
        for (int32_t w = 0; w < 5; ++w) {
            const int32_t n = 3 + ((r * 7919 + w * 104729 + r * w * 31) / 7) % 5;
            row = zstest::Union(row, page.TextRow(left, y + r * pitch, n, kGlyphW, kGlyphH, kSpace,
                                                  nullptr, r * 5 + w));
            left += n * (kGlyphW + kSpace) - kSpace + kWordGap;
            count += n;
        }
        out.push_back(row);
        if (glyphs) glyphs->push_back(count);
    }
    return out;
}

// The same procedure as the tool's: the layout with its line entries, then
// the row step over its text regions.
struct Found {
    std::vector<TextRegionBox> regions;
    std::vector<std::vector<WholeLine>> lines;
    int32_t textEntries = 0;
};

Found Analyse(const zstest::Page& page) {
    std::vector<LayoutRegion> out(256);
    LayoutParams p = zstest::LayoutParamsFor(page, out);
    std::vector<zs::RegionRecord> records;
    Found f;
    EXPECT_EQ(zs::AutoLayoutWithLineEntries(&p, records), ZEFSEG_OK);
    for (int32_t i = 0; i < p.regionCount; ++i) {
        const LayoutRegion& r = out[static_cast<size_t>(i)];
        if (r.kind != HorizontalText && r.kind != VerticalText) continue;
        f.regions.push_back({Box{r.left, r.top, r.right, r.bottom}, r.kind == VerticalText});
    }
    std::vector<LineEntryBox> entries;
    for (const zs::RegionRecord& e : records) {
        entries.push_back({Box{e.box.left, e.box.top, e.box.right, e.box.bottom}, e.kind});
        if (e.kind == zs::KindHLine || e.kind == zs::KindVLine) ++f.textEntries;
    }
    f.lines = FindWholeLines(InkRows{page.rows(), page.width(), page.height()}, f.regions, entries);
    return f;
}

std::vector<WholeLine> AllLines(const Found& f) {
    std::vector<WholeLine> all;
    for (const auto& ls : f.lines) all.insert(all.end(), ls.begin(), ls.end());
    return all;
}

bool Near(const Box& got, const zstest::Box& drawn, int32_t tol = 2) {
    return std::abs(got.left - drawn.left) <= tol && std::abs(got.top - drawn.top) <= tol &&
           std::abs(got.right - drawn.right) <= tol && std::abs(got.bottom - drawn.bottom) <= tol;
}

std::string Describe(const std::vector<WholeLine>& lines) {
    std::string s;
    for (const WholeLine& l : lines)
        s += zstest::ToString({l.box.left, l.box.top, l.box.right, l.box.bottom}) + " ";
    return s;
}

TEST(RowStep, WordGapsWiderThanTheLineAreBridged) {
    zstest::Page page(1400, 800);
    std::vector<int32_t> glyphs;
    const std::vector<zstest::Box> rows = WideGapRows(page, 100, 100, 8, 60, &glyphs);
    const Found f = Analyse(page);
    // The layout leaves these rows in pieces; the row step makes them whole.
    EXPECT_GT(f.textEntries, static_cast<int32_t>(rows.size()));
    const std::vector<WholeLine> lines = AllLines(f);
    ASSERT_EQ(lines.size(), rows.size()) << Describe(lines);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_TRUE(Near(lines[i].box, rows[i])) << i << ": " << Describe(lines);
        EXPECT_FALSE(lines[i].vertical);
        ASSERT_EQ(lines[i].components.size(), static_cast<size_t>(glyphs[i]));
        for (size_t k = 1; k < lines[i].components.size(); ++k)
            EXPECT_LT(lines[i].components[k - 1].left, lines[i].components[k].left);
    }
}

TEST(RowStep, RowsOfATurnedPageAreWholeAndApart) {
    for (double turn : {-0.6, -0.3, 0.4}) {
        zstest::Page level(1400, 800);
        const std::vector<zstest::Box> rows = WideGapRows(level, 100, 100, 8, 60, nullptr);
        const Found f = Analyse(level.Rotated(turn));
        const std::vector<WholeLine> lines = AllLines(f);
        std::string regs;
        for (const auto& r : f.regions) regs += zstest::ToString({r.box.left, r.box.top, r.box.right, r.box.bottom}) + " ";
        ASSERT_EQ(lines.size(), rows.size()) << turn << ": " << Describe(lines) << " regions " << regs;
        for (size_t i = 0; i < rows.size(); ++i) {
            // Each line runs the row's length; its glyphs are its own.
            EXPECT_GE(lines[i].box.right - lines[i].box.left, rows[i].Width() * 95 / 100)
                << turn << " " << i;
            if (i > 0) {
                EXPECT_LT(lines[i - 1].box.top, lines[i].box.top);
            }
        }
    }
}

TEST(RowStep, VerticalColumnsAreWholeAndReadRightToLeft) {
    zstest::Page page(800, 1400);
    std::vector<zstest::Box> columns;
    for (int32_t c = 0; c < 6; ++c) {
        zstest::Box col;
        int32_t top = 100;
        for (int32_t w = 0; w < 5; ++w) {
            const int32_t n = 3 + (c * 7 + w * 3) % 5;
            col = zstest::Union(col, page.TextColumn(600 - c * 60, top, n, kGlyphH, kGlyphW + 5,
                                                     kSpace, nullptr, c * 5 + w));
            top += n * (kGlyphW + 5 + kSpace) - kSpace + kWordGap;
        }
        columns.push_back(col);
    }
    const Found f = Analyse(page);
    const std::vector<WholeLine> lines = AllLines(f);
    ASSERT_EQ(lines.size(), columns.size()) << Describe(lines);
    for (size_t i = 0; i < columns.size(); ++i) {
        EXPECT_TRUE(lines[i].vertical);
        EXPECT_TRUE(Near(lines[i].box, columns[i])) << i << ": " << Describe(lines);
        EXPECT_FALSE(lines[i].hasBaseline);
        for (size_t k = 1; k < lines[i].components.size(); ++k)
            EXPECT_LT(lines[i].components[k - 1].top, lines[i].components[k].top);
    }
}

// The row step on its own, with the entries given: cuts and baselines.
struct Case {
    const char* name;
    int32_t rows;        // rows drawn, 40 pixels apart
    bool oneEntry;       // true: a single entry over all rows; false: one per row
};

TEST(RowStep, EntriesOfSeveralRowsAreCutRowByRow) {
    for (const Case& c : {Case{"two rows", 2, true}, Case{"three rows", 3, true},
                          Case{"rows apart", 3, false}}) {
        zstest::Page page(900, 400);
        std::vector<zstest::Box> rows;
        for (int32_t r = 0; r < c.rows; ++r)
            rows.push_back(page.TextRow(50, 50 + r * 40, 24, kGlyphW, kGlyphH, kSpace, nullptr, r));
        std::vector<LineEntryBox> entries;
        zstest::Box all;
        for (const zstest::Box& r : rows) all = zstest::Union(all, r);
        if (c.oneEntry) {
            entries.push_back({Box{all.left, all.top, all.right, all.bottom}, 4});
        } else {
            for (const zstest::Box& r : rows) entries.push_back({Box{r.left, r.top, r.right, r.bottom}, 4});
        }
        const std::vector<TextRegionBox> region{{Box{all.left, all.top, all.right, all.bottom}, false}};
        const auto lines = FindWholeLines(InkRows{page.rows(), page.width(), page.height()}, region, entries);
        ASSERT_EQ(lines[0].size(), rows.size()) << c.name << ": " << Describe(lines[0]);
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_TRUE(Near(lines[0][i].box, rows[i], 0)) << c.name << " " << i;
    }
}

TEST(RowStep, ColumnsInARegionCalledHorizontalStayColumns) {
    zstest::Page page(600, 900);
    std::vector<LineEntryBox> entries;
    std::vector<zstest::Box> columns;
    for (int32_t c = 0; c < 4; ++c) {
        columns.push_back(page.TextColumn(400 - c * 60, 50, 20, kGlyphH, kGlyphW + 5, kSpace, nullptr, c));
        const zstest::Box& b = columns.back();
        entries.push_back({Box{b.left, b.top, b.right, b.bottom}, 5});
    }
    const std::vector<TextRegionBox> region{{Box{150, 40, 450, 800}, false}};
    const auto lines = FindWholeLines(InkRows{page.rows(), page.width(), page.height()}, region, entries);
    ASSERT_EQ(lines[0].size(), columns.size()) << Describe(lines[0]);
    for (size_t i = 0; i < columns.size(); ++i) {
        EXPECT_TRUE(lines[0][i].vertical);
        EXPECT_TRUE(Near(lines[0][i].box, columns[i], 0)) << i;
    }
}

TEST(RowStep, ColumnsInOneRegionAreNotJoinedAcrossTheirGutter) {
    zstest::Page page(1300, 700);
    std::vector<LineEntryBox> entries;
    auto entry = [&](const zstest::Box& b) { entries.push_back({Box{b.left, b.top, b.right, b.bottom}, 4}); };
    // A heading whose words stand far apart, over two columns 60 pixels
    // apart (two line heights): the heading is one line, and each row of a
    // column between others is a line of its own.  (The first and the last
    // rows have rows on one side only, which cannot tell a gutter from a
    // river of white through two rows of words.)
    zstest::Box heading;
    for (int32_t w = 0; w < 4; ++w) {
        const zstest::Box word = page.TextRow(100 + w * 215, 50, 6, kGlyphW, kGlyphH, kSpace, nullptr, w);
        heading = zstest::Union(heading, word);
        entry(word);
    }
    std::vector<zstest::Box> left, right;
    for (int32_t r = 0; r < 8; ++r) {
        left.push_back(page.TextRow(100, 150 + r * 50, 20, kGlyphW, kGlyphH, kSpace, nullptr, r));
        right.push_back(page.TextRow(100 + 20 * (kGlyphW + kSpace) - kSpace + 60, 150 + r * 50, 18,
                                     kGlyphW, kGlyphH, kSpace, nullptr, r + 3));
        entry(left.back());
        entry(right.back());
    }
    const std::vector<TextRegionBox> region{{Box{90, 40, 1250, 600}, false}};
    const auto lines = FindWholeLines(InkRows{page.rows(), page.width(), page.height()}, region, entries);
    ASSERT_FALSE(lines[0].empty());
    EXPECT_TRUE(Near(lines[0][0].box, heading, 0)) << Describe(lines[0]);
    for (size_t r = 1; r + 1 < left.size(); ++r) {
        int32_t found = 0;
        for (const WholeLine& l : lines[0])
            found += Near(l.box, left[r], 0) + Near(l.box, right[r], 0);
        EXPECT_EQ(found, 2) << r << ": " << Describe(lines[0]);
    }
}

// Three rows of `glyphs` glyphs 80 pixels apart, each a line entry of the
// layout; returns their boxes.
std::vector<zstest::Box> ThreeRows(zstest::Page& page, int32_t glyphs,
                                   std::vector<LineEntryBox>& entries) {
    std::vector<zstest::Box> rows;
    for (int32_t r = 0; r < 3; ++r) {
        rows.push_back(page.TextRow(50, 50 + r * 80, glyphs, kGlyphW, kGlyphH, kSpace, nullptr, r));
        entries.push_back({Box{rows.back().left, rows.back().top, rows.back().right, rows.back().bottom}, 4});
    }
    return rows;
}

TEST(RowStep, RowOfSpecksBetweenLinesIsNoLine) {
    zstest::Page page(900, 400);
    std::vector<LineEntryBox> entries;
    const std::vector<zstest::Box> rows = ThreeRows(page, 24, entries);
    // Dust between the first two rows, which the layout took for a line.
    for (int32_t x = 60; x < 600; x += 20) page.FillRect({x, 104, x + 3, 107});
    entries.push_back({Box{60, 104, 583, 107}, 4});
    const std::vector<TextRegionBox> region{{Box{40, 40, 700, 300}, false}};
    const auto lines = FindWholeLines(InkRows{page.rows(), page.width(), page.height()}, region, entries);
    ASSERT_EQ(lines[0].size(), rows.size()) << Describe(lines[0]);
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_TRUE(Near(lines[0][i].box, rows[i], 0)) << i;
}

TEST(RowStep, ColonAndFullStopTheLayoutKeptApartJoinTheirLine) {
    // The layout made an entry of each dot of a colon after the row's last
    // word, and of a full stop after the next row; each is far thinner than
    // a line and lies just beyond the end, at the row's height.  A dash as
    // long as a word beside the end of the third row stays out: no mark.
    zstest::Page page(900, 400);
    std::vector<LineEntryBox> entries;
    const std::vector<zstest::Box> rows = ThreeRows(page, 20, entries);
    const int32_t end = rows[0].right;
    const zstest::Box dots[] = {{end + 8, 56, end + 14, 62}, {end + 8, 72, end + 14, 78},
                                {rows[1].right + 6, 152, rows[1].right + 12, 158}};
    for (const zstest::Box& d : dots) {
        page.FillRect(d);
        entries.push_back({Box{d.left, d.top, d.right, d.bottom}, 6});
    }
    const zstest::Box dash{rows[2].right + 8, 228, rows[2].right + 78, 234};
    page.FillRect(dash);
    entries.push_back({Box{dash.left, dash.top, dash.right, dash.bottom}, 6});
    const std::vector<TextRegionBox> region{{Box{40, 40, 800, 300}, false}};
    const auto lines = FindWholeLines(InkRows{page.rows(), page.width(), page.height()}, region, entries);
    ASSERT_EQ(lines[0].size(), rows.size()) << Describe(lines[0]);
    EXPECT_TRUE(Near(lines[0][0].box, zstest::Union(rows[0], zstest::Union(dots[0], dots[1])), 0))
        << Describe(lines[0]);
    EXPECT_TRUE(Near(lines[0][1].box, zstest::Union(rows[1], dots[2]), 0)) << Describe(lines[0]);
    EXPECT_TRUE(Near(lines[0][2].box, rows[2], 0)) << Describe(lines[0]);
}

TEST(RowStep, BaselineRunsAlongTheLettersNotTheDescenders) {
    zstest::Page page(900, 300);
    // Letters standing on row 129 (bottom 130), every fourth one reaching
    // 10 pixels lower, as descenders do; a comma-sized mark after them.
    for (int32_t k = 0; k < 24; ++k) {
        const int32_t x = 50 + k * 30;
        const int32_t drop = k % 4 == 3 ? 10 : 0;
        page.Glyph({x, 100 + drop, x + 20, 130 + drop}, k % 8);
    }
    page.FillRect({780, 124, 785, 134});
    const std::vector<LineEntryBox> entries{{Box{50, 100, 785, 140}, 4}};
    const std::vector<TextRegionBox> region{{Box{40, 90, 800, 150}, false}};
    const auto lines = FindWholeLines(InkRows{page.rows(), page.width(), page.height()}, region, entries);
    ASSERT_EQ(lines[0].size(), 1u);
    const WholeLine& l = lines[0][0];
    ASSERT_TRUE(l.hasBaseline);
    EXPECT_EQ(l.baseline[0], l.box.left);
    EXPECT_EQ(l.baseline[2], l.box.right - 1);
    EXPECT_EQ(l.baseline[1], 129);
    EXPECT_EQ(l.baseline[3], 129);
    EXPECT_EQ(l.components.size(), 25u);
}

TEST(RowStep, ToolWritesWholeLinesByDefaultAndPiecesOnRequest) {
    zstest::Page page(1400, 800);
    const std::vector<zstest::Box> rows = WideGapRows(page, 100, 100, 8, 60, nullptr);
    TempDir dir;
    PIX* pix = tooltest::ToPix1(page);
    ASSERT_TRUE(tooltest::WritePix(pix, dir / "rows.png", IFF_PNG, 300));
    pixDestroy(&pix);
    tooltest::RunResult whole = RunTool({"layout", dir / "rows.png", "-q"});
    tooltest::RunResult pieces = RunTool({"layout", dir / "rows.png", "-q", "--lines", "pieces"});
    tooltest::RunResult xml = RunTool({"layout", dir / "rows.png", "-q", "-f", "page"});
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    ASSERT_EQ(pieces.exitCode, 0) << pieces.err;
    ASSERT_EQ(xml.exitCode, 0) << xml.err;
    const Json w = tooltest::ParseJson(whole.out), p = tooltest::ParseJson(pieces.out);
    for (const Json& l : p["lines"]) EXPECT_TRUE(l["score"].is_number());
    ASSERT_EQ(w["lines"].size(), rows.size());
    EXPECT_GT(p["lines"].size(), rows.size());
    for (const Json& l : w["lines"]) {
        EXPECT_EQ(l["direction"], "h");
        EXPECT_EQ(l["baseline"].size(), 2u);
        EXPECT_FALSE(l["components"].empty());
    }
    // Same regions either way: only the lines differ.
    ASSERT_EQ(w["regions"].size(), p["regions"].size());
    for (size_t i = 0; i < w["regions"].size(); ++i)
        EXPECT_EQ(w["regions"][i]["bbox"], p["regions"][i]["bbox"]);
    EXPECT_NE(xml.out.find("<Baseline points="), std::string::npos);
}

}  // namespace

// The row step reads the page's runs of ink 64 pixels at a time; the runs
// must be those a pixel-by-pixel reading finds, at every row width and ink
// density, bits past the row's end ignored.
TEST(RowStep, InkRunsMatchPixelByPixelReading) {
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    };
    for (int32_t width : {1, 7, 8, 9, 63, 64, 65, 127, 128, 200, 2480}) {
        for (uint32_t density : {0u, 1u, 8u, 16u, 31u, 32u}) {  // ink per 32 pixels
            std::vector<uint8_t> row(static_cast<size_t>((width + 31) / 32 * 4), 0);
            for (int32_t x = 0; x < width; ++x) {
                // Runs rather than noise: a pixel mostly repeats the one before.
                const bool ink = x > 0 && next() % 4 != 0
                                     ? (row[static_cast<size_t>((x - 1) >> 3)] & (0x80u >> ((x - 1) & 7))) != 0
                                     : next() % 32 < density;
                if (ink) row[static_cast<size_t>(x >> 3)] |= static_cast<uint8_t>(0x80u >> (x & 7));
            }
            // Stray bits past the right edge are no pixels.
            for (size_t b = static_cast<size_t>(width); b < row.size() * 8; ++b)
                row[b >> 3] |= static_cast<uint8_t>(0x80u >> (b & 7));
            std::vector<std::pair<int32_t, int32_t>> expected, found;
            for (int32_t x = 0; x < width;) {
                auto at = [&](int32_t i) { return (row[static_cast<size_t>(i >> 3)] & (0x80u >> (i & 7))) != 0; };
                if (!at(x)) {
                    ++x;
                    continue;
                }
                const int32_t start = x;
                while (x < width && at(x)) ++x;
                expected.emplace_back(start, x);
            }
            zefseg_tool::ForEachInkRun(row.data(), width,
                                       [&](int32_t x0, int32_t x1) { found.emplace_back(x0, x1); });
            EXPECT_EQ(found, expected) << "width " << width << ", density " << density;
        }
    }
}

// Lines by their boxes, for the step that links rows split between regions.
WholeLine LineAt(int32_t l, int32_t t, int32_t r, int32_t b, bool vertical = false) {
    WholeLine line;
    line.box = zefseg_tool::Box{l, t, r, b};
    line.vertical = vertical;
    return line;
}

// The foot of a page as the layout leaves it: a paragraph (its last full
// line at y 1650 to 1690), then the last row cut in two, its left part a
// region of its own and its right part the first line of a small region whose second
// line is the catch-word under it, and the signature line below the left
// part.  `gap` is the white between the two parts, `rightTop` the top of the
// right part, `over` the extent of the line above.
std::vector<std::vector<WholeLine>> SplitFoot(int32_t gap, int32_t rightTop = 1699,
                                              int32_t overLeft = 110, int32_t overRight = 925) {
    const int32_t cut = 737;
    return {
        {LineAt(110, 1605, 925, 1645), LineAt(overLeft, 1650, overRight, 1690)},
        {LineAt(114, 1696, cut, 1739)},
        {LineAt(147, 1744, 751, 1785)},
        {LineAt(cut + gap, rightTop, 923, rightTop + 38), LineAt(820, 1744, 900, 1778)},
    };
}

TEST(SplitRows, TheRestOfARowInARegionBesideItContinuesIt) {
    const auto links = zefseg_tool::FindSplitRows(SplitFoot(28));
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].region, 1u);
    EXPECT_EQ(links[0].line, 0u);
    EXPECT_EQ(links[0].nextRegion, 3u);
    EXPECT_EQ(links[0].nextLine, 0u);

    // Turned a quarter clockwise, the rows become columns read right to left
    // and the same pieces continue each other down the column.
    auto turned = SplitFoot(28);
    for (auto& region : turned) {
        for (WholeLine& l : region) {
            const zefseg_tool::Box b = l.box;
            l = LineAt(3000 - b.bottom, b.left, 3000 - b.top, b.right, true);
        }
    }
    const auto down = zefseg_tool::FindSplitRows(turned);
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].region, 1u);
    EXPECT_EQ(down[0].nextRegion, 3u);
}

TEST(SplitRows, PiecesThatAreNoOneRowStayApart) {
    struct Case {
        const char* what;
        std::vector<std::vector<WholeLine>> regions;
    };
    // Two columns whose first lines sit on one row right under a heading
    // across both; the left column holds a single line.
    std::vector<std::vector<WholeLine>> columns = {
        {LineAt(100, 150, 1300, 190)},
        {LineAt(100, 200, 680, 240)},
        {LineAt(740, 200, 1300, 240), LineAt(740, 250, 1300, 290)},
    };
    const Case cases[] = {
        {"a gap wider than the line is high", SplitFoot(44)},
        {"the right part a row lower", SplitFoot(28, 1730)},
        {"the line above stops before the gap", SplitFoot(28, 1699, 110, 740)},
        {"the line above is narrower than the row", SplitFoot(28, 1699, 110, 860)},
        {"a heading over two columns", columns},
        {"another region's second line",
         {{LineAt(110, 1650, 925, 1690)}, {LineAt(114, 1696, 737, 1739)},
          {LineAt(765, 1560, 923, 1600), LineAt(765, 1699, 923, 1737)}}},
        {"a horizontal piece beside a column",
         {{LineAt(110, 1650, 925, 1690)}, {LineAt(114, 1696, 737, 1739)},
          {LineAt(765, 1699, 803, 1737, true)}}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(zefseg_tool::FindSplitRows(c.regions).empty()) << c.what;
    }
}
