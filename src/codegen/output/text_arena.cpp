/*
 * Copies texts behind one another into the newest block and opens another when the rest of it is
 * too short.
 */
#include "codegen/output/text_arena.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zav::codegen {
namespace {

constexpr std::size_t kBlockSize = 16 * kLargePageSize;

}  // namespace

std::string_view TextArena::keep(std::string_view text) {
  if (text.empty()) return {};
  if (blocks_.empty() || blocks_.back().size - blocks_.back().used < text.size()) {
    // A text longer than kBlockSize gets a block of exactly its own size; the previous block's
    // tail stays unused.
    const std::size_t size = std::max(kBlockSize, text.size());
    std::unique_ptr<char, GiveBack> data(static_cast<char*>(AllocateLargePages(size)));
    blocks_.push_back({std::move(data), size, 0});
  }
  Block& block = blocks_.back();
  char* at = block.data.get() + block.used;
  std::memcpy(at, text.data(), text.size());
  block.used += text.size();
  return {at, text.size()};
}

}  // namespace zav::codegen
