#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "util/error_context.h"

// .installer/update.state: the files of the port's published tree that
// the last update installed, so that a later update removes only files
// that the tree dropped, never files the player added.
namespace installer {

struct UpdateState {
  std::optional<std::string> commit;
  std::vector<std::string> files;  // install paths, in file order
};

std::filesystem::path update_state_path(const std::filesystem::path& root);

Result<> write_update_state(const std::filesystem::path& root, std::string_view commit,
                            std::span<const std::string> files);

// A missing, unreadable or non-UTF-8 file reads as the empty state.
UpdateState read_update_state(const std::filesystem::path& root);

}  // namespace installer
