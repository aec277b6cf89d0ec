/*
 * Checks how functions are spread over output files and how that choice survives from run to run.
 * Assign takes addresses with sizes and a byte budget, and returns for each file the positions of
 * its items in the input, not their addresses; it also updates the assignments held in the
 * partition. Save turns that state into JSON and Load restores it, so that a later Assign can
 * leave functions where they were. Several tests set the fields directly to stand for a loaded
 * state.
 */
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "codegen/config/config_test_support.h"
#include "codegen/output/output_partition.h"

namespace zav::codegen {
namespace {

using testing_support::LogCapture;
using testing_support::ScratchDir;
using Files = std::vector<std::vector<std::size_t>>;

TEST(OutputPartition, FreshPartitionSpreadsOverTheLightestFiles) {
  LogCapture log;
  OutputPartition partition;
  const std::vector<PartitionItem> items = {
      {0x82000000, 1000000}, {0x82001000, 900000}, {0x82002000, 500000}, {0x82003000, 50000}, {0x82004000, 50000}};
  // The sizes add up to 2500000, which is 2.4 budgets and so three files. The first three items
  // take one file each; file 2 then holds 500000, and still has the least at 550000, so both small
  // items join it.
  const Files files = partition.Assign(items, 1048576);
  EXPECT_EQ(files, (Files{{0}, {1}, {2, 3, 4}}));
  EXPECT_EQ(partition.file_count, 3u);
  EXPECT_TRUE(log.contains("debug|Partitioning 5 functions across 3 output file(s)")) << log.text();
}

TEST(OutputPartition, FileCountEdges) {
  // A budget of zero puts everything into one file, and a fresh partition without items still has
  // one, empty file. With an unchanged budget the stored count of three stands, even with nothing
  // to place.
  OutputPartition zero_budget;
  EXPECT_EQ(zero_budget.Assign({{1, 10}, {2, 10}}, 0), (Files{{0, 1}}));
  OutputPartition nothing;
  EXPECT_EQ(nothing.Assign({}, 1048576), (Files{{}}));
  OutputPartition kept;
  kept.file_count = 3;
  kept.max_file_bytes = 100;
  EXPECT_EQ(kept.Assign({}, 100), (Files{{}, {}, {}}));
}

TEST(OutputPartition, FunctionsKeepTheirFilesAcrossRuns) {
  ScratchDir dir("partition");
  OutputPartition first;
  // 240 bytes at 100 per file round up to three files, so two of the four functions share one.
  first.Assign({{0x10, 60}, {0x20, 60}, {0x30, 60}, {0x40, 60}}, 100);  // three files
  dir.write("codegen.partition.json", first.Save());

  OutputPartition second = OutputPartition::Load(dir.path() / "codegen.partition.json");
  // With 0x20 gone its file holds 0 bytes and the others at least 60, so 0x28 has one possible
  // place.
  ASSERT_EQ(second.file_count, 3u);
  // 0x20 removed, 0x28 added: it goes to the lightest file, the rest stay.
  const Files files = second.Assign({{0x10, 60}, {0x28, 5}, {0x30, 60}, {0x40, 60}}, 100);
  EXPECT_EQ(second.assignments.at(0x10), first.assignments.at(0x10));
  EXPECT_EQ(second.assignments.at(0x30), first.assignments.at(0x30));
  EXPECT_EQ(second.assignments.at(0x40), first.assignments.at(0x40));
  EXPECT_EQ(second.assignments.at(0x28), first.assignments.at(0x20)) << "the file 0x20 left is the lightest";
  EXPECT_FALSE(second.assignments.contains(0x20));
  EXPECT_EQ(files.size(), 3u);
}

TEST(OutputPartition, ChangedBudgetRepartitions) {
  LogCapture log;
  OutputPartition partition;
  partition.file_count = 2;
  partition.max_file_bytes = 100;
  partition.assignments = {{0x10, 1}, {0x20, 7}};
  // A new budget drops the old placement altogether: 20 bytes fit one file of 1000, so the count
  // falls from 2 to 1 and both functions start again in file 0.
  EXPECT_EQ(partition.Assign({{0x10, 10}, {0x20, 10}}, 1000), (Files{{0, 1}}));
  EXPECT_TRUE(log.contains("debug|Byte budget changed (100 -> 1000), repartitioning from scratch")) << log.text();
}

TEST(OutputPartition, StaleIndexIsPlacedAnew) {
  OutputPartition partition;
  partition.file_count = 3;
  partition.max_file_bytes = 100;
  partition.assignments = {{0x10, 7}, {0x20, 2}};
  // Index 7 is out of range for three files, so 0x10 is placed again, while 0x20 stays in file 2.
  // Files 0 and 1 are both empty and the lower one wins; file 1 stays in the result although it is
  // empty.
  EXPECT_EQ(partition.Assign({{0x10, 10}, {0x20, 10}}, 100), (Files{{0}, {}, {1}}));
}

TEST(OutputPartition, LoadSkipsWhatItCannotUse) {
  struct Case {
    const char* name;
    const char* text;
    uint64_t file_count;
    std::vector<std::pair<uint32_t, uint64_t>> assignments;
    const char* log_line;
  };
  // In the first case a key may have a 0x prefix or leading zeros as long as its value fits 32
  // bits: "0082000000" is the same address as "0x82000000", but "8200000000" is too large. Empty
  // or non-hex keys and negative or fractional indexes are dropped one by one, while a wrong
  // version or an unusable count gives an empty partition.
  const Case cases[] = {
      {"keys and values",
       R"({"version": 2, "file_count": 3, "max_file_bytes": 100, "assignments": {"0x82000000": 1,
           "8200000000": 1, "": 1, "82g00000": 1, "82000004": -1, "82000008": 1.5, "8200000C": 2,
           "0082000000": 1, "82000010": 0}})",
       3, {{0x82000000, 1}, {0x8200000C, 2}, {0x82000010, 0}}, nullptr},
      {"a later key for the same address wins", R"({"version": 2, "file_count": 2, "max_file_bytes": 1,
           "assignments": {"0082000000": 0, "82000000": 1}})",
       2, {{0x82000000, 1}}, nullptr},
      {"version 1", R"({"version": 1, "file_count": 3})", 0, {},
       "debug|Ignoring partition sidecar from another version: "},
      {"version as text", R"({"version": "2", "file_count": 3})", 0, {},
       "debug|Ignoring partition sidecar from another version: "},
      {"an array", "[]", 0, {}, "warning|Ignoring malformed partition sidecar: "},
      {"not JSON", "{", 0, {}, "warning|Ignoring malformed partition sidecar: "},
      {"a negative count", R"({"version": 2, "file_count": -3})", 0, {}, nullptr},
      {"an absurd count", R"({"version": 2, "file_count": 100000000000, "max_file_bytes": 1})", 0, {}, nullptr},
  };
  LogCapture log;
  ScratchDir dir("load");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    const auto path = dir.write("codegen.partition.json", c.text);
    const OutputPartition partition = OutputPartition::Load(path);
    EXPECT_EQ(partition.file_count, c.file_count);
    // The equal size together with the lookups below shows that no rejected key slipped in.
    EXPECT_EQ(partition.assignments.size(), c.assignments.size());
    for (const auto& [address, index] : c.assignments) EXPECT_EQ(partition.assignments.at(address), index);
    // A null log line means that the log is not checked, not that it must be empty.
    if (c.log_line != nullptr) {
      EXPECT_TRUE(log.contains(c.log_line + path.string())) << log.text();
    }
  }
  EXPECT_EQ(OutputPartition::Load(dir.path() / "absent").file_count, 0u);
}

