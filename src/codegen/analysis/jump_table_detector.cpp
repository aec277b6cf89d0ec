// The analysis-time jump-table detector: a bounded backward scan over the
// decoded instructions before a `bctr`.

#include <optional>
#include <utility>
#include <vector>

#include "codegen/config/codegen_flags.h"
#include "codegen/isa/decoded_regions.h"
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

// A low half seen before the lis that it belongs to.
struct PendingHalf {
  bool present = false;
  uint16_t value = 0;
  bool from_addi = false;
  // The lis took this low half: the address is whole, even when its low
  // half is 0, and no earlier addi belongs to it.
  bool combined = false;
};

// The instruction before `address` that a backward scan may look at: not
// below `floor`, decoded, and no unconditional branch, system call or trap.
const DecodedInstruction* StepBack(const DecodedRegions& store, uint64_t& address, uint32_t floor) {
  if (address < uint64_t{floor} + 4) return nullptr;
  address -= 4;
  const DecodedInstruction* instruction = store.instructionAt(static_cast<uint32_t>(address));
  if (instruction == nullptr || fields::EndsBackwardScan(*instruction)) return nullptr;
  return instruction;
}

class PatternScan {
 public:
  PatternScan(const DecodedRegions& store, uint32_t bctr) : store_(store), bctr_(bctr) {}

  void run(const AddressRange& region) {
    uint64_t address = bctr_;
    for (uint32_t n = 0; n < flag_backward_scan_limit(); ++n) {
      const DecodedInstruction* instruction = StepBack(store_, address, region.start);
      if (instruction == nullptr) break;
      passed.push_back(*instruction);
      visit(*instruction);
    }
    CG_LOG_TRACE("detectJumpTable: bctr=0x{:08X} scan complete: foundMtctr={} foundLoad={} "
                 "tableAddr=0x{:08X} baseAddr=0x{:08X}",
                 bctr_, found_mtctr, found_load, table_addr, base_addr);
  }

  bool found_mtctr = false;
  bool found_load = false;
  JumpTableKind kind = JumpTableKind::kAbsolute;
  uint32_t shift = 0;
  uint32_t table_addr = 0;
  uint32_t base_addr = 0;
  uint8_t last_index = 255;
  uint32_t load_address = 0;
  // The register an indexed load reads the table through.
  std::optional<uint8_t> table_register;
  // The entry was added to a base built before its load: the table holds
  // offsets from itself only when that base is the table address.
  bool entry_on_base = false;
  std::vector<DecodedInstruction> passed;  // from the bctr backwards

 private:
  void visit(const DecodedInstruction& i) {
    if (!found_mtctr) {
      if (i.id == insn::kMtctr) {
        tracked_ = Rt(i.word);
        found_mtctr = true;
      }
      return;
    }
    if (!found_load) {
      if (followLoadChain(i)) return;
      CG_LOG_TRACE("detectJumpTable: bctr=0x{:08X} unhandled insn at 0x{:08X} opcode={} while looking for "
                   "load into r{}",
                   bctr_, i.address, i.id, tracked_);
    } else if (index_) {
      followIndex(i);
    } else if (sum_) {
      resolveSum(i);
    }
    collectHalves(i);
  }

  void setIndex(uint8_t reg) {
    index_ = reg;
    last_index = reg;
  }

  // Whether the first add of the chain summed exactly these two registers.
  bool entryAddedTo(uint8_t a, uint8_t b) const {
    return entry_add_ && ((entry_add_->first == a && entry_add_->second == b) ||
                          (entry_add_->first == b && entry_add_->second == a));
  }
  bool entryAddOperand(uint8_t reg) const {
    return entry_add_ && (entry_add_->first == reg || entry_add_->second == reg);
  }

