/*
 * Gathers the paths and flags that the build passes as macros into one shared Tools object,
 * splitting list values into items, and names the programs that are missing.
 */
#include "e2e/tools.h"

#include <string_view>
#include <utility>

#include "support/build_lists.h"

namespace e2e {

using zav::test::SplitBuildList;

const Tools& BuildTools() {
  // Built on the first call, once even with several threads; later calls return the same object.
  static const Tools tools = [] {
    Tools t;
    t.gcc = E2E_GCC;
    t.linker = E2E_LINKER;
    t.qemu = E2E_QEMU_PPC;
    t.clangxx = E2E_CLANGXX;
    t.compile_flags = SplitBuildList(E2E_COMPILE_FLAGS);
    t.host_linker = E2E_HOST_LINKER;
    t.link_items = SplitBuildList(E2E_LINK_ITEMS);
    t.native_driver = E2E_NATIVE_DRIVER;
    t.guest_driver = SplitBuildList(E2E_GUEST_DRIVER);
    t.corpus_dir = E2E_CORPUS_DIR;
    t.work_dir = E2E_WORK_DIR;
    return t;
  }();
  return tools;
}

std::string MissingTools(const Tools& t) {
  const std::pair<std::string_view, const std::string*> programs[] = {
      {"powerpc-linux-gnu-gcc", &t.gcc}, {"powerpc-linux-gnu-ld", &t.linker},
      {"qemu-ppc", &t.qemu}, {"clang++", &t.clangxx}};
  return zav::test::MissingToolNames(programs);
}

}  // namespace e2e
