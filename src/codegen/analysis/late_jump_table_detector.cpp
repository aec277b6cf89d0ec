// The late jump-table detector of function emission: raw words of the view,
// with added base and offset registers, reused and swapped registers, and a
// bound taken from the branch around the table.

#include <optional>
#include <utility>
#include <vector>

#include "codegen/image/binary_view.h"
#include "codegen/config/codegen_flags.h"
#include "codegen/analysis/function_scanner.h"
#include "codegen/image/guest_words.h"
#include "codegen/analysis/hoisted_table_address.h"
#include "codegen/isa/instruction_fields.h"
#include "codegen/analysis/jump_table_index.h"
#include "codegen/log_categories.h"
#include "zav/byte_order.h"

namespace zav::codegen {
namespace {

using fields::Ra;
using fields::Rb;
using fields::Rt;

// Recovers the targets of a switch jump by walking backward from its bctr. LatePatternScan takes
// one instruction at a time and fills a Pattern shared with detect_jump_table. Because the walk
// runs against execution order, it must meet the mtctr first, then an add if there is one, then
// the load of the entry, and after the load the lis and addi/ori halves of the table address.
// detect_jump_table joins the halves, scanForBounds walks back again for the number of entries,
// and readJumpTableEntries decodes them. Fewer than two usable targets means no jump table.
constexpr uint32_t kBoundScanWords = 64;

// One half of an address and whether it has been seen.
struct Half {
  // Once set, a half is not overwritten: the first one met going backward is the last one executed
  // before the use, so it holds the live value.
  bool seen = false;
  uint16_t value = 0;
  // addi adds a signed immediate and ori an unsigned one. With lis 0x8201, a low half of 0x8000
  // gives 0x82008000 through addi but 0x82018000 through ori.
  bool from_addi = false;
};

// State of the backward match. The register numbers are what to look for next: when an instruction
// that wrote a register is matched, the field moves on to the register that supplied the value.
struct Pattern {
  uint8_t mtctr = 0, table = 0, index = 0, base = 0, offset = 0;
  JumpTableKind kind = JumpTableKind::kAbsolute;
  // Left shift of a byte entry before the base is added; read only for kComputed.
  uint32_t shift = 0;
  bool found_mtctr = false, found_add = false, found_load = false, found_scale = false;
  // lwz rT,0(rA) of the entry seen, `mtctr` now names rA; with `found_add`
  // the entry is added to a base that must be the table itself.
  bool address_load = false, entry_on_base = false;
  Half table_hi, table_lo, base_hi, base_lo;
  uint32_t load_address = 0;
  std::vector<DecodedInstruction> passed;  // from the bctr backwards

  // Tested only after no matcher took an instruction, so the scan ends at the first unrelated
  // instruction after the last half. Base halves count only while found_add is set.
  bool complete() const {
    return found_load && table_hi.seen && table_lo.seen &&
           (!found_add || (base_hi.seen && base_lo.seen));
  }
};

bool IsLowHalf(const DecodedInstruction& i) { return i.id == insn::kAddi || i.id == insn::kOri; }

uint32_t Combine(const Half& high, const Half& low) {
  return fields::CombineHalves(uint32_t{high.value} << 16, low.value, low.from_addi);
}

// The function boundary the backward scan stops at, as its log text.
const char* BoundaryName(const DecodedInstruction& i) {
  if (i.word == 0) return "Hit zero padding - function boundary";
  if (i.isBlr()) return "Hit blr - function boundary";
  // The mask keeps both register fields, and 0x00210000 holds 1 in each, so only stwu r1,d(r1)
  // matches. A stwu through another register does not end the scan.
  if (i.id == insn::kStwu && (i.word & 0x03FF0000) == 0x00210000) {
    return "Hit stwu r1 (stack frame) - function prologue";
  }
  if (i.id == insn::kMflr) return "Hit mflr - function prologue";
  // Execution does not fall through an unconditional branch, so the code above it does not lead
  // straight into the table jump.
  if (i.id == insn::kB || i.id == insn::kBa) return "Hit unconditional branch (b) - function boundary";
  if (i.id == insn::kBcctr || i.id == insn::kBcctrl) return "Hit bctr/bctrl - function boundary";
  return nullptr;
}

class LatePatternScan {
 public:
  explicit LatePatternScan(Pattern& p) : p_(p) {}

