#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The guest's C++ virtual tables, found through the run-time type
// information in ".rdata": each Complete Object Locator names its class, and
// the word before a virtual table points at the table's locator.
namespace zav::codegen {

class BinaryView;

struct VTableInfo {
  uint32_t address = 0;  // the first slot
  std::string class_name;
  std::vector<uint32_t> slots;
};

class VTableScanner {
 public:
  explicit VTableScanner(const BinaryView* view) : view_(view) {}

  std::vector<VTableInfo> scan() const;
  // Every locator of ".rdata", in address order.
  std::vector<uint32_t> findCompleteObjectLocators() const;

 private:
  const BinaryView* view_;
};

}  // namespace zav::codegen
