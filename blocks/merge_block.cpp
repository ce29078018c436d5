// merge_block.cpp - placeholder.
#include "blocks/blocks.h"

namespace zs {
bool MergeBlock() { return true; }
}  // namespace zs