  // False when the instruction ends the scan.
  bool visit(const DecodedInstruction& i) {
    if (const char* boundary = BoundaryName(i)) {
      CG_LOG_TRACE("  [0x{:08X}] {}", i.address, boundary);
      // Two switches can share one lis placed before both. An earlier bctr is therefore passed
      // while the high half is missing; once that half is known, or before the load is found, it
      // ends the scan. A bctrl ends it in either case.
      if (i.id == insn::kBcctr && p_.found_load && !p_.table_hi.seen) {
        CG_LOG_TRACE("  [0x{:08X}] Continuing past bctr to find shared lis", i.address);
        return true;
      }
      return false;
    }
    if (!p_.found_mtctr) {
      if (i.id == insn::kMtctr) {
        p_.mtctr = Rt(i.word);
        p_.found_mtctr = true;
        CG_LOG_TRACE("  [0x{:08X}] Found mtctr r{}", i.address, p_.mtctr);
      }
      return true;
    }
    // Only tableHalf and baseHalf accept the same opcodes. tableHalf goes first because it alone
    // sorts out a table and a base that share one register.
    if (load(i) || scale(i) || tableHalf(i) || baseHalf(i)) return true;
    if (p_.complete()) {
      CG_LOG_TRACE("  Pattern complete at 0x{:08X}", i.address);
      return false;
    }
    return true;
  }

 private:
  bool load(const DecodedInstruction& i) {
    const uint32_t w = i.word;
    // Without an add the loaded word goes straight to mtctr; with one it must land in the offset
    // register. For lwz r0,0(r11) followed by mtctr r0, `mtctr` changes from 0 to 11, and the add
    // that wrote r11 is looked for next.
    if (!p_.found_load && !p_.address_load && i.id == insn::kLwz && fields::Immediate(w) == 0 &&
        Rt(w) == (p_.found_add ? p_.offset : p_.mtctr)) {
      p_.address_load = true;
      p_.entry_on_base = p_.found_add;
      p_.mtctr = Ra(w);
      CG_LOG_TRACE("  [0x{:08X}] Found lwz r{}, 0(r{}) (entry through a summed address)", i.address, Rt(w),
                   Ra(w));
      return true;
    }
    // Must precede the general add case below, which tests the same destination and would take
    // this address sum for a base plus an offset.
    if (p_.address_load && !p_.found_load && i.id == insn::kAdd && Rt(w) == p_.mtctr) {
      p_.kind = p_.entry_on_base ? JumpTableKind::kRelative : JumpTableKind::kAbsolute;
      takeLoad(i);
      CG_LOG_TRACE("  [0x{:08X}] Found add r{}, r{}, r{} (address sum, tentative table=r{}, index=r{})", i.address,
                   Rt(w), Ra(w), Rb(w), p_.table, p_.index);
      return true;
    }
    // The add's operand order does not tell which register is the base, so this assignment is
    // tentative; baseHalf swaps the two if a constant turns out to be loaded into the offset.
    if (!p_.found_add && !p_.found_load) {
      if (i.id == insn::kAdd && Rt(w) == p_.mtctr) {
        p_.base = Ra(w);
        p_.offset = Rb(w);
        p_.found_add = true;
        CG_LOG_TRACE("  [0x{:08X}] Found add r{}, r{}, r{}", i.address, Rt(w), Ra(w), Rb(w));
        return true;
      }
      if (i.id == insn::kLwzx && Rt(w) == p_.mtctr) {
        p_.kind = JumpTableKind::kAbsolute;
        takeLoad(i);
        CG_LOG_TRACE("  [0x{:08X}] Found lwzx r{}, r{}, r{} (tentative table=r{}, index=r{})", i.address,
                     Rt(w), Ra(w), Rb(w), p_.table, p_.index);
        return true;
      }
    }
    if (p_.found_add && !p_.found_load && i.id == insn::kLwzx && addedTo(Rt(w), Ra(w))) {
      // The entry added to the register it was loaded through: an offset
      // from the table, and no base of its own.
      p_.kind = JumpTableKind::kRelative;
      // Cleared so that neither complete() nor detect_jump_table asks for base halves that do not
      // exist. Example: lwzx r0,r11,r10 then add r0,r0,r11 has r11 as both table and base.
      p_.found_add = false;
      takeLoad(i);
      CG_LOG_TRACE("  [0x{:08X}] Found lwzx r{}, r{}, r{} (table-relative, table=r{}, index=r{})", i.address,
                   Rt(w), Ra(w), Rb(w), p_.table, p_.index);
      return true;
    }
    if (p_.found_add && !p_.found_load && Rt(w) == p_.offset) {
      if (i.id == insn::kLhzx) {
        p_.kind = JumpTableKind::kHalfword;
        takeLoad(i);
        CG_LOG_TRACE("  [0x{:08X}] Found lhzx r{}, r{}, r{}", i.address, Rt(w), Ra(w), Rb(w));
        return true;
      }
      if (i.id == insn::kLbzx) {
        // A shift between the load and the add was met earlier in the backward walk and has
        // already chosen kComputed, which has to stay.
        if (!p_.found_scale) p_.kind = JumpTableKind::kByte;
        takeLoad(i);
        CG_LOG_TRACE("  [0x{:08X}] Found lbzx r{}, r{}, r{}", i.address, Rt(w), Ra(w), Rb(w));
        return true;
      }
    }
    return false;
  }

