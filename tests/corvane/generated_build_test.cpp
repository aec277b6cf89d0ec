// What the subcommands generate builds: the instruction tests of
// `recompile-tests` compile against Catch2 and pass, a project that `init`
// made in folders with spaces configures against the SDK package installed
// from this build and runs codegen in its build, and a project made from an
// executable with two imports builds with the README's two commands against
// the build's own package and runs.
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "command_fixture.h"
#include "support/build_lists.h"
#include "support/xex_fixture.h"

namespace corvane::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs a tool (in `cwd` when given); the log collects every command and what
// it printed.
class GeneratedBuild : public CommandTest {
 protected:
  // Returns true only for exit status 0, so calls can be chained with && and stop at the first
  // tool that fails. `output` redirects the tool's standard output inside the line that RunShell
  // captures, so that text goes to the file and the log keeps just the command and its error
  // output. A relative `output` would be resolved after the `cd`, that is, below `cwd`.
  bool Tool(const std::string& program, std::vector<std::string> args, const fs::path& output = {},
            const fs::path& cwd = {}) {
    std::string line = CommandLine(program, args);
    // CommandLine without arguments serves as a quoting helper here: a path such as "out
    // dir/x.map" stays one shell word.
    if (!output.empty()) line += " > " + CommandLine(output.string(), {});
    if (!cwd.empty()) line = CommandLine("cd", {cwd.string()}) + " && " + line;
    const ProcessResult r = RunShell(line);
    log_ += "$ " + line + "\n" + r.out + r.err;
    return r.status == 0;
  }
  // Grows over all Tool calls of one test. Every entry starts with "$ ", which lets a test cut out
  // the output of the last command.
  std::string log_;
};

// Takes the assembly cases through the whole chain: raw images and symbol maps, `recompile-tests`,
// compilation of the generated C++, linking with the Catch2 main object and a run of the result.
TEST_F(GeneratedBuild, RecompiledInstructionTestsCompileAndPass) {
  if (std::string(RT_ASSEMBLER).empty() || std::string(RT_CLANGXX).empty()) {
    GTEST_SKIP() << "needs powerpc-linux-gnu binutils and clang++ (scripts/setup)";
  }
  const fs::path bin = dir() / "bin";
  const fs::path out = dir() / "out dir";
  fs::create_directories(bin);
  for (const fs::directory_entry& entry : fs::directory_iterator(RT_CASES_DIR)) {
    if (entry.path().extension() != ".s") continue;
    const std::string stem = entry.path().stem().string();
    const fs::path object = dir() / (stem + ".o");
    const fs::path elf = dir() / (stem + ".elf");
    // Produces the pair that `recompile-tests` reads for a case: `stem.bin` with the raw .text
    // bytes and `stem.map` with the symbol list. A raw binary holds no addresses, so nm has to
    // read the linked ELF file, where .text starts at 0x82010000. The && chain stops at the first
    // failing tool, which makes its output the end of the log.
    ASSERT_TRUE(Tool(RT_ASSEMBLER, {"-a32", "-mbig", "-many", "-mregnames", "-o", object.string(), entry.path().string()}) &&
                Tool(RT_LINKER, {"-Ttext=0x82010000", "-e", "0x82010000", "-o", elf.string(),
                                 object.string()}) &&
                Tool(RT_OBJCOPY, {"-O", "binary", "-j", ".text", elf.string(),
                                  (bin / (stem + ".bin")).string()}) &&
                Tool(RT_NM, {elf.string()}, bin / (stem + ".map")))
        << log_;
  }

  const ProcessResult generated = Run({"recompile-tests", "--bin-dir", bin.string(), "--asm-dir",
                                       RT_CASES_DIR, "--output", out.string()});
  ASSERT_EQ(generated.status, 0) << generated.err;
  const std::string cases = Read(out / "ppc_test_cases.cpp");
  EXPECT_THAT(cases, HasSubstr("TEST_CASE(\"bc.test_taken\", \"[ppc][misc][instr_bc]\")"));
  // The number in the function name is the link address given with -Ttext above; changing one
  // means changing the other.
  EXPECT_THAT(Read(out / "ppc_test_decls.h"), HasSubstr("DECLARE_ZAV_FUNC(instr_bl_82010000);\n"));

  std::vector<std::string> objects = {RT_CATCH_MAIN};
  for (const std::string name : {"ppc_test_functions", "ppc_test_cases"}) {
    // The flags arrive as one list in a macro and must be split first, because CommandLine quotes
    // each element as a single word and the compiler would otherwise see one long argument.
    std::vector<std::string> args = zav::test::SplitBuildList(RT_COMPILE_FLAGS);
    const fs::path object = dir() / (name + ".o");
    args.insert(args.end(), {"-I" + out.string(), "-c", (out / (name + ".cpp")).string(), "-o",
                             object.string()});
    ASSERT_TRUE(Tool(RT_CLANGXX, args)) << log_;
    objects.push_back(object.string());
  }
  const fs::path program = dir() / "ppc_tests";
  // The objects go before the link items: a linker that searches archives in order takes a member
  // only for symbols that are already undefined at that point.
  std::vector<std::string> link = {"-o", program.string()};
  link.insert(link.end(), objects.begin(), objects.end());
  for (const std::string& item : zav::test::SplitBuildList(RT_LINK_ITEMS)) link.push_back(item);
  ASSERT_TRUE(Tool(RT_HOST_LINKER, link)) << log_;

  const ProcessResult run = RunShell(CommandLine(program.string(), {}));
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_THAT(run.out, HasSubstr("All tests passed"));
  // Catch2 puts the number of test cases in its summary, so this text has to change when a case is
  // added or removed. It also catches cases that silently vanish from the generated file, which
  // "All tests passed" alone would not show.
  EXPECT_THAT(run.out, HasSubstr("in 9 test cases"));
}

