#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::tmpl::detail {

// The parts of a dotted variable name ("fn.name", "xs.0"); empty when a
// part is empty ("a..b", "a.", "").
std::optional<std::vector<std::string>> SplitName(std::string_view name);

}  // namespace corvane::tmpl::detail
