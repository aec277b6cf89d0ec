#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "codegen/config/config.h"
#include "zav/error.h"

namespace zav::codegen {

struct ManifestConfig;

// The name of an executable: the stem of its file name ("/" and "\" both
// separate components) with "." and " " replaced by "_" (bin/net.lib.xex
// gives net_lib).
std::string BinaryNameFromPath(std::string_view path);

// The text after the last "/" or "\".
std::string PathFileName(std::string_view path);

// One executable of the manifest: the entry point first, then the DLL
// modules in manifest order.
struct BinaryTarget {
  std::string name;        // BinaryNameFromPath of its file_path
  std::string guest_path;  // the module's key; empty for the entry point
  CodegenConfig config;
};

// Moves the executables' configurations out of the manifest into targets.
std::vector<BinaryTarget> TakeBinaryTargets(ManifestConfig& manifest);

// The entry point and the DLL targets that `requested` names (all of them
// when it is empty), in manifest order. Code 8 when a requested name is no
// DLL target's.
Expected<std::vector<BinaryTarget*>> SelectTargets(std::vector<BinaryTarget>& targets,
                                                   const std::vector<std::string>& requested);

// Code 9 when two selected targets configure the same out_directory_path
// text; empty texts are passed over.
Expected<void> CheckDistinctOutputFolders(const std::vector<BinaryTarget*>& selected);

}  // namespace zav::codegen
