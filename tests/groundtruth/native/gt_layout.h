#pragma once

#include <cstdint>

// Guest address layout shared by the qemu programs and the native programs
// of the ground-truth harness.
namespace gt {

// Guest code: the harness driver, then the snippets of the cases.
inline constexpr uint32_t kDriverBase = 0x81000000;
inline constexpr uint32_t kCodeBase = 0x82000000;
inline constexpr uint32_t kCodeSize = 0x100000;

// Memory that cases may name: a low window that D-form accesses with RA = 0
// reach, and the data window, whose top holds the default stack.
inline constexpr uint32_t kLowWindowBase = 0x0;
inline constexpr uint32_t kLowWindowSize = 0x7000;
inline constexpr uint32_t kDataWindowBase = 0x40000000;
inline constexpr uint32_t kDataWindowSize = 0x100000;
inline constexpr uint32_t kDefaultStack = kDataWindowBase + kDataWindowSize - 0x100;

// A big-endian word in the low window that counts the traps taken during a
// run: the qemu program's trap handler and the native ppc_trap add 1 to it.
// Cases that take traps watch it.
inline constexpr uint32_t kTrapCountAddress = kLowWindowBase + kLowWindowSize - 4;

// Used by the qemu driver only: a spill area reachable without a base
// register, and the input and output tables.
inline constexpr uint32_t kScratchBase = 0x7000;
inline constexpr uint32_t kTableBase = 0x30000000;

}  // namespace gt
