// calc_all_neighbor.cpp - placeholder.
#include "blocks/blocks.h"

namespace zs {
bool CalcAllNeighbor(int32_t) { return true; }
int32_t AlignOffset(int32_t, const Rect&, const Rect&) { return 0; }
void NormalizeNeighborIndices() {}
}  // namespace zs
