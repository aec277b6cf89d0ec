/*
 * Builds a small checkout in a temporary folder and checks which of its files an export takes,
 * using manifests made from short rule texts. Most tests look at the list from export_file_list,
 * which combines the generated, exclude, keep and forbid patterns with a list of paths to skip.
 * The last two also run export_tree, to see that a refused export leaves nothing and that an
 * accepted one copies the right files and counts them.
 */
#include <gtest/gtest.h>

#include "pipeline/export_tree.h"
#include "test_support.h"
#include "toml/manifest.h"

namespace installer {
namespace {

using test::slurp;

// A manifest with the given [generated], [export] and link name.
PortManifest manifest_with(std::string_view generated, std::string_view exported,
                           std::string_view link_name = "") {
  std::string text = "[game]\ntitle = 'T'\n";
  // The key has to come before the next table header, as it belongs to [game]. An empty name
  // leaves the key out altogether.
  if (!link_name.empty()) text += "link_name = '" + std::string(link_name) + "'\n";
  text += "[layout]\nport = 'port'\ntoolkit = 'kit'\n[python]\n[generated]\n" + std::string(generated) +
          "\n[build]\nexe = 'x'\n[launch]\nname = 'n'\n[export]\n" + std::string(exported) + "\n";
  auto manifest = build_manifest(text);
  EXPECT_TRUE(manifest.has_value()) << manifest.error();
  // A failed parse is reported above, and the empty manifest lets the test go on without reading a
  // missing value.
  return manifest.value_or(PortManifest{});
}

class ExportTree : public test::TempDirTest {
 protected:
  void SetUp() override {
    // The base class must run first, since dir is used right below.
    TempDirTest::SetUp();
    root = dir / "checkout";
    for (const char* file : {"installer/tovin2-installer.toml", "port/src/main.cpp", "port/gen/a.cpp",
                             "port/gen/keep.cpp", "port/gen/local.bak", "private/notes.txt", "private/readme.txt",
                             "private/deep/x.txt", "build/obj.o", "gamedata/level.txt", "Game/default.xex",
                             "Game/sub/data.bin", ".installer/state", ".git/HEAD", "port/__pycache__/x.pyc"}) {
      // The content of each file is its own path, so a copy can later be checked against its name.
      // The files under .installer, .git and __pycache__ are named by no rule in these tests, yet
      // must stay out of the lists.
      write("checkout/" + std::string(file), file);
    }
  }

  std::vector<std::string> listed(const PortManifest& manifest, std::vector<std::string> skip = {}) {
    // The skip list is passed apart from the manifest, as its entries are plain paths and not
    // patterns.
    auto files = export_file_list(manifest, root, skip);
    EXPECT_TRUE(files.has_value()) << files.error();
    return files.value_or(std::vector<std::string>{});
  }