  // The chain from the count register back to the table load.
  bool followLoadChain(const DecodedInstruction& i) {
    const uint32_t w = i.word;
    if (address_load_) return i.id == insn::kAdd && Rt(w) == tracked_ && takeAddressSum(i);
    const char* load = nullptr;
    switch (i.id) {
      case insn::kLwzx: {
        // Added to the register it was loaded through: an offset from the table.
        const bool relative = entryAddedTo(Rt(w), Ra(w));
        if (!relative && Rt(w) != tracked_) return false;
        kind = relative ? JumpTableKind::kRelative : JumpTableKind::kAbsolute;
        load = "lwzx";
        break;
      }
      case insn::kLwz:
        // The entry loaded from an address summed first: lwz rT,0(rA).
        if (fields::Immediate(w) != 0 || scaled_ || (Rt(w) != tracked_ && !entryAddOperand(Rt(w)))) return false;
        address_load_ = true;
        entry_on_base = entry_add_.has_value();
        tracked_ = Ra(w);
        CG_LOG_TRACE("detectJumpTable: bctr=0x{:08X} found lwz at 0x{:08X}, now tracking r{}", bctr_, i.address,
                     tracked_);
        return true;
      case insn::kLbzx:
        if (Rt(w) != tracked_) return false;
        kind = shift_seen_ ? JumpTableKind::kComputed : JumpTableKind::kByte;
        load = "lbzx";
        break;
      case insn::kLhzx:
        if (Rt(w) != tracked_) return false;
        kind = shift_seen_ ? JumpTableKind::kComputed : JumpTableKind::kHalfword;
        load = "lhzx";
        break;
      case insn::kAdd:
        if (Rt(w) != tracked_) return false;
        entry_add_.reset();
        if (adds_++ == 0 && !scaled_) entry_add_ = {Ra(w), Rb(w)};
        tracked_ = Ra(w) == Rt(w) ? Rb(w) : Ra(w);
        CG_LOG_TRACE("detectJumpTable: bctr=0x{:08X} found add at 0x{:08X}, now tracking r{}", bctr_,
                     i.address, tracked_);
        return true;
      case insn::kRlwinm:
        if (Ra(w) != tracked_) return false;
        shift = fields::Sh(w);
        if (shift != 0) shift_seen_ = true;
        scaled_ = true;
        entry_add_.reset();
        tracked_ = Rt(w);
        CG_LOG_TRACE("detectJumpTable: bctr=0x{:08X} found rlwinm at 0x{:08X}", bctr_, i.address);
        return true;
      default:
        return false;
    }
    found_load = true;
    load_address = i.address;
    table_register = Ra(w);
    load_operands_ = {Ra(w), Rb(w)};
    setIndex(Rb(w));
    CG_LOG_TRACE("detectJumpTable: bctr=0x{:08X} found {} at 0x{:08X}", bctr_, load, i.address);
    return true;
  }

  // The add that sums the table address and the scaled index for a word
  // load through the sum.
  bool takeAddressSum(const DecodedInstruction& i) {
    kind = entry_on_base ? JumpTableKind::kRelative : JumpTableKind::kAbsolute;
    found_load = true;
    load_address = i.address;
    sum_ = {Ra(i.word), Rb(i.word)};
    CG_LOG_TRACE("detectJumpTable: bctr=0x{:08X} found add of an address at 0x{:08X}", bctr_, i.address);
    return true;
  }

  // Of the two registers summed to the entry's address, the one the table
  // address halves write is the table; the other is the scaled index.
  void resolveSum(const DecodedInstruction& i) {
    const std::optional<uint8_t> written = fields::WrittenRegister(i);
    if (written != sum_->first && written != sum_->second) return;
    const uint8_t other = written == sum_->first ? sum_->second : sum_->first;
    sum_.reset();
    if (i.id == insn::kLis || i.id == insn::kAddi) {
      setIndex(other);
      CG_LOG_TRACE("detectJumpTable: bctr=0x{:08X} table half at 0x{:08X} indexReg now r{}", bctr_, i.address,
                   other);
    } else if (fields::IsSlwi(i)) {
      setIndex(*written);
      followIndex(i);
    } else {
      CG_LOG_TRACE("detectJumpTable: bctr=0x{:08X} summed r{} overwritten at 0x{:08X}, stop tracing", bctr_,
                   *written, i.address);
    }
  }

  // Follows the index register back through a scaling slwi.
  void followIndex(const DecodedInstruction& i) {
    const std::optional<uint8_t> written = fields::WrittenRegister(i);
    if (written != index_) return;
    if (fields::IsSlwi(i)) {
      setIndex(Rt(i.word));
      CG_LOG_TRACE("detectJumpTable: bctr=0x{:08X} found slwi at 0x{:08X} indexReg now r{}", bctr_,
                   i.address, *index_);
    } else if (i.id == insn::kRlwinm) {
      CG_LOG_TRACE("detectJumpTable: bctr=0x{:08X} indexReg r{} overwritten by non-slwi rlwinm at "
                   "0x{:08X}, stop tracing",
                   bctr_, *index_, i.address);
      index_.reset();
    } else {
      CG_LOG_TRACE("detectJumpTable: bctr=0x{:08X} indexReg r{} overwritten at 0x{:08X}, stop tracing",
                   bctr_, *index_, i.address);
      index_.reset();
    }
  }

