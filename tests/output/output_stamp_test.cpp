/*
 * Pins down how a finished run is recognised later: version, flags and input files go into one
 * fingerprint, which a JSON stamp keeps together with the list of outputs. A later run compares
 * the fingerprint and looks for the listed files. The tests use real files in scratch folders and
 * compare whole texts, so a change of order or layout shows here, also for the dependency file at
 * the end.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/config/config_test_support.h"
#include "codegen/output/dep_file.h"
#include "codegen/output/output_stamp.h"
#include "zav/hash.h"

namespace zav::codegen {
namespace {

using testing_support::LogCapture;
using testing_support::ScratchDir;

namespace fs = std::filesystem;

TEST(InputFingerprint, TextOfVersionFlagsAndFiles) {
  LogCapture log;
  ScratchDir dir("fingerprint");
  const fs::path a = dir.write("in/a.toml", "x = 1\n");
  const fs::path missing = dir.path() / "in" / "gone.xex";
  // One line per item: the version, each flag in the order passed (templates stays before
  // max_eh_try_blocks), then each file by its bare name with a hash of its content. A missing file
  // gets a marker instead of a hash and does not make the call fail.
  const std::string expected_text = "sdk=0.10.0-release\nflag=templates=abc\nflag=max_eh_try_blocks=50\nfile=a.toml " +
                                    zav::hash_file(a) + "\nfile=gone.xex <missing>\n";
  EXPECT_EQ(ComputeInputFingerprint({a, missing}, "0.10.0-release", {"templates=abc", "max_eh_try_blocks=50"}),
            zav::hash_bytes(expected_text));
}

TEST(InputFingerprint, ChangesWithEveryInput) {
  LogCapture log;
  ScratchDir dir("changes");
  const fs::path a = dir.write("a.xex", "one");
  const std::vector<std::string> flags = {"max_eh_states=100"};
  const std::string base = ComputeInputFingerprint({a}, "v", flags);
  EXPECT_NE(ComputeInputFingerprint({a}, "w", flags), base);
  EXPECT_NE(ComputeInputFingerprint({a}, "v", {"max_eh_states=101"}), base);
  dir.write("a.xex", "two");
  EXPECT_NE(ComputeInputFingerprint({a}, "v", flags), base);
  // Writing the first content back restores the fingerprint although the file was rewritten twice,
  // so a readable file counts by content and not by write time.
  dir.write("a.xex", "one");
  EXPECT_EQ(ComputeInputFingerprint({a}, "v", flags), base);
  fs::rename(a, dir.path() / "b.xex");
  EXPECT_NE(ComputeInputFingerprint({dir.path() / "b.xex"}, "v", flags), base) << "the file name counts";
  ScratchDir elsewhere("moved");
  const fs::path moved = elsewhere.write("deep/a.xex", "one");
  EXPECT_EQ(ComputeInputFingerprint({moved}, "v", flags), base) << "the folder does not";
}

TEST(InputFingerprint, UnreadableInputEntersWithSizeAndTime) {
  LogCapture log;
  ScratchDir dir("unreadable");
  // A folder with an input's name exists but cannot be read as a file. The call must still return,
  // with a warning.
  fs::create_directories(dir.path() / "folder.xex");
  ComputeInputFingerprint({dir.path() / "folder.xex"}, "v", {});
  EXPECT_TRUE(log.contains("warning|Could not read " + (dir.path() / "folder.xex").string() + " for fingerprinting"))
      << log.text();
}

TEST(OutputStamp, LoadCases) {
  struct Case {
    const char* name;
    const char* text;
    bool loads;
    std::vector<std::string> outputs;
    bool warns;
  };
  // Entries of outputs that are not strings are dropped, so the 3 vanishes. A JSON object with a
  // wrong version or no usable fingerprint is refused silently; text that is not a JSON object, or
  // holds a comment, is refused with a warning.
  const Case cases[] = {
      {"complete", R"({"fingerprint": "f", "outputs": ["a.h", 3, "b.cpp"], "version": 1, "extra": 0})", true,
       {"a.h", "b.cpp"}, false},
      {"outputs not an array", R"({"fingerprint": "f", "outputs": "a.h", "version": 1})", true, {}, false},
      {"version 2", R"({"fingerprint": "f", "version": 2})", false, {}, false},
      {"version as text", R"({"fingerprint": "f", "version": "1"})", false, {}, false},
      {"version as float", R"({"fingerprint": "f", "version": 1.0})", false, {}, false},
      {"empty fingerprint", R"({"fingerprint": "", "version": 1})", false, {}, false},
      {"no fingerprint", R"({"version": 1})", false, {}, false},
      {"an array", R"([1])", false, {}, true},
      {"not JSON", R"({"version": 1)", false, {}, true},
      {"a comment", "// c\n{\"fingerprint\": \"f\", \"version\": 1}", false, {}, true},
  };
  LogCapture log;
  ScratchDir dir("stamps");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    const fs::path path = dir.write("codegen.stamp", c.text);
    const std::optional<OutputStamp> stamp = OutputStamp::Load(path);
    ASSERT_EQ(stamp.has_value(), c.loads);
    if (stamp) {
      EXPECT_EQ(stamp->outputs, c.outputs);
    }
    EXPECT_EQ(log.contains("warning|Ignoring malformed codegen stamp: " + path.string()), c.warns) << log.text();
  }
  EXPECT_FALSE(OutputStamp::Load(dir.path() / "absent").has_value());
}

TEST(OutputStamp, SerializesSortedWithTwoSpaces) {
  EXPECT_EQ((OutputStamp{"abc", {}}).Serialize(), "{\n  \"fingerprint\": \"abc\",\n  \"outputs\": [],\n  \"version\": 1\n}\n");
  EXPECT_EQ((OutputStamp{"abc", {"g_init.cpp", "é.h"}}).Serialize(),
            "{\n  \"fingerprint\": \"abc\",\n  \"outputs\": [\n    \"g_init.cpp\",\n    \"é.h\"\n  ],\n"
            "  \"version\": 1\n}\n");
  // The byte 0xff is not valid UTF-8, so serialising throws instead of yielding a stamp.
  EXPECT_ANY_THROW((OutputStamp{"abc", {"\xff"}}).Serialize());
}

TEST(OutputStamp, UpToDateNeedsTheFingerprintAndEveryOutput) {
  ScratchDir dir("uptodate");
  dir.write("out/a.h", "");
  dir.write("out/b.cpp", "");
  const fs::path out = dir.path() / "out";
  EXPECT_TRUE((OutputStamp{"f", {"a.h", "b.cpp"}}).IsUpToDate("f", out));
  EXPECT_FALSE((OutputStamp{"f", {"a.h", "b.cpp"}}).IsUpToDate("g", out));
  // A stamp that lists no outputs is out of date even when the fingerprint matches.
  EXPECT_FALSE((OutputStamp{"f", {}}).IsUpToDate("f", out));
  EXPECT_FALSE((OutputStamp{"f", {"a.h", "gone.cpp"}}).IsUpToDate("f", out));
}

TEST(DepFile, EscapesAndLaysOutPaths) {
  ScratchDir dir("dep");
  const fs::path file = dir.path() / "codegen.d";
  // The space gets a backslash and the dollar sign is doubled. The folder c#d disappears because
  // the .. after it is folded, which leaves e.xex directly below the root.
  ASSERT_TRUE(WriteDepFile(file, dir.path() / "my out" / "codegen.build.stamp",
                           {dir.path() / "a$b.toml", dir.path() / "c#d" / ".." / "e.xex"}));
  const std::string root = dir.path().generic_string();
  EXPECT_EQ(ScratchDir::read(file), root + "/my\\ out/codegen.build.stamp: \\\n  " + root + "/a$$b.toml \\\n  " +
                                        root + "/e.xex\n");
  ASSERT_TRUE(WriteDepFile(file, dir.path() / "t", {}));
  EXPECT_EQ(ScratchDir::read(file), root + "/t:\n");
  EXPECT_FALSE(WriteDepFile(dir.path() / "no" / "codegen.d", "t", {}));
}

TEST(DepFile, RelativePathsBecomeAbsolute) {
  const std::string cwd = fs::current_path().generic_string();
  // The # is escaped because make would start a comment there, and x/.. is folded without a folder
  // x having to exist.
  EXPECT_EQ(EscapeDepPath("x/../y #1.txt"), cwd + "/y\\ \\#1.txt");
}

}  // namespace
}  // namespace zav::codegen
