#pragma once

#include <cstdint>

namespace installer {

// The CPUID and XGETBV values that decide the fast build; zero where the
// processor does not offer the leaf.
struct CpuidValues {
  uint32_t leaf1_ecx = 0;  // FMA 12, SSE4.2 20, POPCNT 23, XSAVE 26, OSXSAVE 27
  uint32_t leaf7_ebx = 0;  // leaf 7 sub-leaf 0: BMI1 3, AVX2 5, BMI2 8
  uint32_t ext1_ecx = 0;   // leaf 80000001: LZCNT 5
  uint64_t xcr0 = 0;       // XGETBV(0): SSE state 1, AVX state 2
};

// Whether the values show AVX2, FMA, BMI1, BMI2 and LZCNT, with the AVX
// state saved by the operating system.
bool fast_build_supported(const CpuidValues& values);

// Whether the values show both SSE4.2 and POPCNT, which every build of
// the game needs.
bool compat_build_supported(const CpuidValues& values);

CpuidValues read_cpuid();

// fast_build_supported for this processor, probed once per process.
bool cpu_has_avx2();

// compat_build_supported for this processor, from the same query.
bool cpu_has_sse42_popcnt();

}  // namespace installer
