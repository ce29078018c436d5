// graph_form_process.cpp - placeholder.
#include "lines/lines.h"

namespace zs {
int32_t GraphFormProcess() { return 1; }
void RemoveRegionWithText() {}
}  // namespace zs
