#pragma once

#include <cstdint>
#include <string>

namespace zav::test {

struct Disassembly {
  std::string mnemonic;
  std::string operands;
};

// The reason why our text of `word` may differ from objdump's, or null.
const char* ExpectedObjdumpDifference(uint32_t word, const Disassembly& ours, const Disassembly& objdump);

}  // namespace zav::test
