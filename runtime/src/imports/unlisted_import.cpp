/*
 * Gives imports a default result of 0 and warns once per thunk address. RecordImportThunk notes
 * the library and ordinal behind an address, and CallUnlistedImport uses that note to word its
 * warning. Both work on one shared state under its mutex.
 */
#include "zav/kernel/unlisted_import.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "zav/logging.h"

namespace zav::kernel {
namespace {

struct ThunkImport {
  std::string library;
  uint16_t ordinal = 0;
};

struct UnlistedImports {
  std::mutex mutex;
  std::unordered_map<uint32_t, ThunkImport> thunks;
  std::unordered_set<uint32_t> warned;
};

UnlistedImports& state() {
  static UnlistedImports instance;
  return instance;
}

}  // namespace

void RecordImportThunk(uint32_t thunk_address, const char* library, uint16_t ordinal) {
  UnlistedImports& s = state();
  const std::lock_guard lock(s.mutex);
  // Recording an address again replaces its earlier library and ordinal.
  s.thunks[thunk_address] = ThunkImport{library, ordinal};
}

void CallUnlistedImport(const char* name, uint32_t thunk_address, PPCContext& ctx, uint8_t*) {
  ctx.r3.u64 = 0;
  UnlistedImports& s = state();
  const std::lock_guard lock(s.mutex);
  // insert reports false for an address already seen. The address is marked before the lookup, so
  // a thunk recorded after its first call gets no second, fuller warning.
  if (!s.warned.insert(thunk_address).second) return;
  const auto it = s.thunks.find(thunk_address);
  if (it != s.thunks.end()) {
    ZAV_LOG_WARN(RuntimeLogCategory(), "unimplemented import {}!{} (ordinal {})", it->second.library, name,
                 it->second.ordinal);
  } else {
    ZAV_LOG_WARN(RuntimeLogCategory(), "unimplemented import {} (thunk 0x{:08X})", name, thunk_address);
  }
}

}  // namespace zav::kernel
