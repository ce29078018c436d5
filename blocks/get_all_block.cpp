// get_all_block.cpp - placeholder until connected components land.
#include "blocks/blocks.h"

namespace zs {
bool GetAllBlock(const Rect&, bool) { return true; }
void ClassifyBlock(Block& block, bool) { block.kind = KindChar; }
float CharLikeness(const Rect&) { return 0.0f; }
bool CrossesRegions(const Rect&) { return false; }
}  // namespace zs
