/*
 * Copies the export rows of the system libraries into the runtime's resolver, which then answers
 * lookups by module and ordinal.
 */
#include "zav/kernel/kernel.h"

#include "imports/export_table.h"
#include "zav/logging.h"
#include "zav/runtime.h"

namespace zav::kernel {

Status InitializeKernel(Runtime& runtime, system::KernelState&) {
  // The runtime must already have its resolver, because the pointer is dereferenced directly.
  runtime::ExportResolver& resolver = *runtime.export_resolver();
  for (std::size_t i = 0; i < imports::kExportRowCount; ++i) {
    const imports::ExportRow& row = imports::kExportRows[i];
    resolver.Add({row.library, row.ordinal, row.name, row.is_data});
  }
  ZAV_LOG_DEBUG(RuntimeLogCategory(), "Loaded {} exports of the system libraries", imports::kExportRowCount);
  return kStatusSuccess;
}

}  // namespace zav::kernel
