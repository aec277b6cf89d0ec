/*
 * Checks the round trip of the installer's progress record, a small text file of `xex`, `done` and
 * `applied` lines. One test feeds handwritten text to read_install_state and compares the three
 * fields; the other writes a state, compares the exact bytes and reads them back. Reading has no
 * error result: input it can't use gives an empty state.
 */
#include <gtest/gtest.h>

#include "pipeline/install_state.h"
#include "test_support.h"

namespace installer {
namespace {

class InstallStateFile : public test::TempDirTest {};

TEST_F(InstallStateFile, ReadsTolerantly) {
  struct Case {
    const char* text;
    std::vector<std::string> done;
    std::optional<std::string> xex;
    bool applied;
  };
  // Finished steps accumulate in order, duplicates included, while the last `xex` line wins.
  // Keywords are case-sensitive. Leading blanks spoil a `done` line but not `applied`, and `done`
  // needs its following space: `done ` records one empty name, bare `done` records none.
  const Case cases[] = {
      {"xex abc\ndone one\ndone two\napplied\n", {"one", "two"}, "abc", true},
      {"xex abc\r\ndone one  \r\ndone two\t\r\n  applied  \r\n", {"one", "two"}, "abc", true},
      {"done a\ndone a\n", {"a", "a"}, std::nullopt, false},
      {"xex first\nxex  second \n", {}, "second", false},
      {"done \n", {""}, std::nullopt, false},
      {"xex\ndone\n# done x\n  done y\nDone z\nAPPLIED\napplied!\n\n", {}, std::nullopt, false},
      {"done caf\xC3\xA9\xE3\x80\x80\n", {"caf\xC3\xA9"}, std::nullopt, false},
      {"xex abc\ndone one\xFF\n", {}, std::nullopt, false},  // not UTF-8: the empty state
  };
  for (const Case& c : cases) {
    const InstallState state = read_install_state(write("state", c.text));
    EXPECT_EQ(state.done, c.done) << c.text;
    EXPECT_EQ(state.xex, c.xex) << c.text;
    EXPECT_EQ(state.applied, c.applied) << c.text;
  }
  const InstallState missing = read_install_state(dir / "none");
  EXPECT_TRUE(missing.done.empty());
  EXPECT_FALSE(missing.xex.has_value());
}

TEST_F(InstallStateFile, WritesAndReadsBack) {
  // The `.installer` folder does not exist yet, so the write has to create it.
  const fs::path path = dir / ".installer" / "state";
  const InstallState state{{"unpack", "codegen"}, "0123abcd", true};
  ASSERT_TRUE(write_install_state(path, state).has_value());
  EXPECT_EQ(test::slurp(path), "xex 0123abcd\ndone unpack\ndone codegen\napplied\n");
  const InstallState back = read_install_state(path);
  EXPECT_EQ(back.done, state.done);
  EXPECT_EQ(back.xex, state.xex);
  EXPECT_TRUE(back.applied);
  ASSERT_TRUE(write_install_state(path, InstallState{}).has_value());
  EXPECT_EQ(test::slurp(path), "");
  EXPECT_FALSE(fs::exists(dir / ".installer" / "state.installer-tmp"));
}

}  // namespace
}  // namespace installer
