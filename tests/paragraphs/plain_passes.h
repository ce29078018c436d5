// plain_passes.h - the paragraph passes as plain scans over every pair, the
// reference the library's passes are compared with.
#pragma once

#include <cstdint>

namespace plain {

namespace merging {
bool MergeParagraphs();
}
namespace small {
void JoinSmallParagraphs();
}
namespace loose {
void AbsorbLooseRegions();
}

}  // namespace plain
