#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "groundtruth/process.h"
#include "groundtruth/run_data.h"
#include "groundtruth/toolchain.h"
#include "zav/error.h"

namespace gt {

// The C++ text of a snippet's translation in the shape function emission
// writes it (DEFINE_ZAV_FUNC definitions over ctx and base), and the function
// the snippet's entry becomes.
struct Translation {
  std::string text;
  std::string entry;
};

// The names that a text defines with DEFINE_ZAV_FUNC, in order.
std::vector<std::string> DefinedFunctions(std::string_view text);

// Compiles the translations (one per case, in case order) into one program
// against the harness's configuration header, links it with the runtime
// library, and performs the runs: run k calls the entry of translation
// runs[k].case_index, which stands for the guest address entry_addresses of
// that case. Functions named sub_XXXXXXXX stand for the address in their name;
// indirect calls reach every function that stands for an address.
zav::Expected<ProcessResult> RunNative(const Toolchain& tools,
                                       const std::vector<Translation>& translations,
                                       const std::vector<uint32_t>& entry_addresses,
                                       const std::vector<Run>& runs,
                                       const std::filesystem::path& dir);

}  // namespace gt
