/*
 * Builds the PowerPC instruction table during compilation and hands it out read-only. The macros
 * expand to rows, each a fixed bit pattern, the mask of the bits that must agree with it, the
 * dialects and the operand list. A compile-time check rejects malformed rows, then BuildTable
 * copies them in order and numbers them so that rows with the same base mnemonic share one id.
 * Many words fit several rows, so the order of the rows carries meaning: narrow patterns stand
 * before the general ones. The functions at the end give out the table, look ids up by name and
 * extend the numbering by two.
 */
#include "codegen/isa/ppc_opcodes.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace zav::codegen::ppc {
namespace {

// ---------------------------------------------------------------------------
// Encodings.

constexpr uint32_t Op(uint32_t primary) { return primary << 26; }
// Equal to Op, because nothing but the primary opcode identifies a D-form instruction. The low 16
// bits are the immediate or displacement and stay zero here, outside kOpMask.
constexpr uint32_t D(uint32_t primary) { return Op(primary); }
// The shift by one leaves bit 0 for Rc, which RC or the row itself sets. X(31, 28), for "and",
// gives 0x7C000038, and the record form "and." is 0x7C000039.
constexpr uint32_t X(uint32_t primary, uint32_t xo) { return Op(primary) | xo << 1; }
// The extended opcode has nine bits here (bits 1 to 9) and OE sits right above it in bit 10, so xo
// must stay below 512. XO(266, 1), for "addo", gives 0x7C000614, where "add" is 0x7C000214.
constexpr uint32_t XO(uint32_t xo, uint32_t oe) { return Op(31) | oe << 10 | xo << 1; }
// Computes the same as X, but the extended opcode has just five bits (1 to 5). The bits above it
// hold a third source register, so these rows pair with kAMask and not kXMask.
constexpr uint32_t A(uint32_t primary, uint32_t xo) { return Op(primary) | xo << 1; }
// Rotates on 32-bit values have no extended opcode: shift and mask bounds fill the rest of the
// word down to Rc.
constexpr uint32_t M(uint32_t primary) { return Op(primary); }
// The three-bit extended opcode starts at bit 2, since bit 1 holds the top bit of the six-bit
// shift. MD(1), for "rldicr", gives 0x78000004.
constexpr uint32_t MD(uint32_t xo) { return Op(30) | xo << 2; }
// With the shift in a register, bit 1 is free and the extended opcode grows to four bits. The
// values in use, 8 and 9, set bit 4, which reads as 4 or more under kMdMask, so these rows can't
// be confused with MD(0) to MD(3).
constexpr uint32_t MDS(uint32_t xo) { return Op(30) | xo << 1; }
// The extended opcode fills the two lowest bits. They are free because a DS displacement is a
// multiple of four: "ld", "ldu" and "lwa" share primary 58 and differ there alone.
constexpr uint32_t DS(uint32_t primary, uint32_t xo) { return Op(primary) | xo; }
// The extended opcode is not shifted: it takes all eleven low bits, and bit 0 is part of it rather
// than an Rc bit.
constexpr uint32_t VX(uint32_t xo) { return Op(4) | xo; }
// Vector compares carry their record bit in bit 10, above a ten-bit extended opcode. VXR(6, 1),
// for "vcmpequb.", gives 0x10000406.
constexpr uint32_t VXR(uint32_t xo, uint32_t rc) { return Op(4) | rc << 10 | xo; }
// Same value as VX, but xo has six bits and bits 6 to 10 name a fourth register, so it goes with
// kVaMask. The values in use start at 32, so bit 5 separates these rows from the VX ones, whose
// bit 5 is clear.
constexpr uint32_t VA(uint32_t xo) { return Op(4) | xo; }
// Bit 0 is LK for the branches, which the rows add with "| 1". XL(16) | Bo(20), for "blr", gives
// 0x4E800020.
constexpr uint32_t XL(uint32_t xo) { return Op(19) | xo << 1; }
constexpr uint32_t Bo(uint32_t bo) { return bo << 21; }
// BI counts condition bits over all eight CR fields, four to a field. The rows pass just 0 to 3,
// the bit within a field, and leave the field number to an operand.
constexpr uint32_t Bi(uint32_t bi) { return bi << 16; }
// TO is a sum of conditions: 16 signed less, 8 signed greater, 4 equal, 2 unsigned less, 1
// unsigned greater. So 12 is "ge" (8 + 4), 5 is "lge" (4 + 1), and 31 traps unconditionally.
constexpr uint32_t To(uint32_t to) { return to << 21; }
// The register number is stored with its five-bit halves swapped: the low half in bits 16 to 20,
// the high half in bits 11 to 15. Spr(8) gives 0x00080000 and Spr(256) gives 0x00004000. The
// number has to be below 1024, or the high half would spill into the low one.
constexpr uint32_t Spr(uint32_t n) { return (n & 0x1F) << 16 | (n >> 5) << 11; }

// Masks of the forms, then of single fields to add to them.
constexpr uint32_t kOpMask = 0xFC000000;
// Because Rc and OE are covered, a plain row doesn't accept the record or overflow form. Each form
// therefore needs a row of its own, which RC and XO4 supply.
constexpr uint32_t kXMask = 0xFC0007FF;  // primary, extended opcode (with OE), Rc
// Covers Rc and the five-bit extended opcode. Bits 6 to 10 stay free for the third source; rows
// without one add fRC to demand zero there.
constexpr uint32_t kAMask = 0xFC00003F;
constexpr uint32_t kMMask = 0xFC000001;
// Leaves out bit 1, the top bit of the shift amount. If it were included, the rows would reject
// shifts of 32 and more.
constexpr uint32_t kMdMask = 0xFC00001D;
constexpr uint32_t kMdsMask = 0xFC00001F;
// For "sradi", whose six-bit shift also has its top bit in bit 1. The row's 413 << 2 equals 826 <<
// 1, so extended opcodes 826 and 827 both match the one row.
constexpr uint32_t kXsMask = 0xFC0007FD;
// The two low bits select the instruction, as in DS above.
constexpr uint32_t kDsMask = 0xFC000003;
// Same value as kDsMask, but here the two bits are AA (value 2) and LK (value 1). This is why the
// branch rows add 1, 2 or 3 to the opcode.
constexpr uint32_t kBMask = 0xFC000003;
// Equal to kAMask in value, although bit 0 belongs to the vector extended opcode here and is no
// Rc.
constexpr uint32_t kVaMask = 0xFC00003F;
// For encodings without any operand, such as "blr" or "nop": the word must equal the row's opcode.
constexpr uint32_t kExact = 0xFFFFFFFF;

// Adding a field to a mask makes it part of the match. Where the row's opcode leaves the field
// zero, the word must have zero there; otherwise it must hold the value given. So kOpMask | fRA
// lets "li" match just when RA is 0, and kXMask | fRT ties a trap row to its one TO value.
constexpr uint32_t fRT = 0x03E00000;
constexpr uint32_t fRA = 0x001F0000;
constexpr uint32_t fRB = 0x0000F800;
constexpr uint32_t fRC = 0x000007C0;
// The same bits as fRC: in the 32-bit rotates they hold the start of the mask instead of a
// register.
constexpr uint32_t fMB = 0x000007C0;
constexpr uint32_t fME = 0x0000003E;
// The same bits as fRB, read as a shift count where the count is an immediate.
constexpr uint32_t fSH = 0x0000F800;
// Selects the 64-bit compare. "cmpwi" has this bit in its mask but not in its opcode, "cmpdi" has
// it in both, so a word can fit just one of them.
constexpr uint32_t fL = 0x00200000;
// The fBit names count from the least significant bit, so bit 22 is 1 << 22, the reverse of the
// numbering usual for PowerPC.
constexpr uint32_t fBit22 = 0x00400000;
constexpr uint32_t fBit20 = 0x00100000;
constexpr uint32_t fBit11 = 0x00000800;
constexpr uint32_t fBit25 = 0x02000000;
// Both register fields together, holding the split number that Spr builds. Rows with a named
// register fix it; "mfspr" and "mtspr" leave it open as an operand.
constexpr uint32_t fSpr = 0x001FF800;
constexpr uint32_t fFxm = 0x000FF000;
// Six bits, 5 to 10, for the mask bound of the 64-bit rotates. "rotldi" demands zero here, which
// separates it from the general "rldicl".
constexpr uint32_t fMb6 = 0x000007E0;
// The six-bit shift lies in two pieces: its low five bits at 11 to 15, its top bit at 1. A shift
// of 40 is 32 + 8, hence 0x4000 | 2 = 0x4002.
constexpr uint32_t fSh6 = 0x0000F802;
// A mask end of 31, placed in bits 1 to 5. "rotlwi", "clrlwi" and "rotlw" put it in the opcode and
// fME in the mask, so they match just when the rotate mask runs to the last bit.
constexpr uint32_t kMe31 = 31 << 1;

// Conditional branches: BO without its two hint bits, the condition bit
// within the CR field, AA and LK.
constexpr uint32_t kBcCondMask = kBMask | 0x03800000 | 0x00030000;
// Branches on CTR alone: BO without a and t, BI must be 0.
constexpr uint32_t kBcCtrMask = kBMask | 0x02C00000 | fRA;
// Branches on CTR and a condition: BO without its last bit.
constexpr uint32_t kBcCtrCondMask = kBMask | 0x03C00000;
// Branches to LR or CTR: BH (bits 11-12) must be 0 in every extended form.
constexpr uint32_t kXlCondMask = kXMask | 0x03C00000 | 0x00030000 | fRB;
// Fixes all five BO bits, where kXlCondMask leaves the lowest free. For "beqlr" (BO 12) the plain
// row takes 12 and 13, while 14 and 15 fit the "-" and "+" rows and not the plain one.
constexpr uint32_t kXlCondHintMask = kXMask | fRT | 0x00030000 | fRB;
// BO without its last bit, with BI and BH zero. "bdnzlr" (BO 16) thus takes 16 and 17; the hinted
// encodings 24 and 25 have their own rows.
constexpr uint32_t kXlCtrMask = kXMask | 0x03C00000 | fRA | fRB;
// Nothing is left free: the hinted CTR branches to LR have no operands, so any other BI or BH
// falls through to the generic "bclr" rows.
constexpr uint32_t kXlExactBoMask = kXMask | fRT | fRA | fRB;
// As above but with BI free, since the rows that test both CTR and a condition print the condition
// bit as an operand.
constexpr uint32_t kXlExactBoBiMask = kXMask | fRT | fRB;
// Demands zero just in bits 13 to 15. BH in bits 11 and 12 stays free because the generic forms
// show it as an operand.
constexpr uint32_t kXlGenericMask = kXMask | 0x0000E000;
// Adds the BO bits worth 16, 8, 4 and 1 and leaves out the one worth 2, which chooses between CTR
// zero and non-zero. Bo(24) therefore takes 24 and 26, and Bo(25) takes 25 and 27.
constexpr uint32_t kXlGenericHintMask = kXlGenericMask | 0x03A00000;

// Dialect sets of the rows.
constexpr uint32_t kPpc = kDialectPpc;
// Differs from kCom just by lacking kDialectPower. Rows whose mnemonic holds for POWER as well use
// kCom, so choosing between the two decides whether a POWER dialect is attached to the row.
constexpr uint32_t kPpcCom = kDialectPpc | kDialectCommon;
constexpr uint32_t kCom = kDialectPpc | kDialectPower | kDialectCommon;
constexpr uint32_t kPpc64 = kDialectPpc | kDialect64;
constexpr uint32_t kPpc32 = kDialectPpc | kDialect32;
constexpr uint32_t kVec = kDialectAltivec;
constexpr uint32_t kPwr2 = kDialectPower2;
constexpr uint32_t kPwr4 = kDialectPower4;
constexpr uint32_t kPwr5 = kDialectPower5;
constexpr uint32_t kCell = kDialectCell;
constexpr uint32_t kPwr4Cell = kDialectPower4 | kDialectCell;
constexpr uint32_t kPwr5Cell = kDialectPower5 | kDialectCell;
constexpr uint32_t kVmx = kDialectVmx128;
// For the unaligned vector loads and stores, such as "lvlx" and "stvrx", which carry both dialect
// bits. The wide-register rows carry kVmx alone.
constexpr uint32_t kCellVmx = kDialectCell | kDialectVmx128;
constexpr uint32_t kPpc405BookE = kDialect403 | kDialectBookE;

// The written form of a table entry, with everything but the id, which BuildTable works out.
// Opcode and mask work together: a word fits when the word ANDed with the mask equals the opcode.
struct Row {
  const char* mnemonic;
  uint32_t opcode;
  uint32_t mask;
  uint32_t flags;
  // Operands in the order they are printed, not the order of their bits in the word. Slots that a
  // row doesn't name are zero-initialized and end the list, which relies on kNoOperand being 0;
  // with another value RowsAreWellFormed would count eight operands and fail the build.
  uint8_t operands[8];
};

// A row and its record form (Rc, bit 0, set).
#define RC(name, opcode, mask, flags, ...) \
  {name, (opcode), (mask), (flags), {__VA_ARGS__}}, {name ".", (opcode) | 1, (mask), (flags), {__VA_ARGS__}}

// The four forms of an XO-form arithmetic instruction: plain, record, OE, OE record.
#define XO4(name, xo, mask, flags, ...) \
  RC(name, XO(xo, 0), (mask), (flags), __VA_ARGS__), RC(name "o", XO(xo, 1), (mask), (flags), __VA_ARGS__)

// Trap extended mnemonics with a fixed TO.
#define TRAPI(name, primary, to, flags) {name, D(primary) | To(to), kOpMask | fRT, (flags), {kRA, kSI}}
// The register form of TRAPI. TRAP("tweq", 4, 4, ...) gives 0x7C800008. The general "tw" and "td"
// rows, with TO as an operand, must stand after these, since they fit the same words.
#define TRAP(name, xo, to, flags) {name, X(31, xo) | To(to), kXMask | fRT, (flags), {kRA, kRB}}

// A conditional branch in its link and absolute forms, each with the "-" and
// "+" hints first; the leading operands stand before the target.
#define BC_FORMS(name, bits, mask, flags, ...)                                          \
  {name "-", Op(16) | (bits), (mask), (flags), {__VA_ARGS__ kBDM}},                     \
      {name "+", Op(16) | (bits), (mask), (flags), {__VA_ARGS__ kBDP}},                 \
      {name, Op(16) | (bits), (mask), (flags), {__VA_ARGS__ kBD}},                      \
      {name "l-", Op(16) | (bits) | 1, (mask), (flags), {__VA_ARGS__ kBDM}},            \
      {name "l+", Op(16) | (bits) | 1, (mask), (flags), {__VA_ARGS__ kBDP}},            \
      {name "l", Op(16) | (bits) | 1, (mask), (flags), {__VA_ARGS__ kBD}},              \
      {name "a-", Op(16) | (bits) | 2, (mask), (flags), {__VA_ARGS__ kBDMA}},           \
      {name "a+", Op(16) | (bits) | 2, (mask), (flags), {__VA_ARGS__ kBDPA}},           \
      {name "a", Op(16) | (bits) | 2, (mask), (flags), {__VA_ARGS__ kBDA}},             \
      {name "la-", Op(16) | (bits) | 3, (mask), (flags), {__VA_ARGS__ kBDMA}},          \
      {name "la+", Op(16) | (bits) | 3, (mask), (flags), {__VA_ARGS__ kBDPA}},          \
      {name "la", Op(16) | (bits) | 3, (mask), (flags), {__VA_ARGS__ kBDA}}

// The conditions on one CR bit (BO 4: branch if false, BO 12: if true) and
// on CTR and a CR bit, each given to a family macro that names "b" + cond.
#define CONDITIONS(FAMILY)                                                                     \
  FAMILY("lt", 12, 0) FAMILY("gt", 12, 1) FAMILY("eq", 12, 2) FAMILY("so", 12, 3) FAMILY("ge", 4, 0) \
      FAMILY("le", 4, 1) FAMILY("ne", 4, 2) FAMILY("ns", 4, 3)
// BO for a test of CTR together with a condition: 8 asks for a true condition and 2 for CTR
// reaching zero. So "dzt" is 10 and "dnzf" is 0.
#define CTR_CONDITIONS(FAMILY) FAMILY("dnzt", 8) FAMILY("dnzf", 0) FAMILY("dzt", 10) FAMILY("dzf", 2)
// The empty last argument is deliberate: it leaves a comma after kCR, so that BC_FORMS can append
// the target and produce {kCR, kBDM}. The comma at the end of the macro is needed too, because
// CONDITIONS writes its families side by side without separators. For "beq" the pattern is
// 0x41820000, and one use yields twelve rows.
#define BC_COND(cond, bo, bit) BC_FORMS("b" cond, Bo(bo) | Bi(bit), kBcCondMask, kPpcCom, kCR, ),
// Passes no leading operand, so the target is the only one. The mask keeps the BO bits worth 16, 4
// and 2, so "bdnz" (16) accepts 16, 17, 24 and 25. Unlike BC_COND it has no trailing comma, and
// the table writes one after each use.
#define BC_CTR(name, bo) BC_FORMS(name, Bo(bo), kBcCtrMask, kPpcCom, )

// Branch on CTR and a condition: no hint forms.
#define BC_CTR_COND(cond, bo)                                                             \
  {"b" cond, Op(16) | Bo(bo), kBcCtrCondMask, kPpcCom, {kBI, kBD}},                       \
      {"b" cond "l", Op(16) | Bo(bo) | 1, kBcCtrCondMask, kPpcCom, {kBI, kBD}},           \
      {"b" cond "a", Op(16) | Bo(bo) | 2, kBcCtrCondMask, kPpcCom, {kBI, kBDA}},          \
      {"b" cond "la", Op(16) | Bo(bo) | 3, kBcCtrCondMask, kPpcCom, {kBI, kBDA}},

// Conditional branch to LR or CTR on one CR bit: the hinted forms carry the
// POWER4 at bits (10 "-", 11 "+") in a fixed BO.
#define BCLR_ONE(name, xo, lk, bo, bit)                                                   \
  {name "-", XL(xo) | Bo((bo) + 2) | Bi(bit) | (lk), kXlCondHintMask, kPwr4, {kCR}},       \
      {name "+", XL(xo) | Bo((bo) + 3) | Bi(bit) | (lk), kXlCondHintMask, kPwr4, {kCR}},   \
      {name, XL(xo) | Bo(bo) | Bi(bit) | (lk), kXlCondMask, kPpcCom, {kCR}}
// Twelve rows per condition: LR and CTR, each with and without link, in three hint forms. For
// "beqlr" the plain pattern is 0x4D820020, the "-" form has BO 14 (0x4DC20020) and the "+" form BO
// 15 (0x4DE20020). It ends in a comma for the same reason as BC_COND.
#define BCLR_COND(cond, bo, bit)                                                          \
  BCLR_ONE("b" cond "lr", 16, 0, bo, bit), BCLR_ONE("b" cond "lrl", 16, 1, bo, bit),      \
      BCLR_ONE("b" cond "ctr", 528, 0, bo, bit), BCLR_ONE("b" cond "ctrl", 528, 1, bo, bit),

// Branch to LR on CTR alone.
#define BCLR_CTR(name, lk, bo)                                                            \
  {name "-", XL(16) | Bo((bo) + 8) | (lk), kXlExactBoMask, kPwr4, {}},                     \
      {name "+", XL(16) | Bo((bo) + 9) | (lk), kXlExactBoMask, kPwr4, {}},                 \
      {name, XL(16) | Bo(bo) | (lk), kXlCtrMask, kPpcCom, {}}

// Branch to LR on CTR and a condition.
#define BCLR_CTR_COND(cond, bo)                                                           \
  {"b" cond "lr", XL(16) | Bo(bo), kXlExactBoBiMask, kPpcCom, {kBI}},                     \
      {"b" cond "lrl", XL(16) | Bo(bo) | 1, kXlExactBoBiMask, kPpcCom, {kBI}},

// The generic branch to LR or CTR; the hinted forms are the POWER4 CTR
// encodings that no extended mnemonic covers.
#define BCLR_GENERIC(name, xo, lk)                                                        \
  {name "-", XL(xo) | Bo(24) | (lk), kXlGenericHintMask, kPwr4, {kBOE, kBI, kBH}},         \
      {name "+", XL(xo) | Bo(25) | (lk), kXlGenericHintMask, kPwr4, {kBOE, kBI, kBH}},     \
      {name, XL(xo) | (lk), kXlGenericMask, kPpcCom, {kBO, kBI, kBH}}

// Condition-register logic and its extended forms.
#define CR_OP(name, xo) {name, XL(xo), kXMask, kCom, {kBT, kBA, kBB}}

// Special-purpose register moves.
#define MFSPR(name, n, flags) {name, X(31, 339) | Spr(n), kXMask | fSpr, (flags), {kRT}}
// The operand is kRS because the register is the source here. MTSPR("mtlr", 8, ...) gives
// 0x7C0803A6. Rows made this way must stand before the general "mtspr", which accepts any register
// number.
#define MTSPR(name, n, flags) {name, X(31, 467) | Spr(n), kXMask | fSpr, (flags), {kRS}}
// Fixes the high half of the number and, in the low half, the bits worth 16, 8 and 1, leaving
// those worth 2 and 4. From 528 the row thus covers 528, 530, 532 and 534, and 529 gets the odd
// ones. Bit 0 of the number separates upper from lower registers and must stay fixed.
constexpr uint32_t kBatMask = kXMask | fRB | 0x00190000;  // the pair number is free
// For registers that are read and written through the same number. Where the two differ, as with
// "mfctrl" (136) and "mtctrl" (152), the table uses MFSPR and MTSPR separately.
#define SPR_MOVES(name, n, flags) MFSPR("mf" name, n, flags), MTSPR("mt" name, n, flags)
// One row serves four registers, so the pair number becomes an operand, kSPRBAT, instead of part
// of the mnemonic. It comes second when reading and first when writing, so the destination leads
// in both.
#define BAT_MOVES(name, n)                                                    \
  {"mf" name, X(31, 339) | Spr(n), kBatMask, kPpc, {kRT, kSPRBAT}},           \
      {"mt" name, X(31, 467) | Spr(n), kBatMask, kPpc, {kSPRBAT, kRS}}

// Loads and stores.
#define DFORM(name, primary, flags, ...) {name, D(primary), kOpMask, (flags), {__VA_ARGS__}}
// The mask includes bit 0, so a word with that bit set doesn't fit these rows. Store-conditionals,
// which need the bit set, and "lwarx", which reads it as an operand, are written out in the table
// instead.
#define XFORM(name, xo, flags, ...) {name, X(31, xo), kXMask, (flags), {__VA_ARGS__}}

// AltiVec forms.
#define VX3(name, xo) {name, VX(xo), kXMask, kVec, {kVD, kVA, kVB}}
// For instructions with one source: the unused A field is added to the mask and has to be zero.
#define VX2(name, xo) {name, VX(xo), kXMask | fRA, kVec, {kVD, kVB}}
// The A field holds an unsigned immediate instead of a register. It is printed last, after the
// source, although it lies above it in the word.
#define VXU(name, xo) {name, VX(xo), kXMask, kVec, {kVD, kVB, kUIMM}}
// The immediate again lies in the A field, but signed, and there is no source register, so B has
// to be zero.
#define VXS(name, xo) {name, VX(xo), kXMask | fRB, kVec, {kVD, kSIMM}}
// RC can't be used here because the record bit is bit 10 and not bit 0. VXR places it, and both
// rows keep the full mask so that neither accepts the other's words.
#define VCMP(name, xo) \
  {name, VXR(xo, 0), kXMask, kVec, {kVD, kVA, kVB}}, {name ".", VXR(xo, 1), kXMask, kVec, {kVD, kVA, kVB}}
// Four registers printed in the order D, A, B, C, which is also their order in the word.
#define VA4(name, xo) {name, VA(xo), kVaMask, kVec, {kVD, kVA, kVB, kVC}}
// C is printed before B, unlike in VA4: the operation is A times C, plus or minus B, and the
// assembler syntax keeps the two factors together. Using VA4 here would print the addend as a
// factor.
#define VFMA(name, xo) {name, VA(xo), kVaMask, kVec, {kVD, kVA, kVC, kVB}}
// The dialects are a parameter because most of these rows are plain AltiVec while the left and
// right forms take kCellVmx. The base is kRA0, as in the indexed integer loads.
#define VLS(name, xo, flags) {name, X(31, xo), kXMask, (flags), {kVD, kRA0, kRB}}

// The reciprocal estimates: FRA is reserved but for its low bit.
constexpr uint32_t kEstimateMask = kAMask | 0x001E0000 | fRC;

// The data-stream instructions: only T (or A) is fixed beside the opcode.
constexpr uint32_t kStreamMask = (kXMask & ~1u) | fBit25;

// Vector-128 forms.
constexpr uint32_t kV128MemMask = 0xFC0007F3;
// These instructions address 128 vector registers, whose seven-bit numbers don't fit the usual
// five-bit fields. The spare number bits lie among the opcode bits, so this mask fixes just bits 4
// and 6 to 9 and leaves 0 to 3, 5 and 10 open. A row that fixed them would lose the upper
// registers.
constexpr uint32_t kV128R3Mask = 0xFC0003D0;
// With no A register, bits 5 and 10 can belong to the opcode, so bits 4 to 10 are all fixed and
// just bits 0 to 3 stay open.
constexpr uint32_t kV128UMask = 0xFC0007F0;
// As kV128UMask but without bits 6 and 7, which carry a two-bit operand in "vpkd3d128" and
// "vrlimi128".
constexpr uint32_t kV128D3Mask = 0xFC000730;
// Shares primary opcode 4 with the AltiVec rows. Bits 0 and 1 are both set in these patterns and
// bits 2 and 3 are left open for the vector register number.
#define V128MEM(name, bits) {name, Op(4) | (bits), kV128MemMask, kVmx, {kVD128, kRA, kRB}}
// The primary opcode is a parameter, since this layout is used under both 5 and 6. Instructions
// with a further source or another operand order, such as "vmaddcfp128", are written out in the
// table.
#define V128R3(name, primary, bits) {name, Op(primary) | (bits), kV128R3Mask, kVmx, {kVD128, kVA128, kVB128}}
// The extra arguments must bring their own leading comma, which explains the empty argument in
// uses such as V128U("vcfpsxws128", 0x230, , kSIMM). Without extra arguments nothing follows
// kVB128.
#define V128U(name, bits, ...) {name, Op(6) | (bits), kV128UMask, kVmx, {kVD128, kVB128 __VA_ARGS__}}

// Where several rows fit a word, a search that takes the first fit depends on this order.
// 0x60000000 fits "nop" and "ori", so "nop" stands first; likewise "li" before "addi" and "mr"
// before "or". Some neighbours even have equal opcode and mask, as "subi" and "addi" or the two
// "rlwinm" rows: there just the operand kinds (kNSI, kMASK) can tell whether the earlier row
// applies. Put a new special form above its general one, within its primary opcode.
constexpr Row kRows[] = {
    // --- 0
    {"attn", X(0, 256), kXMask, kPwr4, {}},

    // --- 2, 3: trap immediate
    TRAPI("tdlgti", 2, 1, kPpc64),
    TRAPI("tdllti", 2, 2, kPpc64),
    TRAPI("tdeqi", 2, 4, kPpc64),
    TRAPI("tdlgei", 2, 5, kPpc64),
    TRAPI("tdlnli", 2, 5, kPpc64),
    TRAPI("tdllei", 2, 6, kPpc64),
    TRAPI("tdlngi", 2, 6, kPpc64),
    TRAPI("tdgti", 2, 8, kPpc64),
    TRAPI("tdgei", 2, 12, kPpc64),
    TRAPI("tdnli", 2, 12, kPpc64),
    TRAPI("tdlti", 2, 16, kPpc64),
    TRAPI("tdlei", 2, 20, kPpc64),
    TRAPI("tdngi", 2, 20, kPpc64),
    TRAPI("tdnei", 2, 24, kPpc64),
    {"tdi", D(2), kOpMask, kPpc64, {kTO, kRA, kSI}},

    TRAPI("twlgti", 3, 1, kPpcCom),
    TRAPI("twllti", 3, 2, kPpcCom),
    TRAPI("tweqi", 3, 4, kPpcCom),
    TRAPI("twlgei", 3, 5, kPpcCom),
    TRAPI("twlnli", 3, 5, kPpcCom),
    TRAPI("twllei", 3, 6, kPpcCom),
    TRAPI("twlngi", 3, 6, kPpcCom),
    TRAPI("twgti", 3, 8, kPpcCom),
    TRAPI("twgei", 3, 12, kPpcCom),
    TRAPI("twnli", 3, 12, kPpcCom),
    TRAPI("twlti", 3, 16, kPpcCom),
    TRAPI("twlei", 3, 20, kPpcCom),
    TRAPI("twngi", 3, 20, kPpcCom),
    TRAPI("twnei", 3, 24, kPpcCom),
    {"twi", D(3), kOpMask, kPpcCom, {kTO, kRA, kSI}},

    // --- 4: AltiVec
    VX3("vaddubm", 0),
    VX3("vadduhm", 64),
    VX3("vadduwm", 128),
    VX3("vaddcuw", 384),
    VX3("vaddubs", 512),
    VX3("vadduhs", 576),
    VX3("vadduws", 640),
    VX3("vaddsbs", 768),
    VX3("vaddshs", 832),
    VX3("vaddsws", 896),
    VX3("vsububm", 1024),
    VX3("vsubuhm", 1088),
    VX3("vsubuwm", 1152),
    VX3("vsubcuw", 1408),
    VX3("vsububs", 1536),
    VX3("vsubuhs", 1600),
    VX3("vsubuws", 1664),
    VX3("vsubsbs", 1792),
    VX3("vsubshs", 1856),
    VX3("vsubsws", 1920),
    VX3("vmaxub", 2),
    VX3("vmaxuh", 66),
    VX3("vmaxuw", 130),
    VX3("vmaxsb", 258),
    VX3("vmaxsh", 322),
    VX3("vmaxsw", 386),
    VX3("vminub", 514),
    VX3("vminuh", 578),
    VX3("vminuw", 642),
    VX3("vminsb", 770),
    VX3("vminsh", 834),
    VX3("vminsw", 898),
    VX3("vavgub", 1026),
    VX3("vavguh", 1090),
    VX3("vavguw", 1154),
    VX3("vavgsb", 1282),
    VX3("vavgsh", 1346),
    VX3("vavgsw", 1410),
    VX3("vmuloub", 8),
    VX3("vmulouh", 72),
    VX3("vmulosb", 264),
    VX3("vmulosh", 328),
    VX3("vmuleub", 520),
    VX3("vmuleuh", 584),
    VX3("vmulesb", 776),
    VX3("vmulesh", 840),
    VX3("vsum4ubs", 1544),
    VX3("vsum4sbs", 1800),
    VX3("vsum4shs", 1608),
    VX3("vsum2sws", 1672),
    VX3("vsumsws", 1928),
    VX3("vrlb", 4),
    VX3("vrlh", 68),
    VX3("vrlw", 132),
    VX3("vslb", 260),
    VX3("vslh", 324),
    VX3("vslw", 388),
    VX3("vsl", 452),
    VX3("vsrb", 516),
    VX3("vsrh", 580),
    VX3("vsrw", 644),
    VX3("vsr", 708),
    VX3("vsrab", 772),
    VX3("vsrah", 836),
    VX3("vsraw", 900),
    VX3("vslo", 1036),
    VX3("vsro", 1100),
    VX3("vand", 1028),
    VX3("vandc", 1092),
    VX3("vor", 1156),
    VX3("vxor", 1220),
    VX3("vnor", 1284),
    VX3("vaddfp", 10),
    VX3("vsubfp", 74),
    VX3("vmaxfp", 1034),
    VX3("vminfp", 1098),
    VX2("vrefp", 266),
    VX2("vrsqrtefp", 330),
    VX2("vexptefp", 394),
    VX2("vlogefp", 458),
    VX2("vrfin", 522),
    VX2("vrfiz", 586),
    VX2("vrfip", 650),
    VX2("vrfim", 714),
    VXU("vcfux", 778),
    VXU("vcfsx", 842),
    VXU("vctuxs", 906),
    VXU("vctsxs", 970),
    VX3("vmrghb", 12),
    VX3("vmrghh", 76),
    VX3("vmrghw", 140),
    VX3("vmrglb", 268),
    VX3("vmrglh", 332),
    VX3("vmrglw", 396),
    {"vspltb", VX(524), kXMask | fBit20, kVec, {kVD, kVB, kUIMM4}},
    {"vsplth", VX(588), kXMask | 0x00180000, kVec, {kVD, kVB, kUIMM3}},
    {"vspltw", VX(652), kXMask | 0x001C0000, kVec, {kVD, kVB, kUIMM2}},
    VXS("vspltisb", 780),
    VXS("vspltish", 844),
    VXS("vspltisw", 908),
    VX3("vpkuhum", 14),
    VX3("vpkuwum", 78),
    VX3("vpkuhus", 142),
    VX3("vpkuwus", 206),
    VX3("vpkshus", 270),
    VX3("vpkswus", 334),
    VX3("vpkshss", 398),
    VX3("vpkswss", 462),
    VX3("vpkpx", 782),
    VX2("vupkhsb", 526),
    VX2("vupkhsh", 590),
    VX2("vupklsb", 654),
    VX2("vupklsh", 718),
    VX2("vupkhpx", 846),
    VX2("vupklpx", 974),
    VCMP("vcmpequb", 6),
    VCMP("vcmpequh", 70),
    VCMP("vcmpequw", 134),
    VCMP("vcmpeqfp", 198),
    VCMP("vcmpgefp", 454),
    VCMP("vcmpgtub", 518),
    VCMP("vcmpgtuh", 582),
    VCMP("vcmpgtuw", 646),
    VCMP("vcmpgtfp", 710),
    VCMP("vcmpgtsb", 774),
    VCMP("vcmpgtsh", 838),
    VCMP("vcmpgtsw", 902),
    VCMP("vcmpbfp", 966),
    {"mfvscr", VX(1540), kXMask | fRA | fRB, kVec, {kVD}},
    {"mtvscr", VX(1604), kXMask | fRT | fRA, kVec, {kVB}},
    VA4("vmhaddshs", 32),
    VA4("vmhraddshs", 33),
    VA4("vmladduhm", 34),
    VA4("vmsumubm", 36),
    VA4("vmsummbm", 37),
    VA4("vmsumuhm", 38),
    VA4("vmsumuhs", 39),
    VA4("vmsumshm", 40),
    VA4("vmsumshs", 41),
    VA4("vsel", 42),
    VA4("vperm", 43),
    {"vsldoi", VA(44), kVaMask | 0x400, kVec, {kVD, kVA, kVB, kSHB}},
    VFMA("vmaddfp", 46),
    VFMA("vnmsubfp", 47),

    // --- 4, 5, 6: vector-128
    {"vsldoi128", Op(4) | 0x010, 0xFC000010, kVmx, {kVD128, kVA128, kVB128, kSHB}},
    V128MEM("lvsl128", 0x003),
    V128MEM("lvsr128", 0x043),
    V128MEM("lvewx128", 0x083),
    V128MEM("lvx128", 0x0C3),
    V128MEM("stvewx128", 0x183),
    V128MEM("stvx128", 0x1C3),
    V128MEM("lvxl128", 0x2C3),
    V128MEM("stvxl128", 0x3C3),
    V128MEM("lvlx128", 0x403),
    V128MEM("lvrx128", 0x443),
    V128MEM("stvlx128", 0x503),
    V128MEM("stvrx128", 0x543),
    V128MEM("lvlxl128", 0x603),
    V128MEM("lvrxl128", 0x643),
    V128MEM("stvlxl128", 0x703),
    V128MEM("stvrxl128", 0x743),

    {"vperm128", Op(5), 0xFC000210, kVmx, {kVD128, kVA128, kVB128, kVC128}},
    V128R3("vaddfp128", 5, 0x010),
    V128R3("vsubfp128", 5, 0x050),
    V128R3("vmulfp128", 5, 0x090),
    {"vmaddfp128", Op(5) | 0x0D0, kV128R3Mask, kVmx, {kVD128, kVA128, kVB128, kVD128}},
    {"vmaddcfp128", Op(5) | 0x110, kV128R3Mask, kVmx, {kVD128, kVA128, kVD128, kVB128}},
    {"vnmsubfp128", Op(5) | 0x150, kV128R3Mask, kVmx, {kVD128, kVA128, kVB128, kVD128}},
    V128R3("vmsum3fp128", 5, 0x190),
    V128R3("vmsum4fp128", 5, 0x1D0),
    V128R3("vpkshss128", 5, 0x200),
    V128R3("vand128", 5, 0x210),
    V128R3("vpkshus128", 5, 0x240),
    V128R3("vandc128", 5, 0x250),
    V128R3("vpkswss128", 5, 0x280),
    V128R3("vnor128", 5, 0x290),
    V128R3("vpkswus128", 5, 0x2C0),
    V128R3("vor128", 5, 0x2D0),
    V128R3("vpkuhum128", 5, 0x300),
    V128R3("vxor128", 5, 0x310),
    V128R3("vpkuhus128", 5, 0x340),
    {"vsel128", Op(5) | 0x350, kV128R3Mask, kVmx, {kVD128, kVA128, kVB128, kVD128}},
    V128R3("vpkuwum128", 5, 0x380),
    V128R3("vslo128", 5, 0x390),
    V128R3("vpkuwus128", 5, 0x3C0),
    V128R3("vsro128", 5, 0x3D0),

    {"vpermwi128", Op(6) | 0x210, 0xFC000630, kVmx, {kVD128, kVB128, kVPERM128}},
    V128U("vcfpsxws128", 0x230, , kSIMM),
    V128U("vcfpuxws128", 0x270, , kUIMM),
    V128U("vcsxwfp128", 0x2B0, , kSIMM),
    V128U("vcuxwfp128", 0x2F0, , kUIMM),
    V128U("vrfim128", 0x330),
    V128U("vrfin128", 0x370),
    V128U("vrfip128", 0x3B0),
    V128U("vrfiz128", 0x3F0),
    {"vpkd3d128", Op(6) | 0x610, kV128D3Mask, kVmx, {kVD128, kVB128, kVD3D0, kVD3D1, kVD3D2}},
    V128U("vrefp128", 0x630),
    V128U("vrsqrtefp128", 0x670),
    V128U("vexptefp128", 0x6B0),
    V128U("vlogefp128", 0x6F0),
    {"vrlimi128", Op(6) | 0x710, kV128D3Mask, kVmx, {kVD128, kVB128, kUIMM, kVD3D2}},
    V128U("vspltw128", 0x730, , kUIMM),
    V128U("vspltisw128", 0x770, , kSIMM),
    V128U("vupkd3d128", 0x7F0, , kUIMM),
    V128R3("vcmpeqfp128", 6, 0x000),
    V128R3("vcmpeqfp128.", 6, 0x040),
    V128R3("vrlw128", 6, 0x050),
    V128R3("vcmpgefp128", 6, 0x080),
    V128R3("vcmpgefp128.", 6, 0x0C0),
    V128R3("vslw128", 6, 0x0D0),
    V128R3("vcmpgtfp128", 6, 0x100),
    V128R3("vcmpgtfp128.", 6, 0x140),
    V128R3("vsraw128", 6, 0x150),
    V128R3("vcmpbfp128", 6, 0x180),
    V128R3("vcmpbfp128.", 6, 0x1C0),
    V128R3("vsrw128", 6, 0x1D0),
    V128R3("vcmpequw128", 6, 0x200),
    V128R3("vcmpequw128.", 6, 0x240),
    V128R3("vmaxfp128", 6, 0x280),
    V128R3("vminfp128", 6, 0x2C0),
    V128R3("vmrghw128", 6, 0x300),
    V128R3("vmrglw128", 6, 0x340),
    // The halfword unpacks share these encodings with VA128 96 (see
    // Vupkhsh128BuilderId), so the field stays an operand.
    {"vupkhsb128", Op(6) | 0x380, kV128R3Mask, kVmx, {kVD128, kVB128, kVA128OPT}},
    {"vupklsb128", Op(6) | 0x3C0, kV128R3Mask, kVmx, {kVD128, kVB128, kVA128OPT}},

    // --- 7 to 15: immediate arithmetic and compares
    {"mulli", D(7), kOpMask, kPpcCom, {kRT, kRA, kSI}},
    {"subfic", D(8), kOpMask, kPpcCom, {kRT, kRA, kSI}},
    {"cmplwi", D(10), kOpMask | fL, kPpcCom, {kOBF, kRA, kUI}},
    {"cmpldi", D(10) | fL, kOpMask | fL, kPpc64, {kOBF, kRA, kUI}},
    {"cmpwi", D(11), kOpMask | fL, kPpcCom, {kOBF, kRA, kSI}},
    {"cmpdi", D(11) | fL, kOpMask | fL, kPpc64, {kOBF, kRA, kSI}},
    {"subic", D(12), kOpMask, kPpcCom, {kRT, kRA, kNSI}},
    {"addic", D(12), kOpMask, kPpcCom, {kRT, kRA, kSI}},
    {"subic.", D(13), kOpMask, kPpcCom, {kRT, kRA, kNSI}},
    {"addic.", D(13), kOpMask, kPpcCom, {kRT, kRA, kSI}},
    {"li", D(14), kOpMask | fRA, kPpcCom, {kRT, kSI}},
    {"subi", D(14), kOpMask, kPpcCom, {kRT, kRA0, kNSI}},
    {"addi", D(14), kOpMask, kPpcCom, {kRT, kRA0, kSI}},
    {"lis", D(15), kOpMask | fRA, kPpcCom, {kRT, kSISIGNOPT}},
    {"subis", D(15), kOpMask, kPpcCom, {kRT, kRA0, kNSI}},
    {"addis", D(15), kOpMask, kPpcCom, {kRT, kRA0, kSISIGNOPT}},

    // --- 16: conditional branches
    BC_CTR("bdnz", 16),
    BC_CTR("bdz", 18),
    CONDITIONS(BC_COND)
    CTR_CONDITIONS(BC_CTR_COND)
    {"bc-", Op(16), kBMask, kPpcCom, {kBOE, kBI, kBDM}},
    {"bc+", Op(16), kBMask, kPpcCom, {kBOE, kBI, kBDP}},
    {"bc", Op(16), kBMask, kCom, {kBO, kBI, kBD}},
    {"bcl-", Op(16) | 1, kBMask, kPpcCom, {kBOE, kBI, kBDM}},
    {"bcl+", Op(16) | 1, kBMask, kPpcCom, {kBOE, kBI, kBDP}},
    {"bcl", Op(16) | 1, kBMask, kCom, {kBO, kBI, kBD}},
    {"bca-", Op(16) | 2, kBMask, kPpcCom, {kBOE, kBI, kBDMA}},
    {"bca+", Op(16) | 2, kBMask, kPpcCom, {kBOE, kBI, kBDPA}},
    {"bca", Op(16) | 2, kBMask, kCom, {kBO, kBI, kBDA}},
    {"bcla-", Op(16) | 3, kBMask, kPpcCom, {kBOE, kBI, kBDMA}},
    {"bcla+", Op(16) | 3, kBMask, kPpcCom, {kBOE, kBI, kBDPA}},
    {"bcla", Op(16) | 3, kBMask, kCom, {kBO, kBI, kBDA}},

    // --- 17, 18
    {"sc", Op(17) | 2, 0xFFFF0003, kPpc, {kLEV}},
    {"b", Op(18), kBMask, kCom, {kLI}},
    {"bl", Op(18) | 1, kBMask, kCom, {kLI}},
    {"ba", Op(18) | 2, kBMask, kCom, {kLIA}},
    {"bla", Op(18) | 3, kBMask, kCom, {kLIA}},

    // --- 19: branches to LR and CTR, CR logic, returns
    {"mcrf", XL(0), kXMask | 0x0063F800, kCom, {kBF, kBFA}},
    BCLR_CTR("bdnzlr", 0, 16),
    BCLR_CTR("bdnzlrl", 1, 16),
    BCLR_CTR("bdzlr", 0, 18),
    BCLR_CTR("bdzlrl", 1, 18),
    {"blr", XL(16) | Bo(20), kExact, kCom, {}},
    {"blrl", XL(16) | Bo(20) | 1, kExact, kCom, {}},
    {"bctr", XL(528) | Bo(20), kExact, kCom, {}},
    {"bctrl", XL(528) | Bo(20) | 1, kExact, kCom, {}},
    CONDITIONS(BCLR_COND)
    CTR_CONDITIONS(BCLR_CTR_COND)
    BCLR_GENERIC("bclr", 16, 0),
    BCLR_GENERIC("bclrl", 16, 1),
    BCLR_GENERIC("bcctr", 528, 0),
    BCLR_GENERIC("bcctrl", 528, 1),
    {"crnot", XL(33), kXMask, kCom, {kBT, kBA, kBBA}},
    CR_OP("crnor", 33),
    {"rfid", XL(18), kExact, kPpc64, {}},
    {"rfi", XL(50), kExact, kCom, {}},
    CR_OP("crandc", 129),
    {"isync", XL(150), kExact, kPpcCom, {}},
    {"crclr", XL(193), kXMask, kPpcCom, {kBT, kBAT, kBBA}},
    CR_OP("crxor", 193),
    CR_OP("crnand", 225),
    CR_OP("crand", 257),
    {"hrfid", XL(274), kExact, kPwr5Cell, {}},
    {"crset", XL(289), kXMask, kPpcCom, {kBT, kBAT, kBBA}},
    CR_OP("creqv", 289),
    CR_OP("crorc", 417),
    {"crmove", XL(449), kXMask, kPpcCom, {kBT, kBA, kBBA}},
    CR_OP("cror", 449),

    // --- 20 to 29: rotates and logical immediates
    RC("rlwimi", M(20), kMMask, kPpcCom, kRA, kRS, kSH, kMASK),
    RC("rlwimi", M(20), kMMask, kPpcCom, kRA, kRS, kSH, kMBE, kME),
    RC("rotlwi", M(21) | kMe31, kMMask | fMB | fME, kPpcCom, kRA, kRS, kSH),
    RC("clrlwi", M(21) | kMe31, kMMask | fSH | fME, kPpcCom, kRA, kRS, kMB),
    RC("rlwinm", M(21), kMMask, kPpcCom, kRA, kRS, kSH, kMASK),
    RC("rlwinm", M(21), kMMask, kPpcCom, kRA, kRS, kSH, kMBE, kME),
    RC("rotlw", M(23) | kMe31, kMMask | fMB | fME, kPpcCom, kRA, kRS, kRB),
    RC("rlwnm", M(23), kMMask, kPpcCom, kRA, kRS, kRB, kMASK),
    RC("rlwnm", M(23), kMMask, kPpcCom, kRA, kRS, kRB, kMBE, kME),
    {"nop", D(24), kExact, kPpcCom, {}},
    {"ori", D(24), kOpMask, kPpcCom, {kRA, kRS, kUI}},
    {"oris", D(25), kOpMask, kPpcCom, {kRA, kRS, kUI}},
    {"xori", D(26), kOpMask, kPpcCom, {kRA, kRS, kUI}},
    {"xoris", D(27), kOpMask, kPpcCom, {kRA, kRS, kUI}},
    {"andi.", D(28), kOpMask, kPpcCom, {kRA, kRS, kUI}},
    {"andis.", D(29), kOpMask, kPpcCom, {kRA, kRS, kUI}},

    // --- 30: 64-bit rotates
    RC("rotldi", MD(0), kMdMask | fMb6, kPpc64, kRA, kRS, kSH6),
    RC("clrldi", MD(0), kMdMask | fSh6, kPpc64, kRA, kRS, kMB6),
    RC("rldicl", MD(0), kMdMask, kPpc64, kRA, kRS, kSH6, kMB6),
    RC("rldicr", MD(1), kMdMask, kPpc64, kRA, kRS, kSH6, kMB6),
    RC("rldic", MD(2), kMdMask, kPpc64, kRA, kRS, kSH6, kMB6),
    RC("rldimi", MD(3), kMdMask, kPpc64, kRA, kRS, kSH6, kMB6),
    RC("rotld", MDS(8), kMdsMask | fMb6, kPpc64, kRA, kRS, kRB),
    RC("rldcl", MDS(8), kMdsMask, kPpc64, kRA, kRS, kRB, kMB6),
    RC("rldcr", MDS(9), kMdsMask, kPpc64, kRA, kRS, kRB, kMB6),

    // --- 31: compares and traps
    {"cmpw", X(31, 0), kXMask | fL | fBit22, kPpcCom, {kOBF, kRA, kRB}},
    {"cmpd", X(31, 0) | fL, kXMask | fL | fBit22, kPpc64, {kOBF, kRA, kRB}},
    {"cmplw", X(31, 32), kXMask | fL | fBit22, kPpcCom, {kOBF, kRA, kRB}},
    {"cmpld", X(31, 32) | fL, kXMask | fL | fBit22, kPpc64, {kOBF, kRA, kRB}},
    TRAP("twlgt", 4, 1, kPpcCom),
    TRAP("twllt", 4, 2, kPpcCom),
    TRAP("tweq", 4, 4, kPpcCom),
    TRAP("twlge", 4, 5, kPpcCom),
    TRAP("twlle", 4, 6, kPpcCom),
    TRAP("twgt", 4, 8, kPpcCom),
    TRAP("twge", 4, 12, kPpcCom),
    TRAP("twlt", 4, 16, kPpcCom),
    TRAP("twle", 4, 20, kPpcCom),
    TRAP("twne", 4, 24, kPpcCom),
    {"trap", X(31, 4) | To(31), kExact, kPpcCom, {}},
    {"tw", X(31, 4), kXMask, kPpcCom, {kTO, kRA, kRB}},
    TRAP("tdlgt", 68, 1, kPpc64),
    TRAP("tdllt", 68, 2, kPpc64),
    TRAP("tdeq", 68, 4, kPpc64),
    TRAP("tdlge", 68, 5, kPpc64),
    TRAP("tdlle", 68, 6, kPpc64),
    TRAP("tdgt", 68, 8, kPpc64),
    TRAP("tdge", 68, 12, kPpc64),
    TRAP("tdlt", 68, 16, kPpc64),
    TRAP("tdle", 68, 20, kPpc64),
    TRAP("tdne", 68, 24, kPpc64),
    {"td", X(31, 68), kXMask, kPpc64, {kTO, kRA, kRB}},

    // --- 31: integer arithmetic
    XO4("add", 266, kXMask, kPpcCom, kRT, kRA, kRB),
    XO4("addc", 10, kXMask, kPpcCom, kRT, kRA, kRB),
    XO4("adde", 138, kXMask, kPpcCom, kRT, kRA, kRB),
    XO4("addme", 234, kXMask | fRB, kPpcCom, kRT, kRA),
    XO4("addze", 202, kXMask | fRB, kPpcCom, kRT, kRA),
    XO4("subf", 40, kXMask, kPpc, kRT, kRA, kRB),
    XO4("subfc", 8, kXMask, kPpc, kRT, kRA, kRB),
    XO4("subfe", 136, kXMask, kPpc, kRT, kRA, kRB),
    XO4("subfme", 232, kXMask | fRB, kPpc, kRT, kRA),
    XO4("subfze", 200, kXMask | fRB, kPpc, kRT, kRA),
    XO4("neg", 104, kXMask | fRB, kCom, kRT, kRA),
    XO4("mullw", 235, kXMask, kPpcCom, kRT, kRA, kRB),
    XO4("mulld", 233, kXMask, kPpc64, kRT, kRA, kRB),
    XO4("divw", 491, kXMask, kPpc, kRT, kRA, kRB),
    XO4("divwu", 459, kXMask, kPpc, kRT, kRA, kRB),
    XO4("divd", 489, kXMask, kPpc64, kRT, kRA, kRB),
    XO4("divdu", 457, kXMask, kPpc64, kRT, kRA, kRB),
    RC("mulhw", XO(75, 0), kXMask, kPpc, kRT, kRA, kRB),
    RC("mulhwu", XO(11, 0), kXMask, kPpc, kRT, kRA, kRB),
    RC("mulhd", XO(73, 0), kXMask, kPpc64, kRT, kRA, kRB),
    RC("mulhdu", XO(9, 0), kXMask, kPpc64, kRT, kRA, kRB),

    // --- 31: logical, shifts, counts
    RC("and", X(31, 28), kXMask, kCom, kRA, kRS, kRB),
    RC("andc", X(31, 60), kXMask, kCom, kRA, kRS, kRB),
    RC("not", X(31, 124), kXMask, kCom, kRA, kRS, kRBS),
    RC("nor", X(31, 124), kXMask, kCom, kRA, kRS, kRB),
    RC("eqv", X(31, 284), kXMask, kCom, kRA, kRS, kRB),
    RC("xor", X(31, 316), kXMask, kCom, kRA, kRS, kRB),
    RC("orc", X(31, 412), kXMask, kCom, kRA, kRS, kRB),
    {"cctpl", X(31, 444) | 0x00210800, kExact, kCell, {}},
    {"cctpm", X(31, 444) | 0x00421000, kExact, kCell, {}},
    {"cctph", X(31, 444) | 0x00631800, kExact, kCell, {}},
    {"db16cyc", X(31, 444) | 0x03FFF800, kExact, kCell, {}},
    RC("mr", X(31, 444), kXMask, kCom, kRA, kRS, kRBS),
    RC("or", X(31, 444), kXMask, kCom, kRA, kRS, kRB),
    RC("nand", X(31, 476), kXMask, kCom, kRA, kRS, kRB),
    RC("slw", X(31, 24), kXMask, kPpcCom, kRA, kRS, kRB),
    RC("srw", X(31, 536), kXMask, kPpcCom, kRA, kRS, kRB),
    RC("sraw", X(31, 792), kXMask, kPpcCom, kRA, kRS, kRB),
    RC("srawi", X(31, 824), kXMask, kPpcCom, kRA, kRS, kSH),
    RC("sld", X(31, 27), kXMask, kPpc64, kRA, kRS, kRB),
    RC("srd", X(31, 539), kXMask, kPpc64, kRA, kRS, kRB),
    RC("srad", X(31, 794), kXMask, kPpc64, kRA, kRS, kRB),
    RC("sradi", Op(31) | 413 << 2, kXsMask, kPpc64, kRA, kRS, kSH6),
    RC("cntlzw", X(31, 26), kXMask | fRB, kPpcCom, kRA, kRS),
    RC("cntlzd", X(31, 58), kXMask | fRB, kPpc64, kRA, kRS),
    RC("extsh", X(31, 922), kXMask | fRB, kPpcCom, kRA, kRS),
    RC("extsb", X(31, 954), kXMask | fRB, kPpcCom, kRA, kRS),
    RC("extsw", X(31, 986), kXMask | fRB, kPpc64, kRA, kRS),
    {"popcntb", X(31, 122), kXMask | fRB, kPwr5, {kRA, kRS}},

    // --- 31: condition register and special-purpose registers
    {"mfcr", X(31, 19), kXMask | fRA | fRB, kCom, {kRT}},
    {"mfocrf", X(31, 19) | fBit20, kXMask | fBit20 | fBit11, kCom, {kRT, kFXM}},
    {"mtcr", X(31, 144) | fFxm, kXMask | fFxm | fBit20 | fBit11, kCom, {kRS}},
    {"mtocrf", X(31, 144) | fBit20, kXMask | fBit20 | fBit11, kCom, {kFXM, kRS}},
    {"mtcrf", X(31, 144), kXMask | fBit20 | fBit11, kCom, {kFXM, kRS}},
    {"mcrxr", X(31, 512), kXMask | 0x007FF800, kCom, {kBF}},
    SPR_MOVES("xer", 1, kCom),
    SPR_MOVES("lr", 8, kCom),
    SPR_MOVES("ctr", 9, kCom),
    SPR_MOVES("dsisr", 18, kCom),
    SPR_MOVES("dar", 19, kCom),
    SPR_MOVES("dec", 22, kCom),
    SPR_MOVES("sdr1", 25, kCom),
    SPR_MOVES("srr0", 26, kCom),
    SPR_MOVES("srr1", 27, kCom),
    SPR_MOVES("vrsave", 256, kVec),
    SPR_MOVES("asr", 280, kPpc64),
    SPR_MOVES("ear", 282, kPpc),
    // The real-time clock reads and writes through different numbers, as do
    // the control register and the time base.
    MFSPR("mfrtcu", 4, kCom),
    MFSPR("mfrtcl", 5, kCom),
    MTSPR("mtrtcu", 20, kCom),
    MTSPR("mtrtcl", 21, kCom),
    MFSPR("mfctrl", 136, kPwr4),
    MTSPR("mtctrl", 152, kPwr4),
    MFSPR("mftb", 268, kPwr4),
    MFSPR("mftbu", 269, kPwr4),
    MTSPR("mttbl", 284, kPpc),
    MTSPR("mttbu", 285, kPpc),
    MFSPR("mfpvr", 287, kPpc),
    {"mfsprg", X(31, 339) | Spr(256), kXMask | fRB, kPpc, {kRT, kSPRG}},
    {"mtsprg", X(31, 467) | Spr(256), kXMask | fRB, kPpc, {kSPRG, kRS}},
    BAT_MOVES("ibatu", 528),
    BAT_MOVES("ibatl", 529),
    BAT_MOVES("dbatu", 536),
    BAT_MOVES("dbatl", 537),
    {"mfspr", X(31, 339), kXMask, kCom, {kRT, kSPR}},
    {"mtspr", X(31, 467), kXMask, kCom, {kSPR, kRS}},
    // The upper half stands first: the time-base operand of mftb would take it.
    {"mftbu", X(31, 371) | Spr(269), kXMask | fSpr, kPpc, {kRT}},
    {"mftb", X(31, 371), kXMask, kPpc, {kRT, kTBR}},

    // --- 31: system
    {"mfmsr", X(31, 83), kXMask | fRA | fRB, kCom, {kRT}},
    {"mtmsr", X(31, 146), kXMask | 0x001EF800, kCom, {kRS, kLMSR}},
    {"mtmsrd", X(31, 178), kXMask | 0x001EF800, kPpc64, {kRS, kLMSR}},
    {"mfsr", X(31, 595), kXMask | fBit20 | fRB, kPpc32, {kRT, kSR}},
    {"mfsrin", X(31, 659), kXMask | fRA, kPpc32, {kRT, kRB}},
    {"mtsr", X(31, 210), kXMask | fBit20 | fRB, kPpc32, {kSR, kRS}},
    {"mtsrin", X(31, 242), kXMask | fRA, kPpc32, {kRS, kRB}},
    {"mtsrd", X(31, 82), kXMask | fBit20 | fRB, kPpc64, {kSR, kRS}},
    {"mtsrdin", X(31, 114), kXMask | fRA, kPpc64, {kRS, kRB}},
    {"slbie", X(31, 434), kXMask | fRT | fRA, kPpc64, {kRB}},
    {"slbia", X(31, 498), kExact, kPpc64, {}},
    {"slbmte", X(31, 402), kXMask | fRA, kPpc64, {kRS, kRB}},
    {"slbmfev", X(31, 851), kXMask | fRA, kPpc64, {kRT, kRB}},
    {"slbmfee", X(31, 915), kXMask | fRA, kPpc64, {kRT, kRB}},
    {"tlbie", X(31, 306), kXMask | 0x03DF0000, kPpc, {kRB, kL}},
    {"tlbiel", X(31, 274), kXMask | 0x03DF0000, kPwr4, {kRB, kL}},
    {"tlbia", X(31, 370), kExact, kPpc, {}},
    {"tlbsync", X(31, 566), kExact, kPpc, {}},
    {"tlbld", X(31, 978), kXMask | fRT | fRA, kPpc, {kRB}},
    {"tlbli", X(31, 1010), kXMask | fRT | fRA, kPpc, {kRB}},
    {"sync", X(31, 598), kExact, kPpc, {}},
    {"lwsync", X(31, 598) | fL, kExact, kPpc, {}},
    {"ptesync", X(31, 598) | fBit22, kExact, kPpc64, {}},
    {"eieio", X(31, 854), kExact, kPpc, {}},
    {"eciwx", X(31, 310), kXMask, kPpc, {kRT, kRA0, kRB}},
    {"ecowx", X(31, 438), kXMask, kPpc, {kRS, kRA0, kRB}},

    // --- 31: cache management
    {"dcbst", X(31, 54), kXMask | fRT, kPpc, {kRA0, kRB}},
    {"dcbfl", X(31, 86) | fL, kXMask | fRT, kPwr5, {kRA0, kRB}},
    {"dcbf", X(31, 86), kXMask | 0x03800000, kPpc, {kRA0, kRB, kLDCBF}},
    {"dcbtst", X(31, 246), kXMask, kPpc, {kRA0, kRB, kCT}},
    {"dcbt", X(31, 278), kXMask, kPpc, {kRA0, kRB, kCT}},
    {"dcbi", X(31, 470), kXMask | fRT, kPpc, {kRA0, kRB}},
    {"dcba", X(31, 758), kXMask | fRT, kPpc405BookE, {kRA0, kRB}},
    {"icbi", X(31, 982), kXMask | fRT, kPpc, {kRA0, kRB}},
    {"dcbz", X(31, 1014), kXMask | fRT, kPpc, {kRA0, kRB}},
    {"dcbzl", X(31, 1014) | fL, kXMask | fRT, kPwr4Cell, {kRA0, kRB}},

    // --- 31: indexed loads and stores
    {"lwarx", X(31, 20), kXMask & ~1u, kPpc, {kRT, kRA0, kRB, kEH}},
    {"ldarx", X(31, 84), kXMask & ~1u, kPpc64, {kRT, kRA0, kRB, kEH}},
    {"stwcx.", X(31, 150) | 1, kXMask, kPpc, {kRS, kRA0, kRB}},
    {"stdcx.", X(31, 214) | 1, kXMask, kPpc64, {kRS, kRA0, kRB}},
    XFORM("lwzx", 23, kPpcCom, kRT, kRA0, kRB),
    XFORM("lwzux", 55, kPpcCom, kRT, kRAL, kRB),
    XFORM("lbzx", 87, kCom, kRT, kRA0, kRB),
    XFORM("lbzux", 119, kCom, kRT, kRAL, kRB),
    XFORM("lhzx", 279, kCom, kRT, kRA0, kRB),
    XFORM("lhzux", 311, kCom, kRT, kRAL, kRB),
    XFORM("lhax", 343, kCom, kRT, kRA0, kRB),
    XFORM("lhaux", 375, kCom, kRT, kRAL, kRB),
    XFORM("lwax", 341, kPpc64, kRT, kRA0, kRB),
    XFORM("lwaux", 373, kPpc64, kRT, kRAL, kRB),
    XFORM("ldx", 21, kPpc64, kRT, kRA0, kRB),
    XFORM("ldux", 53, kPpc64, kRT, kRAL, kRB),
    XFORM("stwx", 151, kPpcCom, kRS, kRA0, kRB),
    XFORM("stwux", 183, kPpcCom, kRS, kRAS, kRB),
    XFORM("stbx", 215, kCom, kRS, kRA0, kRB),
    XFORM("stbux", 247, kCom, kRS, kRAS, kRB),
    XFORM("sthx", 407, kCom, kRS, kRA0, kRB),
    XFORM("sthux", 439, kCom, kRS, kRAS, kRB),
    XFORM("stdx", 149, kPpc64, kRS, kRA0, kRB),
    XFORM("stdux", 181, kPpc64, kRS, kRAS, kRB),
    XFORM("lwbrx", 534, kPpcCom, kRT, kRA0, kRB),
    XFORM("lhbrx", 790, kCom, kRT, kRA0, kRB),
    XFORM("ldbrx", 532, kCell, kRT, kRA0, kRB),
    XFORM("stwbrx", 662, kPpcCom, kRS, kRA0, kRB),
    XFORM("sthbrx", 918, kCom, kRS, kRA0, kRB),
    XFORM("stdbrx", 660, kCell, kRS, kRA0, kRB),
    XFORM("lswx", 533, kPpcCom, kRT, kRA0, kRB),
    XFORM("stswx", 661, kPpcCom, kRS, kRA0, kRB),
    XFORM("lswi", 597, kPpcCom, kRT, kRA0, kNB),
    XFORM("stswi", 725, kPpcCom, kRS, kRA0, kNB),
    XFORM("lfsx", 535, kCom, kFRT, kRA0, kRB),
    XFORM("lfsux", 567, kCom, kFRT, kRAS, kRB),
    XFORM("lfdx", 599, kCom, kFRT, kRA0, kRB),
    XFORM("lfdux", 631, kCom, kFRT, kRAS, kRB),
    XFORM("stfsx", 663, kCom, kFRS, kRA0, kRB),
    XFORM("stfsux", 695, kCom, kFRS, kRAS, kRB),
    XFORM("stfdx", 727, kCom, kFRS, kRA0, kRB),
    XFORM("stfdux", 759, kCom, kFRS, kRAS, kRB),
    XFORM("stfiwx", 983, kPpc, kFRS, kRA0, kRB),
    XFORM("lfqx", 791, kPwr2, kFRT, kRA, kRB),
    XFORM("lfqux", 823, kPwr2, kFRT, kRA, kRB),
    XFORM("stfqx", 919, kPwr2, kFRS, kRA0, kRB),
    XFORM("stfqux", 951, kPwr2, kFRS, kRA, kRB),

    // --- 31: vector loads, stores and stream control
    VLS("lvsl", 6, kVec),
    VLS("lvsr", 38, kVec),
    VLS("lvebx", 7, kVec),
    VLS("lvehx", 39, kVec),
    VLS("lvewx", 71, kVec),
    VLS("lvx", 103, kVec),
    VLS("lvxl", 359, kVec),
    VLS("stvebx", 135, kVec),
    VLS("stvehx", 167, kVec),
    VLS("stvewx", 199, kVec),
    VLS("stvx", 231, kVec),
    VLS("stvxl", 487, kVec),
    VLS("lvlx", 519, kCellVmx),
    VLS("lvrx", 551, kCellVmx),
    VLS("lvlxl", 775, kCellVmx),
    VLS("lvrxl", 807, kCellVmx),
    VLS("stvlx", 647, kCellVmx),
    VLS("stvrx", 679, kCellVmx),
    VLS("stvlxl", 903, kCellVmx),
    VLS("stvrxl", 935, kCellVmx),
    {"dst", X(31, 342), kStreamMask, kVec, {kRA, kRB, kSTRM}},
    {"dstt", X(31, 342) | fBit25, kStreamMask, kVec, {kRA, kRB, kSTRM}},
    {"dstst", X(31, 374), kStreamMask, kVec, {kRA, kRB, kSTRM}},
    {"dststt", X(31, 374) | fBit25, kStreamMask, kVec, {kRA, kRB, kSTRM}},
    {"dssall", X(31, 822) | fBit25, kStreamMask, kVec, {}},
    {"dss", X(31, 822), kStreamMask, kVec, {kSTRM}},

    // --- 32 to 62: loads and stores with a displacement
    DFORM("lwz", 32, kPpcCom, kRT, kD, kRA0),
    DFORM("lwzu", 33, kPpcCom, kRT, kD, kRAL),
    DFORM("lbz", 34, kCom, kRT, kD, kRA0),
    DFORM("lbzu", 35, kCom, kRT, kD, kRAL),
    DFORM("stw", 36, kPpcCom, kRS, kD, kRA0),
    DFORM("stwu", 37, kPpcCom, kRS, kD, kRAS),
    DFORM("stb", 38, kCom, kRS, kD, kRA0),
    DFORM("stbu", 39, kCom, kRS, kD, kRAS),
    DFORM("lhz", 40, kCom, kRT, kD, kRA0),
    DFORM("lhzu", 41, kCom, kRT, kD, kRAL),
    DFORM("lha", 42, kCom, kRT, kD, kRA0),
    DFORM("lhau", 43, kCom, kRT, kD, kRAL),
    DFORM("sth", 44, kCom, kRS, kD, kRA0),
    DFORM("sthu", 45, kCom, kRS, kD, kRAS),
    DFORM("lmw", 46, kPpcCom, kRT, kD, kRA0),
    DFORM("stmw", 47, kPpcCom, kRS, kD, kRA0),
    DFORM("lfs", 48, kCom, kFRT, kD, kRA0),
    DFORM("lfsu", 49, kCom, kFRT, kD, kRAS),
    DFORM("lfd", 50, kCom, kFRT, kD, kRA0),
    DFORM("lfdu", 51, kCom, kFRT, kD, kRAS),
    DFORM("stfs", 52, kCom, kFRS, kD, kRA0),
    DFORM("stfsu", 53, kCom, kFRS, kD, kRAS),
    DFORM("stfd", 54, kCom, kFRS, kD, kRA0),
    DFORM("stfdu", 55, kCom, kFRS, kD, kRAS),
    {"lq", D(56), kOpMask, kPwr4, {kRTQ, kDQ, kRA0}},
    DFORM("lfqu", 57, kPwr2, kFRT, kD, kRA0),
    {"ld", DS(58, 0), kDsMask, kPpc64, {kRT, kDS, kRA0}},
    {"ldu", DS(58, 1), kDsMask, kPpc64, {kRT, kDS, kRAL}},
    {"lwa", DS(58, 2), kDsMask, kPpc64, {kRT, kDS, kRA0}},

    // --- 59: single-precision arithmetic
    RC("fdivs", A(59, 18), kAMask | fRC, kPpc, kFRT, kFRA, kFRB),
    RC("fsubs", A(59, 20), kAMask | fRC, kPpc, kFRT, kFRA, kFRB),
    RC("fadds", A(59, 21), kAMask | fRC, kPpc, kFRT, kFRA, kFRB),
    RC("fsqrts", A(59, 22), kAMask | fRA | fRC, kPpc, kFRT, kFRB),
    RC("fres", A(59, 24), kEstimateMask, kPpc, kFRT, kFRB, kAL),
    RC("fmuls", A(59, 25), kAMask | fRB, kPpc, kFRT, kFRA, kFRC),
    RC("frsqrtes", A(59, 26), kEstimateMask, kPwr5, kFRT, kFRB, kAL),
    RC("fmsubs", A(59, 28), kAMask, kPpc, kFRT, kFRA, kFRC, kFRB),
    RC("fmadds", A(59, 29), kAMask, kPpc, kFRT, kFRA, kFRC, kFRB),
    RC("fnmsubs", A(59, 30), kAMask, kPpc, kFRT, kFRA, kFRC, kFRB),
    RC("fnmadds", A(59, 31), kAMask, kPpc, kFRT, kFRA, kFRC, kFRB),

    DFORM("stfq", 60, kPwr2, kFRS, kD, kRA),
    DFORM("stfqu", 61, kPwr2, kFRS, kD, kRA),
    {"std", DS(62, 0), kDsMask, kPpc64, {kRS, kDS, kRA0}},
    {"stdu", DS(62, 1), kDsMask, kPpc64, {kRS, kDS, kRAS}},
    {"stq", DS(62, 2), kDsMask, kPwr4, {kRSQ, kDS, kRA0}},

    // --- 63: double-precision arithmetic, FPSCR
    {"fcmpu", X(63, 0), kXMask | 0x00600000, kCom, {kBF, kFRA, kFRB}},
    {"fcmpo", X(63, 32), kXMask | 0x00600000, kCom, {kBF, kFRA, kFRB}},
    RC("frsp", X(63, 12), kXMask | fRA, kCom, kFRT, kFRB),
    RC("fctiw", X(63, 14), kXMask | fRA, kPpcCom, kFRT, kFRB),
    RC("fctiwz", X(63, 15), kXMask | fRA, kPpcCom, kFRT, kFRB),
    RC("fctid", X(63, 814), kXMask | fRA, kPpc64, kFRT, kFRB),
    RC("fctidz", X(63, 815), kXMask | fRA, kPpc64, kFRT, kFRB),
    RC("fcfid", X(63, 846), kXMask | fRA, kPpc64, kFRT, kFRB),
    RC("fdiv", A(63, 18), kAMask | fRC, kPpcCom, kFRT, kFRA, kFRB),
    RC("fsub", A(63, 20), kAMask | fRC, kPpcCom, kFRT, kFRA, kFRB),
    RC("fadd", A(63, 21), kAMask | fRC, kPpcCom, kFRT, kFRA, kFRB),
    RC("fsqrt", A(63, 22), kAMask | fRA | fRC, kPpc | kPwr2, kFRT, kFRB),
    RC("fsel", A(63, 23), kAMask, kPpc, kFRT, kFRA, kFRC, kFRB),
    RC("fre", A(63, 24), kEstimateMask, kPwr5, kFRT, kFRB, kAL),
    RC("fmul", A(63, 25), kAMask | fRB, kPpcCom, kFRT, kFRA, kFRC),
    RC("frsqrte", A(63, 26), kEstimateMask, kPpc, kFRT, kFRB, kAL),
    RC("fmsub", A(63, 28), kAMask, kPpcCom, kFRT, kFRA, kFRC, kFRB),
    RC("fmadd", A(63, 29), kAMask, kPpcCom, kFRT, kFRA, kFRC, kFRB),
    RC("fnmsub", A(63, 30), kAMask, kPpcCom, kFRT, kFRA, kFRC, kFRB),
    RC("fnmadd", A(63, 31), kAMask, kPpcCom, kFRT, kFRA, kFRC, kFRB),
    RC("fneg", X(63, 40), kXMask | fRA, kCom, kFRT, kFRB),
    RC("fmr", X(63, 72), kXMask | fRA, kCom, kFRT, kFRB),
    RC("fnabs", X(63, 136), kXMask | fRA, kCom, kFRT, kFRB),
    RC("fabs", X(63, 264), kXMask | fRA, kCom, kFRT, kFRB),
    RC("frin", X(63, 392), kXMask | fRA, kPwr5, kFRT, kFRB),
    RC("friz", X(63, 424), kXMask | fRA, kPwr5, kFRT, kFRB),
    RC("frip", X(63, 456), kXMask | fRA, kPwr5, kFRT, kFRB),
    RC("frim", X(63, 488), kXMask | fRA, kPwr5, kFRT, kFRB),
    RC("mtfsb1", X(63, 38), kXMask | fRA | fRB, kCom, kBTF),
    RC("mtfsb0", X(63, 70), kXMask | fRA | fRB, kCom, kBTF),
    {"mcrfs", X(63, 64), kXMask | 0x0063F800, kCom, {kBF, kBFA}},
    RC("mtfsfi", X(63, 134), kXMask | 0x007F0800, kCom, kBFF, kU),
    RC("mffs", X(63, 583), kXMask | fRA | fRB, kCom, kFRT),
    RC("mtfsf", X(63, 711), kXMask, kCom, kFLM, kFRB),
};

#undef RC
#undef XO4
#undef TRAPI
#undef TRAP
#undef BC_FORMS
#undef CONDITIONS
#undef CTR_CONDITIONS
#undef BC_COND
#undef BC_CTR
#undef BC_CTR_COND
#undef BCLR_ONE
#undef BCLR_COND
#undef BCLR_CTR
#undef BCLR_CTR_COND
#undef BCLR_GENERIC
#undef CR_OP
#undef MFSPR
#undef MTSPR
#undef SPR_MOVES
#undef BAT_MOVES
#undef DFORM
#undef XFORM
#undef VX3
#undef VX2
#undef VXU
#undef VXS
#undef VCMP
#undef VA4
#undef VFMA
#undef VLS
#undef V128MEM
#undef V128R3
#undef V128U

// Counts the rows after macro expansion, so it is far larger than the number of lines above.
// BuildTable stores row indices as uint16_t, which limits it to 65536.
constexpr size_t kRowCount = std::size(kRows);

// Every row is self-consistent: fixed bits inside the mask, the table grouped
// by ascending primary opcode, operand lists of known operands within five.
constexpr bool RowsAreWellFormed() {
  // Runs in the compiler alone and stops at the first bad row; the failed assertion then doesn't
  // say which row it was.
  for (size_t i = 0; i < kRowCount; ++i) {
    const Row& row = kRows[i];
    // A fixed bit outside the mask would make the row dead: a masked word has zero there and could
    // not equal the opcode.
    if ((row.opcode & ~row.mask) != 0) return false;
    // The primary opcode is the top six bits. Comparing neighbours is enough to prove ascending
    // order for the whole table, and it keeps the rows of one primary opcode in one unbroken run.
    // Equal values are allowed; the first row has no predecessor.
    if (i > 0 && (kRows[i - 1].opcode >> 26) > (row.opcode >> 26)) return false;
    // Length of the operand list, up to the first kNoOperand. The bound of 8 keeps a completely
    // filled list from being read past its end.
    size_t used = 0;
    while (used < 8 && row.operands[used] != kNoOperand) ++used;
    // Five is reached, for example by "vpkd3d128" and by the "rlwinm" form with separate mask
    // bounds. A row with a sixth operand stops the build here, although the array has room for
    // eight.
    if (used > 5) return false;
    for (size_t k = 0; k < used; ++k) {
      // Operand numbers at or above kOperandCount name no operand.
      if (row.operands[k] >= kOperandCount) return false;
    }
  }
  // An empty operand list passes, as "blr" and "isync" need.
  return true;
}
// Turns a mistake in the table into a build error, so nothing has to be checked when the program
// runs.
static_assert(RowsAreWellFormed());

// Gives every entry the number of its base mnemonic, numbering the bases from
// 1 in the order of their first appearance.
constexpr std::array<OpcodeEntry, kRowCount> BuildTable() {
  // Holds row indices, not rows: the table itself must keep its order, so just this list is
  // sorted.
  std::array<uint16_t, kRowCount> by_base{};
  // Starts as 0, 1, 2 and so on, one index for each row.
  std::iota(by_base.begin(), by_base.end(), uint16_t{0});
  // Brings rows with the same base next to each other, however far apart they stand in the table.
  // The two "mftb" rows, one reading register 268 and one using the time-base operand, become
  // neighbours here. One pass can then find the groups, without searching all earlier rows for
  // each row.
  std::sort(by_base.begin(), by_base.end(), [](uint16_t a, uint16_t b) {
    const std::string_view base_a = BaseMnemonic(kRows[a].mnemonic);
    const std::string_view base_b = BaseMnemonic(kRows[b].mnemonic);
    // Equal bases are ordered by row index, so each group begins with its earliest row. std::sort
    // promises no order for equal elements, and without this tie-break a later row could lead the
    // group, which the numbering below can't handle.
    return base_a != base_b ? base_a < base_b : a < b;
  });
  // first[i]: the first row that has the base of row i.
  std::array<uint16_t, kRowCount> first{};
  // Walks the sorted list and passes the leader's index along each group. If rows 7, 9 and 12
  // share a base, they come in that order, row 7 names itself and the other two take over its 7.
  for (size_t k = 0; k < kRowCount; ++k) {
    const uint16_t row = by_base[k];
    // The test for k == 0 comes first because by_base[k - 1] doesn't exist for the first element.
    const bool starts_group = k == 0 || BaseMnemonic(kRows[row].mnemonic) != BaseMnemonic(kRows[by_base[k - 1]].mnemonic);
    // The predecessor belongs to the same group and was filled in one step earlier, so its value
    // is already the leader's index.
    first[row] = starts_group ? row : first[by_base[k - 1]];
  }
  // Filled in the order of kRows, so index i means the same row in both arrays and the precedence
  // between rows is kept.
  std::array<OpcodeEntry, kRowCount> table{};
  // Incremented before use, so the first id is 1. Zero stays free for BuilderIdOf to report an
  // unknown name.
  uint32_t next_id = 0;
  for (size_t i = 0; i < kRowCount; ++i) {
    const Row& row = kRows[i];
    OpcodeEntry& entry = table[i];
    // Refers to the row's string literal, which lasts as long as the program.
    entry.mnemonic = row.mnemonic;
    entry.opcode = row.opcode;
    entry.mask = row.mask;
    entry.flags = row.flags;
    // Copies all eight slots, so the terminating zeros reach the entry as well.
    std::copy(std::begin(row.operands), std::end(row.operands), std::begin(entry.operands));
    // A group's leader draws a new number and later rows take the leader's. This works in one pass
    // because first[i] is never greater than i, so the leader's entry is complete by then. The ids
    // come out without gaps, in order of first appearance.
    entry.id = first[i] == i ? ++next_id : table[first[i]].id;
  }
  return table;
}

// Evaluated by the compiler and stored as constant data, so there is no start-up work and no
// initialization order to watch.
constexpr auto kTable = BuildTable();

// Takes the maximum rather than the last entry's id, because a later row may share the base of an
// earlier one and repeat a smaller number. As the ids have no gaps, this is also the number of
// distinct base mnemonics.
constexpr uint32_t kLastId = [] {
  uint32_t last = 0;
  for (const OpcodeEntry& entry : kTable) last = std::max(last, entry.id);
  return last;
}();

}  // namespace

