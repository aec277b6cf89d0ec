/*
 * Spells out where the update folder lies below a checkout root.
 */
#include "update/update_folder.h"

#include "util/files.h"

namespace installer {

std::filesystem::path update_folder(const std::filesystem::path& root) { return join_rel(root, ".installer/update"); }

}  // namespace installer
