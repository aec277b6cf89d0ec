#pragma once

#include <filesystem>
#include <string>

// The programs and folders the speed benchmark uses, as the build found
// them.
namespace bench {

struct Tools {
  std::string guest_gcc;  // powerpc-linux-gnu-gcc: the kernels for the guest
  std::string guest_ld;   // powerpc-linux-gnu-ld: the qemu program
  std::string qemu;       // qemu-ppc
  std::string clang;      // the native build of the kernels
  std::string clangxx;    // the generated project
  std::string cmake;
  std::string corvane;                 // the toolkit of this build
  std::filesystem::path sdk_prefix;    // where the SDK package of this build lies
  std::filesystem::path programs_dir;  // bench/speed/programs
};

const Tools& BuildTools();

// The programs the build did not find, separated by spaces; empty when all
// are there.
std::string MissingTools(const Tools& tools);

}  // namespace bench
