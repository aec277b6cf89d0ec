#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace zav::codegen {

// Holds the function texts of one run back to back in a few blocks of large
// pages: tens of megabytes of text cost a handful of allocations instead of
// a heap block per function and are given back at once. Not copyable; views
// stay valid as long as the arena that holds their block.
class TextArena {
 public:
  TextArena() = default;
  ~TextArena();
  TextArena(const TextArena&) = delete;
  TextArena& operator=(const TextArena&) = delete;
  // The blocks change owner and stay where they are: views stay valid.
  TextArena(TextArena&& other) noexcept;
  TextArena& operator=(TextArena&& other) noexcept;

  // A copy of the text inside the arena, in one piece.
  std::string_view keep(std::string_view text);

 private:
  struct Block {
    char* data;
    std::size_t size;
    std::size_t used;
  };
  void Release();

  std::vector<Block> blocks_;
};

}  // namespace zav::codegen
