#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace corvane::tmpl {

// A place in a template text: line and column, both counted from 1; the
// column counts bytes.
struct SourceLocation {
  std::size_t line = 1;
  std::size_t column = 1;
};

// Base of the engine's own failures. what() reads
// "[inja.exception.<kind>] (at LINE:COLUMN) <message>", the form in which
// users of Jinja-like engines over nlohmann::json know these messages.
class EngineError : public std::runtime_error {
 public:
  EngineError(const std::string& kind, const std::string& message, SourceLocation location);

  const std::string& kind() const { return kind_; }
  const std::string& message() const { return message_; }
  SourceLocation location() const { return location_; }

 private:
  std::string kind_;
  std::string message_;
  SourceLocation location_;
};

// A template text that cannot be parsed (kind "parser_error").
class ParserError : public EngineError {
 public:
  ParserError(const std::string& message, SourceLocation location);
};

// A template that fails while it is rendered (kind "render_error").
class RenderError : public EngineError {
 public:
  RenderError(const std::string& message, SourceLocation location);
};

}  // namespace corvane::tmpl
