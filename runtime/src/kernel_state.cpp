#include "zav/system/kernel_state.h"

#include <fmt/format.h>

#include "runtime_log.h"
#include "zav/system/guest_file_system.h"
#include "zav/system/paths.h"

namespace zav::system {
namespace {

std::string FileName(std::string_view guest_path) {
  const size_t separator = guest_path.find_last_of("\\/:");
  return std::string(separator == std::string_view::npos ? guest_path
                                                         : guest_path.substr(separator + 1));
}

}  // namespace

UserModule::UserModule(std::string guest_path, std::unique_ptr<runtime::XexModule> module)
    : guest_path_(std::move(guest_path)), module_(std::move(module)) {}

KernelState::KernelState(const GuestFileSystem& files) : files_(files) {}

KernelState::~KernelState() = default;

std::expected<object_ref<UserModule>, Status> KernelState::Load(std::string_view guest_path) {
  auto host_path = files_.Resolve(guest_path);
  if (!host_path) {
    ZAV_LOG_ERROR(RuntimeLogCategory(), "Cannot load '{}': {}", guest_path,
                  host_path.error() == kStatusInvalidPath ? "not a valid path below its device"
                                                          : "no such file");
    return std::unexpected(host_path.error());
  }
  auto module = runtime::XexModule::LoadFile(*host_path, FileName(guest_path));
  if (!module) return std::unexpected(module.error().status);
  return object_ref<UserModule>(new UserModule(std::string(guest_path), std::move(*module)));
}

Status KernelState::LoadExecutable(std::string_view guest_path) {
  auto module = Load(guest_path);
  if (!module) return module.error();
  executable_ = std::move(*module);
  const runtime::XexModule& xex = *executable_->xex_module();
  ZAV_LOG_INFO(RuntimeLogCategory(), "Loaded {}: title {:08X}, base 0x{:08X}, size 0x{:X}",
               guest_path, xex.title_id(), xex.base_address(), xex.image_size());
  return kStatusSuccess;
}

object_ref<UserModule> KernelState::GetExecutableModule() const {
  return retain_object(executable_.get());
}

object_ref<UserModule> KernelState::LoadUserModule(std::string_view guest_path, bool call_entry) {
  if (call_entry) {
    ZAV_LOG_ERROR(RuntimeLogCategory(),
                  "Cannot load '{}' with its entry point run: this runtime runs no guest code",
                  guest_path);
    return {};
  }
  const std::string wanted = NormalizeGuestPath(guest_path);
  for (const object_ref<UserModule>& loaded : user_modules_) {
    if (NormalizeGuestPath(loaded->guest_path()) == wanted) return loaded;
  }
  auto module = Load(guest_path);
  if (!module) return {};
  user_modules_.push_back(*module);
  ZAV_LOG_DEBUG(RuntimeLogCategory(), "Loaded module {} at 0x{:08X}", guest_path,
                (*module)->xex_module()->base_address());
  return std::move(*module);
}

uint32_t KernelState::title_id() const {
  return executable_ ? executable_->xex_module()->title_id() : 0;
}

util::XdbfGameData KernelState::title_xdbf() const {
  const uint32_t id = title_id();
  if (id == 0) return {};
  const std::span<const uint8_t> resource =
      executable_->xex_module()->FindResource(fmt::format("{:08X}", id));
  if (resource.empty()) return {};
  return util::XdbfGameData(resource.data(), resource.size());
}

}  // namespace zav::system
