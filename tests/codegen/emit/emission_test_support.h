#pragma once

// Helpers of the emission tests: branch encodings and a guest image of words
// whose functions are emitted through FunctionNode::emitCpp.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "codegen/image/binary_view.h"
#include "codegen/graph/codegen_context.h"
#include "codegen/emit/emit_context.h"
#include "codegen/graph/function_graph.h"
#include "codegen/image/image_test_support.h"

namespace zav::codegen::testing_support {

inline constexpr uint32_t kBase = 0x82000000;

// The guest address of word k of an image at kBase.
constexpr uint32_t A(uint32_t k) { return kBase + 4 * k; }

inline constexpr uint32_t kBlr = 0x4E800020;
inline constexpr uint32_t kBlrl = 0x4E800021;
inline constexpr uint32_t kBctr = 0x4E800420;
inline constexpr uint32_t kBctrl = 0x4E800421;
inline constexpr uint32_t kSc = 0x44000002;
inline constexpr uint32_t kEieio = 0x7C0006AC;

constexpr std::array<uint8_t, 4> BigEndian(uint32_t word) {
  return {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
}

// Branch-option fields of the conditional forms.
inline constexpr uint32_t kIfTrue = 12, kIfFalse = 4, kDnz = 16, kDz = 18, kDnzf = 0, kDnzt = 8, kDzf = 2;

constexpr uint32_t B(uint32_t from, uint32_t to) { return 0x48000000 | ((to - from) & 0x03FFFFFC); }
constexpr uint32_t Bl(uint32_t from, uint32_t to) { return B(from, to) | 1; }
constexpr uint32_t Bc(uint32_t bo, uint32_t bi, uint32_t from, uint32_t to) {
  return 0x40000000 | bo << 21 | bi << 16 | ((to - from) & 0xFFFC);
}
constexpr uint32_t Bclr(uint32_t bo, uint32_t bi) { return 0x4C000020 | bo << 21 | bi << 16; }
constexpr uint32_t Bcctr(uint32_t bo, uint32_t bi) { return 0x4C000420 | bo << 21 | bi << 16; }
// The condition bit of a CR field: 0 lt, 1 gt, 2 eq, 3 so.
constexpr uint32_t Bit(uint32_t field, uint32_t bit) { return 4 * field + bit; }

// Guest words at a base address with a codegen context over them. The
// context is made when a function is first added, from the words and the
// configuration as they stand.
class EmissionImage {
 public:
  uint32_t base = kBase;
  std::vector<uint32_t> words;
  CodegenConfig config;
  uint32_t entry_address = 0;
  const runtime::ExportResolver* resolver = nullptr;
  std::unordered_set<std::string> referenced;

  // A sealed function over the blocks (one block over the range by default).
  FunctionNode& function(uint32_t address, uint32_t size, FunctionAuthority authority = FunctionAuthority::kDiscovered) {
    return function(address, size, {{address, size}}, authority);
  }
  FunctionNode& function(uint32_t address, uint32_t size, std::vector<FunctionBlock> blocks,
                         FunctionAuthority authority = FunctionAuthority::kDiscovered) {
    FunctionNode* node = context().graph.addFunction(address, size, authority);
    node->discover(std::move(blocks), {}, {});
    node->seal();
    return *node;
  }
  FunctionNode& import(uint32_t address, std::string name) {
    FunctionNode* node = context().graph.addImportFunction(address, name);
    node->discoverAsImport();
    node->seal();
    return *node;
  }

  CodegenContext& context() {
    if (!context_) {
      FakeModule module;
      module.base = base;
      module.image = std::max<uint32_t>(0x10000, static_cast<uint32_t>(words.size() * 4));
      std::vector<uint8_t> bytes;
      for (uint32_t w : words) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(w >> shift));
      }
      module.addSection(".text", base, std::move(bytes));
      CodegenConfig copy = config;
      context_.emplace(BinaryView::fromModule(module), std::move(copy));
    }
    return *context_;
  }

  EmitContext emitContext() {
    return {&context().view, &context().config, &context(), entry_address, resolver, &referenced};
  }

  std::string emit(uint32_t address) {
    const EmitContext emit_context = emitContext();
    return context().graph.getFunction(address)->emitCpp(emit_context);
  }

  // Every function's text in address order.
  std::vector<std::string> emitAll() {
    std::vector<std::string> texts;
    for (const auto& [address, node] : context().graph.by_address()) texts.push_back(emit(address));
    return texts;
  }

 private:
  std::optional<CodegenContext> context_;
};

}  // namespace zav::codegen::testing_support
