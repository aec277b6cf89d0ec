#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The runtime flag registry: named values that the command line, the
// environment and the program itself can set.
namespace zav::cvar {

enum class FlagType : int32_t {
  kBool = 0,
  kInt32 = 1,
  kInt64 = 2,
  kUInt32 = 3,
  kUInt64 = 4,
  kDouble = 5,
  kString = 6,
  kInternal = 7,  // never offered on the command line
};

// Where a flag's current value came from.
enum class Source : int32_t {
  kDefault = 0,
  kProgram = 1,
  kEnvironment = 2,
  kCommandLine = 3,
};

// Lifecycle 0: the value may change at any time. 1: only until the runtime
// has been set up (Runtime::Setup); later changes are refused.
inline constexpr int32_t kLifecycleAnyTime = 0;
inline constexpr int32_t kLifecycleStartup = 1;

struct FlagEntry {
  std::string name;
  FlagType type = FlagType::kString;
  std::string category;
  std::string description;
  std::function<bool(std::string_view)> parse;  // false: text rejected
  std::function<std::string()> format;          // current value as text
  std::function<void(std::string_view)> on_change;
  int32_t lifecycle = kLifecycleAnyTime;
  std::optional<double> range_min;
  std::optional<double> range_max;
  std::string default_text;
  Source source = Source::kDefault;
};

// Adds the entry; no value when the name is empty, already taken, or the
// entry has no parse or format callback.
std::optional<uint64_t> RegisterFlag(FlagEntry entry);

// Removes the flag of that name; false when there is none.
bool UnregisterFlag(std::string_view name);

// Every registered flag in registration order.
const std::vector<FlagEntry>& GetRegistry();

// Sets a flag from user text. False when the flag is unknown, the text is
// rejected by the flag, the value lies outside the flag's range, or the
// flag's lifecycle no longer allows changes. A refused value leaves the
// flag as it was.
bool SetFlagFromCommandLine(std::string_view name, std::string_view value);
bool SetFlagFromEnvironment(std::string_view name, std::string_view value);
bool SetFlag(std::string_view name, std::string_view value);  // by the program

std::optional<Source> GetFlagSource(std::string_view name);

// The current value as text, or no value for an unknown flag.
std::optional<std::string> GetFlagByName(std::string_view name);

// The environment variable that sets a flag: "ZAV_" and the name in upper
// case, e.g. ZAV_MAX_JUMP_TABLE_ENTRIES for max_jump_table_entries.
std::string EnvironmentName(std::string_view flag_name);

// Applies every environment variable named after a registered flag.
// Returns the number of flags set; rejected values are logged and skipped.
int ApplyEnvironment();

// Closes the startup window: flags of lifecycle 1 refuse changes afterwards.
void FreezeStartupFlags();

// Registers a flag on construction and removes it again on destruction.
// Movable, not copyable; a moved-from registrar removes nothing.
class FlagRegistrar {
 public:
  explicit FlagRegistrar(FlagEntry entry);
  FlagRegistrar(FlagRegistrar&& other) noexcept;
  FlagRegistrar& operator=(FlagRegistrar&& other) noexcept;
  FlagRegistrar(const FlagRegistrar&) = delete;
  FlagRegistrar& operator=(const FlagRegistrar&) = delete;
  ~FlagRegistrar();

  // Edits the registered entry in place; does nothing when registration failed.
  FlagRegistrar&& apply_(const std::function<void(FlagEntry&)>& edit) &&;
  FlagRegistrar&& lifecycle(int32_t value) &&;
  FlagRegistrar&& range(double min, double max) &&;

  // The registered name; empty when the registry refused the flag.
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

}  // namespace zav::cvar

namespace zav::cvar {

// An entry for a text flag stored in *value (which must outlive the flag).
FlagEntry StringFlagEntry(std::string name, std::string category, std::string description,
                          std::string* value);

}  // namespace zav::cvar
