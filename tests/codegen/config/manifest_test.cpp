/*
 * Checks how a TOML manifest becomes a ManifestConfig, from the text on disk to the loaded fields
 * or the logged error. The tests write their text into a scratch folder, load it by path and
 * compare both the result and the captured log. The log accumulates, so it is cleared between
 * loads to keep a check from seeing an earlier one. The last test needs no file and passes paths
 * straight to NormalizeModuleGuestPath.
 */
#include <string>

#include <gtest/gtest.h>

#include "codegen/config/manifest.h"
#include "codegen/config/config_test_support.h"

namespace zav::codegen {
namespace {

using testing_support::LogCapture;
using testing_support::ScratchDir;

// Starts with its own table header and ends in a newline, so it can follow finished [project] keys
// and take further tables after it.
constexpr const char* kEntrypoint = "[entrypoint]\nfile_path = 'default.xex'\nout_directory_path = 'out'\n";

class ManifestLoading : public ::testing::Test {
 protected:
  std::filesystem::path Write(const std::string& text) { return dir.write("game_manifest.toml", text); }

  ScratchDir dir{"manifest"};
  LogCapture log;
};

TEST_F(ManifestLoading, LoadsProjectEntryPointAndModules) {
  dir.write("common.toml", "skip_lr = true\n");
  // The TOML strings are in single quotes, where a backslash is an ordinary character, so the
  // module path reaches the loader as game:\Tovin\Assets\Net.XEX. Neither table sets
  // out_directory_path, which shows that the load succeeds without it.
  const auto path = Write(std::string("[project]\nname = 'Tovin'\nsdk_version = '0.9.1'\ngame_root = 'game'\n") +
                          "[entrypoint]\nincludes = ['common.toml']\nfile_path = 'default.xex'\n"
                          "[[modules]]\nguest_path = 'game:\\Tovin\\Assets\\Net.XEX'\nfile_path = 'net.xex'\n"
                          "project_name = 'net'\n");
  const std::optional<ManifestConfig> manifest = ManifestConfig::Load(path);
  ASSERT_TRUE(manifest) << log.text();
  EXPECT_EQ(manifest->name, "Tovin");
  EXPECT_EQ(manifest->sdk_version, "0.9.1");
  EXPECT_EQ(manifest->game_root, "game");
  EXPECT_EQ(manifest->manifest_path, path);
  EXPECT_EQ(manifest->manifest_dir, dir.path());
  EXPECT_EQ(manifest->entrypoint.guest_path, "");
  // The entry point sets no project_name, so it takes [project].name; the module below keeps its
  // own.
  EXPECT_EQ(manifest->entrypoint.config.project_name, "Tovin");
  EXPECT_TRUE(manifest->entrypoint.config.skip_lr) << "includes resolve against the manifest's folder";
  EXPECT_EQ(manifest->entrypoint.config.loaded_files,
            std::vector<std::string>{(dir.path() / "common.toml").string()});
  ASSERT_EQ(manifest->modules.size(), 1u);
  // Case and slashes are normalised, but the tovin/assets/ part stays because the path begins with
  // game:/ and not with the project name.
  EXPECT_EQ(manifest->modules[0].guest_path, "game:/tovin/assets/net.xex");
  EXPECT_EQ(manifest->modules[0].config.project_name, "net");
  EXPECT_FALSE(manifest->modules[0].config.skip_lr) << "each module starts from the defaults";
  EXPECT_TRUE(IsManifestFile(path));
}

TEST_F(ManifestLoading, RefusedManifestsLogOneErrorInTheCoreCategory) {
  struct Case {
    std::string text;
    std::string message;  // {} stands for the manifest path
  };
  const std::string ok_project = "[project]\nname = 'game'\n";
  // Module numbers count from zero, so the second entry is #1. The modules = [1] line comes before
  // [project], since after a header it would belong to that table. In the last case
  // GAME\assets\net.xex loses the project prefix game/assets/ and becomes net.xex, which collides
  // with the first entry's Net.xex.
  const Case cases[] = {
      {"[project\n", ""},  // parse errors are checked below
      {"project = 'game'\n", "Manifest missing [project] section: {}"},
      {"[project]\nname = 5\n", "Manifest missing [project].name: {}"},
      {"[project]\nname = ''\n", "Manifest missing [project].name: {}"},
      {"[project]\nname = '2game'\n",
       "Manifest [project].name '2game' is not a valid identifier (letters, digits, underscore; must not start with "
       "a digit): {}"},
      {"[project]\nname = 'my-game'\n",
       "Manifest [project].name 'my-game' is not a valid identifier (letters, digits, underscore; must not start "
       "with a digit): {}"},
      {"[project]\nname = 'g\xC3\xA4me'\n",
       "Manifest [project].name 'g\xC3\xA4me' is not a valid identifier (letters, digits, underscore; must not "
       "start with a digit): {}"},
      {"[project]\nname = '\xC3\xA4game'\n",
       "Manifest [project].name '\xC3\xA4game' is not a valid identifier (letters, digits, underscore; must not "
       "start with a digit): {}"},
      {ok_project, "Manifest missing [entrypoint] section: {}"},
      {ok_project + "entrypoint = 1\n", "Manifest missing [entrypoint] section: {}"},
      {"modules = [1]\n" + ok_project + kEntrypoint, "Manifest [[modules]] entry #0 is not a table"},
      {ok_project + kEntrypoint + "[[modules]]\nfile_path = 'a.xex'\nout_directory_path = 'o'\nguest_path = 'a.xex'\n[[modules]]\n"
                                  "file_path = 'b.xex'\nout_directory_path = 'o'\nguest_path = 5\n",
       "Manifest [[modules]] entry #1 missing guest_path"},
      {ok_project + kEntrypoint + "[[modules]]\nfile_path = 'a.xex'\nout_directory_path = 'o'\nguest_path = 'Game:\\Media\\A.xex'\n"
                                  "[[modules]]\nfile_path = 'b.xex'\nout_directory_path = 'o'\nguest_path = 'game:/media/a.XEX'\n",
       "Manifest [[modules]] duplicate guest_path 'game:/media/a.xex' (entry #1)"},
      {ok_project + kEntrypoint + "[[modules]]\nfile_path = 'a.xex'\nout_directory_path = 'o'\nguest_path = 'Net.xex'\n"
                                  "[[modules]]\nfile_path = 'b.xex'\nout_directory_path = 'o'\nguest_path = 'GAME\\assets\\net.xex'\n",
       "Manifest [[modules]] duplicate guest_path 'net.xex' (entry #1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    log.clear();
    const auto path = Write(c.text);
    EXPECT_FALSE(ManifestConfig::Load(path).has_value());
    // The text after the path comes from the parser, so only the start of the line is compared.
    if (c.message.empty()) {
      EXPECT_TRUE(log.text().starts_with("error|Failed to parse manifest " + path.string() + ": ")) << log.text();
      continue;
    }
    std::string expected = c.message;
    if (const size_t at = expected.find("{}"); at != std::string::npos) expected.replace(at, 2, path.string());
    // Comparing the whole log, not searching it, also proves that nothing else was logged.
    EXPECT_EQ(log.text(), "error|" + expected + "\n");
  }
}

TEST_F(ManifestLoading, AcceptedNamesAndOptionalKeys) {
  struct Case {
    std::string project;
    std::string extra;
  };
  // The first case shows that empty strings count as unset. The second gives integers where
  // strings belong, which leaves the values unset without an error, and writes [modules] as a
  // single table, which yields no modules.
  const Case cases[] = {
      {"name = '_a1'\nsdk_version = ''\ngame_root = ''\n", ""},
      {"name = 'Game2'\nsdk_version = 10\ngame_root = 5\n", "[modules]\nguest_path = 'x'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.project);
    log.clear();
    const auto manifest = ManifestConfig::Load(Write("[project]\n" + c.project + kEntrypoint + c.extra));
    ASSERT_TRUE(manifest) << log.text();
    EXPECT_FALSE(manifest->sdk_version.has_value());
    EXPECT_FALSE(manifest->game_root.has_value());
    EXPECT_TRUE(manifest->modules.empty());
    EXPECT_EQ(log.text().find("error|"), std::string::npos) << log.text();
  }
}

TEST_F(ManifestLoading, FailedConfigurationFailsTheLoad) {
  EXPECT_FALSE(ManifestConfig::Load(Write("[project]\nname = 'g'\n[entrypoint]\nout_directory_path = 'o'\n")));
  EXPECT_TRUE(log.contains("error|Missing required field: file_path"));
  log.clear();
  // The entry point is complete here, so the failure must come from the module, whose include
  // cannot be found.
  EXPECT_FALSE(ManifestConfig::Load(Write(std::string("[project]\nname = 'g'\n") + kEntrypoint +
                                          "[[modules]]\nguest_path = 'a.xex'\nincludes = ['none.toml']\n")));
  EXPECT_TRUE(log.contains("error|[config] included file not found: none.toml (resolved from <inline>)"));
}

TEST(Manifest, UnreadableFiles) {
  LogCapture log;
  ScratchDir dir("manifest-unreadable");
  const auto missing = dir.path() / "missing_manifest.toml";
  EXPECT_FALSE(ManifestConfig::Load(missing));
  EXPECT_EQ(log.text(), "error|Failed to parse manifest " + missing.string() + ": File could not be opened for reading\n");
  log.clear();
  EXPECT_FALSE(IsManifestFile(missing));
  EXPECT_FALSE(IsManifestFile(dir.write("bad.toml", "[project")));
  EXPECT_FALSE(IsManifestFile(dir.write("other.toml", "[entrypoint]\n")));
  // A project key is enough even when it holds a string, although Load refuses such a file for
  // lacking a [project] section.
  EXPECT_TRUE(IsManifestFile(dir.write("string_manifest.toml", "project = 'x'\n")));
  EXPECT_EQ(log.text(), "") << "IsManifestFile logs nothing";
}

TEST(Manifest, ModuleKeys) {
  struct Case {
    const char* guest_path;
    const char* prefix;
    const char* key;
  };
  // The prefix goes only when the path starts with the project name followed by /assets/, compared
  // without regard to ASCII case. Thus tovin/assets/net.xex with TOVIN becomes net.xex,
  // tovin/assetsnet.xex lacks the second slash and stays whole, and a path that is nothing but the
  // prefix becomes empty.
  const Case cases[] = {
      {"game:\\Media\\A.xex", "", "game:/media/a.xex"},
      {"Tovin/Assets/net.xex", "Tovin", "net.xex"},
      {"tovin/assets/net.xex", "TOVIN", "net.xex"},
      {"game:/tovin/assets/net.xex", "Tovin", "game:/tovin/assets/net.xex"},
      {"tovin/assetsnet.xex", "Tovin", "tovin/assetsnet.xex"},
      {"tovin/assets/", "Tovin", ""},
      // Bytes above 127 are compared as they are, never passed to the C library unconverted.
      {"\xC3\x84game/assets/a.xex", "\xC3\x84Game", "a.xex"},
      {"\xC3\xA4game/assets/a.xex", "\xC3\x84game", "\xC3\xA4game/assets/a.xex"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizeModuleGuestPath(c.guest_path, c.prefix), c.key) << c.guest_path;
}

}  // namespace
}  // namespace zav::codegen
