// The POSIX backend of the platform layer.
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/platform.h"

extern char** environ;

namespace installer::platform {

namespace {

SysError os_error(int code) {
  SysError error{std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"};
  if (code == ENOENT) error.kind = SysErrorKind::not_found;
  return error;
}

std::unexpected<SysError> last_error() { return std::unexpected(os_error(errno)); }

// Writes all bytes, retrying after interruptions and short writes.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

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
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

void drain(int fd, const std::function<void(std::string_view)>& sink) {
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    if (sink) sink(std::string_view(buffer, static_cast<size_t>(n)));
  }
}

}  // namespace

// ---- files -----------------------------------------------------------------

std::optional<FileType> file_type(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  if (S_ISDIR(st.st_mode)) return FileType::directory;
  if (S_ISREG(st.st_mode)) return FileType::regular;
  return FileType::other;
}

std::optional<EntryKind> entry_kind(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  if (S_ISLNK(st.st_mode)) return EntryKind::link;
  return S_ISDIR(st.st_mode) ? EntryKind::directory : EntryKind::file;
}

SysResult<> write_file(const fs::path& path, std::string_view bytes) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) return last_error();
  if (!write_all(fd.get(), bytes)) return last_error();
  if (::close(fd.release()) != 0) return last_error();
  return {};
}

SysResult<> remove_file(const fs::path& path) {
  if (::unlink(path.c_str()) != 0) return last_error();
  return {};
}

SysResult<> rename_replace(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
  return {};
}

SysResult<> create_directory(const fs::path& path) {
  if (::mkdir(path.c_str(), 0777) != 0) return last_error();
  return {};
}

SysResult<> remove_directory(const fs::path& path) {
  // A link to a folder is removed like a file.
  if (entry_kind(path) == EntryKind::link) return remove_file(path);
  if (::rmdir(path.c_str()) != 0) return last_error();
  return {};
}

SysResult<> copy_file(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) return std::unexpected(os_error(ec.value()));
  return {};
}

SysResult<fs::path> canonical_path(const fs::path& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return last_error();
  fs::path out(resolved);
  std::free(resolved);
  return out;
}

SysResult<fs::path> current_directory() {
  std::string buffer(PATH_MAX, '\0');
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return last_error();
  buffer.resize(std::strlen(buffer.c_str()));
  return fs::path(buffer);
}

SysResult<fs::path> current_executable() {
  std::string buffer(PATH_MAX, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n < 0) return last_error();
  buffer.resize(static_cast<size_t>(n));
  return fs::path(buffer);
}

struct DirectoryReader::State {
  DIR* dir = nullptr;
  ~State() {
    if (dir != nullptr) ::closedir(dir);
  }
};

DirectoryReader::DirectoryReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
DirectoryReader::DirectoryReader(DirectoryReader&&) noexcept = default;
DirectoryReader& DirectoryReader::operator=(DirectoryReader&&) noexcept = default;
DirectoryReader::~DirectoryReader() = default;

