#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Whole-file reads and writes of the code output. Generated files are
// written only when their bytes change, so unchanged files keep their
// modification times and the build that depends on them stays idle.
namespace zav::codegen {

enum class WriteResult {
  kFailed = 0,     // opening, writing every byte or closing failed
  kUnchanged = 1,  // the file already held exactly these bytes; not touched
  kWritten = 2,
};

// Writes `content` in place (binary, no temporary file) unless the file
// already holds exactly these bytes. The parent folder must exist.
WriteResult WriteFileIfChanged(const std::filesystem::path& path, std::string_view content);
// The same for a content given as parts that follow each other.
WriteResult WriteFileIfChanged(const std::filesystem::path& path, std::span<const std::string_view> parts);

// Replaces the file with `content` whatever it held. True when every byte
// was written and the file closed without error.
bool WriteWholeFile(const std::filesystem::path& path, std::string_view content);
bool WriteWholeFile(const std::filesystem::path& path, std::span<const std::string_view> parts);

// The file's bytes; no value when it cannot be opened.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

}  // namespace zav::codegen
