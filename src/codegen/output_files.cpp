/*
 * Reads and writes whole files in binary mode, so that line ends stay as given, and leaves a file
 * alone when its content already matches.
 */
#include "codegen/output_files.h"

#include <array>
#include <cstdio>

#include "zav/filesystem.h"

namespace zav::codegen {

WriteResult WriteFileIfChanged(const std::filesystem::path& path, std::string_view content) {
  // A file that cannot be opened counts as different and gets written; a matching one keeps its
  // modification time.
  if (std::optional<std::string> existing = ReadWholeFile(path); existing && *existing == content) {
    return WriteResult::kUnchanged;
  }
  return WriteWholeFile(path, content) ? WriteResult::kWritten : WriteResult::kFailed;
}

bool WriteWholeFile(const std::filesystem::path& path, std::string_view content) {
  std::FILE* file = zav::filesystem::OpenFile(path, "wb");
  if (file == nullptr) return false;
  const std::size_t written = std::fwrite(content.data(), 1, content.size(), file);
  // Buffered bytes may reach the disk only in fclose, so its result counts as well as the number
  // fwrite returned.
  const bool closed = std::fclose(file) == 0;
  return closed && written == content.size();
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  std::FILE* file = zav::filesystem::OpenFile(path, "rb");
  if (file == nullptr) return std::nullopt;
  std::string text;
  std::array<char, 65536> buffer;
  while (const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), file)) {
    text.append(buffer.data(), count);
  }
  std::fclose(file);
  return text;
}

}  // namespace zav::codegen
