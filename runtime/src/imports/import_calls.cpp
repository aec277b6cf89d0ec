/*
 * Dispatches a guest's call of a system export by row index. The first call builds a table with a
 * function pointer and a warned flag for each export row, and later calls index straight into it.
 * The index must be below kExportRowCount, as it is not checked.
 */
#include "imports/import_calls.h"

#include <atomic>
#include <memory>
#include <string_view>
#include <vector>

#include "imports/export_table.h"
#include "imports/kernel_imports.h"
#include "zav/logging.h"

namespace zav::imports {
namespace {

using ImportFunction = void (*)(PPCContext& ctx, uint8_t* base);

struct Implemented {
  std::string_view library;
  uint16_t ordinal;
  ImportFunction function;
};

// The exports a program needs to start; every other export is logged as
// unimplemented when called.
constexpr Implemented kImplemented[] = {
    {"xboxkrnl.exe", 3, DbgPrint},
};

// The function pointers do not change after construction, so threads can read them without a lock;
// the flags do change and are atomic.
struct CallTable {
  std::vector<ImportFunction> functions;  // by row; null: unimplemented
  std::unique_ptr<std::atomic<bool>[]> warned;

  CallTable() : functions(kExportRowCount, nullptr), warned(new std::atomic<bool>[kExportRowCount]) {
    for (std::size_t i = 0; i < kExportRowCount; ++i) {
      warned[i] = false;
      for (const Implemented& known : kImplemented) {
        // This comparison is case-sensitive, so a library in kImplemented must be spelled as in
        // the export rows.
        if (known.library == kExportRows[i].library && known.ordinal == kExportRows[i].ordinal) {
          functions[i] = known.function;
        }
      }
    }
  }
};

CallTable& table() {
  static CallTable instance;
  return instance;
}

}  // namespace

void CallExport(std::size_t index, PPCContext& ctx, uint8_t* base) {
  CallTable& calls = table();
  if (ImportFunction function = calls.functions[index]) {
    function(ctx, base);
    return;
  }
  // exchange sets the flag and returns its old value in one step, so when several threads make the
  // first call together, one of them logs.
  if (!calls.warned[index].exchange(true)) {
    const ExportRow& row = kExportRows[index];
    ZAV_LOG_WARN(RuntimeLogCategory(), "unimplemented import {}!{} (ordinal {})", row.library, row.name,
                 row.ordinal);
  }
  ctx.r3.u64 = 0;
}

}  // namespace zav::imports
