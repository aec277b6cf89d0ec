#pragma once

#include <cstdint>
#include <string_view>

#include "zav/error.h"

namespace gt {

// Encodes one instruction of the opcode table written as "mnemonic
// op, op, ..." (registers as v5 or r4, immediates in decimal or 0x
// hexadecimal, possibly negative), for the VMX128 forms the assembler does
// not know. "vupkhsh128 vD, vB" and "vupklsh128 vD, vB" are the byte unpacks
// with VA128 96. The word is checked by decoding it back.
zav::Expected<uint32_t> EncodeInstruction(std::string_view text);

}  // namespace gt
