#pragma once

#include <cstddef>
#include <cstdint>

#include "zav/ppc/context.h"
#include "zav/ppc/func.h"

namespace zav::imports {

// What the default definition of the function export at `index` of
// kExportRows does when guest code calls it: the runtime's own
// implementation when it has one; otherwise it logs "unimplemented import
// <library>!<name> (ordinal N)" at warn level, once per export, and returns
// 0 in r3.
void CallExport(std::size_t index, PPCContext& ctx, uint8_t* base);

}  // namespace zav::imports
