/*
 * Renders the project templates for a small hand-built function graph, writes them beside a
 * hand-written recompiled source, and has the result built with a check program and run. The
 * graph, the recompiled source and the check program describe the same functions, so an address,
 * name or count changed in one must be changed in the others. The check program's exit code tells
 * which expectation failed: 1 or 2 for the function mappings, 3 for the image configuration, 4 for
 * the module list, 5 for the value xstart computes.
 */
#include <string>

#include <gtest/gtest.h>

#include "codegen/config/config_test_support.h"
#include "codegen/output/output_files.h"
#include "codegen/output/project_files.h"
#include "codegen/output/template_data.h"
#include "codegen/output/template_registry.h"
#include "output/context_support.h"
#include "output/generated_build.h"

namespace zav::codegen {
namespace {

using testing_support::BuildAndRunGenerated;
using testing_support::MakeContext;
using testing_support::ScratchDir;

namespace fs = std::filesystem;

// Function bodies in the shapes emission writes: a load, a direct call, an
// untranslated instruction, a function below the code base.
constexpr const char* kRecompiledSource = R"(#include "game_funcs.0.h"

DEFINE_ZAV_FUNC(sub_82000900) {
  ZAV_FUNC_PROLOGUE();
  ctx.r3.u64 = 0;
}

DEFINE_ZAV_FUNC(sub_82001000) {
  ZAV_FUNC_PROLOGUE();
  ctx.r3.u64 = ZAV_LOAD_U32(ctx.r4.u32 + 0);
}

DEFINE_ZAV_FUNC(xstart) {
  ZAV_FUNC_PROLOGUE();
  ZAV_CALL_FUNC(sub_82001000);
  ctx.r3.u64 = ctx.r3.u64 + 1;
}

DEFINE_ZAV_FUNC(MyFunction) {
  ZAV_FUNC_PROLOGUE();
  if (ctx.r3.u32 != 0) ZAV_UNIMPLEMENTED(0x82001020, "frsqrte");
}
)";

// Registers the functions, checks them against the mapping table, registers
// the DLL modules and runs xstart over a small guest memory.
constexpr const char* kCheckMain = R"(#include "game_init.h"

#include <zav/system/function_dispatcher.h>
#include <zav/system/guest_file_system.h>
#include <zav/system/kernel_state.h>

#include <vector>

void game_RegisterFunctions(zav::runtime::IModuleRegistrar* registrar);

// What the runtime serves: the import and the runtime-library function.
ZAV_EXTERN(XamInputGetState) {}
ZAV_EXTERN(zavcrt_RtlAllocateHeap) {}

struct Registrar final : zav::runtime::IModuleRegistrar {
  std::vector<PPCFuncMapping> seen;
  void SetFunction(uint32_t guest, PPCFunc* host) override { seen.push_back({guest, host}); }
};

alignas(32) static uint8_t memory[0x1000];

int main() {
  Registrar registrar;
  game_RegisterFunctions(&registrar);
  std::size_t count = 0;
  for (; PPCFuncMappings[count].host != nullptr; ++count) {
    if (count >= registrar.seen.size() || registrar.seen[count].guest != PPCFuncMappings[count].guest ||
        registrar.seen[count].host != PPCFuncMappings[count].host) {
      return 1;
    }
  }
  if (count != 5 || registrar.seen.size() != count || PPCImageConfig.func_mappings != PPCFuncMappings) return 2;
  if (PPCImageConfig.code_base != 0x82001000 || !PPCImageConfig.zavcrt_heap ||
      !PPCImageConfig.codegen_flags.cr_as_local) {
    return 3;
  }

  zav::system::GuestFileSystem files;
  zav::system::KernelState kernel(files);
  PPCImageConfig.register_modules(&kernel);
  if (kernel.recompiled_modules().size() != 1 || kernel.recompiled_modules()[0].guest_path != "game:/bin/en\"gine.xex") {
    return 4;
  }

  memory[0x100] = 0x12;
  memory[0x101] = 0x34;
  memory[0x102] = 0x56;
  memory[0x103] = 0x78;
  PPCContext ctx{};
  ctx.r4.u64 = 0x100;
  xstart(ctx, memory);
  return ctx.r3.u64 == 0x12345679 ? 0 : 5;
}
)";

