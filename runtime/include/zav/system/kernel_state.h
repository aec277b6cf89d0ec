#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zav/runtime/xex_module.h"
#include "zav/status.h"
#include "zav/system/util/xdbf.h"
#include "zav/system/xobject.h"

namespace zav::system {

class GuestFileSystem;

// A loaded XEX module as the guest kernel knows it.
class UserModule : public XObject {
 public:
  UserModule(std::string guest_path, std::unique_ptr<runtime::XexModule> module);

  const std::string& guest_path() const { return guest_path_; }
  const std::string& name() const { return module_->name(); }
  runtime::XexModule* xex_module() const { return module_.get(); }

 private:
  std::string guest_path_;
  std::unique_ptr<runtime::XexModule> module_;
};

// The guest kernel's record of loaded modules and of the running title.
class KernelState {
 public:
  explicit KernelState(const GuestFileSystem& files);
  ~KernelState();
  KernelState(const KernelState&) = delete;
  KernelState& operator=(const KernelState&) = delete;

  // Loads the title's executable; it replaces an earlier one.
  Status LoadExecutable(std::string_view guest_path);

  // The title's executable; empty before one was loaded.
  object_ref<UserModule> GetExecutableModule() const;

  // Loads a DLL module once and returns it, or the module already loaded
  // from that path. `call_entry` asks to run its entry point, which this
  // runtime cannot do: such a request fails. Empty on failure (logged).
  object_ref<UserModule> LoadUserModule(std::string_view guest_path, bool call_entry);

  // From the executable's execution info; 0 without one.
  uint32_t title_id() const;
  // The executable's XDBF resource (named by the title id in hex); empty
  // when there is none. It stays valid while the executable stays loaded.
  util::XdbfGameData title_xdbf() const;

 private:
  std::expected<object_ref<UserModule>, Status> Load(std::string_view guest_path);

  const GuestFileSystem& files_;
  object_ref<UserModule> executable_;
  std::vector<object_ref<UserModule>> user_modules_;
};

}  // namespace zav::system
