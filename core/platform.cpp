// platform.cpp - the process-wide objects of the library.
//
// They are plain static objects of this one translation unit, so they are
// constructed in this order when the library is loaded (or the program
// that links it statically starts) and destroyed in the reverse order
// when it is unloaded: the layout state with the initial capacities of its
// arrays and both text-direction switches on, and the ruling-line detector
// with empty lists.  The calling convention and export visibility of the
// ten entry points are set in include/zefseg32.h (ZEFSEG_CALL, ZEFSEG_API);
// the Windows export names come from zefseg32.def.
#include "core/layout_state.h"
#include "frameline/frameline.h"

namespace zs {

LayoutState gLayoutState;
CLineDetector gLineDetector;

}  // namespace zs
