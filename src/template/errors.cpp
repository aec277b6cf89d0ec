/*
 * Builds the exception text at construction: the base class gives the combined message to
 * std::runtime_error for what() and keeps kind, bare message and location beside it.
 */
#include "template/errors.h"

namespace corvane::tmpl {
namespace {

std::string FullMessage(const std::string& kind, const std::string& message, SourceLocation location) {
  return "[inja.exception." + kind + "] (at " + std::to_string(location.line) + ":" +
         std::to_string(location.column) + ") " + message;
}

}  // namespace

// The base is initialised before the members, so FullMessage must work from the parameters, not
// from kind_ or message_.
EngineError::EngineError(const std::string& kind, const std::string& message, SourceLocation location)
    : std::runtime_error(FullMessage(kind, message, location)),
      kind_(kind),
      message_(message),
      location_(location) {}

ParserError::ParserError(const std::string& message, SourceLocation location)
    : EngineError("parser_error", message, location) {}

RenderError::RenderError(const std::string& message, SourceLocation location)
    : EngineError("render_error", message, location) {}

}  // namespace corvane::tmpl
