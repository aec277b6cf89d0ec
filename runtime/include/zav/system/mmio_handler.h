#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace zav::runtime {

// The guest's memory-mapped device registers. Generated code routes 32-bit
// reads and writes at device addresses here.
class MMIOHandler {
 public:
  using ReadFn = std::function<uint32_t(uint32_t address)>;
  using WriteFn = std::function<void(uint32_t address, uint32_t value)>;

  // The process-wide handler; never null.
  static MMIOHandler* global_handler();

  // Routes [base, base + size) to a device. A range registered earlier wins
  // where two overlap.
  void RegisterRange(uint32_t base, uint32_t size, ReadFn read, WriteFn write);

  // Reads a device register into value; false, value untouched, when no
  // device holds the address.
  bool CheckLoad(uint32_t address, uint32_t* value);

  // Writes a device register; false when no device holds the address.
  bool CheckStore(uint32_t address, uint32_t value);

 private:
  struct Range {
    uint32_t base;
    uint32_t size;
    ReadFn read;
    WriteFn write;
  };

  const Range* find(uint32_t address) const;

  std::mutex mutex_;
  std::vector<Range> ranges_;
};

}  // namespace zav::runtime
