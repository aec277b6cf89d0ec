#pragma once

#include <cstdint>
#include <vector>

namespace zav::codegen {

// A table of code addresses that an indirect branch (`bctr`) dispatches
// through: found by analysis or given in the configuration.
struct JumpTable {
  uint32_t bctr_address = 0;   // the `bctr` that jumps through the table
  uint32_t table_address = 0;  // the table data; 0 for a configured table
  uint8_t index_register = 0;  // GPR holding the switch index at the `bctr`
  std::vector<uint32_t> targets;  // one per case index; 0 = a case that leads nowhere
};

}  // namespace zav::codegen
