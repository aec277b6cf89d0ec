// The POSIX backend of the platform layer.
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>

#include "platform/platform.h"

extern char** environ;

namespace installer::platform {

namespace {

// ENOENT alone is mapped to a kind, so callers can tell a missing file from other failures without
// reading the text.
SysError os_error(int code) {
  SysError error{std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"};
  if (code == ENOENT) error.kind = SysErrorKind::not_found;
  return error;
}

// Reads errno, so it has to run directly after the failing call. In a return statement the result
// is built before local destructors run, so their close calls cannot change the reported code.
std::unexpected<SysError> last_error() { return std::unexpected(os_error(errno)); }

// Writes all bytes, retrying after interruptions and short writes.
bool write_all(int fd, std::string_view bytes) {
  // An empty view succeeds without a system call. After a failure, part of the bytes may already
  // be written.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Owns one file descriptor, with -1 for none. A move leaves -1 behind, so two objects do not close
// the same number; release hands the descriptor over without closing it.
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

}  // namespace

// ---- files -----------------------------------------------------------------

std::optional<FileType> file_type(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  if (S_ISDIR(st.st_mode)) return FileType::directory;
  if (S_ISREG(st.st_mode)) return FileType::regular;
  return FileType::other;
}

SysResult<> write_file(const fs::path& path, std::string_view bytes) {
  // The umask narrows the 0666 permissions of a new file.
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) return last_error();
  if (!write_all(fd.get(), bytes)) return last_error();
  // Closed by hand because some file systems report a failed write only here, and the destructor
  // would drop that result. release empties fd first, so the destructor does not close the number
  // again.
  if (::close(fd.release()) != 0) return last_error();
  return {};
}

SysResult<> remove_file(const fs::path& path) {
  if (::unlink(path.c_str()) != 0) return last_error();
  return {};
}

SysResult<> rename_replace(const fs::path& from, const fs::path& to) {
  // Works within one file system; across two, rename fails with EXDEV and nothing is copied.
  if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
  return {};
}

SysResult<> create_directory(const fs::path& path) {
  // Creates the last component alone, so the parent folder must exist.
  if (::mkdir(path.c_str(), 0777) != 0) return last_error();
  return {};
}

SysResult<> copy_file(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // The overload with an error code reports failures without throwing; on POSIX its value is an
  // errno number, which os_error expects.
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) return std::unexpected(os_error(ec.value()));
  return {};
}

SysResult<> remove_directory(const fs::path& path) {
  // A link to a folder is removed like a file.
  if (entry_kind(path) == EntryKind::link) return remove_file(path);
  // rmdir refuses a folder that still has entries, so no content is lost here.
  if (::rmdir(path.c_str()) != 0) return last_error();
  return {};
}

SysResult<> make_folder_link(const fs::path& link, const fs::path& target) {
  // symlink stores the target as text and does not check that it exists; an existing entry at the
  // link's path makes it fail.
  if (::symlink(target.c_str(), link.c_str()) != 0) return last_error();
  return {};
}

SysResult<uint64_t> available_space(const fs::path& path) {
  struct statvfs st {};
  if (::statvfs(path.c_str(), &st) != 0) return last_error();
  // f_bavail leaves out blocks reserved for privileged users and counts in units of f_frsize. Both
  // are widened before the multiplication so that the product is computed in 64 bits.
  return static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
}

SysResult<uint64_t> last_write_time(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return last_error();
  // Computed as a signed number, so times before 1970 are negative; set_last_write_time casts the
  // value back and recovers the sign.
  const int64_t nanoseconds = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return static_cast<uint64_t>(nanoseconds);
}

SysResult<> set_last_write_time(const fs::path& path, uint64_t time) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
  if (fd.get() < 0) return last_error();
  const auto nanoseconds = static_cast<int64_t>(time);
  timespec times[2] = {};
  // Tells futimens to leave the access time as it is.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
  times[1].tv_nsec = static_cast<long>(nanoseconds % 1000000000);
  // Division truncates towards zero, but tv_nsec must lie in 0 to 999999999. For -1500000000 the
  // lines above give -1 s and -500000000 ns, which becomes -2 s and 500000000 ns.
  if (times[1].tv_nsec < 0) {
    times[1].tv_nsec += 1000000000;
    times[1].tv_sec -= 1;
  }
  if (::futimens(fd.get(), times) != 0) return last_error();
  return {};
}

std::optional<LinkStatus> link_status(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  if (S_ISLNK(st.st_mode)) return LinkStatus{EntryKind::link, 0};
  if (S_ISDIR(st.st_mode)) return LinkStatus{EntryKind::directory, 0};
  // Whatever is neither link nor folder counts as a file here, devices and pipes included.
  return LinkStatus{EntryKind::file, static_cast<uint64_t>(st.st_size)};
}

SysResult<fs::path> canonical_path(const fs::path& path) {
  // With a null buffer realpath allocates the result with malloc, hence the free below.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return last_error();
  fs::path out(resolved);
  std::free(resolved);
  return out;
}

