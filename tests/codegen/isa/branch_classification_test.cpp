#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "codegen/builders/context.h"
#include "codegen/emit/emission_test_support.h"

// Function emission classifies the branch targets inside a function that no
// other function starts in without asking the graph; the answers must be
// the graph's.
namespace zav::codegen {
namespace {

using testing_support::A;
using testing_support::B;
using testing_support::EmissionImage;
using testing_support::kBlr;

TEST(BranchClassification, InsideAFunctionOfItsOwnAsTheGraphAnswers) {
  EmissionImage image;
  image.words.assign(64, kBlr);
  // f: two blocks with a gap between them; g follows; a pdata function owns
  // its whole range.
  FunctionNode& f = image.function(A(0), 0x40, {{A(0), 0x10}, {A(8), 0x20}});
  image.function(A(16), 0x20);
  FunctionNode& p = image.function(A(32), 0x40, {{A(32), 0x8}}, FunctionAuthority::kPdata);
  const EmitContext emit_context = image.emitContext();
  const FunctionGraph& graph = image.context().graph;
  LocalsUsage usage;
  uint32_t flush = kFlushModeUnknown;
  for (FunctionNode* node : {&f, &p}) {
    for (uint32_t branch = node->address; branch < node->address + node->size; branch += 4) {
      BuilderContext c{nullptr, &emit_context, node, nullptr, branch, nullptr, &usage, &flush, nullptr, nullptr, true};
      for (uint32_t target = A(0) - 8; target < A(64) + 8; target += 2) {
        for (const BranchTargetKind self : {BranchTargetKind::kInternalLabel, BranchTargetKind::kFunction}) {
          EXPECT_EQ(c.classifyTarget(target, self), graph.classifyBranchTarget(target, branch, self))
              << std::hex << "branch " << branch << " target " << target;
        }
      }
    }
  }
}

TEST(BranchClassification, AFunctionStartingInsideAnotherIsCalled) {
  EmissionImage image;
  image.words.assign(16, kBlr);
  image.words[1] = B(A(1), A(4));  // into the middle of f, where h begins
  image.words[2] = B(A(2), A(6));  // a label of f behind h
  FunctionNode& f = image.function(A(0), 0x20);
  FunctionNode& h = image.function(A(4), 0x8);
  f.addTailCall(A(1), &h);
  const std::string text = image.emit(A(0));
  EXPECT_NE(text.find("\tsub_82000010(ctx, base);\n\treturn;\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\tgoto loc_82000018;\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace zav::codegen
