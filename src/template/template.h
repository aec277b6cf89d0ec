#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvane::tmpl {

namespace detail {
struct Node;
using Block = std::vector<Node>;
class Parser;
}  // namespace detail

// Statements, expressions and includes together may nest this deep; a
// deeper template is refused with an error instead of exhausting the stack.
inline constexpr int kMaxNestingDepth = 64;

// The evaluated arguments of a callback, in call order.
using Arguments = std::vector<const nlohmann::json*>;

// A function that templates call by name; whatever it throws leaves
// rendering unchanged.
using CallbackFunction = std::function<nlohmann::json(Arguments& args)>;

class Template;

// Resolves `{% include "name" %}` while the including template is parsed.
// It receives the including template's path (empty: templates are parsed
// from text) and the name as written.
using IncludeCallback =
    std::function<Template(const std::filesystem::path& including_path, const std::string& name)>;

// A parsed template. It owns its syntax tree, shared with the templates that
// include it; copies are cheap. A default-constructed template renders
// nothing.
class Template {
 public:
  Template() = default;

 private:
  friend class Environment;
  friend class detail::Parser;
  explicit Template(std::shared_ptr<const detail::Block> root) : root_(std::move(root)) {}

  std::shared_ptr<const detail::Block> root_;
};

}  // namespace corvane::tmpl
