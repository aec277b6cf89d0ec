#pragma once

#include <cstddef>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "template/errors.h"
#include "template/template.h"

namespace corvane::tmpl {

using CallbackMap = std::map<std::pair<std::string, std::size_t>, CallbackFunction>;

// Parses and renders templates with fixed settings: "{{ }}" expressions,
// "{% %}" statements, "{# #}" comments, "##" line statements in column 0,
// "-" whitespace control inside any delimiter, no trimming or stripping
// around blocks otherwise, no HTML escaping. Includes are resolved only
// through the include callback; without one an include is a parser error.
class Environment {
 public:
  // Registers a callback under a name and argument count; it wins over a
  // built-in function of the same name and count, and replaces a callback
  // registered before under both.
  void add_callback(const std::string& name, std::size_t argc, CallbackFunction callback);
  void set_include_callback(IncludeCallback callback);

  // Throws ParserError, or whatever the include callback throws.
  Template parse(std::string_view text);

  // Throw RenderError, or whatever a callback throws.
  std::string render(const Template& tmpl, const nlohmann::json& data) const;
  void render_to(std::ostream& out, const Template& tmpl, const nlohmann::json& data) const;

 private:
  CallbackMap callbacks_;
  IncludeCallback include_callback_;
  // Nesting reached by the parse in progress; an include callback that
  // parses the included text continues counting from here.
  int parse_depth_ = 0;
};

}  // namespace corvane::tmpl
