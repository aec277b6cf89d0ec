#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace zav::codegen {

// One function as the partition sees it: its entry and the size of its C++.
struct PartitionItem {
  uint32_t address = 0;
  uint64_t size = 0;
};

// Which numbered source file each function goes to. A function keeps the
// file it had before as long as the byte budget stays the same, so a small
// change of the guest code rewrites few files. Kept between runs in
// "codegen.partition.json".
class OutputPartition {
 public:
  // The sidecar's partition; an empty one when the file is missing or
  // unusable (a malformed file warns, another version logs at debug).
  static OutputPartition Load(const std::filesystem::path& path);
  // The sidecar text.
  std::string Save() const;
  // Gives every function a file: the one it had, else the lightest file at
  // that moment. Starts afresh (file count from the total size and the
  // budget) without a partition or when the budget changed. Returns, per
  // file, the positions of its functions in `functions`, by address.
  std::vector<std::vector<std::size_t>> Assign(const std::vector<PartitionItem>& functions,
                                               uint64_t budget);

  std::unordered_map<uint32_t, uint64_t> assignments;  // address -> file index
  uint64_t file_count = 0;                             // 0: no partition yet
  uint64_t max_file_bytes = 0;                         // the budget it was made for
};

}  // namespace zav::codegen
