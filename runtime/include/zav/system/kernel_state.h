#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zav/status.h"
#include "zav/system/xobject.h"

// Generated code includes this header (the module registry), so it stays
// within the language level that generated code is compiled at (C++20):
// the module record and the XDBF reader are only declared here.
namespace zav::runtime {
class XexModule;
}  // namespace zav::runtime

namespace zav::system::util {
class XdbfGameData;
}  // namespace zav::system::util

namespace zav::system {

class GuestFileSystem;

// A loaded XEX module as the guest kernel knows it.
class UserModule : public XObject {
 public:
  UserModule(std::string guest_path, std::unique_ptr<runtime::XexModule> module);
  ~UserModule() override;

  const std::string& guest_path() const { return guest_path_; }
  const std::string& name() const;
  runtime::XexModule* xex_module() const { return module_.get(); }

 private:
  std::string guest_path_;
  std::unique_ptr<runtime::XexModule> module_;
};

// A DLL module of the title whose translated code a shared library of the
// game holds, as the generated module registry names it.
struct RecompiledModule {
  std::string pe_name;          // the module's file name
  std::string guest_path;       // "/" separated
  std::string shared_lib_name;  // the library holding its translation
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

  // Records a translated DLL module; the generated RegisterRecompiledModules
  // calls this once per module of the project.
  void RegisterRecompiledModule(std::string_view pe_name, std::string_view guest_path,
                                std::string_view shared_lib_name);
  const std::vector<RecompiledModule>& recompiled_modules() const { return recompiled_modules_; }

  // From the executable's execution info; 0 without one.
  uint32_t title_id() const;
  // The executable's XDBF resource (named by the title id in hex); empty
  // when there is none. It stays valid while the executable stays loaded.
  util::XdbfGameData title_xdbf() const;

 private:
  // The module, or an empty reference with `status` set.
  object_ref<UserModule> Load(std::string_view guest_path, Status& status);

  const GuestFileSystem& files_;
  object_ref<UserModule> executable_;
  std::vector<object_ref<UserModule>> user_modules_;
  std::vector<RecompiledModule> recompiled_modules_;
};

}  // namespace zav::system
