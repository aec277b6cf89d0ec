#pragma once

#include <cstdint>

// The host FPU control word as far as guest code needs it: the rounding mode
// and the flush of denormal inputs and results to zero. Rounding modes use
// the guest's FPSCR[RN] encoding: 0 nearest, 1 toward zero, 2 toward +inf,
// 3 toward -inf.
//
// The compiler takes floating-point operations for pure and moves them
// across a write of the control word, so that an operation of the scalar
// unit could run in the vector unit's flush mode or the reverse. Fence(p)
// is a compiler barrier for the memory that p points into; the callers that
// switch modes fence the guest context around each write, so that every
// operation on the context's registers stays on its side of the switch.

#if defined(__x86_64__) || defined(_M_X64)

#include <xmmintrin.h>
#if !defined(__GNUC__) && !defined(__clang__)
#include <intrin.h>
#endif

namespace zav::ppc::host_fpu {

using Control = uint32_t;

inline Control Read() noexcept { return _mm_getcsr(); }
inline void Write(Control control) noexcept { _mm_setcsr(control); }

#if defined(__GNUC__) || defined(__clang__)
inline void Fence(const void* memory) noexcept { __asm__ volatile("" : : "r"(memory) : "memory"); }
#else
inline void Fence(const void*) noexcept { _ReadWriteBarrier(); }
#endif

// MXCSR: FTZ (results) and DAZ (inputs); RC in bits 13-14 encodes nearest,
// -inf, +inf, zero.
inline constexpr Control kFlushBits = 0x8040;
inline constexpr int kRoundingShift = 13;
inline constexpr uint32_t kRoundingToHost[4] = {0, 3, 2, 1};
inline constexpr uint32_t kRoundingFromHost[4] = {0, 3, 2, 1};

}  // namespace zav::ppc::host_fpu

#elif defined(__aarch64__)

namespace zav::ppc::host_fpu {

using Control = uint64_t;

inline Control Read() noexcept {
  Control control;
  __asm__ volatile("mrs %0, fpcr" : "=r"(control));
  return control;
}
inline void Write(Control control) noexcept { __asm__ volatile("msr fpcr, %0" : : "r"(control)); }
inline void Fence(const void* memory) noexcept { __asm__ volatile("" : : "r"(memory) : "memory"); }

// FPCR: FZ flushes inputs and results; RMode in bits 22-23 encodes nearest,
// +inf, -inf, zero.
inline constexpr Control kFlushBits = Control{1} << 24;
inline constexpr int kRoundingShift = 22;
inline constexpr uint32_t kRoundingToHost[4] = {0, 3, 1, 2};
inline constexpr uint32_t kRoundingFromHost[4] = {0, 2, 3, 1};

}  // namespace zav::ppc::host_fpu

#else
#error "No host FPU control for this architecture"
#endif

namespace zav::ppc::host_fpu {

// The guest rounding mode that the control word selects.
inline uint32_t Rounding(Control control) noexcept {
  return kRoundingFromHost[(control >> kRoundingShift) & 3];
}

// The control word with its rounding mode set to the guest's mode.
inline Control WithRounding(Control control, uint32_t guest_mode) noexcept {
  const Control field = Control{3} << kRoundingShift;
  return (control & ~field) | Control{kRoundingToHost[guest_mode & 3]} << kRoundingShift;
}

}  // namespace zav::ppc::host_fpu
