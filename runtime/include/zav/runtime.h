#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "zav/runtime/export_resolver.h"
#include "zav/runtime/xex_module.h"
#include "zav/runtime_config.h"
#include "zav/status.h"
#include "zav/system/guest_file_system.h"
#include "zav/system/kernel_state.h"
#include "zav/system/util/xdbf.h"
#include "zav/system/xmemory.h"

namespace zav {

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
  // the window for start-up flags; outside tool mode it also reserves the
  // guest address space. Only once per runtime.
  Status Setup(const RuntimeConfig& config);

  // Loads the title's executable from a guest path such as "game:\default.xex".
  Status LoadXexImage(std::string_view guest_path);

  const std::filesystem::path& game_root() const { return game_root_; }
  const system::GuestFileSystem& file_system() const { return files_; }
  // Null before Setup.
  system::KernelState* kernel_state() const { return kernel_state_.get(); }
  runtime::ExportResolver* export_resolver() { return &export_resolver_; }
  // The guest address space; null before Setup and in tool mode.
  memory::Memory* memory() const { return memory_.get(); }

 private:
  std::filesystem::path game_root_;
  system::GuestFileSystem files_;
  runtime::ExportResolver export_resolver_;
  std::unique_ptr<system::KernelState> kernel_state_;
  std::unique_ptr<memory::Memory> memory_;
};

}  // namespace zav