  // lis/addi/ori pairs: after the load they build the table address, before
  // it the base that entries are added to.
  void collectHalves(const DecodedInstruction& i) {
    // Once the indexed load is known, the table's halves are built in one of
    // its operands: a lis or addi into another register (the index minus the
    // first case, a loop counter) is no part of the table address.
    if (found_load && load_operands_ && (i.id == insn::kLis || i.id == insn::kAddi || i.id == insn::kOri)) {
      const uint8_t written = i.id == insn::kOri ? Ra(i.word) : Rt(i.word);
      if (written != load_operands_->first && written != load_operands_->second) return;
    }
    const uint16_t immediate = fields::Immediate(i.word);
    uint32_t& address = found_load ? table_addr : base_addr;
    PendingHalf& pending = found_load ? table_lo_ : base_lo_;
    const char* what = found_load ? "tableAddr" : "baseAddr";
    if (i.id == insn::kLis) {
      const uint32_t high = uint32_t{immediate} << 16;
      CG_LOG_TRACE("detectJumpTable: bctr=0x{:08X} found lis at 0x{:08X} hi=0x{:08X} foundLoad={}", bctr_,
                   i.address, high, found_load);
      if (address != 0) return;
      address = pending.present ? fields::CombineHalves(high, pending.value, pending.from_addi) : high;
      pending = PendingHalf{.combined = pending.present};
      CG_LOG_TRACE("detectJumpTable: bctr=0x{:08X} set {}=0x{:08X}", bctr_, what, address);
      return;
    }
    if (i.id != insn::kAddi && i.id != insn::kOri) return;
    const bool from_addi = i.id == insn::kAddi;
    CG_LOG_TRACE("detectJumpTable: bctr=0x{:08X} found {} at 0x{:08X} lo=0x{:04X} foundLoad={}", bctr_,
                 from_addi ? "addi" : "ori", i.address, immediate, found_load);
    if (address != 0 && (address & 0xFFFF) == 0 && !pending.combined) {
      address = fields::CombineHalves(address, immediate, from_addi);
      CG_LOG_TRACE("detectJumpTable: bctr=0x{:08X} combined {}=0x{:08X}", bctr_, what, address);
    } else if (address == 0 && !pending.present) {
      pending = {true, immediate, from_addi};
      CG_LOG_TRACE("detectJumpTable: bctr=0x{:08X} pending {}=0x{:04X}", bctr_,
                   found_load ? "tableLo" : "baseLo", immediate);
    }
  }

  const DecodedRegions& store_;
  const uint32_t bctr_;
  uint8_t tracked_ = 0;
  std::optional<uint8_t> index_;
  bool shift_seen_ = false;
  bool scaled_ = false;  // an rlwinm is part of the chain
  uint32_t adds_ = 0;    // adds in the chain
  std::optional<std::pair<uint8_t, uint8_t>> entry_add_;  // the operands of the chain's first add
  bool address_load_ = false;                              // lwz rT,0(rA) seen, tracking rA
  std::optional<std::pair<uint8_t, uint8_t>> load_operands_;  // of the indexed table load
  std::optional<std::pair<uint8_t, uint8_t>> sum_;         // the summed registers, table not yet told

  PendingHalf table_lo_;
  PendingHalf base_lo_;
};

