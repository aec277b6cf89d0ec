#pragma once

#include <cstdint>

#include "zav/ppc/host_fpu.h"

// The guest floating-point status and control register. The rounding mode
// (RN, the two low bits) lives in the host FPU while guest code runs; every
// other bit is kept here as the guest last wrote it. No status bit is
// computed.
//
// The flush mode is the host's denormal handling: disabled for the scalar
// FPU, which keeps denormals, enabled for vector code, which flushes them.
// Translated code asks for a mode at the top of every labelled block that
// uses floating point, so a loop asks once or twice an iteration. The
// register therefore remembers the mode it last gave the host (host_flush)
// and answers a request for that mode with a compare: the plain calls write
// the host only when the remembered mode is another one or unknown, the
// unconditional ones always write. The remembered mode is stored after every
// request, switched or not, so the compiler can see that a request inside a
// loop that stays in one mode never switches; it then drops the request and
// its fenced write from the loop and keeps the loop's guest registers in host
// registers.
//
// Every change of the host's flush bits for guest code goes through this
// register. A copy does not know the host's mode (the setjmp translation
// copies the whole context back after the host has run on), so it starts
// unknown, as a new register does.
struct PPCFPSCRRegister {
  static constexpr uint32_t kRoundingMask = 0x3;

  // Values of host_flush.
  static constexpr uint32_t kFlushUnknown = 0;
  static constexpr uint32_t kFlushDisabled = 1;
  static constexpr uint32_t kFlushEnabled = 2;

  uint32_t value = 0;
  uint32_t host_flush = kFlushUnknown;

  PPCFPSCRRegister() = default;
  PPCFPSCRRegister(const PPCFPSCRRegister& other) noexcept : value(other.value) {}
  PPCFPSCRRegister& operator=(const PPCFPSCRRegister& other) noexcept {
    value = other.value;
    host_flush = kFlushUnknown;
    return *this;
  }

  // The guest image with RN read back from the host; also kept in value.
  uint32_t loadFromHost() noexcept {
    value = (value & ~kRoundingMask) | zav::ppc::host_fpu::Rounding(zav::ppc::host_fpu::Read());
    return value;
  }

  // Takes a whole guest image and gives its rounding mode to the host; the
  // control word is written only when the mode changes.
  void storeFromGuest(uint32_t guest) noexcept {
    value = guest;
    const auto control = zav::ppc::host_fpu::Read();
    if (zav::ppc::host_fpu::Rounding(control) != (guest & kRoundingMask)) {
      writeHost(zav::ppc::host_fpu::WithRounding(control, guest));
    }
  }

  void enableFlushMode() noexcept { requestFlush(kFlushEnabled); }

  void disableFlushMode() noexcept { requestFlush(kFlushDisabled); }

  void enableFlushModeUnconditional() noexcept { writeFlush(kFlushEnabled); }

  void disableFlushModeUnconditional() noexcept { writeFlush(kFlushDisabled); }

 private:
  static constexpr zav::ppc::host_fpu::Control kFlush = zav::ppc::host_fpu::kFlushBits;

  // The store after the test is what lets the compiler see the mode that
  // every path leaves behind; keep it outside the branch.
  void requestFlush(uint32_t mode) noexcept {
    if (host_flush != mode) writeFlush(mode);
    host_flush = mode;
  }

  void writeFlush(uint32_t mode) noexcept {
    const auto control = zav::ppc::host_fpu::Read();
    writeHost(mode == kFlushEnabled ? control | kFlush : control & ~kFlush);
    host_flush = mode;
  }

  // The register lives in the guest context, so fencing it fences the whole
  // context: no operation on the context's registers crosses the write.
  void writeHost(zav::ppc::host_fpu::Control control) noexcept {
    zav::ppc::host_fpu::Fence(this);
    zav::ppc::host_fpu::Write(control);
    zav::ppc::host_fpu::Fence(this);
  }
};
