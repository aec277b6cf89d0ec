#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "codegen/large_pages.h"

namespace zav::codegen {

// Holds the function texts of one run back to back in a few blocks of large
// pages: tens of megabytes of text cost a handful of allocations instead of
// a heap block per function and are given back at once. Views stay valid as
// long as the arena that holds their block; a moved arena's blocks stay
// where they are.
class TextArena {
 public:
  // A copy of the text inside the arena, in one piece.
  std::string_view keep(std::string_view text);

 private:
  struct GiveBack {
    void operator()(char* memory) const noexcept { FreeLargePages(memory); }
  };
  struct Block {
    std::unique_ptr<char, GiveBack> data;
    std::size_t size;
    std::size_t used;
  };

  std::vector<Block> blocks_;
};

}  // namespace zav::codegen
