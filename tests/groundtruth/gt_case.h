#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gt {

// The guest CPU a case runs on: qemu-ppc in 32-bit mode (record forms and
// carries from 32-bit results, 32-bit GPRs) or qemu-ppc64 in 64-bit mode.
enum class Mode { k32, k64 };

std::string_view ModeName(Mode mode);

// The register state the harness sets before a run and reads after it.
struct GuestState {
  std::array<uint64_t, 32> gpr{};
  std::array<uint64_t, 32> fpr{};                 // bit patterns
  std::array<std::array<uint8_t, 16>, 32> vr{};  // guest byte 0 first
  uint32_t cr = 0;
  uint32_t xer = 0;
  uint64_t ctr = 0;
  uint64_t lr = 0;
  uint32_t fpscr = 0;
};

struct MemoryBlock {
  uint32_t address = 0;
  std::vector<uint8_t> bytes;
};

struct MemoryRange {
  uint32_t address = 0;
  uint32_t size = 0;
};

// One set of inputs of a case.
struct CaseRow {
  int line = 0;
  std::string text;
  GuestState input;
  std::vector<MemoryBlock> memory;
};

// A snippet of guest assembly (one guest function, entered by a call and left
// by blr), the C++ text of its translation (empty when a translator makes it
// from the assembled words), and the inputs to run it with.
struct Case {
  std::string name;
  std::string source;  // "file:line" of the case
  std::vector<Mode> modes;
  std::string assembly;
  std::string cpp;
  std::vector<CaseRow> rows;
  std::vector<MemoryRange> watches;  // compared besides every input block
  std::vector<std::string> ignored;  // state fields left out of the comparison
};

// The inputs of a row before its assignments: distinct values in the GPRs,
// FPRs and vector registers, the stack pointer r1 at the top of the data
// window, everything else zero.
GuestState DefaultState();

// The state as the guest of the mode holds it: in 32-bit mode GPRs, CTR, LR
// and XER keep their low words.
GuestState ForMode(const GuestState& state, Mode mode);

}  // namespace gt
