#pragma once

#include <cstdint>
#include <optional>

#include "codegen/image/binary_view.h"

// Bounded reads of guest data through the image view: a read succeeds only
// when every byte lies in one kept section.
namespace zav::codegen {

// The bytes [address, address + length) when one section holds all of them.
const uint8_t* ViewBytes(const BinaryView& view, uint32_t address, uint32_t length);
// The big-endian word at the address.
std::optional<uint32_t> ViewWord(const BinaryView& view, uint32_t address);
// The big-endian word at `bytes`.
uint32_t LoadWord(const uint8_t* bytes);

}  // namespace zav::codegen
