// The codegen flags and their registration in the runtime flag registry.

#include "codegen/config/codegen_flags.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "zav/cvar.h"

namespace zav::codegen {
namespace {

// Constant-initialised, so the defaults hold even before registration.
uint32_t g_max_file_size_bytes = 1048576;
// Each default from here down lies within the bounds of its row in kFlags, as 64 for the backward
// scan limit lies in 1 to 10000. Register does not compare the two, so keep them in step by hand.
uint32_t g_progress_log_frequency = 100;
uint32_t g_max_discovery_iterations = 1000;
uint32_t g_max_vtable_iterations = 100;
uint32_t g_max_resolve_iterations = 100;
uint32_t g_max_eh_states = 100;
uint32_t g_max_eh_try_blocks = 50;
uint32_t g_max_eh_ip_map_entries = 200;
uint32_t g_max_seh_scope_entries = 100;
uint32_t g_backward_scan_limit = 64;
uint32_t g_max_jump_table_entries = 512;
uint32_t g_max_blocks_per_function = 10000;

// One row holds what Register needs to know about a flag. The name and description are string
// literals and the value points at a variable of static storage, so a copied pointer stays valid
// for the whole run.
struct FlagRow {
  const char* name;
  const char* description;
  uint32_t* value;
  // A double holds each 32-bit unsigned value exactly, so the bounds lose nothing by not being
  // integers.
  double min;
  double max;
};

// In registration order.
constexpr FlagRow kFlags[] = {
    {"max_file_size_bytes",
     "Target source file size in bytes; sets how many recomp files a project is split into, chosen once "
     "and then persisted",
     &g_max_file_size_bytes, 65536, 67108864},
    {"progress_log_frequency", "Log progress every N functions", &g_progress_log_frequency, 1, 100000},
    {"max_discovery_iterations", "Max iterations for function discovery convergence", &g_max_discovery_iterations,
     1, 100000},
    {"max_vtable_iterations", "Max iterations for vtable discovery", &g_max_vtable_iterations, 1, 100000},
    {"max_resolve_iterations", "Max iterations for call target resolution", &g_max_resolve_iterations, 1, 100000},
    {"max_eh_states", "Max C++ EH states before rejecting handler", &g_max_eh_states, 1, 100000},
    {"max_eh_try_blocks", "Max try blocks before rejecting handler", &g_max_eh_try_blocks, 1, 100000},
    {"max_eh_ip_map_entries", "Max IP-to-state map entries", &g_max_eh_ip_map_entries, 1, 100000},
    {"max_seh_scope_entries", "Max SEH scope table entries", &g_max_seh_scope_entries, 1, 100000},
    {"backward_scan_limit", "Max instructions to scan backward for jump table patterns", &g_backward_scan_limit, 1,
     10000},
    {"max_jump_table_entries", "Max entries per detected jump table", &g_max_jump_table_entries, 1, 100000},
    {"max_blocks_per_function", "Safety limit on blocks per function", &g_max_blocks_per_function, 1, 1000000},
};

// Leading decimal digits; refused when there are none, when the number does
// not fit 32 bits, or when a hexadecimal prefix would make "0x400" read as 0.
// Whatever follows the digits is ignored.
bool ParseValue(std::string_view text, uint32_t& out) {
  if (text.starts_with("0x") || text.starts_with("0X")) return false;
  constexpr uint32_t kLimit = 429496729;  // 4294967295 / 10
  uint32_t value = 0;
  size_t digits = 0;
  bool overflow = false;
  // The length test comes first, so text is not indexed past its end. A sign or a leading space
  // stops the scan at once and leaves digits at 0, which is refused below.
  for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
    const uint32_t digit = static_cast<uint32_t>(text[digits] - '0');
    // Tests before multiplying, so the arithmetic cannot wrap. For "4294967295" value is 429496729
    // when the last 5 arrives, which still fits; a last digit of 6 sets overflow instead.
    if (value < kLimit || (value == kLimit && digit <= 5)) {
      value = value * 10 + digit;
    } else {
      // The mark is sticky: later digits cannot clear it, so the whole number is refused however
      // the scan goes on.
      overflow = true;
    }
  }
  if (digits == 0 || overflow) return false;
  // Written after the refusals, so a bad text leaves the flag at its former value.
  out = value;
  return true;
}

// Builds the registry entry around the flag's own variable and hands back the registrar that keeps
// it registered.
cvar::FlagRegistrar Register(const FlagRow& row) {
  uint32_t* value = row.value;
  cvar::FlagEntry entry;
  entry.name = row.name;
  entry.type = cvar::FlagType::kUInt32;
  entry.category = "Codegen";
  entry.description = row.description;
  // Captures the pointer by value, since the entry is moved away below. Parsing stores straight
  // into the variable the accessors return; ParseValue itself knows nothing of the row's bounds.
  entry.parse = [value](std::string_view text) { return ParseValue(text, *value); };
  entry.format = [value] { return std::to_string(*value); };
  // Nothing has to be passed on after a change, because parse has already stored the new value
  // where readers look.
  entry.on_change = [](std::string_view) {};
  entry.lifecycle = cvar::kLifecycleStartup;
  // A snapshot taken at registration, so it keeps the initial value, whereas format reads the
  // variable afresh on each call.
  entry.default_text = std::to_string(*value);
  return cvar::FlagRegistrar(std::move(entry)).lifecycle(cvar::kLifecycleAnyTime).range(row.min, row.max);
}

// The index pack expands to one Register call per row, and the elements are built in place, so
// FlagRegistrar needs no default constructor.
template <size_t... I>
std::array<cvar::FlagRegistrar, sizeof...(I)> RegisterAll(std::index_sequence<I...>) {
  // A braced list runs its initialisers in order; at exit the array's
  // elements are destroyed, and so unregistered, in reverse order.
  return {Register(kFlags[I])...};
}

// The size comes from kFlags, so a new flag needs a variable, a row and an accessor but no change
// here. This initialiser runs code at startup and reads the variables, which works because they
// are constant-initialised.
const std::array<cvar::FlagRegistrar, std::size(kFlags)> g_registrars =
    RegisterAll(std::make_index_sequence<std::size(kFlags)>{});

}  // namespace

// The accessors return the same variables that parse writes, so a reader that does not keep a copy
// sees later changes. Writing through the reference bypasses ParseValue and the registered range.
uint32_t& flag_max_file_size_bytes() { return g_max_file_size_bytes; }
uint32_t& flag_progress_log_frequency() { return g_progress_log_frequency; }
uint32_t& flag_max_discovery_iterations() { return g_max_discovery_iterations; }
uint32_t& flag_max_vtable_iterations() { return g_max_vtable_iterations; }
uint32_t& flag_max_resolve_iterations() { return g_max_resolve_iterations; }
uint32_t& flag_max_eh_states() { return g_max_eh_states; }
uint32_t& flag_max_eh_try_blocks() { return g_max_eh_try_blocks; }
uint32_t& flag_max_eh_ip_map_entries() { return g_max_eh_ip_map_entries; }
uint32_t& flag_max_seh_scope_entries() { return g_max_seh_scope_entries; }
uint32_t& flag_backward_scan_limit() { return g_backward_scan_limit; }
uint32_t& flag_max_jump_table_entries() { return g_max_jump_table_entries; }
uint32_t& flag_max_blocks_per_function() { return g_max_blocks_per_function; }

}  // namespace zav::codegen
