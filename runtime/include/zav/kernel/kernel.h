#pragma once

#include "zav/status.h"

namespace zav {
class Runtime;
namespace system {
class KernelState;
}
}  // namespace zav

namespace zav::kernel {

// The kernel start-up callback: loads the export tables of the system
// libraries (xboxkrnl.exe, xam.xex, xbdm.xex) into the runtime's export
// resolver. Fails with kStatusFileNotFound when a table cannot be found.
Status InitializeKernel(Runtime& runtime, system::KernelState& kernel_state);

}  // namespace zav::kernel
