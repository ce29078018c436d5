// calculate_nncs.cpp - placeholder.
#include "blocks/blocks.h"

namespace zs {
bool CalculateNNCS() { return true; }
}  // namespace zs
