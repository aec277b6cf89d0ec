#include <string>

#include <gtest/gtest.h>

#include "output/game_project.h"
#include "output/generated_build.h"

namespace zav::codegen {
namespace {

using testing_support::BuildAndRunGenerated;
using testing_support::GameProject;
using testing_support::ScratchDir;

namespace fs = std::filesystem;

// A stand-in for what the runtime serves a game: the kernel import.
constexpr const char* kRuntimeStandIns = R"(
#include <zav/system/function_dispatcher.h>
#include <zav/system/function_table.h>
#include <zav/system/guest_file_system.h>
#include <zav/system/kernel_state.h>

#include <vector>

ZAV_EXTERN(__imp__DbgPrint) { (void)ctx, (void)base; }

struct Registrar final : zav::runtime::IModuleRegistrar {
  std::vector<PPCFuncMapping> seen;
  void SetFunction(uint32_t guest, PPCFunc* host) override { seen.push_back({guest, host}); }
};

// The registration matches the mapping table row by row.
static bool MatchesMappings(const Registrar& registrar) {
  std::size_t count = 0;
  for (; PPCFuncMappings[count].host != nullptr; ++count) {
    if (count >= registrar.seen.size() || registrar.seen[count].guest != PPCFuncMappings[count].guest ||
        registrar.seen[count].host != PPCFuncMappings[count].host) {
      return false;
    }
  }
  return count > 0 && count == registrar.seen.size();
}
)";

// Exit status 1 means the registration differs from the mapping table, 3 that an indirect lookup
// missed, 2 that the DLL was not registered as expected. The first check also rejects an empty
// table, so row 0 can be read afterwards. The manifest spells the guest path with backslashes, but
// it is expected here with forward slashes.
constexpr const char* kEntryCheck = R"(
void game_RegisterFunctions(zav::runtime::IModuleRegistrar* registrar);

int main() {
  Registrar registrar;
  game_RegisterFunctions(&registrar);
  if (!MatchesMappings(registrar)) return 1;
  // Indirect calls reach the translated functions through the runtime's table.
  zav::runtime::GlobalFunctionTable().AddMappings(PPCFuncMappings);
  if (zav::runtime::ResolveIndirectFunction(PPCFuncMappings[0].guest) != PPCFuncMappings[0].host) return 3;
  zav::system::GuestFileSystem files;
  zav::system::KernelState kernel(files);
  PPCImageConfig.register_modules(&kernel);
  const auto& modules = kernel.recompiled_modules();
  return modules.size() == 1 && modules[0].guest_path == "game:/bin/net.xex" ? 0 : 2;
}
)";

// The base must be the 0x98000000 of the DLL's fixture description, and a module that brings in no
// others has a null register_modules.
constexpr const char* kDllCheck = R"(
extern "C" void ZaVModule_Register(zav::runtime::IModuleRegistrar* registrar);
extern "C" const zav::PPCImageInfo* ZaVModule_GetImageInfo();

int main() {
  Registrar registrar;
  ZaVModule_Register(&registrar);
  if (!MatchesMappings(registrar)) return 1;
  const zav::PPCImageInfo* info = ZaVModule_GetImageInfo();
  return info == &PPCImageConfig && info->image_base == 0x98000000 && info->register_modules == nullptr ? 0 : 2;
}
)";

std::string CheckProgram(const char* check) {
  return std::string("#include \"game_init.h\"\n") + kRuntimeStandIns + check;
}

TEST_F(GameProject, GeneratedSourcesCompileAndLink) {
  const std::string missing = testing_support::MissingBuildTools();
  if (!missing.empty()) GTEST_SKIP() << "missing: " << missing;
  auto result = Run();
  ASSERT_TRUE(result) << result.error().message;

  std::string sources;
  // The folder is listed in no fixed order, which does no harm because the joined text is only
  // searched for substrings.
  for (const auto& entry : fs::directory_iterator(out())) {
    if (entry.path().extension() == ".cpp") sources += ScratchDir::read(entry.path());
  }
  EXPECT_NE(sources.find("DEFINE_ZAV_FUNC(xstart)"), std::string::npos);
  EXPECT_NE(sources.find("ZAV_CALL_INDIRECT_FUNC"), std::string::npos) << "the call through the table";

  // The two builds need separate folders, since BuildAndRunGenerated deletes its work folder
  // before it starts.
  const fs::path work = fs::path(OUTPUT_WORK_DIR) / "game";
  const auto entry = BuildAndRunGenerated(out(), CheckProgram(kEntryCheck), work / "default");
  EXPECT_TRUE(entry.ok) << entry.log;

  const auto dll = BuildAndRunGenerated(out("net"), CheckProgram(kDllCheck), work / "net");
  EXPECT_TRUE(dll.ok) << dll.log;
}

}  // namespace
}  // namespace zav::codegen
