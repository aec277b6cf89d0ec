// curl.exe and tar.exe for the tests under wine, which has neither: the
// program runs the host's curl or bsdtar (the tar that reads zip files)
// with its arguments, path arguments turned into host paths. Wine starts
// a host program detached, without its standard streams or exit code, so
// the streams and the exit code travel through files in a temporary folder
// (standard input included: a curl config with a test token lands there).
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The first call only measures and the second fills the string. Passing the length explicitly
// keeps a terminator out of the count, so the size is exact. Empty text returns early because the
// conversion rejects a length of zero.
std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                       nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// Wine's own export that names the host path of a Windows path.
std::string host_path(const std::wstring& path) {
  using Convert = char*(CDECL*)(LPCWSTR);
  // Looked up once, at run time, since only wine's kernel32 has this export. Without it, or when
  // it gives no result, the path passes through unchanged as UTF-8.
  static const auto convert = reinterpret_cast<Convert>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (convert == nullptr) return utf8(path);
  char* converted = convert(path.c_str());
  if (converted == nullptr) return utf8(path);
  std::string out(converted);
  // The converted name was allocated on the process heap and belongs to the caller, so it is
  // copied before being freed.
  HeapFree(GetProcessHeap(), 0, converted);
  return out;
}

// Inside single quotes the shell takes every character literally except the quote itself. That one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shell_quote(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string read_all(HANDLE handle) {
  std::string out;
  char buffer[65536];
  DWORD n = 0;
  while (ReadFile(handle, buffer, sizeof buffer, &n, nullptr) && n > 0) out.append(buffer, n);
  return out;
}

std::string read_file(const std::wstring& path) {
  // The wide sharing flags let the file be opened while another handle to it is still open. A file
  // that can't be opened reads as empty.
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  std::string out = read_all(handle);
  CloseHandle(handle);
  return out;
}

// Empty bytes still create the file, which the script's input redirection needs.
void write_file(const std::wstring& path, const std::string& bytes) {
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n = 0;
  if (!bytes.empty()) WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  CloseHandle(handle);
}

void write_stream(DWORD which, const std::string& bytes) {
  DWORD n = 0;
  if (!bytes.empty()) WriteFile(GetStdHandle(which), bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring name = self;
  name = name.substr(name.find_last_of(L"\\/") + 1);
  // The name this program was started under picks the tool: tar.exe in any letter case means
  // bsdtar, any other name curl.
  const bool is_tar = _wcsicmp(name.c_str(), L"tar.exe") == 0;

  std::string command = is_tar ? "bsdtar" : "curl";
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    // Only the value right after -xf or -C (tar) or -o (curl) is converted; the rest, such as a
    // URL, goes through as text. In "-xf C:\a.zip -C D:\out" both paths are turned into host
    // paths.
    const bool path_value = i > 1 && (is_tar ? (wcscmp(argv[i - 1], L"-xf") == 0 || wcscmp(argv[i - 1], L"-C") == 0)
                                             : wcscmp(argv[i - 1], L"-o") == 0);
    command += " " + shell_quote(path_value ? host_path(arg) : utf8(arg));
  }

  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // The process id and tick count keep the folders of simultaneous runs apart.
  const std::wstring folder = std::wstring(temp) + L"host-tool-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(GetTickCount64());
  CreateDirectoryW(folder.c_str(), nullptr);
  const auto file = [&](const wchar_t* leaf) { return folder + L"\\" + leaf; };
  const auto host = [&](const wchar_t* leaf) { return shell_quote(host_path(file(leaf))); };

  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  // Only a pipe or a file is read to its end. A console would block waiting for typing, so it
  // counts as empty input, as does a missing handle.
  const DWORD input_type = input == nullptr || input == INVALID_HANDLE_VALUE ? FILE_TYPE_UNKNOWN : GetFileType(input);
  write_file(file(L"in"), input_type == FILE_TYPE_PIPE || input_type == FILE_TYPE_DISK ? read_all(input) : "");
  // The exit code goes to rc.tmp and is then renamed, so rc appears only once it is complete and
  // after the tool has finished writing out and err. The wait below relies on that order.
  write_file(file(L"run.sh"), "PATH=/usr/local/bin:/usr/bin:/bin; export PATH\ncd / || exit 1\n" + command + " < " +
                                  host(L"in") + " > " + host(L"out") + " 2> " + host(L"err") + "\necho $? > " +
                                  host(L"rc.tmp") + " && mv " + host(L"rc.tmp") + " " + host(L"rc") + "\n");

  // Wine splits the command line by the Windows rules.
  std::wstring line = L"/bin/sh \"" + wide(host_path(file(L"run.sh"))) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // CreateProcessW may modify the command line, hence the writable buffer from data().
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    std::fprintf(stderr, "host tool: could not start /bin/sh (%lu)\n", GetLastError());
    return 127;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  // The process handle can't tell when the host program ends, so the appearance of rc is polled
  // for up to three minutes.
  const ULONGLONG deadline = GetTickCount64() + 3 * 60 * 1000;
  while (GetFileAttributesW(file(L"rc").c_str()) == INVALID_FILE_ATTRIBUTES && GetTickCount64() < deadline) Sleep(10);

  // Looked at once more, so that an rc arriving just at the deadline still counts. Otherwise the
  // code is 124; atoi stops at the newline that echo adds.
  const bool ended = GetFileAttributesW(file(L"rc").c_str()) != INVALID_FILE_ATTRIBUTES;
  const int code = ended ? std::atoi(read_file(file(L"rc")).c_str()) : 124;
  write_stream(STD_OUTPUT_HANDLE, read_file(file(L"out")));
  write_stream(STD_ERROR_HANDLE, read_file(file(L"err")));
  // RemoveDirectoryW removes only an empty folder, so the files go first.
  for (const wchar_t* leaf : {L"in", L"out", L"err", L"rc", L"run.sh"}) DeleteFileW(file(leaf).c_str());
  RemoveDirectoryW(folder.c_str());
  return code;
}
