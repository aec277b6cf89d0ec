/*
 * Checks the codegen flags from two sides: the registry entry found by name, and the accessor that
 * returns a reference to the live variable. The tests write through the registry, by parse
 * callback or by name, and read back through the accessor. Those variables outlive a single test,
 * so each test that changes one holds a guard that puts the old value back. The test of the
 * defaults depends on this, as it compares the live values too.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/config/codegen_flags.h"
#include "zav/cvar.h"

namespace zav::codegen {
namespace {

// An unregistered name gives nullptr, so callers assert on the result before they dereference it.
const cvar::FlagEntry* FindFlag(std::string_view name) {
  const auto& registry = cvar::GetRegistry();
  auto it = std::find_if(registry.begin(), registry.end(), [&](const cvar::FlagEntry& e) { return e.name == name; });
  return it == registry.end() ? nullptr : &*it;
}

// Restores a flag's value after a test that changes it.
class FlagValueGuard {
 public:
  // The value is copied here, so a guard has to be declared before the first change. The
  // destructor also runs when a failed ASSERT leaves the test early.
  explicit FlagValueGuard(uint32_t& value) : value_(value), saved_(value) {}
  ~FlagValueGuard() { value_ = saved_; }

 private:
  uint32_t& value_;
  uint32_t saved_;
};

TEST(CodegenFlags, AllTwelveAreRegisteredInOrderWithTheirBoundsAndDefaults) {
  struct Expected {
    const char* name;
    // Holding the accessor rather than a value means that the variable is read when the row is
    // checked, not when the table is built.
    uint32_t& (*accessor)();
    uint32_t value;
    double min;
    double max;
  };
  const Expected expected[] = {
      {"max_file_size_bytes", flag_max_file_size_bytes, 1048576, 65536, 67108864},
      {"progress_log_frequency", flag_progress_log_frequency, 100, 1, 100000},
      {"max_discovery_iterations", flag_max_discovery_iterations, 1000, 1, 100000},
      {"max_vtable_iterations", flag_max_vtable_iterations, 100, 1, 100000},
      {"max_resolve_iterations", flag_max_resolve_iterations, 100, 1, 100000},
      {"max_eh_states", flag_max_eh_states, 100, 1, 100000},
      {"max_eh_try_blocks", flag_max_eh_try_blocks, 50, 1, 100000},
      {"max_eh_ip_map_entries", flag_max_eh_ip_map_entries, 200, 1, 100000},
      {"max_seh_scope_entries", flag_max_seh_scope_entries, 100, 1, 100000},
      {"backward_scan_limit", flag_backward_scan_limit, 64, 1, 10000},
      {"max_jump_table_entries", flag_max_jump_table_entries, 512, 1, 100000},
      {"max_blocks_per_function", flag_max_blocks_per_function, 10000, 1, 1000000},
  };
  std::vector<std::string> codegen_names;
  for (const cvar::FlagEntry& entry : cvar::GetRegistry()) {
    if (entry.category == "Codegen") codegen_names.push_back(entry.name);
  }
  // Must stop the test on a mismatch, because the loop indexes codegen_names by the position in
  // the expected table.
  ASSERT_EQ(codegen_names.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const Expected& e = expected[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(codegen_names[i], e.name);
    const cvar::FlagEntry* entry = FindFlag(e.name);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->type, cvar::FlagType::kUInt32);
    EXPECT_EQ(entry->lifecycle, 0);
    EXPECT_EQ(entry->range_min, e.min);
    EXPECT_EQ(entry->range_max, e.max);
    EXPECT_FALSE(entry->description.empty());
    EXPECT_EQ(entry->default_text, std::to_string(e.value));
    EXPECT_EQ(entry->format(), std::to_string(e.value));
    EXPECT_EQ(e.accessor(), e.value);
  }
}

TEST(CodegenFlags, ParseCallbackReadsLeadingDecimalDigitsWithoutWrapping) {
  FlagValueGuard guard(flag_max_blocks_per_function());
  const cvar::FlagEntry* entry = FindFlag("max_blocks_per_function");
  ASSERT_NE(entry, nullptr);
  struct Case {
    const char* text;
    bool accepted;
    uint32_t value;  // the variable afterwards
  };
  // The rows share one variable and depend on their order: a refused row expects what the last
  // accepted row left, so "0x40" still shows the 64 from "64k". The last row is accepted although
  // the flag's registered minimum is 1, so the callback itself does not apply the range.
  const Case cases[] = {
      {"4294967295", true, 4294967295u},
      {"4294967296", false, 4294967295u},  // a refused text keeps the previous value
      {"99999999999", false, 4294967295u},
      {"", false, 4294967295u},
      {"-1", false, 4294967295u},
      {" 5", false, 4294967295u},
      {"+5", false, 4294967295u},
      {"00064", true, 64},
      {"12abc", true, 12},
      {"64k", true, 64},
      {"0x40", false, 64},  // a hexadecimal prefix is refused, not read as 0
      {"0", true, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(entry->parse(c.text), c.accepted) << '"' << c.text << '"';
    EXPECT_EQ(flag_max_blocks_per_function(), c.value) << '"' << c.text << '"';
  }
}

TEST(CodegenFlags, RegistrySetsAndShowsValuesWithinTheRegisteredRange) {
  FlagValueGuard size_guard(flag_max_file_size_bytes());
  FlagValueGuard progress_guard(flag_progress_log_frequency());
  EXPECT_TRUE(cvar::SetFlagFromCommandLine("progress_log_frequency", "7"));
  EXPECT_EQ(flag_progress_log_frequency(), 7u);
  EXPECT_EQ(cvar::GetFlagByName("progress_log_frequency"), "7");
  // 1000 lies below the minimum of 65536 and leaves the default in place, while 65536 itself is
  // accepted: the lower bound is inclusive.
  EXPECT_FALSE(cvar::SetFlagFromCommandLine("max_file_size_bytes", "1000"));
  EXPECT_EQ(flag_max_file_size_bytes(), 1048576u);
  EXPECT_TRUE(cvar::SetFlagFromEnvironment("max_file_size_bytes", "65536"));
  EXPECT_EQ(flag_max_file_size_bytes(), 65536u);
}

}  // namespace
}  // namespace zav::codegen