  // Accepts both operand orders, since add is commutative.
  bool addedTo(uint8_t a, uint8_t b) const {
    return (p_.base == a && p_.offset == b) || (p_.base == b && p_.offset == a);
  }

  // Table and index are assigned by operand position only. tableHalf swaps them if the constant
  // goes into the other register.
  void takeLoad(const DecodedInstruction& i) {
    p_.table = Ra(i.word);
    p_.index = Rb(i.word);
    p_.found_load = true;
    p_.load_address = i.address;
  }

  bool scale(const DecodedInstruction& i) {
    const uint32_t w = i.word;
    if (i.id != insn::kRlwinm || p_.found_scale) return false;
    // rlwinm has its destination in the rA field and its source in the rT field. For rlwinm
    // r0,r11,2 the index moves from the scaled r0 to the unscaled r11, the register in which
    // scanForBounds then looks for a compare or mask.
    if (p_.found_load && Ra(w) == p_.index) {
      p_.index = Rt(w);
      p_.found_scale = true;
      CG_LOG_TRACE("  [0x{:08X}] Found rlwinm (index scale) r{}, r{}, {}", i.address, Ra(w), Rt(w),
                   fields::Sh(w));
      return true;
    }
    // Here the shifted value is the entry itself, between its load and the add. The offset moves
    // to the shift's source, which the byte load must then have as its destination.
    if (p_.found_add && Ra(w) == p_.offset && p_.kind != JumpTableKind::kHalfword) {
      p_.shift = fields::Sh(w);
      p_.kind = JumpTableKind::kComputed;
      p_.found_scale = true;
      p_.offset = Rt(w);
      CG_LOG_TRACE("  [0x{:08X}] Found rlwinm (shift) r{}, r{}, {} -> COMPUTED type", i.address, Ra(w),
                   Rt(w), fields::Sh(w));
      return true;
    }
    return false;
  }

  static void set(Half& half, const DecodedInstruction& i) {
    half = {true, fields::Immediate(i.word), i.id == insn::kAddi};
  }

