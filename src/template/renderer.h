#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "template/ast.h"

namespace corvane::tmpl::detail {

// Appends the output of a syntax tree rendered against data to out. Throws
// RenderError, or whatever a callback throws.
void Render(const Block& root, const nlohmann::json& data, std::string& out);

}  // namespace corvane::tmpl::detail
