/*
 * Maps guest address ranges to read and write callbacks and routes single 32-bit accesses to them.
 * A false result means that no callback handled the access.
 */
#include "zav/system/mmio_handler.h"

#include <utility>

namespace zav::runtime {

MMIOHandler* MMIOHandler::global_handler() {
  static MMIOHandler instance;
  return &instance;
}

void MMIOHandler::RegisterRange(uint32_t base, uint32_t size, ReadFn read, WriteFn write) {
  std::lock_guard lock(mutex_);
  ranges_.push_back({base, size, std::move(read), std::move(write)});
}

const MMIOHandler::Range* MMIOHandler::find(uint32_t address) const {
  for (const Range& range : ranges_) {
    // The unsigned subtraction tests both bounds: an address one below base gives 0xFFFFFFFF,
    // which is never less than size.
    if (address - range.base < range.size) return &range;
  }
  return nullptr;
}

bool MMIOHandler::CheckLoad(uint32_t address, uint32_t* value) {
  // The callback is copied so it can run without the lock; it may then register ranges itself
  // without deadlocking.
  ReadFn read;
  {
    std::lock_guard lock(mutex_);
    const Range* range = find(address);
    if (range == nullptr || !range->read) return false;
    read = range->read;
  }
  *value = read(address);
  return true;
}

bool MMIOHandler::CheckStore(uint32_t address, uint32_t value) {
  WriteFn write;
  {
    std::lock_guard lock(mutex_);
    const Range* range = find(address);
    if (range == nullptr || !range->write) return false;
    write = range->write;
  }
  write(address, value);
  return true;
}

}  // namespace zav::runtime
