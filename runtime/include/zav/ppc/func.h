#pragma once

#include <cstdint>

struct PPCContext;

// A translated guest function: the guest register context and the host
// address of guest memory (guest address 0).
using PPCFunc = void(PPCContext& __restrict ctx, uint8_t* base);

// One row of a module's table from guest address to translated function; a
// table ends with a row whose host is null.
struct PPCFuncMapping {
  uint32_t guest;
  PPCFunc* host;
};

// The declarator of the guest function x, usable after `extern "C"`
// and attributes.
#define ZAV_FUNC(x) void x(PPCContext& __restrict ctx, uint8_t* base)

// A declaration of the guest function x with C linkage; end it with ";" or
// give it a body.
#define ZAV_EXTERN(x) extern "C" ZAV_FUNC(x)

namespace zav::runtime {

// The translated function at a guest address in any loaded module. Indirect
// calls whose target the module's dispatch table does not hold end here. An
// address where no module has a function gives a function that stops the
// guest: it throws std::runtime_error naming the address.
PPCFunc* ResolveIndirectFunction(uint32_t guest_address);

}  // namespace zav::runtime
