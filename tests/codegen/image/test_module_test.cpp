// The flat test images of `recompile-tests`: the module that presents one,
// and the graph filled from its "test_" symbols.
#include "codegen/image/test_module.h"

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/image/binary_view.h"
#include "codegen/graph/function_graph.h"

namespace zav::codegen {
namespace {

// The test images are linked here. Word offsets below are added to it, and the expected function
// names contain it in hexadecimal.
constexpr uint32_t kBase = 0x82010000;

// Host-order words stored big-endian.
std::vector<uint8_t> Image(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> bytes;
  for (const uint32_t word : words) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(word >> shift));
  }
  return bytes;
}

constexpr uint32_t kBlr = 0x4E800020;
constexpr uint32_t kNop = 0x60000000;
constexpr uint32_t kBctrl = 0x4E800421;
// The subtraction wraps modulo 2^32 and the mask keeps the displacement field, so backward targets
// encode as well. Bit 0 is the link bit. From kBase to kBase + 16 the result is 0x48000011.
uint32_t Bl(uint32_t from, uint32_t to) { return 0x48000001 | ((to - from) & 0x03FFFFFC); }

TEST(TestModule, PresentsOneExecutableSectionOverTheImage) {
  const std::vector<uint8_t> first = Image({kNop, kBlr});
  const std::vector<uint8_t> image = Image({kNop, kNop, kNop, kBlr});
  TestModule module;
  EXPECT_EQ(module.name(), "test");
  module.setImage(kBase, first.data(), uint32_t(first.size()));
  // The second call must replace the first image: one section of 16 bytes remains, not two
  // sections and not the earlier 8 bytes.
  module.setImage(kBase, image.data(), uint32_t(image.size()));
  module.setName("instr_add");
  EXPECT_EQ(module.name(), "instr_add");
  ASSERT_EQ(module.binary_sections().size(), 1u);
  const runtime::BinarySection& text = module.binary_sections()[0];
  EXPECT_EQ(text.name, ".text");
  EXPECT_EQ(text.address, kBase);
  EXPECT_EQ(text.size, 16u);
  // The section points at the caller's bytes, not at a copy, so the vector has to stay alive and
  // unresized while the module is read.
  EXPECT_EQ(text.data, image.data());
  EXPECT_TRUE(text.executable);
  EXPECT_TRUE(module.containsAddress(kBase));
  EXPECT_TRUE(module.containsAddress(kBase + 15));
  EXPECT_FALSE(module.containsAddress(kBase + 16));
  EXPECT_FALSE(module.containsAddress(kBase - 1));
  EXPECT_EQ(module.entry_point(), kBase);
  EXPECT_TRUE(module.binary_symbols().empty());

  const BinaryView view = BinaryView::fromModule(module);
  EXPECT_EQ(view.base, kBase);
  EXPECT_EQ(view.image_size, 16u);
  EXPECT_EQ(view.entry_point, kBase);
  ASSERT_EQ(view.sections.size(), 1u);
  EXPECT_TRUE(view.isExecutable(kBase + 12));
}

TEST(AddTestFunctions, OneSealedFunctionPerTestSymbolWithItsCalls) {
  // test_a: bl test_b; bl into the middle of test_b; bctrl; blr
  // test_b: nop; nop; blr; (loop_body) nop; blr; nop, up to the last whole
  // word of the image
  std::vector<uint8_t> image = Image({Bl(kBase, kBase + 16), Bl(kBase + 4, kBase + 20), kBctrl,
                                      kBlr, kNop, kNop, kBlr, kNop, kBlr, kNop});
  // The odd byte makes the image 41 bytes long. The last whole word ends at offset 40, so test_b,
  // which begins at 16, gets 24 bytes.
  image.push_back(0);
  // Only two of these may become functions: "test" lacks the underscore, "loop_body" lacks the
  // prefix, test_out lies past the image and test_odd is at offset 34, which is not a multiple of
  // 4.
  const std::map<uint64_t, std::string> symbols = {
      {kBase, "test_a"},          {kBase + 16, "test_b"},      {kBase + 28, "loop_body"},
      {kBase + 8, "test"},        {kBase + 0x1000, "test_out"}, {kBase + 34, "test_odd"}};
  FunctionGraph graph;
  AddTestFunctions(graph, "t1", symbols, kBase, image.data(), uint32_t(image.size()));

  ASSERT_EQ(graph.size(), 2u);
  const FunctionNode* a = graph.getFunction(kBase);
  const FunctionNode* b = graph.getFunction(kBase + 16);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->name, "t1_82010000");
  EXPECT_EQ(b->name, "t1_82010010");
  EXPECT_EQ(a->size, 16u);
  EXPECT_EQ(b->size, 24u);  // loop_body is test_b's, and test_odd is off a word boundary
  EXPECT_EQ(a->state, FunctionState::kSealed);
  EXPECT_EQ(b->state, FunctionState::kSealed);
  // Of the three linking branches in test_a only the first is recorded. The second lands at offset
  // 20, where no function starts, and bctrl has no target in its word.
  ASSERT_EQ(a->calls.size(), 1u);
  EXPECT_EQ(a->calls[0].from, kBase);
  EXPECT_EQ(std::get<FunctionNode*>(a->calls[0].target), b);
  EXPECT_TRUE(b->calls.empty());
}

}  // namespace
}  // namespace zav::codegen