// Puts spaces in the project folder, the game folder, the file name and the SDK prefix, so a path
// left unquoted in any step from `init` to the Ninja build breaks into several words.
TEST_F(GeneratedBuild, InitProjectInFoldersWithSpacesRunsCodegenInItsBuild) {
  if (RunShell("ninja --version").status != 0) GTEST_SKIP() << "needs ninja";
  const fs::path sample = fs::path(TEST_SOURCE_DIR) / "examples/sample";
  auto xex = zav::test::BuildXexFixture(Read(sample / "default.xexdesc"), sample);
  ASSERT_TRUE(xex) << xex.error().message;
  const fs::path project = dir() / "my game";
  fs::create_directories(project / "game files");
  fs::copy_file(*xex, project / "game files/Sample Title.xex");

  // Started in the project folder, so the relative --xex-path is resolved there and the project
  // files land there, where the configure step below looks for them.
  const ProcessResult init = Run({"init", "--project-name", "Space Game", "--xex-path",
                                  "game files/Sample Title.xex"},
                                 project);
  ASSERT_EQ(init.status, 0) << init.err;
  // The SDK as `cmake --install` lays it out, below a folder with a space.
  const fs::path sdk = dir() / "sdk prefix";
  ASSERT_TRUE(Tool(RT_CMAKE, {"--install", RT_SDK_PREFIX, "--prefix", sdk.string()})) << log_;
  const fs::path build = project / "build";
  // Kept in a variable because the same configuration runs twice: before any generated source list
  // exists, and again after codegen wrote one.
  const std::vector<std::string> configure = {"-S", project.string(), "-B", build.string(), "-G",
                                              "Ninja", "-DCMAKE_PREFIX_PATH=" + sdk.string()};
  ASSERT_TRUE(Tool(RT_CMAKE, configure)) << log_;
  // Proves that the installed copy was found and not the build tree. The version is spelled out,
  // so it must follow the SDK's version.
  EXPECT_THAT(log_, HasSubstr("Found Corvane SDK 0.10.0 at " + (sdk / "lib/cmake/corvane").string()));
  ASSERT_TRUE(Tool(RT_CMAKE, {"--build", build.string(), "--target", "space_game_codegen"})) << log_;
  // The last folder is the executable's file name in lower case without its extension: "Sample
  // Title.xex" gives "sample title".
  const fs::path out = project / "generated/sample title";
  EXPECT_TRUE(fs::exists(out / "sources.cmake")) << log_;
  EXPECT_TRUE(fs::exists(out / "codegen.build.stamp")) << log_;

  // Configured again, the glue includes the generated source list, which
  // the codegen step now also produces; once it ran for the new outputs, the
  // stamp keeps the step idle.
  ASSERT_TRUE(Tool(RT_CMAKE, configure)) << log_;
  EXPECT_THAT(Read(build / "build.ninja"), HasSubstr("space_game_recomp"));
  // The first round may still run the codegen step for its new outputs; the second has to find
  // everything up to date.
  for (int build_run = 0; build_run < 2; ++build_run) {
    ASSERT_TRUE(Tool(RT_CMAKE, {"--build", build.string(), "--target", "space_game_codegen"})) << log_;
  }
  // The last "$ " marks the entry of the second build, so a "no work to do" printed by an earlier
  // command cannot satisfy this check.
  EXPECT_THAT(log_.substr(log_.rfind("$ ")), HasSubstr("ninja: no work to do.")) << log_;
}

