/*
 * Checks how project names are derived from free text and how a file is replaced through a ".tmp"
 * neighbour that is renamed over it. Each writer test gets its own folder and a log captured in
 * memory. It then compares three things: the returned result, what is left on disk, and the log
 * text.
 */
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include "codegen/log_categories.h"
#include "corvane/commands/template_utils.h"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;

TEST(ProjectNames, ThreeFormsFromTheWords) {
  struct Case {
    std::string name, snake, pascal, upper;
  };
  // Spaces, hyphens and underscores separate words, and a run of them counts once, so "a__b" has
  // the words "a" and "b". Separators at the ends add nothing, which is why " -_ " yields three
  // empty names. Pascal case also lowers the rest of a word: "TOVIN" becomes "Tovin".
  const std::vector<Case> cases = {
      {"My Cool-Game_2", "my_cool_game_2", "MyCoolGame2", "MYCOOLGAME2"},
      {"a__b", "a_b", "AB", "AB"},
      {" -_ ", "", "", ""},
      {"", "", "", ""},
      {"2nd run", "2nd_run", "2ndRun", "2NDRUN"},
      {"_TOVIN ii-", "tovin_ii", "TovinIi", "TOVINII"},
  };
  for (const Case& c : cases) {
    const ProjectNames names = DeriveProjectNames(c.name);
    EXPECT_EQ(names.snake_case, c.snake) << c.name;
    EXPECT_EQ(names.pascal_case, c.pascal) << c.name;
    EXPECT_EQ(names.upper_case, c.upper) << c.name;
  }
  EXPECT_EQ(ProjectNamesJson(DeriveProjectNames("My Game")),
            nlohmann::json(
                {{"snake_case", "my_game"}, {"pascal_case", "MyGame"}, {"upper_case", "MYGAME"}}));
}

class WriteFileAtomicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::path(::testing::TempDir()) /
        ("atomic-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_st>(log_);
    // Level, function and bare message, without a time, so that whole log lines can be compared.
    sink->set_pattern("%l|%!|%v");
    zav::CoreLogCategory();
    zav::ReplaceConsoleSink(sink);
  }
  void TearDown() override {
    // The sink refers to log_, which dies with the fixture, so it must not stay installed.
    zav::ReplaceConsoleSink(nullptr);
    fs::remove_all(dir_);
  }

  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
  std::ostringstream log_;
};

TEST_F(WriteFileAtomicTest, ReplacesTheFileByteForByteAndLeavesNoTemporary) {
  const fs::path target = dir_ / "CMakeLists.txt";
  std::ofstream(target) << "old content that is longer than the new one";
  // The explicit length keeps the text going past its embedded zero byte; a C string would end
  // after "nul". The carriage return and the zero show up any text conversion on the way.
  const std::string content("line\r\nnul\0byte\n", 15);
  ASSERT_TRUE(write_file_atomic(target, content));
  EXPECT_EQ(Read(target), content);
  EXPECT_FALSE(fs::exists(dir_ / "CMakeLists.txt.tmp"));
  EXPECT_EQ(log_.str(), "");
}

TEST_F(WriteFileAtomicTest, MissingFolderFailsWhenOpening) {
  const fs::path target = dir_ / "missing" / "a.txt";
  EXPECT_FALSE(write_file_atomic(target, "x"));
  EXPECT_EQ(log_.str(),
            "error|corvane::cli::write_file_atomic|Failed to open tmp file for write: " +
                (dir_ / "missing" / "a.txt.tmp").string() + "\n");
}

TEST_F(WriteFileAtomicTest, FailedRenameRemovesTheTemporaryAndKeepsTheTarget) {
  const fs::path target = dir_ / "busy";
  // A regular file cannot be renamed over a folder, so the failure comes after the temporary has
  // been written.
  fs::create_directories(target);
  std::ofstream(target / "inside") << "kept";
  EXPECT_FALSE(write_file_atomic(target, "new"));
  EXPECT_EQ(Read(target / "inside"), "kept");
  EXPECT_FALSE(fs::exists(dir_ / "busy.tmp"));
  // Only the start is compared, because the system's own error text follows.
  const std::string prefix = "error|corvane::cli::write_file_atomic|Failed to rename " +
                             (dir_ / "busy.tmp").string() + " to " + target.string() + ": ";
  EXPECT_TRUE(log_.str().starts_with(prefix)) << log_.str();
}

// The temporary name points at /dev/full: every byte is refused, but only
// when the buffered content is flushed.
TEST_F(WriteFileAtomicTest, WriteErrorOnFlushFailsAndKeepsTheTarget) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const fs::path target = dir_ / "manifest.toml";
  std::ofstream(target) << "[project]\n";
  fs::create_symlink("/dev/full", dir_ / "manifest.toml.tmp");
  EXPECT_FALSE(write_file_atomic(target, "[project]\nname = \"x\"\n"));
  // Stops the test here, since reading a target that had become a link to /dev/full would never
  // reach an end.
  ASSERT_FALSE(fs::is_symlink(target)) << "the temporary was renamed over the target";
  EXPECT_EQ(Read(target), "[project]\n");
  EXPECT_FALSE(fs::is_symlink(dir_ / "manifest.toml.tmp"));
  EXPECT_EQ(log_.str(), "error|corvane::cli::write_file_atomic|Failed while writing tmp file: " +
                            (dir_ / "manifest.toml.tmp").string() + "\n");
}

}  // namespace
}  // namespace corvane::cli
