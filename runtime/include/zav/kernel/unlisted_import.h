#pragma once

#include <cstdint>

#include "zav/ppc/context.h"

namespace zav::kernel {

// What the recompiled call of an import does whose export the runtime's
// export tables do not list (an ordinal they lack, or a library of the
// title's own): `name` is the function that the generated code calls for it
// and that a project defines to replace it, `thunk_address` its import
// thunk. Logs "unimplemented import <library>!<name> (ordinal N)" at warn
// level once per thunk, the library and ordinal being those of the
// executable's import there, and returns 0 in r3.
void CallUnlistedImport(const char* name, uint32_t thunk_address, PPCContext& ctx, uint8_t* base);

// Remembers which import of the running executable a thunk is.
void RecordImportThunk(uint32_t thunk_address, const char* library, uint16_t ordinal);

}  // namespace zav::kernel
