#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zav::codegen {

// Describes one loaded executable; `name` is valid only during the call.
struct ModuleInfo {
  std::string_view name;
  uint32_t title_id = 0;
  uint32_t media_id = 0;
  uint32_t version_major = 0;
  uint32_t version_minor = 0;
  uint32_t version_build = 0;
  uint32_t version_qfe = 0;
  uint32_t time_stamp = 0;  // seconds since 1970 (UTC); 0 means none
};

// The recompilation's progress interface. All calls come from the thread
// that runs the recompilation; callers holding a null reporter call nothing.
class ProgressReporter {
 public:
  virtual ~ProgressReporter() = default;

  // An executable has been loaded (entry point first, then each DLL module).
  virtual void OnModuleInfo(const ModuleInfo& info) = 0;
  // The executable at `index` of the run's list starts a step (analysis,
  // later writing); skipped executables get no call.
  virtual void OnStepStart(std::string_view name, std::size_t index) = 0;
  // The current executable enters a named phase ("Register" ... "Write").
  virtual void OnPhase(std::string_view name) = 0;
  // The current executable is finished after `elapsed_ms` milliseconds.
  virtual void OnStepDone(std::int64_t elapsed_ms) = 0;
  // A project-level phase ("module_registry", "dll_targets.cmake") starts.
  virtual void OnProjectPhaseStart(std::string_view name) = 0;
  // The project-level phase that started last is finished.
  virtual void OnProjectPhaseDone() = 0;
};

// The size of the XEX2 execution-info header (optional header 0x00040006).
inline constexpr std::size_t kExecutionInfoSize = 24;

// Fills a module record from the big-endian execution-info header: media id
// at offset 0, version word at 4, title id at 12. A header that is absent or
// shorter than kExecutionInfoSize leaves the six header fields at 0.
ModuleInfo MakeModuleInfo(std::string_view name, std::span<const uint8_t> execution_info,
                          uint32_t time_stamp);

}  // namespace zav::codegen
