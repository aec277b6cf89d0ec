/*
 * Starts child processes and collects what they print. RunProcess connects the child's output
 * streams to two pipes, polls both until they close or the deadline passes, then reaps the child
 * and records how it ended. RunTool builds on it and turns any unsuccessful end into an error.
 */
#include "groundtruth/process.h"
#include "zav/error_codes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace gt {
namespace {

// Closes whichever ends are still open on every return path; -1 marks an end that is not owned.
struct Pipe {
  int read = -1;
  int write = -1;
  ~Pipe() {
    if (read >= 0) close(read);
    if (write >= 0) close(write);
  }
};

}  // namespace

std::string ProcessResult::Describe() const {
  if (timed_out) return "timed out";
  if (signal != 0) return fmt::format("signal {}", signal);
  return fmt::format("exit code {}", exit_code);
}

zav::Expected<ProcessResult> RunProcess(const std::vector<std::string>& argv,
                                        std::chrono::milliseconds timeout) {
  Pipe out, err;
  int fds[2];
  // Close-on-exec keeps the original descriptors out of the child, which gets only the copies that
  // adddup2 places on 1 and 2.
  if (pipe2(fds, O_CLOEXEC) != 0) return zav::MakeError(zav::error_code::kOperationFailed, "pipe: {}", std::strerror(errno));
  out.read = fds[0];
  out.write = fds[1];
  if (pipe2(fds, O_CLOEXEC) != 0) return zav::MakeError(zav::error_code::kOperationFailed, "pipe: {}", std::strerror(errno));
  err.read = fds[0];
  err.write = fds[1];

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write, 1);
  posix_spawn_file_actions_adddup2(&actions, err.write, 2);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so args[0] must be a path, and argv must not be empty.
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return zav::MakeError(zav::error_code::kOperationFailed, "cannot start {}: {}", argv[0], std::strerror(spawned));
  // While the parent holds a write end, the pipe never reports end of file and the loop below
  // could not finish normally.
  close(out.write);
  close(err.write);
  // Stops the destructors from closing these descriptors a second time.
  out.write = err.write = -1;

  ProcessResult result;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  pollfd polls[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_streams = 2;
  while (open_streams > 0) {
    // The deadline is fixed, so each poll waits only for the remainder. The cast truncates: with
    // 0.6 ms left the count is 0 and the child is killed.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    const int ready = poll(polls, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // A hangup is handled by reading too, since buffered data may remain; the end shows as a
      // read of 0.
      if (polls[i].fd < 0 || (polls[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char chunk[65536];
      const ssize_t n = read(polls[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        sinks[i]->append(chunk, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // poll ignores entries with a negative descriptor, so the other stream can go on alone.
        polls[i].fd = -1;
        --open_streams;
      }
    }
  }
  int status = 0;
  // Reaps the child, also after a kill, so that no zombie remains.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  // The SIGKILL sent at the deadline is reported as a timeout, not as a signal.
  if (WIFSIGNALED(status) && !result.timed_out) result.signal = WTERMSIG(status);
  return result;
}

zav::Expected<void> RunTool(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  auto result = RunProcess(argv, timeout);
  if (!result) return std::unexpected(result.error());
  if (!result->ok()) {
    return zav::MakeError(zav::error_code::kInconsistentProject, "{} failed ({}):\n{}{}", argv[0], result->Describe(), result->err,
                          result->out);
  }
  return {};
}

}  // namespace gt
