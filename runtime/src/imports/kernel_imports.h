#pragma once

#include <cstdint>

#include "zav/ppc/context.h"

// The system-library exports that this runtime implements itself.
namespace zav::imports {

// xboxkrnl.exe!DbgPrint (ordinal 3): formats the guest's printf-style text
// (format at r3, arguments from r4) and writes it to standard output;
// returns 0 (success) in r3.
void DbgPrint(PPCContext& ctx, uint8_t* base);

}  // namespace zav::imports
