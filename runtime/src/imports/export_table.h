#pragma once

#include <cstddef>
#include <cstdint>

namespace zav::imports {

// One export of a system library as the shipped export tables list it.
struct ExportRow {
  const char* library;  // e.g. "xboxkrnl.exe"
  uint16_t ordinal;
  const char* name;
  bool is_data;  // a variable, not a function
};

// Every export of xboxkrnl.exe, xam.xex and xbdm.xex, in table order;
// generated at build time from data/exports.
extern const ExportRow kExportRows[];
extern const std::size_t kExportRowCount;

}  // namespace zav::imports
