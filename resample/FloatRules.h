#pragma once
// The library's results are defined by IEEE double and single arithmetic, one
// rounding per operation: no fast-math, no wider evaluation (x87), and the build
// adds -ffp-contract=off so that no multiply-add is fused.

#include <cfloat>

#if defined(__FAST_MATH__)
#error "The resize library must be built without -ffast-math"
#endif
#if FLT_EVAL_METHOD != 0
#error "The resize library needs floating-point evaluation in the operands' own precision (SSE2 on x86)"
#endif
