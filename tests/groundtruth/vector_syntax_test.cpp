/*
 * Builds a long list of instruction words that the vector builders translate, turns them into one
 * C++ function and checks that clang++ accepts it with every warning enabled by -Wall and -Wextra
 * made an error. The words come from the opcode table, filtered by the builder ids, and each is
 * decoded again before it is used. Only syntax and types are checked, as nothing is linked or run.
 * The test is skipped without clang++.
 */
#include <stdlib.h>

#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "codegen/builders/vector.h"
#include "codegen/config/config_test_support.h"
#include "codegen/emit/instruction_dispatch.h"
#include "codegen/isa/ppc_disassembler.h"
#include "groundtruth/emitted_translation.h"
#include "groundtruth/native/gt_layout.h"
#include "groundtruth/process.h"
#include "groundtruth/toolchain.h"

namespace gt {
namespace {

namespace ppc = zav::codegen::ppc;
using namespace std::chrono_literals;

// Words of every opcode-table entry that a vector builder translates, with
// its operand fields filled by a few patterns, and every immediate form of
// the Direct3D packs and unpacks.
std::vector<uint32_t> VectorWords() {
  std::set<uint32_t> ids;
  for (auto* family : {zav::codegen::VectorMemoryBuilders, zav::codegen::VectorArithmeticBuilders,
                       zav::codegen::VectorPermuteBuilders, zav::codegen::VectorD3dBuilders,
                       zav::codegen::VectorCompareBuilders}) {
    for (const zav::codegen::BuilderRow& row : family()) ids.insert(zav::codegen::RowBuilderId(row));
  }
  std::vector<uint32_t> words;
  const auto add_if_decoded = [&](const ppc::OpcodeEntry& entry, uint32_t word) {
    const uint8_t bytes[4] = {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
    ppc::PpcDecoded decoded;
    ppc::DisassembleWord(ppc::ThreadDecoderState(), bytes, 4, 0, decoded);
    // Filled operand bits can turn the word into a different entry's encoding, or into none, so a
    // word stays only if it decodes back to the entry it was made from.
    if (decoded.entry == &entry) words.push_back(word);
  };
  for (const ppc::OpcodeEntry& entry : ppc::OpcodeTable()) {
    if (!ids.contains(entry.id)) continue;
    for (uint32_t pattern : {0x00000000u, 0x03E0F9CFu, 0x0295A6B4u, 0x016A5F4Bu}) {
      // Only bits outside the mask take the pattern, so the bits that identify the opcode stay as
      // they are.
      add_if_decoded(entry, entry.opcode | (pattern & ~entry.mask));
    }
    if (std::string_view(entry.mnemonic) == "vpkd3d128") {
      for (uint32_t fields = 0; fields < 128; ++fields) {
        // Seven bits are spread over three fields: 0x5B is 101 10 11 in binary and puts 5 at bit
        // 18, 2 at bit 16 and 3 at bit 6.
        add_if_decoded(entry, entry.opcode | (fields >> 4) << 18 | (fields >> 2 & 3) << 16 | (fields & 3) << 6);
      }
    }
    if (std::string_view(entry.mnemonic) == "vupkd3d128") {
      for (uint32_t uimm = 0; uimm < 32; ++uimm) add_if_decoded(entry, entry.opcode | uimm << 16);
    }
  }
  return words;
}

// Whatever operands the words carry, the text of every vector builder
// compiles under the flags of generated code, without warnings.
TEST(VectorBuilderTexts, CompileUnderTheFlagsOfGeneratedCode) {
  const Toolchain& tools = BuildToolchain();
  if (tools.clangxx.empty()) GTEST_SKIP() << "clang++ was not found by the build";
  const zav::codegen::testing_support::LogCapture log;  // the warnings of the unexpected half-float packs
  std::vector<uint32_t> words = VectorWords();
  // Without this floor, a list that came out nearly empty would still compile and the test would
  // prove nothing.
  ASSERT_GT(words.size(), 500u);
  words.push_back(0x4E800020);  // blr
  const Translation translation = TranslateWords(kCodeBase, words);
  EXPECT_EQ(translation.text.find("UNIMPLEMENTED"), std::string::npos);

  std::error_code error;
  std::filesystem::create_directories(tools.work_dir, error);
  // mkdtemp replaces the X's in place, so the string must be writable and holds the real folder
  // name afterwards.
  std::string pattern = (tools.work_dir / "vector-syntax-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir(pattern);
  const std::filesystem::path file = dir / "vector.cpp";
  std::ofstream(file) << "DECLARE_ZAV_FUNC(" << translation.entry << ");\n" << translation.text;
  std::vector<std::string> argv = {tools.clangxx};
  argv.insert(argv.end(), tools.compile_flags.begin(), tools.compile_flags.end());
  argv.insert(argv.end(), {"-Wall", "-Wextra", "-Werror", "-fsyntax-only", file.string()});
  const auto compiled = RunTool(argv, 120s);
  // A failed assertion leaves the test here, before the folder is removed, so the source remains
  // for inspection.
  ASSERT_TRUE(compiled) << compiled.error().message << "\n(source kept in " << file.string() << ")";
  std::filesystem::remove_all(dir, error);
}

}  // namespace
}  // namespace gt
