// Figures for function emission: many small functions as an executable has
// them, and single large functions with a branch (and so a label) every few
// words. Near-linear steps roughly double.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "codegen/graph/codegen_context.h"
#include "codegen/emit/emit_context.h"
#include "codegen/graph/function_graph.h"
#include "codegen/graph/graph_index.h"

namespace {

using namespace zav::codegen;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kBase = 0x82000000;

// The words of `count` functions of `words` words each: conditional
// branches one word back, counter loops, calls of the next function every
// sixteen words, returns.
std::vector<uint8_t> BranchCode(uint32_t count, uint32_t words) {
  std::vector<uint8_t> code;
  for (uint32_t i = 0; i < count; ++i) {
    for (uint32_t k = 0; k < words; ++k) {
      uint32_t word = 0x4E800020;                                             // blr
      if (k % 4 == 1) word = 0x41820000 | (0x10000 - 4);                      // beq .-4
      if (k % 4 == 2) word = 0x42000000 | (0x10000 - 8);                      // bdnz .-8
      if (k % 16 == 3) word = 0x48000001 | (((words - k) * 4) & 0x03FFFFFC);  // bl next function
      for (int shift = 24; shift >= 0; shift -= 8) code.push_back(static_cast<uint8_t>(word >> shift));
    }
  }
  return code;
}

// Emits every function of `count` functions of `words` words each.
void BenchEmission(uint32_t count, uint32_t words) {
  const uint32_t bytes_per_function = words * 4;
  BinaryView view;
  view.section_names = {".text"};
  view.section_data = {BranchCode(count, words)};
  view.sections = {
      {view.section_names[0], kBase, count * bytes_per_function, view.section_data[0].data(), true}};
  CodegenContext context(std::move(view), CodegenConfig{});
  // One more function after the last, so that every call has a callee.
  for (uint32_t i = 0; i <= count; ++i) {
    const uint32_t entry = kBase + i * bytes_per_function;
    FunctionNode* node = context.graph.addFunction(entry, bytes_per_function, FunctionAuthority::kPdata);
    node->discover({{entry, bytes_per_function}}, {}, {});
    node->seal();
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = kBase + i * bytes_per_function;
    FunctionNode* next = context.graph.getFunction(entry + bytes_per_function);
    for (uint32_t k = 3; k < words; k += 16) context.graph.getFunction(entry)->addCall(entry + 4 * k, next);
  }
  const GraphIndex graph_index(context.graph);  // as the code writer emits
  const EmitContext emit{&context.view, &context.config, &context, 0, nullptr, nullptr, &graph_index};
  const auto start = Clock::now();
  size_t bytes = 0;
  for (uint32_t i = 0; i < count; ++i)
    bytes += context.graph.getFunction(kBase + i * bytes_per_function)->emitCpp(emit).size();
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::printf("emit %6u functions of %6u words: %8.1f ms, %6.1f MB of text\n", count, words, ms,
              static_cast<double>(bytes) / (1 << 20));
}

}  // namespace

int main() {
  for (uint32_t count : {5000u, 10000u, 20000u}) BenchEmission(count, 64);
  for (uint32_t words : {25000u, 50000u, 100000u}) BenchEmission(1, words);
  return 0;
}
