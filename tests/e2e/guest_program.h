#pragma once

#include <filesystem>

#include <cstdint>
#include "e2e/tools.h"
#include "groundtruth/process.h"
#include "zav/error.h"

namespace e2e {

// Links the qemu program <dir>/guest.elf: the guest driver, the image's
// bytes at the image's base (writable, as the loader maps it) and the run
// table file at E2E_RUNS_BASE.
zav::Expected<std::filesystem::path> BuildGuestProgram(const Tools& tools, const std::filesystem::path& image,
                                                       uint32_t image_base, const std::filesystem::path& runs,
                                                       const std::filesystem::path& dir);

// Runs it under qemu-ppc on the processor the corpus is compiled for.
zav::Expected<gt::ProcessResult> RunGuestProgram(const Tools& tools, const std::filesystem::path& program);

}  // namespace e2e
