/*
 * Explains known disagreements between our PowerPC disassembly of a word and objdump's. Every rule
 * is a predicate over the instruction word and the two texts; the table pairs it with a reason,
 * and the lookup at the end returns the reason of the first rule that applies. The alias rules
 * rebuild our text from objdump's, while most rules for invalid or reserved encodings first
 * require that objdump gave up with .long and then test fields of the word. No state is kept
 * between calls, so a new case takes one predicate and one table row.
 */
#include "codegen/isa/objdump_differences.h"

#include <charconv>
#include <span>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace zav::test {
namespace {

uint32_t Primary(uint32_t word) { return word >> 26; }
// The same five bits carry other fields in other instructions: the rules below read BO of a
// branch, the touch hint of dcbt and the L value of dcbf through this helper.
uint32_t Rt(uint32_t word) { return (word >> 21) & 31; }
uint32_t Ra(uint32_t word) { return (word >> 16) & 31; }
uint32_t Rb(uint32_t word) { return (word >> 11) & 31; }
// Leaves out bit 0, the record or link bit, so blr and blrl give the same value.
uint32_t Xo(uint32_t word) { return (word >> 1) & 0x3FF; }

bool IsLong(const Disassembly& text) {
  return text.mnemonic == ".long";
}

// An empty string gives no parts, not one empty part, so callers can rely on the size before they
// index. Without a further comma the length computed from npos is huge, and substr cuts it at the
// end of the string.
std::vector<std::string> Split(const std::string& operands) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (!operands.empty()) {
    const size_t comma = operands.find(',', start);
    parts.push_back(operands.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return parts;
}

// Parses leading decimal digits only. Text that does not start with a number, such as "r3", gives
// 0, so a caller that compares with 0 cannot tell the two apart.
int Number(const std::string& text) {
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::string WithoutSuffix(std::string_view mnemonic, std::string_view suffix) {
  if (mnemonic.ends_with(suffix)) mnemonic.remove_suffix(suffix.size());
  return std::string(mnemonic);
}

// Aliases that binutils gained after the generation our table follows; the
// base form we print is equivalent.
bool IsNewerAlias(uint32_t, const Disassembly& ours, const Disassembly& theirs) {
  const std::string& m = theirs.mnemonic;
  if (m == "hwsync") return ours.mnemonic == "sync" && ours.operands == theirs.operands;
  if (m == "xnop") return ours.mnemonic == "xori" && ours.operands == "r0,r0,0";
  // The two-operand alias repeats its source: "vmr v1,v2" must meet our "vor v1,v2,v2".
  if (m == "vmr" || m == "vnot") {
    const auto parts = Split(theirs.operands);
    return ours.mnemonic == (m == "vmr" ? "vor" : "vnor") && parts.size() == 2 &&
           ours.operands == theirs.operands + "," + parts[1];
  }
  // The first two letters are the base and a four-letter name is the immediate form: twu becomes
  // tw and twui becomes twi, both with TO 31 put back in front of the operands.
  if (m == "twu" || m == "tdu" || m == "twui" || m == "tdui") {
    const std::string base = m.substr(0, 2) + (m.size() == 4 ? "i" : "");
    return ours.mnemonic == base && ours.operands == "31," + theirs.operands;
  }
  // Only our mnemonic is compared here; the operands of the mr are not looked at.
  if (m == "db8cyc" || m == "db10cyc" || m == "db12cyc") {
    return ours.mnemonic == "mr";
  }
  return false;
}

// Shift and clear aliases of the rotates, rewritten as the rotate we print.
bool IsRotateAlias(uint32_t, const Disassembly& ours, const Disassembly& theirs) {
  // The record dot is taken off before the alias is looked up and put back on the rotate, so
  // "slwi." can match only "rlwinm.".
  const std::string record = theirs.mnemonic.ends_with('.') ? "." : "";
  const std::string alias = WithoutSuffix(theirs.mnemonic, ".");
  const auto parts = Split(theirs.operands);
  if (parts.size() != 3) return false;
  const int n = Number(parts[2]);
  const std::string regs = parts[0] + "," + parts[1];
  std::string rotate;
  // With n = 2, "slwi r3,r4,2" becomes "rlwinm r3,r4,2,0,29". The right shifts rotate left by the
  // rest of the width instead: "srwi r3,r4,8" becomes "rlwinm r3,r4,24,8,31".
  if (alias == "slwi") rotate = fmt::format("rlwinm {},{},0,{}", regs, n, 31 - n);
  if (alias == "srwi") rotate = fmt::format("rlwinm {},{},{},31", regs, 32 - n, n);
  if (alias == "clrrwi") rotate = fmt::format("rlwinm {},0,0,{}", regs, 31 - n);
  if (alias == "sldi") rotate = fmt::format("rldicr {},{},{}", regs, n, 63 - n);
  if (alias == "srdi") rotate = fmt::format("rldicl {},{},{}", regs, 64 - n, n);
  if (alias == "clrrdi") rotate = fmt::format("rldicr {},0,{}", regs, 63 - n);
  // Still empty when the mnemonic is none of the six aliases, whatever its three operands were.
  if (rotate.empty()) return false;
  const size_t space = rotate.find(' ');
  return ours.mnemonic == rotate.substr(0, space) + record && ours.operands == rotate.substr(space + 1);
}

// dcbtct, dcbtds, dcbtstct and dcbtstds: later names for hints of dcbt and
// dcbtst, which we show as the touch-hint operand.
bool IsTouchHintSpelling(uint32_t word, const Disassembly& ours, const Disassembly& theirs) {
  // At most one of the two endings is present, so stripping both in turn leaves dcbt or dcbtst. A
  // name that had no ending equals its base and is rejected on the next line.
  const std::string base = WithoutSuffix(WithoutSuffix(theirs.mnemonic, "ct"), "ds");
  if ((base != "dcbt" && base != "dcbtst") || base == theirs.mnemonic || ours.mnemonic != base) return false;
  const auto mine = Split(ours.operands);
  const auto other = Split(theirs.operands);
  if (mine.size() < 2 || other.size() < 2 || mine[0] != other[0] || mine[1] != other[1]) return false;
  // We leave a hint of 0 out, so two operands are right only then. For a hint of 16 our text must
  // have a third operand, 16.
  return Rt(word) == 0 ? mine.size() == 2 : mine.size() == 3 && Number(mine[2]) == static_cast<int>(Rt(word));
}

// Extended opcode 16 is bclr and 528 is bcctr, both under primary opcode 19.
bool IsBranchToRegister(uint32_t word) {
  return Primary(word) == 19 && (Xo(word) == 16 || Xo(word) == 528);
}

// The hinted generic branches show BO without its hint bit.
bool IsHintBitOfGenericBranch(uint32_t word, const Disassembly& ours, const Disassembly& theirs) {
  const std::string& m = ours.mnemonic;
  if (m != theirs.mnemonic || !m.starts_with("bc") || !(m.ends_with('+') || m.ends_with('-'))) return false;
  auto mine = Split(ours.operands);
  auto other = Split(theirs.operands);
  // For 0x43210010, a "bc+", BO is 25: objdump must show 25 and we must show 24. The remaining
  // operands have to agree exactly, so BO is removed from both lists before they are compared.
  if (mine.empty() || other.empty() || Number(other[0]) != static_cast<int>(Rt(word))) return false;
  if (Number(mine[0]) != static_cast<int>(Rt(word) & 0x1E)) return false;
  mine.erase(mine.begin());
  other.erase(other.begin());
  return mine == other;
}

// BO with the reserved at = 01 hint: binutils refuses the word, the BO rule
// of our dialect accepts it as an unhinted branch.
bool IsReservedBranchHint(uint32_t word, const Disassembly& ours, const Disassembly& theirs) {
  if (!IsLong(theirs) || IsLong(ours) || !(Primary(word) == 16 || IsBranchToRegister(word))) return false;
  const uint32_t bo = Rt(word);
  // The hint bits sit in different places for the two kinds of branch. When a CR bit is tested
  // they are the low two bits, which gives BO 5 and 13; when only CTR is tested they are bits 3
  // and 0, which gives BO 17 and 19.
  return ((bo & 0x14) == 0x04 && (bo & 3) == 1) || ((bo & 0x14) == 0x10 && (bo & 9) == 1);
}

// A branch-usage hint (BH) is shown by the generic branches to LR and CTR
// only; every extended form needs BH 0.
bool IsBranchUsageHint(uint32_t word, const Disassembly& ours, const Disassembly&) {
  return IsBranchToRegister(word) && ((word >> 11) & 3) != 0 &&
         (ours.mnemonic.starts_with("bclr") || ours.mnemonic.starts_with("bcctr"));
}

// Update forms with RA 0, or a load's RA equal to RT, are invalid forms that
// binutils refuses; our table does not check them.
bool IsInvalidUpdateForm(uint32_t word, const Disassembly& ours, const Disassembly& theirs) {
  // These loads write a general register, so RA equal to RT would have the loaded value and the
  // updated address compete for it. In the second list RT is a floating-point register or a
  // store's source, and only RA 0 is invalid.
  static constexpr std::string_view kGprLoads[] = {"lwzu", "lbzu", "lhzu", "lhau", "ldu", "lwzux",
                                                  "lbzux", "lhzux", "lhaux", "lwaux", "ldux"};
  static constexpr std::string_view kOthers[] = {"lfsu", "lfdu", "lfsux", "lfdux", "stwu", "stbu",
                                                "sthu", "stdu", "stfsu", "stfdu", "stwux", "stbux",
                                                "sthux", "stdux", "stfsux", "stfdux"};
  if (!IsLong(theirs)) return false;
  const auto is = [&](std::span<const std::string_view> names) {
    for (std::string_view name : names) {
      if (ours.mnemonic == name) return true;
    }
    return false;
  };
  if (is(kGprLoads)) return Ra(word) == 0 || Ra(word) == Rt(word);
  return is(kOthers) && Ra(word) == 0;
}

// Invalid register combinations of the quadword and multiple-register
// accesses, which binutils refuses and our table does not check.
bool IsInvalidRegisterRange(uint32_t word, const Disassembly& ours, const Disassembly& theirs) {
  if (!IsLong(theirs)) return false;
  const uint32_t rt = Rt(word), ra = Ra(word);
  if (ours.mnemonic == "lq") return (rt & 1) != 0 || ra == rt;
  if (ours.mnemonic == "stq") return (rt & 1) != 0;
  // lmw fills every register from RT to r31, so a base at or above RT would be overwritten.
  if (ours.mnemonic == "lmw") return ra >= rt;
  if (ours.mnemonic == "lswi") {
    // A byte count of 0 means 32. The registers wrap from r31 to r0, hence the distance modulo 32:
    // "lswi r3,r4,32" fills 8 registers from r3, and r4 at distance 1 is among them.
    const uint32_t bytes = Rb(word) == 0 ? 32 : Rb(word);
    const uint32_t count = (bytes + 3) / 4;
    return ((ra - rt) & 31) < count;
  }
  // The byte count of lswx comes from XER at run time, so the word alone shows only a clash with
  // the first register.
  if (ours.mnemonic == "lswx") return rt == ra || rt == Rb(word);
  return false;
}

bool IsReservedCacheFlushLevel(uint32_t word, const Disassembly& ours, const Disassembly& theirs) {
  return IsLong(theirs) && ours.mnemonic == "dcbf" && Rt(word) == 2;
}

// Our mftb takes any time-base register number; binutils only 268 and 269.
bool IsOtherTimeBaseRegister(uint32_t word, const Disassembly& ours, const Disassembly& theirs) {
  // The opcode test matters because our table also prints mftb for an mfspr encoding, whose
  // extended opcode is 339.
  return IsLong(theirs) && ours.mnemonic == "mftb" && Primary(word) == 31 && Xo(word) == 371;
}

// icbt, an embedded row that binutils shows in its POWER5 dialect.
bool IsOtherProcessorRow(uint32_t, const Disassembly& ours, const Disassembly& theirs) {
  return IsLong(ours) && theirs.mnemonic == "icbt";
}

struct Rule {
  const char* reason;
  bool (*applies)(uint32_t word, const Disassembly& ours, const Disassembly& theirs);
};

// Searched from top to bottom, and the first match supplies the reason. Keep each text next to its
// predicate, as the reason is all that the caller gets.
constexpr Rule kRules[] = {
    {"alias added to binutils later (hwsync, xnop, vmr, vnot, twu, tdu, twui, tdui); the Cell delay forms "
     "db8cyc to db12cyc stay mr",
     IsNewerAlias},
    {"shift and clear alias of a rotate (slwi, srwi, clrrwi, sldi, srdi, clrrdi) added to binutils later",
     IsRotateAlias},
    {"later names of the dcbt and dcbtst hints (dcbtct, dcbtds, ...); we show the hint operand",
     IsTouchHintSpelling},
    {"hinted generic branch: BO shown without its hint bit", IsHintBitOfGenericBranch},
    {"BO with the reserved at = 01 hint: binutils refuses it, our BO rule accepts an unhinted branch",
     IsReservedBranchHint},
    {"branch-usage hint (BH) not 0: only the generic bclr and bcctr forms show it", IsBranchUsageHint},
    {"update form with RA 0 or RA = RT (invalid form): binutils refuses it, our table does not check",
     IsInvalidUpdateForm},
    {"lq, stq, lmw, lswi, lswx with an invalid register combination: binutils refuses it, our table does not "
     "check",
     IsInvalidRegisterRange},
    {"dcbf with the reserved L value 2", IsReservedCacheFlushLevel},
    {"mftb with a time-base register other than 268 and 269", IsOtherTimeBaseRegister},
    {"icbt, a row of another processor outside the dialect", IsOtherProcessorRow},
};

}  // namespace

// A reason does not prove that the texts differ: the branch-usage rule, for one, never looks at
// objdump's text. Compare the texts first and ask here about a mismatch. The returned string is a
// literal, so it needs no freeing and stays valid.
const char* ExpectedObjdumpDifference(uint32_t word, const Disassembly& ours, const Disassembly& objdump) {
  for (const Rule& rule : kRules) {
    if (rule.applies(word, ours, objdump)) return rule.reason;
  }
  return nullptr;
}

}  // namespace zav::test
