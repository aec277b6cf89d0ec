#include "zav/kernel/kernel.h"

#include "data_files.h"
#include "runtime_log.h"
#include "zav/runtime.h"

namespace zav::kernel {

Status InitializeKernel(Runtime& runtime, system::KernelState&) {
  static constexpr std::string_view kLibraries[] = {"xboxkrnl.exe", "xam.xex", "xbdm.xex"};
  for (std::string_view library : kLibraries) {
    const std::string relative = fmt::format("exports/{}.tsv", library);
    const std::filesystem::path table = runtime::FindDataFile(relative);
    if (table.empty()) {
      ZAV_LOG_ERROR(RuntimeLogCategory(), "Export table data/{} not found", relative);
      return kStatusFileNotFound;
    }
    Expected<size_t> added = runtime.export_resolver()->LoadTable(library, table);
    if (!added) {
      ZAV_LOG_ERROR(RuntimeLogCategory(), "{}", added.error().message);
      return kStatusIoError;
    }
    ZAV_LOG_DEBUG(RuntimeLogCategory(), "Loaded {} exports of {} from {}", *added, library,
                  table.string());
  }
  return kStatusSuccess;
}

}  // namespace zav::kernel
