#include "zav/system/function_table.h"

namespace zav::runtime {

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

PPCFunc* ResolveIndirectFunction(uint32_t guest_address) { return GlobalFunctionTable().Find(guest_address); }

}  // namespace zav::runtime