// The number of entries from the compare or mask on the index register.
uint32_t scanForBounds(const DecodedRegions& store, uint32_t bctr, const AddressRange& region,
                       uint32_t func_start, uint8_t index) {
  CG_LOG_TRACE("scanForBounds: bctr=0x{:08X} region=[0x{:08X}-0x{:08X}] funcStart=0x{:08X} expectedReg=r{}",
               bctr, region.start, region.end, func_start, index);
  uint64_t address = bctr;
  const uint32_t floor = std::max(region.start, func_start);
  for (uint32_t n = 0; n < flag_backward_scan_limit(); ++n) {
    const DecodedInstruction* i = StepBack(store, address, floor);
    if (i == nullptr) break;
    const uint32_t w = i->word;
    const uint16_t immediate = fields::Immediate(w);
    if (i->id == insn::kCmpli || i->id == insn::kCmpi) {
      if (i->id == insn::kCmpli) {
        CG_LOG_TRACE("scanForBounds: found cmpli at 0x{:08X} RA=r{} UIMM={} (expecting r{})", i->address,
                     Ra(w), immediate, index);
      } else {
        CG_LOG_TRACE("scanForBounds: found cmpi at 0x{:08X} RA=r{} SIMM={} (expecting r{})", i->address,
                     Ra(w), static_cast<int16_t>(immediate), index);
      }
      if (Ra(w) != index) continue;
      const uint32_t count = uint32_t{immediate} + 1;
      CG_LOG_TRACE("scanForBounds: MATCHED! maxEntries={}", count);
      return count;
    }
    if (fields::IsClrlwi(*i) && Ra(w) == index) {
      const uint32_t count = uint32_t{1} << (32 - fields::Mb(w));
      CG_LOG_TRACE("scanForBounds: found clrlwi at 0x{:08X} MB={} maxEntries={}", i->address,
                   fields::Mb(w), count);
      return count;
    }
  }
  CG_LOG_TRACE("scanForBounds: no bounds found for bctr=0x{:08X}", bctr);
  return flag_max_jump_table_entries();
}

bool IsNullWord(const DecodedRegions& store, uint32_t address, uint32_t& word) {
  const uint8_t* bytes = store.dataAt(address, 4);
  if (bytes == nullptr) return false;
  word = LoadWord(bytes);
  return word == 0 || word == 0xFFFFFFFF;
}

uint32_t EntrySize(JumpTableKind kind) { return kJumpTableEntrySize[static_cast<size_t>(kind)]; }

uint64_t EntryAddress(const PatternScan& scan, uint32_t i) {
  return uint64_t{scan.table_addr} + uint64_t{i} * EntrySize(scan.kind);
}

// Entry i of the table, or none when its bytes cannot be read.
std::optional<uint32_t> ReadEntry(const DecodedRegions& store, const PatternScan& scan, uint32_t i) {
  const uint32_t size = EntrySize(scan.kind);
  const uint64_t at = EntryAddress(scan, i);
  if (at + size > (uint64_t{1} << 32)) return std::nullopt;
  const uint8_t* bytes = store.dataAt(static_cast<uint32_t>(at), size);
  if (bytes == nullptr) return std::nullopt;
  switch (scan.kind) {
    case JumpTableKind::kAbsolute:
      return LoadWord(bytes);
    case JumpTableKind::kComputed:
      return (uint32_t{bytes[0]} << scan.shift) + scan.base_addr;
    case JumpTableKind::kByte:
      return uint32_t{bytes[0]} + scan.base_addr;
    case JumpTableKind::kHalfword:
      return uint32_t{LoadBigEndian<uint16_t>(bytes)} + scan.base_addr;
    case JumpTableKind::kRelative:
      return LoadWord(bytes) + scan.table_addr;
  }
  return std::nullopt;
}

}  // namespace

