#pragma once

#include <cstdint>

// The codes of `zav::Error` that the toolkit produces and tests for. The
// message says what failed; the code says what kind of failure it was.
namespace zav::error_code {

// No error: `Error::ToString` reads "Success".
inline constexpr int32_t kNone = 0;
// A file, folder or executable is missing or unusable, a file-system
// operation or the runtime fails, or existing files would be overwritten.
inline constexpr int32_t kOperationFailed = 1;
// The executable lacks the exception data that analysis needs.
inline constexpr int32_t kNoExceptionData = 3;
// Invalid input or project state: a missing or unloadable manifest, a
// missing or invalid option, name or path, an unknown target.
inline constexpr int32_t kInvalidInput = 8;
// An inconsistent project: shared output folders, a path outside the game
// root, overlapping modules, a failed write of the output, or unresolved
// branches found by analysis validation.
inline constexpr int32_t kInconsistentProject = 9;

}  // namespace zav::error_code