TEST(GeneratedProject, TemplatesCompileLinkAndRegister) {
  // A machine without the build tools skips the test instead of failing it.
  const std::string missing = testing_support::MissingBuildTools();
  if (!missing.empty()) GTEST_SKIP() << "missing: " << missing;
  ScratchDir dir("templates-build");
  const fs::path out = dir.path() / "out";
  fs::create_directories(out);

  // The function at 0x82001010 is the one the recompiled source defines as xstart; 0x82001000 must
  // come back as code_base, or the check program exits with 3.
  CodegenContext context = MakeContext({{0x82001000, 0x100, true}}, 0x82001010);
  // The check program looks for these settings in the generated code: it calls register_modules
  // and exits with 3 unless zavcrt_heap and cr_as_local are set.
  context.has_dll_modules = true;
  context.config.cr_as_local = true;
  context.config.zavcrt = {{"RtlAllocateHeap", 0x82001030}};
  context.graph.addFunction(0x82000800, 4, FunctionAuthority::kImport)->name = "XamInputGetState";
  // Lies below the code base of 0x82001000, yet the recompiled source defines it as sub_82000900.
  // Six functions are added in all, while the check program expects five mappings.
  context.graph.addFunction(0x82000900, 4, FunctionAuthority::kPdata);
  context.graph.addFunction(0x82001000, 4, FunctionAuthority::kPdata);
  context.graph.addFunction(0x82001010, 4, FunctionAuthority::kPdata);
  context.graph.addFunction(0x82001020, 4, FunctionAuthority::kConfig)->name = "MyFunction";
  context.graph.addFunction(0x82001030, 4, FunctionAuthority::kPdata);
  std::vector<const FunctionNode*> functions;
  for (const auto& [address, node] : context.graph.by_address()) functions.push_back(node);
  // The name given for 0x82001030 is the one the check program defines with ZAV_EXTERN; keep the
  // two the same.
  nlohmann::json data = BuildTemplateData(context, functions, {{0x82001030, "zavcrt_RtlAllocateHeap"}});
  data["recomp_files"] = {"game_recomp.0.cpp"};

  TemplateRegistry registry;
  // The first entry spells out std::pair so that the list's element type can be deduced; the bare
  // braces after it convert to that type.
  for (const auto& [id, file] : {std::pair{"codegen/pch_h", "game_pch.h"}, {"codegen/funcs_h", "game_funcs.h"},
                                 {"codegen/init_h", "game_init.h"}, {"codegen/init_cpp", "game_init.cpp"},
                                 {"codegen/register_cpp", "game_register.cpp"},
                                 {"codegen/sources_cmake", "sources.cmake"}}) {
    ASSERT_EQ(WriteFileIfChanged(out / file, registry.render(id, data)), WriteResult::kWritten);
  }
  // Backslashes and a quote exercise the path handling: game:\bin\en"gine.xex must be registered
  // as game:/bin/en"gine.xex, or the check program exits with 4.
  const std::vector<DllProjectEntry> engine = {{"engine", "game:\\bin\\en\"gine.xex", "engine"}};
  ASSERT_TRUE(WriteWholeFile(out / "module_registry.cpp",
                             registry.render("codegen/module_registry_cpp", BuildModuleRegistryData("game", engine))));
  ASSERT_TRUE(WriteWholeFile(out / "game_funcs.0.h",
                             "#pragma once\n\n#include \"game_pch.h\"\n\nDECLARE_ZAV_FUNC(sub_82001000);\n"));
  ASSERT_TRUE(WriteWholeFile(out / "game_recomp.0.cpp", kRecompiledSource));

  // xstart runs with r4 = 0x100, where memory holds the bytes 12 34 56 78. Its call to
  // sub_82001000 loads 0x12345678 into r3, and adding 1 gives the 0x12345679 that the check
  // program needs for exit code 0.
  const auto build = BuildAndRunGenerated(out, kCheckMain, fs::path(OUTPUT_WORK_DIR) / "templates");
  EXPECT_TRUE(build.ok) << build.log;
  // A build that succeeds with compiler warnings still fails the test.
  EXPECT_EQ(build.log.find("warning:"), std::string::npos) << build.log;
}

}  // namespace
}  // namespace zav::codegen