// Calls one import twice and another once; an import that returns 100 or
// more leads to an instruction the translation leaves out (sc at
// 0x8201002C). Returns 7 plus what the imports returned.
constexpr const char* kTwoImports = R"(title_id 0x5A560002
asm
	.text
	.type _start, @function
_start:
	mflr r12
	stw r12, -8(r1)
	stwu r1, -32(r1)
	bl XamInputGetState
	mr r31, r3
	bl XamInputGetState
	add r31, r31, r3
	bl KeQueryPerformanceFrequency
	add r31, r31, r3
	cmplwi cr0, r31, 100
	blt cr0, 1f
	sc
1:	addi r3, r31, 7
	addi r1, r1, 32
	lwz r12, -8(r1)
	mtlr r12
	blr
	.size _start, .-_start
end
import xam.xex
  function 401 XamInputGetState
end
import xboxkrnl.exe
  function 131 KeQueryPerformanceFrequency
end
)";

// The project's own KeQueryPerformanceFrequency, in the README's form: the
// size of the icon that the build embedded.
constexpr const char* kOverride = R"(
#include <zav/metadata.h>

extern "C" void __imp__KeQueryPerformanceFrequency(PPCContext& ctx, uint8_t* base) {
  const zav::metadata::EmbeddedFile* icon = zav::metadata::FindEmbeddedFile("icons/title.png");
  ctx.r3.u64 = icon != nullptr ? icon->size : 0;
}
)";

