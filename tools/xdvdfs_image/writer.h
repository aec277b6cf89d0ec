#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "description.h"

namespace xdvdfs_image {

// Lays the description out as an XDVDFS image and writes it: the volume
// descriptor at partition + 64 KiB, the folder tables from the sector
// after it (each folder's entries as a balanced binary tree sorted by
// name), then each file's data in description order, every file from a
// sector of its own. The image ends where the last data ends (less
// `truncate`); sparse content and the space before the partition are
// never written.
std::expected<void, std::string> write_image(const Description& description, const std::filesystem::path& out);

}  // namespace xdvdfs_image
