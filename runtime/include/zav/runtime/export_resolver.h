#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "zav/error.h"

namespace zav::runtime {

struct Export {
  std::string module;  // e.g. "xboxkrnl.exe"
  uint16_t ordinal = 0;
  std::string name;
  bool is_data = false;  // a variable, not a function
};

// Names of the system libraries' exports by module and ordinal.
class ExportResolver {
 public:
  // Null when the module or the ordinal is unknown. Module names compare
  // without regard to ASCII case.
  const Export* GetExportByOrdinal(std::string_view module, uint16_t ordinal) const;

  void Add(Export entry);

  // Adds the exports of `module` from a table text: one line per export,
  // "ORDINAL<TAB>NAME<TAB>KIND" with a decimal ordinal and KIND "function" or
  // "variable"; lines starting with '#' and empty lines are skipped. Returns
  // the number of exports added; a malformed line fails the whole table and
  // adds nothing.
  Expected<size_t> AddTable(std::string_view module, std::string_view text);
  // The same from a file.
  Expected<size_t> LoadTable(std::string_view module, const std::filesystem::path& file);
  size_t size() const { return exports_.size(); }

 private:
  std::map<std::pair<std::string, uint16_t>, Export> exports_;  // key: lower-case module
};

}  // namespace zav::runtime
