/*
 * Copies each section of the view into a region, decodes executable ones word by word, and derives
 * runs of likely code from the result. decodeAll must run first, since the lookups read only the
 * regions it stores. Address queries find the region first, then index into its instructions or
 * bytes.
 */
#include "codegen/isa/decoded_regions.h"

#include <algorithm>

#include "codegen/image/binary_view.h"

namespace zav::codegen {
namespace {

uint32_t ReadBigEndian(const uint8_t* p) {
  // Each byte is widened before shifting, because a promoted signed int would overflow when a top
  // byte of 0x80 or more moves up 24 bits.
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

bool IsPlausible(const DecodedInstruction& instruction) {
  return instruction.memoryWord != 0 && instruction.memoryWord != 0xFFFFFFFF &&
         instruction.id != insn::kUnknown;
}

DecodedRegion DecodeSection(const BinaryView::Section& section) {
  DecodedRegion region;
  region.start = section.address;
  region.size = section.size;
  region.bytes.assign(section.data, section.data + section.size);
  if (section.executable) {
    region.instructions.reserve(section.size / 4);
    // The 64-bit offset keeps offset + 4 from wrapping for sizes near 4 GiB; one to three trailing
    // bytes get no instruction.
    for (uint64_t offset = 0; offset + 4 <= section.size; offset += 4) {
      const auto o = static_cast<uint32_t>(offset);
      region.instructions.push_back(
          DecodeInstruction(section.address + o, ReadBigEndian(region.bytes.data() + o)));
    }
  }
  return region;
}

}  // namespace

void DecodedRegions::decodeAll() {
  regions_.clear();
  ranges_.clear();
  regions_.reserve(view_->sections.size());
  for (const BinaryView::Section& section : view_->sections) {
    regions_.push_back(DecodeSection(section));
  }
  // Sorting precedes buildRanges so that runs are appended in order of region start.
  std::stable_sort(regions_.begin(), regions_.end(),
                   [](const DecodedRegion& a, const DecodedRegion& b) { return a.start < b.start; });
  for (const DecodedRegion& region : regions_) buildRanges(region);
}

// A run closes at the first of two implausible words in a row; a single
// implausible word between plausible ones stays inside the run.
void DecodedRegions::buildRanges(const DecodedRegion& region) {
  bool open = false;
  uint32_t run_start = 0;
  uint32_t implausible = 0;
  for (const DecodedInstruction& instruction : region.instructions) {
    if (IsPlausible(instruction)) {
      implausible = 0;
      if (!open) {
        open = true;
        run_start = instruction.address;
      }
      continue;
    }
    ++implausible;
    if (open && implausible >= 2) {
      // With implausible words at 0x104 and 0x108, the run closes on reaching 0x108 and ends at
      // 0x104, excluding both.
      const uint32_t end = instruction.address - 4;
      if (end > run_start) ranges_.push_back({run_start, end});
      open = false;
    }
  }
  if (!open) return;
  // A run still open extends to the region's end, including a lone implausible last word.
  const uint64_t end = RangeEnd(region.start, region.size);
  if (end > run_start) ranges_.push_back({run_start, ClampSize(end)});
}

const DecodedRegion* DecodedRegions::regionHolding(uint32_t address) const {
  for (const DecodedRegion& region : regions_) {
    if (RangeHolds(region.start, region.size, address)) return &region;
  }
  return nullptr;
}

const DecodedInstruction* DecodedRegions::instructionAt(uint32_t address) const {
  const DecodedRegion* region = regionHolding(address);
  if (region == nullptr) return nullptr;
  // Division rounds down: with start 0x1000, address 0x1006 gives index 1, the word at 0x1004.
  // Data regions have no instructions, so they yield null.
  const uint32_t index = (address - region->start) / 4;
  return index < region->instructions.size() ? &region->instructions[index] : nullptr;
}

const uint8_t* DecodedRegions::dataAt(uint32_t address, uint32_t length) const {
  const DecodedRegion* region = regionHolding(address);
  if (region == nullptr) return nullptr;
  // A 64-bit offset keeps a huge length from wrapping the sum below.
  const uint64_t offset = address - region->start;
  return offset + length <= region->bytes.size() ? region->bytes.data() + offset : nullptr;
}

uint64_t DecodedRegions::instructionCount() const {
  uint64_t count = 0;
  for (const DecodedRegion& region : regions_) count += region.instructions.size();
  return count;
}

}  // namespace zav::codegen
