/*
 * Gives the benchmark the tool paths compiled in through the BENCH_ macros, and names those
 * external programs whose path is empty.
 */
#include "tools.h"

namespace bench {

const Tools& BuildTools() {
  // Filled by position, so the order must follow the fields of Tools; two swapped strings would
  // still compile.
  static const Tools tools{BENCH_GUEST_GCC, BENCH_GUEST_LD, BENCH_QEMU_PPC,   BENCH_CLANG,       BENCH_CLANGXX,
                           BENCH_CMAKE,     BENCH_CORVANE,  BENCH_SDK_PREFIX, BENCH_PROGRAMS_DIR};
  return tools;
}

std::string MissingTools(const Tools& tools) {
  std::string missing;
  const std::pair<const char*, const std::string*> programs[] = {{"powerpc-linux-gnu-gcc", &tools.guest_gcc},
                                                                 {"powerpc-linux-gnu-ld", &tools.guest_ld},
                                                                 {"qemu-ppc", &tools.qemu},
                                                                 {"clang", &tools.clang},
                                                                 {"clang++", &tools.clangxx}};
  for (const auto& [name, path] : programs) {
    // With only the guest compiler and clang absent, the result is "powerpc-linux-gnu-gcc clang".
    if (path->empty()) missing += std::string(missing.empty() ? "" : " ") + name;
  }
  return missing;
}

}  // namespace bench
