#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "zav/runtime/module.h"

namespace zav::codegen {

class FunctionGraph;

// A flat test image (code linked at a fixed guest address, no XEX) as a
// module with one executable ".text" section, so that BinaryView::fromModule
// copies it like a loaded executable. It has no symbols.
class TestModule : public runtime::Module {
 public:
  TestModule();
  ~TestModule() override;

  // Installs the one section over `data`, replacing any earlier one. The
  // bytes are not copied: the caller keeps them alive while the section is read.
  void setImage(uint32_t base, const uint8_t* data, uint32_t size);

  void setName(std::string name) { name_ = std::move(name); }

  const std::string& name() const override { return name_; }
  bool is_executable() const override { return true; }
  bool containsAddress(uint32_t address) const override;
  uint32_t base_address() const override { return base_; }
  uint32_t image_size() const override { return size_; }
  uint32_t entry_point() const override { return base_; }
  uint32_t code_scan_limit() const override { return 0; }
  uint32_t default_stack_size() const override { return 0; }
  uint32_t pdata_size() const override { return 0; }
  uint32_t pdata_address() const override { return 0; }


 private:
  std::string name_ = "test";
  uint32_t base_ = 0;
  uint32_t size_ = 0;
};

// Fills the graph straight from a symbol map: every symbol named "test_..."
// becomes one sealed function from its address to the next such symbol (the
// last to the image's end), named "<stem>_<address in hex>", and every bl
// or bla from one of them to another's entry is recorded as a call. Whole
// words are read: symbols outside the image or off a word boundary are
// passed over, and a last partial word is not part of any function.
void AddTestFunctions(FunctionGraph& graph, std::string_view stem,
                      const std::map<uint64_t, std::string>& symbols, uint32_t base,
                      const uint8_t* image, uint32_t image_size);

}  // namespace zav::codegen
