#pragma once

#include "zav/status.h"

namespace zav {
class Runtime;
namespace system {
class KernelState;
}
}  // namespace zav

namespace zav::kernel {

// The kernel start-up callback: gives the runtime's export resolver every
// export of the system libraries (xboxkrnl.exe, xam.xex, xbdm.xex), from
// the export tables the runtime is built with. Cannot fail.
Status InitializeKernel(Runtime& runtime, system::KernelState& kernel_state);

}  // namespace zav::kernel
