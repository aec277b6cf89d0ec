/*
 * Creates a tool's runtime and, separately, its start-up configuration: MakeToolRuntime does not
 * apply the configuration, so that is left to the caller.
 */
#include "codegen/image/tool_runtime.h"

#include <filesystem>
#include <string>

#include "zav/kernel/kernel.h"

namespace zav::codegen {

std::unique_ptr<zav::Runtime> MakeToolRuntime(std::string_view game_root) {
  return std::make_unique<zav::Runtime>(std::filesystem::path(std::string(game_root)));
}

zav::RuntimeConfig ToolRuntimeConfig() {
  zav::RuntimeConfig config;
  config.kernel_init = zav::kernel::InitializeKernel;
  config.tool_mode = true;
  return config;
}

}  // namespace zav::codegen
