#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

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
  size_t size() const { return exports_.size(); }

 private:
  std::map<std::pair<std::string, uint16_t>, Export> exports_;  // key: lower-case module
};

}  // namespace zav::runtime
