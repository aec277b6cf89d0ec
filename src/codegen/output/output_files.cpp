#include "codegen/output/output_files.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <vector>

#include "zav/filesystem.h"

#ifndef _WIN32
#include <fcntl.h>
#include <limits.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace zav::codegen {
namespace {

// The most a write gathers before it reaches the file: a file of up to this
// size is written by one call.
constexpr std::size_t kWriteBuffer = std::size_t{1} << 20;

std::size_t TotalSize(std::span<const std::string_view> parts) {
  std::size_t total = 0;
  for (std::string_view part : parts) total += part.size();
  return total;
}

bool HoldsExactly(const std::filesystem::path& path, std::span<const std::string_view> parts) {
  // A file of another size cannot hold the bytes; it need not be read.
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (!error && size != TotalSize(parts)) return false;
  const std::optional<std::string> existing = ReadWholeFile(path);
  if (!existing || existing->size() != TotalSize(parts)) return false;
  std::string_view rest(*existing);
  for (std::string_view part : parts) {
    if (rest.substr(0, part.size()) != part) return false;
    rest.remove_prefix(part.size());
  }
  return true;
}

}  // namespace

WriteResult WriteFileIfChanged(const std::filesystem::path& path, std::string_view content) {
  return WriteFileIfChanged(path, std::span<const std::string_view>(&content, 1));
}

WriteResult WriteFileIfChanged(const std::filesystem::path& path, std::span<const std::string_view> parts) {
  if (HoldsExactly(path, parts)) return WriteResult::kUnchanged;
  return WriteWholeFile(path, parts) ? WriteResult::kWritten : WriteResult::kFailed;
}

bool WriteWholeFile(const std::filesystem::path& path, std::string_view content) {
  return WriteWholeFile(path, std::span<const std::string_view>(&content, 1));
}

#ifdef _WIN32

bool WriteWholeFile(const std::filesystem::path& path, std::span<const std::string_view> parts) {
  std::FILE* file = zav::filesystem::OpenFile(path, "wb");
  if (file == nullptr) return false;
  // The parts are gathered in one buffer, so that a file is written by as
  // few calls as its size allows, however many parts it has.
  const std::size_t buffer_size = std::clamp<std::size_t>(TotalSize(parts), 1, kWriteBuffer);
  const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(buffer_size);
  std::setvbuf(file, buffer.get(), _IOFBF, buffer_size);
  bool complete = true;
  for (std::string_view part : parts) {
    if (std::fwrite(part.data(), 1, part.size(), file) != part.size()) complete = false;
  }
  const bool closed = std::fclose(file) == 0;
  return closed && complete;
}

#else

// The parts go to the file by gathering writes, straight from where they
// lie: a file of any number of parts takes a call per IOV_MAX of them.
bool WriteWholeFile(const std::filesystem::path& path, std::span<const std::string_view> parts) {
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (descriptor < 0) return false;
  std::vector<iovec> pending;
  pending.reserve(parts.size());
  for (std::string_view part : parts) {
    if (!part.empty()) pending.push_back({const_cast<char*>(part.data()), part.size()});
  }
  bool complete = true;
  size_t next = 0;
  while (complete && next < pending.size()) {
    const int count = static_cast<int>(std::min<size_t>(pending.size() - next, IOV_MAX));
    const ssize_t written = ::writev(descriptor, pending.data() + next, count);
    if (written < 0) {
      complete = errno == EINTR;
      continue;
    }
    // A short write leaves the rest of its parts for the next call.
    size_t left = static_cast<size_t>(written);
    while (next < pending.size() && left >= pending[next].iov_len) left -= pending[next++].iov_len;
    if (left != 0) {
      pending[next].iov_base = static_cast<char*>(pending[next].iov_base) + left;
      pending[next].iov_len -= left;
    }
  }
  const bool closed = ::close(descriptor) == 0;
  return closed && complete;
}

#endif

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  std::FILE* file = zav::filesystem::OpenFile(path, "rb");
  if (file == nullptr) return std::nullopt;
  std::string text;
  std::error_code error;
  if (const std::uintmax_t size = std::filesystem::file_size(path, error); !error) text.reserve(size);
  std::array<char, 65536> buffer;
  while (const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), file)) {
    text.append(buffer.data(), count);
  }
  std::fclose(file);
  return text;
}

}  // namespace zav::codegen
