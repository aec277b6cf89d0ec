// Figures for the recompiler core at the scale of real executables: tens of
// thousands of functions and several megabytes of code. Each line gives the
// time of one step for growing sizes; near-linear steps roughly double.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "codegen/image/binary_view.h"
#include "codegen/isa/decoded_regions.h"
#include "codegen/graph/function_graph.h"

namespace {

using namespace zav::codegen;
using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

constexpr uint32_t kBase = 0x82000000;
constexpr uint32_t kFunctionBytes = 0x40;

// Function i jumps to function i + 1 before that one exists, every tenth
// calls an address that never becomes a function, each is discovered with
// two overlapping blocks; afterwards every other function is removed.
void BenchGraph(uint32_t count) {
  FunctionGraph graph;
  auto start = Clock::now();
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = kBase + i * kFunctionBytes;
    graph.addFunction(entry, kFunctionBytes, FunctionAuthority::kPdata);
    graph.addUnresolvedJumpToFunction(entry, entry + 0x3C, entry + kFunctionBytes, false, false);
    if (i % 10 == 0) {
      graph.addUnresolvedJumpToFunction(entry, entry + 0x10, 0x90000000 + i * 4, true, false);
    }
  }
  const double add_ms = MillisecondsSince(start);

  start = Clock::now();
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = kBase + i * kFunctionBytes;
    graph.getFunction(entry)->discover({{entry, 0x20}, {entry + 0x18, 0x28}}, {}, {});
  }
  for (FunctionNode* node : graph.getPendingFunctions()) graph.tryResolveFunction(node->address);
  const size_t sealed = graph.sealAllReady();
  const double resolve_ms = MillisecondsSince(start);

  start = Clock::now();
  size_t found = 0;
  for (uint32_t a = kBase; a < kBase + count * kFunctionBytes; a += 4) {
    found += graph.findFunctionContaining(a) != nullptr;
    found += graph.classifyBranchTarget(a, a, BranchTargetKind::kInternalLabel) ==
             BranchTargetKind::kInternalLabel;
  }
  const double lookup_ms = MillisecondsSince(start);

  start = Clock::now();
  for (uint32_t i = 1; i < count; i += 2) graph.removeFunction(kBase + i * kFunctionBytes);
  const double remove_ms = MillisecondsSince(start);

  std::printf("graph %6u functions: add+link %7.1f ms, discover+resolve+seal %7.1f ms (%zu sealed), "
              "%zu lookups %7.1f ms, remove half %7.1f ms\n",
              count, add_ms, resolve_ms, sealed, found, lookup_ms, remove_ms);
}

void BenchDecode(uint32_t megabytes) {
  const uint32_t size = megabytes << 20;
  std::vector<uint8_t> code(size);
  uint32_t x = 0x12345678;
  for (uint8_t& b : code) {
    x = x * 1664525 + 1013904223;
    b = static_cast<uint8_t>(x >> 24);
  }
  BinaryView view;
  view.section_names = {".text"};
  view.section_data = {std::move(code)};
  view.sections = {{view.section_names[0], kBase, size, view.section_data[0].data(), true}};
  const auto start = Clock::now();
  DecodedRegions regions(&view);
  regions.decodeAll();
  std::printf("decode %2u MB: %llu instructions, %zu runs in %7.1f ms\n", megabytes,
              static_cast<unsigned long long>(regions.instructionCount()), regions.ranges().size(),
              MillisecondsSince(start));
}

}  // namespace

int main() {
  for (uint32_t count : {10000u, 20000u, 40000u, 80000u}) BenchGraph(count);
  for (uint32_t megabytes : {2u, 4u, 8u}) BenchDecode(megabytes);
  return 0;
}
