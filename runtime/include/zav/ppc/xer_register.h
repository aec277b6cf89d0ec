#pragma once

#include <cstdint>

// The guest fixed-point exception register: summary overflow, overflow and
// carry, each 0 or 1.
struct PPCXERRegister {
  uint32_t so;
  uint32_t ov;
  uint32_t ca;
};
