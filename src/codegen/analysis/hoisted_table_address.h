#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "codegen/image/address_range.h"

namespace zav::codegen {

// The word at a guest address, or none where nothing can be read.
using WordReader = std::function<std::optional<uint32_t>(uint32_t address)>;

// The table address that `reg` holds at a jump table's load when the
// function builds it once, away from the load: gcc sets it up before the
// loop that holds the switch, out of reach of a backward scan from the
// `bctr`. Found only when the words of `function` write `reg` exactly twice,
// by `lis reg,hi` and later by `addi reg,reg,lo` with no branch between them
// and no direct branch into the run after the lis, so that every path to
// the load sees the one value. A restore of the register from the stack
// frame that runs on to a `blr` (straight or through unconditional
// branches) does not count: it is the epilogue of a function that saved it. A call also counts as writing the volatile
// registers, and a word that cannot be read or decoded as writing all.
std::optional<uint32_t> HoistedTableAddress(const AddressRange& function, uint8_t reg, const WordReader& word_at);

}  // namespace zav::codegen
