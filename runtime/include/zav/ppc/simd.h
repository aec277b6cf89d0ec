#pragma once

// The SIMD vocabulary of generated vector code: SIMDe's portable versions of
// the x86 intrinsics up to AVX2 (simde_mm_*, simde__m128, simde__m128i).
#include <simde/x86/avx2.h>

// Helpers over simde__m128i and simde__m128 values in the register
// representation of PPCVRegister (guest element 0 in the highest lane) live
// in the namespace zav::ppc, next to this header.
namespace zav::ppc {}
