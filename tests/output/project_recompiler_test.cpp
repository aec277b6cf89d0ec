/*
 * Drives complete recompiler runs over a scratch project with an entrypoint named default and,
 * unless a test supplies another manifest, one DLL named net. A run checks the manifest and loads
 * the images, analyses the executables that are not up to date, and only then writes them one
 * after the other. The project files follow, and the dependency file and build stamp exist only
 * after a run whose writes succeeded. Tests that call Run twice do so in the same folder, so that
 * the stamps and files of the first run decide what the second one does. The recorded progress
 * calls and log lines show the order of the steps.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/output/output_stamp.h"
#include "codegen/output/template_registry.h"
#include "output/game_project.h"
#include "zav/error_codes.h"

namespace zav::codegen {
namespace {

using testing_support::GameProject;
using testing_support::kNetDescription;
using testing_support::kTitleDescription;
using testing_support::ScratchDir;
using Names = std::vector<std::string>;

namespace fs = std::filesystem;

bool Has(const Names& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The analysis calls expected between one step call and the next, in this order. Writing is
// reported later as a separate phase.
const Names kAnalysisPhases = {"phase Register", "phase Scan", "phase Discover",
                               "phase GapFill", "phase Merge", "phase Validate"};

TEST_F(GameProject, FirstRunWritesEveryExecutableAndTheProjectFiles) {
  auto result = Run();
  ASSERT_TRUE(result) << result.error().message;
  const ProjectRecompiler& run = last();
  EXPECT_TRUE(run.up_to_date.empty());
  EXPECT_TRUE(run.unchanged.empty());
  EXPECT_TRUE(run.deleted.empty());
  // The lists hold bare file names without a folder, so a name counts as written whichever of the
  // two executables it belongs to.
  for (const char* name : {"game_pch.h", "game_init.cpp", "game_recomp.0.cpp", "sources.cmake",
                           "codegen.partition.json", "module_registry.cpp", "dll_targets.cmake"}) {
    EXPECT_TRUE(Has(run.written, name)) << name;
  }
  // The stamp is on disk, as the loads further down show, but it is not reported among the written
  // files.
  EXPECT_FALSE(Has(run.written, "codegen.stamp"));

  // Progress: both modules, then analysis of each, then writing of each,
  // then the two project files.
  Names expected = {"module default.xex 4D5307E6 12345678 2.0.3377.49 true", "module net.xex 00000000 00000000 0.0.0.0 true",
                    "step default.xex 0"};
  expected.insert(expected.end(), kAnalysisPhases.begin(), kAnalysisPhases.end());
  expected.push_back("step net.xex 1");
  expected.insert(expected.end(), kAnalysisPhases.begin(), kAnalysisPhases.end());
  for (const char* more : {"step default.xex 0", "phase Write", "done", "step net.xex 1", "phase Write", "done",
                           "project module_registry", "project done", "project dll_targets.cmake", "project done"}) {
    expected.push_back(more);
  }
  EXPECT_EQ(progress_.calls, expected);

  // Stamps, the dependency file and the build stamp.
  const auto entry_stamp = OutputStamp::Load(out() / "codegen.stamp");
  const auto net_stamp = OutputStamp::Load(out("net") / "codegen.stamp");
  ASSERT_TRUE(entry_stamp && net_stamp);
  EXPECT_TRUE(std::is_sorted(entry_stamp->outputs.begin(), entry_stamp->outputs.end()));
  EXPECT_TRUE(Has(entry_stamp->outputs, "game_register.cpp"));
  // One fingerprint per line, the entrypoint first and then the DLL, so the file changes when the
  // input of either executable changes.
  EXPECT_EQ(ScratchDir::read(out() / "codegen.build.stamp"),
            entry_stamp->fingerprint + "\n" + net_stamp->fingerprint + "\n");
  const std::string dep = ScratchDir::read(out() / "codegen.d");
  const std::string root = dir_.path().generic_string();
  EXPECT_EQ(dep.rfind(root + "/project/out/default/codegen.build.stamp: \\\n", 0), 0u) << dep;
  // The target takes the first line and each input one more, which makes four. The manifest is an
  // input of both executables and still appears once.
  EXPECT_EQ(std::count(dep.begin(), dep.end(), '\n'), 4) << "three inputs, each once";
  for (const std::string input : {"/game/bin/net.xex", "/game/default.xex", "/project/game_manifest.toml"}) {
    EXPECT_NE(dep.find("  " + root + input), std::string::npos) << input;
  }

  // The entry point registers the DLL; the DLL exports its registration.
  const std::string registry = ScratchDir::read(out() / "module_registry.cpp");
  // The registry spells the guest path with forward slashes, while the manifests and log lines use
  // backslashes.
  EXPECT_NE(registry.find("      \"net.xex\",\n      \"game:/bin/net.xex\",\n      \"game_net\");"), std::string::npos)
      << registry;
  EXPECT_NE(ScratchDir::read(out() / "sources.cmake").find("module_registry.cpp"), std::string::npos);
  EXPECT_NE(ScratchDir::read(out("net") / "game_register.cpp").find("ZaVModule_Register"), std::string::npos);
  // The CMake variable has to reach the file unexpanded, since CMake resolves it when it reads the
  // file.
  EXPECT_NE(ScratchDir::read(out() / "dll_targets.cmake").find("\"${CMAKE_CURRENT_SOURCE_DIR}/out/net/sources.cmake\""),
            std::string::npos);
}

TEST_F(GameProject, UnchangedInputIsUpToDateAndChangedConfigurationRegenerates) {
  ASSERT_TRUE(Run());
  // Backdates the files by an hour, so that a rewrite is visible in the file time even when both
  // runs fall within one tick of the clock.
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const fs::path& file : {out() / "game_recomp.0.cpp", out() / "codegen.stamp", out() / "codegen.d"}) {
    fs::last_write_time(file, old_time);
  }

  auto again = Run();
  ASSERT_TRUE(again) << again.error().message;
  // This list holds executable names, while written and unchanged hold file names.
  EXPECT_EQ(last().up_to_date, (Names{"default", "net"}));
  EXPECT_TRUE(last().written.empty());
  // The project files are rendered again even when no executable is, and are left alone because
  // their text is the same.
  EXPECT_EQ(last().unchanged, (Names{"module_registry.cpp", "dll_targets.cmake"}));
  // Both images are still loaded and reported, but no step or phase follows, so neither analysis
  // nor writing took place.
  EXPECT_EQ(progress_.calls, (Names{"module default.xex 4D5307E6 12345678 2.0.3377.49 true",
                                    "module net.xex 00000000 00000000 0.0.0.0 true", "project module_registry",
                                    "project done", "project dll_targets.cmake", "project done"}));
  EXPECT_EQ(fs::last_write_time(out() / "game_recomp.0.cpp"), old_time);
  EXPECT_EQ(fs::last_write_time(out() / "codegen.stamp"), old_time);
  EXPECT_NE(fs::last_write_time(out() / "codegen.d"), old_time) << "rewritten with the same content";

  // Changes one setting of the manifest. The stamps of the first run are still there, but their
  // fingerprints no longer match.
  WriteManifest("skip_lr = true\n");
  ASSERT_TRUE(Run());
  EXPECT_TRUE(last().up_to_date.empty()) << "the manifest is an input of every executable";
  EXPECT_TRUE(Has(last().written, "game_pch.h"));
  EXPECT_NE(ScratchDir::read(out() / "game_pch.h").find("#define ZAV_CONFIG_SKIP_LR\n"), std::string::npos);
}

TEST_F(GameProject, ForceAndIgnoreStampRegenerate) {
  ASSERT_TRUE(Run());
  // Each turn sets exactly one of the two options: force in the first, ignore_stamp in the second.
  // Either must be enough alone.
  for (const bool force : {true, false}) {
    RecompileOptions options;
    options.force = force;
    options.ignore_stamp = !force;
    ASSERT_TRUE(Run(options));
    EXPECT_TRUE(last().up_to_date.empty());
    // The code is generated again, but identical text is not written over the old file, so it is
    // listed as unchanged.
    EXPECT_TRUE(Has(last().unchanged, "game_recomp.0.cpp"));
  }
}

TEST_F(GameProject, TargetsSelectDllModules) {
  // Gives engine a base of its own, because net sits at 0x98000000 and images that overlap are
  // refused.
  Place(kNetDescription + std::string("base 0x99000000\n"), "game/bin/engine.xex");
  WriteManifest("", std::string(kNetModule) +
                        "[[modules]]\nguest_path = 'game:\\bin\\engine.xex'\nfile_path = \"../game/bin/engine.xex\"\n"
                        "out_directory_path = \"out/engine\"\n");
  RecompileOptions engine_only;
  // The entrypoint is not named here and is processed all the same: the registry below lands in
  // its folder and lists only the selected DLL.
  engine_only.targets = {"engine"};
  ASSERT_TRUE(Run(engine_only));
  EXPECT_FALSE(fs::exists(out("net")));
  EXPECT_TRUE(fs::exists(out("engine") / "game_init.cpp"));
  const std::string registry = ScratchDir::read(out() / "module_registry.cpp");
  EXPECT_NE(registry.find("game_engine"), std::string::npos);
  EXPECT_EQ(registry.find("game_net"), std::string::npos);

  RecompileOptions unknown_targets;
  // The entrypoint's name is refused too, since only DLLs can be chosen. The message keeps the
  // given order of the unknown names and lists the known ones in manifest order.
  unknown_targets.targets = {"nope", "default"};
  auto unknown = Run(unknown_targets);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code, error_code::kInvalidInput);
  EXPECT_EQ(unknown.error().message, "Unknown --target value(s): nope, default. Known DLL targets: net, engine");
}

// Each case puts a faulty manifest in place and expects the run to end before the output folder
// exists. All cases share one scratch project, so a case that wrote something would make the later
// ones fail as well.
TEST_F(GameProject, RefusedRunsWriteNothing) {
  struct Case {
    const char* name;
    std::string manifest;
    int code;
    std::string message;  // its beginning; {root} stands for the scratch folder
  };
  // Adds one DLL to the fixture's usual manifest. Cases that need their own entrypoint or game
  // root start from head instead and have no DLL.
  auto with_module = [](const std::string& module) { return ManifestText("", "[[modules]]\n" + module); };
  const std::string head = "[project]\nname = \"game\"\n";
  const Case cases[] = {
      {"shared output folder",
       with_module("guest_path = 'game:\\bin\\net.xex'\nfile_path = '../game/bin/net.xex'\nout_directory_path = 'out/default'\n"),
       9, "out_directory_path 'out/default' is shared by 'default' and 'net'; each binary needs its own output directory"},
      {"missing DLL",
       with_module("guest_path = 'game:\\bin\\gone.xex'\nfile_path = '../game/bin/gone.xex'\nout_directory_path = 'out/gone'\n"),
       1, "DLL XEX not found: {root}/project/../game/bin/gone.xex"},
      {"DLL outside the game root",
       with_module("guest_path = 'game:\\outside.xex'\nfile_path = 'outside.xex'\nout_directory_path = 'out/outside'\n"),
       9, "DLL 'outside' resolves outside game root '{root}/game': {root}/project/outside.xex"},
      {"overlapping images",
       with_module("guest_path = 'game:\\same.xex'\nfile_path = '../game/same.xex'\nout_directory_path = 'out/same'\n"),
       9, "Module 'default' [82000000, 820"},
      {"missing image", head + "[entrypoint]\nfile_path = 'gone.xex'\n", 1,
       "Entrypoint XEX not found: {root}/project/gone.xex"},
      {"game root is a file",
       head + "game_root = 'game_manifest.toml'\n[entrypoint]\nfile_path = '../game/default.xex'\n", 9,
       "[project].game_root '{root}/project/game_manifest.toml' does not resolve to a directory"},
      {"image outside the game root",
       head + "game_root = '../game/bin'\n[entrypoint]\nfile_path = '../game/default.xex'\n", 9,
       "Entrypoint XEX '{root}/game/default.xex' resolves outside game root '{root}/game/bin'"},
  };
  // A second copy of the entrypoint image has the same base address, so the two ranges overlap.
  // The expected text stops inside the end address, which keeps the image size out of the test.
  Place(kTitleDescription, "game/same.xex");
  // This image exists, but in the project folder next to the game folder, so the game root check
  // refuses it and not the check for a missing file.
  Place(kNetDescription, "project/outside.xex");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.write("project/game_manifest.toml", c.manifest);
    auto result = Run();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, c.code);
    std::string message = c.message;
    // Puts the scratch path in for each {root}; 6 is the length of that mark. The loop ends once
    // no mark is left.
    for (std::size_t at; (at = message.find("{root}")) != std::string::npos;) {
      message.replace(at, 6, dir_.path().string());
    }
    // Compares only as many characters as the case gives, since a message may go on after them.
    EXPECT_EQ(result.error().message.substr(0, message.size()), message);
    EXPECT_FALSE(fs::exists(project() / "out"));
  }
}

TEST_F(GameProject, ImageBelowTheGameRootLoadsThroughItsGuestPath) {
  for (const char* root : {"game_root = '../game'\n", "game_root = ''\n"}) {
    SCOPED_TRACE(root);
    dir_.write("project/game_manifest.toml", std::string("[project]\nname = \"game\"\n") + root +
                                                 "[entrypoint]\nfile_path = '../game/bin/net.xex'\n"
                                                 "out_directory_path = 'out/default'\n");
    log_.clear();
    ASSERT_TRUE(Run());
    // Index 13 is the first character behind the opening quote: a dot for '../game', the closing
    // quote for the other text. The guest path is relative to the game root, so bin appears in it
    // only when the root is the folder above.
    const std::string guest = root[13] == '.' ? "game:\\bin\\net.xex" : "game:\\net.xex";
    EXPECT_NE(log_.text().find("info|Loaded " + guest + ": title 00000000, base 0x98000000"), std::string::npos)
        << log_.text();
  }
  // Without DLLs there is nothing to register or build beside the entrypoint, so neither project
  // file is written.
  EXPECT_FALSE(fs::exists(out() / "module_registry.cpp"));
  EXPECT_FALSE(fs::exists(out() / "dll_targets.cmake"));
  // One executable gives one line: a fingerprint of 32 characters and the newline.
  EXPECT_EQ(ScratchDir::read(out() / "codegen.build.stamp").size(), 33u);
}

TEST_F(GameProject, AnalysisFailureStopsBeforeAnyWrite) {
  // Only the DLL lacks exception data. The entrypoint is analysed before it, yet nothing of it may
  // be on disk, because writing waits until every analysis has succeeded.
  Place(kNetDescription + std::string("pdata none\n"), "game/bin/net.xex");
  auto result = Run();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, error_code::kNoExceptionData);
  EXPECT_EQ(result.error().message, "Exception DataDirectory not found (size=0)");
  EXPECT_TRUE(log_.contains("error|Analysis failed for 'net'"));
  EXPECT_FALSE(fs::exists(project() / "out"));
}

TEST_F(GameProject, WriteFailureKeepsTheExecutablesBeforeIt) {
  Place(kNetDescription + std::string("base 0x99000000\n"), "game/bin/engine.xex");
  Place(kNetDescription + std::string("base 0x9A000000\n"), "game/bin/ui.xex");
  auto module = [](const std::string& name, const std::string& extra) {
    return "[[modules]]\nguest_path = 'game:\\bin\\" + name + ".xex'\nfile_path = \"../game/bin/" + name +
           ".xex\"\nout_directory_path = \"out/" + name + "\"\n" + extra;
  };
  // The modules are written in manifest order after the entrypoint: engine succeeds, ui fails on
  // its project name, and net is never reached. Analysis does not look at that name, so the
  // failure comes only in the write step.
  WriteManifest("", module("engine", "") + module("ui", "project_name = 'not an identifier'\n") + module("net", ""));
  auto result = Run();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, error_code::kInconsistentProject);
  EXPECT_EQ(result.error().message, "Write failed for 'ui'");
  EXPECT_TRUE(fs::exists(out("engine") / "codegen.stamp"));
  EXPECT_TRUE(fs::exists(out() / "codegen.stamp"));
  // The failing executable does not even get its folder, so the project name is refused before any
  // file is made.
  EXPECT_FALSE(fs::exists(out("ui")));
  EXPECT_FALSE(fs::exists(out("net")));
  EXPECT_FALSE(fs::exists(out() / "codegen.d"));
  EXPECT_FALSE(fs::exists(out() / "codegen.build.stamp"));
}

TEST_F(GameProject, DllSettingOfTheConfiguration) {
  // Swaps the usual roles: the setting, and not the position in the manifest, decides which form
  // of registration is generated.
  WriteManifest("is_dll = true\n", std::string(kNetModule) + "is_dll = false\n");
  ASSERT_TRUE(Run());
  EXPECT_NE(ScratchDir::read(out() / "game_register.cpp").find("ZaVModule_Register"), std::string::npos);
  EXPECT_NE(ScratchDir::read(out("net") / "game_register.cpp").find("void game_RegisterFunctions("),
            std::string::npos);
}

TEST_F(GameProject, ValidationFailureStopsUnlessForced) {
  // The function f calls data_word, which lies in a read-only data section and not in code. Such a
  // call target passes analysis but fails validation.
  Place("base 0x98000000\nmodule_flags 0x8\nasm\n  .text\n  .type f, @function\nf:\n  bl data_word\n  blr\n"
        "  .size f, .-f\n  .section .rdata, \"a\"\ndata_word:\n  .long 0\nend\n",
        "game/bin/net.xex");
  RecompileOptions ignore;
  // Ignoring the stamp only makes the run regenerate. It does not turn validation errors into
  // warnings, as force does below.
  ignore.ignore_stamp = true;
  auto refused = Run(ignore);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, error_code::kInconsistentProject);
  EXPECT_EQ(refused.error().message.rfind("Validation failed: ", 0), 0u) << refused.error().message;
  EXPECT_FALSE(fs::exists(project() / "out"));

  RecompileOptions force;
  force.force = true;
  auto forced = Run(force);
  ASSERT_TRUE(forced) << forced.error().message;
  // The forced run reports the same text that the refused run returned as its error, now as a
  // warning, and goes on to write.
  EXPECT_TRUE(log_.contains("warning|Analysis errors for 'net' (continuing due to --force): " + refused.error().message));
  EXPECT_TRUE(fs::exists(out("net") / "game_recomp.0.cpp"));
}

TEST_F(GameProject, RunLogsUnderItsOwnName) {
  // The pattern puts the logger name, the calling function and the text on each line, so the test
  // also fails if a message is logged from some other function than Run.
  testing_support::LogCapture named("%n|%!|%v");
  ASSERT_TRUE(Run());
  const std::string run = "codegen|zav::codegen::ProjectRecompiler::Run|";
  for (const char* line : {"Recompiling 'game' (entrypoint + 1 DLL)", "Loaded DLL module 'net' at base 0x98000000",
                           "Analyzing 'net'...", "Writing output for 'net'...", "Project recompiler complete"}) {
    EXPECT_TRUE(named.contains(run + line)) << line << "\n" << named.text();
  }
}

TEST_F(GameProject, FileSystemFailuresReachTheCallerAsExceptions) {
  // The file blocks the path of the entrypoint's output folder, so the folder cannot be created.
  // The exception must name that path, and the file must keep its content.
  dir_.write("project/out/default", "a file where the output folder belongs");
  try {
    (void)Run();
    ADD_FAILURE() << "no exception";
  } catch (const fs::filesystem_error& e) {
    EXPECT_EQ(e.path1().filename(), "default");
  }
  EXPECT_EQ(ScratchDir::read(out()), "a file where the output folder belongs");
}

TEST_F(GameProject, TemplateFailuresReachTheCallerAsTemplateErrors) {
  // The override parses without error and is therefore accepted when it is loaded. It fails only
  // when rendered, as the data has no such member, and by then no game_init.h may have been
  // written.
  dir_.write("project/templates/codegen/init_h.inja", "{{ missing_member }}");
  WriteManifest("template_dir = 'templates'\n");
  EXPECT_THROW((void)Run(), TemplateError);
  EXPECT_FALSE(fs::exists(out() / "game_init.h"));
}

}  // namespace
}  // namespace zav::codegen
