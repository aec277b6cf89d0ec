#pragma once

#include <cstdint>
#include <filesystem>

#include "tools.h"
#include "zav/error.h"

// The builds of the benchmark's kernels that are not recompiled: the guest
// executable (and the qemu program around it) and the native program.
namespace bench {

struct GuestBuild {
  std::filesystem::path xex;           // <dir>/default.xex, whose entry point is bench_run
  std::filesystem::path image;         // its image from the base, as the loader maps it
  std::filesystem::path qemu_program;  // the image linked at its base with a start-up for qemu-ppc
};

// Compiles the kernels with the cross compiler, builds the executable from
// them with the fixture builder and links the qemu program, in `dir`.
zav::Expected<GuestBuild> BuildGuest(const Tools& tools, const std::filesystem::path& dir);

// Compiles the kernels and a main for the host with the C compiler of
// generated code: <dir>/native.
zav::Expected<std::filesystem::path> BuildNative(const Tools& tools, const std::filesystem::path& dir);

}  // namespace bench
