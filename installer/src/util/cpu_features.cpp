/*
 * Turns raw CPUID and XGETBV register values into two yes-or-no answers about the processor. The
 * two decision functions work on plain values alone, read_cpuid fills such values from the real
 * processor, and the two cached queries join both halves.
 */
#include "util/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace installer {

namespace {

constexpr bool bit(uint64_t value, int n) { return (value >> n) & 1; }

}  // namespace

bool fast_build_supported(const CpuidValues& v) {
  // Processor support is not enough: XCR0 bits 1 and 2 must show that the system saves the SSE and
  // AVX registers, so xcr0 = 1 gives no.
  const bool avx_state = bit(v.leaf1_ecx, 26) && bit(v.leaf1_ecx, 27) && bit(v.xcr0, 1) && bit(v.xcr0, 2);
  const bool avx2 = avx_state && bit(v.leaf7_ebx, 5);
  const bool fma = avx_state && bit(v.leaf1_ecx, 12);
  const bool bmi1 = bit(v.leaf7_ebx, 3);
  const bool bmi2 = bit(v.leaf7_ebx, 8);
  const bool lzcnt = bit(v.ext1_ecx, 5);
  return avx2 && fma && bmi1 && bmi2 && lzcnt;
}

bool compat_build_supported(const CpuidValues& v) { return bit(v.leaf1_ecx, 20) && bit(v.leaf1_ecx, 23); }

CpuidValues read_cpuid() {
  CpuidValues v;
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  const unsigned max_leaf = __get_cpuid_max(0, nullptr);
  if (max_leaf >= 1) {
    __cpuid(1, a, b, c, d);
    v.leaf1_ecx = c;
  }
  if (max_leaf >= 7) {
    __cpuid_count(7, 0, a, b, c, d);
    v.leaf7_ebx = b;
  }
  if (__get_cpuid_max(0x80000000, nullptr) >= 0x80000001) {
    __cpuid(0x80000001, a, b, c, d);
    v.ext1_ecx = c;
  }
  // XGETBV raises an invalid-instruction fault unless the system has enabled it, which bit 27
  // reports.
  if (bit(v.leaf1_ecx, 27)) {
    uint32_t low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    v.xcr0 = (static_cast<uint64_t>(high) << 32) | low;
  }
#endif
  return v;
}

bool cpu_has_avx2() {
  static const bool supported = fast_build_supported(read_cpuid());
  return supported;
}

bool cpu_has_sse42_popcnt() {
  static const bool supported = compat_build_supported(read_cpuid());
  return supported;
}

}  // namespace installer
