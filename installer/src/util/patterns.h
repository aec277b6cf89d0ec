#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/error_context.h"

// Path patterns over "/"-separated relative paths: a component "**"
// matches any number of whole components, "*" any run of bytes and "?" one
// byte within a component; ASCII letters match without regard to case. A
// pattern ending in "/" selects everything below that folder.
namespace installer {

// The folders that every tree walk leaves out.
inline constexpr std::array<std::string_view, 3> SKIP_DIR_NAMES = {".installer", ".git", "__pycache__"};

// Asked for each folder a walk meets (its relative path): enter it or not.
using DirectoryFilter = std::function<bool(std::string_view)>;

std::vector<std::string_view> split_components(std::string_view text);
bool match_components(std::span<const std::string_view> pattern, std::span<const std::string_view> path);

bool pattern_matches(std::string_view pattern, std::string_view path);
// Whether any of the patterns matches the path.
bool any_pattern_matches(std::span<const std::string> patterns, std::string_view path);
// Whether an `include` pattern matches the path and no `exclude` pattern does.
bool included_by_patterns(std::span<const std::string> include, std::span<const std::string> exclude,
                          std::string_view path);

// Whether the pattern could match some path below the folder; a no is
// always right, a yes may be wrong.
bool pattern_may_match_below(std::string_view pattern, std::string_view folder);
bool patterns_may_match_below(std::span<const std::string> patterns, std::string_view folder);

// Every file below the root (links neither listed nor entered, folders
// named in `skip_names` not entered, others entered when the filter
// agrees), as relative paths in byte order. A missing root gives nothing.
Result<std::vector<std::string>> walk_files(const std::filesystem::path& root,
                                            std::span<const std::string_view> skip_names,
                                            const DirectoryFilter& enter);

std::vector<std::string> filter_by_patterns(std::span<const std::string> paths, std::span<const std::string> include,
                                            std::span<const std::string> exclude);

Result<std::vector<std::string>> list_matching_files(const std::filesystem::path& root,
                                                     std::span<const std::string> include,
                                                     std::span<const std::string> exclude,
                                                     std::span<const std::string_view> skip_names);

}  // namespace installer
