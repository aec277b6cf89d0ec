/*
 * Cuts a name at its dots and fails on an empty part: "xs.0" gives "xs" and "0", while "a." fails
 * because its last part begins at the end.
 */
#include "template/names.h"

#include <algorithm>

namespace corvane::tmpl::detail {

std::optional<std::vector<std::string>> SplitName(std::string_view name) {
  std::vector<std::string> parts;
  size_t begin = 0;
  for (;;) {
    const size_t end = std::min(name.find('.', begin), name.size());
    if (end == begin) return std::nullopt;
    parts.emplace_back(name.substr(begin, end - begin));
    if (end == name.size()) return parts;
    begin = end + 1;
  }
}

}  // namespace corvane::tmpl::detail
