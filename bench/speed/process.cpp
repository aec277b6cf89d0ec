/*
 * Starts a child, collects what it prints through one pipe, then reaps it and records how it ended
 * and the processor time it used. RunTool builds on RunProcess and turns an unsuccessful end into
 * an error. The order is fixed: spawn, close the parent's write end, drain the pipe, wait.
 */
#include "process.h"
#include "zav/error_codes.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace bench {

std::string ProcessResult::Describe() const {
  // The signal goes first because exit_code is still -1 when a signal ended the child.
  if (signal != 0) return fmt::format("signal {}", signal);
  return fmt::format("exit code {}", exit_code);
}

zav::Expected<ProcessResult> RunProcess(const std::vector<std::string>& argv, const std::filesystem::path& cwd) {
  int fds[2];
  // Close-on-exec keeps the original pipe ends out of the child; the dup2 copies on 1 and 2 do not
  // carry the flag and stay open.
  if (pipe2(fds, O_CLOEXEC) != 0) return zav::MakeError(zav::error_code::kOperationFailed, "pipe: {}", std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp returns the error number itself, so the message below uses spawned and not errno.
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent holds this write end, read would never report end of file.
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return zav::MakeError(zav::error_code::kOperationFailed, "cannot start {}: {}", argv[0], std::strerror(spawned));
  }

  ProcessResult result;
  char chunk[65536];
  // Drained before waiting: a child that fills the pipe blocks until someone reads, so waiting
  // first could hang both.
  for (;;) {
    const ssize_t n = read(fds[0], chunk, sizeof chunk);
    if (n > 0) {
      result.output.append(chunk, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fds[0]);
  int status = 0;
  rusage usage{};
  // wait4 also delivers the resource usage of this one child, which a total over all children
  // would blur.
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
  result.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  return result;
}

zav::Expected<void> RunTool(const std::vector<std::string>& argv, const std::filesystem::path& cwd) {
  auto result = RunProcess(argv, cwd);
  if (!result) return std::unexpected(result.error());
  if (!result->ok()) return zav::MakeError(zav::error_code::kInconsistentProject, "{} failed ({}):\n{}", argv[0], result->Describe(), result->output);
  return {};
}

}  // namespace bench
