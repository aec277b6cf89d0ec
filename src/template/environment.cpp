/*
 * Hands a template text, the registered callbacks and the shared nesting counter to the parser,
 * and the finished tree to the renderer; a template without a root renders as an empty string.
 */
#include "template/environment.h"

#include "template/parser.h"
#include "template/renderer.h"

namespace corvane::tmpl {

void Environment::add_callback(const std::string& name, std::size_t argc, CallbackFunction callback) {
  callbacks_[{name, argc}] = std::move(callback);
}

void Environment::set_include_callback(IncludeCallback callback) { include_callback_ = std::move(callback); }

Template Environment::parse(std::string_view text) {
  return detail::Parser(text, callbacks_, include_callback_, parse_depth_).Parse();
}

std::string Environment::render(const Template& tmpl, const nlohmann::json& data) const {
  std::string out;
  if (tmpl.root_) detail::Render(*tmpl.root_, data, out);
  return out;
}

void Environment::render_to(std::ostream& out, const Template& tmpl, const nlohmann::json& data) const {
  // The text is complete before the first byte is written, so a render that throws leaves the
  // stream untouched.
  out << render(tmpl, data);
}

}  // namespace corvane::tmpl
