/*
 * Exercises loading a record from an inline table that can pull in other files. Each test writes
 * small TOML files into a scratch folder, loads a table with that folder as its base, and checks
 * the returned flag, the record and the log. Included files are applied before the keys of the
 * table that names them, and the finished record then passes final checks that can still fail the
 * load. Tests that load repeatedly reset the record in between.
 */
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <toml++/toml.h>

#include "codegen/config/config.h"
#include "codegen/config/config_test_support.h"

namespace zav::codegen {
namespace {

using testing_support::LogCapture;
using testing_support::ScratchDir;

class ConfigLoading : public ::testing::Test {
 protected:
  // Loads an inline table (as the manifest hands it over) against the folder.
  bool Load(const std::string& inline_toml) { return config.LoadFromTable(toml::parse(inline_toml), dir.path()); }

  // GoogleTest builds a new fixture object for each test, so the folder, the captured log and the
  // record start fresh every time.
  ScratchDir dir{"config-loading"};
  LogCapture log;
  CodegenConfig config;
};

TEST_F(ConfigLoading, IncludedValuesLoseToTheIncludingTableWithinTheReplacementRules) {
  dir.write("base.toml",
            "file_path = 'base.xex'\nskip_lr = true\nsetjmp_address = 0x82000000\n"
            "[analysis]\nexception_handler_funcs = [0x82000010]\n");
  // The entry is relative to this file's own folder, so ../base.toml leads back out of sub to the
  // file written above.
  dir.write("sub/extra.toml", "includes = ['../base.toml']\nout_directory_path = 'out'\nctr_as_local = true\n");
  // The 7 in the includes list is not text and is skipped without failing the load. The empty path
  // and the zero address leave the included values standing, while skip_lr = false overrides the
  // included true.
  ASSERT_TRUE(Load(
      "includes = ['sub/extra.toml', 7]\nfile_path = ''\nskip_lr = false\nsetjmp_address = 0\n"
      "[analysis]\nexception_handler_funcs = [0x82000010, 0x82000000]\n"));
  EXPECT_EQ(config.file_path, "base.xex");
  EXPECT_FALSE(config.skip_lr);
  EXPECT_TRUE(config.ctr_as_local);
  EXPECT_EQ(config.setjmp_address, 0x82000000u);
  // Lists from the files are merged rather than replaced: 0x82000010 appears in both and is kept
  // once, and the result is in ascending order.
  EXPECT_EQ(config.exception_handler_funcs, (std::vector<uint32_t>{0x82000000, 0x82000010}));
  EXPECT_EQ(config.loaded_files,
            (std::vector<std::string>{(dir.path() / "sub/extra.toml").string(), (dir.path() / "base.toml").string()}))
      << "canonical paths in opening order; the inline table adds none";
  EXPECT_TRUE(log.contains("debug|[config] loaded: extra.toml"));
  EXPECT_TRUE(log.contains("debug|[config]   skip_lr: true -> false (overridden)"));
}

TEST_F(ConfigLoading, AFileReachedTwiceFails) {
  struct Case {
    const char* name;
    const char* a;
    const char* inline_toml;
  };
  // The diamond has no cycle, since a.toml and b.toml merely share c.toml, yet the second arrival
  // at that file is refused in the same way. The last row shows that files are told apart by
  // resolved path, not by spelling.
  const Case cases[] = {
      {"self include", "includes = ['a.toml']\nfile_path = 'x'", "includes = ['a.toml']"},
      {"diamond", "includes = ['c.toml']", "includes = ['a.toml', 'b.toml']"},
      {"same file by another spelling", "file_path = 'x'", "includes = ['a.toml', 'sub/../a.toml']"},
  };
  dir.write("b.toml", "includes = ['c.toml']");
  dir.write("c.toml", "file_path = 'x'");
  // Writing this file creates the folder sub; without it, the path sub/../a.toml would lead
  // through a folder that does not exist.
  dir.write("sub/keep", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config = {};
    log.clear();
    dir.write("a.toml", c.a);
    EXPECT_FALSE(Load(c.inline_toml));
    const std::string twice = std::string(c.name) == "diamond" ? "c.toml" : "a.toml";
    EXPECT_TRUE(log.contains("error|[config] circular include detected: " + (dir.path() / twice).string()))
        << log.text();
  }
}

TEST_F(ConfigLoading, IncludesNestThirtyTwoLevelsDeep) {
  // level1.toml includes level2.toml, and so on; the last one sets file_path.
  auto build_chain = [&](int levels) {
    // For 32 levels this writes files 1 to 31, each including the next, and the line below writes
    // file 32. The inline table does not count as a level.
    for (int i = 1; i < levels; ++i) dir.write(fmt::format("level{}.toml", i), fmt::format("includes = ['level{}.toml']", i + 1));
    dir.write(fmt::format("level{}.toml", levels), "file_path = 'deep.xex'");
  };
  build_chain(32);
  EXPECT_TRUE(Load("includes = ['level1.toml']"));
  EXPECT_EQ(config.file_path, "deep.xex");
  EXPECT_EQ(config.loaded_files.size(), 32u);

  config = {};
  // Rewrites level32.toml, which held file_path until now, so that it includes level33.toml, the
  // file at which the limit is reported.
  build_chain(33);
  EXPECT_FALSE(Load("includes = ['level1.toml']"));
  EXPECT_TRUE(log.contains("error|[config] include depth exceeds maximum (32) at: " +
                           (dir.path() / "level33.toml").string()))
      << log.text();
}

TEST_F(ConfigLoading, MissingIncludesNameTheEntryAndTheIncludingSource) {
  EXPECT_FALSE(Load("includes = ['nope.toml']\nfile_path = 'x'"));
  // The message repeats the entry as written and names the source that asked for it: <inline> for
  // the table, or the bare file name for a file.
  EXPECT_TRUE(log.contains("error|[config] included file not found: nope.toml (resolved from <inline>)"));
  log.clear();
  config = {};
  dir.write("a.toml", "includes = ['sub/nope.toml']");
  EXPECT_FALSE(Load("includes = ['a.toml']\nfile_path = 'x'"));
  EXPECT_TRUE(log.contains("error|[config] included file not found: sub/nope.toml (resolved from a.toml)"));
  EXPECT_EQ(config.file_path, "") << "the including table's keys are not applied after a failed include";
}

TEST_F(ConfigLoading, ParseErrorsFailAndTheFileStaysListed) {
  const std::string bad = dir.write("bad.toml", "file_path = = 1\n").string();
  EXPECT_FALSE(Load("includes = ['bad.toml']\nfile_path = 'x'"));
  // Searches for the start of the line only, because the parser's own description follows the
  // colon.
  EXPECT_NE(log.text().find("error|Failed to parse config file '" + bad + "': "), std::string::npos) << log.text();
  EXPECT_EQ(config.loaded_files, std::vector<std::string>{bad});
}

TEST_F(ConfigLoading, FinalChecksRefuseTheRecord) {
  EXPECT_FALSE(Load("out_directory_path = 'out'"));
  // The missing field does not end the checks at once: validation still runs and adds its warning.
  EXPECT_EQ(log.text(),
            "error|Missing required field: file_path\n"
            "warning|[config] file_path is empty\n");
  log.clear();
  config = {};
  EXPECT_FALSE(Load("file_path = 'a.xex'\nout_directory_path = 'out'\nsetjmp_address = 0x82000002"));
  EXPECT_TRUE(log.contains("error|[config] setjmp address 0x82000002 is not 4-byte aligned"));
  log.clear();
  config = {};
  // The second function lies inside the first, which covers 0x82000000 to 0x82000008, but its
  // parent makes it a chunk, so no overlap is reported. The empty output folder only warns, and
  // the load succeeds.
  EXPECT_TRUE(Load("file_path = 'a.xex'\n[functions]\n0x82000000 = {size = 8}\n0x82000004 = {parent = 0x82000000}"));
  EXPECT_EQ(log.text(),
            "debug|[config]   [functions] added/updated 2 entries from <inline>\n"
            "trace|Loaded 2 function configs (1 standalone, 1 chunks)\n"
            "warning|[config] out_directory_path is empty\n");
}

}  // namespace
}  // namespace zav::codegen
