/*
 * Builds the register state that rows start from and narrows a state to what a 32-bit guest can
 * hold.
 */
#include "groundtruth/gt_case.h"

#include "groundtruth/native/gt_layout.h"

namespace gt {

std::string_view ModeName(Mode mode) { return mode == Mode::k32 ? "32" : "64"; }

GuestState DefaultState() {
  GuestState state;
  for (uint32_t i = 0; i < 32; ++i) {
    // The index sits in both halves: r2 holds 0xC0DE0200DEAD0002, so a mix-up of registers or
    // halves shows.
    state.gpr[i] = 0xC0DE000000000000ull | uint64_t(i) << 40 | 0xDEAD0000u | i;
    // Each step adds 0.25, so f1 is 100.25.
    state.fpr[i] = 0x4059000000000000ull + (uint64_t(i) << 44);  // 100.0 and up, all finite
    for (uint32_t k = 0; k < 4; ++k) {
      // Word 1 of v2 is 0x0201BEEF, stored high byte first.
      const uint32_t word = i << 24 | k << 16 | 0xBEEF;
      for (uint32_t b = 0; b < 4; ++b) state.vr[i][4 * k + b] = uint8_t(word >> (24 - 8 * b));
    }
  }
  state.gpr[1] = kDefaultStack;
  return state;
}

GuestState ForMode(const GuestState& state, Mode mode) {
  if (mode == Mode::k64) return state;
  GuestState narrow = state;
  for (uint64_t& r : narrow.gpr) r &= 0xFFFFFFFFu;
  narrow.ctr &= 0xFFFFFFFFu;
  narrow.lr &= 0xFFFFFFFFu;
  return narrow;
}

}  // namespace gt