// The view covers constant data and stays valid for the whole run. Entries keep the order of
// kRows, ascending by primary opcode, and a caller that reorders a copy loses the precedence of
// special forms over general ones.
std::span<const OpcodeEntry> OpcodeTable() {
  return kTable;
}

// Scans the table and compares base mnemonics exactly. The argument is not reduced to its base
// first, so the caller has to pass it in that form. The first hit is enough because all rows of a
// base share its id; an unknown name gives 0. The cost grows with the table, so repeated lookups
// are better kept by the caller.
uint32_t BuilderIdOf(std::string_view base_mnemonic) {
  for (const OpcodeEntry& entry : kTable) {
    if (BaseMnemonic(entry.mnemonic) == base_mnemonic) return entry.id;
  }
  return 0;
}

// The highest id found in the table, not the highest in use: the two functions below hand out the
// next two. An array indexed by builder id, with slot 0 unused, therefore needs this value plus 3
// elements.
uint32_t LastTableBuilderId() {
  return kLastId;
}

// "vupkhsh128" has no row of its own, since it shares the encoding of "vupkhsb128" and differs by
// its A field of 96. It still needs a separate id, so it gets the first one past the table.
// BuilderIdOf can't find it by name. Like all ids it shifts when a new base mnemonic enters the
// table, so don't store it beyond one build.
uint32_t Vupkhsh128BuilderId() {
  return kLastId + 1;
}

// The counterpart for "vupklsh128", which shares the encoding of "vupklsb128". A further id
// outside the table would have to start at kLastId + 3 to stay distinct.
uint32_t Vupklsh128BuilderId() {
  return kLastId + 2;
}

}  // namespace zav::codegen::ppc
