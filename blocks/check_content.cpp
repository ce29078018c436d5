// check_content.cpp - placeholder.
#include "blocks/blocks.h"

namespace zs {
int32_t CheckContent() { return 0; }
}  // namespace zs
