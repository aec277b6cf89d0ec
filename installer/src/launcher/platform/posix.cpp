// The POSIX backend of the launcher's platform layer, for the native build
// and its tests.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "launcher/platform/platform.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace launcher::platform {

namespace {

std::string os_error(int code) { return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"; }

// Reads errno, so it must come straight after the failed call, before another call can change it.
std::unexpected<std::string> last_error() { return std::unexpected(os_error(errno)); }

// Sole owner of a descriptor, with -1 for none. A move leaves -1 behind, so the descriptor is
// closed once.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    reset();
    fd_ = std::exchange(other.fd_, -1);
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

Fd open_output(const std::optional<fs::path>& file) {
  // A file that cannot be opened does not stop the start: the output goes to the null device
  // instead. An existing file is emptied.
  if (file) {
    Fd fd(open(file->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.valid()) return fd;
  }
  return Fd(open("/dev/null", O_WRONLY | O_CLOEXEC));
}

std::vector<std::string> child_environment(const EnvList& settings) {
  std::vector<std::string> inherited;
  for (char** entry = environ; *entry; ++entry) inherited.emplace_back(*entry);
  return merge_environment(inherited, settings, false);
}

// Starts the program with the given descriptors as its standard streams.
Result<pid_t> spawn(const ProcessSpec& spec, int in, int out, int err) {
  // argv and envp hold bare pointers into argument_texts and environment. Both lists must be
  // complete before the pointers are taken, as growth could move the strings, and must live until
  // posix_spawn returns.
  std::vector<std::string> argument_texts = {spec.program.native()};
  for (const ProcessArg& arg : spec.args) argument_texts.push_back(arg.text);
  const std::vector<std::string> environment = child_environment(spec.env);
  std::vector<char*> argv;
  for (std::string& text : argument_texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int fds[3] = {in, out, err};
  for (int target = 0; target < 3; ++target) {
    // The duplicate made by dup2 loses close-on-exec, so the child keeps streams 0 to 2 while the
    // source descriptors close. A negative descriptor leaves the inherited stream in place.
    if (fds[target] >= 0) posix_spawn_file_actions_adddup2(&actions, fds[target], target);
  }
  // The folder changes in the child only; the launcher's own current folder stays.
  if (!spec.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, spec.cwd.c_str());
  pid_t pid = 0;
  // posix_spawn returns its error code instead of setting errno, which is why last_error is not
  // used here. It takes the program as a path and does not search PATH.
  const int failure = posix_spawn(&pid, spec.program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failure != 0) return std::unexpected(os_error(failure));
  return pid;
}

}  // namespace

std::optional<FileType> file_type(const fs::path& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  if (S_ISDIR(info.st_mode)) return FileType::directory;
  if (S_ISREG(info.st_mode)) return FileType::regular;
  return FileType::other;
}

Result<std::string> read_file(const fs::path& path) {
  const Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return last_error();
  std::string out;
  char buffer[65536];
  while (true) {
    const ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      // A signal can interrupt the read before any data arrives; that is no failure, so it is
      // tried again.
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) return out;
    out.append(buffer, static_cast<size_t>(n));
  }
}

Result<> write_file(const fs::path& path, std::string_view bytes) {
  const Fd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd.valid()) return last_error();
  while (!bytes.empty()) {
    const ssize_t n = write(fd.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    // write may take fewer bytes than offered, so the loop goes on with the rest. Empty input
    // skips the loop and leaves an empty file.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Result<fs::path> current_executable() {
  std::error_code error;
  fs::path path = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(os_error(error.value()));
  return path;
}

Result<fs::path> current_directory() {
  std::vector<char> buffer(4096);
  // ERANGE means the buffer is too small, so it doubles from 4096 to 8192 and so on; other errors
  // end the search.
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return last_error();
    buffer.resize(buffer.size() * 2);
  }
  return fs::path(buffer.data());
}

std::optional<std::string> env_var(std::string_view name) {
  // The copy supplies the terminating zero that getenv needs and a string_view does not promise.
  const char* value = std::getenv(std::string(name).c_str());
  if (!value || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

Result<> start_process(const ProcessSpec& spec) {
  // When the streams are inherited these stay at -1, and spawn then leaves the child's streams
  // alone.
  Fd in, out, err;
  if (spec.streams == StreamSetup::null_or_files) {
    in = Fd(open("/dev/null", O_RDONLY | O_CLOEXEC));
    out = open_output(spec.stdout_file);
    err = open_output(spec.stderr_file);
  }
  auto pid = spawn(spec, in.get(), out.get(), err.get());
  if (!pid) return std::unexpected(pid.error());
  // The launcher never waits for what it starts; this only reaps the child
  // when it ends.
  std::thread([child = *pid] { waitpid(child, nullptr, 0); }).detach();
  return {};
}

Result<CapturedOutput> run_captured(const ProcessSpec& spec) {
  int out_pipe[2];
  int err_pipe[2];
  // Setting close-on-exec as the pipe is made keeps it out of a child that another thread starts
  // at the same moment.
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return last_error();
  Fd out_read(out_pipe[0]), out_write(out_pipe[1]);
  if (pipe2(err_pipe, O_CLOEXEC) != 0) return last_error();
  Fd err_read(err_pipe[0]), err_write(err_pipe[1]);
  const Fd in(open("/dev/null", O_RDONLY | O_CLOEXEC));

  auto pid = spawn(spec, in.get(), out_write.get(), err_write.get());
  if (!pid) return std::unexpected(pid.error());
  // The launcher's own write ends must close here. While one is open the pipe never reports its
  // end, and the loop below would wait forever.
  out_write.reset();
  err_write.reset();

  CapturedOutput captured;
  // Both pipes are watched together. Reading one to its end first could deadlock, with the child
  // blocked on the other pipe once that is full.
  pollfd polls[2] = {{out_read.get(), POLLIN, 0}, {err_read.get(), POLLIN, 0}};
  std::string* sinks[2] = {&captured.out, &captured.err};
  int open_streams = 2;
  while (open_streams > 0) {
    if (poll(polls, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (polls[i].fd < 0 || polls[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = read(polls[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // poll skips negative descriptors, so a finished stream drops out. A read error other than
        // an interruption counts as the end of that stream.
        polls[i].fd = -1;
        --open_streams;
      }
    }
  }
  // A child can close its streams before it exits, so the end of output alone does not mean it is
  // gone.
  while (waitpid(*pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return captured;
}

}  // namespace launcher::platform
