/*
 * Checks how the SDK version is stamped into a manifest that is edited as text, so that the other
 * lines keep their content. Each test writes a manifest into a scratch folder, calls
 * WriteSdkVersionStamp and compares the whole file afterwards. The new text goes through a
 * temporary file beside the manifest, which must be gone after success and whose failure must
 * leave the manifest as it was.
 */
#include <string>

#include <gtest/gtest.h>

#include "codegen/config/manifest.h"
#include "codegen/config/config_test_support.h"

namespace zav::codegen {
namespace {

using testing_support::LogCapture;
using testing_support::ScratchDir;

namespace fs = std::filesystem;

TEST(ManifestStamp, PlacesTheVersionLine) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  // A replaced line loses its indentation, spacing and comment, since the whole line is written
  // anew. Only a line that reads exactly [project] opens the table, and the next header of either
  // kind closes it. With two such tables the last one counts, and within it the first key line, so
  // "b" is replaced while "a" and "c" stay.
  const Case cases[] = {
      {"replaces the key line whole",
       "# top\n[project]\nname = \"g\"\n  sdk_version\t= \"0.9.1\" # old\ngame_root = \"x\"\n[entrypoint]\n",
       "# top\n[project]\nname = \"g\"\nsdk_version = \"0.10.0\"\ngame_root = \"x\"\n[entrypoint]\n"},
      {"inserts after the header", "[project]\nname = \"g\"\n[entrypoint]\n",
       "[project]\nsdk_version = \"0.10.0\"\nname = \"g\"\n[entrypoint]\n"},
      {"appends a table", "[entrypoint]\nfile_path = \"a\"",
       "[entrypoint]\nfile_path = \"a\"\n\n[project]\nsdk_version = \"0.10.0\"\n"},
      {"appends without a second empty line", "[entrypoint]\n\n", "[entrypoint]\n\n[project]\nsdk_version = \"0.10.0\"\n"},
      {"empty file", "", "[project]\nsdk_version = \"0.10.0\"\n"},
      {"CRLF line ends become LF", "[project]\r\nname = \"g\"\r\nsdk_version = \"0.9\"\r\n",
       "[project]\nname = \"g\"\nsdk_version = \"0.10.0\"\n"},
      {"keys of other tables and look-alike keys are not the key",
       "[entrypoint]\nsdk_version = \"1\"\n[project]\nsdk_version_old = 1\nsdk_versions = 2\n",
       "[entrypoint]\nsdk_version = \"1\"\n[project]\nsdk_version = \"0.10.0\"\nsdk_version_old = 1\nsdk_versions = 2\n"},
      {"an array of tables named project is no project header", "[[project]]\nsdk_version = \"1\"\n",
       "[[project]]\nsdk_version = \"1\"\n\n[project]\nsdk_version = \"0.10.0\"\n"},
      {"an array of tables ends the project table",
       "[project]\nname = \"g\"\n[[modules]]\nsdk_version = \"1\"\n",
       "[project]\nsdk_version = \"0.10.0\"\nname = \"g\"\n[[modules]]\nsdk_version = \"1\"\n"},
      {"a spaced header is another table", "[ project ]\nsdk_version = \"1\"\n",
       "[ project ]\nsdk_version = \"1\"\n\n[project]\nsdk_version = \"0.10.0\"\n"},
      {"the first key line of the last project table",
       "[project]\nsdk_version = \"a\"\n[project]\nsdk_version = \"b\"\nsdk_version = \"c\"\n",
       "[project]\nsdk_version = \"a\"\n[project]\nsdk_version = \"0.10.0\"\nsdk_version = \"c\"\n"},
  };
  // Declared outside the loop so that the check after it covers every row: no successful stamp
  // logs anything.
  LogCapture log;
  ScratchDir dir("stamp");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir.write("game_manifest.toml", c.before);
    EXPECT_TRUE(ManifestConfig::WriteSdkVersionStamp(path, "0.10.0"));
    EXPECT_EQ(ScratchDir::read(path), c.after);
    EXPECT_FALSE(fs::exists(dir.path() / "game_manifest.toml.tmp"));
  }
  EXPECT_EQ(log.text(), "");
}

TEST(ManifestStamp, ACurrentStampLeavesTheFileUntouched) {
  ScratchDir dir("stamp-current");
  // CRLF line ends, a comment and single quotes: nothing is rewritten.
  const std::string text = "[project]\r\nname = 'g'\r\nsdk_version = '0.10.0' # stamped\r\n";
  const fs::path path = dir.write("game_manifest.toml", text);
  // Set back by an hour so that a rewrite would show: a file written again at once could carry
  // nearly the same time as before.
  const fs::file_time_type old_time = fs::last_write_time(path) - std::chrono::hours(1);
  fs::last_write_time(path, old_time);
  EXPECT_TRUE(ManifestConfig::WriteSdkVersionStamp(path, "0.10.0"));
  EXPECT_EQ(ScratchDir::read(path), text);
  EXPECT_EQ(fs::last_write_time(path), old_time);
  // A different version does rewrite the file. The line ends become LF and the version line loses
  // its comment and single quotes, while the name line keeps its quotes.
  EXPECT_TRUE(ManifestConfig::WriteSdkVersionStamp(path, "0.10.1"));
  EXPECT_EQ(ScratchDir::read(path), "[project]\nname = 'g'\nsdk_version = \"0.10.1\"\n");
}

TEST(ManifestStamp, FailuresLeaveTheManifestUnchanged) {
  LogCapture log;
  ScratchDir dir("stamp-failures");
  // This file is never written, so opening it fails, and the failed call must not create it
  // either.
  const fs::path missing = dir.path() / "missing_manifest.toml";
  EXPECT_FALSE(ManifestConfig::WriteSdkVersionStamp(missing, "0.10.0"));
  EXPECT_EQ(log.text(), "error|Failed to open manifest for stamping: " + missing.string() + "\n");
  EXPECT_FALSE(fs::exists(missing));

  log.clear();
  const fs::path path = dir.write("game_manifest.toml", "[project]\n");
  const fs::path blocked = dir.path() / "game_manifest.toml.tmp";
  fs::create_directory(blocked);  // a folder where the temporary file should go
  EXPECT_FALSE(ManifestConfig::WriteSdkVersionStamp(path, "0.10.0"));
  EXPECT_EQ(log.text(), "error|Failed to open manifest tmp for writing: " + blocked.string() + "\n");
  // The manifest is intact because the failure comes while opening the temporary file, before
  // anything replaces the original.
  EXPECT_EQ(ScratchDir::read(path), "[project]\n");
}

}  // namespace
}  // namespace zav::codegen
