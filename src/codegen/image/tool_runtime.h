#pragma once

#include <memory>
#include <string_view>

#include "zav/runtime.h"

namespace zav::codegen {

// A runtime over the game folder (the device "game:"), every other device
// unmounted.
std::unique_ptr<zav::Runtime> MakeToolRuntime(std::string_view game_root);

// The start-up configuration of the toolkit's runtimes: the guest kernel
// installed by zav::kernel::InitializeKernel, in tool mode (images are read,
// never run).
zav::RuntimeConfig ToolRuntimeConfig();

}  // namespace zav::codegen