  // The table's lis and addi/ori, after the load. With an added base held
  // in the table's register the first pair seen belongs to the base.
  bool tableHalf(const DecodedInstruction& i) {
    // Before the load is known, table and index name no registers yet, so constants met earlier
    // can only go to baseHalf.
    if (!p_.found_load || (i.id != insn::kLis && !IsLowHalf(i))) return false;
    const bool high = i.id == insn::kLis;
    Half& table = high ? p_.table_hi : p_.table_lo;
    Half& base = high ? p_.base_hi : p_.base_lo;
    const uint8_t rt = Rt(i.word);
    const uint16_t imm = fields::Immediate(i.word);
    const char* name = high ? "lis" : "addi";
    if (rt == p_.table) {
      if (!(p_.found_add && p_.table == p_.base)) {
        if (table.seen) return false;
        set(table, i);
        if (high) {
          CG_LOG_TRACE("  [0x{:08X}] Found lis r{}, 0x{:04X}", i.address, rt, imm);
        } else {
          CG_LOG_TRACE("  [0x{:08X}] Found addi r{}, r{}, 0x{:04X}", i.address, rt, Ra(i.word), imm);
        }
        return true;
      }
      // The base pair may already have been taken by baseHalf, when it sits between the load and
      // the add; then this constant belongs to the table. Otherwise the one nearer the jump is the
      // base. High and low halves are judged separately, so their order does not matter.
      if (!base.seen) {
        set(base, i);
        CG_LOG_TRACE("  [0x{:08X}] Found base {} r{}, 0x{:04X} (register reuse)", i.address, name, rt, imm);
        return true;
      }
      if (table.seen) return false;
      set(table, i);
      CG_LOG_TRACE("  [0x{:08X}] Found table {} r{}, 0x{:04X} (register reuse)", i.address, name, rt, imm);
      return true;
    }
    // A constant in the index register shows that the load named its operands the other way round.
    // For lwzx r0,r10,r11 with lis r11, the table becomes r11 and the index r10; the matching addi
    // then takes the plain path above.
    if (rt == p_.index && !table.seen) {
      std::swap(p_.table, p_.index);
      set(table, i);
      CG_LOG_TRACE("  [0x{:08X}] Found {} for index_reg r{}, swapping table/index", i.address, name, rt);
      return true;
    }
    return false;
  }

  bool baseHalf(const DecodedInstruction& i) {
    // Unlike the table halves, these also count before the load is met, because the base is often
    // built between the load and the add.
    if (!p_.found_add || (i.id != insn::kLis && !IsLowHalf(i))) return false;
    const bool high = i.id == insn::kLis;
    Half& half = high ? p_.base_hi : p_.base_lo;
    if (half.seen) return false;
    const uint8_t rt = Rt(i.word);
    const char* name = high ? "lis" : "addi";
    // The swap also corrects which register load() expects the entry in, so it has to happen as
    // soon as the constant is seen.
    if (rt == p_.offset) {
      std::swap(p_.base, p_.offset);
      CG_LOG_TRACE("  [0x{:08X}] Found {} for offset_reg r{}, swapping base/offset", i.address, name, rt);
    } else if (rt != p_.base) {
      return false;
    }
    set(half, i);
    CG_LOG_TRACE("  [0x{:08X}] Found base {} r{}, 0x{:04X}", i.address, name, rt, fields::Immediate(i.word));
    return true;
  }

