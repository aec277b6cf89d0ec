/*
 * Mounts the host directories under guest names, then brings up guest memory and the kernel state.
 * Setup must succeed before LoadXexImage, which hands the path to the kernel state. The presence
 * of kernel_state_ is what marks the runtime as set up.
 */
#include "zav/runtime.h"

#include "zav/logging.h"
#include "zav/cvar.h"

namespace zav {

Runtime::Runtime(std::filesystem::path game_root, std::filesystem::path update_root,
                 std::filesystem::path cache_root, std::filesystem::path hdd_root,
                 std::filesystem::path content_root)
    : game_root_(std::move(game_root)) {
  files_.Mount("game", game_root_);
  files_.Mount("update", std::move(update_root));
  files_.Mount("cache", std::move(cache_root));
  files_.Mount("hdd", std::move(hdd_root));
  files_.Mount("content", std::move(content_root));
}

Runtime::~Runtime() = default;

Status Runtime::Setup(const RuntimeConfig& config) {
  if (kernel_state_) {
    ZAV_LOG_ERROR(RuntimeLogCategory(), "The runtime is already set up");
    return kStatusInvalidState;
  }
  // Held locally until kernel_init has succeeded, so a failed Setup releases the reservation on
  // return. In tool mode it stays null.
  std::unique_ptr<memory::Memory> memory;
  if (!config.tool_mode) {
    memory = std::make_unique<memory::Memory>();
    if (!memory->Initialize()) {
      ZAV_LOG_ERROR(RuntimeLogCategory(), "Cannot reserve the guest address space");
      return kStatusNoMemory;
    }
  }
  kernel_state_ = std::make_unique<system::KernelState>(files_);
  if (config.kernel_init) {
    const Status status = config.kernel_init(*this, *kernel_state_);
    if (!IsSuccess(status)) {
      // Without this reset, the check at the top would refuse another Setup after a failure.
      kernel_state_.reset();
      return status;
    }
  }
  memory_ = std::move(memory);
  // Reached only on success, so a failed Setup does not freeze the flags.
  cvar::FreezeStartupFlags();
  ZAV_LOG_DEBUG(RuntimeLogCategory(), "Runtime set up on {}", game_root_.string());
  return kStatusSuccess;
}

Status Runtime::LoadXexImage(std::string_view guest_path) {
  if (!kernel_state_) {
    ZAV_LOG_ERROR(RuntimeLogCategory(), "Cannot load '{}' before the runtime is set up", guest_path);
    return kStatusInvalidState;
  }
  return kernel_state_->LoadExecutable(guest_path);
}

}  // namespace zav
