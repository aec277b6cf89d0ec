#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zav/error.h"

namespace e2e {

// Guest memory that a call starts with; every block is also compared after
// the call.
struct Block {
  uint32_t address = 0;
  std::vector<uint8_t> bytes;
};

// One call of a corpus function, with its arguments where the 32-bit
// PowerPC calling convention puts them.
struct Call {
  std::string function;
  std::string text;    // the row as written, for messages
  std::string source;  // "file:line"
  std::array<uint32_t, 8> gpr{};  // r3 to r10
  std::array<uint64_t, 8> fpr{};  // f1 to f8, bit patterns
  std::vector<Block> blocks;
};

// Calls of a function that are not run at some optimisation levels, because
// the toolkit's stated behaviour differs from the guest CPU there.
struct Difference {
  std::vector<std::string> levels;  // "O0", "O1", "O2", "O3", "Os"
  std::string function;
  std::string reason;
  std::string source;
};

struct CallTable {
  std::vector<Call> calls;
  std::vector<Difference> differences;
};

// Reads the rows of a corpus source. A row is a line comment that starts
// with "//@" and names a function and its arguments:
//
//   //@ NAME ARG...
//
// ARG, in the order of the parameters:
//   INT        (decimal or 0x hex, may be negative) the next GPR
//   ll:INT     a 64-bit value in the next GPR pair that starts at an odd
//              register (r3:r4, r5:r6, r7:r8, r9:r10), high word first
//   d:REAL     a double in the next FPR; f:REAL a float, held as a double
//   w:V,V..    a block of big-endian words (h: halfwords, b: bytes,
//              q: doublewords, fd: doubles, ff: floats), placed in the data
//              window; its address goes to the next GPR
//   s:TEXT     a block holding TEXT and a terminating zero byte
//   z:N        a block of N zero bytes
//
// A difference row records calls left out, with the reason:
//
//   //@differs LEVEL[,LEVEL..] NAME: REASON
//
// LEVEL is an optimisation level (O0, O1, O2, O3, Os); it holds for that level's
// builds with either form of switch table.
zav::Expected<CallTable> ParseCallTable(std::string_view text, std::string_view file);

}  // namespace e2e
