#pragma once

#include "zav/error.h"
#include "zav/image_info.h"
#include "zav/runtime/xex_module.h"
#include "zav/system/xmemory.h"

namespace zav::app {

// The dispatch table holds a slot for every code address of the code range
// and of this many bytes after it, where the generated code's
// ZAV_THUNK_RESERVE_SIZE lets indirect calls look as well.
inline constexpr uint64_t kThunkReserveSize = 0x10000;

// Makes the executable's image guest memory as the generated image
// configuration describes it: the image at its base, and directly after it
// the dispatch table of the generated indirect calls (one 8-byte host
// function pointer per 4-byte code address, filled from the configuration's
// function mappings). Every function import's slot is given its thunk's
// address, and every mapped function is registered for indirect calls that
// the table does not hold. Fails when the executable is not the one the
// configuration was generated from or the memory cannot be committed.
Expected<void> MapExecutable(memory::Memory& memory, const runtime::XexModule& executable, const PPCImageInfo& image);

// Commits [start, start + size), widened to whole pages of its heap, for
// reading and writing. False when the range leaves its heap or the host
// refuses.
bool CommitGuestRange(memory::Memory& memory, uint64_t start, uint64_t size);

}  // namespace zav::app
