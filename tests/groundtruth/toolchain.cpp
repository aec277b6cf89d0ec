#include "groundtruth/toolchain.h"

#include <string_view>

namespace gt {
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

const Toolchain& BuildToolchain() {
  static const Toolchain toolchain = [] {
    Toolchain t;
    t.assembler = GT_ASSEMBLER;
    t.linker = GT_LINKER;
    t.nm = GT_NM;
    t.objcopy = GT_OBJCOPY;
    t.qemu32 = GT_QEMU_PPC;
    t.qemu64 = GT_QEMU_PPC64;
    t.clangxx = GT_CLANGXX;
    t.compile_flags = SplitList(GT_COMPILE_FLAGS);
    t.host_linker = GT_HOST_LINKER;
    t.link_items = SplitList(GT_LINK_ITEMS);
    t.driver_object = GT_DRIVER_OBJECT;
    t.work_dir = GT_WORK_DIR;
    return t;
  }();
  return toolchain;
}

std::string MissingTools(const Toolchain& t) {
  std::string missing;
  const std::pair<std::string_view, const std::string*> tools[] = {
      {"powerpc-linux-gnu-as", &t.assembler}, {"powerpc-linux-gnu-ld", &t.linker},
      {"powerpc-linux-gnu-nm", &t.nm},        {"powerpc-linux-gnu-objcopy", &t.objcopy},
      {"qemu-ppc", &t.qemu32},                {"qemu-ppc64", &t.qemu64},
      {"clang++", &t.clangxx}};
  for (const auto& [name, path] : tools) {
    if (path->empty()) missing += (missing.empty() ? "" : " ") + std::string(name);
  }
  return missing;
}

}  // namespace gt