  Pattern& p_;
};

// When nothing is found, count stays 0 and the entries are read until one fails its checks.
struct Bound {
  bool found = false;
  uint32_t count = 0;  // 0: no limit
  uint32_t default_target = 0;
  uint8_t reg = 0;
};

// The bound from the compare before the table jump, or from a mask.
Bound scanForBounds(const BinaryView& view, uint32_t bctr, uint8_t index) {
  Bound bound;
  std::optional<uint32_t> compare_field;
  uint64_t address = bctr;
  for (uint32_t n = 0; n < kBoundScanWords && address >= 8; ++n) {
    address -= 4;
    const auto a = static_cast<uint32_t>(address);
    const std::optional<uint32_t> word = ViewWord(view, a);
    if (!word || *word == 0) break;
    const DecodedInstruction i = DecodeInstruction(a, *word);
    const uint32_t w = i.word;
    // The low two bits of the branch's condition number select the bit inside a field, and 1 is
    // greater-than. For bgt cr6 the number is 25, binary 11001: bit 1 of field 6. Only the branch
    // nearest the jump sets the field.
    if (!compare_field && i.id >= insn::kBc && i.id <= insn::kBclrl && (w & 0x00030000) == 0x00010000) {
      compare_field = (w >> 18) & 7;
      if (i.branchTarget) bound.default_target = *i.branchTarget;
    }
    // Clearing the top bits limits the index without a compare: a mask beginning at bit 29 keeps
    // three bits, so 8 entries. Counts outside 2 to 256 are ignored and the walk goes on.
    if (fields::IsClrlwi(i) && Ra(w) == index) {
      const uint32_t count = uint32_t{1} << (32 - fields::Mb(w));
      CG_LOG_TRACE("  [0x{:08X}] Found clrlwi/rlwinm r{}, ..., {} -> {} entries (implicit mask)", a, Ra(w),
                   fields::Mb(w), count);
      if (count >= 2 && count <= 256) {
        bound = {true, count, bound.default_target, Ra(w)};
        break;
      }
    }
    if (i.id != insn::kCmpi && i.id != insn::kCmpli) continue;
    const uint16_t immediate = fields::Immediate(w);
    if (immediate <= 1) {
      CG_LOG_TRACE("  [0x{:08X}] Skipping cmpli r{}, {} (immediate too small for switch bounds)", a, Ra(w),
                   immediate);
      continue;
    }
    const bool on_index = Ra(w) == index;
    // A compare on the index settles the bound. One on another register counts only if it writes
    // the field the branch tests, and the walk continues, so a match farther back replaces it. The
    // immediate is the highest valid index: 7 means 8 entries.
    if (on_index || (compare_field && ((w >> 23) & 7) == *compare_field)) {
      bound = {true, uint32_t{immediate} + 1, bound.default_target, Ra(w)};
      if (on_index) break;
    }
  }
  CG_LOG_TRACE("  Bounds check: found={}, count={}, default=0x{:08X}, index_reg=r{}", bound.found, bound.count,
               bound.default_target, bound.reg);
  return bound;
}

// The targets, read until an entry fails its checks or the bound is reached.
std::vector<uint32_t> readJumpTableEntries(const BinaryView& view, const Pattern& p, uint32_t table,
                                           uint32_t base, uint32_t count) {
  const uint32_t size = kJumpTableEntrySize[static_cast<size_t>(p.kind)];
  std::vector<uint32_t> targets;
  // The 64-bit counter lets an unlimited read run up to the end of the 32-bit address space
  // without wrapping.
  for (uint64_t i = 0; count == 0 || i < count; ++i) {
    const uint64_t at = uint64_t{table} + i * size;
    if (at + size > (uint64_t{1} << 32)) break;
    const uint8_t* bytes = ViewBytes(view, static_cast<uint32_t>(at), size);
    if (bytes == nullptr) break;
    uint32_t target = 0;
    // With base 0x82001000 and shift 2, a computed byte 0x05 gives 0x82001014. Relative entries
    // wrap modulo 2^32, so 0xFFFFFFF0 with a table at 0x82001000 gives 0x82000FF0, a target below
    // the table.
    switch (p.kind) {
      case JumpTableKind::kAbsolute:
        target = LoadWord(bytes);
        break;
      case JumpTableKind::kComputed:
        target = (uint32_t{bytes[0]} << p.shift) + base;
        break;
      case JumpTableKind::kByte:
        target = uint32_t{bytes[0]} + base;
        break;
      case JumpTableKind::kHalfword:
        target = uint32_t{LoadBigEndian<uint16_t>(bytes)} + base;
        break;
      case JumpTableKind::kRelative:
        target = LoadWord(bytes) + table;
        break;
    }
    // PowerPC instructions are word aligned, so a misaligned value marks the end of the table.
    if (target % 4 != 0) break;
    if (p.kind == JumpTableKind::kAbsolute && target == 0) break;
    if (!view.isExecutable(target)) {
      if (!AddsCodeBase(p.kind)) break;
      continue;
    }
    // Duplicates are kept, since several cases can share one target.
    targets.push_back(target);
  }
  return targets;
}

}  // namespace

std::optional<JumpTable> FunctionScanner::detect_jump_table(uint32_t bctr, const AddressRange& function) const {
  CG_LOG_TRACE("detect_jump_table: scanning backward from bctr at 0x{:08X}", bctr);
  Pattern p;
  LatePatternScan scan(p);
  uint64_t address = bctr;
  for (uint32_t n = 0; n < flag_backward_scan_limit() && address >= 8; ++n) {
    address -= 4;
    const std::optional<uint32_t> word = ViewWord(*view_, static_cast<uint32_t>(address));
    if (!word) break;
    // Stored before the visit, so the list also holds the instruction that ends the scan.
    // IndexRegisterAtBctr later reads this list.
    p.passed.push_back(DecodeInstruction(static_cast<uint32_t>(address), *word));
    if (!scan.visit(p.passed.back())) break;
  }
  std::optional<uint32_t> hoisted;
  // A table address set up outside the scanned stretch leaves both halves unseen; a single seen
  // half rules this lookup out.
  if (p.found_mtctr && p.found_load && !p.address_load && !p.table_hi.seen && !p.table_lo.seen) {
    hoisted = HoistedTableAddress(function, p.table,
                                  [this](uint32_t address) { return ViewWord(*view_, address); });
  }
  if (hoisted) {
    CG_LOG_TRACE("  Table address: 0x{:08X} (set up once in the function in r{})", *hoisted, p.table);
  } else if (!p.found_mtctr || !p.found_load || !p.table_hi.seen || !p.table_lo.seen) {
    CG_LOG_TRACE("  Pattern incomplete: mtctr={}, load={}, table_lis={}, table_addi={}", p.found_mtctr,
                 p.found_load, p.table_hi.seen, p.table_lo.seen);
    // A load with a lis looks like a switch that could not be finished and is logged as an error;
    // an indexed load without one is only traced.
    if (p.found_load && (p.table_hi.seen || p.base_hi.seen)) {
      CG_LOG_ERROR("Jump table detection failed at bctr 0x{:08X}: mtctr={}, load={}, table_lis={}, "
                   "table_addi={}, table_reg=r{}, base_lis={}, base_addi={}",
                   bctr, p.found_mtctr, p.found_load, p.table_hi.seen, p.table_lo.seen, p.table,
                   p.base_hi.seen, p.base_lo.seen);
    } else if (p.found_load) {
      CG_LOG_TRACE("bctr 0x{:08X}: indexed load without lis - treating as vtable/indirect call", bctr);
    }
    return std::nullopt;
  }
  // Applies to a hoisted table as well: its address says nothing about the base added to the
  // entries.
  if (p.found_add && !(p.base_hi.seen && p.base_lo.seen)) {
    CG_LOG_TRACE("  Offset-based pattern incomplete: base_lis={}, base_addi={}", p.base_hi.seen,
                 p.base_lo.seen);
    return std::nullopt;
  }
  const uint32_t table = hoisted ? *hoisted : Combine(p.table_hi, p.table_lo);
  // Without an add both halves are unset, and the kinds then possible, kAbsolute and kRelative, do
  // not read the base.
  const uint32_t base = Combine(p.base_hi, p.base_lo);
  if (!hoisted) {
    CG_LOG_TRACE("  Table address: 0x{:08X} (high=0x{:08X}, low=0x{:04X})", table,
                 uint32_t{p.table_hi.value} << 16, p.table_lo.value);
  }
  if (view_->translate(table) == nullptr) {
    CG_LOG_TRACE("  Invalid table address 0x{:08X} - not in mapped memory", table);
    return std::nullopt;
  }
  // The scan chose kRelative on the assumption that the added register holds the table address;
  // this is where both addresses are known and can be compared.
  if (p.entry_on_base && base != table) {
    CG_LOG_TRACE("  Entry added to 0x{:08X}, not to the table - no table of offsets", base);
    return std::nullopt;
  }
  const IndexAtBctr index = IndexRegisterAtBctr(p.passed, p.load_address, p.index);
  if (!index.holds_index) {
    CG_LOG_TRACE("  [0x{:08X}] Index register r{} changed - switching on the target", index.changed_at, p.index);
  }
  const Bound bound = scanForBounds(*view_, bctr, p.index);
  std::vector<uint32_t> targets = readJumpTableEntries(*view_, p, table, base, bound.count);
  if (targets.size() < 2) {
    CG_LOG_TRACE("  Insufficient entries: {} (need at least 2)", targets.size());
    return std::nullopt;
  }
  return JumpTable{bctr, table, p.index, std::move(targets), !index.holds_index};
}

}  // namespace zav::codegen
