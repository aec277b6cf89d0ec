#include "codegen/analysis/gpr_writes.h"

#include <algorithm>
#include <array>
#include <utility>

#include "codegen/isa/instruction_fields.h"

namespace zav::codegen {
namespace {

// Which fields of the word name a written register.
enum class Writes : uint8_t {
  kNone,
  kRt,
  kRa,
  kRtRa,      // loads with update
  kAll,       // unknown or reserved
  kFromRt,    // lmw: RT up to r31
  kExtended,  // primary opcode 31: by the extended opcode
  kLd,        // ld, ldu, lwa: RT, and RA for ldu
  kStd,       // std, stdu: RA for stdu
};

using enum Writes;

constexpr std::array<Writes, 64> kByPrimary = {
    kAll,  kAll,  kNone, kNone, kNone, kNone, kNone, kRt,                // 0-7: tdi twi vector mulli
    kRt,   kAll,  kNone, kNone, kRt,   kRt,   kRt,   kRt,                // 8-15: subfic cmpli cmpi addic addi addis
    kNone, kNone, kNone, kNone, kRa,   kRa,   kAll,  kRa,                // 16-23: bc sc b xl rlwimi rlwinm rlwnm
    kRa,   kRa,   kRa,   kRa,   kRa,   kRa,   kRa,   kExtended,          // 24-31: ori...andis. rld*
    kRt,   kRtRa, kRt,   kRtRa, kNone, kRa,   kNone, kRa,                // 32-39: lwz lwzu lbz lbzu stw stwu stb stbu
    kRt,   kRtRa, kRt,   kRtRa, kNone, kRa,   kFromRt, kNone,            // 40-47: lhz lhzu lha lhau sth sthu lmw stmw
    kNone, kRa,   kNone, kRa,   kNone, kRa,   kNone, kRa,                // 48-55: floating-point loads and stores
    kAll,  kAll,  kLd,   kNone, kAll,  kAll,  kStd,  kNone,              // 56-63: ld std floating-point
};

// Extended opcodes of primary 31 (bits 1-10) in ascending order.
constexpr std::pair<uint16_t, Writes> kExtendedOpcodes[] = {
    {0, kNone},    {4, kNone},    {6, kNone},    {7, kNone},    {19, kRt},     {20, kRt},     {21, kRt},
    {23, kRt},     {24, kRa},     {26, kRa},     {27, kRa},     {28, kRa},     {32, kNone},   {38, kNone},
    {39, kNone},   {53, kRtRa},   {54, kNone},   {55, kRtRa},   {58, kRa},     {60, kRa},     {68, kNone},
    {71, kNone},   {83, kRt},     {84, kRt},     {86, kNone},   {87, kRt},     {103, kNone},  {119, kRtRa},
    {124, kRa},    {135, kNone},  {144, kNone},  {146, kNone},  {149, kNone},  {150, kNone},  {151, kNone},
    {167, kNone},  {178, kNone},  {181, kRa},    {183, kRa},    {199, kNone},  {214, kNone},  {215, kNone},
    {231, kNone},  {246, kNone},  {247, kRa},    {278, kNone},  {279, kRt},    {284, kRa},    {311, kRtRa},
    {316, kRa},    {339, kRt},    {341, kRt},    {343, kRt},    {359, kNone},  {371, kRt},    {373, kRtRa},
    {375, kRtRa},  {407, kNone},  {412, kRa},    {439, kRa},    {444, kRa},    {467, kNone},  {470, kNone},
    {476, kRa},    {487, kNone},  {519, kNone},  {532, kRt},    {534, kRt},    {535, kNone},  {536, kRa},
    {539, kRa},    {551, kNone},  {567, kRa},    {598, kNone},  {599, kNone},  {631, kRa},    {647, kNone},
    {660, kNone},  {662, kNone},  {663, kNone},  {679, kNone},  {695, kRa},    {727, kNone},  {759, kRa},
    {775, kNone},  {790, kRt},    {792, kRa},    {794, kRa},    {807, kNone},  {824, kRa},    {826, kRa},
    {827, kRa},    {854, kNone},  {903, kNone},  {918, kNone},  {922, kRa},    {935, kNone},  {954, kRa},
    {982, kNone},  {983, kNone},  {986, kRa},    {1014, kNone},
};

// The arithmetic forms of primary 31 (bits 1-9; bit 10 is the overflow
// enable), all writing RT.
constexpr uint16_t kArithmeticOpcodes[] = {8,   9,   10,  11,  40,  73,  75,  104, 136, 138, 200,
                                           202, 232, 233, 234, 235, 266, 457, 459, 489, 491};

Writes ExtendedWrites(uint32_t word) {
  const auto xo = static_cast<uint16_t>((word >> 1) & 0x3FF);
  const auto* row = std::lower_bound(std::begin(kExtendedOpcodes), std::end(kExtendedOpcodes), xo,
                                     [](const auto& entry, uint16_t key) { return entry.first < key; });
  if (row != std::end(kExtendedOpcodes) && row->first == xo) return row->second;
  const uint16_t arithmetic = xo & 0x1FF;
  return std::binary_search(std::begin(kArithmeticOpcodes), std::end(kArithmeticOpcodes), arithmetic) ? kRt : kAll;
}

uint32_t Bit(uint8_t reg) { return uint32_t{1} << reg; }

}  // namespace

uint32_t GprWriteMask(uint32_t word) {
  Writes writes = kByPrimary[word >> 26];
  if (writes == kExtended) writes = ExtendedWrites(word);
  const uint8_t rt = fields::Rt(word);
  const uint8_t ra = fields::Ra(word);
  const bool update = (word & 3) == 1;
  switch (writes) {
    case kNone:
      return 0;
    case kRt:
      return Bit(rt);
    case kRa:
      return Bit(ra);
    case kRtRa:
      return Bit(rt) | Bit(ra);
    case kFromRt:
      return ~(Bit(rt) - 1);
    case kLd:
      return Bit(rt) | (update ? Bit(ra) : 0);
    case kStd:
      return update ? Bit(ra) : 0;
    case kAll:
    case kExtended:
      break;
  }
  return UINT32_MAX;
}

}  // namespace zav::codegen
