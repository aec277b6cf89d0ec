#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zav::runtime {

// Calls guest functions by address on behalf of a module; the toolkit's
// modules have none.
class FunctionDispatcher;

struct BinarySection {
  std::string name;
  uint32_t address = 0;
  uint32_t size = 0;
  const uint8_t* data = nullptr;  // null when unmapped, else `size` readable bytes
  bool executable = false;
  bool writable = false;
};

enum class SymbolType : uint8_t {
  kUnknown = 0,
  kFunction = 1,
  kImportThunk = 2,
  kData = 3,
};

struct BinarySymbol {
  std::string name;
  uint32_t address = 0;
  uint32_t size = 0;
  SymbolType type = SymbolType::kUnknown;
};

// A loaded guest module: its image, sections and symbols.
class Module {
 public:
  explicit Module(FunctionDispatcher* dispatcher) : dispatcher_(dispatcher) {}
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  virtual ~Module() = default;

  virtual const std::string& name() const = 0;
  virtual bool is_executable() const = 0;
  virtual bool containsAddress(uint32_t address) const = 0;

  virtual uint32_t base_address() const = 0;
  virtual uint32_t image_size() const = 0;
  virtual uint32_t entry_point() const = 0;
  // Where the executable code of the code section ends for scanning; 0 when unknown.
  virtual uint32_t code_scan_limit() const = 0;
  virtual uint32_t default_stack_size() const = 0;
  // The exception directory (PDATA): 8-byte function records.
  virtual uint32_t pdata_size() const = 0;
  virtual uint32_t pdata_address() const = 0;

  virtual std::span<const BinarySection> binary_sections() const { return sections_; }
  virtual const BinarySection* FindSectionByName(std::string_view name) const;
  virtual const BinarySection* FindSectionByAddress(uint32_t address) const;
  virtual std::span<const BinarySymbol> binary_symbols() const { return symbols_; }
  virtual const BinarySymbol* FindSymbolByName(std::string_view name) const;
  virtual const BinarySymbol* FindSymbolByAddress(uint32_t address) const;
  virtual const BinarySymbol* FindSymbolContainingAddress(uint32_t address) const;

  FunctionDispatcher* dispatcher() const { return dispatcher_; }

 protected:
  FunctionDispatcher* dispatcher_;
  std::vector<BinarySection> sections_;
  std::vector<BinarySymbol> symbols_;
};

}  // namespace zav::runtime
