/*
 * Starts a child process with posix_spawnp, waits for it and turns a bad outcome into an error.
 * The child's output goes to the log file, which is read back when the run fails.
 */
#include "process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace zav::fixture {
namespace {

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream stream(path);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

}  // namespace

Expected<void> RunProgram(const std::vector<std::string>& arguments,
                          const std::filesystem::path& log) {
  std::vector<char*> argv;
  // The pointers borrow from `arguments`, which must stay unchanged until the child has been
  // spawned.
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Must follow the open of descriptor 1. Sharing one open file also shares its write position, so
  // the two streams do not overwrite each other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (started != 0) return MakeError(zav::error_code::kOperationFailed, "Cannot start {}: {}", arguments[0], std::strerror(started));

  int status = 0;
  // A child ended by a signal has no exit status, so it fails the WIFEXITED test and counts as a
  // failure.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return MakeError(zav::error_code::kOperationFailed, "{} failed:\n{}", arguments[0], ReadText(log));
  }
  return {};
}

}  // namespace zav::fixture
