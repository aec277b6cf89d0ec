#pragma once

#include <cstdint>

#include "zav/ppc/func.h"

namespace zav::runtime {

// What a generated project's registration function fills: the translated
// function of each guest address of one module.
class IModuleRegistrar {
 public:
  virtual ~IModuleRegistrar() = default;
  virtual void SetFunction(uint32_t guest_address, PPCFunc* function) = 0;
};

}  // namespace zav::runtime
