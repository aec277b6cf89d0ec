#pragma once

#include <filesystem>

#include "e2e/tools.h"
#include "groundtruth/process.h"
#include "zav/error.h"

namespace e2e {

// Compiles the generated sources of `output` with clang++ under the flags of
// generated code and links them with the native driver and the runtime
// library into <dir>/native.
zav::Expected<std::filesystem::path> BuildNativeProgram(const Tools& tools, const std::filesystem::path& output,
                                                        const std::filesystem::path& dir);

// Runs the program on the image and run table files, passing over the
// runs whose indexes `skipped` lists.
zav::Expected<gt::ProcessResult> RunNativeProgram(const std::filesystem::path& program,
                                                  const std::filesystem::path& image,
                                                  const std::filesystem::path& runs,
                                                  const std::vector<size_t>& skipped);

}  // namespace e2e
