/*
 * Keeps a process-wide registry of named flags and reads and writes their values through each
 * entry's format and parse functions. Setting a flag from the command line, the environment or the
 * program goes through set_flag, which validates the text and records the source. FlagRegistrar
 * ties a registration to the lifetime of an object. There is no locking here, so callers must not
 * change the registry from several threads at once.
 */
#include "zav/cvar.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "zav/logging.h"
#include "zav/platform/env.h"

namespace zav::cvar {
namespace {

struct Registry {
  std::vector<FlagEntry> entries;
  uint64_t next_index = 0;
  bool startup_closed = false;
};

// A function-local static: usable from other static initialisers, and
// destroyed only after every registrar that was built after its first use.
Registry& registry() {
  static Registry instance;
  return instance;
}

// The pointer leads into the vector, so it is good only until the next flag is registered or
// removed.
FlagEntry* find(std::string_view name) {
  auto& entries = registry().entries;
  auto it = std::find_if(entries.begin(), entries.end(),
                         [&](const FlagEntry& e) { return e.name == name; });
  return it == entries.end() ? nullptr : &*it;
}

// Judges the value already stored, by formatting it and reading the text back as a number. Both
// bounds are inclusive, and either may be missing. With a bound set, text that does not start with
// a number fails.
bool in_range(const FlagEntry& entry) {
  if (!entry.range_min && !entry.range_max) return true;
  const std::string text = entry.format();
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return false;
  if (entry.range_min && value < *entry.range_min) return false;
  if (entry.range_max && value > *entry.range_max) return false;
  return true;
}

bool set_flag(std::string_view name, std::string_view value, Source source) {
  FlagEntry* entry = find(name);
  if (entry == nullptr) return false;
  if (entry->lifecycle == kLifecycleStartup && registry().startup_closed) return false;
  // parse overwrites the live value, so the old text is kept for undoing it. With a range of 1 to
  // 8 and a value of 4, setting "9" stores 9, fails the range check and parses "4" again; the
  // source stays as it was and on_change is not called.
  const std::string previous = entry->format();
  if (!entry->parse(value)) return false;
  if (!in_range(*entry)) {
    entry->parse(previous);
    return false;
  }
  // Set before the callback, so that code called from on_change already sees the new source. The
  // callback receives the text as given, not the formatted value.
  entry->source = source;
  if (entry->on_change) entry->on_change(value);
  return true;
}

}  // namespace

std::optional<uint64_t> RegisterFlag(FlagEntry entry) {
  // The other functions call parse and format without testing them, so an entry lacking either is
  // refused here.
  if (entry.name.empty() || !entry.parse || !entry.format) return std::nullopt;
  // The first registration of a name stays; a duplicate is turned away.
  if (find(entry.name) != nullptr) return std::nullopt;
  Registry& r = registry();
  r.entries.push_back(std::move(entry));
  // The counter only grows, so an index is not handed out again after its flag is removed.
  return r.next_index++;
}

bool UnregisterFlag(std::string_view name) {
  auto& entries = registry().entries;
  auto it = std::find_if(entries.begin(), entries.end(),
                         [&](const FlagEntry& e) { return e.name == name; });
  if (it == entries.end()) return false;
  entries.erase(it);
  return true;
}

const std::vector<FlagEntry>& GetRegistry() { return registry().entries; }

bool SetFlagFromCommandLine(std::string_view name, std::string_view value) {
  return set_flag(name, value, Source::kCommandLine);
}

bool SetFlagFromEnvironment(std::string_view name, std::string_view value) {
  return set_flag(name, value, Source::kEnvironment);
}

bool SetFlag(std::string_view name, std::string_view value) {
  return set_flag(name, value, Source::kProgram);
}

std::optional<Source> GetFlagSource(std::string_view name) {
  const FlagEntry* entry = find(name);
  if (entry == nullptr) return std::nullopt;
  return entry->source;
}

std::optional<std::string> GetFlagByName(std::string_view name) {
  const FlagEntry* entry = find(name);
  if (entry == nullptr) return std::nullopt;
  return entry->format();
}

// For example, "log_level" becomes "ZAV_LOG_LEVEL". The cast to unsigned char is needed because
// toupper is undefined for negative char values.
std::string EnvironmentName(std::string_view flag_name) {
  std::string result = "ZAV_";
  for (char c : flag_name) result += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

int ApplyEnvironment() {
  // The names are copied first because setting a flag can run its on_change callback, and a
  // callback that registers or removes flags would invalidate an iteration over the registry.
  std::vector<std::string> names;
  for (const FlagEntry& entry : GetRegistry()) names.push_back(entry.name);
  int applied = 0;
  for (const std::string& name : names) {
    const std::string variable = EnvironmentName(name);
    const std::optional<std::string> value = platform::env::get(variable);
    if (!value) continue;
    if (SetFlagFromEnvironment(name, *value)) {
      ++applied;
    } else {
      ZAV_LOG_WARN(RuntimeLogCategory(), "Ignoring {}='{}': not a valid value for flag {}", variable,
                   *value, name);
    }
  }
  return applied;
}

// From here on set_flag refuses flags with the startup lifecycle, whatever the source; nothing in
// this code reopens them.
void FreezeStartupFlags() { registry().startup_closed = true; }

// The name is copied before the entry is moved away. It is stored only on success, so a refused
// duplicate does not remove the first owner's flag when it is destroyed.
FlagRegistrar::FlagRegistrar(FlagEntry entry) {
  std::string name = entry.name;
  if (RegisterFlag(std::move(entry))) name_ = std::move(name);
}

FlagRegistrar::FlagRegistrar(FlagRegistrar&& other) noexcept : name_(std::move(other.name_)) {
  // A moved-from string need not be empty. A leftover name would make the old object unregister
  // the flag that now belongs to the new one.
  other.name_.clear();
}

FlagRegistrar& FlagRegistrar::operator=(FlagRegistrar&& other) noexcept {
  if (this != &other) {
    // The flag held so far is removed before the other one is taken over.
    if (!name_.empty()) UnregisterFlag(name_);
    name_ = std::move(other.name_);
    other.name_.clear();
  }
  return *this;
}

FlagRegistrar::~FlagRegistrar() {
  if (!name_.empty()) UnregisterFlag(name_);
}

// Finds the entry by name each time, as the vector may have moved it. After a refused registration
// the edit is skipped, yet the chain of calls still works.
FlagRegistrar&& FlagRegistrar::apply_(const std::function<void(FlagEntry&)>& edit) && {
  if (!name_.empty()) {
    if (FlagEntry* entry = find(name_)) edit(*entry);
  }
  return std::move(*this);
}

FlagRegistrar&& FlagRegistrar::lifecycle(int32_t value) && {
  return std::move(*this).apply_([value](FlagEntry& e) { e.lifecycle = value; });
}

FlagRegistrar&& FlagRegistrar::range(double min, double max) && {
  return std::move(*this).apply_([min, max](FlagEntry& e) {
    e.range_min = min;
    e.range_max = max;
  });
}

// The entry keeps the pointer, not a copy, so the string must outlive the registration. Its
// content at this moment becomes the default text, and parse accepts any text.
FlagEntry StringFlagEntry(std::string name, std::string category, std::string description,
                          std::string* value) {
  FlagEntry entry;
  entry.name = std::move(name);
  entry.type = FlagType::kString;
  entry.category = std::move(category);
  entry.description = std::move(description);
  entry.default_text = *value;
  entry.parse = [value](std::string_view text) {
    value->assign(text);
    return true;
  };
  entry.format = [value] { return *value; };
  return entry;
}

}  // namespace zav::cvar