// Moves on by one character after a match, so overlapping matches count too: "aa" occurs twice in
// "aaa". An empty part matches at each position and gives size() + 1.
size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Builds and runs one project twice. First both imports are the runtime's defaults, then the
// project defines one of them itself; the guest's exit status and the warnings show which
// definitions were linked.
TEST_F(GeneratedBuild, InitProjectWithTwoImportsBuildsAndRunsWithDefaultAndOwnImports) {
  if (std::string(RT_CLANGXX).empty() || RunShell("ninja --version").status != 0) {
    GTEST_SKIP() << "needs clang++ and ninja (scripts/setup)";
  }
  auto xex = zav::test::BuildXexFixture(kTwoImports, fs::path(TEST_DATA_DIR));
  ASSERT_TRUE(xex) << xex.error().message;
  const fs::path project = dir() / "two imports";
  fs::create_directories(project / "game");
  fs::copy_file(*xex, project / "game/default.xex");
  // The content is no real image, as only its length matters: 200 bytes become the return value of
  // the project's own import later, which is above the guest program's limit of 100.
  Write("two imports/metadata/icons/title.png", std::string(200, 'i'));
  const ProcessResult init = Run({"init", "--project-name", "Two Imports", "--xex-path", "game/default.xex"}, project);
  ASSERT_EQ(init.status, 0) << init.err;
  const ProcessResult codegen = Run({"codegen"}, project);
  ASSERT_EQ(codegen.status, 0) << codegen.err;
  // GPU plug-ins mean nothing to a headless runtime.
  const std::string cmakelists = Read(project / "CMakeLists.txt");
  // Checked before the replacement, because a regex that matches nothing returns the text
  // unchanged and the missing GPU_PLUGINS warning would then be hard to explain.
  ASSERT_THAT(cmakelists, HasSubstr("corvane_setup_target(two_imports)"));
  Write("two imports/CMakeLists.txt",
        std::regex_replace(cmakelists, std::regex("corvane_setup_target\\(two_imports\\)"),
                           "corvane_setup_target(two_imports GPU_PLUGINS vulkan)"));

  // The README's two commands, with this build as the SDK.
  const auto build = [&] {
    // Both commands run in the project folder, since CMake looks for the presets file in the
    // current folder when no source folder is given. A failed configuration skips the build.
    return Tool(RT_CMAKE,
                {"--preset", "linux-amd64-release", "--no-warn-unused-cli",
                 "-DCMAKE_CXX_COMPILER=" + std::string(RT_CLANGXX), "-DCMAKE_PREFIX_PATH=" + std::string(RT_SDK_PREFIX)},
                {}, project) &&
           Tool(RT_CMAKE, {"--build", "--preset", "linux-amd64-release"}, {}, project);
  };
  ASSERT_TRUE(build()) << log_;
  EXPECT_THAT(log_, HasSubstr("corvane_configure_target(two_imports): ignoring GPU_PLUGINS vulkan - this runtime "
                              "runs headless (no window, no graphics, no audio)"));
  const std::string program = CommandLine((project / "out/build/linux-amd64-release/two_imports").string(), {});

  const ProcessResult defaults = RunShell(program);
  // The default imports return 0, so r31 is 0 + 0 + 0, the branch for values below 100 is taken
  // and the program returns 0 + 7 = 7.
  EXPECT_EQ(defaults.status, 7) << defaults.err;
  // The guest calls this import twice, yet the warning must appear once.
  EXPECT_EQ(Count(defaults.err, "[W] unimplemented import xam.xex!XamInputGetState (ordinal 401)\n"), 1u)
      << defaults.err;
  EXPECT_EQ(Count(defaults.err, "[W] unimplemented import xboxkrnl.exe!KeQueryPerformanceFrequency (ordinal 131)\n"),
            1u)
      << defaults.err;

  // The stream is a temporary and closes at the end of this statement, so the appended code is on
  // disk before the next build reads it.
  std::ofstream(project / "src/main.cpp", std::ios::app) << kOverride;
  ASSERT_TRUE(build()) << log_;
  const ProcessResult own = RunShell(program);
  // Now r31 is 0 + 0 + 200. That is not below 100, so the guest falls through to `sc`, and the run
  // ends with status 1 instead of returning 207.
  EXPECT_EQ(own.status, 1) << own.err;
  EXPECT_THAT(own.err, HasSubstr("Guest code stopped: Unimplemented PPC instruction: sc"));
  EXPECT_THAT(own.err, HasSubstr("unimplemented import xam.xex!XamInputGetState"));
  EXPECT_THAT(own.err, Not(HasSubstr("KeQueryPerformanceFrequency")));
}

