#include "e2e/tools.h"

#include <string_view>
#include <utility>

namespace e2e {
namespace {

// The build passes lists joined by '|'.
std::vector<std::string> SplitList(std::string_view text) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find('|', start), text.size());
    if (end > start) items.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

}  // namespace

const Tools& BuildTools() {
  static const Tools tools = [] {
    Tools t;
    t.gcc = E2E_GCC;
    t.linker = E2E_LINKER;
    t.qemu = E2E_QEMU_PPC;
    t.clangxx = E2E_CLANGXX;
    t.compile_flags = SplitList(E2E_COMPILE_FLAGS);
    t.host_linker = E2E_HOST_LINKER;
    t.link_items = SplitList(E2E_LINK_ITEMS);
    t.native_driver = E2E_NATIVE_DRIVER;
    t.guest_driver = SplitList(E2E_GUEST_DRIVER);
    t.corpus_dir = E2E_CORPUS_DIR;
    t.work_dir = E2E_WORK_DIR;
    return t;
  }();
  return tools;
}

std::string MissingTools(const Tools& t) {
  std::string missing;
  const std::pair<std::string_view, const std::string*> programs[] = {
      {"powerpc-linux-gnu-gcc", &t.gcc}, {"powerpc-linux-gnu-ld", &t.linker},
      {"qemu-ppc", &t.qemu}, {"clang++", &t.clangxx}};
  for (const auto& [name, path] : programs) {
    if (path->empty()) missing += (missing.empty() ? "" : " ") + std::string(name);
  }
  return missing;
}

}  // namespace e2e
