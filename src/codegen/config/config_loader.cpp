// Loading a codegen configuration: includes, keys and the final checks.

#include <algorithm>
#include <system_error>
#include <unordered_set>

#include "codegen/config/config_internal.h"
#include "codegen/log_categories.h"

namespace zav::codegen {
namespace {

namespace fs = std::filesystem;

// Includes may nest this many levels below the table given to the loader.
constexpr int kMaxIncludeDepth = 32;

using VisitedSet = std::unordered_set<std::string>;

// Declared ahead because the two functions call each other: a file's table may include files,
// which are loaded in turn.
bool ApplyTableWithIncludes(const toml::table& table, const fs::path& base, CodegenConfig& config,
                            VisitedSet& visited, int depth, std::string_view source);

// Loads one included file with everything it includes. False stops the whole load, since callers
// pass it straight up.
bool LoadRecursive(const fs::path& path, CodegenConfig& config, VisitedSet& visited, int depth) {
  // The loader's own table has depth 0 and its direct includes depth 1, so a file at depth 32
  // still loads and one at 33 is refused before it is opened.
  if (depth > kMaxIncludeDepth) {
    CG_LOG_ERROR("[config] include depth exceeds maximum ({}) at: {}", kMaxIncludeDepth, path.string());
    return false;
  }
  std::error_code ec;
  // Resolves links and ".." so that two spellings of one file give the same text for the visited
  // set. It reports an error if the file does not exist.
  const fs::path canonical = fs::canonical(path, ec);
  if (ec) {
    CG_LOG_ERROR("[config] cannot resolve path '{}': {}", path.string(), ec.message());
    return false;
  }
  const std::string text = canonical.string();
  if (!visited.insert(text).second) {
    // Every file is read once per load: a second route to it fails as well.
    CG_LOG_ERROR("[config] circular include detected: {}", text);
    return false;
  }
  // Recorded before parsing, so a file that fails to parse is listed too. An including file comes
  // before its includes here, although its values are applied after theirs.
  config.loaded_files.push_back(text);
  toml::table table;
  try {
    // The parser reports bad input by throwing; the catch below turns that into the false result
    // used everywhere else.
    table = toml::parse_file(text);
  } catch (const toml::parse_error& error) {
    CG_LOG_ERROR("Failed to parse config file '{}': {}", text, error.description());
    return false;
  }
  const std::string file_name = canonical.filename().string();
  CG_LOG_DEBUG("[config] loaded: {}", file_name);
  // Includes resolve against the directory of the file that names them, not the working directory.
  // The depth is passed on unchanged, as it grows at the include itself.
  return ApplyTableWithIncludes(table, canonical.parent_path(), config, visited, depth, file_name);
}

bool ApplyTableWithIncludes(const toml::table& table, const fs::path& base, CodegenConfig& config,
                            VisitedSet& visited, int depth, std::string_view source) {
  // Includes are handled before the table's own keys. Where values replace each other, a later
  // include therefore wins over an earlier one, and the including table wins over both.
  if (const toml::array* includes = table.get_as<toml::array>("includes")) {
    for (const toml::node& element : *includes) {
      const std::optional<std::string> entry = ReadText(&element);
      if (!entry) continue;
      // If the entry is an absolute path, the join discards the base and uses the entry alone.
      const fs::path path = base / *entry;
      std::error_code ec;
      const bool exists = fs::exists(path, ec);
      // A file that is merely missing does not set ec, so this branch is for failures of the query
      // itself, such as denied access.
      if (ec) {
        CG_LOG_ERROR("[config] cannot access included file: {} (resolved from {}): {}", *entry, source,
                     ec.message());
        return false;
      }
      if (!exists) {
        CG_LOG_ERROR("[config] included file not found: {} (resolved from {})", *entry, source);
        return false;
      }
      if (!LoadRecursive(path, config, visited, depth + 1)) return false;
    }
  }
  ApplyToml(table, config, source);
  return true;
}

}  // namespace

bool FinalizeConfig(CodegenConfig& config) {
  if (!config.functions.empty()) {
    // A non-zero parent marks a chunk; what remains is counted as standalone.
    const size_t chunks = static_cast<size_t>(std::count_if(
        config.functions.begin(), config.functions.end(), [](const auto& entry) { return entry.second.parent != 0; }));
    CG_LOG_TRACE("Loaded {} function configs ({} standalone, {} chunks)", config.functions.size(),
                 config.functions.size() - chunks, chunks);
  }
  auto& handlers = config.exception_handler_funcs;
  // std::unique drops just adjacent duplicates, so the sort must come first: 8, 4, 8 becomes 4, 8,
  // 8 and then 4, 8.
  std::sort(handlers.begin(), handlers.end());
  handlers.erase(std::unique(handlers.begin(), handlers.end()), handlers.end());
  // Does not return yet, so the findings of ValidateConfig are logged in the same run; the last
  // line refuses the record.
  if (config.file_path.empty()) CG_LOG_ERROR("Missing required field: file_path");
  const ConfigValidation validation = ValidateConfig(config);
  for (const std::string& warning : validation.warnings) CG_LOG_WARN("[config] {}", warning);
  for (const std::string& error : validation.errors) CG_LOG_ERROR("[config] {}", error);
  // Warnings do not refuse a record. The verdict rests on the valid flag, not on whether the error
  // list is empty.
  return !config.file_path.empty() && validation.valid;
}

bool CodegenConfig::LoadFromTable(const toml::table& table, const std::filesystem::path& base) {
  // A fresh set for each call, so a file read by one load can be read again by the next. The given
  // table has no path and is not entered in it.
  VisitedSet visited;
  // FinalizeConfig is skipped when an include fails, so the handler list is then left unsorted and
  // may hold duplicates.
  return ApplyTableWithIncludes(table, base, *this, visited, 0, "<inline>") && FinalizeConfig(*this);
}

}  // namespace zav::codegen