TEST(OutputPartition, SaveTextIsTheJsonLibrarysText) {
  OutputPartition partition;
  partition.file_count = 161;
  partition.max_file_bytes = 0xFFFFFFFFFFull;
  // The addresses are 2500 apart and the indexes run through 0 to 160, which fits the count of
  // 161. The two entries after the loop add the lowest and highest address.
  for (uint32_t i = 0; i < 3000; ++i) partition.assignments[0x82000000u + 0x9C4u * i] = (i * 7) % 161;
  partition.assignments[0] = 0;
  partition.assignments[0xFFFFFFFF] = 160;
  nlohmann::json assigned = nlohmann::json::object();
  // Eight padded digits make the library's sorting by text equal to the order of the addresses,
  // which Save has to match byte for byte.
  for (const auto& [address, index] : partition.assignments) assigned[fmt::format("{:08X}", address)] = index;
  const nlohmann::json root = {{"version", 2},
                               {"file_count", partition.file_count},
                               {"max_file_bytes", partition.max_file_bytes},
                               {"assignments", assigned}};
  EXPECT_EQ(partition.Save(), root.dump(2) + "\n");
}

TEST(OutputPartition, SaveText) {
  OutputPartition partition;
  EXPECT_EQ(partition.Save(),
            "{\n  \"assignments\": {},\n  \"file_count\": 0,\n  \"max_file_bytes\": 0,\n  \"version\": 2\n}\n");
  // Given out of order on purpose: 0x10 has to come first in the text, padded to 00000010.
  partition.assignments = {{0x82000000, 1}, {0x10, 0}};
  partition.file_count = 2;
  partition.max_file_bytes = 1048576;
  EXPECT_EQ(partition.Save(),
            "{\n  \"assignments\": {\n    \"00000010\": 0,\n    \"82000000\": 1\n  },\n  \"file_count\": 2,\n"
            "  \"max_file_bytes\": 1048576,\n  \"version\": 2\n}\n");
}

}  // namespace
}  // namespace zav::codegen
