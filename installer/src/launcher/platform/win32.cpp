// The Win32 backend of the launcher's platform layer.
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "launcher/platform/platform.h"
#include "launcher/win32/wide.h"

namespace launcher::platform {

namespace {

// The system's messages usually end in a line break, which is cut off so that the error number
// follows on the same line. Without IGNORE_INSERTS, placeholders in a message would call for
// arguments that are not given here.
std::string os_error(DWORD code) {
  wchar_t buffer[1024];
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                      buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
  std::wstring_view message(buffer, length);
  while (!message.empty() && (message.back() == L' ' || message.back() == L'\t' || message.back() == L'\r' ||
                              message.back() == L'\n')) {
    message.remove_suffix(1);
  }
  return (length == 0 ? std::string("unknown error") : narrow(message)) + " (os error " + std::to_string(code) +
         ")";
}

std::unexpected<std::string> last_error() { return std::unexpected(os_error(GetLastError())); }

// Sole owner of a handle. CreateFileW reports failure as INVALID_HANDLE_VALUE while other calls
// use null, so valid() rejects both and reset() closes neither.
class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    reset();
    handle_ = std::exchange(other.handle_, nullptr);
    return *this;
  }
  ~Handle() { reset(); }
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  void reset() {
    if (valid()) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_;
};

// Handles are made inheritable only while this is held, and closed before
// it is released, so that a child started by one thread never inherits the
// pipes or files meant for another thread's child.
std::mutex inheritance_mutex;

SECURITY_ATTRIBUTES inheritable() { return SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE}; }

Handle null_device(DWORD access) {
  SECURITY_ATTRIBUTES attributes = inheritable();
  return Handle(CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes, OPEN_EXISTING, 0,
                            nullptr));
}

Handle output_file(const std::optional<fs::path>& file) {
  // A file that cannot be opened is replaced by the null device, so a bad log path does not stop
  // the start. CREATE_ALWAYS empties an existing file.
  if (file) {
    SECURITY_ATTRIBUTES attributes = inheritable();
    Handle handle(CreateFileW(file->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle.valid()) return handle;
  }
  return null_device(GENERIC_WRITE);
}

std::wstring environment_block(const EnvList& settings) {
  std::vector<std::string> inherited;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    // The block is a run of zero-terminated strings that ends with an empty one, so each step
    // skips the text and its zero.
    for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) inherited.push_back(narrow(entry));
    FreeEnvironmentStringsW(block);
  }
  std::wstring out;
  for (const std::string& entry : merge_environment(inherited, settings, true)) {
    out += wide(entry);
    out += L'\0';
  }
  // One more zero closes the block: A=1 and B=2 become "A=1", zero, "B=2", zero, zero.
  out += L'\0';
  return out;
}

DWORD creation_flags(const ProcessSpec& spec) {
  DWORD flags = spec.console == ConsoleSetup::new_console ? CREATE_NEW_CONSOLE : CREATE_NO_WINDOW;
  // The block built by environment_block is UTF-16, and Windows would read it as ANSI text without
  // this flag.
  if (!spec.env.empty()) flags |= CREATE_UNICODE_ENVIRONMENT;
  return flags;
}

// Creates the process with the given standard handles (none: the launcher's
// own are left to it) and returns its process handle.
Result<Handle> create_process(const ProcessSpec& spec, const HANDLE* std_handles) {
  const std::wstring program = spec.program.native();
  // CreateProcessW may write into the command line, so it needs a buffer of its own that can be
  // changed. The program is also passed separately, so Windows does not have to work out from the
  // command line where its path ends.
  std::wstring command_line = wide(windows_command_line(path_text(spec.program), spec.args));
  // Without settings the child gets a null block, which means it inherits the launcher's
  // environment.
  std::wstring environment = spec.env.empty() ? std::wstring() : environment_block(spec.env);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (std_handles) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = std_handles[0];
    startup.hStdOutput = std_handles[1];
    startup.hStdError = std_handles[2];
  }
  PROCESS_INFORMATION info{};
  // TRUE passes on every inheritable handle of the launcher, not just these three. Callers that
  // give std_handles must therefore hold inheritance_mutex.
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, std_handles ? TRUE : FALSE,
                      creation_flags(spec), environment.empty() ? nullptr : environment.data(),
                      spec.cwd.empty() ? nullptr : spec.cwd.c_str(), &startup, &info)) {
    return last_error();
  }
  // The thread handle is not needed. Closing either handle does not end the process.
  CloseHandle(info.hThread);
  return Handle(info.hProcess);
}

// Reads until the pipe ends. When the last write end closes, ReadFile fails, and that failure is
// the normal way out, so it is not reported.
void drain(HANDLE pipe, std::string& sink) {
  char buffer[65536];
  DWORD n = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) sink.append(buffer, n);
}

}  // namespace

std::optional<FileType> file_type(const fs::path& path) {
  // Access 0 is enough to query attributes and does not ask for the right to read the contents.
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder.
  const Handle handle(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid()) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle.get(), &info)) return FileType::other;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileType::directory : FileType::regular;
}

