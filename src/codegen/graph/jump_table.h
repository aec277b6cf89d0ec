#pragma once

#include <cstdint>
#include <vector>

namespace zav::codegen {

// The layout of a table's entries; the values appear in log lines.
enum class JumpTableKind : uint8_t {
  kAbsolute = 0,  // 32-bit code addresses
  kComputed = 1,  // bytes: (entry << shift) + base
  kByte = 2,      // bytes: entry + base
  kHalfword = 3,  // 16-bit values: entry + base
  kRelative = 4,  // signed 32-bit offsets: entry + table address
};

// Bytes per entry of each kind.
inline constexpr uint32_t kJumpTableEntrySize[] = {4, 1, 1, 2, 4};

// Whether the kind's entries are added to a base address of code.
inline constexpr bool AddsCodeBase(JumpTableKind kind) {
  return kind != JumpTableKind::kAbsolute && kind != JumpTableKind::kRelative;
}

// A table of code addresses that an indirect branch (`bctr`) dispatches
// through: found by analysis or given in the configuration.
struct JumpTable {
  uint32_t bctr_address = 0;   // the `bctr` that jumps through the table
  uint32_t table_address = 0;  // the table data; 0 for a configured table
  uint8_t index_register = 0;  // GPR holding the switch index at the `bctr`
  std::vector<uint32_t> targets;  // one per case index; 0 = a case that leads nowhere
  // The pattern changes the index register between reading it and the
  // `bctr` (scales it in place, or loads the table entry into it), so the
  // register no longer tells the case there: the switch goes by the target
  // address that CTR holds. False for a configured table.
  bool by_target = false;
};

}  // namespace zav::codegen
