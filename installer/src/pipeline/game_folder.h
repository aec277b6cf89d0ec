#pragma once

#include <filesystem>

#include "pipeline/xex_header.h"
#include "util/error_context.h"

namespace installer {

// The game as found: the folder with default.xex and data, that
// default.xex and its header.
struct LocatedGame {
  std::filesystem::path folder;
  std::filesystem::path xex;
  XexInfo info;
};

// The first of the start folder, its "extracted" subfolder, and the same
// for up to three ancestors, that holds a default.xex file; it must have a
// data folder beside it.
Result<LocatedGame> find_game_folder(const std::filesystem::path& start);

}  // namespace installer
