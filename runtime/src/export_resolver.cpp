#include "zav/runtime/export_resolver.h"

namespace zav::runtime {
namespace {

std::string lower(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

}  // namespace

const Export* ExportResolver::GetExportByOrdinal(std::string_view module, uint16_t ordinal) const {
  auto it = exports_.find({lower(module), ordinal});
  return it == exports_.end() ? nullptr : &it->second;
}

void ExportResolver::Add(Export entry) {
  auto key = std::make_pair(lower(entry.module), entry.ordinal);
  exports_.insert_or_assign(std::move(key), std::move(entry));
}

}  // namespace zav::runtime
