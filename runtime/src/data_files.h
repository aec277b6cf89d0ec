#pragma once

#include <filesystem>
#include <string_view>

namespace zav::runtime {

// The data file that ships with the toolkit at `relative` (e.g.
// "exports/xam.xex.tsv"): looked for in the "data" folder beside the running
// program, then in the source tree's runtime/data, so that programs in the
// build tree find it too. Empty when neither holds it.
std::filesystem::path FindDataFile(std::string_view relative);

}  // namespace zav::runtime
