/*
 * Locates a data file by trying a folder beside the running program first and a folder fixed at
 * build time second. A failed lookup shows up as an empty path.
 */
#include "data_files.h"

#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace zav::runtime {
namespace {

std::filesystem::path ProgramFolder() {
#ifdef _WIN32
  std::wstring buffer(MAX_PATH, L'\0');
  DWORD length = 0;
  // A result equal to the buffer size means the path was cut off, so the buffer doubles and the
  // call repeats: 260, 520, 1040. A failure returns 0, which ends the loop and leaves an empty
  // path.
  while ((length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()))) ==
         buffer.size()) {
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(length);
  return std::filesystem::path(buffer).parent_path();
#else
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program.parent_path();
#endif
}

}  // namespace

std::filesystem::path FindDataFile(std::string_view relative) {
  const std::filesystem::path program = ProgramFolder();
  // An unknown program folder stays empty instead of becoming the relative path "data", which
  // would search the current directory.
  const std::filesystem::path folders[] = {program.empty() ? program : program / "data",
                                           std::filesystem::path(ZAV_RUNTIME_DATA_DIR)};
  for (const std::filesystem::path& folder : folders) {
    if (folder.empty()) continue;
    std::error_code error;
    const std::filesystem::path candidate = folder / relative;
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  return {};
}

}  // namespace zav::runtime
