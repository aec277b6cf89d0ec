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
#include "util/path_rules.h"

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
// Copies content and attributes, replacing an existing destination.
SysResult<> copy_file(const fs::path& from, const fs::path& to);

// Removes an empty folder, or a folder link (junction or symbolic link)
// without entering it.
SysResult<> remove_directory(const fs::path& path);

// Makes `link` a new folder link to the absolute folder `target`: a
// junction (a mount-point reparse point) on Windows, a symbolic link
// elsewhere. Nothing is left at `link` when it fails.
SysResult<> make_folder_link(const fs::path& link, const fs::path& target);

// The bytes the caller may still write on the file system that holds the
// path.
SysResult<uint64_t> available_space(const fs::path& path);

// The last-write time of a file as the file system keeps it (links
// followed): the 64-bit file time on Windows, nanoseconds since 1970 on
// POSIX. Only set_last_write_time reads the value back.
SysResult<uint64_t> last_write_time(const fs::path& path);

// Opens the existing file for writing (neither created nor truncated) and
// sets only its last-write time; its other times stay.
SysResult<> set_last_write_time(const fs::path& path, uint64_t time);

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

// What the path names itself, links not followed: a link is reported as a
// link, whatever it points to. Nothing when its metadata cannot be read.
struct LinkStatus {
  EntryKind kind;
  uint64_t size;  // of a file; 0 for folders and links
};
std::optional<LinkStatus> link_status(const fs::path& path);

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

// The kind of the entry the path names itself, links not followed; nothing
// when its metadata cannot be read.
std::optional<EntryKind> entry_kind(const fs::path& path);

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

  bool is_open() const { return handle_ != -1; }
  // Reads up to buffer.size() bytes; 0 at the end of the file (or of a
  // pipe whose writer has gone).
  SysResult<size_t> read(std::span<char> buffer);
  // Moves to the byte offset from the start of the file.
  SysResult<> seek(uint64_t offset);
  SysResult<uint64_t> size();

 private:
  std::intptr_t handle_ = -1;
};
SysResult<InputFile> open_input(const fs::path& path);

// A file opened for writing. Closing reports what the system reports; the
// destructor closes without a report.
class OutputFile {
 public:
  OutputFile() = default;
  explicit OutputFile(std::intptr_t handle) : handle_(handle) {}
  OutputFile(OutputFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  bool is_open() const { return handle_ != -1; }
  // Writes all bytes.
  SysResult<> write(std::string_view bytes);
  SysResult<> close();

 private:
  std::intptr_t handle_ = -1;
};
// Creates or truncates the file. A link in the file's own place is not
// followed (the POSIX backend refuses it; callers check with link_status).
SysResult<OutputFile> create_output(const fs::path& path);

// ---- the machine -----------------------------------------------------------

// The number of logical processors the system reports (0 when it reports
// none).
uint32_t logical_processor_count();

// The total physical memory in bytes; nothing when the system does not
// tell.
std::optional<uint64_t> total_physical_memory();

// ---- environment -----------------------------------------------------------

// The variable's value; nothing when it is unset or not valid Unicode.
std::optional<std::string> env_var(std::string_view name);

// ---- processes -------------------------------------------------------------

// A system tool named as on Windows ("curl.exe", "tar.exe"), found in the
// folders of PATH that are absolute paths, never in the current folder.
// The POSIX backend looks for the tool without ".exe", and for tar.exe for
// bsdtar, the tar that also reads zip files. Fails with the kind not_found.
SysResult<fs::path> program_on_path(std::string_view windows_name);

// A started child. The pipes are the parent's ends of the streams that
// the command set to `pipe` (closed otherwise): `input` writes to the
// child's standard input, `output` and `error` read what it writes.
class ChildProcess {
 public:
  ChildProcess() = default;
  explicit ChildProcess(std::intptr_t handle) : handle_(handle) {}
  ChildProcess(ChildProcess&& other) noexcept
      : input(std::move(other.input)),
        output(std::move(other.output)),
        error(std::move(other.error)),
        handle_(std::exchange(other.handle_, -1)) {}
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // Waits for the child to end, without a time limit; its exit code.
  SysResult<uint32_t> wait();

  OutputFile input;
  InputFile output;
  InputFile error;

 private:
  std::intptr_t handle_ = -1;
};

// Starts the command with its streams as it sets them; the error is the
// reason it could not be started.
SysResult<ChildProcess> start_process(const ProcessCommand& command);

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

// ---- Windows names on this system ------------------------------------------
//
// The installer is a Windows program and names the files and programs it
// looks for the Windows way. The POSIX backend exists so that the tests run
// natively; there the names map as follows (find_on_path and the functions
// below apply the mapping):
//
//   Windows                                 POSIX
//   ";" between the folders of PATH         ":"
//   a program name without extension is     it is tried bare
//     tried with ".exe", ".cmd", ".bat"
//   "\" between path components             "/"
//   a final ".exe"                          dropped  (clang.exe -> clang)
//   a final ".bat" or ".cmd"                ".sh"    (VsDevCmd.bat -> VsDevCmd.sh)
//   Python's program folder "Scripts"       "bin"    (Scripts\python.exe -> bin/python)
//   cmd.exe from the system folder          /bin/sh
//   a batch script run by cmd, then `set`   a shell script sourced by /bin/sh,
//                                             then `env`
//   the system folder and the Windows       nothing (those folders are on PATH)
//     folder, searched before PATH

// The separator between the folders of a PATH value.
char path_list_separator(PathStyle style);

// The file names find_on_path tries for a program name without extension:
// the name with each suffix appended, in this order.
std::span<const std::string_view> program_suffixes(PathStyle style);

// A relative path written the Windows way ("Common7\Tools\VsDevCmd.bat")
// in the form of the given style.
std::string windows_relative(std::string_view windows_rel, PathStyle style);

// The folder joined with a relative path written the Windows way, as this
// system names it.
fs::path join_windows(const fs::path& folder, std::string_view windows_rel);

// The command interpreter, by full path: System32\cmd.exe (from
// GetSystemDirectoryW, not from the environment), or /bin/sh.
fs::path command_interpreter();

// The folders that the system searches before PATH for a program started
// by name, without the program's own folder and the current folder: the
// system folder and the Windows folder; none on POSIX.
std::vector<fs::path> system_program_folders();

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
