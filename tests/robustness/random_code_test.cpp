// Whatever words a guest function holds, its emitted C++ compiles. Test
// images of random instructions (every row of the opcode table with random
// operand fields, and words that are no instruction) are emitted function
// by function, as `recompile-tests` does, under several register settings,
// and compiled with clang++ under the flags of generated code.

#include <map>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "codegen/image/binary_view.h"
#include "codegen/graph/codegen_context.h"
#include "codegen/emit/emit_context.h"
#include "codegen/graph/function_graph.h"
#include "codegen/isa/ppc_opcodes.h"
#include "codegen/output/template_registry.h"
#include "codegen/image/test_module.h"
#include "robustness/fuzz_support.h"
#include "zav/byte_order.h"

namespace zav::robustness {
namespace {

constexpr uint32_t kBase = 0x82010000;
constexpr uint32_t kBlr = 0x4E800020;

// One image: `functions` functions of `words` words each; every word is
// a random form of a random opcode-table row, now and then a random word,
// and each function ends in blr.
std::vector<uint8_t> RandomImage(Mutator& mutator, int functions, int words) {
  const std::span<const codegen::ppc::OpcodeEntry> table = codegen::ppc::OpcodeTable();
  std::vector<uint8_t> image(static_cast<size_t>(functions) * words * 4);
  for (size_t at = 0; at < image.size(); at += 4) {
    uint32_t word = kBlr;
    if ((at / 4 + 1) % words != 0) {
      const codegen::ppc::OpcodeEntry& row = mutator.pick(table);
      word = mutator.oneIn(16) ? mutator.word() : row.opcode | (mutator.word() & ~row.mask);
    }
    StoreBigEndian<uint32_t>(image.data() + at, word);
  }
  return image;
}

// A configuration variant and the switches it turns on.
struct Variant {
  const char* name;
  void (*apply)(codegen::CodegenConfig&);
};

constexpr Variant kVariants[] = {
    {"context registers", [](codegen::CodegenConfig&) {}},
    {"locals",
     [](codegen::CodegenConfig& c) {
       c.ctr_as_local = c.xer_as_local = c.reserved_as_local = c.cr_as_local = true;
       c.non_argument_as_local = c.non_volatile_as_local = true;
     }},
    {"skips", [](codegen::CodegenConfig& c) { c.skip_lr = c.skip_msr = true; }},
};

// The translation unit of one image: the test configuration header, the
// declarations, every function.
std::string EmitImage(const std::vector<uint8_t>& image, int functions, int words, const Variant& variant) {
  codegen::TestModule module;
  module.setName("fuzz");
  module.setImage(kBase, image.data(), static_cast<uint32_t>(image.size()));
  codegen::CodegenConfig config;
  variant.apply(config);
  codegen::CodegenContext context(codegen::BinaryView::fromModule(module), std::move(config));
  std::map<uint64_t, std::string> symbols;
  for (int f = 0; f < functions; ++f) symbols[kBase + static_cast<uint32_t>(f * words * 4)] = fmt::format("test_{}", f);
  codegen::AddTestFunctions(context.graph, "fuzz", symbols, kBase, image.data(), static_cast<uint32_t>(image.size()));

  codegen::EmitContext emit;
  emit.view = &context.view;
  emit.config = &context.config;
  emit.context = &context;
  std::unordered_set<std::string> referenced;
  emit.referenced_functions = &referenced;
  std::string code;
  for (const auto& [address, node] : context.graph.by_address()) {
    referenced.insert(codegen::EmittedName(*node, emit));
    code += node->emitCpp(emit);
  }
  std::string unit = "#include \"ppc_config.h\"\n#include <zav/ppc.h>\n\n";
  std::vector<std::string> names(referenced.begin(), referenced.end());
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) unit += fmt::format("DECLARE_ZAV_FUNC({});\n", name);
  return unit + code;
}

TEST(RandomCode, EmittedFunctionsCompile) {
  if (!HaveClang()) GTEST_SKIP() << "clang++ was not found by the build";
  Scratch scratch;
  Quiet quiet;
  codegen::TemplateRegistry templates;
  scratch.write("ppc_config.h", templates.render("test/ppc_config_h", {{"image_base", "82010000"},
                                                                       {"image_size", "100000"},
                                                                       {"code_base", "82010000"},
                                                                       {"code_size", "100000"}}));
  Mutator mutator(Seed(20250303));
  constexpr int kFunctions = 60;
  constexpr int kWords = 24;
  std::vector<std::filesystem::path> units;
  for (int round = 0; round < Cases(1); ++round) {
    const std::vector<uint8_t> image = RandomImage(mutator, kFunctions, kWords);
    for (const Variant& variant : kVariants) {
      units.push_back(scratch.write(fmt::format("round{}_{}.cpp", round, units.size()),
                                    EmitImage(image, kFunctions, kWords, variant)));
    }
  }
  const std::string errors = SyntaxErrors(units, {scratch.path()});
  EXPECT_EQ(errors, "") << "the emitted functions do not compile";
}

}  // namespace
}  // namespace zav::robustness
