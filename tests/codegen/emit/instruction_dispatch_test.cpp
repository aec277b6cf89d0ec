/*
 * Decodes single PowerPC words and sends them through the instruction dispatcher, then checks the
 * C++ text, the result and the log. The fixture builds by hand the context that a builder gets, so
 * one instruction can be tested without emitting a whole function. The DispatchTable tests need no
 * image: they walk the builder rows and check how identifiers are derived.
 */
#include <deque>
#include <set>

#include <gtest/gtest.h>

#include "codegen/emit/emission_test_support.h"
#include "codegen/emit/instruction_dispatch.h"
#include "codegen/isa/ppc_opcodes.h"
#include "codegen/config/config_test_support.h"

namespace zav::codegen {
namespace {

using testing_support::A;
using testing_support::BigEndian;
using testing_support::EmissionImage;
using testing_support::LogCapture;

// The text one word dispatches to, in a function of that word alone.
class DispatchFixture : public ::testing::Test {
 protected:
  // Each call decodes into insn_, so a test that looks at the mnemonic must do so before its next
  // dispatch.
  std::string dispatch(uint32_t word, bool* result = nullptr) {
    EmissionImage& image = images_.emplace_back();
    image.words = {word};
    FunctionNode& node = image.function(A(0), 4);
    const EmitContext emit_context = image.emitContext();
    ppc::DisassembleWord(ppc::ThreadDecoderState(), BigEndian(word).data(), 4, A(0), insn_);
    std::string out;
    LocalsUsage usage;
    uint32_t flush = kFlushModeUnknown;
    AddressSet labels(A(0));
    // With its own address as a label, a branch to itself can be written as a goto within the
    // function.
    labels.insert(A(0));
    BuilderContext c{&out, &emit_context, &node, &insn_, A(0), nullptr, &usage, &flush, nullptr, &labels};
    const bool translated = DispatchInstruction(insn_.entry->id, c);
    if (result != nullptr) *result = translated;
    return out;
  }

  ppc::PpcDecoded insn_;

 private:
  // Each dispatch needs a fresh image, because an image builds its context once from its words. A
  // deque leaves earlier images in place as it grows.
  std::deque<EmissionImage> images_;
};

TEST_F(DispatchFixture, InstructionWithoutBuilderBecomesTwoMarkedLines) {
  LogCapture log;
  bool result = false;
  EXPECT_EQ(dispatch(testing_support::kSc, &result),
            "\t// UNIMPLEMENTED: sc\n\tZAV_UNIMPLEMENTED(0x82000000, \"sc\");\n");
  // A missing builder still counts as translated, since marker lines were written for it.
  EXPECT_TRUE(result);
  EXPECT_TRUE(log.contains("warning|Unimplemented: sc at 0x82000000")) << log.text();
  EXPECT_EQ(log.text().find("warning|"), log.text().rfind("warning|")) << "one warning";
}

TEST_F(DispatchFixture, HintFormsShareTheBuilderOfTheirBase) {
  const uint32_t bne = testing_support::Bc(testing_support::kIfFalse, 2, A(0), A(0));
  // Branch option 7 is option 4 with its two low hint bits set. The condition, bit 2 (eq) of cr0
  // being false, is the same, so the text must be too.
  const uint32_t bne_hinted = testing_support::Bc(7, 2, A(0), A(0));
  const std::string plain = dispatch(bne);
  ASSERT_STREQ(insn_.entry->mnemonic, "bne");
  EXPECT_EQ(dispatch(bne_hinted), plain);
  EXPECT_STREQ(insn_.entry->mnemonic, "bne+");
  EXPECT_EQ(plain, "\tif (!ctx.cr0.eq) goto loc_82000000;\n");
}

TEST(DispatchTable, EveryRowNamesATableMnemonicAndEachIdentifierHasOneBuilder) {
  std::set<uint32_t> seen;
  size_t rows = 0;
  for (BuilderFamily* family : BuilderFamilies()) {
    for (const BuilderRow& row : family()) {
      ++rows;
      const uint32_t id = RowBuilderId(row);
      EXPECT_NE(id, 0u) << row.mnemonic;
      EXPECT_TRUE(seen.insert(id).second) << row.mnemonic << " shares its identifier with another row";
    }
  }
  // Keeps the test from passing on empty families, where the loops above would check nothing.
  EXPECT_GE(rows, 30u);
}

TEST(DispatchTable, VectorByteUnpacksWithVa96AreTheHalfwordUnpacks) {
  ppc::PpcDecoded insn;
  const uint32_t high = ppc::BuilderIdOf("vupkhsb128");
  const uint32_t low = ppc::BuilderIdOf("vupklsb128");
  // Operand 2 set to 96 redirects the two byte unpacks only: vaddfp keeps its identifier with the
  // same operand, and with 0 the byte unpack keeps its own.
  insn.operands[2] = 96;
  EXPECT_EQ(EffectiveBuilderId(high, insn), ppc::Vupkhsh128BuilderId());
  EXPECT_EQ(EffectiveBuilderId(low, insn), ppc::Vupklsh128BuilderId());
  EXPECT_EQ(EffectiveBuilderId(ppc::BuilderIdOf("vaddfp"), insn), ppc::BuilderIdOf("vaddfp"));
  insn.operands[2] = 0;
  EXPECT_EQ(EffectiveBuilderId(high, insn), high);
  EXPECT_EQ(RowBuilderId({"vupkhsh128", nullptr}), ppc::Vupkhsh128BuilderId());
  EXPECT_EQ(RowBuilderId({"vupklsh128", nullptr}), ppc::Vupklsh128BuilderId());
}

}  // namespace
}  // namespace zav::codegen
