/*
 * Keeps a small list of name and value pairs and fills them into brace templates in one pass from
 * left to right. The expander asks the context for each name it meets and gives up at the first
 * problem, so a caller gets a complete text or an error. A context is built up from the base
 * names, then the game's, before it is used for expansion.
 */
#include "pipeline/placeholders.h"

#include "util/files.h"
#include "util/text.h"

namespace installer {

namespace fs = std::filesystem;

void PlaceholderContext::set(std::string name, std::string value) {
  for (auto& pair : pairs_) {
    if (pair.first == name) {
      pair.second = std::move(value);
      return;
    }
  }
  pairs_.emplace_back(std::move(name), std::move(value));
}

void PlaceholderContext::set_str(std::string_view name, std::string_view value) {
  set(std::string(name), std::string(value));
}

void PlaceholderContext::set_path(std::string_view name, const fs::path& path) {
  set(std::string(name), path_text(path));
}

// The pointer leads into pairs_, so a later set() that appends a pair can leave it dangling; use
// it before changing the context.
const std::string* PlaceholderContext::find(std::string_view name) const {
  for (const auto& pair : pairs_) {
    if (pair.first == name) return &pair.second;
  }
  return nullptr;
}

Result<std::string> expand_placeholders(const PlaceholderContext& context, std::string_view text) {
  const auto quoted = [&] { return " in \"" + std::string(text) + "\""; };
  std::string out;
  size_t pos = 0;
  while (true) {
    const size_t brace = text.find_first_of("{}", pos);
    if (brace == std::string_view::npos) {
      out += text.substr(pos);
      return out;
    }
    out += text.substr(pos, brace - pos);
    const std::string_view rest = text.substr(brace);
    // Doubled braces must be tested before single ones, or "{{" would open a placeholder. "{{x}}"
    // yields "{", then "x", then "}", which is "{x}".
    if (rest.starts_with("{{") || rest.starts_with("}}")) {
      out += rest[0];
      pos = brace + 2;
      continue;
    }
    if (rest[0] == '}') return std::unexpected("unbalanced '}'" + quoted());
    // The name is everything up to the next "}", unchecked: "{}" looks up the empty name and
    // "{a{b}" looks up "a{b".
    const size_t close = text.find('}', brace + 1);
    if (close == std::string_view::npos) return std::unexpected("unterminated placeholder" + quoted());
    const std::string_view name = text.substr(brace + 1, close - brace - 1);
    const std::string* value = context.find(name);
    if (value == nullptr) return std::unexpected("unknown placeholder {" + std::string(name) + "}" + quoted());
    out += *value;
    // Scanning goes on in the template, not in the inserted value, so braces inside a path are
    // never expanded.
    pos = close + 1;
  }
}

Result<std::vector<std::string>> expand_arguments(const std::vector<std::string>& texts,
                                                  const PlaceholderContext& context) {
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (const std::string& text : texts) {
    auto expanded = expand_placeholders(context, text);
    if (!expanded) return std::unexpected(std::move(expanded.error()));
    out.push_back(std::move(*expanded));
  }
  return out;
}

PlaceholderContext base_placeholders(const PortManifest& manifest, const fs::path& root, const fs::path& installer) {
  PlaceholderContext context;
  context.set_path("root", root);
  context.set_path("port", join_rel(root, manifest.layout.port));
  context.set_path("toolkit", join_rel(root, manifest.layout.toolkit));
  context.set_path("work", join_rel(root, ".installer/work"));
  context.set_path("installer", installer);
  return context;
}

void set_game_placeholders(PlaceholderContext& context, const fs::path& game_folder, const fs::path& xex) {
  context.set_path("game", game_folder);
  context.set_path("xex", xex);
}

}  // namespace installer
