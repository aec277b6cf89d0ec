#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/error_context.h"
#include "util/child_process.h"

// The thin layer over the operating system: a Win32 backend and a POSIX
// backend implement these functions; everything above them is portable.
namespace installer::platform {

namespace fs = std::filesystem;

// ---- files -----------------------------------------------------------------

enum class FileType { directory, regular, other };

// The type of what the path names, links followed; nothing when its
// metadata cannot be read.
std::optional<FileType> file_type(const fs::path& path);

SysResult<std::string> read_file(const fs::path& path);
// Creates or truncates the file and writes all bytes.
SysResult<> write_file(const fs::path& path, std::string_view bytes);
SysResult<> remove_file(const fs::path& path);
// Renames, replacing an existing target.
SysResult<> rename_replace(const fs::path& from, const fs::path& to);
// Creates one folder; an existing folder is an error here.
SysResult<> create_directory(const fs::path& path);
// Removes an empty folder, or a link to a folder (not what it points to).
SysResult<> remove_directory(const fs::path& path);
// Copies content and attributes, replacing an existing destination.
SysResult<> copy_file(const fs::path& from, const fs::path& to);

// The path with every link resolved; fails when it does not exist.
SysResult<fs::path> canonical_path(const fs::path& path);
SysResult<fs::path> current_directory();
SysResult<fs::path> current_executable();

// One entry of a folder. Links are symbolic links and junctions (any
// reparse point whose tag marks a name surrogate).
enum class EntryKind { file, directory, link };
struct DirEntry {
  fs::path name;
  EntryKind kind;
};

// What the path names itself, links not followed; nothing when its
// metadata cannot be read.
std::optional<EntryKind> entry_kind(const fs::path& path);

// The entries of an open folder, without "." and "..".
class DirectoryReader {
 public:
  struct State;
  explicit DirectoryReader(std::unique_ptr<State> state);
  DirectoryReader(DirectoryReader&&) noexcept;
  DirectoryReader& operator=(DirectoryReader&&) noexcept;
  ~DirectoryReader();

  // The next entry; nothing after the last.
  SysResult<std::optional<DirEntry>> next();

 private:
  std::unique_ptr<State> state_;
};
// A folder that does not exist fails with the kind not_found.
SysResult<DirectoryReader> open_directory(const fs::path& folder);

// A file opened for reading, closed when the object goes.
class InputFile {
 public:
  InputFile() = default;
  explicit InputFile(std::intptr_t handle) : handle_(handle) {}
  InputFile(InputFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Reads up to buffer.size() bytes; 0 at the end of the file.
  SysResult<size_t> read(std::span<char> buffer);

 private:
  std::intptr_t handle_ = -1;
};
SysResult<InputFile> open_input(const fs::path& path);

// ---- environment -----------------------------------------------------------

// The variable's value; nothing when it is unset or not valid Unicode.
std::optional<std::string> env_var(std::string_view name);

// ---- processes -------------------------------------------------------------

// A system tool named as on Windows ("curl.exe", "tar.exe"), found in the
// folders of PATH that are absolute paths, never in the current folder.
// The POSIX backend looks for the tool without ".exe", and for tar.exe for
// bsdtar, the tar that also reads zip files. Fails with the kind not_found.
SysResult<fs::path> program_on_path(std::string_view windows_name);

// What the parent does with the pipes of a child: `input` is written to its
// standard input; `on_stdout` and `on_stderr` receive what it writes, each
// called on a reader thread of its own.
struct StreamSinks {
  std::string_view input;
  std::function<void(std::string_view)> on_stdout;
  std::function<void(std::string_view)> on_stderr;
};

// Starts the command, feeds and drains its pipes (the reader threads are
// joined before it returns) and waits for it. The value is the exit code;
// the error is the reason it could not be started.
SysResult<uint32_t> run_process(const ProcessCommand& command, const StreamSinks& sinks);

// ---- console ---------------------------------------------------------------

// Writes UTF-8 text to standard output or error: as UTF-16 to a console,
// as the bytes themselves otherwise.
void write_stdout(std::string_view text);
void write_stderr(std::string_view text);

// One line from standard input, its line feed included (UTF-16 from a
// console, converted). Nothing at the end of input, on a read error or for
// text that is not valid Unicode.
std::optional<std::string> read_stdin_line();

}  // namespace installer::platform
