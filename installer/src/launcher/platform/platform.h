#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "launcher/process_spec.h"
#include "launcher/result.h"
#include "launcher/text.h"

// The launcher's thin layer over the operating system: a Win32 backend
// (the program) and a POSIX backend (the native tests) implement these
// functions. Every error is the system's error text alone, the system's
// message followed by " (os error N)"; callers put the action in front.
namespace launcher::platform {

enum class FileType { directory, regular, other };

// The type of what the path names, links followed; nothing when its
// metadata cannot be read.
std::optional<FileType> file_type(const fs::path& path);

inline bool is_file(const fs::path& path) { return file_type(path) == FileType::regular; }

Result<std::string> read_file(const fs::path& path);

// Creates or truncates the file in place and writes all bytes.
Result<> write_file(const fs::path& path, std::string_view bytes);

Result<fs::path> current_executable();
Result<fs::path> current_directory();

// The variable's value; nothing when it is unset or not valid Unicode.
std::optional<std::string> env_var(std::string_view name);

// Starts the process and does not wait for it; every handle of the
// launcher's to it is closed before this returns.
Result<> start_process(const ProcessSpec& spec);

// What a child wrote to its output streams.
struct CapturedOutput {
  std::string out;
  std::string err;
};

// Runs the process with its input on the null device and both output
// streams captured (each through its own pipe, read to the end), and waits
// for it to exit; its exit code is not looked at. The description's stream
// fields are not used.
Result<CapturedOutput> run_captured(const ProcessSpec& spec);

}  // namespace launcher::platform