Result<std::string> read_file(const fs::path& path) {
  const Handle handle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid()) return last_error();
  std::string out;
  char buffer[65536];
  DWORD n = 0;
  while (true) {
    if (!ReadFile(handle.get(), buffer, sizeof buffer, &n, nullptr)) return last_error();
    // A successful read of zero bytes marks the end of the file.
    if (n == 0) return out;
    out.append(buffer, n);
  }
}

Result<> write_file(const fs::path& path, std::string_view bytes) {
  const Handle handle(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid()) return last_error();
  while (!bytes.empty()) {
    // WriteFile counts in a DWORD, so large data goes out in pieces of at most 1 GiB; 2.5 GiB
    // takes at least three calls.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle.get(), bytes.data(), chunk, &written, nullptr) || written == 0) return last_error();
    bytes.remove_prefix(written);
  }
  return {};
}

Result<fs::path> current_executable() {
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return last_error();
    // A result equal to the buffer size means the path was cut off, so the buffer doubles and the
    // call is repeated.
    if (length < buffer.size()) {
      buffer.resize(length);
      return fs::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

Result<fs::path> current_directory() {
  // The first call returns the size with the terminating zero, the second the length without it:
  // C:\game needs 8 and then gives 7.
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return last_error();
  std::wstring buffer(needed, L'\0');
  const DWORD length = GetCurrentDirectoryW(needed, buffer.data());
  if (length == 0 || length >= needed) return last_error();
  buffer.resize(length);
  return fs::path(buffer);
}

std::optional<std::string> env_var(std::string_view name) {
  const std::wstring key = wide(name);
  std::wstring buffer(256, L'\0');
  while (true) {
    // A variable that is set but empty also gives length 0. Clearing the last error first keeps an
    // old ERROR_ENVVAR_NOT_FOUND from making it look unset.
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(key.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    if (length < buffer.size()) {
      buffer.resize(length);
      return utf16_to_utf8(std::u16string(buffer.begin(), buffer.end()));
    }
    // If the buffer is too small, length includes the terminating zero. A value of 300 characters
    // gives 301, the buffer grows to that, and the next call returns 300. The loop also covers a
    // value that grows between the calls.
    buffer.resize(length);
  }
}

Result<> start_process(const ProcessSpec& spec) {
  // No handles are passed on in this case, so the lock is not needed.
  if (spec.streams == StreamSetup::inherit) {
    auto process = create_process(spec, nullptr);
    if (!process) return std::unexpected(process.error());
    return {};
  }
  // The lock is declared before the handles so that it is destroyed after them: the inheritable
  // handles are closed by the time another thread can start a child.
  const std::lock_guard lock(inheritance_mutex);
  const Handle in = null_device(GENERIC_READ);
  const Handle out = output_file(spec.stdout_file);
  const Handle err = output_file(spec.stderr_file);
  const HANDLE handles[3] = {in.get(), out.get(), err.get()};
  auto process = create_process(spec, handles);
  if (!process) return std::unexpected(process.error());
  return {};
}

Result<CapturedOutput> run_captured(const ProcessSpec& spec) {
  Handle out_read, err_read;
  // A placeholder error that the block below replaces. process has to outlive the block, because
  // the wait at the end needs its handle.
  Result<Handle> process = std::unexpected(std::string());
  {
    // The block ends before the reading starts. That closes the launcher's write ends, without
    // which the pipes would never report their end, and then releases the lock, so other starts
    // need not wait for this child to finish.
    const std::lock_guard lock(inheritance_mutex);
    SECURITY_ATTRIBUTES attributes = inheritable();
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &attributes, 0)) return last_error();
    out_read = Handle(read_end);
    // Each raw handle gets an owner straight away, so an early return closes it and read_end and
    // write_end can be used again.
    const Handle out_write(write_end);
    if (!CreatePipe(&read_end, &write_end, &attributes, 0)) return last_error();
    err_read = Handle(read_end);
    const Handle err_write(write_end);
    // CreatePipe made both ends inheritable; the child needs only the write ends.
    SetHandleInformation(out_read.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_read.get(), HANDLE_FLAG_INHERIT, 0);
    const Handle in = null_device(GENERIC_READ);
    const HANDLE handles[3] = {in.get(), out_write.get(), err_write.get()};
    process = create_process(spec, handles);
  }
  if (!process) return std::unexpected(process.error());

  CapturedOutput captured;
  // Both pipes are read at the same time. If one were read to its end first, a child that filled
  // the other would block and neither side could go on.
  std::thread error_reader([&] { drain(err_read.get(), captured.err); });
  drain(out_read.get(), captured.out);
  // The thread writes to captured.err, so it must finish before captured is returned.
  error_reader.join();
  // The streams can end before the process does, so its exit is waited for separately, with no
  // time limit.
  WaitForSingleObject(process->get(), INFINITE);
  return captured;
}

}  // namespace launcher::platform