SysResult<std::optional<DirEntry>> DirectoryReader::next() {
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(state_->dir);
    if (entry == nullptr) {
      if (errno != 0) return last_error();
      return std::nullopt;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(::dirfd(state_->dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return last_error();
    const EntryKind kind = S_ISLNK(st.st_mode)   ? EntryKind::link
                           : S_ISDIR(st.st_mode) ? EntryKind::directory
                                                 : EntryKind::file;
    return DirEntry{fs::path(std::string(name)), kind};
  }
}

SysResult<DirectoryReader> open_directory(const fs::path& folder) {
  auto state = std::make_unique<DirectoryReader::State>();
  state->dir = ::opendir(folder.c_str());
  if (state->dir == nullptr) return last_error();
  return DirectoryReader(std::move(state));
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = std::exchange(other.handle_, -1);
  return *this;
}

InputFile::~InputFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

SysResult<size_t> InputFile::read(std::span<char> buffer) {
  while (true) {
    const ssize_t n = ::read(static_cast<int>(handle_), buffer.data(), buffer.size());
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return last_error();
  }
}

SysResult<InputFile> open_input(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return last_error();
  return InputFile(fd);
}

// ---- environment -----------------------------------------------------------

std::optional<std::string> env_var(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

// ---- processes -------------------------------------------------------------

SysResult<fs::path> program_on_path(std::string_view windows_name) {
  std::string name(windows_name);
  if (name.ends_with(".exe")) name.resize(name.size() - 4);
  if (name == "tar") name = "bsdtar";
  const std::string search = env_var("PATH").value_or("");
  std::string_view rest = search;
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    // An empty or relative entry would search the current folder.
    if (!folder.starts_with('/')) continue;
    const fs::path candidate = fs::path(std::string(folder)) / name;
    if (file_type(candidate) == FileType::regular && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::unexpected(os_error(ENOENT));
}

SysResult<uint32_t> run_process(const ProcessCommand& command, const StreamSinks& sinks) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  struct ActionsGuard {
    posix_spawn_file_actions_t* actions;
    ~ActionsGuard() { posix_spawn_file_actions_destroy(actions); }
  } guard{&actions};

  // Parent ends of the pipes: [0] standard input (write end), [1] and [2]
  // standard output and error (read ends).
  Fd parent[3];
  Fd child[3];
  const StdioMode modes[3] = {command.stdin_mode, command.stdout_mode, command.stderr_mode};
  for (int fd = 0; fd < 3; ++fd) {
    if (modes[fd] == StdioMode::null_device) {
      posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    } else if (modes[fd] == StdioMode::pipe) {
      int ends[2];
      if (::pipe2(ends, O_CLOEXEC) != 0) return last_error();
      Fd read_end(ends[0]);
      Fd write_end(ends[1]);
      parent[fd] = fd == 0 ? std::move(write_end) : std::move(read_end);
      child[fd] = fd == 0 ? std::move(read_end) : std::move(write_end);
      posix_spawn_file_actions_adddup2(&actions, child[fd].get(), fd);
    }
  }
  if (command.cwd) posix_spawn_file_actions_addchdir_np(&actions, command.cwd->c_str());

  std::vector<std::string> argv_text = {command.program.string()};
  for (const ProcessArg& arg : command.args) argv_text.push_back(arg.text);
  std::vector<char*> argv;
  for (std::string& text : argv_text) argv.push_back(text.data());
  argv.push_back(nullptr);

  std::vector<std::string> inherited;
  for (char** entry = environ; *entry != nullptr; ++entry) inherited.emplace_back(*entry);
  std::vector<std::string> env_text = merge_environment(inherited, command.env, false);
  std::vector<char*> envp;
  for (std::string& text : env_text) envp.push_back(text.data());
  envp.push_back(nullptr);

  // Writing to a child that has stopped reading must fail, not end the
  // installer; the child starts with the default behaviour again.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  struct AttributesGuard {
    posix_spawnattr_t* attributes;
    ~AttributesGuard() { posix_spawnattr_destroy(attributes); }
  } attributes_guard{&attributes};
  if (command.stdin_mode == StdioMode::pipe) {
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  }

  pid_t pid = 0;
  const bool search = command.program.native().find('/') == std::string::npos;
  const int started = search ? ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data())
                             : ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  for (Fd& fd : child) fd.reset();
  if (started != 0) return std::unexpected(os_error(started));

  std::thread writer;
  if (parent[0].get() >= 0) {
    writer = std::thread([&] {
      write_all(parent[0].get(), sinks.input);
      parent[0].reset();
    });
  }
  // One reader per output stream, so that neither pipe can fill up and
  // stall the child; both are joined before the result is judged.
  std::thread output_reader;
  std::thread error_reader;
  if (parent[1].get() >= 0) output_reader = std::thread([&] { drain(parent[1].get(), sinks.on_stdout); });
  if (parent[2].get() >= 0) error_reader = std::thread([&] { drain(parent[2].get(), sinks.on_stderr); });
  for (std::thread* thread : {&writer, &output_reader, &error_reader}) {
    if (thread->joinable()) thread->join();
  }

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return last_error();
  }
  if (WIFEXITED(status)) return static_cast<uint32_t>(WEXITSTATUS(status));
  return static_cast<uint32_t>(128 + WTERMSIG(status));
}

// ---- console ---------------------------------------------------------------

void write_stdout(std::string_view text) { write_all(STDOUT_FILENO, text); }
void write_stderr(std::string_view text) { write_all(STDERR_FILENO, text); }

std::optional<std::string> read_stdin_line() {
  std::string line;
  char c = 0;
  while (true) {
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    line += c;
    if (c == '\n') break;
  }
  if (line.empty() || !is_valid_utf8(line)) return std::nullopt;
  return line;
}

}  // namespace installer::platform
