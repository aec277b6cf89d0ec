// Consistency checks of a loaded codegen configuration.

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "codegen/config/config_internal.h"

namespace zav::codegen {
namespace {

// Runtime-library routines that must be declared together.
constexpr std::array<std::string_view, 4> kHeapGroup = {"RtlAllocateHeap", "RtlFreeHeap", "RtlSizeHeap",
                                                        "RtlReAllocateHeap"};

// Collects messages for one validation run. Every error also clears the valid mark, while warnings
// leave it as it is, so a result with warnings alone is not rejected here.
class Findings {
 public:
  template <typename... Args>
  void error(fmt::format_string<Args...> format, Args&&... args) {
    result_.errors.push_back(fmt::format(format, std::forward<Args>(args)...));
    result_.valid = false;
  }
  void warning(std::string text) { result_.warnings.push_back(std::move(text)); }
  // Moves the result out, so it must be the last call on the object.
  ConfigValidation take() { return std::move(result_); }

 private:
  ConfigValidation result_;
};

// Zero counts as aligned, so an address left at 0 passes, while 0x82000002 leaves a remainder of 2
// and fails.
bool aligned(uint32_t address) { return address % 4 == 0; }

// Functions with a parent are left out, so only standalone ranges are compared. After sorting by
// address, each range is checked against the one just before it.
void CheckOverlaps(const CodegenConfig& config, Findings& findings) {
  std::vector<std::pair<uint32_t, uint32_t>> ranges;  // (address, size) of standalone functions
  for (const auto& [address, function] : config.functions) {
    if (function.parent == 0) ranges.emplace_back(address, function.sizeAt(address));
  }
  std::sort(ranges.begin(), ranges.end());
  for (size_t i = 1; i < ranges.size(); ++i) {
    const auto [previous, previous_size] = ranges[i - 1];
    const auto [address, size] = ranges[i];
    // The end is exclusive: 0x1000+0x20 clashes with a function at 0x1010, but one at 0x1020
    // merely touches it and passes.
    if (address < static_cast<uint32_t>(previous + previous_size)) {
      findings.error("Overlapping boundaries: 0x{:08X}+0x{:X} overlaps 0x{:08X}+0x{:X}", previous, previous_size,
                     address, size);
    }
  }
}

// All or none of the group may be configured. With only RtlAllocateHeap and RtlFreeHeap present,
// the error says 2/4 and lists the other two.
void CheckHeapGroup(const CodegenConfig& config, Findings& findings) {
  if (config.zavcrt.empty()) return;
  size_t present = 0;
  std::string missing;
  for (std::string_view name : kHeapGroup) {
    if (config.zavcrt.contains(std::string(name))) {
      ++present;
    } else {
      if (!missing.empty()) missing += ", ";
      missing += name;
    }
  }
  if (present != 0 && present != kHeapGroup.size()) {
    findings.error("[zavcrt] {} group is incomplete ({}/{} specified), missing: {}", "heap", present,
                   kHeapGroup.size(), missing);
  }
}

}  // namespace

// Runs every check instead of stopping at the first error, so one run reports all the problems
// found. Empty paths only warn.
ConfigValidation ValidateConfig(const CodegenConfig& config) {
  Findings findings;
  if (!aligned(config.longjmp_address)) {
    findings.error("{} address 0x{:08X} is not 4-byte aligned", "longjmp", config.longjmp_address);
  }
  if (!aligned(config.setjmp_address)) {
    findings.error("{} address 0x{:08X} is not 4-byte aligned", "setjmp", config.setjmp_address);
  }
  for (const auto& [name, address] : config.zavcrt) {
    if (!aligned(address)) findings.error("zavcrt function '{}' address 0x{:08X} is not 4-byte aligned", name, address);
  }
  for (const auto& [address, function] : config.functions) {
    if (!aligned(address)) findings.error("Function address 0x{:08X} is not 4-byte aligned", address);
  }
  CheckOverlaps(config, findings);
  CheckHeapGroup(config, findings);
  if (config.file_path.empty()) findings.warning("file_path is empty");
  if (config.out_directory_path.empty()) findings.warning("out_directory_path is empty");
  return findings.take();
}

}  // namespace zav::codegen
