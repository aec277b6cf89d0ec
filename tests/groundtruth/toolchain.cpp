/*
 * Gathers the tool paths, flag lists and work directory that the build supplies as macros into one
 * shared object, and names the programs missing from it.
 */
#include "groundtruth/toolchain.h"

#include <string_view>

#include "support/build_lists.h"

namespace gt {

using zav::test::SplitBuildList;

const Toolchain& BuildToolchain() {
  // Filled once, on the first call; later calls return a reference to the same object.
  static const Toolchain toolchain = [] {
    Toolchain t;
    t.assembler = GT_ASSEMBLER;
    t.linker = GT_LINKER;
    t.nm = GT_NM;
    t.objcopy = GT_OBJCOPY;
    t.qemu32 = GT_QEMU_PPC;
    t.qemu64 = GT_QEMU_PPC64;
    t.clangxx = GT_CLANGXX;
    t.compile_flags = SplitBuildList(GT_COMPILE_FLAGS);
    t.host_linker = GT_HOST_LINKER;
    t.link_items = SplitBuildList(GT_LINK_ITEMS);
    t.driver_object = GT_DRIVER_OBJECT;
    t.work_dir = GT_WORK_DIR;
    return t;
  }();
  return toolchain;
}

// Covers the seven programs listed; the host linker and driver object are not looked at.
std::string MissingTools(const Toolchain& t) {
  const std::pair<std::string_view, const std::string*> tools[] = {
      {"powerpc-linux-gnu-as", &t.assembler}, {"powerpc-linux-gnu-ld", &t.linker},
      {"powerpc-linux-gnu-nm", &t.nm},        {"powerpc-linux-gnu-objcopy", &t.objcopy},
      {"qemu-ppc", &t.qemu32},                {"qemu-ppc64", &t.qemu64},
      {"clang++", &t.clangxx}};
  return zav::test::MissingToolNames(tools);
}

}  // namespace gt
