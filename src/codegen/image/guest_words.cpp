/*
 * Checks guest reads against the section that holds the first byte, then loads words in big-endian
 * order.
 */
#include "codegen/image/guest_words.h"

#include "zav/byte_order.h"

namespace zav::codegen {

const uint8_t* ViewBytes(const BinaryView& view, uint32_t address, uint32_t length) {
  const BinaryView::Section* section = view.findSection(address);
  if (section == nullptr) return nullptr;
  const uint64_t offset = address - section->address;
  // The 64-bit sum cannot wrap. In a section of 0x1000 bytes, four bytes at offset 0xFFE give
  // 0x1002 and fail.
  if (offset + length > section->size) return nullptr;
  return section->data + offset;
}

std::optional<uint32_t> ViewWord(const BinaryView& view, uint32_t address) {
  const uint8_t* bytes = ViewBytes(view, address, 4);
  if (bytes == nullptr) return std::nullopt;
  return LoadWord(bytes);
}

uint32_t LoadWord(const uint8_t* bytes) { return LoadBigEndian<uint32_t>(bytes); }

}  // namespace zav::codegen
