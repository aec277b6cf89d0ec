/*
 * Checks the whole-file helpers against real files in scratch folders. WriteFileIfChanged has to
 * leave a file alone when its bytes already match, whether the content comes as one string or as
 * parts, and to report which of written, unchanged or failed took place. Reading back after a
 * write shows that the result code and the disk agree. The remaining tests cover timestamps, a
 * missing folder, and binary or empty content.
 */
#include <chrono>
#include <string>
#include <string_view>
#include <vector>
#include <thread>

#include <gtest/gtest.h>

#include "codegen/config/config_test_support.h"
#include "codegen/output/output_files.h"

namespace zav::codegen {
namespace {

using testing_support::ScratchDir;

namespace fs = std::filesystem;

TEST(WriteFileIfChanged, WritesOnlyWhenTheBytesDiffer) {
  struct Case {
    const char* name;
    const char* existing;  // null: no file
    std::string content;
    WriteResult expected;
  };
  const Case cases[] = {
      {"new file", nullptr, "abc", WriteResult::kWritten},
      {"empty content creates an empty file", nullptr, "", WriteResult::kWritten},
      {"same bytes", "abc", "abc", WriteResult::kUnchanged},
      {"empty over empty", "", "", WriteResult::kUnchanged},
      {"line ends differ", "a\r\nb\r\n", "a\nb\n", WriteResult::kWritten},
      {"longer", "abc", "abcd", WriteResult::kWritten},
      {"shorter", "abcd", "abc", WriteResult::kWritten},
  };
  ScratchDir dir("write");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir.path() / "f.txt";
    // Cases share one path, so the file of the previous case has to go, or a "new file" case would
    // find an old one.
    fs::remove(file);
    if (c.existing != nullptr) dir.write("f.txt", c.existing);
    EXPECT_EQ(WriteFileIfChanged(file, c.content), c.expected);
    EXPECT_EQ(ScratchDir::read(file), c.content);
  }
}

// Where the parts are split must not matter, just the bytes they join to. A prefix is the subtle
// case: "ab" and "c" match the start of "abcd" throughout, so the lengths have to be compared too.
TEST(WriteFileIfChanged, PartsAreTheFileTheyJoinTo) {
  struct Case {
    const char* name;
    const char* existing;  // null: no file
    std::vector<std::string_view> parts;
    WriteResult expected;
  };
  // Declared before the cases because their string views point into it. Four copies and the "y"
  // make 1200001 bytes, and the "y" shifts the later copies off even boundaries.
  const std::string large(300000, 'x');
  const Case cases[] = {
      {"new file", nullptr, {"#include \"a.h\"\n\n", "int f();\n", "int g();\n"}, WriteResult::kWritten},
      {"same bytes split elsewhere", "abcdef", {"ab", "", "cde", "f"}, WriteResult::kUnchanged},
      {"one byte differs in a later part", "abcdef", {"abc", "dxf"}, WriteResult::kWritten},
      {"same bytes and one more", "abc", {"ab", "c", "d"}, WriteResult::kWritten},
      {"a prefix of the file", "abcd", {"ab", "c"}, WriteResult::kWritten},
      {"no parts over an empty file", "", {}, WriteResult::kUnchanged},
      {"parts larger than the write buffer", nullptr, {large, "y", large, large, large}, WriteResult::kWritten},
  };
  ScratchDir dir("parts");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir.path() / "f.cpp";
    fs::remove(file);
    if (c.existing != nullptr) dir.write("f.cpp", c.existing);
    std::string joined;
    for (std::string_view part : c.parts) joined += part;
    EXPECT_EQ(WriteFileIfChanged(file, c.parts), c.expected);
    EXPECT_EQ(ScratchDir::read(file), joined);
    // A second write of the same parts must find its own output unchanged.
    EXPECT_EQ(WriteFileIfChanged(file, c.parts), WriteResult::kUnchanged);
  }
}

TEST(WriteFileIfChanged, UnchangedFileKeepsItsTime) {
  ScratchDir dir("time");
  const fs::path file = dir.write("f.h", "#pragma once\n");
  // One hour back is far more than the resolution of file times, so a rewrite cannot land on the
  // same time by chance.
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(file, old_time);
  EXPECT_EQ(WriteFileIfChanged(file, "#pragma once\n"), WriteResult::kUnchanged);
  EXPECT_EQ(fs::last_write_time(file), old_time);
  EXPECT_EQ(WriteFileIfChanged(file, "#pragma once\n\n"), WriteResult::kWritten);
  EXPECT_NE(fs::last_write_time(file), old_time);
}

TEST(OutputFiles, MissingFolderFails) {
  ScratchDir dir("missing");
  // The folder "no" is never created, and the writers are expected to fail rather than create it.
  const fs::path file = dir.path() / "no" / "f.txt";
  EXPECT_EQ(WriteFileIfChanged(file, "x"), WriteResult::kFailed);
  EXPECT_FALSE(WriteWholeFile(file, "x"));
  EXPECT_FALSE(ReadWholeFile(file).has_value());
}

TEST(OutputFiles, ReadsLargeAndEmptyFilesWhole) {
  ScratchDir dir("read");
  std::string big(200000, '\0');
  // As 7 is odd, the bytes run through all 256 values, with zeros and line ends among them (i = 38
  // gives 266, which is 10, a newline), so any text translation would show.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  ASSERT_TRUE(WriteWholeFile(dir.path() / "big.bin", big));
  EXPECT_EQ(ReadWholeFile(dir.path() / "big.bin"), big);
  EXPECT_EQ(WriteFileIfChanged(dir.path() / "big.bin", big), WriteResult::kUnchanged);
  ASSERT_TRUE(WriteWholeFile(dir.path() / "empty", ""));
  // An empty file must give an empty string, not the missing value that stands for a failed read.
  EXPECT_EQ(ReadWholeFile(dir.path() / "empty"), "");
}

}  // namespace
}  // namespace zav::codegen
