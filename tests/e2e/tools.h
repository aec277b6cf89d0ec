#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

// The programs and files the suite uses, as the build found them.
struct Tools {
  std::string gcc;      // powerpc-linux-gnu-gcc
  std::string linker;   // powerpc-linux-gnu-ld
  std::string qemu;     // qemu-ppc
  std::string clangxx;  // compiles the generated sources
  // The flags of generated code (without a precompiled header).
  std::vector<std::string> compile_flags;
  // Links the native program with the toolkit's compiler: the build's
  // sanitizer flags, the runtime library and what it needs.
  std::string host_linker;
  std::vector<std::string> link_items;
  std::string native_driver;               // object
  std::vector<std::string> guest_driver;  // objects
  std::filesystem::path corpus_dir;
  std::filesystem::path work_dir;
};

const Tools& BuildTools();

// The programs the build did not find, separated by spaces; empty when all are there.
std::string MissingTools(const Tools& tools);

}  // namespace e2e
