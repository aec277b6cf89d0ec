#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "iso/disc_image.h"
#include "util/error_context.h"

namespace installer {

// Told (bytes done so far, total bytes, path of the file in the image)
// after each piece copied and each file skipped, and once more at the end
// with an empty path.
using ExtractProgress = std::function<void(uint64_t done, uint64_t total, std::string_view path)>;

// Copies every folder and file of the image below the output folder,
// through one 4 MiB buffer. A file whose copy already has its size is
// skipped without reading; a file is written as "<name>.part~" and renamed
// when complete, so a stopped copy resumes. Refuses before writing when
// the files left to copy need more than the output's free space.
Result<> extract_disc_files(DiscImage& image, const std::filesystem::path& out, const ExtractProgress& progress);

// The progress that both callers print: "    extracting N% path" on a line
// of its own, once per change of the whole percentage.
ExtractProgress print_extract_progress();

}  // namespace installer
