/*
 * Registers flags in the process-wide registry and drives them by name, as the command line and
 * the environment do, then checks value, source and order. A TestFlag owns the number, its entry
 * reads and writes it through callbacks, and a FlagRegistrar holds the registration until it is
 * destroyed. Built-in flags such as log_level share the registry, so changes to them and to the
 * environment reach beyond a single test.
 */
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "zav/cvar.h"

namespace zav::cvar {
namespace {

// An unsigned flag that accepts decimal text, like the toolkit's limits.
struct TestFlag {
  uint32_t value = 7;
  // The callbacks capture this, so the TestFlag must neither move nor die while its entry is
  // registered.
  FlagEntry entry(const std::string& name) {
    FlagEntry e;
    e.name = name;
    e.type = FlagType::kUInt32;
    e.category = "Test";
    e.description = "a test flag";
    e.default_text = "7";
    e.parse = [this](std::string_view text) {
      if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
      value = static_cast<uint32_t>(std::stoul(std::string(text)));
      return true;
    };
    e.format = [this] { return std::to_string(value); };
    return e;
  }
};

TEST(FlagRegistry, RefusesDuplicateNamesAndUnregistersOnDestruction) {
  TestFlag a, b;
  {
    FlagRegistrar first(a.entry("dup_flag"));
    EXPECT_EQ(first.name(), "dup_flag");
    // The first owner keeps the name. The refused registrar reports an empty name, and setting the
    // flag reaches a (5) while b stays at 7.
    FlagRegistrar second(b.entry("dup_flag"));
    EXPECT_TRUE(second.name().empty());
    ASSERT_TRUE(SetFlagFromCommandLine("dup_flag", "5"));
    EXPECT_EQ(a.value, 5u);
    EXPECT_EQ(b.value, 7u);
  }
  // Once both registrars are gone, reading gives an empty optional and setting returns false.
  EXPECT_FALSE(GetFlagByName("dup_flag").has_value());
  EXPECT_FALSE(SetFlagFromCommandLine("dup_flag", "5"));
}

TEST(FlagRegistry, RejectsBadTextAndOutOfRangeValuesKeepingTheOldValue) {
  TestFlag f;
  FlagRegistrar r = FlagRegistrar(f.entry("ranged_flag")).lifecycle(0).range(1, 100);
  struct Case {
    const char* text;
    bool accepted;
    uint32_t after;
  };
  // The rows build on each other: after a refusal the value is the one the last accepted row left.
  // Both limits belong to the range, so 1 and 100 pass while 0 and 101 do not. "-3" already fails
  // the digit check in parse.
  const Case cases[] = {
      {"50", true, 50}, {"abc", false, 50}, {"", false, 50},  {"0", false, 50},
      {"101", false, 50}, {"100", true, 100}, {"1", true, 1}, {"-3", false, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SetFlagFromCommandLine("ranged_flag", c.text), c.accepted) << c.text;
    EXPECT_EQ(f.value, c.after) << c.text;
    EXPECT_EQ(*GetFlagByName("ranged_flag"), std::to_string(c.after));
  }
  // The refused last row does not disturb the source recorded by the accepted ones.
  EXPECT_EQ(*GetFlagSource("ranged_flag"), Source::kCommandLine);
}

TEST(FlagRegistry, EnvironmentSetsFlagsUnderItsNamingScheme) {
  TestFlag f;
  FlagRegistrar r(f.entry("env_flag"));
  EXPECT_EQ(EnvironmentName("env_flag"), "ZAV_ENV_FLAG");
  EXPECT_EQ(*GetFlagSource("env_flag"), Source::kDefault);
  setenv("ZAV_ENV_FLAG", "42", 1);
  // Only a lower bound, because the environment of the test run may set other flags too.
  EXPECT_GE(ApplyEnvironment(), 1);
  EXPECT_EQ(f.value, 42u);
  EXPECT_EQ(*GetFlagSource("env_flag"), Source::kEnvironment);
  // The command line wins over the environment.
  EXPECT_TRUE(SetFlagFromCommandLine("env_flag", "43"));
  EXPECT_EQ(*GetFlagSource("env_flag"), Source::kCommandLine);
  // Bad text in the environment is no error for the caller; the flag keeps the 43 from the command
  // line.
  setenv("ZAV_ENV_FLAG", "not-a-number", 1);
  ApplyEnvironment();
  EXPECT_EQ(f.value, 43u);
  unsetenv("ZAV_ENV_FLAG");
}

TEST(FlagRegistry, RegistryKeepsRegistrationOrderAndTheRuntimeFlags) {
  TestFlag a, b;
  FlagRegistrar ra(a.entry("order_a"));
  FlagRegistrar rb(b.entry("order_b"));
  std::vector<std::string> names;
  for (const FlagEntry& e : GetRegistry()) names.push_back(e.name);
  // A name that is not found gives names.size(), so "less than size" below means that the flag is
  // present.
  auto pos = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  EXPECT_LT(pos("log_level"), static_cast<long>(names.size()));
  EXPECT_LT(pos("log_file"), static_cast<long>(names.size()));
  EXPECT_LT(pos("order_a"), pos("order_b"));
  // This needs log_level at its default, so a test that runs earlier in the process and changes it
  // must restore it.
  EXPECT_EQ(*GetFlagByName("log_level"), "info");
  EXPECT_FALSE(SetFlagFromCommandLine("log_level", "loud"));
  EXPECT_TRUE(SetFlagFromCommandLine("log_level", "debug"));
  EXPECT_EQ(*GetFlagByName("log_level"), "debug");
}

TEST(FlagRegistry, StartupFlagsRefuseChangesOnceFrozen) {
  TestFlag f;
  FlagRegistrar r = FlagRegistrar(f.entry("startup_flag")).lifecycle(kLifecycleStartup);
  EXPECT_TRUE(SetFlagFromCommandLine("startup_flag", "3"));
  // The call names no flag: it freezes the startup flags as a group. The same kind of change was
  // accepted just before it.
  FreezeStartupFlags();
  EXPECT_FALSE(SetFlagFromCommandLine("startup_flag", "4"));
  EXPECT_EQ(f.value, 3u);
}

TEST(FlagRegistry, MovedRegistrarKeepsTheFlagRegistered) {
  TestFlag f;
  std::optional<FlagRegistrar> holder;
  {
    FlagRegistrar temp(f.entry("moved_flag"));
    // temp is destroyed at the end of this block. Having been moved from, it must not unregister
    // the flag, which now ends with holder.
    holder.emplace(std::move(temp));
  }
  EXPECT_TRUE(GetFlagByName("moved_flag").has_value());
  holder.reset();
  EXPECT_FALSE(GetFlagByName("moved_flag").has_value());
}

}  // namespace
}  // namespace zav::cvar
