/*
 * Matches relative paths against patterns and lists the files below a folder that the patterns
 * select. Matching has two levels: a table decides which pattern components cover which path
 * components, and a byte matcher compares one component with one other. Listing first walks the
 * tree, using the include patterns to leave out folders where nothing can match, and then filters
 * the files found by both pattern lists. The walk takes its filter as a function, so it knows
 * nothing of patterns itself.
 */
#include "util/patterns.h"

#include <algorithm>
#include <optional>

#include "platform/platform.h"
#include "util/files.h"

namespace installer {

namespace {

// One pattern component against one path component, with back-off to the
// last star.
bool component_matches(std::string_view pattern, std::string_view text) {
  // On a mismatch the last star takes one more byte and matching resumes after it. "*ab" against
  // "aab" first fails at the second "a", then the star takes one "a" and the rest fits. Going back
  // to earlier stars is never needed, as a longer run for them only leaves less text for the rest.
  size_t p = 0;
  size_t t = 0;
  std::optional<size_t> star;
  size_t star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_text = t;
    } else if (p < pattern.size() && (pattern[p] == '?' || ascii_lower(pattern[p]) == ascii_lower(text[t]))) {
      ++p;
      ++t;
    } else if (!star) {
      return false;
    } else {
      t = ++star_text;
      p = *star + 1;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// "dir/" stands for "dir/**".
std::vector<std::string_view> pattern_components(std::string_view pattern) {
  std::vector<std::string_view> out = split_components(pattern);
  // As "**" also matches no component at all, "dir/" matches the path "dir" itself too.
  if (pattern.ends_with('/')) out.push_back("**");
  return out;
}

}  // namespace

// Empty pieces are dropped, so "a//b/" gives "a" and "b", and an empty text gives no components.
// The views point into `text`, which must outlive them.
std::vector<std::string_view> split_components(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t slash = text.find('/', start);
    if (slash == std::string_view::npos) slash = text.size();
    if (slash > start) out.push_back(text.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

bool match_components(std::span<const std::string_view> pattern, std::span<const std::string_view> path) {
  // matched[i * (n + 1) + j]: pattern components from i match path
  // components from j. Filled from the back, so that several "**" cost
  // no more than one.
  const size_t m = pattern.size();
  const size_t n = path.size();
  std::vector<char> matched((m + 1) * (n + 1), 0);
  const auto at = [&](size_t i, size_t j) -> char& { return matched[i * (n + 1) + j]; };
  // An exhausted pattern matches an exhausted path. The rest of the last row stays 0, because path
  // components left over are no match.
  at(m, n) = 1;
  for (size_t i = m; i-- > 0;) {
    for (size_t j = n + 1; j-- > 0;) {
      if (pattern[i] == "**") {
        at(i, j) = at(i + 1, j) || (j < n && at(i, j + 1));
      } else {
        at(i, j) = j < n && at(i + 1, j + 1) && component_matches(pattern[i], path[j]);
      }
    }
  }
  return at(0, 0) != 0;
}

bool pattern_matches(std::string_view pattern, std::string_view path) {
  const std::vector<std::string_view> wanted = pattern_components(pattern);
  const std::vector<std::string_view> components = split_components(path);
  return match_components(wanted, components);
}

bool pattern_may_match_below(std::string_view pattern, std::string_view folder) {
  const std::vector<std::string_view> wanted = pattern_components(pattern);
  const std::vector<std::string_view> components = split_components(folder);
  // Compares the folder with the start of the pattern. A pattern that runs out first cannot reach
  // below: "docs" says no for "docs/x". From a "**" on, anything may follow. An empty folder gives
  // yes.
  for (size_t i = 0; i < components.size(); ++i) {
    if (i >= wanted.size()) return false;
    if (wanted[i] == "**") return true;
    if (!component_matches(wanted[i], components[i])) return false;
  }
  return true;
}

bool patterns_may_match_below(std::span<const std::string> patterns, std::string_view folder) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& pattern) { return pattern_may_match_below(pattern, folder); });
}

Result<std::vector<std::string>> walk_files(const std::filesystem::path& root,
                                            std::span<const std::string_view> skip_names,
                                            const DirectoryFilter& enter) {
  // Folders still to be read wait on a stack, so the depth of the tree does not use up the call
  // stack.
  std::vector<std::filesystem::path> folders = {root};
  std::vector<std::string> files;
  while (!folders.empty()) {
    const std::filesystem::path folder = std::move(folders.back());
    folders.pop_back();
    auto reader = platform::open_directory(folder);
    if (!reader) {
      // This covers a missing root as well as a folder that vanished between being listed and
      // being opened. Any other failure ends the walk, so a partial list is not returned as a
      // whole one.
      if (reader.error().kind == SysErrorKind::not_found) continue;
      return std::unexpected("reading directory " + path_text(folder) + ": " + reader.error().text);
    }
    while (true) {
      auto entry = reader->next();
      if (!entry) return std::unexpected(std::move(entry.error().text));
      if (!*entry) break;
      const std::filesystem::path path = folder / (*entry)->name;
      const std::optional<std::string> rel = relative_path(root, path);
      if (!rel) continue;
      switch ((*entry)->kind) {
        // As links are not entered, a link to a folder above cannot make the walk go round in
        // circles.
        case platform::EntryKind::link:
          break;
        case platform::EntryKind::file:
          files.push_back(*rel);
          break;
        case platform::EntryKind::directory: {
          const std::string name = path_text((*entry)->name);
          // The name is compared at any depth, without regard to ASCII case, and a skipped folder
          // is not put to the filter.
          const bool skipped = std::any_of(skip_names.begin(), skip_names.end(),
                                           [&](std::string_view skip) { return ascii_iequals(name, skip); });
          if (!skipped && enter(*rel)) folders.push_back(path);
          break;
        }
      }
    }
  }
  // The stack and the directory order decide how files are found; sorting makes the result
  // independent of both.
  std::stable_sort(files.begin(), files.end());
  return files;
}

bool any_pattern_matches(std::span<const std::string> patterns, std::string_view path) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& pattern) { return pattern_matches(pattern, path); });
}

bool included_by_patterns(std::span<const std::string> include, std::span<const std::string> exclude,
                          std::string_view path) {
  // An exclude match wins over an include match, and an empty include list selects nothing.
  return any_pattern_matches(include, path) && !any_pattern_matches(exclude, path);
}

std::vector<std::string> filter_by_patterns(std::span<const std::string> paths, std::span<const std::string> include,
                                            std::span<const std::string> exclude) {
  std::vector<std::string> out;
  for (const std::string& path : paths) {
    if (included_by_patterns(include, exclude, path)) out.push_back(path);
  }
  return out;
}

Result<std::vector<std::string>> list_matching_files(const std::filesystem::path& root,
                                                     std::span<const std::string> include,
                                                     std::span<const std::string> exclude,
                                                     std::span<const std::string_view> skip_names) {
  // The filter only saves reading folders that cannot hold a match. It may let in too many, so the
  // files found still have to be tested against the include patterns; the exclude patterns are
  // applied only then.
  auto files = walk_files(root, skip_names,
                          [&](std::string_view folder) { return patterns_may_match_below(include, folder); });
  if (!files) return files;
  return filter_by_patterns(*files, include, exclude);
}

}  // namespace installer
