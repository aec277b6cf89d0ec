#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zav::codegen {

struct CodegenConfig;

// The files whose bytes shape an executable's output, in path order: its
// image, the manifest, every configuration file read for it and every
// regular file below its template folder (links to folders not followed; a
// folder that cannot be opened adds nothing). Relative paths of the
// configuration are taken against `base`.
std::vector<std::filesystem::path> CollectFingerprintInputs(const CodegenConfig& config,
                                                            const std::filesystem::path& base,
                                                            const std::filesystem::path& manifest_path);

// The fifteen "name=value" lines of the settings and limits that shape
// analysis and emission: the templates' digest, three configuration values
// and eleven codegen flags, read now.
std::vector<std::string> FingerprintFlagLines(const CodegenConfig& config);

}  // namespace zav::codegen
