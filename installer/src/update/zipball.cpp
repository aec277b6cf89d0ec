/*
 * Unpacks the downloaded zip with the system's tar and finds the folder that holds its content.
 * unpack_zip has to succeed first; zipball_root_folder then looks through the same target folder.
 * Both hand failures back as text for the user.
 */
#include "update/zipball.h"

#include <vector>

#include "platform/platform.h"
#include "update/curl.h"
#include "util/child_process.h"
#include "util/files.h"
#include "util/path_rules.h"
#include "util/text.h"

namespace installer {

std::string tar_start_error(const SysError& error) {
  return "could not run tar (it is part of Windows 10 and 11): " + error.text;
}

Result<> unpack_zip(const std::filesystem::path& zip, const std::filesystem::path& folder) {
  auto program = system_program("tar.exe");
  if (!program) return std::unexpected(tar_start_error(program.error()));
  ProcessCommand command;
  command.program = *program;
  command.args = {"-xf", path_text(zip), "-C", path_text(folder)};
  // With the null device as input, tar cannot wait for an answer. Only its error stream is
  // collected, for the message below.
  command.stdin_mode = StdioMode::null_device;
  command.stdout_mode = StdioMode::null_device;
  command.stderr_mode = StdioMode::pipe;
  command.creation_flags = kCreateNoWindow;
  // The zip's names are UTF-8. A POSIX tar converts them to the locale's
  // character set and skips the names it cannot convert (any non-ASCII
  // name under the C locale); a UTF-8 locale keeps the bytes that the
  // tree's paths name.
  if (kNativePathStyle == PathStyle::posix) command.env = {{"LC_ALL", "C.UTF-8"}};
  std::string error_output;
  platform::StreamSinks sinks;
  sinks.on_stderr = [&error_output](std::string_view bytes) { error_output += bytes; };
  const auto code = platform::run_process(command, sinks);
  // No exit code means that tar never ran properly, which gets a different message from a tar that
  // ran and reported a failure.
  if (!code) return std::unexpected(tar_start_error(code.error()));
  if (*code != 0) {
    return std::unexpected("unpacking the update failed: " + std::string(trim_unicode(utf8_lossy(error_output))));
  }
  return {};
}

// GitHub wraps the whole tree in one top folder whose name depends on the repository and commit,
// so it is looked up here instead of being assumed.
Result<std::filesystem::path> zipball_root_folder(const std::filesystem::path& folder) {
  auto reader = reading_dir_error.wrap(platform::open_directory(folder), folder);
  if (!reader) return std::unexpected(std::move(reader.error()));
  std::vector<std::filesystem::path> folders;
  while (true) {
    auto entry = reader->next();
    // There are three outcomes: an error, an empty value at the end of the folder, or an entry.
    // Plain files beside the top folder are ignored.
    if (!entry) return std::unexpected(std::move(entry.error().text));
    if (!*entry) break;
    if ((*entry)->kind == platform::EntryKind::directory) folders.push_back(folder / (*entry)->name);
  }
  if (folders.size() != 1) {
    return std::unexpected("unexpected layout of the downloaded zip (" + std::to_string(folders.size()) +
                           " top folders)");
  }
  return folders.front();
}

}  // namespace installer
