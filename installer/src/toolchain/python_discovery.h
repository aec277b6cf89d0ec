#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/error_context.h"

namespace installer {

// Where the not-found messages send the player.
inline constexpr std::string_view kPythonDownloadPage = "https://www.python.org/downloads/windows/";

// The interpreter chosen: the program and the fixed arguments that select
// it (the py launcher with a version switch), and the version it reported.
struct FoundPython {
  std::vector<std::string> argv;
  uint32_t major = 0;
  uint32_t minor = 0;
};

// The first candidate that reports at least the minimum version: only the
// --python path when one is given, else the py launcher with 3.12, 3.13,
// 3.11, 3.10 and 3, python3, python, then python_candidates. The bare
// names are looked for outside the current folder and the checkout
// (find_program_outside).
Result<FoundPython> find_python(const std::optional<std::filesystem::path>& python, uint32_t min_major,
                                uint32_t min_minor, const std::filesystem::path& checkout);

// The python.exe files of the usual install folders, newest version first:
// below %LOCALAPPDATA%\Programs\Python, %ProgramFiles%, %ProgramW6432% and
// %ProgramFiles(x86)%, each folder named python3<minor>, cut at the first
// "-", "." or "_" (Python312, python313-arm64). The root of drive C is not
// searched: any local user may create a folder there.
std::vector<std::filesystem::path> python_candidates();

// The version that the probe printed: "<major>.<minor>" with white space
// around it and anything after a further ".".
std::optional<std::pair<uint32_t, uint32_t>> parse_python_version(std::string_view output);

// A decimal u32 with an optional leading "+" and nothing else.
std::optional<uint32_t> parse_u32(std::string_view text);

}  // namespace installer
