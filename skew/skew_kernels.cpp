// skew_kernels.cpp - which instructions the skew code's inner loops use.
//
// The counting of ink along staircases and the matching of grey blocks
// have word-level and vector versions that give the same integers as the
// plain loops.  The best one the processor offers is used unless a test
// asks for a simpler one, to hold every version against the plain reading.
#include "skew/skew.h"

namespace zs {

namespace {
SkewKernels gKernels = SkewKernels::Best;
}  // namespace

void UseSkewKernels(SkewKernels kernels) { gKernels = kernels; }

SkewKernels SkewKernelsInUse() { return gKernels; }

}  // namespace zs
