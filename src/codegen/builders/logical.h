#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "codegen/builders/builder_row.h"

namespace zav::codegen {

// The 64-bit mask with bits mb through me set, numbered from 0 at the most
// significant end; when mb > me the set bits wrap around (mb to 63 and 0 to
// me).
constexpr uint64_t RotateMask(uint32_t mb, uint32_t me) {
  const uint64_t ones = ~uint64_t{0};
  return (ones >> mb) ^ (me == 63 ? 0 : ones >> (me + 1)) ^ (mb > me ? ones : 0);
}

// One condition-register bit operation: BT = [!](BA' op BB'), where BA' and
// BB' are the source bits, each negated when asked. BT, BA and BB are the
// word's fields, so the aliases (crmove, crnot, crclr, crset), whose repeated
// bits are fake operands, share the operation of their base.
void emitCrLogical(BuilderContext& c, std::string_view op, bool negate_first, bool negate_second,
                   bool negate_result);

// The logical, count, sign-extension, rotate, shift and CR-bit builders.
std::span<const BuilderRow> LogicalBuilders();

}  // namespace zav::codegen
