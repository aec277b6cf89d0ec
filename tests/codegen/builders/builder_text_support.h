#pragma once

// Helpers of the instruction builder tests: the text that each word of a
// function emits through DispatchInstruction, and tables of expected texts.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/builders/context.h"
#include "codegen/emit/emission_test_support.h"
#include "codegen/emit/instruction_dispatch.h"

namespace zav::codegen::testing_support {

// One word and the lines its builder must write, with every register in the
// context.
struct TextCase {
  const char* assembly;  // what the word encodes, for messages
  uint32_t word;
  const char* text;
};

inline void PrintTo(const TextCase& c, std::ostream* out) { *out << c.assembly; }

// Dispatches the words of one function, in order, sharing the function's
// locals record and flush-mode state, as function emission does.
class BuilderText : public ::testing::Test {
 protected:
  // The text of each word. The function spans `size` bytes (all the words
  // by default), so a word after its end is outside it.
  std::vector<std::string> emitEach(const std::vector<uint32_t>& words, uint32_t size = 0) {
    EmissionImage image;
    image.words = words;
    image.config = config;
    FunctionNode& node = image.function(A(0), size != 0 ? size : 4 * static_cast<uint32_t>(words.size()));
    const EmitContext emit_context = image.emitContext();
    const AddressSet labels{0};
    std::vector<std::string> texts;
    for (size_t k = 0; k < words.size(); ++k) {
      const uint32_t address = A(static_cast<uint32_t>(k));
      if (address >= node.address + node.size) break;
      ppc::PpcDecoded insn;
      ppc::DisassembleWord(ppc::ThreadDecoderState(), BigEndian(words[k]).data(), 4, address, insn);
      EXPECT_NE(insn.entry, nullptr) << std::hex << words[k];
      if (insn.entry == nullptr) return texts;
      std::string out;
      BuilderContext c{&out, &emit_context, &node, &insn, address, nullptr, &usage, &flush, nullptr, &labels};
      DispatchInstruction(insn.entry->id, c);
      texts.push_back(std::move(out));
    }
    return texts;
  }

  std::string emitOne(uint32_t word) { return emitEach({word}).front(); }

  CodegenConfig config;
  LocalsUsage usage;
  uint32_t flush = kFlushModeUnknown;
};

// A table of words and their texts; each family instantiates it with its
// table.
class BuilderTextTable : public BuilderText, public ::testing::WithParamInterface<TextCase> {};

}  // namespace zav::codegen::testing_support
