/*
 * Loads guest modules and answers questions about the running title. LoadExecutable and
 * LoadUserModule share Load, which resolves the guest path to a host file, reads it as an
 * XexModule and wraps it in a UserModule. The executable has its own slot, while user modules go
 * into a list that lets repeated loads return the same object. The title queries read the
 * executable, so they give 0 and empty data until LoadExecutable has succeeded.
 */
#include "zav/system/kernel_state.h"

#include <fmt/format.h>

#include "zav/logging.h"
#include "zav/runtime/xex_module.h"
#include "zav/system/guest_file_system.h"
#include "zav/system/paths.h"
#include "zav/system/util/xdbf.h"

namespace zav::system {
namespace {

// Keeps what follows the last separator or colon, so "game:\default.xex" gives "default.xex"; a
// name without either is returned whole.
std::string FileName(std::string_view guest_path) {
  const size_t separator = guest_path.find_last_of("\\/:");
  return std::string(separator == std::string_view::npos ? guest_path
                                                         : guest_path.substr(separator + 1));
}

}  // namespace

UserModule::UserModule(std::string guest_path, std::unique_ptr<runtime::XexModule> module)
    : guest_path_(std::move(guest_path)), module_(std::move(module)) {}

UserModule::~UserModule() = default;

const std::string& UserModule::name() const { return module_->name(); }

KernelState::KernelState(const GuestFileSystem& files) : files_(files) {}

KernelState::~KernelState() = default;

// `status` is set on each way out: to the resolver's or the loader's error along with an empty
// reference, or to success along with a new module.
object_ref<UserModule> KernelState::Load(std::string_view guest_path, Status& status) {
  auto host_path = files_.Resolve(guest_path);
  if (!host_path) {
    ZAV_LOG_ERROR(RuntimeLogCategory(), "Cannot load '{}': {}", guest_path,
                  host_path.error() == kStatusInvalidPath ? "not a valid path below its device"
                                                          : "no such file");
    status = host_path.error();
    return {};
  }
  auto module = runtime::XexModule::LoadFile(*host_path, FileName(guest_path));
  if (!module) {
    status = module.error().status;
    return {};
  }
  status = kStatusSuccess;
  return object_ref<UserModule>(new UserModule(std::string(guest_path), std::move(*module)));
}

Status KernelState::LoadExecutable(std::string_view guest_path) {
  Status status = kStatusSuccess;
  // Loading into a local first keeps the previous executable in place when the new load fails.
  object_ref<UserModule> module = Load(guest_path, status);
  if (!module) return status;
  executable_ = std::move(module);
  const runtime::XexModule& xex = *executable_->xex_module();
  ZAV_LOG_INFO(RuntimeLogCategory(), "Loaded {}: title {:08X}, base 0x{:08X}, size 0x{:X}",
               guest_path, xex.title_id(), xex.base_address(), xex.image_size());
  return kStatusSuccess;
}

object_ref<UserModule> KernelState::GetExecutableModule() const {
  return retain_object(executable_.get());
}

object_ref<UserModule> KernelState::LoadUserModule(std::string_view guest_path, bool call_entry) {
  // This test comes before the search, so a request to run the entry point fails even for a module
  // that is already loaded.
  if (call_entry) {
    ZAV_LOG_ERROR(RuntimeLogCategory(),
                  "Cannot load '{}' with its entry point run: this runtime runs no guest code",
                  guest_path);
    return {};
  }
  // Normalizing both sides lets spellings that differ in case find the same module. The executable
  // is not in this list, so loading its path here creates a separate module.
  const std::string wanted = NormalizeGuestPath(guest_path);
  for (const object_ref<UserModule>& loaded : user_modules_) {
    if (NormalizeGuestPath(loaded->guest_path()) == wanted) return loaded;
  }
  Status status = kStatusSuccess;
  object_ref<UserModule> module = Load(guest_path, status);
  if (!module) return {};
  user_modules_.push_back(module);
  ZAV_LOG_DEBUG(RuntimeLogCategory(), "Loaded module {} at 0x{:08X}", guest_path,
                module->xex_module()->base_address());
  return module;
}

void KernelState::RegisterRecompiledModule(std::string_view pe_name, std::string_view guest_path,
                                           std::string_view shared_lib_name) {
  // Appends without looking for an earlier entry, so registering a module twice keeps both.
  recompiled_modules_.push_back(
      {std::string(pe_name), std::string(guest_path), std::string(shared_lib_name)});
}

uint32_t KernelState::title_id() const {
  return executable_ ? executable_->xex_module()->title_id() : 0;
}

util::XdbfGameData KernelState::title_xdbf() const {
  const uint32_t id = title_id();
  // An ID of 0 covers both a missing executable and one whose title ID is 0, so `executable_` is
  // set beyond this point.
  if (id == 0) return {};
  // The resource is looked up by the title ID as eight upper-case hex digits, so 0x4D5 becomes
  // "000004D5".
  const std::span<const uint8_t> resource =
      executable_->xex_module()->FindResource(fmt::format("{:08X}", id));
  if (resource.empty()) return {};
  return util::XdbfGameData(resource.data(), resource.size());
}

}  // namespace zav::system
