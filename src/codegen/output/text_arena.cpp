#include "codegen/output/text_arena.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "codegen/large_pages.h"

namespace zav::codegen {
namespace {

constexpr std::size_t kBlockSize = 16 * kLargePageSize;

}  // namespace

TextArena::~TextArena() { Release(); }

TextArena::TextArena(TextArena&& other) noexcept : blocks_(std::exchange(other.blocks_, {})) {}

TextArena& TextArena::operator=(TextArena&& other) noexcept {
  if (this != &other) {
    Release();
    blocks_ = std::exchange(other.blocks_, {});
  }
  return *this;
}

void TextArena::Release() {
  for (const Block& block : blocks_) FreeLargePages(block.data, block.size);
  blocks_.clear();
}

std::string_view TextArena::keep(std::string_view text) {
  if (text.empty()) return {};
  if (blocks_.empty() || blocks_.back().size - blocks_.back().used < text.size()) {
    const std::size_t size = std::max(kBlockSize, text.size());
    blocks_.push_back({static_cast<char*>(AllocateLargePages(size)), size, 0});
  }
  Block& block = blocks_.back();
  char* at = block.data + block.used;
  std::memcpy(at, text.data(), text.size());
  block.used += text.size();
  return {at, text.size()};
}

}  // namespace zav::codegen
