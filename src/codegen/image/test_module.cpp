/*
 * Presents a flat block of code as a module and fills a function graph from its test symbols.
 * SelectTestSymbols filters and sorts the symbols and derives each size from the next address.
 * AddTestFunctions then creates the functions and afterwards scans their words for calls, reading
 * straight from the image pointer, not through a TestModule.
 */
#include "codegen/image/test_module.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "codegen/isa/analysis_decoder.h"
#include "codegen/graph/function_graph.h"

namespace zav::codegen {

TestModule::TestModule() : runtime::Module(nullptr) {}

TestModule::~TestModule() = default;

void TestModule::setImage(uint32_t base, const uint8_t* data, uint32_t size) {
  base_ = base;
  size_ = size;
  sections_.clear();
  runtime::BinarySection text;
  text.name = ".text";
  text.address = base;
  text.size = size;
  text.data = data;
  text.executable = true;
  sections_.push_back(std::move(text));
}

bool TestModule::containsAddress(uint32_t address) const {
  return base_ <= address && address < static_cast<uint32_t>(base_ + size_);
}

namespace {

struct TestSymbol {
  uint32_t address;
  std::string name;
  uint32_t size = 0;
};

uint32_t WordAt(const uint8_t* bytes) {
  // Each byte is widened before its shift, so a first byte of 0x80 or more does not land in the
  // sign bit of an int.
  return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

// The "test_" symbols on a word inside the image, by address, each reaching
// to the next one; the last reaches to the image's last whole word.
std::vector<TestSymbol> SelectTestSymbols(const std::map<uint64_t, std::string>& symbols,
                                          uint32_t base, uint32_t image_size) {
  // An image of 0x1006 bytes counts as 0x1004, so the word scan never reads past the end.
  const uint32_t code_size = image_size & ~3u;
  std::vector<TestSymbol> selected;
  for (const auto& [address, name] : symbols) {
    const auto low = static_cast<uint32_t>(address);
    if (name.size() < 5 || !name.starts_with("test_")) continue;
    // The comparison with the base comes first; without it the subtraction would wrap for lower
    // addresses.
    if (low < base || low - base >= code_size || (low - base) % 4 != 0) continue;
    selected.push_back({low, name});
  }
  std::sort(selected.begin(), selected.end(), [](const TestSymbol& a, const TestSymbol& b) {
    return std::pair(a.address, a.name) < std::pair(b.address, b.name);
  });
  for (std::size_t i = 0; i < selected.size(); ++i) {
    // Tests at 0x1000 and 0x1010 give the first a size of 0x10.
    const uint32_t end = i + 1 < selected.size() ? selected[i + 1].address : base + code_size;
    selected[i].size = end - selected[i].address;
  }
  return selected;
}

}  // namespace

void AddTestFunctions(FunctionGraph& graph, std::string_view stem,
                      const std::map<uint64_t, std::string>& symbols, uint32_t base,
                      const uint8_t* image, uint32_t image_size) {
  const std::vector<TestSymbol> tests = SelectTestSymbols(symbols, base, image_size);
  for (const TestSymbol& test : tests) {
    FunctionNode* node = graph.addFunction(test.address, test.size, FunctionAuthority::kDiscovered);
    node->discover({FunctionBlock{test.address, test.size}}, {}, {});
    graph.setFunctionName(test.address, fmt::format("{}_{:X}", stem, test.address));
    node->seal();
  }
  // This second pass needs the first to be complete, since a test may call one at a higher
  // address.
  for (const TestSymbol& test : tests) {
    for (uint32_t offset = 0; offset < test.size; offset += 4) {
      const uint32_t at = test.address + offset;
      const DecodedInstruction insn = DecodeInstruction(at, WordAt(image + (at - base)));
      // Calls through LR or CTR carry no target and are passed over; conditional link branches
      // with a target count like bl.
      if (!insn.isCall() || !insn.branchTarget) continue;
      FunctionNode* callee = graph.getFunction(*insn.branchTarget);
      if (callee != nullptr) graph.addCall(test.address, at, callee);
    }
  }
}

}  // namespace zav::codegen
