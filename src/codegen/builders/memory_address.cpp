#include "codegen/builders/memory_address.h"

namespace zav::codegen {

std::string DisplacementAddress(const BuilderContext& c) {
  const uint32_t base = c.operand(2);
  const int32_t displacement = static_cast<int32_t>(c.operand(1));
  return base != 0 ? fmt::format("{}.u32 + {}", c.r(base), displacement) : fmt::format("{}", displacement);
}

std::string IndexedAddress(const BuilderContext& c) {
  const uint32_t ra = c.operand(1);
  const std::string rb = c.r(c.operand(2));
  return ra != 0 ? fmt::format("{}.u32 + {}.u32", c.r(ra), rb) : rb + ".u32";
}

std::string DisplacementUpdateAddress(const BuilderContext& c) {
  return fmt::format("{} + {}.u32", static_cast<int32_t>(c.operand(1)), c.r(c.operand(2)));
}

std::string IndexedUpdateAddress(const BuilderContext& c) {
  return fmt::format("{}.u32 + {}.u32", c.r(c.operand(1)), c.r(c.operand(2)));
}

std::string DeviceMacro(std::string_view macro) {
  for (std::string_view kind : {std::string_view("LOAD_"), std::string_view("STORE_")}) {
    const std::string prefix = "ZAV_" + std::string(kind);
    if (macro.starts_with(prefix)) return "ZAV_MM_" + std::string(macro.substr(4));
  }
  return std::string(macro);
}

}  // namespace zav::codegen
