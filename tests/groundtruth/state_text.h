#pragma once

#include <string_view>
#include <vector>

#include "groundtruth/gt_case.h"
#include "zav/error.h"

namespace gt {

// Applies one input item of a case row to the state or the memory blocks:
//   r0..r31=INT  ctr=INT          64-bit, decimal or 0x hexadecimal, may be negative
//   cr=INT  xer=INT  fpscr=INT    32-bit
//   cr0..cr7=INT                  one field, 0 to 15
//   f0..f31=NUMBER                a double (1.5, -0.0, inf, nan) or 0x bit pattern
//   v0..v31=HEX                   32 hex digits, guest byte 0 first; '_' ignored
//   @ADDRESS=HEX                  memory bytes at a guest address; '_' ignored
// LR cannot be given: a snippet is entered with LR holding its return address.
zav::Expected<void> ApplyInputItem(std::string_view item, GuestState& state,
                                   std::vector<MemoryBlock>& memory);

// Applies every whitespace-separated item of the text.
zav::Expected<void> ApplyInputItems(std::string_view text, GuestState& state,
                                    std::vector<MemoryBlock>& memory);

// An unsigned 32-bit number in decimal or 0x hexadecimal.
zav::Expected<uint32_t> ParseU32(std::string_view text);

// Whether name is a field that a case may leave out of the comparison:
// r0..r31, f0..f31, v0..v31, cr, cr0..cr7, xer, ctr, lr, fpscr, memory.
bool IsStateField(std::string_view name);

// Splits text at spaces and tabs, dropping empty pieces.
std::vector<std::string_view> SplitWords(std::string_view text);

}  // namespace gt
