#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "toml/manifest.h"
#include "util/error_context.h"

// The publishable part of a checkout: what a player downloads. Generated
// files are left out (the pipeline makes them again), and so is whatever
// [export] exclude names unless [export] keep brings it back; a file that
// [export] forbid names refuses the whole export.
namespace installer {

// The files to publish, as "/"-separated paths below the root in byte
// order. A folder equal to one of `skip` (or below one), compared without
// regard to ASCII case, is not entered.
Result<std::vector<std::string>> export_file_list(const PortManifest& manifest, const std::filesystem::path& root,
                                                  std::span<const std::string> skip);

struct ExportedTree {
  uint64_t files = 0;
  uint64_t bytes = 0;
};

// Copies the export list into the output folder, leaving out the game
// folder ([game] link_name) and the output folder itself when it lies in
// the root.
Result<ExportedTree> export_tree(const PortManifest& manifest, const std::filesystem::path& root,
                                 const std::filesystem::path& out);

}  // namespace installer
