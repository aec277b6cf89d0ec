/*
 * Turns registered flags into CLI11 options and checks which ones are offered, how their text
 * reaches the flag and which source is recorded. The helper entries write through a pointer into a
 * variable of the test, and a FlagRegistrar keeps such an entry in the global registry while it
 * lives. The registrars must therefore exist before RegisterCliOptions runs, and parsing comes
 * last.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zav/cvar_options.h"
#include "zav/cvar.h"

namespace zav::cvar {
namespace {

// Both lambdas keep the pointer, so the variable must outlive the registration.
FlagEntry BoolEntry(std::string name, bool* value) {
  FlagEntry entry;
  entry.name = std::move(name);
  entry.type = FlagType::kBool;
  entry.description = "A switch";
  entry.parse = [value](std::string_view text) {
    // Exactly these two words are accepted; other text leaves the variable as it was.
    if (text != "true" && text != "false") return false;
    *value = text == "true";
    return true;
  };
  entry.format = [value] { return std::string(*value ? "true" : "false"); };
  return entry;
}

FlagEntry CountEntry(std::string name, uint32_t* value, FlagType type = FlagType::kUInt32) {
  FlagEntry entry;
  entry.name = std::move(name);
  entry.type = type;
  entry.description = "A count";
  entry.parse = [value](std::string_view text) {
    // Checked before the conversion, because std::stoul throws on empty text and would accept a
    // leading sign or blank.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
      return false;
    *value = static_cast<uint32_t>(std::stoul(std::string(text)));
    return true;
  };
  entry.format = [value] { return std::to_string(*value); };
  return entry;
}

void ParseArgs(CLI::App& app, const std::vector<std::string>& args) {
  // CLI11 takes the first word as the program's name, so the arguments start at index 1.
  std::vector<const char*> argv = {"corvane"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  app.parse(static_cast<int>(argv.size()), argv.data());
}

class CliOptionsTest : public ::testing::Test {
 protected:
  // Members are built in the order of their declaration, so the three flags are registered and
  // app_ exists by the time this body runs.
  CliOptionsTest() { RegisterCliOptions(app_, "Configuration Variables"); }
  // The environment belongs to the process; a leftover value would be applied by the next test
  // that calls ApplyEnvironment.
  ~CliOptionsTest() override { unsetenv("ZAV_TEST_COUNT"); }

  void Parse(const std::vector<std::string>& args) { ParseArgs(app_, args); }

  bool switch_ = false;
  uint32_t count_ = 7;
  uint32_t internal_ = 0;
  FlagRegistrar switch_flag_{BoolEntry("test_switch", &switch_)};
  FlagRegistrar count_flag_{CountEntry("test_count", &count_)};
  FlagRegistrar internal_flag_{CountEntry("test_internal", &internal_, FlagType::kInternal)};
  CLI::App app_{"test", "corvane"};
};

TEST(CliOptionsBool, PlainAndNegatedFormsAddUp) {
  struct Case {
    std::vector<std::string> args;
    bool expected;
  };
  // Counted as +1 for the plain and -1 for the negated form, the third row sums to 0 and is false,
  // the fourth to 1 and is true.
  const std::vector<Case> cases = {
      {{"--test_switch"}, true},
      {{"--no-test_switch"}, false},
      {{"--test_switch", "--no-test_switch"}, false},
      {{"--no-test_switch", "--test_switch", "--test_switch"}, true},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected value, so an option that does nothing fails the row.
    bool value = !c.expected;
    // The registration ends with the row, which frees the name for the next one.
    FlagRegistrar flag(BoolEntry("test_switch", &value));
    CLI::App app("test", "corvane");
    RegisterCliOptions(app, "Configuration Variables");
    ParseArgs(app, c.args);
    EXPECT_EQ(value, c.expected) << ::testing::PrintToString(c.args);
    EXPECT_EQ(GetFlagSource("test_switch"), Source::kCommandLine);
  }
}

TEST_F(CliOptionsTest, OptionsNotGivenLeaveTheirFlagsUntouched) {
  Parse({});
  EXPECT_EQ(count_, 7u);
  // The value alone would not show this, since "--test_count 7" would leave the same number.
  EXPECT_EQ(GetFlagSource("test_count"), Source::kDefault);
  EXPECT_EQ(GetFlagSource("test_switch"), Source::kDefault);
}

TEST_F(CliOptionsTest, InternalFlagsAreNoOptions) {
  // No option claims the name, so CLI11 reports the words as extras.
  EXPECT_THROW(Parse({"--test_internal", "3"}), CLI::ExtrasError);
  EXPECT_EQ(internal_, 0u);
}

TEST_F(CliOptionsTest, RejectedValueIsAValidationErrorNamingTheOption) {
  try {
    Parse({"--test_count", "abc"});
    FAIL() << "no error";
  } catch (const CLI::ValidationError& e) {
    EXPECT_STREQ(e.what(), "--test_count: invalid value 'abc'");
    EXPECT_EQ(e.get_exit_code(), static_cast<int>(CLI::ExitCodes::ValidationError));
  }
  EXPECT_EQ(count_, 7u);
}

TEST_F(CliOptionsTest, CommandLineWinsOverTheEnvironment) {
  setenv("ZAV_TEST_COUNT", "5", 1);
  // The environment is applied first and then overwritten, which is the order the precedence rests
  // on.
  ApplyEnvironment();
  EXPECT_EQ(count_, 5u);
  Parse({"--test_count", "9"});
  EXPECT_EQ(count_, 9u);
  EXPECT_EQ(GetFlagSource("test_count"), Source::kCommandLine);
}

TEST_F(CliOptionsTest, HelpListsTheFlagsInRegistryOrderUnderTheGroup) {
  const std::string help = app_.help();
  const size_t group = help.find("Configuration Variables:");
  ASSERT_NE(group, std::string::npos) << help;
  const size_t log_level = help.find("--log_level TEXT", group);
  const size_t switch_at = help.find("--test_switch", group);
  const size_t count_at = help.find("--test_count TEXT", group);
  // A missing option gives npos, the largest size_t. For test_count this comparison would still
  // pass, but the search for "A count" below then starts at npos and fails.
  EXPECT_LT(log_level, switch_at);
  EXPECT_LT(switch_at, count_at);
  EXPECT_NE(help.find("A switch", switch_at), std::string::npos);
  EXPECT_NE(help.find("A count", count_at), std::string::npos);
  EXPECT_EQ(help.find("test_internal"), std::string::npos);
}

}  // namespace
}  // namespace zav::cvar
