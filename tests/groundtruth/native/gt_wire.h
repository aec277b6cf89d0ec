#pragma once

#include <cstdint>
#include <vector>

// The byte layout in which both sides of the harness receive inputs and
// report results. Every number is big-endian, as the guest stores it.
//
// State block (kStateSize bytes): 32 GPRs, 32 FPRs (8 bytes each), 32 vector
// registers (16 bytes each, guest byte 0 first), CR (4 bytes, 4 of padding),
// XER, CTR, LR, FPSCR (8 bytes each; FPSCR as mffs leaves it in an FPR, in the
// low word), padding.
//
// Patch list: entries {u32 address, u32 length, length bytes, padding to a
// multiple of 4}, ended by an entry of length 0.
// Watch list: entries {u32 address, u32 length}, ended by an entry of length 0.
//
// Native input file: u32 run count, then per run: u32 function index, the
// state block, u32 size of the patch list, the patch list, the watch list.
// Output of both sides, per run: u32 run index, the state block, the watched
// bytes in watch-list order, padded to a multiple of 4.
namespace gt::wire {

inline constexpr uint32_t kGprOffset = 0;
inline constexpr uint32_t kFprOffset = 256;
inline constexpr uint32_t kVrOffset = 512;
inline constexpr uint32_t kCrOffset = 1024;
inline constexpr uint32_t kXerOffset = 1032;
inline constexpr uint32_t kCtrOffset = 1040;
inline constexpr uint32_t kLrOffset = 1048;
inline constexpr uint32_t kFpscrOffset = 1056;
inline constexpr uint32_t kStateSize = 1072;

constexpr uint32_t PadTo4(uint32_t n) { return (n + 3) & ~3u; }

inline uint32_t GetBe32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline uint64_t GetBe64(const uint8_t* p) { return uint64_t(GetBe32(p)) << 32 | GetBe32(p + 4); }
inline void PutBe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}
inline void PutBe64(uint8_t* p, uint64_t v) {
  PutBe32(p, uint32_t(v >> 32));
  PutBe32(p + 4, uint32_t(v));
}
inline void AppendBe32(std::vector<uint8_t>& out, uint32_t v) {
  out.resize(out.size() + 4);
  PutBe32(out.data() + out.size() - 4, v);
}

}  // namespace gt::wire