SysResult<fs::path> current_directory() {
  std::string buffer(PATH_MAX, '\0');
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return last_error();
  // Cuts the zero padding, which would otherwise become part of the path.
  buffer.resize(std::strlen(buffer.c_str()));
  return fs::path(buffer);
}

SysResult<fs::path> current_executable() {
  std::string buffer(PATH_MAX, '\0');
  // readlink writes no terminator, so the length comes from its return value. The link under /proc
  // is specific to Linux.
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n < 0) return last_error();
  buffer.resize(static_cast<size_t>(n));
  return fs::path(buffer);
}

// Owns the directory stream. The null check matters when opendir fails and the state is destroyed
// without a stream.
struct DirectoryReader::State {
  DIR* dir = nullptr;
  ~State() {
    if (dir != nullptr) ::closedir(dir);
  }
};

// These members are defined here, after State, because unique_ptr needs the complete type to
// destroy it.
DirectoryReader::DirectoryReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
DirectoryReader::DirectoryReader(DirectoryReader&&) noexcept = default;
DirectoryReader& DirectoryReader::operator=(DirectoryReader&&) noexcept = default;
DirectoryReader::~DirectoryReader() = default;

SysResult<std::optional<DirEntry>> DirectoryReader::next() {
  while (true) {
    // readdir returns null both at the end and on an error, and leaves errno alone at the end;
    // clearing it first tells the two apart.
    errno = 0;
    const dirent* entry = ::readdir(state_->dir);
    if (entry == nullptr) {
      if (errno != 0) return last_error();
      return std::nullopt;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // Looks the name up relative to the open folder, so the result does not depend on the current
    // directory. Without the flag a link would be reported as what it points to.
    if (::fstatat(::dirfd(state_->dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return last_error();
    const EntryKind kind = S_ISLNK(st.st_mode)   ? EntryKind::link
                           : S_ISDIR(st.st_mode) ? EntryKind::directory
                                                 : EntryKind::file;
    // The name is copied, since the next readdir may overwrite the entry it points into.
    return DirEntry{fs::path(std::string(name)), kind};
  }
}

SysResult<DirectoryReader> open_directory(const fs::path& folder) {
  auto state = std::make_unique<DirectoryReader::State>();
  state->dir = ::opendir(folder.c_str());
  if (state->dir == nullptr) return last_error();
  return DirectoryReader(std::move(state));
}

// Uses the same mapping as link_status. remove_directory relies on lstat here to recognise a link
// instead of seeing the folder behind it.
std::optional<EntryKind> entry_kind(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  if (S_ISLNK(st.st_mode)) return EntryKind::link;
  return S_ISDIR(st.st_mode) ? EntryKind::directory : EntryKind::file;
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  // The descriptor held so far is closed before the new one replaces it, otherwise it would leak.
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
    // A count smaller than the buffer is passed on as it is and does not by itself mean the end of
    // the file.
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return last_error();
  }
}

SysResult<> InputFile::seek(uint64_t offset) {
  // off_t is signed, so a larger offset would turn negative in the cast below.
  if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return std::unexpected(os_error(EINVAL));
  if (::lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) < 0) return last_error();
  return {};
}

SysResult<uint64_t> InputFile::size() {
  struct stat st {};
  // Asks the open descriptor, so the read position does not move and a rename of the file makes no
  // difference.
  if (::fstat(static_cast<int>(handle_), &st) != 0) return last_error();
  return static_cast<uint64_t>(st.st_size);
}

SysResult<InputFile> open_input(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return last_error();
  return InputFile(fd);
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = std::exchange(other.handle_, -1);
  return *this;
}

OutputFile::~OutputFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

SysResult<> OutputFile::write(std::string_view bytes) {
  if (!write_all(static_cast<int>(handle_), bytes)) return last_error();
  return {};
}

SysResult<> OutputFile::close() {
  // The handle is cleared before the result is known. Even when close fails, the destructor must
  // not close the number again, as it may by then belong to another file.
  if (::close(static_cast<int>(std::exchange(handle_, -1))) != 0) return last_error();
  return {};
}

SysResult<OutputFile> create_output(const fs::path& path) {
  // O_NOFOLLOW applies to the last component alone; links among the parent folders are still
  // followed. O_CLOEXEC keeps the descriptor out of programs started meanwhile.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return last_error();
  return OutputFile(fd);
}

// ---- the machine -----------------------------------------------------------

uint32_t logical_processor_count() {
  const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf returns -1 when it cannot tell, which becomes 0 here.
  return count > 0 ? static_cast<uint32_t>(count) : 0;
}

std::optional<uint64_t> total_physical_memory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return std::nullopt;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
}

// ---- environment -----------------------------------------------------------

std::optional<std::string> env_var(std::string_view name) {
  // getenv needs a terminated string, which a view does not guarantee, so the name is copied
  // first.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

// ---- processes -------------------------------------------------------------

SysResult<fs::path> program_on_path(std::string_view windows_name) {
  std::string name(windows_name);
  // "curl.exe" becomes "curl"; "tar.exe" becomes "tar" and then "bsdtar".
  if (name.ends_with(".exe")) name.resize(name.size() - 4);
  if (name == "tar") name = "bsdtar";
  const std::string search = env_var("PATH").value_or("");
  std::string_view rest = search;
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    // The check for npos ends the loop: npos + 1 wraps to 0, and the last folder would be taken
    // again and again.
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    // An empty or relative entry would search the current folder.
    if (!folder.starts_with('/')) continue;
    const fs::path candidate = fs::path(std::string(folder)) / name;
    // The type is checked as well because folders usually have the execute permission too.
    if (file_type(candidate) == FileType::regular && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::unexpected(os_error(ENOENT));
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  handle_ = std::exchange(other.handle_, -1);
  input = std::move(other.input);
  output = std::move(other.output);
  error = std::move(other.error);
  return *this;
}

// A child that was never waited for stays a zombie until the installer
// ends; every caller waits.
ChildProcess::~ChildProcess() = default;

SysResult<uint32_t> ChildProcess::wait() {
  int status = 0;
  // A signal can interrupt the wait while the child still runs, so EINTR starts it again.
  while (::waitpid(static_cast<pid_t>(handle_), &status, 0) < 0) {
    if (errno != EINTR) return last_error();
  }
  // The child has been collected and the system may reuse its pid, so the number is dropped.
  handle_ = -1;
  if (WIFEXITED(status)) return static_cast<uint32_t>(WEXITSTATUS(status));
  // Follows the shell convention for a child ended by a signal: SIGKILL, number 9, gives 137.
  return static_cast<uint32_t>(128 + WTERMSIG(status));
}

// Records the stream setup as file actions, builds the argument and environment arrays, spawns,
// and then hands the parent's pipe ends to the returned object. The guards and Fd objects release
// everything on the early returns. A stream whose mode is neither null_device nor pipe gets no
// action, so the child inherits it.
SysResult<ChildProcess> start_process(const ProcessCommand& command) {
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
      // Close-on-exec keeps both original ends out of the child. The copy that dup2 makes on 0, 1
      // or 2 lacks the flag and stays open.
      if (::pipe2(ends, O_CLOEXEC) != 0) return last_error();
      Fd read_end(ends[0]);
      Fd write_end(ends[1]);
      parent[fd] = fd == 0 ? std::move(write_end) : std::move(read_end);
      child[fd] = fd == 0 ? std::move(read_end) : std::move(write_end);
      // Records just the descriptor's number; the dup2 happens during the spawn, so child[fd] has
      // to stay open until then.
      posix_spawn_file_actions_adddup2(&actions, child[fd].get(), fd);
    }
  }
  // Changes the folder in the child; the installer's own current directory stays.
  if (command.cwd) posix_spawn_file_actions_addchdir_np(&actions, command.cwd->c_str());

  std::vector<std::string> argv_text = {command.program.string()};
  for (const ProcessArg& arg : command.args) argv_text.push_back(arg.text);
  // The pointers are taken after argv_text is complete, because a later push_back could move the
  // strings. The strings must outlive the spawn call, and the same holds for env_text.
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
    // An ignored signal stays ignored across exec, so SIGPIPE is put back explicitly; the set
    // takes effect through the flag on the next line.
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  }

  pid_t pid = 0;
  // A bare name is looked up on PATH by posix_spawnp, while a name with a slash is used as a path.
  const bool search = command.program.native().find('/') == std::string::npos;
  const int started = search ? ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data())
                             : ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  // The child has its own copies by now. If the write ends stayed open here, reading the child's
  // output would never reach the end.
  for (Fd& fd : child) fd.reset();
  // posix_spawn returns the error code instead of setting errno, so last_error would not fit here.
  if (started != 0) return std::unexpected(os_error(started));

  ChildProcess process(pid);
  // Streams without a pipe still hold -1, and their members stay closed.
  if (parent[0].get() >= 0) process.input = OutputFile(parent[0].release());
  if (parent[1].get() >= 0) process.output = InputFile(parent[1].release());
  if (parent[2].get() >= 0) process.error = InputFile(parent[2].release());
  return process;
}

// ---- Windows names on this system ------------------------------------------

fs::path command_interpreter() { return "/bin/sh"; }

std::vector<fs::path> system_program_folders() { return {}; }

// ---- console ---------------------------------------------------------------

void write_stdout(std::string_view text) { write_all(STDOUT_FILENO, text); }
void write_stderr(std::string_view text) { write_all(STDERR_FILENO, text); }

std::optional<std::string> read_stdin_line() {
  std::string line;
  char c = 0;
  while (true) {
    // Reads one byte at a time, so that nothing after the line feed is taken from the input and
    // lost to the next reader.
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    line += c;
    if (c == '\n') break;
  }
  // A last line without a line feed is still returned; the line is empty when the input ended
  // before its first byte.
  if (line.empty() || !is_valid_utf8(line)) return std::nullopt;
  return line;
}

}  // namespace installer::platform
