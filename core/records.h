// records.h - the working records that the analysis steps hand each other.
#pragma once

#include <cstdint>

#include "core/geometry.h"
#include "core/grow_array.h"

namespace zs {

// Block kinds.  The same codes label components, text lines, paragraphs
// and result regions until the final conversion to the exported kinds.
enum BlockKind : uint8_t {
    KindRemoved = 0,     // rejected, or merged into another record
    KindLarge = 1,       // large block: picture, drawing, large glyph
    KindRule = 2,        // rule-like, very elongated
    KindTable = 3,       // table or form
    KindHLine = 4,       // horizontal text line
    KindVLine = 5,       // vertical text line
    KindChar = 6,        // character-sized
    KindSmall = 7,       // small in both directions: dot, speck
    KindThinV = 8,       // thin vertical stroke
    KindThinH = 9,       // thin horizontal stroke
};

// Nearest neighbour of a block on one side.  Indices and gaps are kept in
// 16 bits; an index that does not fit is stored as -1.
struct NeighborSlot {
    int16_t index;
    int16_t gap;
    int16_t alignOffset;
    float cost;
};

// A connected component of ink, or a block merged from several.
struct Block : Rect {
    int32_t pixelCount;
    uint8_t kind;
    int32_t charScore;          // character likeness in percent
    NeighborSlot neighbors[4];  // by side: 0 left, 1 above, 2 right, 3 below
};

// Stores a block index in a 16-bit neighbour slot: indices above 32767
// would wrap to another block, so they become "no neighbour".
inline int16_t NeighborIndex(int32_t index) {
    return (index < 0 || index > 32767) ? int16_t{-1} : static_cast<int16_t>(index);
}

// A box with a kind byte: the records of lineArray, outRegions and
// looseRegions, in the shape of the exported LayoutRegion.
struct RegionRecord {
    Rect box;
    uint8_t kind;
};

inline constexpr int32_t MaxLineMembers = 2000;

// A text-line candidate built from the neighbour links.
struct LineCandidate {
    Rect box;
    int32_t* members;     // room for MaxLineMembers block indices, owned
    int32_t memberCount;  // 0: dead, removed at the next compaction
    float score;          // -1.0 until computed
};

// A paragraph, picture or table being assembled from lines.
struct Paragraph {
    Rect box;
    int32_t kind;
    int32_t sizeSum;
    int32_t gapSum;
    int32_t lineCount;
};

// One line of the text-line store, with the boxes of its components.
struct TextLine {
    Rect box;
    uint8_t kind;
    GrowArray<Rect> components;  // owned by the store
    float value;                 // line score; 0.0 for a single block
};

}  // namespace zs
