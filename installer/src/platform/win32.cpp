// The Win32 backend of the platform layer.
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cwchar>
#include <iterator>

#include "util/path_rules.h"
#include "platform/entry_kind.h"
#include "platform/junction_data.h"
#include "platform/platform.h"

namespace installer::platform {

namespace {

// wchar_t is a 16-bit unit on Windows, so the UTF-16 units are copied one for one, and a character
// beyond U+FFFF stays a pair of units.
std::wstring wide(std::string_view text) {
  const std::u16string units = utf8_to_utf16(text);
  return std::wstring(units.begin(), units.end());
}

std::string narrow(std::wstring_view text) {
  return utf16_to_utf8_lossy(std::u16string(text.begin(), text.end()));
}

// Builds the message from the system's own text plus the number, so code 2 reads like "The system
// cannot find the file specified. (os error 2)" on an English system. It takes the code as an
// argument, so callers that must clean up first can save GetLastError and pass it in later.
SysError os_error(DWORD code) {
  wchar_t buffer[1024];
  // IGNORE_INSERTS is needed because some system messages contain placeholders such as %1, and no
  // arguments are passed to fill them.
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                      code, 0, buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
  std::wstring_view message(buffer, length);
  // System messages end in a line break, which would otherwise split the text from the "(os error
  // N)" added after it.
  while (!message.empty() && (message.back() == L' ' || message.back() == L'\t' ||
                              message.back() == L'\r' || message.back() == L'\n')) {
    message.remove_suffix(1);
  }
  // A length of 0 means no text was found for the code; the number still appears, so the error
  // stays identifiable.
  SysError error{(length == 0 ? std::string("unknown error") : narrow(message)) + " (os error " +
                 std::to_string(code) + ")"};
  // Just these two codes, a missing file and a missing folder on the way to it, set the not_found
  // kind; a refused access, for example, keeps the default kind.
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) error.kind = SysErrorKind::not_found;
  return error;
}

// Reads the thread's last error, so it must run directly after the failed call, before another
// system call can overwrite the code.
std::unexpected<SysError> last_error() { return std::unexpected(os_error(GetLastError())); }

// The path as the file functions take it: long absolute paths in their
// verbatim form, so that the 260-character limit does not apply.
std::wstring api_path(const fs::path& path) {
  const std::wstring& text = path.native();
  // The limit is below 260 so that a little can still be appended: open_directory adds at most two
  // characters, so a path of 247 units becomes 249.
  if (text.size() < 248) return text;
  // With a zero-sized buffer the call returns the size needed including the terminating null. The
  // path is made absolute first because the verbatim form does not resolve relative parts.
  const DWORD needed = GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return text;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(text.c_str(), needed, full.data(), nullptr);
  // On success the length excludes the null, so it is smaller than needed. An equal or larger
  // value means that the path grew between the two calls, for instance because another thread
  // changed the current folder; the text is then used as given.
  if (length == 0 || length >= needed) return text;
  full.resize(length);
  return long_path_form(full);
}

// Owns one kernel handle and closes it once. Both nullptr and INVALID_HANDLE_VALUE count as empty,
// because CreateFileW reports failure with the second while other calls use the first. It can be
// moved but not copied, so two owners never close the same handle.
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
  // Gives up ownership without closing and returns the integer form that InputFile, OutputFile and
  // ChildProcess store. Whoever receives the value must close it.
  std::intptr_t release() { return reinterpret_cast<std::intptr_t>(std::exchange(handle_, nullptr)); }
  void reset() {
    if (valid()) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_;
};

// Opens for metadata only, links followed, folders included.
Handle open_for_metadata(const fs::path& path) {
  // An access of 0 asks for neither reading nor writing, so the open can succeed on files whose
  // content is locked by others. Without FILE_FLAG_BACKUP_SEMANTICS, CreateFileW refuses to open
  // folders.
  return Handle(CreateFileW(api_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// Loops until every byte is written, since WriteFile takes a 32-bit count and may accept less than
// it was offered. With chunks of 1 GiB, a 2.5 GiB text needs at least three calls. Empty input
// succeeds without a call, and after a failure part of the bytes may already be written.
bool write_all(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

// Text for a real console goes out as UTF-16 so that it does not depend on the console's code
// page; a redirected stream gets the UTF-8 bytes unchanged. Failures are dropped, as the function
// has no result to report them in.
void write_console_or_file(DWORD which, std::string_view text) {
  const HANDLE handle = GetStdHandle(which);
  // A program started without a console may have no standard handles at all, and the text is then
  // discarded.
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  // GetConsoleMode succeeds only on console handles, so its failure is the test for a file or
  // pipe.
  if (!GetConsoleMode(handle, &mode)) {
    write_all(handle, text);
    return;
  }
  const std::wstring units = wide(text);
  std::wstring_view rest = units;
  while (!rest.empty()) {
    DWORD written = 0;
    // The text goes out in pieces of at most 8192 units, and the rest is advanced by what was
    // really written: 20000 units go as 8192, 8192 and 3616 if each call takes all it is offered.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(rest.size(), 8192));
    if (!WriteConsoleW(handle, rest.data(), chunk, &written, nullptr) || written == 0) return;
    rest.remove_prefix(written);
  }
}

}  // namespace

// ---- files -----------------------------------------------------------------

std::optional<FileType> file_type(const fs::path& path) {
  // Links are followed, so a link to a folder reports directory, and a link whose target is gone
  // gives nullopt. So does an entry that exists but cannot be opened; nullopt therefore does not
  // prove absence.
  const Handle handle = open_for_metadata(path);
  if (!handle.valid()) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle.get(), &info)) return FileType::other;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileType::directory : FileType::regular;
}

SysResult<> write_file(const fs::path& path, std::string_view bytes) {
  // CREATE_ALWAYS empties an existing file before the first byte is written, so a failed write
  // leaves a shortened file behind. Other processes may read the file meanwhile but not write to
  // it.
  const Handle handle(CreateFileW(api_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid()) return last_error();
  if (!write_all(handle.get(), bytes)) return last_error();
  return {};
}

SysResult<> remove_file(const fs::path& path) {
  if (!DeleteFileW(api_path(path).c_str())) return last_error();
  return {};
}

SysResult<> rename_replace(const fs::path& from, const fs::path& to) {
  // Without MOVEFILE_COPY_ALLOWED, a move to another volume fails instead of turning into a copy
  // and a delete.
  if (!MoveFileExW(api_path(from).c_str(), api_path(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return last_error();
  return {};
}

SysResult<> create_directory(const fs::path& path) {
  // Makes a single level: a missing parent is an error, and so is a folder that already exists.
  if (!CreateDirectoryW(api_path(path).c_str(), nullptr)) return last_error();
  return {};
}

SysResult<> copy_file(const fs::path& from, const fs::path& to) {
  // Flags of 0 leave out COPY_FILE_FAIL_IF_EXISTS, so an existing target is overwritten.
  if (!CopyFileExW(api_path(from).c_str(), api_path(to).c_str(), nullptr, nullptr, nullptr, 0)) {
    return last_error();
  }
  return {};
}

SysResult<> remove_directory(const fs::path& path) {
  // Removes a junction or folder link itself, never what it points to.
  if (!RemoveDirectoryW(api_path(path).c_str())) return last_error();
  return {};
}

// A junction is an empty folder that carries mount-point reparse data; it
// is made through the file system itself, so no command line ever holds
// the folder names.
SysResult<> make_folder_link(const fs::path& link, const fs::path& target) {
  // The reparse data is built before anything is created, so a target that cannot be expressed
  // leaves nothing to undo.
  const auto data = mount_point_reparse_data(std::u16string(target.native().begin(), target.native().end()));
  if (!data) return std::unexpected(os_error(ERROR_BAD_PATHNAME));
  const std::wstring where = api_path(link);
  if (!CreateDirectoryW(where.c_str(), nullptr)) return last_error();
  DWORD failure = ERROR_SUCCESS;
  {
    // FILE_FLAG_OPEN_REPARSE_POINT opens the folder entry itself, and GENERIC_WRITE is needed to
    // set the reparse data. The inner block closes this handle before the cleanup below, because a
    // share mode of 0 would keep RemoveDirectoryW from opening the folder.
    const Handle folder(CreateFileW(where.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    DWORD returned = 0;
    if (!folder.valid() ||
        !DeviceIoControl(folder.get(), FSCTL_SET_REPARSE_POINT, const_cast<char*>(data->data()),
                         static_cast<DWORD>(data->size()), nullptr, 0, &returned, nullptr)) {
      // Saved at once, since closing the handle and removing the folder may both change the last
      // error.
      failure = GetLastError();
    }
  }
  if (failure == ERROR_SUCCESS) return {};
  // The folder was created by this call, so it is taken away again; otherwise a failed link would
  // leave an ordinary empty folder in its place.
  RemoveDirectoryW(where.c_str());
  return std::unexpected(os_error(failure));
}

SysResult<uint64_t> available_space(const fs::path& path) {
  ULARGE_INTEGER available{};
  // The first output is the space open to the calling user, which a disk quota can make smaller
  // than the free space of the volume.
  if (!GetDiskFreeSpaceExW(api_path(path).c_str(), &available, nullptr, nullptr)) return last_error();
  return static_cast<uint64_t>(available.QuadPart);
}

// The result is a FILETIME as one number: 100-nanosecond steps since 1601 in UTC.
// set_last_write_time takes the same form, so a time read from one file can be given to another
// unchanged.
SysResult<uint64_t> last_write_time(const fs::path& path) {
  const Handle handle = open_for_metadata(path);
  if (!handle.valid()) return last_error();
  FILETIME written{};
  if (!GetFileTime(handle.get(), nullptr, nullptr, &written)) return last_error();
  return (static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
}

SysResult<> set_last_write_time(const fs::path& path, uint64_t time) {
  // Asks only for the right to change attributes, not for writing content. There is no
  // FILE_FLAG_BACKUP_SEMANTICS here, so this works for files and fails for folders.
  const Handle handle(CreateFileW(api_path(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid()) return last_error();
  FILETIME written{};
  // Splits the number where last_write_time joined it: 0x0000000500000007 gives a low part of 7
  // and a high part of 5.
  written.dwLowDateTime = static_cast<DWORD>(time & 0xFFFFFFFFu);
  written.dwHighDateTime = static_cast<DWORD>(time >> 32);
  // The null arguments leave the creation and last access times as they are.
  if (!SetFileTime(handle.get(), nullptr, nullptr, &written)) return last_error();
  return {};
}

std::optional<LinkStatus> link_status(const fs::path& path) {
  // Unlike open_for_metadata, this opens a link itself rather than its target, so a link with a
  // missing target still has a status.
  const Handle handle(CreateFileW(api_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr));
  if (!handle.valid()) return std::nullopt;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &tag, sizeof tag)) return std::nullopt;
  const EntryKind kind = windows_entry_kind(tag.FileAttributes, tag.ReparseTag);
  LARGE_INTEGER size{};
  // The size is asked for files alone; other kinds report 0, and a file whose size cannot be read
  // gives no status at all.
  if (kind == EntryKind::file && !GetFileSizeEx(handle.get(), &size)) return std::nullopt;
  return LinkStatus{kind, kind == EntryKind::file ? static_cast<uint64_t>(size.QuadPart) : 0};
}

SysResult<fs::path> canonical_path(const fs::path& path) {
  const Handle handle = open_for_metadata(path);
  if (!handle.valid()) return last_error();
  std::wstring buffer(512, L'\0');
  while (true) {
    const DWORD length = GetFinalPathNameByHandleW(handle.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return last_error();
    // A length below the buffer size is the finished path without its null. Otherwise it is the
    // size needed, and the loop asks again, so a path that changes in between is handled too.
    if (length < buffer.size()) {
      buffer.resize(length);
      return fs::path(buffer);
    }
    buffer.resize(length + 1);
  }
}

SysResult<fs::path> current_directory() {
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return last_error();
  std::wstring buffer(needed, L'\0');
  const DWORD length = GetCurrentDirectoryW(needed, buffer.data());
  // The first call counted the null and this one does not, so a length that is not smaller means
  // the folder changed to a longer one in between.
  if (length == 0 || length >= needed) return last_error();
  buffer.resize(length);
  return fs::path(buffer);
}

SysResult<fs::path> current_executable() {
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return last_error();
    if (length < buffer.size()) {
      buffer.resize(length);
      return fs::path(buffer);
    }
    // This call does not tell the size it needs: it cuts the path and returns the full buffer
    // size. The buffer therefore doubles, 260 to 520 to 1040, until the result is shorter than it.
    buffer.resize(buffer.size() * 2);
  }
}

// FindFirstFileExW already returns the first entry; it waits in `data`.
struct DirectoryReader::State {
  HANDLE find = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW data{};
  // True until the first call of next, which must hand out the entry already in data instead of
  // advancing past it.
  bool pending = true;
  ~State() {
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
  }
};

DirectoryReader::DirectoryReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
DirectoryReader::DirectoryReader(DirectoryReader&&) noexcept = default;
DirectoryReader& DirectoryReader::operator=(DirectoryReader&&) noexcept = default;
// The special members are defined here, after State, because destroying a unique_ptr needs the
// complete type.
DirectoryReader::~DirectoryReader() = default;

SysResult<std::optional<DirEntry>> DirectoryReader::next() {
  while (true) {
    if (!state_->pending) {
      if (!FindNextFileW(state_->find, &state_->data)) {
        const DWORD failure = GetLastError();
        // Running out of entries is the normal end and gives an empty optional; other failures
        // come back as errors, so a listing that broke off cannot pass for a complete one.
        if (failure == ERROR_NO_MORE_FILES) return std::nullopt;
        return std::unexpected(os_error(failure));
      }
    }
    state_->pending = false;
    const WIN32_FIND_DATAW& data = state_->data;
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    // dwReserved0 holds the reparse tag of a reparse point.
    return DirEntry{fs::path(std::wstring(name)), windows_entry_kind(data.dwFileAttributes, data.dwReserved0)};
  }
}

SysResult<DirectoryReader> open_directory(const fs::path& folder) {
  std::wstring pattern = api_path(folder);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  auto state = std::make_unique<DirectoryReader::State>();
  // FindExInfoBasic leaves out the short 8.3 names, which are not used here, and the large fetch
  // reads more entries per query.
  state->find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &state->data, FindExSearchNameMatch, nullptr,
                                 FIND_FIRST_EX_LARGE_FETCH);
  if (state->find == INVALID_HANDLE_VALUE) return last_error();
  return DirectoryReader(std::move(state));
}

std::optional<EntryKind> entry_kind(const fs::path& path) {
  // The find functions report the entry itself, with the reparse tag of a
  // link, where CreateFileW would follow it.
  WIN32_FIND_DATAW data{};
  const HANDLE find = FindFirstFileExW(api_path(path).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                       nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return std::nullopt;
  FindClose(find);
  return windows_entry_kind(data.dwFileAttributes, data.dwReserved0);
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  // Closes the handle held so far before taking the other's. The value -1 marks an empty object
  // and equals INVALID_HANDLE_VALUE; the source is left empty, so its destructor closes nothing.
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = std::exchange(other.handle_, -1);
  return *this;
}

InputFile::~InputFile() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

// Returns up to the buffer's size and may return less; 0 means the end. An empty buffer also gives
// 0, so callers that loop until the end must pass a non-empty one.
SysResult<size_t> InputFile::read(std::span<char> buffer) {
  DWORD n = 0;
  const DWORD chunk = static_cast<DWORD>(std::min<size_t>(buffer.size(), 1u << 30));
  if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer.data(), chunk, &n, nullptr)) {
    // Once all write ends of a pipe are closed, ReadFile fails with this code after the last byte.
    // It is turned into a plain end of data, so drain stops there as it would at the end of a
    // file.
    if (GetLastError() == ERROR_BROKEN_PIPE) return size_t{0};
    return last_error();
  }
  return static_cast<size_t>(n);
}

SysResult<> InputFile::seek(uint64_t offset) {
  LARGE_INTEGER distance{};
  distance.QuadPart = static_cast<LONGLONG>(offset);
  // The system takes a signed distance, and an offset of 2^63 or more would turn negative.
  if (offset > static_cast<uint64_t>(INT64_MAX)) return std::unexpected(os_error(ERROR_NEGATIVE_SEEK));
  if (!SetFilePointerEx(reinterpret_cast<HANDLE>(handle_), distance, nullptr, FILE_BEGIN)) return last_error();
  return {};
}

SysResult<uint64_t> InputFile::size() {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(reinterpret_cast<HANDLE>(handle_), &size)) return last_error();
  return static_cast<uint64_t>(size.QuadPart);
}

SysResult<InputFile> open_input(const fs::path& path) {
  const HANDLE handle = CreateFileW(api_path(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_error();
  return InputFile(reinterpret_cast<std::intptr_t>(handle));
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  // Replacing the object closes the old handle; run_process relies on this to signal the end of
  // input to a child.
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = std::exchange(other.handle_, -1);
  return *this;
}

OutputFile::~OutputFile() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

SysResult<> OutputFile::write(std::string_view bytes) {
  if (!write_all(reinterpret_cast<HANDLE>(handle_), bytes)) return last_error();
  return {};
}

SysResult<> OutputFile::close() {
  // The handle is marked empty before the result is known, so the destructor does not close it a
  // second time even when this fails.
  if (!CloseHandle(reinterpret_cast<HANDLE>(std::exchange(handle_, -1)))) return last_error();
  return {};
}

SysResult<OutputFile> create_output(const fs::path& path) {
  const HANDLE handle = CreateFileW(api_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_error();
  return OutputFile(reinterpret_cast<std::intptr_t>(handle));
}

// ---- the machine -----------------------------------------------------------

uint32_t logical_processor_count() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors;
}

std::optional<uint64_t> total_physical_memory() {
  MEMORYSTATUSEX status{};
  // The call fails unless the structure's size is filled in first.
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
  return static_cast<uint64_t>(status.ullTotalPhys);
}

// ---- environment -----------------------------------------------------------

std::optional<std::string> env_var(std::string_view name) {
  const std::wstring key = wide(name);
  std::wstring buffer(256, L'\0');
  while (true) {
    // An empty variable and a missing one both return 0, and success need not reset the last
    // error. Clearing it first keeps an old code from making an empty value look missing.
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(key.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    if (length < buffer.size()) {
      buffer.resize(length);
      return utf16_to_utf8(std::u16string(buffer.begin(), buffer.end()));
    }
    // When the buffer is too small, the length is the size needed including the null; a value of
    // 300 units returns 301, and the next round fits.
    buffer.resize(length);
  }
}

// ---- processes -------------------------------------------------------------

SysResult<fs::path> program_on_path(std::string_view windows_name) {
  const std::string search = env_var("PATH").value_or("");
  std::string_view rest = search;
  while (!rest.empty()) {
    const size_t semicolon = rest.find(';');
    std::string_view folder = rest.substr(0, semicolon);
    rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
    while (folder.starts_with('"')) folder.remove_prefix(1);
    while (folder.ends_with('"')) folder.remove_suffix(1);
    // An empty or relative entry would search the current folder.
    if (!is_absolute_text(folder, PathStyle::windows)) continue;
    const fs::path candidate = fs::path(wide(folder)) / fs::path(wide(windows_name));
    // Entries are tried in PATH order and the first regular file wins; a folder with the same name
    // is passed over. The name is used as given, with no suffix added.
    if (file_type(candidate) == FileType::regular) return candidate;
  }
  return std::unexpected(os_error(ERROR_FILE_NOT_FOUND));
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = std::exchange(other.handle_, -1);
  input = std::move(other.input);
  output = std::move(other.output);
  error = std::move(other.error);
  return *this;
}

ChildProcess::~ChildProcess() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

// Blocks without a time limit. A child stuck on a full pipe would never exit, so its output has to
// be drained before or during the wait, as run_process does. The handle stays open until the
// object is destroyed.
SysResult<uint32_t> ChildProcess::wait() {
  const HANDLE process = reinterpret_cast<HANDLE>(handle_);
  if (WaitForSingleObject(process, INFINITE) == WAIT_FAILED) return last_error();
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code)) return last_error();
  return static_cast<uint32_t>(code);
}

SysResult<ChildProcess> start_process(const ProcessCommand& command) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const DWORD std_ids[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  const StdioMode modes[3] = {command.stdin_mode, command.stdout_mode, command.stderr_mode};
  // Parent ends of the pipes: [0] writes to the child, [1] and [2] read.
  Handle parent[3];
  Handle child[3];
  for (int fd = 0; fd < 3; ++fd) {
    if (modes[fd] == StdioMode::inherit) {
      const HANDLE own = GetStdHandle(std_ids[fd]);
      HANDLE copy = nullptr;
      // A standard stream is duplicated as an inheritable handle, so the parent's own handle keeps
      // its settings. If there is none or the copy fails, the child gets a null handle for that
      // stream and the start still goes on.
      if (own != nullptr && own != INVALID_HANDLE_VALUE &&
          DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
        child[fd] = Handle(copy);
      }
    } else if (modes[fd] == StdioMode::null_device) {
      child[fd] = Handle(CreateFileW(L"NUL", fd == 0 ? GENERIC_READ : GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr));
      if (!child[fd].valid()) return last_error();
    } else {
      HANDLE read_end = nullptr;
      HANDLE write_end = nullptr;
      if (!CreatePipe(&read_end, &write_end, &inheritable, 0)) return last_error();
      parent[fd] = Handle(fd == 0 ? write_end : read_end);
      child[fd] = Handle(fd == 0 ? read_end : write_end);
      // CreatePipe made both ends inheritable. If the child also inherited the parent's end, it
      // would hold its own input open and never see its end.
      SetHandleInformation(parent[fd].get(), HANDLE_FLAG_INHERIT, 0);
    }
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = child[0].get();
  startup.hStdOutput = child[1].get();
  startup.hStdError = child[2].get();

  // CreateProcessW may write into the command line, so it needs a mutable buffer of its own. With
  // no separate application name, the program is taken from the start of this text.
  std::wstring command_line = wide(windows_command_line(command));
  DWORD flags = command.creation_flags;
  std::wstring environment;
  // Without settings the block stays empty and a null pointer is passed, which gives the child the
  // parent's environment. With settings the whole environment must be spelled out, so they are
  // merged into the inherited entries.
  if (!command.env.empty()) {
    std::vector<std::wstring> inherited;
    if (wchar_t* block = GetEnvironmentStringsW()) {
      // The block is a row of null-terminated strings closed by an empty one: for A=1, B=2 the
      // loop steps over 4 units each time and stops at the extra null.
      for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) inherited.emplace_back(entry);
      FreeEnvironmentStringsW(block);
    }
    std::vector<std::pair<std::wstring, std::wstring>> settings;
    for (const auto& [name, value] : command.env) settings.emplace_back(wide(name), wide(value));
    for (const std::wstring& entry : merge_environment(inherited, settings, true)) {
      environment += entry;
      environment += L'\0';
    }
    environment += L'\0';
    // Without this flag the system would read the wide block as single-byte text.
    flags |= CREATE_UNICODE_ENVIRONMENT;
  }
  const std::wstring cwd = command.cwd ? command.cwd->native() : std::wstring();

  PROCESS_INFORMATION info{};
  // Handle inheritance must be on for the standard handles in startup to reach the child.
  const BOOL started = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, flags,
                                      environment.empty() ? nullptr : environment.data(),
                                      command.cwd ? cwd.c_str() : nullptr, &startup, &info);
  const DWORD start_failure = started ? ERROR_SUCCESS : GetLastError();
  // The parent must drop its copies of the child's ends: while it holds a write end, reading the
  // child's output never reaches the end. The start error was saved above because closing handles
  // may change it.
  for (Handle& handle : child) handle.reset();
  if (!started) return std::unexpected(os_error(start_failure));
  CloseHandle(info.hThread);
  ChildProcess process(reinterpret_cast<std::intptr_t>(info.hProcess));
  // Ownership moves from the local handles to the result; streams that are not pipes stay closed
  // in it. On the earlier error returns, the local handles close whatever was opened.
  if (parent[0].valid()) process.input = OutputFile(parent[0].release());
  if (parent[1].valid()) process.output = InputFile(parent[1].release());
  if (parent[2].valid()) process.error = InputFile(parent[2].release());
  return process;
}

// ---- Windows names on this system ------------------------------------------

namespace {

// A folder that the system reports through a GetSystemDirectoryW-like call.
std::optional<fs::path> system_reported_folder(UINT (*query)(LPWSTR, UINT)) {
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const UINT length = query(buffer.data(), static_cast<UINT>(buffer.size()));
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) {
      buffer.resize(length);
      return fs::path(buffer);
    }
    buffer.resize(length);
  }
}

}  // namespace

fs::path command_interpreter() {
  // Asks the system rather than the environment, so a changed COMSPEC or PATH has no effect; the
  // fixed path serves only when the query fails.
  const auto system = system_reported_folder(GetSystemDirectoryW);
  return system ? *system / L"cmd.exe" : fs::path(L"C:\\Windows\\System32\\cmd.exe");
}

// The system folder comes before the Windows folder, and one that cannot be determined is left
// out, so the list may be shorter or empty.
std::vector<fs::path> system_program_folders() {
  std::vector<fs::path> out;
  for (const auto query : {GetSystemDirectoryW, GetWindowsDirectoryW}) {
    if (auto folder = system_reported_folder(query)) out.push_back(std::move(*folder));
  }
  return out;
}

// ---- console ---------------------------------------------------------------

void write_stdout(std::string_view text) { write_console_or_file(STD_OUTPUT_HANDLE, text); }
void write_stderr(std::string_view text) { write_console_or_file(STD_ERROR_HANDLE, text); }

// Returns one line with its line break still attached, so an empty line is distinct from the end
// of input, which gives nullopt. A last line without a break is returned as it is.
std::optional<std::string> read_stdin_line() {
  const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return std::nullopt;
  DWORD mode = 0;
  // A console is read as UTF-16 units and converted once the line is complete, so that surrogate
  // pairs are whole by then.
  if (GetConsoleMode(handle, &mode)) {
    std::u16string line;
    wchar_t c = 0;
    DWORD n = 0;
    while (ReadConsoleW(handle, &c, 1, &n, nullptr) && n == 1) {
      line += static_cast<char16_t>(c);
      if (c == L'\n') break;
    }
    if (line.empty()) return std::nullopt;
    return utf16_to_utf8(line);
  }
  std::string line;
  char c = 0;
  DWORD n = 0;
  // One byte at a time is slow but takes nothing beyond the line break, so the next call, or a
  // child that inherits the stream, continues at the right place.
  while (ReadFile(handle, &c, 1, &n, nullptr) && n == 1) {
    line += c;
    if (c == '\n') break;
  }
  if (line.empty() || !is_valid_utf8(line)) return std::nullopt;
  return line;
}

}  // namespace installer::platform
