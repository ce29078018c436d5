// random_paragraphs.h - random pages of paragraphs for comparing the
// library's passes with their plain forms: text blocks cut into lines and
// pieces, columns of vertical text, characters, marks, pictures, tables
// and rules, crowded or far apart, drawn on the page so that the ink tests
// have something to measure.
#pragma once

#include <cstdint>
#include <vector>

#include "core/core.h"
#include "page.h"

namespace zstest {

enum class RandomStyle {
    Text,      // blocks of lines and pieces of lines, with characters and marks
    Scatter,   // boxes of every kind anywhere, many overlapping
    Sparse,    // few boxes far apart: lines far above and below characters
    Grid,      // a crowd of small squares, as on a page of specks
};
inline constexpr RandomStyle kRandomStyles[] = {RandomStyle::Text, RandomStyle::Scatter,
                                                RandomStyle::Sparse, RandomStyle::Grid};
const char* StyleName(RandomStyle style);

// Fills Layout().paragraphs and Layout().looseRegions (both emptied first)
// and draws the page (cleared first).
void MakeRandomParagraphs(Page& page, uint32_t seed, RandomStyle style);

// Everything a paragraph pass may change: the paragraphs and the loose
// marks, in order.
struct ParagraphState {
    std::vector<zs::Paragraph> paragraphs;
    std::vector<zs::RegionRecord> loose;
    std::vector<zs::RegionRecord> out;
};
ParagraphState SaveState();
void RestoreState(const ParagraphState& s);
// Empty when equal, else the first difference in words.
std::string Difference(const ParagraphState& expected, const ParagraphState& actual);

}  // namespace zstest
