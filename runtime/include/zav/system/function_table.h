#pragma once

#include <cstdint>
#include <unordered_map>

#include "zav/ppc/func.h"
#include "zav/system/function_dispatcher.h"

namespace zav::runtime {

// The translated functions of every registered module by guest address;
// what indirect calls resolve through.
class FunctionTable final : public IModuleRegistrar {
 public:
  void SetFunction(uint32_t guest_address, PPCFunc* function) override;
  // Every row of a mapping table up to its terminating row.
  void AddMappings(const PPCFuncMapping* mappings);
  PPCFunc* Find(uint32_t guest_address) const;

 private:
  std::unordered_map<uint32_t, PPCFunc*> functions_;
};

// The process's table, which ResolveIndirectFunction reads.
FunctionTable& GlobalFunctionTable();

}  // namespace zav::runtime
