// table.h - what the table checker offers block classification: the
// verdict on whether a large sparse block is a table drawn with rules.
#pragma once

#include <cstdint>

namespace zs {

class CTableChecker {
public:
    CTableChecker() = default;
    virtual ~CTableChecker() = default;

    // Returns 1 table, 0 not a table, 2 undecided, for the block box
    // (left, top, right, bottom; half open) of a page of depth 1.
    int32_t Check(const uint8_t* const* rows, int32_t width, int32_t height, int32_t depth,
                  int32_t left, int32_t top, int32_t right, int32_t bottom);
};

}  // namespace zs