std::optional<JumpTable> detectJumpTable(const DecodedRegions& store, uint32_t bctr,
                                         const AddressRange& region, uint32_t func_start,
                                         uint64_t func_end) {
  PatternScan scan(store, bctr);
  scan.run(region);
  if (scan.found_mtctr && scan.found_load && scan.table_addr == 0 && scan.table_register) {
    const AddressRange function{func_start, ClampSize(func_end)};
    const auto word_at = [&store](uint32_t address) -> std::optional<uint32_t> {
      const DecodedInstruction* instruction = store.instructionAt(address);
      if (instruction == nullptr) return std::nullopt;
      return instruction->word;
    };
    if (const std::optional<uint32_t> hoisted = HoistedTableAddress(function, *scan.table_register, word_at)) {
      scan.table_addr = *hoisted;
      CG_LOG_TRACE("detectJumpTable: bctr=0x{:08X} tableAddr=0x{:08X} set up once in the function in r{}", bctr,
                   scan.table_addr, *scan.table_register);
    }
  }
  // A load through an address sum also needs the table told from the index,
  // and an entry added to a base needs that base to be the table.
  const bool incomplete = scan.last_index == 255 || (scan.entry_on_base && scan.base_addr != scan.table_addr);
  if (!scan.found_mtctr || !scan.found_load || scan.table_addr == 0 || incomplete) {
    CG_LOG_TRACE("detectJumpTable: bctr=0x{:08X} FAILED foundMtctr={} foundLoad={} tableAddr=0x{:08X}",
                 bctr, scan.found_mtctr, scan.found_load, scan.table_addr);
    return std::nullopt;
  }
  const IndexAtBctr index = IndexRegisterAtBctr(scan.passed, scan.load_address, scan.last_index);
  if (!index.holds_index) {
    CG_LOG_TRACE("detectJumpTable: bctr=0x{:08X} indexReg r{} changed at 0x{:08X}, switching on the target",
                 bctr, scan.last_index, index.changed_at);
  }
  if (AddsCodeBase(scan.kind) && scan.base_addr == 0) scan.base_addr = region.start;
  const uint32_t count = scanForBounds(store, bctr, region, func_start, scan.last_index);
  CG_LOG_TRACE("detectJumpTable: bctr=0x{:08X} reading {} entries from table=0x{:08X} base=0x{:08X} type={}",
               bctr, count, scan.table_addr, scan.base_addr, static_cast<int>(scan.kind));

  // Targets grow one readable entry at a time: the count from the guest's
  // compare never sizes an allocation.
  std::vector<uint32_t> targets;
  uint32_t i = 0;
  for (; i < count; ++i) {
    const std::optional<uint32_t> entry = ReadEntry(store, scan, i);
    const bool logs_reads = scan.kind != JumpTableKind::kComputed && scan.kind != JumpTableKind::kHalfword;
    if (!entry && logs_reads) {
      CG_LOG_TRACE("detectJumpTable: bctr=0x{:08X} entry[{}] read failed at 0x{:08X}", bctr, i,
                   EntryAddress(scan, i));
    }
    const uint32_t target = entry.value_or(0);
    if (entry && scan.kind == JumpTableKind::kByte) {
      CG_LOG_TRACE("detectJumpTable: bctr=0x{:08X} entry[{}] offset=0x{:02X} target=0x{:08X}", bctr, i,
                   target - scan.base_addr, target);
    }
    if (target % 4 != 0) {
      CG_LOG_TRACE("detectJumpTable: bctr=0x{:08X} entry[{}] target=0x{:08X} not 4-byte aligned", bctr, i,
                   target);
      break;
    }
    uint32_t word = 0;
    const bool inside = target != 0 && RangeHolds(region.start, uint64_t{region.end} - region.start, target);
    if (target == 0 || (!inside && !IsNullWord(store, target, word))) {
      CG_LOG_TRACE("detectJumpTable: bctr=0x{:08X} entry[{}] target=0x{:08X} invalid (region "
                   "0x{:08X}-0x{:08X})",
                   bctr, i, target, region.start, region.end);
      break;
    }
    if (!inside) {
      CG_LOG_TRACE("detectJumpTable: bctr=0x{:08X} entry[{}] target=0x{:08X} null jump sentinel", bctr, i,
                   target);
      targets.push_back(0);
    } else if (target < func_start) {
      CG_LOG_TRACE("detectJumpTable: bctr=0x{:08X} entry[{}] target=0x{:08X} < funcStart=0x{:08X}", bctr, i,
                   target, func_start);
      break;
    } else if (IsNullWord(store, target, word)) {
      CG_LOG_TRACE("detectJumpTable: bctr=0x{:08X} entry[{}] target=0x{:08X} points to null/padding "
                   "(0x{:08X})",
                   bctr, i, target, word);
      targets.push_back(0);
    } else {
      targets.push_back(target);
    }
  }
  if (targets.empty()) {
    if (i == count) {
      CG_LOG_TRACE("detectJumpTable: bctr=0x{:08X} table=0x{:08X} NO VALID TARGETS (funcStart=0x{:08X} "
                   "funcEnd=0x{:08X})",
                   bctr, scan.table_addr, func_start, func_end);
    }
    return std::nullopt;
  }
  CG_LOG_TRACE("detectJumpTable: bctr=0x{:08X} table=0x{:08X} entries={} funcEnd=0x{:08X}", bctr,
               scan.table_addr, targets.size(), func_end);
  return JumpTable{bctr, scan.table_addr, scan.last_index, std::move(targets), !index.holds_index};
}

}  // namespace zav::codegen
