// plain_passes.h - the paragraph passes as plain scans over every pair, the
// reference the library's passes are compared with.
#pragma once

#include <cstdint>

#include "core/core.h"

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
namespace stack {
void StackParagraphs();
}
namespace overlaps {
bool ResolveOverlaps();
void DropContainedParagraphs();
}
namespace fragments {
void JoinNeighborFragments();
}
namespace along {
void JoinAlongLines();
}
namespace extend {
bool ExtendParagraphs();
}
namespace pictures {
void FinishPictures();
}
namespace grouping {
bool GroupLines();
}

namespace helpers {
bool RowsAgree(const zs::Rect& a, const zs::Rect& b, int32_t side);
bool ColumnsAgree(const zs::Rect& a, const zs::Rect& b, int32_t side);
}  // namespace helpers

}  // namespace plain
