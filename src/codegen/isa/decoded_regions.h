#pragma once

#include <cstdint>
#include <vector>

#include "codegen/image/address_range.h"
#include "codegen/isa/analysis_decoder.h"
#include "codegen/large_pages.h"

namespace zav::codegen {

class BinaryView;

// One section of the image: a private copy of its bytes and, for an
// executable section, one decoded record per whole word in address order.
struct DecodedRegion {
  uint32_t start = 0;
  uint32_t size = 0;
  // Element i: the word at start + 4i.
  std::vector<DecodedInstruction, LargePageAllocator<DecodedInstruction>> instructions;
  std::vector<uint8_t, LargePageAllocator<uint8_t>> bytes;
};

// A run of plausible instructions, end exclusive.
using CodeRange = AddressRange;

// The decoded guest code that analysis works from, built once per executable.
// Instruction pointers handed out stay valid until the store is rebuilt or
// destroyed; function records keep them.
class DecodedRegions {
 public:
  // The view must outlive every call of decodeAll.
  explicit DecodedRegions(const BinaryView* view) : view_(view) {}

  // Rebuilds every region from the view's sections, then the ranges.
  void decodeAll();

  // The instruction of the word holding `address`, or null.
  const DecodedInstruction* instructionAt(uint32_t address) const;
  // The bytes at `address` when all `length` of them lie in one region, or null.
  const uint8_t* dataAt(uint32_t address, uint32_t length) const;
  uint64_t instructionCount() const;

  const std::vector<DecodedRegion>& regions() const { return regions_; }
  const std::vector<CodeRange>& ranges() const { return ranges_; }

 private:
  const DecodedRegion* regionHolding(uint32_t address) const;
  void buildRanges(const DecodedRegion& region);

  const BinaryView* view_;
  std::vector<DecodedRegion> regions_;  // sorted by start
  std::vector<CodeRange> ranges_;
};

}  // namespace zav::codegen
