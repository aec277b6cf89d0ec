#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toml/manifest.h"
#include "util/error_context.h"

// The values that the manifest's commands, folders, environment values and
// patterns name between braces, as in "{port}/build.log".
namespace installer {

// Ordered (name, value) pairs, names unique and compared byte for byte. A
// name keeps the position where it was first set. A plain value: a copy is
// a variant that does not change the original.
class PlaceholderContext {
 public:
  // Replaces the value of a pair with this name, or appends the pair.
  void set(std::string name, std::string value);
  void set_str(std::string_view name, std::string_view value);
  // The path as UTF-8 text.
  void set_path(std::string_view name, const std::filesystem::path& path);

  // The value of the pair with this name; nullptr when there is none.
  const std::string* find(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& pairs() const { return pairs_; }

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};

// The text with each "{name}" replaced by its value ("{{" and "}}" stand
// for single braces); values are inserted as they are. Errors quote the
// whole text: an unknown name, an unterminated placeholder, a lone "}".
Result<std::string> expand_placeholders(const PlaceholderContext& context, std::string_view text);

// Every text expanded, in order; the first error.
Result<std::vector<std::string>> expand_arguments(const std::vector<std::string>& texts,
                                                  const PlaceholderContext& context);

// `root`, `port`, `toolkit`, `work` (root/.installer/work) and `installer`.
PlaceholderContext base_placeholders(const PortManifest& manifest, const std::filesystem::path& root,
                                     const std::filesystem::path& installer);

// `game` (the folder of the game's files) and `xex` (its default.xex).
void set_game_placeholders(PlaceholderContext& context, const std::filesystem::path& game_folder,
                           const std::filesystem::path& xex);

}  // namespace installer