  fs::path root;
};

TEST_F(ExportTree, LeavesOutGeneratedExcludedAndSkippedFiles) {
  // The exclude under [generated] takes local.bak out of the generated set, which makes it an
  // ordinary file that is exported. The exclude under [export] does the opposite and leaves files
  // out.
  const PortManifest manifest =
      manifest_with("include = ['port/gen/']\nexclude = ['port/gen/*.bak']", "exclude = ['private/', 'build/**']");
  // The list is sorted by bytes, which puts the capital G of Game before the small letters.
  const std::vector<std::string> everything = {"Game/default.xex", "Game/sub/data.bin", "gamedata/level.txt",
                                               "installer/tovin2-installer.toml", "port/gen/local.bak",
                                               "port/src/main.cpp"};
  EXPECT_EQ(listed(manifest), everything);

  // Skip paths fold ASCII case and cover their subtrees, nothing more.
  const std::vector<std::string> without_game = {"gamedata/level.txt", "installer/tovin2-installer.toml",
                                                 "port/gen/local.bak", "port/src/main.cpp"};
  // Skipping "game" removes Game/ but not gamedata/: a match has to end at a folder border, not in
  // the middle of a name.
  EXPECT_EQ(listed(manifest, {"game"}), without_game);
  // "GAME/sub" takes away Game/sub/data.bin and leaves default.xex beside it, while "PORT" removes
  // the whole port folder.
  EXPECT_EQ(listed(manifest, {"GAME/sub", "PORT"}),
            (std::vector<std::string>{"Game/default.xex", "gamedata/level.txt", "installer/tovin2-installer.toml"}));
}

TEST_F(ExportTree, KeepBringsBackExcludedFilesButNeverGeneratedOnes) {
  const PortManifest manifest = manifest_with("include = ['port/gen/']",
                                              "exclude = ['private/', 'build/']\n"
                                              "keep = ['private/readme.txt', 'port/gen/keep.cpp']");
  const std::vector<std::string> files = listed(manifest, {"game"});
  // The readme comes back from the excluded folder, but keep.cpp does not, although keep names it,
  // because it is also generated.
  EXPECT_EQ(files, (std::vector<std::string>{"gamedata/level.txt", "installer/tovin2-installer.toml",
                                             "port/src/main.cpp", "private/readme.txt"}));
}

TEST_F(ExportTree, OnlyPatternsThatNameAWholeFolderKeepTheWalkOut) {
  // Each exclude rule with what it leaves of private/.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"exclude = ['private/*']", {"private/deep/x.txt"}},
      {"exclude = ['private/*.txt']", {"private/deep/x.txt"}},
      {"exclude = ['private/**']", {}},
      {"exclude = ['**/deep/']", {"private/notes.txt", "private/readme.txt"}},
      {"exclude = ['private/']\nkeep = ['private/**/x.txt']", {"private/deep/x.txt"}},
  };
  // A single star stops at a slash, so the first two rules miss private/deep/x.txt and the walk
  // must still enter the folder. Two stars cover any depth. In the last case the whole folder is
  // excluded, yet the walk has to go in to find the file that keep names.
  for (const auto& [rules, wanted] : cases) {
    std::vector<std::string> got;
    for (const std::string& path : listed(manifest_with("", rules))) {
      // Files outside private/ are listed too, as these rules say nothing about them.
      if (path.starts_with("private/")) got.push_back(path);
    }
    EXPECT_EQ(got, wanted) << rules;
  }
}

TEST_F(ExportTree, AForbiddenFileStopsTheExportUnlessExcluded) {
  // The forbidden files that [export] exclude leaves out do not count.
  const PortManifest excluded = manifest_with("", "exclude = ['private/']\nforbid = ['private/**', '**/*.o']");
  // The files in private/ match forbid as well but are excluded, so the count is 1 and just the
  // object file is named.
  EXPECT_EQ(export_file_list(excluded, root, {}).error(),
            "the export would include 1 file(s) listed in [export] forbid (private, never published):\n"
            "  build/obj.o\nAdd them to [export] exclude.");
  const PortManifest two = manifest_with("", "forbid = ['private/*.txt', '**/*.o']");
  // private/deep/x.txt is not among the three, since the single star does not reach into the
  // subfolder.
  EXPECT_EQ(export_file_list(two, root, {}).error(),
            "the export would include 3 file(s) listed in [export] forbid (private, never published):\n"
            "  build/obj.o\n  private/notes.txt\n  private/readme.txt\nAdd them to [export] exclude.");
  EXPECT_TRUE(export_file_list(manifest_with("", "exclude = ['build/', 'private/']\nforbid = ['private/**', '**/*.o']"),
                               root, {})
                  .has_value());

  // Nothing is copied when the export is refused.
  EXPECT_FALSE(export_tree(two, root, dir / "out").has_value());
  // The list must be complete and accepted before the output folder is made.
  EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST_F(ExportTree, CopiesTheListButNeverTheGameFolderOrItself) {
  // The link name "game" is written in small letters while the folder is Game, so it has to be
  // matched without regard to case.
  const PortManifest manifest = manifest_with("include = ['port/gen/']", "exclude = ['private/', 'build/']", "game");
  const std::vector<std::string> files = {"gamedata/level.txt", "installer/tovin2-installer.toml",
                                          "port/src/main.cpp"};
  write("checkout/out/earlier.txt", "from an earlier export");

  // Outside the checkout, the folder out is an ordinary one.
  const auto elsewhere = export_tree(manifest, root, dir / "elsewhere" / "export");
  ASSERT_TRUE(elsewhere.has_value()) << elsewhere.error();
  // The one extra file is out/earlier.txt, which counts as part of the checkout as long as the
  // export goes elsewhere.
  EXPECT_EQ(elsewhere->files, files.size() + 1);
  EXPECT_EQ(slurp(dir / "elsewhere/export/out/earlier.txt"), "from an earlier export");

  // Inside it, the output folder is not copied into itself.
  const auto exported = export_tree(manifest, root, root / "out");
  ASSERT_TRUE(exported.has_value()) << exported.error();
  uint64_t bytes = 0;
  for (const std::string& file : files) {
    EXPECT_EQ(slurp(root / "out" / text_path(file)), file);
    // The content is the path itself, so the length of the name is also the size of the file.
    bytes += file.size();
  }
  // The earlier file still lies in the output folder but is not counted, as the figures cover what
  // this export copied.
  EXPECT_EQ(exported->files, files.size());
  EXPECT_EQ(exported->bytes, bytes);
  EXPECT_FALSE(fs::exists(root / "out/out"));
  EXPECT_FALSE(fs::exists(root / "out/Game"));
}

}  // namespace
}  // namespace installer
