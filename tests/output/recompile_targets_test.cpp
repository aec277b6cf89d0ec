/*
 * Covers the steps between reading a manifest and running it: deriving a name from an image path,
 * choosing the executables to process, and refusing two that write to one folder. Selection yields
 * pointers into the caller's vector, so that vector must outlive the result and must not grow
 * meanwhile.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/config/recompile_targets.h"
#include "zav/error_codes.h"

namespace zav::codegen {
namespace {

TEST(RecompileTargets, NamesFromPaths) {
  struct Case {
    const char* path;
    const char* name;
    const char* file_name;
  };
  // Both kinds of slash separate folders. Only the last extension is dropped, and dots or spaces
  // left over become underscores, so net.lib.xex gives net_lib. A leading dot starts no extension,
  // which is why .hidden keeps its whole text.
  const Case cases[] = {
      {"default.xex", "default", "default.xex"},
      {"bin/net.lib.xex", "net_lib", "net.lib.xex"},
      {"bin\\my game.xex", "my_game", "my game.xex"},
      {"game", "game", "game"},
      {"a/.hidden", "_hidden", ".hidden"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BinaryNameFromPath(c.path), c.name) << c.path;
    EXPECT_EQ(PathFileName(c.path), c.file_name) << c.path;
  }
}

std::vector<BinaryTarget> Targets(std::vector<std::pair<std::string, std::string>> names_and_folders) {
  std::vector<BinaryTarget> targets;
  for (auto& [name, folder] : names_and_folders) {
    BinaryTarget target;
    target.name = name;
    target.config.out_directory_path = folder;
    targets.push_back(std::move(target));
  }
  return targets;
}

std::vector<std::string> Names(const std::vector<BinaryTarget*>& selected) {
  std::vector<std::string> names;
  for (const BinaryTarget* target : selected) names.push_back(target->name);
  return names;
}

TEST(RecompileTargets, Selection) {
  std::vector<BinaryTarget> targets = Targets({{"default", "a"}, {"engine", "b"}, {"net", "c"}});
  EXPECT_EQ(Names(*SelectTargets(targets, {})), (std::vector<std::string>{"default", "engine", "net"}));
  // Order and repeats in the request do not matter: the result follows the order of the targets,
  // holds each once, and starts with the entrypoint although it was not asked for.
  EXPECT_EQ(Names(*SelectTargets(targets, {"net", "engine", "net"})),
            (std::vector<std::string>{"default", "engine", "net"}));
  EXPECT_EQ(Names(*SelectTargets(targets, {"engine"})), (std::vector<std::string>{"default", "engine"}));

  // One unknown name refuses the whole request. The message repeats each unknown name as often as
  // it was given, leaves out the valid engine, and counts the entrypoint as unknown.
  auto unknown = SelectTargets(targets, {"nope", "engine", "nope", "default"});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code, error_code::kInvalidInput);
  EXPECT_EQ(unknown.error().message,
            "Unknown --target value(s): nope, nope, default. Known DLL targets: engine, net");

  std::vector<BinaryTarget> alone = Targets({{"default", ""}});
  EXPECT_EQ(SelectTargets(alone, {"x"}).error().message, "Unknown --target value(s): x. Known DLL targets: (none)");
}

TEST(RecompileTargets, OutputFoldersMustDiffer) {
  // The two targets sharing 'out' are the first and the last, so comparing neighbours would not
  // find them.
  std::vector<BinaryTarget> shared = Targets({{"default", "out"}, {"engine", ""}, {"net", ""}, {"ui", "out"}});
  std::vector<BinaryTarget*> all{&shared[0], &shared[1], &shared[2], &shared[3]};
  auto result = CheckDistinctOutputFolders(all);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, error_code::kInconsistentProject);
  EXPECT_EQ(result.error().message,
            "out_directory_path 'out' is shared by 'default' and 'ui'; each binary needs its own output directory");

  // Folders are compared as they are spelled, so these three count as different.
  std::vector<BinaryTarget> spelled = Targets({{"default", "out"}, {"engine", "out/"}, {"net", "./out"}});
  EXPECT_TRUE(CheckDistinctOutputFolders({&spelled[0], &spelled[1], &spelled[2]}));
}

}  // namespace
}  // namespace zav::codegen
