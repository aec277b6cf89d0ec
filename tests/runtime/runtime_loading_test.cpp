#include <gtest/gtest.h>

#include <fstream>

#include "runtime/xex_samples.h"
#include "support/xex_fixture.h"
#include "zav/cvar.h"
#include "zav/kernel/kernel.h"
#include "zav/runtime.h"

namespace zav {
namespace {

// A game folder holding the sample as Bin/Default.xex and a DLL as Bin/Net.xex.
class GameFolder : public testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::path(testing::TempDir()) /
            ("game-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "Bin");
    Place(test::SampleXexDescription("compression basic\nencryption retail"), "Bin/Default.xex");
    Place(test::SampleXexDescription("base 0x98000000\npage_size 0x1000\nmodule_flags 0x8"),
          "Bin/Net.xex");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  void Place(const std::string& description, const std::string& name) {
    auto path = test::BuildXexFixture(description);
    ASSERT_TRUE(path) << path.error().message;
    std::filesystem::copy_file(*path, root_ / name);
  }

  static RuntimeConfig ToolConfig() {
    RuntimeConfig config;
    config.kernel_init = kernel::InitializeKernel;
    config.tool_mode = true;
    return config;
  }

  std::filesystem::path root_;
};

TEST_F(GameFolder, GuestPathsMatchComponentsWithoutCase) {
  Runtime runtime(root_);
  ASSERT_EQ(runtime.Setup(ToolConfig()), kStatusSuccess);
  EXPECT_EQ(runtime.LoadXexImage("GAME:\\bin\\default.XEX"), kStatusSuccess);
  system::object_ref<system::UserModule> module = runtime.kernel_state()->GetExecutableModule();
  ASSERT_TRUE(module);
  EXPECT_EQ(module->name(), "default.XEX");
  EXPECT_EQ(module->xex_module()->base_address(), 0x82000000u);
  EXPECT_EQ(runtime.kernel_state()->title_id(), 0x4D5307E6u);
  EXPECT_EQ(runtime.kernel_state()->title_xdbf().GetStringTableEntry(1, 0x8000), "Sample Title");
}

TEST_F(GameFolder, LoadStatuses) {
  std::ofstream(root_ / "Bin" / "readme.txt") << "not an executable";
  Runtime runtime(root_);
  EXPECT_EQ(runtime.LoadXexImage("game:\\Bin\\Default.xex"), kStatusInvalidState) << "before Setup";
  ASSERT_EQ(runtime.Setup(ToolConfig()), kStatusSuccess);
  EXPECT_EQ(runtime.Setup(ToolConfig()), kStatusInvalidState);
  EXPECT_EQ(runtime.LoadXexImage("game:\\Bin\\Missing.xex"), kStatusFileNotFound);
  EXPECT_EQ(runtime.LoadXexImage("game:\\Bin"), kStatusFileNotFound);
  EXPECT_EQ(runtime.LoadXexImage("game:\\Bin\\readme.txt"), kStatusNotXex2);
  EXPECT_EQ(runtime.LoadXexImage("game:\\Bin\\..\\..\\etc\\passwd"), kStatusInvalidPath);
  EXPECT_EQ(runtime.LoadXexImage("update:\\default.xex"), kStatusFileNotFound) << "not mounted";
  EXPECT_EQ(runtime.LoadXexImage("default.xex"), kStatusInvalidPath) << "no device";
  EXPECT_FALSE(runtime.kernel_state()->GetExecutableModule());
  EXPECT_EQ(runtime.kernel_state()->title_id(), 0u);
  EXPECT_FALSE(runtime.kernel_state()->title_xdbf().is_valid());
}

TEST_F(GameFolder, UserModulesLoadOnce) {
  Runtime runtime(root_);
  ASSERT_EQ(runtime.Setup(ToolConfig()), kStatusSuccess);
  system::KernelState& kernel = *runtime.kernel_state();
  system::object_ref<system::UserModule> net = kernel.LoadUserModule("game:\\bin\\net.xex", false);
  ASSERT_TRUE(net);
  EXPECT_EQ(net->xex_module()->base_address(), 0x98000000u);
  EXPECT_FALSE(net->xex_module()->is_executable());
  EXPECT_EQ(kernel.LoadUserModule("game:/Bin/Net.xex", false).get(), net.get());
  EXPECT_FALSE(kernel.LoadUserModule("game:\\bin\\none.xex", false));
  EXPECT_FALSE(kernel.LoadUserModule("game:\\bin\\net.xex", true)) << "cannot run guest code";
  net.reset();
  EXPECT_TRUE(kernel.LoadUserModule("game:\\bin\\net.xex", false)) << "the kernel keeps its reference";
}

TEST_F(GameFolder, GuestMemoryIsReservedOnlyOutsideToolMode) {
  Runtime tool(root_);
  ASSERT_EQ(tool.Setup(ToolConfig()), kStatusSuccess);
  EXPECT_EQ(tool.memory(), nullptr);

  Runtime title(root_);
  RuntimeConfig config = ToolConfig();
  config.tool_mode = false;
  ASSERT_EQ(title.Setup(config), kStatusSuccess);
  ASSERT_NE(title.memory(), nullptr);
  EXPECT_NE(title.memory()->virtual_membase(), nullptr);
}

TEST_F(GameFolder, KernelStartUpLoadsTheExportTables) {
  Runtime runtime(root_);
  ASSERT_EQ(runtime.Setup(ToolConfig()), kStatusSuccess);
  const runtime::ExportResolver& exports = *runtime.export_resolver();
  struct Row {
    std::string_view module;
    uint16_t ordinal;
    std::string_view name;
    bool is_data;
  };
  for (const Row& row : {Row{"xboxkrnl.exe", 3, "DbgPrint", false},
                         Row{"XBOXKRNL.EXE", 173, "KeTimeStampBundle", true},
                         Row{"xam.xex", 401, "XamInputGetState", false},
                         Row{"xbdm.xex", 5, "DmCloseModuleSections", false}}) {
    const runtime::Export* e = exports.GetExportByOrdinal(row.module, row.ordinal);
    ASSERT_NE(e, nullptr) << row.name;
    EXPECT_EQ(e->name, row.name);
    EXPECT_EQ(e->is_data, row.is_data) << row.name;
  }
  EXPECT_EQ(exports.GetExportByOrdinal("xboxkrnl.exe", 9999), nullptr);
  EXPECT_EQ(exports.GetExportByOrdinal("xboxkrnl.exe.xex", 3), nullptr);
}

// The keys are startup flags: set before Setup they decide which files
// decrypt, and Setup closes them.
TEST_F(GameFolder, DecryptionKeysAreStartupFlags) {
  const char* key = "00112233445566778899AABBCCDDEEFF";
  Place(test::SampleXexDescription(std::string("encryption key ") + key), "Bin/Custom.xex");
  ASSERT_TRUE(cvar::GetFlagByName("xex_devkit_key"));
  if (!cvar::SetFlag("xex_devkit_key", key)) {
    GTEST_SKIP() << "an earlier Setup in this process closed the startup flags (ctest runs each test alone)";
  }
  Runtime runtime(root_);
  ASSERT_EQ(runtime.Setup(ToolConfig()), kStatusSuccess);
  EXPECT_EQ(runtime.LoadXexImage("game:\\bin\\custom.xex"), kStatusSuccess);
  EXPECT_EQ(runtime.LoadXexImage("game:\\bin\\default.xex"), kStatusSuccess) << "retail key kept";
  EXPECT_FALSE(cvar::SetFlagFromCommandLine("xex_retail_key", key));
  EXPECT_EQ(cvar::GetFlagByName("xex_retail_key"), "20B185A59D28FDC340583FBB0896BF91");
  EXPECT_FALSE(cvar::SetFlag("xex_devkit_key", "not a key"));
}

TEST(GuestFileSystem, PathsStayBelowTheirDevice) {
  const std::filesystem::path root = std::filesystem::path(testing::TempDir()) / "guest-fs";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "Media" / "sub");
  std::ofstream(root / "Media" / "Intro.wmv") << "x";
  std::ofstream(root / "Media" / "intro.WMV") << "y";
  system::GuestFileSystem files;
  files.Mount("game", root);
  EXPECT_EQ(files.Resolve("game:\\media\\intro.wmv"), root / "Media" / "Intro.wmv") << "first by name";
  EXPECT_EQ(files.Resolve("game:\\Media\\intro.WMV"), root / "Media" / "intro.WMV") << "exact wins";
  EXPECT_EQ(files.Resolve("Game:/MEDIA//./sub/"), root / "Media" / "sub");
  EXPECT_EQ(files.Resolve("game:\\media\\sub\\..\\intro.wmv"), std::unexpected(kStatusInvalidPath));
  EXPECT_EQ(files.Resolve("game:\\media\\c:intro.wmv"), std::unexpected(kStatusInvalidPath));
  EXPECT_EQ(files.Resolve("game:\\media\\outro.wmv"), std::unexpected(kStatusFileNotFound));
  EXPECT_EQ(files.Resolve("cache:\\x"), std::unexpected(kStatusFileNotFound));
  std::filesystem::remove_all(root);
}

TEST(ExportTable, RowsAndMalformedTables) {
  runtime::ExportResolver exports;
  auto added = exports.AddTable("mine.xex", "# ORDINAL\tNAME\tKIND\r\n1\tOne\tfunction\r\n\n7\tSeven\tvariable\n");
  ASSERT_TRUE(added) << added.error().message;
  EXPECT_EQ(*added, 2u);
  EXPECT_EQ(exports.GetExportByOrdinal("mine.xex", 7)->name, "Seven");
  EXPECT_TRUE(exports.GetExportByOrdinal("mine.xex", 7)->is_data);
  for (std::string_view bad : {"2\tTwo\n3\tThree\tmethod\n", "x\tTwo\tfunction\n", "70000\tBig\tfunction\n",
                               "4\t\tfunction\n", "5\tFive\n"}) {
    EXPECT_FALSE(exports.AddTable("mine.xex", bad)) << bad;
  }
  EXPECT_EQ(exports.GetExportByOrdinal("mine.xex", 2), nullptr) << "a failed table adds nothing";
  EXPECT_EQ(exports.size(), 2u);
}

}  // namespace
}  // namespace zav
