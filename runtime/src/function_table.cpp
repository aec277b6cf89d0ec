#include "zav/system/function_table.h"

#include <stdexcept>

#include <fmt/format.h>

namespace zav::runtime {
namespace {

// The target of the last indirect call on this thread that no module holds.
thread_local uint32_t unresolved_target = 0;

// Where such a call leads: the guest cannot go on, so its code stops here
// the way it stops at an instruction the translation left out.
void StopAtUnresolvedTarget(PPCContext&, uint8_t*) {
  throw std::runtime_error(
      fmt::format("indirect call to 0x{:08X}, where no recompiled function is", unresolved_target));
}

}  // namespace

void FunctionTable::SetFunction(uint32_t guest_address, PPCFunc* function) {
  if (function == nullptr) {
    functions_.erase(guest_address);
  } else {
    functions_[guest_address] = function;
  }
}

void FunctionTable::AddMappings(const PPCFuncMapping* mappings) {
  for (; mappings != nullptr && mappings->host != nullptr; ++mappings) SetFunction(mappings->guest, mappings->host);
}

PPCFunc* FunctionTable::Find(uint32_t guest_address) const {
  const auto it = functions_.find(guest_address);
  return it == functions_.end() ? nullptr : it->second;
}

FunctionTable& GlobalFunctionTable() {
  static FunctionTable table;
  return table;
}

PPCFunc* ResolveIndirectFunction(uint32_t guest_address) {
  if (PPCFunc* function = GlobalFunctionTable().Find(guest_address)) return function;
  unresolved_target = guest_address;
  return StopAtUnresolvedTarget;
}

}  // namespace zav::runtime
