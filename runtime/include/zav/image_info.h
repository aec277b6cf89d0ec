#pragma once

#include <cstdint>

#include "zav/ppc/func.h"

namespace zav::system {
class KernelState;
}  // namespace zav::system

namespace zav {

// The configuration switches an executable was translated with.
struct PPCCodegenFlags {
  bool skip_lr;
  bool ctr_as_local;
  bool xer_as_local;
  bool reserved_as_local;
  bool skip_msr;
  bool cr_as_local;
  bool non_argument_as_local;
  bool non_volatile_as_local;
};

// What a generated project tells the runtime about its executable. The
// members and their order are those of the generated initialiser.
struct PPCImageInfo {
  uint64_t code_base;
  uint64_t code_size;
  uint64_t image_base;
  uint64_t image_size;
  PPCFuncMapping* func_mappings;
  bool zavcrt_heap;
  // Registers the project's recompiled DLL modules; null for a DLL or a
  // project without them.
  void (*register_modules)(system::KernelState*);
  PPCCodegenFlags codegen_flags;
};

}  // namespace zav
