#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zav::codegen {

// The fingerprint of everything that shapes an executable's output: the
// version line "sdk=<version>", one "flag=<line>" per flag line, and one
// "file=<file name> <digest>" per input path, in the given orders. A missing
// input enters as "<missing>", an unreadable one with its size and time.
std::string ComputeInputFingerprint(const std::vector<std::filesystem::path>& inputs,
                                    std::string_view sdk_version, const std::vector<std::string>& flags);

// "codegen.stamp": the fingerprint of the generation that produced an
// output folder, and the files it produced (relative to that folder).
struct OutputStamp {
  std::string fingerprint;
  std::vector<std::string> outputs;

  // No value when the file is missing, unreadable, malformed, of another
  // version or without a fingerprint; never throws on the content.
  static std::optional<OutputStamp> Load(const std::filesystem::path& path);
  // The stamp file's text; an output name that is not UTF-8 throws the JSON
  // library's error.
  std::string Serialize() const;
  // Same fingerprint, at least one output, and every output still present.
  bool IsUpToDate(std::string_view new_fingerprint, const std::filesystem::path& output_folder) const;
};

}  // namespace zav::codegen
