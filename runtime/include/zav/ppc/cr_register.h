#pragma once

#include <cmath>
#include <cstdint>

#include <simde/x86/sse2.h>

#include "zav/ppc/xer_register.h"

// One bit of a condition-register field, 0 or 1, kept in a byte. It reads
// as an unsigned 32-bit value, so the emitted moves that shift a bit to the
// top of a word stay unsigned.
struct PPCCRBit {
  uint8_t value;

  constexpr operator uint32_t() const noexcept { return value; }
  constexpr PPCCRBit& operator=(uint32_t bit) noexcept {
    value = static_cast<uint8_t>(bit);
    return *this;
  }
};

// One 4-bit field of the guest condition register. Every compare writes a
// whole field, often one in the guest context; four bytes cost less to store
// than four words.
struct PPCCRRegister {
  PPCCRBit lt;
  PPCCRBit gt;
  PPCCRBit eq;
  PPCCRBit so;

  // Integer compare of left with right as type T; so is copied from XER.
  template <typename T>
  void compare(T left, T right, const PPCXERRegister& xer) noexcept {
    lt = left < right;
    gt = left > right;
    eq = left == right;
    so = xer.so;
  }

  // Floating-point compare; so is the unordered bit (either value a NaN).
  void compare(double left, double right) noexcept {
    lt = left < right;
    gt = left > right;
    eq = left == right;
    so = std::isnan(left) || std::isnan(right);
  }

  // Record form of a vector compare: mask holds all-ones or all-zero lanes
  // and all is the lane mask of a full result (0xF for four word lanes).
  // lt says every lane compared true, eq that none did.
  void setFromMask(simde__m128 mask, uint32_t all) noexcept {
    setFromLanes(static_cast<uint32_t>(simde_mm_movemask_ps(mask)), all);
  }

  // The same over sixteen byte lanes (all is 0xFFFF).
  void setFromMask(simde__m128i mask, uint32_t all) noexcept {
    setFromLanes(static_cast<uint32_t>(simde_mm_movemask_epi8(mask)), all);
  }

  // The field as the guest's nibble: lt 8, gt 4, eq 2, so 1.
  uint32_t raw() const noexcept { return lt << 3 | gt << 2 | eq << 1 | so; }

  void set_raw(uint32_t nibble) noexcept {
    lt = (nibble >> 3) & 1;
    gt = (nibble >> 2) & 1;
    eq = (nibble >> 1) & 1;
    so = nibble & 1;
  }

 private:
  void setFromLanes(uint32_t lanes, uint32_t all) noexcept {
    lt = lanes == all;
    gt = 0;
    eq = lanes == 0;
    so = 0;
  }
};
