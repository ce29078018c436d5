// para_fixture.h - a drawn page wired into the layout state, with hand-made
// line records and paragraphs, for the paragraph-assembly tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/core.h"
#include "page.h"
#include "paragraphs/paragraphs.h"

namespace zstest {

inline zs::Rect ToRect(const Box& b) { return zs::Rect{b.left, b.top, b.right, b.bottom}; }
inline Box ToBox(const zs::Rect& r) { return Box{r.left, r.top, r.right, r.bottom}; }

class ParaTest : public ::testing::Test {
protected:
    static constexpr int32_t kWidth = 1200;
    static constexpr int32_t kHeight = 1000;
    // Character statistics of a page of 20-pixel glyphs.
    static constexpr int32_t kTypical = 20;
    static constexpr int32_t kMin = 10;
    static constexpr int32_t kMax = 30;

    Page page{kWidth, kHeight};

    void SetUp() override {
        zs::ReleaseCallStorage();
        zs::ScaleThresholds(300);
        zs::LayoutState& st = zs::Layout();
        st.charSizeTypical = kTypical;
        st.charSizeMin = kMin;
        st.charSizeMax = kMax;
        st.allowHorizontalText = true;
        st.allowVerticalText = true;
        UsePage(page);
    }
    void TearDown() override {
        zs::ReleaseCallStorage();
        zs::ReleaseScratch();
        zs::Layout().allowHorizontalText = true;
        zs::Layout().allowVerticalText = true;
    }

    static void UsePage(const Page& p) {
        zs::LayoutState& st = zs::Layout();
        st.imageRows = p.rows();
        st.imageWidth = p.width();
        st.imageHeight = p.height();
    }

    static zs::GrowArray<zs::Paragraph>& Paras() { return zs::Layout().paragraphs; }

    // Appends a paragraph; returns its index.
    static int32_t AddPara(const Box& b, int32_t kind, int32_t sizeSum, int32_t gapSum,
                           int32_t lineCount) {
        zs::Paragraph p{ToRect(b), kind, sizeSum, gapSum, lineCount};
        return zs::Layout().paragraphs.Append(p);
    }
    // A paragraph of `lines` lines of size `size` at gap `gap`.
    static int32_t AddBlock(const Box& b, int32_t kind, int32_t lines, int32_t size, int32_t gap) {
        return AddPara(b, kind, lines * size, (lines - 1) * gap, lines);
    }
    static void AddLine(const Box& b, uint8_t kind) {
        zs::Layout().lineArray.Append(zs::RegionRecord{ToRect(b), kind});
    }
    static void AddLoose(const Box& b, uint8_t kind) {
        zs::Layout().looseRegions.Append(zs::RegionRecord{ToRect(b), kind});
    }
    static void AddOut(const Box& b, uint8_t kind) {
        zs::Layout().outRegions.Append(zs::RegionRecord{ToRect(b), kind});
    }

    // The live paragraphs as "kind:box" strings, for readable failures.
    static std::vector<std::string> Describe() {
        std::vector<std::string> out;
        for (const zs::Paragraph& p : Paras())
            if (p.kind != 0) out.push_back(std::to_string(p.kind) + ":" + ToString(ToBox(p.box)));
        return out;
    }
    static std::string Desc(int32_t kind, const Box& b) {
        return std::to_string(kind) + ":" + ToString(b);
    }

    // `lines` lines of `glyphs` glyphs of 20 x 20 at 6-pixel spacing and
    // the given line pitch; returns the block's box.
    Box DrawLines(int32_t x, int32_t y, int32_t lines, int32_t glyphs, int32_t pitch,
                  int32_t glyphSize = 20, std::vector<Box>* lineBoxes = nullptr) {
        return page.TextBlock(x, y, lines, glyphs, glyphSize, glyphSize, 6, pitch, lineBoxes);
    }
    // `columns` columns of glyphs going down at the given column pitch,
    // the first column rightmost (as vertical text reads).
    Box DrawColumns(int32_t right, int32_t y, int32_t columns, int32_t glyphs, int32_t pitch,
                    int32_t glyphSize = 20, std::vector<Box>* columnBoxes = nullptr) {
        Box all;
        for (int32_t c = 0; c < columns; ++c) {
            Box col = page.TextColumn(right - glyphSize - c * pitch, y, glyphs, glyphSize, glyphSize,
                                      6, nullptr, c * 3);
            if (columnBoxes) columnBoxes->push_back(col);
            all = c == 0 ? col : Union(all, col);
        }
        return all;
    }
};

}  // namespace zstest
