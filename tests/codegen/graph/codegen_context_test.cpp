/*
 * Checks that a codegen context owns its view, configuration, function graph, decoded instructions
 * and errors, and that moving it carries them all along. Pointers to nodes and to decoded
 * instructions must survive the move, because nodes refer to instructions by address. The tests
 * read moved-from objects on purpose, to see that they are back in their default state.
 */
#include <utility>

#include <gtest/gtest.h>

#include "codegen/graph/codegen_context.h"
#include "codegen/image/image_test_support.h"

namespace zav::codegen {
namespace {

using testing_support::BigEndianWords;
using testing_support::FakeModule;

BinaryView SmallView() {
  FakeModule module;
  module.entry = 0x82000000;
  module.addSection(".text", 0x82000000, BigEndianWords({0x7C0802A6, 0x4E800020}));
  return BinaryView::fromModule(module);
}

TEST(CodegenContext, TakesOverTheViewAndTheConfiguration) {
  BinaryView view = SmallView();
  CodegenConfig config;
  config.file_path = "default.xex";
  config.skip_lr = true;
  CodegenContext context(std::move(view), std::move(config));
  EXPECT_EQ(context.view.sections.size(), 1u);
  EXPECT_EQ(context.config.file_path, "default.xex");
  EXPECT_TRUE(context.config.skip_lr);
  // A plain member-wise move would leave numbers and flags such as entry_point and skip_lr
  // unchanged in the source, so these checks need a move that resets them as well.
  EXPECT_TRUE(view.sections.empty());
  EXPECT_EQ(view.entry_point, 0u);
  EXPECT_TRUE(config.file_path.empty());
  EXPECT_FALSE(config.skip_lr);
  EXPECT_EQ(context.graph.size(), 0u);
  EXPECT_EQ(context.decodedRegions(), nullptr);
  EXPECT_EQ(context.export_resolver, nullptr);
  EXPECT_FALSE(context.is_dll);
  EXPECT_EQ(context.analysis.helper_addresses[7], 0u);
}

TEST(CodegenContext, BuildDecodedRegionsReplacesTheStore) {
  CodegenContext context(SmallView(), CodegenConfig{});
  context.buildDecodedRegions();
  const DecodedRegions* first = context.decodedRegions();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->instructionCount(), 2u);
  EXPECT_EQ(first->instructionAt(0x82000004)->id, 9);
  // The count stays at 2 after the second build, so the regions are rebuilt and not appended,
  // which would give 4.
  context.buildDecodedRegions();
  EXPECT_NE(context.decodedRegions(), nullptr);
  EXPECT_EQ(context.decodedRegions()->instructionCount(), 2u);
}

TEST(CodegenContext, MovingKeepsNodePointersValidAndEmptiesTheSource) {
  CodegenContext source(SmallView(), CodegenConfig{});
  source.buildDecodedRegions();
  source.config.project_name = "game";
  source.output_base = "/out";
  source.is_dll = true;
  source.analysis.entry_address = 0x82000000;
  FunctionNode* node = source.graph.addFunction(0x82000000, 8, FunctionAuthority::kPdata);
  // The node now holds a pointer into the source's decoded store. It stays usable only if the move
  // hands over that store without relocating its instructions.
  node->discover({{0x82000000, 8}}, {source.decodedRegions()->instructionAt(0x82000000)}, {});
  source.errors.Add(AnalysisErrorKind::UnresolvedCall, 1, "x");

  CodegenContext moved(std::move(source));
  EXPECT_EQ(moved.graph.getFunction(0x82000000), node);
  EXPECT_EQ(node->instructions[0], moved.decodedRegions()->instructionAt(0x82000000));
  EXPECT_EQ(node->instructions[0]->id, 84);
  EXPECT_EQ(moved.config.project_name, "game");
  EXPECT_EQ(moved.output_base, "/out");
  EXPECT_TRUE(moved.is_dll);
  EXPECT_EQ(moved.analysis.entry_address, 0x82000000u);
  EXPECT_EQ(moved.errors.size(), 1u);

  EXPECT_EQ(source.graph.size(), 0u);
  EXPECT_TRUE(source.view.sections.empty());
  // The source's configuration returns to its default project name rather than to an empty string.
  EXPECT_EQ(source.config.project_name, "zav");
  EXPECT_TRUE(source.output_base.empty());
  EXPECT_EQ(source.decodedRegions(), nullptr);
  EXPECT_TRUE(source.errors.empty());
  EXPECT_EQ(source.analysis.entry_address, 0u);

  CodegenContext assigned;
  // Move assignment is a separate path from move construction and must keep the node at the same
  // address a second time.
  assigned = std::move(moved);
  EXPECT_EQ(assigned.graph.getFunction(0x82000000), node);
  EXPECT_EQ(moved.graph.size(), 0u);
}

}  // namespace
}  // namespace zav::codegen
