#pragma once

// Helpers of the image, decoder and graph tests: a guest module built in
// memory and big-endian word images.

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "zav/runtime/module.h"

namespace zav::codegen::testing_support {

// The guest bytes of the words, big-endian.
inline std::vector<uint8_t> BigEndianWords(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> bytes;
  for (uint32_t w : words) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(w >> shift));
  }
  return bytes;
}

// A loaded module whose image, sections and symbols a test sets directly.
class FakeModule : public runtime::Module {
 public:
  FakeModule() : Module(nullptr) {}

  // A mapped section over a copy of `bytes` that the module keeps.
  void addSection(std::string name, uint32_t address, std::vector<uint8_t> bytes,
                  bool executable = true) {
    const std::vector<uint8_t>& kept = storage_.emplace_back(std::move(bytes));
    addRawSection(std::move(name), address, static_cast<uint32_t>(kept.size()), kept.data(),
                  executable);
  }
  // A section with any size and data pointer (null for an unmapped one).
  void addRawSection(std::string name, uint32_t address, uint32_t size, const uint8_t* data,
                     bool executable = true) {
    runtime::BinarySection section;
    section.name = std::move(name);
    section.address = address;
    section.size = size;
    section.data = data;
    section.executable = executable;
    sections_.push_back(std::move(section));
  }
  void addSymbol(std::string name, uint32_t address, runtime::SymbolType type) {
    runtime::BinarySymbol symbol;
    symbol.name = std::move(name);
    symbol.address = address;
    symbol.type = type;
    symbols_.push_back(std::move(symbol));
  }

  const std::string& name() const override { return name_; }
  bool is_executable() const override { return true; }
  bool containsAddress(uint32_t address) const override {
    return address >= base && address - base < image;
  }
  uint32_t base_address() const override { return base; }
  uint32_t image_size() const override { return image; }
  uint32_t entry_point() const override { return entry; }
  uint32_t code_scan_limit() const override { return scan_limit; }
  uint32_t default_stack_size() const override { return 0; }
  uint32_t pdata_size() const override { return pdata_bytes; }
  uint32_t pdata_address() const override { return pdata_at; }

  uint32_t base = 0x82000000;
  uint32_t image = 0x10000;
  uint32_t entry = 0;
  uint32_t scan_limit = 0;
  uint32_t pdata_at = 0;
  uint32_t pdata_bytes = 0;

 private:
  std::string name_ = "default.xex";
  std::deque<std::vector<uint8_t>> storage_;
};

}  // namespace zav::codegen::testing_support
