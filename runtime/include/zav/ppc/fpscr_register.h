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
// The plain calls change the host only when it is in the other mode; the
// unconditional ones are for callers that already know it is.
struct PPCFPSCRRegister {
  static constexpr uint32_t kRoundingMask = 0x3;

  uint32_t value;

  // The guest image with RN read back from the host; also kept in value.
  uint32_t loadFromHost() noexcept {
    value = (value & ~kRoundingMask) | zav::ppc::host_fpu::Rounding(zav::ppc::host_fpu::Read());
    return value;
  }

  // Takes a whole guest image and gives its rounding mode to the host.
  void storeFromGuest(uint32_t guest) noexcept {
    value = guest;
    writeHost(zav::ppc::host_fpu::WithRounding(zav::ppc::host_fpu::Read(), guest));
  }

  void enableFlushMode() noexcept {
    const auto control = zav::ppc::host_fpu::Read();
    if ((control & kFlush) != kFlush) writeHost(control | kFlush);
  }

  void disableFlushMode() noexcept {
    const auto control = zav::ppc::host_fpu::Read();
    if ((control & kFlush) != 0) writeHost(control & ~kFlush);
  }

  void enableFlushModeUnconditional() noexcept { writeHost(zav::ppc::host_fpu::Read() | kFlush); }

  void disableFlushModeUnconditional() noexcept { writeHost(zav::ppc::host_fpu::Read() & ~kFlush); }

 private:
  static constexpr zav::ppc::host_fpu::Control kFlush = zav::ppc::host_fpu::kFlushBits;

  // The register lives in the guest context, so fencing it fences the whole
  // context: no operation on the context's registers crosses the write.
  void writeHost(zav::ppc::host_fpu::Control control) noexcept {
    zav::ppc::host_fpu::Fence(this);
    zav::ppc::host_fpu::Write(control);
    zav::ppc::host_fpu::Fence(this);
  }
};
