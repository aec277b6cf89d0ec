/*
 * Lays the recompiled program's image out in guest memory and ties it to host code. MapExecutable
 * checks that the executable and the image configuration agree, commits and copies the image,
 * patches the import slots inside that copy, and then builds the dispatch table directly behind
 * it. The order matters: the slots overwrite copied bytes, and a range must be committed before it
 * is written. Memory is committed through CommitGuestRange, and a failed step returns its error
 * without undoing the earlier ones.
 */
#include "app/guest_image.h"

#include <cstring>
#include <utility>
#include <vector>

#include "imports/export_table.h"
#include "zav/byte_order.h"
#include "zav/kernel/unlisted_import.h"
#include "zav/logging.h"
#include "zav/system/function_table.h"

namespace zav::app {
namespace {

// One past the last 32-bit guest address, kept in 64 bits so that the end of a range may equal it.
constexpr uint64_t kAddressSpaceEnd = uint64_t{1} << 32;

// The whole 4-byte slot must lie inside the image, and address 0 counts as no slot. The sums are
// 64-bit, so a slot near the top of the address space cannot wrap round and pass.
bool SlotInImage(const runtime::XexModule& executable, const runtime::XexImport& import) {
  const uint64_t base = executable.base_address();
  return import.slot_address != 0 && import.slot_address >= base &&
         uint64_t{import.slot_address} + 4 <= base + executable.image_size();
}

// A 4-byte code address owns an 8-byte host pointer, so a function's offset from code_base doubles
// in the table: the function at code_base + 0x10 has its pointer at table + 0x20. The mapping list
// ends at the first entry with a null host.
void FillDispatchTable(uint8_t* membase, const PPCImageInfo& image, uint64_t table_size) {
  uint8_t* table = membase + image.image_base + image.image_size;
  for (const PPCFuncMapping* m = image.func_mappings; m->host != nullptr; ++m) {
    const uint64_t offset = uint64_t{m->guest} - image.code_base;
    // For a function below code_base the unsigned offset has wrapped, so that test comes first.
    // The second one keeps all 8 bytes of the pointer inside the table.
    if (m->guest < image.code_base || offset * 2 + sizeof(PPCFunc*) > table_size) continue;
    PPCFunc* host = m->host;
    // The pointer goes in with host byte order, unlike the big-endian import slots. Copying bytes
    // also puts no alignment demand on the end of the image, where the table starts.
    std::memcpy(table + offset * 2, &host, sizeof(host));
  }
}

// A function import's slot holds its record until the loader resolves it;
// resolved, it leads to the thunk, whose recompiled function is the import.
// The thunk is remembered as that import for the imports that the export
// tables do not list.
void ResolveFunctionImports(uint8_t* membase, const runtime::XexModule& executable) {
  for (const runtime::XexImportLibrary& library : executable.import_libraries()) {
    for (const runtime::XexImport& import : library.imports) {
      // No thunk address marks a variable import, which ResolveVariableSlots handles.
      if (import.thunk_address == 0) continue;
      kernel::RecordImportThunk(import.thunk_address, library.name.c_str(), import.ordinal);
      if (SlotInImage(executable, import)) StoreBigEndian<uint32_t>(membase + import.slot_address, import.thunk_address);
    }
  }
}

// A variable import's slot gets the address of the variable. This runtime
// implements none, so each gets a zero-filled block of its own, and a line
// says so.
Expected<void> ResolveVariableSlots(memory::Memory& memory, const runtime::XexModule& executable) {
  // Gathered before anything is written, because the count decides how much guest memory to commit
  // in one piece.
  std::vector<std::pair<const runtime::XexImportLibrary*, const runtime::XexImport*>> variables;
  for (const runtime::XexImportLibrary& library : executable.import_libraries()) {
    for (const runtime::XexImport& import : library.imports) {
      if (import.thunk_address == 0 && SlotInImage(executable, import)) variables.emplace_back(&library, &import);
    }
  }
  // This return is needed: CommitGuestRange refuses an empty range, so an executable without
  // variable imports would otherwise fail to map.
  if (variables.empty()) return {};
  const uint64_t size = uint64_t{kImportVariableSize} * variables.size();
  // The blocks must fit the region set aside for them, so the size is compared before the commit
  // is tried.
  if (size > kImportDataEnd - kImportDataBase || !CommitGuestRange(memory, kImportDataBase, size)) {
    return MakeError(zav::error_code::kOperationFailed, "Cannot commit guest memory for {} variable imports at 0x{:08X}", variables.size(),
                     kImportDataBase);
  }
  uint8_t* membase = memory.virtual_membase();
  uint32_t address = kImportDataBase;
  for (const auto& [library, import] : variables) {
    std::memset(membase + address, 0, kImportVariableSize);
    // The blocks lie side by side in the order of collection: variable n, counted from 0, is at
    // kImportDataBase + n * kImportVariableSize.
    StoreBigEndian<uint32_t>(membase + import->slot_address, address);
    const imports::ExportRow* row = imports::FindExport(library->name, import->ordinal);
    ZAV_LOG_WARN(RuntimeLogCategory(), "unimplemented import {}!{} (ordinal {})", library->name,
                 row != nullptr ? row->name : "(unknown)", import->ordinal);
    address += kImportVariableSize;
  }
  return {};
}

}  // namespace

bool CommitGuestRange(memory::Memory& memory, uint64_t start, uint64_t size) {
  // A range may end exactly at the 4 GB limit but not beyond it. This also makes the narrowing of
  // start to 32 bits below lossless.
  if (size == 0 || start + size > kAddressSpaceEnd) return false;
  memory::BaseHeap* heap = memory.LookupHeap(static_cast<uint32_t>(start));
  if (heap == nullptr) return false;
  const uint64_t page = heap->page_size();
  // Rounds the start down and the end up to page bounds. With 0x1000-byte pages, start 0x70010800
  // and size 0x1000 give 0x70010000 to 0x70012000, two pages.
  const uint64_t begin = start / page * page;
  const uint64_t end = (start + size + page - 1) / page * page;
  // The heap was chosen by the start address, so it is the widened end that is tested against it.
  if (end > heap->heap_base() + heap->heap_size()) return false;
  return heap->AllocFixed(static_cast<uint32_t>(begin), static_cast<uint32_t>(end - begin), 0,
                          memory::kMemoryAllocationCommit,
                          memory::kMemoryProtectRead | memory::kMemoryProtectWrite);
}

Expected<void> MapExecutable(memory::Memory& memory, const runtime::XexModule& executable, const PPCImageInfo& image) {
  // The host functions were generated for fixed guest addresses, so an image with another base or
  // size would not match them. Nothing has been committed yet when this fails.
  if (image.image_base != executable.base_address() || image.image_size != executable.image_size()) {
    return MakeError(zav::error_code::kOperationFailed,
                     "{} (base 0x{:08X}, size 0x{:X}) is not the executable this program was recompiled from "
                     "(base 0x{:08X}, size 0x{:X})",
                     executable.name(), executable.base_address(), executable.image_size(), image.image_base,
                     image.image_size);
  }
  if (image.func_mappings == nullptr) return MakeError(zav::error_code::kInvalidInput, "The image configuration has no function mappings");
  uint8_t* membase = memory.virtual_membase();
  if (!CommitGuestRange(memory, image.image_base, image.image_size)) {
    return MakeError(zav::error_code::kOperationFailed, "Cannot commit guest memory for the image at 0x{:08X} (size 0x{:X})", image.image_base,
                     image.image_size);
  }
  // The copy must come before the import steps, or it would overwrite the slot values they store.
  std::memcpy(membase + image.image_base, executable.image().data(), executable.image().size());
  ResolveFunctionImports(membase, executable);
  if (Expected<void> variables = ResolveVariableSlots(memory, executable); !variables) return variables;

  // Without executable sections the generated code range is empty (its base
  // lies past every address) and no call looks in a table.
  const bool has_code = image.code_base >= image.image_base && image.code_base < kAddressSpaceEnd &&
                        image.code_base + image.code_size <= image.image_base + image.image_size;
  if (has_code) {
    const uint64_t table_start = image.image_base + image.image_size;
    // Two table bytes per code byte, which is 8 per 4-byte address. A code_size of 0x1000 gives
    // (0x1000 + 0x10000) * 2 = 0x22000 bytes.
    const uint64_t table_size = (image.code_size + kThunkReserveSize) * 2;
    if (!CommitGuestRange(memory, table_start, table_size)) {
      return MakeError(zav::error_code::kOperationFailed, "Cannot commit guest memory for the dispatch table at 0x{:08X} (size 0x{:X})",
                       table_start, table_size);
    }
    FillDispatchTable(membase, image, table_size);
  }
  // The complete list is handed over, including functions that FillDispatchTable skipped, and also
  // when there is no table at all.
  runtime::GlobalFunctionTable().AddMappings(image.func_mappings);
  ZAV_LOG_DEBUG(RuntimeLogCategory(), "Mapped {} at 0x{:08X}-0x{:08X}", executable.name(), image.image_base,
                image.image_base + image.image_size);
  return {};
}

}  // namespace zav::app