TEST_F(GeneratedBuild, AnImageWithoutItsAssemblySourceKeepsItsFunctions) {
  // The explicit length is needed because the third byte is zero: as a plain C string this would
  // end after two bytes.
  Write("bin/solo.bin", std::string("\x4E\x80\x00\x20", 4));  // blr
  // The same form as nm's output above: address, symbol type, name.
  Write("bin/solo.map", "82010000 T test_solo\n");
  Write("asm/other.s", "");
  const ProcessResult r =
      Run({"recompile-tests", "--bin-dir", "bin", "--asm-dir", "asm", "--output", "out",
           "--log-file", "tests.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The path shows up as it was passed, relative to the scratch folder, because Run changes into
  // that folder first.
  EXPECT_THAT(r.err, HasSubstr("Unable to open assembly file: asm/solo.s"));
  EXPECT_THAT(Read(dir() / "tests.log"),
              HasSubstr(" corvane::cli::(anonymous namespace)::ParseTestSpecs] Unable to open "
                        "assembly file: asm/solo.s"));
  // The function is named after the image and the address, not after the map's symbol `test_solo`.
  EXPECT_THAT(Read(dir() / "out/ppc_test_functions.cpp"),
              HasSubstr("DEFINE_ZAV_FUNC(solo_82010000)"));
  EXPECT_THAT(Read(dir() / "out/ppc_test_cases.cpp"), Not(HasSubstr("TEST_CASE(")));
}

// Each row makes one path unusable and leaves the others valid, so the message can be tied to that
// path.
TEST_F(GeneratedBuild, RecompileTestsFailsWhenItCannotReadOrWrite) {
  Write("asm/a.s", "");
  Write("bin/a.bin", "");
  // A regular file, so no folder of this name can be created when it is given as --output.
  Write("plain", "");
  Write("blocked/ppc_config.h/inside", "");  // a folder where a file goes
  const std::string bin = (dir() / "bin").string();
  const std::string asm_dir = (dir() / "asm").string();
  // Texts that end in ": " stop before the detail that follows, which the substring check leaves
  // open.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--bin-dir", "missing", "--asm-dir", asm_dir, "--output", "out"},
       "Cannot read bin folder missing: "},
      {{"--bin-dir", bin, "--asm-dir", "missing", "--output", "out"},
       "Cannot read asm folder missing"},
      {{"--bin-dir", bin, "--asm-dir", asm_dir, "--output", "plain"},
       "Cannot create output folder plain: "},
      {{"--bin-dir", bin, "--asm-dir", asm_dir, "--output", "blocked"},
       "Failed to write blocked/ppc_config.h"},
  };
  for (const auto& [extra, message] : cases) {
    std::vector<std::string> args = {"recompile-tests"};
    args.insert(args.end(), extra.begin(), extra.end());
    const ProcessResult r = Run(args);
    EXPECT_EQ(r.status, 1) << message;
    EXPECT_THAT(r.err, HasSubstr("Failed: " + message)) << r.err;
  }

  // Nothing to recompile still writes the four files.
  const ProcessResult empty =
      Run({"recompile-tests", "--bin-dir", bin, "--asm-dir", asm_dir, "--output", "out", "-v",
           "--log-file", "tests.log"});
  // The image is empty and has no map beside it, which counts as success with nothing generated
  // rather than as an error.
  EXPECT_EQ(empty.status, 0) << empty.err;
  EXPECT_THAT(empty.err, HasSubstr("Generated 0 test cases"));
  EXPECT_THAT(Read(dir() / "tests.log"),
              HasSubstr(" corvane::cli::(anonymous namespace)::RecompileTests] Processing binary "
                        "file: a"));
  for (const char* file :
       {"ppc_config.h", "ppc_test_decls.h", "ppc_test_functions.cpp", "ppc_test_cases.cpp"}) {
    EXPECT_TRUE(fs::exists(dir() / "out" / file)) << file;
  }
}

}  // namespace
}  // namespace corvane::testing
