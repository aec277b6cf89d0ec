#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "groundtruth/gt_case.h"
#include "groundtruth/process.h"
#include "groundtruth/run_data.h"
#include "groundtruth/toolchain.h"
#include "zav/error.h"

namespace gt {

// A case's snippet where the guest program holds it.
struct Snippet {
  uint32_t address = 0;
  std::vector<uint32_t> words;
};

// The qemu program of one mode: every snippet in the code section from
// kCodeBase on, and a driver that sets up each run, calls the run's snippet,
// saves the state it leaves and writes the run's record to standard output.
struct GuestProgram {
  Mode mode = Mode::k64;
  std::filesystem::path elf;
  std::vector<Snippet> snippets;           // one per snippet text
  std::vector<uint64_t> return_addresses;  // one per run: the LR a snippet starts with
};

// Assembles and links the program in dir. The snippets are laid out the same
// way in both modes, so a snippet's address does not depend on the mode.
zav::Expected<GuestProgram> BuildGuestProgram(const Toolchain& tools, Mode mode,
                                              const std::vector<std::string>& snippets,
                                              const std::vector<Run>& runs,
                                              const std::filesystem::path& dir);

zav::Expected<ProcessResult> RunGuestProgram(const Toolchain& tools, const GuestProgram& program);

}  // namespace gt
