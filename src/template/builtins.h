#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "template/errors.h"
#include "template/template.h"

namespace corvane::tmpl::detail {

enum class BuiltinKind {
  kPlain,    // apply runs on the evaluated arguments
  kDefault,  // default(value, fallback): the renderer evaluates lazily
  kExists,   // exists("dotted.name"): the renderer looks the name up
};

// Throws RenderError at where when an argument does not fit.
using BuiltinFunction = nlohmann::json (*)(const Arguments& args, SourceLocation where);

struct Builtin {
  std::string_view name;
  std::size_t argc;
  BuiltinKind kind;
  BuiltinFunction apply;  // null unless kPlain
};

// The built-in function of this name and argument count, or null.
const Builtin* FindBuiltin(std::string_view name, std::size_t argc);

}  // namespace corvane::tmpl::detail
