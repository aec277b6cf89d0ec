#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "zav/runtime/export_resolver.h"
#include "zav/runtime/xex_module.h"
#include "zav/status.h"
#include "zav/system/guest_file_system.h"
#include "zav/system/kernel_state.h"
#include "zav/system/util/xdbf.h"

namespace zav {

class Runtime;

struct RuntimeConfig {
  // Installs the guest kernel once the kernel state exists, e.g.
  // zav::kernel::InitializeKernel. A failure status fails Setup.
  std::function<Status(Runtime&, system::KernelState&)> kernel_init;
  // The runtime serves a tool that reads images and never runs guest code.
  // This runtime offers only that mode; Setup refuses a configuration
  // without it.
  bool tool_mode = false;
};

// The runtime over one game: its guest file system, its guest kernel state
// and the names of the system libraries' exports.
class Runtime {
 public:
  // `game_root` is the device "game:"; the other folders are the devices
  // "update:", "cache:", "hdd:" and "content:", unmounted when empty.
  explicit Runtime(std::filesystem::path game_root, std::filesystem::path update_root = {},
                   std::filesystem::path cache_root = {}, std::filesystem::path hdd_root = {},
                   std::filesystem::path content_root = {});
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Creates the kernel state, runs the kernel start-up callback and closes
  // the window for start-up flags. Only once per runtime.
  Status Setup(const RuntimeConfig& config);

  // Loads the title's executable from a guest path such as "game:\default.xex".
  Status LoadXexImage(std::string_view guest_path);

  const std::filesystem::path& game_root() const { return game_root_; }
  const system::GuestFileSystem& file_system() const { return files_; }
  // Null before Setup.
  system::KernelState* kernel_state() const { return kernel_state_.get(); }
  runtime::ExportResolver* export_resolver() { return &export_resolver_; }

 private:
  std::filesystem::path game_root_;
  system::GuestFileSystem files_;
  runtime::ExportResolver export_resolver_;
  std::unique_ptr<system::KernelState> kernel_state_;
};

}  // namespace zav
