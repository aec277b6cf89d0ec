/*
 * Checks how the opcode table's mnemonics map to builder identifiers. A mnemonic is cut down to
 * its base, the rows of one base share one identifier, and the identifier can be asked for by that
 * base. IdOfEntry reads identifiers straight from the rows while BuilderIdOf answers by base name,
 * so the tests hold the two sources against each other. The numbering test fixes the exact values,
 * and the last test checks that the names the dispatch uses have identifiers of their own.
 */
#include <map>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "codegen/isa/ppc_opcodes.h"

namespace {

namespace ppc = zav::codegen::ppc;

// Takes the first row whose mnemonic matches exactly, suffixes included, so "or." and "or" are
// looked up as different rows.
uint32_t IdOfEntry(std::string_view mnemonic) {
  for (const ppc::OpcodeEntry& entry : ppc::OpcodeTable()) {
    if (entry.mnemonic == mnemonic) return entry.id;
  }
  // A fatal assertion needs a function that returns void, so the failure is recorded here and the
  // caller goes on with 0. Two missing rows would compare equal, but the test still fails.
  ADD_FAILURE() << "no entry " << mnemonic;
  return 0;
}

// Only a hint sign and a record dot are cut off. Letters and digits belong to the base: "addo."
// keeps its o and "vcmpeqfp128." keeps its 128.
TEST(PpcOpcodeTable, BaseMnemonicDropsOneHintThenOneRecordDot) {
  EXPECT_EQ(ppc::BaseMnemonic("bne-"), "bne");
  EXPECT_EQ(ppc::BaseMnemonic("bc+"), "bc");
  EXPECT_EQ(ppc::BaseMnemonic("or."), "or");
  EXPECT_EQ(ppc::BaseMnemonic("vcmpeqfp128."), "vcmpeqfp128");
  EXPECT_EQ(ppc::BaseMnemonic("stwcx."), "stwcx");
  EXPECT_EQ(ppc::BaseMnemonic("addo."), "addo");
  EXPECT_EQ(ppc::BaseMnemonic("mr"), "mr");
}

// Hint and dot forms share an identifier because their bases are equal. Simplified mnemonics such
// as mr, and forms spelled with an extra letter such as addo and bnel, are bases of their own and
// must differ from or, add and bne.
TEST(PpcOpcodeTable, FormsOfOneBaseShareTheirIdentifier) {
  EXPECT_EQ(IdOfEntry("bne-"), IdOfEntry("bne"));
  EXPECT_EQ(IdOfEntry("bne+"), IdOfEntry("bne"));
  EXPECT_EQ(IdOfEntry("or."), IdOfEntry("or"));
  EXPECT_EQ(IdOfEntry("mr."), IdOfEntry("mr"));
  EXPECT_NE(IdOfEntry("mr"), IdOfEntry("or"));
  EXPECT_NE(IdOfEntry("addo"), IdOfEntry("add"));
  EXPECT_NE(IdOfEntry("bnel"), IdOfEntry("bne"));
  EXPECT_EQ(IdOfEntry("vcmpeqfp128."), IdOfEntry("vcmpeqfp128"));
  // The table row carries the suffix, while BuilderIdOf has to be given the bare base.
  EXPECT_EQ(IdOfEntry("andi."), ppc::BuilderIdOf("andi"));
  EXPECT_EQ(IdOfEntry("bc+"), ppc::BuilderIdOf("bc"));
}

// The bases are numbered from 1 in the order of their first appearance, with
// no number left out.
TEST(PpcOpcodeTable, NumbersBasesInOrderOfFirstAppearance) {
  // Holds for each base the identifier of its first row, which the later rows are compared with.
  std::map<std::string, uint32_t> seen;
  uint32_t last = 0;
  for (const ppc::OpcodeEntry& entry : ppc::OpcodeTable()) {
    const std::string base(ppc::BaseMnemonic(entry.mnemonic));
    // emplace leaves an existing pair untouched, so it->second stays the first row's identifier,
    // and first is true only for a base not met before.
    const auto [it, first] = seen.emplace(base, entry.id);
    if (first) {
      // The counter moves on new bases only. Rows or, or., mr at the start of a table would have
      // to carry 1, 1, 2; a gap or a swapped pair fails here.
      EXPECT_EQ(entry.id, ++last) << entry.mnemonic;
    } else {
      EXPECT_EQ(entry.id, it->second) << entry.mnemonic;
    }
    EXPECT_EQ(ppc::BuilderIdOf(base), it->second) << base;
  }
  // As the numbers start at 1 and have no gaps, the last one is also the number of distinct bases.
  EXPECT_EQ(ppc::OpcodeTable().front().id, 1u);
  EXPECT_EQ(ppc::LastTableBuilderId(), last);
  EXPECT_EQ(seen.size(), last);
  // These two builders are numbered directly past the table, so their identifiers cannot collide
  // with that of a row. If the table ended at 700, they would be 701 and 702.
  EXPECT_EQ(ppc::Vupkhsh128BuilderId(), last + 1);
  EXPECT_EQ(ppc::Vupklsh128BuilderId(), last + 2);
}

// Zero can stand for "no identifier" because the numbering starts at 1.
TEST(PpcOpcodeTable, UnknownBaseHasNoIdentifier) {
  EXPECT_EQ(ppc::BuilderIdOf("frobnicate"), 0u);
  EXPECT_EQ(ppc::BuilderIdOf("bne-"), 0u);  // takes the base mnemonic
  EXPECT_EQ(ppc::BuilderIdOf(""), 0u);
}

// Every base mnemonic that the instruction dispatch names a builder by.
TEST(PpcOpcodeTable, EveryDispatchedBaseHasAnIdentifier) {
  // The names are bases, so they are written without dot or hint: "andi", "stwcx". Each may be
  // listed once only, since the final count compares the list's length with the number of distinct
  // identifiers.
  static constexpr std::string_view kDispatched[] = {
      "add", "addc", "adde", "addi", "addic", "addis", "addme", "addze", "and", "andc", "andi", "andis", "attn",
      "b", "bctr", "bctrl", "bdnz", "bdnzf", "bdnzlr", "bdnzt", "bdz", "bdzf", "bdzlr", "beq", "beqlr", "bge",
      "bgelr", "bgt", "bgtlr", "bl", "ble", "blelr", "blr", "blrl", "blt", "bltlr", "bne", "bnectr", "bnelr",
      "bns", "bnslr", "bso", "bsolr", "cctph", "cctpl", "cctpm", "clrldi", "clrlwi", "cmpd", "cmpdi", "cmpld",
      "cmpldi", "cmplw", "cmplwi", "cmpw", "cmpwi", "cntlzd", "cntlzw", "crand", "crandc", "crclr", "creqv",
      "crmove", "crnand", "crnor", "crnot", "cror", "crorc", "crset", "crxor", "db16cyc", "dcbf", "dcbfl",
      "dcbst", "dcbt", "dcbtst", "dcbz", "dcbzl", "divd",
      "divdu", "divw", "divwu", "eieio", "eqv", "extsb", "extsh", "extsw", "fabs", "fadd", "fadds", "fcfid",
      "fcmpo", "fcmpu", "fctid", "fctidz", "fctiw", "fctiwz", "fdiv", "fdivs", "fmadd", "fmadds", "fmr", "fmsub",
      "fmsubs", "fmul", "fmuls", "fnabs", "fneg", "fnmadd", "fnmadds", "fnmsub", "fnmsubs", "fres", "frsp",
      "frsqrte", "fsel", "fsqrt", "fsqrts", "fsub", "fsubs", "lbz", "lbzu", "lbzux", "lbzx", "ld", "ldarx", "ldu",
      "ldux", "ldx", "lfd", "lfdu", "lfdux", "lfdx", "lfs", "lfsu", "lfsux", "lfsx", "lha", "lhau", "lhaux",
      "lhax", "lhbrx", "lhz", "lhzu", "lhzux", "lhzx", "li", "lis", "lvebx", "lvehx", "lvewx", "lvewx128", "lvlx",
      "lvlx128", "lvrx", "lvrx128", "lvsl", "lvsr", "lvx", "lvx128", "lvxl", "lvxl128", "lwa", "lwarx", "lwaux",
      "lwax", "lwbrx", "lwsync", "lwz", "lwzu", "lwzux", "lwzx", "mcrf", "mfcr", "mfctr", "mffs", "mflr", "mfmsr",
      "mfocrf", "mftb", "mftbu", "mfxer", "mr", "mtcr", "mtcrf", "mtctr", "mtfsf", "mtlr", "mtmsrd", "mtocrf",
      "mtxer", "mulhd", "mulhdu", "mulhw", "mulhwu", "mulld", "mulli", "mullw", "nand", "neg", "nop", "nor", "not",
      "or", "orc", "ori", "oris", "rldcl", "rldcr", "rldic", "rldicl", "rldicr", "rldimi", "rlwimi", "rlwinm",
      "rlwnm", "rotldi", "rotlw", "rotlwi", "sld", "slw", "srad", "sradi", "sraw", "srawi", "srd", "srw", "stb",
      "stbu", "stbux", "stbx", "std", "stdcx", "stdu", "stdux", "stdx", "stfd", "stfdu", "stfdux", "stfdx",
      "stfiwx", "stfs", "stfsu", "stfsux", "stfsx", "sth", "sthbrx", "sthu", "sthux", "sthx", "stmw", "stvebx",
      "stvehx", "stvewx", "stvewx128", "stvlx", "stvlx128", "stvlxl128", "stvrx", "stvrx128", "stvx", "stvx128",
      "stvxl", "stw", "stwbrx", "stwcx", "stwu", "stwux", "stwx", "subf", "subfc", "subfe", "subfic", "subfme",
      "subfze", "sync", "td", "tdeq", "tdeqi", "tdge", "tdgei", "tdgt", "tdgti", "tdi", "tdle", "tdlei", "tdlge",
      "tdlgei", "tdlgt", "tdlgti", "tdlle", "tdllei", "tdllt", "tdllti", "tdlngi", "tdlnli", "tdlt", "tdlti",
      "tdne", "tdnei", "tdngi", "tdnli", "tw", "tweq", "tweqi", "twge", "twgei", "twgt", "twgti", "twi", "twle",
      "twlei", "twlge", "twlgei", "twlgt", "twlgti", "twlle", "twllei", "twllt", "twllti", "twlngi", "twlnli",
      "twlt", "twlti", "twne", "twnei", "twngi", "twnli", "vaddfp", "vaddfp128", "vaddsbs", "vaddshs", "vaddsws",
      "vaddubm", "vaddubs", "vadduhm", "vadduhs", "vadduwm", "vadduws", "vand", "vand128", "vandc", "vandc128",
      "vavgsb", "vavgsh", "vavgsw", "vavgub", "vavguh", "vcfpsxws128", "vcfpuxws128", "vcfsx", "vcfux", "vcmpbfp",
      "vcmpbfp128", "vcmpeqfp", "vcmpeqfp128", "vcmpequb", "vcmpequh", "vcmpequw", "vcmpequw128", "vcmpgefp",
      "vcmpgefp128", "vcmpgtfp", "vcmpgtfp128", "vcmpgtsb", "vcmpgtsh", "vcmpgtsw", "vcmpgtub", "vcmpgtuh",
      "vcmpgtuw", "vcsxwfp128", "vctsxs", "vctuxs", "vcuxwfp128", "vexptefp", "vexptefp128", "vlogefp",
      "vlogefp128", "vmaddcfp128", "vmaddfp", "vmaddfp128", "vmaxfp", "vmaxfp128", "vmaxsb", "vmaxsh", "vmaxsw",
      "vmaxub", "vmaxuh", "vminfp", "vminfp128", "vminsb", "vminsh", "vminsw", "vminub", "vminuh", "vminuw",
      "vmrghb", "vmrghh", "vmrghw", "vmrghw128", "vmrglb", "vmrglh", "vmrglw", "vmrglw128", "vmsum3fp128",
      "vmsum4fp128", "vmulfp128", "vnmsubfp", "vnmsubfp128", "vnor", "vnor128", "vor", "vor128", "vperm",
      "vperm128", "vpermwi128", "vpkd3d128", "vpkshss", "vpkshss128", "vpkshus", "vpkshus128", "vpkswss",
      "vpkswss128", "vpkswus", "vpkswus128", "vpkuhum", "vpkuhum128", "vpkuhus", "vpkuhus128", "vpkuwum",
      "vpkuwum128", "vpkuwus", "vpkuwus128", "vrefp", "vrefp128", "vrfim", "vrfim128", "vrfin", "vrfin128",
      "vrfip", "vrfip128", "vrfiz", "vrfiz128", "vrlh", "vrlimi128", "vrlw", "vrlw128", "vrsqrtefp",
      "vrsqrtefp128", "vsel", "vsel128", "vsl", "vslb", "vsldoi", "vsldoi128", "vslh", "vslo", "vslo128", "vslw",
      "vslw128", "vspltb", "vsplth", "vspltisb", "vspltish", "vspltisw", "vspltisw128", "vspltw", "vspltw128",
      "vsr", "vsrab", "vsrah", "vsraw", "vsraw128", "vsrb", "vsrh", "vsro", "vsro128", "vsrw", "vsrw128", "vsubfp",
      "vsubfp128", "vsubsbs", "vsubshs", "vsubsws", "vsububm", "vsububs", "vsubuhm", "vsubuhs", "vsubuwm",
      "vsubuws", "vupkd3d128", "vupkhsb", "vupkhsb128", "vupkhsh", "vupklsb", "vupklsb128", "vupklsh", "vxor",
      "vxor128", "xor", "xori", "xoris",
  };
  std::set<uint32_t> ids;
  for (std::string_view base : kDispatched) {
    const uint32_t id = ppc::BuilderIdOf(base);
    // The check does not stop the loop, so one run names all the missing bases. The count below
    // could not replace it: a single missing base adds 0 to the set as one more distinct value.
    EXPECT_NE(id, 0u) << base;
    ids.insert(id);
  }
  // The set is smaller than the list if two bases share an identifier.
  EXPECT_EQ(ids.size(), std::size(kDispatched));
}

}  // namespace
