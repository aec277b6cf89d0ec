#pragma once

#include <functional>

#include "zav/status.h"

// How a runtime is set up. Kept apart from zav/runtime.h so that programs
// built with the compiler of generated code can fill it in (an application's
// OnPreSetup hook).
namespace zav {

class Runtime;
namespace system {
class KernelState;
}  // namespace system

struct RuntimeConfig {
  // Installs the guest kernel once the kernel state exists, e.g.
  // zav::kernel::InitializeKernel. A failure status fails Setup.
  std::function<Status(Runtime&, system::KernelState&)> kernel_init;
  // The runtime serves a tool that reads images and never runs guest code:
  // no guest memory is reserved. A title's application sets it to false.
  bool tool_mode = false;
};

}  // namespace zav
