#pragma once

// Values the build hands to the suites that run outside tools: lists joined
// by '|', and tool paths that are empty when the build did not find them.

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zav::test {

inline std::vector<std::string> SplitBuildList(std::string_view text) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find('|', start), text.size());
    if (end > start) items.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

// The names of the tools whose path is empty, separated by spaces.
inline std::string MissingToolNames(std::span<const std::pair<std::string_view, const std::string*>> tools) {
  std::string missing;
  for (const auto& [name, path] : tools) {
    if (path->empty()) missing += (missing.empty() ? "" : " ") + std::string(name);
  }
  return missing;
}

}  // namespace zav::test
