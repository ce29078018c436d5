// merge_row_bands.cpp - placeholder.
#include "paragraphs/paragraphs.h"

namespace zs {
int32_t MergeRowBands() { return 0; }
}  // namespace zs
