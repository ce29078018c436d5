// blocks_fixture.h - shared helpers of the block tests: loading a drawn
// page into the layout state the way the driver does, building blocks by
// hand, and plain reference versions of the steps whose fast forms look
// only where the answer can be (every pair, every pixel, every edge).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "blocks/blocks.h"
#include "page.h"

namespace blockstest {

// Loads pages into Layout() like the driver, and releases every call's
// storage after each test.
class BlocksTest : public ::testing::Test {
protected:
    void TearDown() override;
    // Page, resolution, region map, empty blocks.
    void Load(const zstest::Page& page, int32_t dpi = 300);
    // GetAllBlock .. CalculateNNCS in the driver's order over the whole page.
    bool RunFront(bool textLineForm = false);
    // Character-size statistics set by hand, with the given size peaks.
    void SetSizes(int32_t minSize, int32_t typical, int32_t maxSize, std::vector<int32_t> peaks);
};

zs::Block MakeBlock(int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t kind = zs::KindChar,
                    int32_t pixelCount = -1);
void AddBlock(const zs::Block& b);
std::vector<zs::Block> Snapshot();
void Restore(const std::vector<zs::Block>& blocks);
std::string Describe(const zs::Block& b);
// Field by field, slots included; the first difference is reported.
::testing::AssertionResult SameBlocks(const std::vector<zs::Block>& expected,
                                      const std::vector<zs::Block>& actual);

// The index of the block whose box is exactly `box`, or -1.
int32_t FindBlock(const zstest::Box& box);
// The kind of the block whose box is exactly `box`; 255 when there is none.
int32_t KindAt(const zstest::Box& box);
// The index of the block whose box contains `box`, or -1.
int32_t FindBlockContaining(const zstest::Box& box);

// Reference components: a flood fill over every pixel of the area,
// 8-connected, blocks ordered by their first pixel, specks under 16 pixels
// of box area dropped.
std::vector<zs::Block> ReferenceComponents(const zstest::Page& page, const zstest::Box& area);

// Reference merging pass over Layout().blocks: every later block is looked
// at in index order.  nearby selects the second pass.
void ReferenceMergePass(bool nearby);

// Reference neighbour search and fragment passes over Layout().blocks,
// with the sorted edge lists scanned one edge at a time.
struct ReferenceEdge {
    int32_t id, pos, end;
};
std::vector<ReferenceEdge> ReferenceEdges(int32_t ax);
void ReferenceNearestNeighbors();
void ReferenceFragmentPass(const std::vector<ReferenceEdge>& edges, int32_t ax);

}  // namespace blockstest
