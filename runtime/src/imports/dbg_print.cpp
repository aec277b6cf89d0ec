/*
 * Prints a guest's debug text, formatting it with registers r4 to r10, so at most seven arguments
 * can be used.
 */
#include <cstdio>

#include "imports/guest_format.h"
#include "imports/kernel_imports.h"

namespace zav::imports {

void DbgPrint(PPCContext& ctx, uint8_t* base) {
  const uint64_t arguments[] = {ctx.r4.u64, ctx.r5.u64, ctx.r6.u64, ctx.r7.u64,
                                ctx.r8.u64, ctx.r9.u64, ctx.r10.u64};
  const std::string format = ReadGuestString(base, ctx.r3.u32);
  const std::string text = FormatGuestText(base, format, arguments);
  // Writing by length keeps zero bytes, which a %c argument of 0 can produce.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  ctx.r3.u64 = 0;
}

}  // namespace zav::imports
