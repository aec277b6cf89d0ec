/*
 * Finds an export row by ordinal and library name, ignoring ASCII case, with a linear scan that
 * returns the first match or null. The result points into the static table, so the caller does not
 * own it.
 */
#include "imports/export_table.h"

#include <algorithm>

namespace zav::imports {
namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameLibrary(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

}  // namespace

const ExportRow* FindExport(std::string_view library, uint16_t ordinal) {
  for (std::size_t i = 0; i < kExportRowCount; ++i) {
    if (kExportRows[i].ordinal == ordinal && SameLibrary(kExportRows[i].library, library)) return &kExportRows[i];
  }
  return nullptr;
}

}  // namespace zav::imports
