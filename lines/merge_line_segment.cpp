// merge_line_segment.cpp - placeholder.
#include "lines/lines.h"

namespace zs {
void MergeLineSegment() {}
}  // namespace zs
