// finalize_regions.cpp - placeholder.
#include "paragraphs/paragraphs.h"

namespace zs {
void FinalizeRegions() { Layout().outRegions.RemoveKind(KindRemoved); }
}  // namespace zs
