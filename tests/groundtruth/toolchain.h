#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace gt {

// The programs and settings the harness runs, as the build found them.
struct Toolchain {
  std::string assembler;  // powerpc-linux-gnu-as
  std::string linker;     // powerpc-linux-gnu-ld
  std::string nm;
  std::string objcopy;
  std::string qemu32;  // qemu-ppc
  std::string qemu64;  // qemu-ppc64
  std::string clangxx;
  // Compiles translated functions: the flags of generated code and the
  // precompiled configuration header.
  std::vector<std::string> compile_flags;
  // Links the native program with the toolkit's compiler: the build's
  // sanitizer flags, the runtime library and what it needs.
  std::string host_linker;
  std::vector<std::string> link_items;
  std::string driver_object;
  std::filesystem::path work_dir;
};

const Toolchain& BuildToolchain();

// The programs the build did not find, separated by spaces; empty when all are there.
std::string MissingTools(const Toolchain& toolchain);

}  // namespace gt
