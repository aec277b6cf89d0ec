// The steps of a generated project's program: its command line, the
// project's manifest and the executable's image in guest memory.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/app_command_line.h"
#include "app/guest_image.h"
#include "app/project_manifest.h"
#include "support/xex_fixture.h"
#include "zav/byte_order.h"
#include "zav/cvar.h"
#include "zav/system/function_table.h"

namespace zav::app {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

TEST(AppCommandLine, TakesTheGameFolderAndTheRuntimeFlags) {
  // The parse writes to the process-wide flag registry, so the level found here is put back at the
  // end; later tests in the same process would otherwise run with "debug".
  const std::string level = cvar::GetFlagByName("log_level").value();
  std::vector<char*> argv;
  std::vector<std::string> words = {"game", "my folder", "--log_level", "debug"};
  // The pointers go into the strings' own buffers, so they are taken only once the vector is
  // complete. If it grew afterwards, short strings would move and leave argv dangling.
  for (std::string& word : words) argv.push_back(word.data());
  const AppCommandLine parsed =
      ParseAppCommandLine(ui::WindowedAppContext(static_cast<int>(argv.size()), argv.data(), "game", ""));
  EXPECT_FALSE(parsed.exit_status);
  EXPECT_EQ(parsed.game_folder, "my folder");
  EXPECT_EQ(cvar::GetFlagByName("log_level"), "debug");
  ASSERT_TRUE(cvar::SetFlag("log_level", level));

  // Both words end the program before any game is run: a request for help with status 0, an
  // unknown option with 109. Outside such cases exit_status stays empty, as checked above.
  for (const auto& [word, status] : {std::pair{"--help", 0}, {"--no_such_flag", 109}}) {
    std::vector<std::string> line = {"game", word};
    std::vector<char*> args = {line[0].data(), line[1].data()};
    // Both streams are captured, because the test does not fix which one gets the text; it is
    // shown only when the status is wrong.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const AppCommandLine ended = ParseAppCommandLine(ui::WindowedAppContext(2, args.data(), "game", ""));
    const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_EQ(ended.exit_status, status) << word << "\n" << out;
  }
}

// One manifest text and what reading it must give. An empty game_root turns the row into an error
// case, and executable then holds a piece of the message.
struct ManifestCase {
  std::string text;
  std::string game_root;   // below the manifest's folder; empty: an error
  std::string executable;  // or the error's part
};

TEST(ProjectManifest, GivesTheGameFolderAndTheExecutableBelowIt) {
  const fs::path folder = fs::path(::testing::TempDir()) / "app-manifest";
  fs::create_directories(folder);
  // Only the manifest's folder is created, none of the game folders or executables, so the paths
  // must be worked out from the text alone. In the first row file_path starts at the manifest's
  // folder and loses the root: "game files/Bin/A.xex" becomes "Bin/A.xex". The second row has no
  // game_root and still yields "game".
  const std::vector<ManifestCase> cases = {
      {"[project]\nname = \"x\"\ngame_root = \"game files\"\n[entrypoint]\nfile_path = \"game files/Bin/A.xex\"\n",
       "game files", "Bin/A.xex"},
      {"[project]\nname = \"x\"\n[entrypoint]\nfile_path = \"game/default.xex\"\n", "game", "default.xex"},
      {"[project]\ngame_root = \"game\"\n[entrypoint]\nfile_path = \"other/default.xex\"\n", "",
       "is not below the game root"},
      {"[project]\ngame_root = \"game\"\n", "", "names no [entrypoint].file_path"},
      {"[project\n", "", "Cannot read the manifest"},
  };
  for (const ManifestCase& c : cases) {
    // Every row overwrites the same file. The temporary stream closes at the end of this
    // statement, so the reader finds the whole text on disk.
    std::ofstream(folder / "x_manifest.toml") << c.text;
    const Expected<ProjectDefaults> defaults = ReadProjectDefaults(folder / "x_manifest.toml");
    if (c.game_root.empty()) {
      ASSERT_FALSE(defaults) << c.text;
      EXPECT_THAT(defaults.error().message, HasSubstr(c.executable));
      continue;
    }
    ASSERT_TRUE(defaults) << defaults.error().message;
    // Paths compare by their text, so the expected one has to be normalized just as the result is.
    EXPECT_EQ(defaults->game_root, (folder / c.game_root).lexically_normal());
    EXPECT_EQ(defaults->executable, c.executable);
  }
  EXPECT_FALSE(ReadProjectDefaults(folder / "missing_manifest.toml"));
  // The host's relative path gets the "game:" device in front, and its slashes become backslashes.
  EXPECT_EQ(GameGuestPath("Bin/A.xex"), "game:\\Bin\\A.xex");
}

// These two are never called; their addresses alone tell which function a table entry holds.
void GuestA(PPCContext&, uint8_t*) {}
void GuestB(PPCContext&, uint8_t*) {}

TEST(GuestImage, MapsTheImageItsDispatchTableAndTheImportSlots) {
  // The guest code is two instructions long: the call at offset 0 and the return at offset 4. The
  // import adds a thunk address and a slot, both used below.
  auto path = test::BuildXexFixture(R"(asm
	.text
	.type _start, @function
_start:
	bl DbgPrint
	blr
	.size _start, .-_start
end
import xboxkrnl.exe
  function 3 DbgPrint
end
)");
  ASSERT_TRUE(path) << path.error().message;
  auto xex = runtime::XexModule::LoadFile(*path, "default.xex");
  ASSERT_TRUE(xex) << xex.error().message;
  const runtime::XexModule& module = **xex;
  const runtime::XexImport& dbg_print = module.import_libraries().at(0).imports.at(0);
  const runtime::BinarySection* text = module.FindSectionByName(".text");
  ASSERT_NE(text, nullptr);

  // One row for the code's own function, one for the import's thunk; the null row ends the table.
  PPCFuncMapping mappings[] = {{text->address, GuestA}, {dbg_print.thunk_address, GuestB}, {0, nullptr}};
  PPCImageInfo image{};
  image.code_base = text->address;
  image.code_size = text->size;
  image.image_base = module.base_address();
  // The size is wrong on purpose: a program whose image differs from the loaded module must be
  // refused with an error.
  image.image_size = module.image_size() + 0x10000;
  image.func_mappings = mappings;

  memory::Memory memory;
  ASSERT_TRUE(memory.Initialize());
  const Expected<void> other = MapExecutable(memory, module, image);
  ASSERT_FALSE(other);
  EXPECT_THAT(other.error().message, HasSubstr("is not the executable this program was recompiled from"));

  image.image_size = module.image_size();
  ASSERT_TRUE(MapExecutable(memory, module, image)) << "mapped";
  uint8_t* base = memory.virtual_membase();
  // Guest addresses are offsets from the membase, while the module's bytes start at its base
  // address, which is therefore subtracted.
  EXPECT_EQ(std::memcmp(base + text->address, module.image().data() + (text->address - module.base_address()),
                        text->size),
            0);
  // The slot holds the thunk's guest address in big-endian order, so guest code that calls through
  // it arrives at an address the dispatch table knows.
  EXPECT_EQ(LoadBigEndian<uint32_t>(base + dbg_print.slot_address), dbg_print.thunk_address);
  const auto slot = [&](uint32_t guest) {
    PPCFunc* host = nullptr;
    // The dispatch table starts right behind the image. Each 4-byte instruction has one 8-byte
    // host pointer, hence the factor 2: code_base + 4 is found at byte 8.
    std::memcpy(&host, base + image.image_base + image.image_size + (guest - image.code_base) * 2, sizeof(host));
    return host;
  };
  EXPECT_EQ(slot(text->address), &GuestA);
  EXPECT_EQ(slot(dbg_print.thunk_address), &GuestB);
  // The return instruction starts no function, so its entry is null.
  EXPECT_EQ(slot(text->address + 4), nullptr);
  // Mapping also fills the process-wide function table that indirect calls use.
  EXPECT_EQ(runtime::ResolveIndirectFunction(dbg_print.thunk_address), &GuestB);
}

}  // namespace
}  // namespace zav::app
