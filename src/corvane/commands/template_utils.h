#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace corvane::cli {

// The three written forms of a project name.
struct ProjectNames {
  std::string snake_case;   // my_cool_game_2
  std::string pascal_case;  // MyCoolGame2
  std::string upper_case;   // MYCOOLGAME2
};

// Splits the name into lower-cased words at spaces, "-" and "_" (empty words
// dropped) and joins them in the three forms.
ProjectNames DeriveProjectNames(const std::string& name);

// The template object `names`: {"snake_case", "pascal_case", "upper_case"}.
nlohmann::json ProjectNamesJson(const ProjectNames& names);

// Replaces the file at `path` through "<path>.tmp" and a rename, so that no
// reader sees a half-written file. True when the file holds exactly
// `content` afterwards; failures are logged and leave no temporary file.
// The parent folder must exist.
bool write_file_atomic(const std::filesystem::path& path, const std::string& content);

}  // namespace corvane::cli
