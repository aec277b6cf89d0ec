/*
 * Tests the PowerPC disassembler through tables of instruction words with the expected mnemonic,
 * operand slots and text, and through generated words checked against properties of the opcode
 * table. Most tests go through Decode, which turns a word into big-endian bytes and uses the
 * calling thread's decoder state unless it is given another. The later tests cover words without
 * an entry, the choice of dialect, input that is too short or out of range, agreement of the
 * decode cache with direct decoding, and the separate state of each thread.
 */
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "codegen/isa/ppc_disassembler.h"

namespace {

namespace ppc = zav::codegen::ppc;

// The address matters for relative branches, whose target is computed from it. A null state
// selects the thread's own, so a test that changes the dialect should pass a local state and leave
// the shared one as other tests expect it.
ppc::PpcDecoded Decode(uint32_t word, uint32_t address = 0x82000000, ppc::DecoderState* state = nullptr) {
  const uint8_t bytes[4] = {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
  ppc::PpcDecoded decoded;
  // The result is the number of bytes consumed. It has to be 4 even for a word that matches no
  // entry, which comes back with a null entry and a .long text. EXPECT does not return early, so
  // the caller gets the decoded value after a failure too.
  EXPECT_EQ(ppc::DisassembleWord(state ? *state : ppc::ThreadDecoderState(), bytes, 4, address, decoded), 4);
  return decoded;
}

// A word without an entry gives an empty string, so a comparison with the expected mnemonic fails
// with a message instead of reading through a null pointer.
std::string Mnemonic(const ppc::PpcDecoded& decoded) {
  return decoded.entry ? decoded.entry->mnemonic : "";
}

// Slots hold the operand values as 32-bit words, with signed immediates sign-extended: the -96 of
// a stwu is 0xFFFFFFA0. They can hold more than the text shows, such as a CR field of 0 that the
// text omits.
struct WordCase {
  uint32_t word;
  uint32_t address;
  const char* mnemonic;
  std::vector<uint32_t> slots;  // the leading slots; the others must be 0
  const char* text;
};

void ExpectDecodes(const WordCase& c) {
  const ppc::PpcDecoded decoded = Decode(c.word, c.address);
  SCOPED_TRACE(fmt::format("word 0x{:08X}", c.word));
  EXPECT_EQ(decoded.word, c.word);
  EXPECT_EQ(Mnemonic(decoded), c.mnemonic);
  EXPECT_STREQ(decoded.text, c.text);
  // All eight slots are compared, so an operand that is left over or written too far also fails
  // the case.
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(decoded.operands[i], i < c.slots.size() ? c.slots[i] : 0u) << "slot " << i;
  }
}

TEST(PpcDisassembler, DecodesMnemonicOperandSlotsAndText) {
  // Some rows traced: 0x409A0010 has BI 26, which is bit 2 (eq) of field 6, hence bne with cr6,
  // and its displacement 0x10 is added to the address. The ba row has the absolute bit set, so its
  // target ignores the address. Split fields must be joined: sradi 0x7C7A0E76 has the low shift
  // bits 1 and the separate high bit set, which gives 33.
  const WordCase cases[] = {
      {0x80610010, 0, "lwz", {3, 16, 1}, "r3,16(r1)"},
      {0x9421FFA0, 0, "stwu", {1, 0xFFFFFFA0, 1}, "r1,-96(r1)"},
      {0x48000101, 0x82000000, "bl", {0x82000100}, "0x82000100"},
      {0x4BFFFFFC, 0x82000000, "b", {0x81FFFFFC}, "0x81fffffc"},
      {0x4BFFFFF8, 0x4, "b", {0xFFFFFFFC}, "0xfffffffc"},  // wraps modulo 2^32
      {0x4BFFFFFE, 0x82000000, "ba", {0xFFFFFFFC}, "0xfffffffc"},
      {0x409A0010, 0x82000100, "bne", {6, 0x82000110}, "cr6,0x82000110"},
      {0x419EFFF8, 0x82000100, "beq", {7, 0x820000F8}, "cr7,0x820000f8"},
      {0x41820010, 0x82000000, "beq", {0, 0x82000010}, "0x82000010"},
      {0x4200FFF0, 0x82000010, "bdnz", {0x82000000}, "0x82000000"},
      {0x4D820020, 0, "beqlr", {}, ""},
      {0x4C9A0020, 0, "bnelr", {6}, "cr6"},
      {0x4E800421, 0, "bctrl", {}, ""},
      {0x4C060420, 0, "bcctr", {0, 6}, "0,4*cr1+eq"},
      {0x4E860820, 0, "bclr", {20, 6, 1}, "20,4*cr1+eq,1"},
      {0x38600005, 0, "li", {3, 5}, "r3,5"},
      {0x3863FFFF, 0, "addi", {3, 3, 0xFFFFFFFF}, "r3,r3,-1"},
      {0x38030008, 0, "addi", {0, 3, 8}, "r0,r3,8"},
      {0x3C608200, 0, "lis", {3, 0xFFFF8200}, "r3,-32256"},
      {0x3C647FFF, 0, "addis", {3, 4, 0x7FFF}, "r3,r4,32767"},
      {0x28030005, 0, "cmplwi", {0, 3, 5}, "r3,5"},
      {0x2B030005, 0, "cmplwi", {6, 3, 5}, "cr6,r3,5"},
      {0x2C23FFFB, 0, "cmpdi", {0, 3, 0xFFFFFFFB}, "r3,-5"},
      {0x7F832000, 0, "cmpw", {7, 3, 4}, "cr7,r3,r4"},
      {0x1400A610, 0, "vand128", {0, 64, 20}, "v0,v64,v20"},
      {0x4E800020, 0, "blr", {}, ""},
      {0x4E800420, 0, "bctr", {}, ""},
      {0x7C641B78, 0, "mr", {4, 3, 0}, "r4,r3"},
      {0x7C641B79, 0, "mr.", {4, 3, 0}, "r4,r3"},
      {0x7C632378, 0, "or", {3, 3, 4}, "r3,r3,r4"},
      {0x7C6320F8, 0, "nor", {3, 3, 4}, "r3,r3,r4"},
      {0x7C6418F9, 0, "not.", {4, 3, 0}, "r4,r3"},
      {0x60000000, 0, "nop", {}, ""},
      {0x6063FFFF, 0, "ori", {3, 3, 0xFFFF}, "r3,r3,65535"},
      {0x7C210B78, 0, "cctpl", {}, ""},
      {0x7FFFFB78, 0, "db16cyc", {}, ""},
      {0x7C642E15, 0, "addo.", {3, 4, 5}, "r3,r4,r5"},
      {0x100000CF, 0, "lvx128", {96, 0, 0}, "v96,r0,r0"},
      {0x7C0018AC, 0, "dcbf", {0, 3}, "0,r3"},
      {0x7E04222C, 0, "dcbt", {4, 4, 16}, "r4,r4,16"},
      {0x7C2007EC, 0, "dcbzl", {0, 0}, "0,r0"},
      {0x4C421242, 0, "crset", {2, 0, 0}, "eq"},
      {0x4C221182, 0, "crxor", {1, 2, 2}, "gt,eq,eq"},
      {0x4C221042, 0, "crnot", {1, 2, 0}, "gt,eq"},
      {0x4F9DEB82, 0, "crmove", {28, 29, 0}, "4*cr7+lt,4*cr7+gt"},
      {0x4C000182, 0, "crclr", {0, 0, 0}, "lt"},
      {0x5483003E, 0, "rotlwi", {3, 4, 0}, "r3,r4,0"},
      {0x548306FE, 0, "clrlwi", {3, 4, 27}, "r3,r4,27"},
      {0x548310BA, 0, "rlwinm", {3, 4, 2, 2, 29}, "r3,r4,2,2,29"},
      {0x5C83283E, 0, "rotlw", {3, 4, 5}, "r3,r4,r5"},
      {0x7883F060, 0, "rldicl", {3, 4, 30, 33}, "r3,r4,30,33"},
      {0x78830020, 0, "clrldi", {3, 4, 32}, "r3,r4,32"},
      {0x78831000, 0, "rotldi", {3, 4, 2}, "r3,r4,2"},
      {0x7C7A0E76, 0, "sradi", {26, 3, 33}, "r26,r3,33"},
      {0x7C6FF120, 0, "mtcr", {3}, "r3"},
      {0x7C708120, 0, "mtocrf", {8, 3}, "8,r3"},
      {0x7C63A120, 0, "mtcrf", {0x3A, 3}, "58,r3"},
      {0x7C600026, 0, "mfcr", {3}, "r3"},
      {0x7C708026, 0, "mfocrf", {3, 8}, "r3,8"},
      {0x7C6802A6, 0, "mflr", {3}, "r3"},
      {0x7C6903A6, 0, "mtctr", {3}, "r3"},
      {0x7C7043A6, 0, "mtsprg", {0, 3}, "0,r3"},
      {0x7C7342A6, 0, "mfsprg", {3, 3}, "r3,3"},
      {0x7C7482A6, 0, "mfibatu", {3, 2}, "r3,2"},
      {0x7C7582A6, 0, "mfibatl", {3, 2}, "r3,2"},
      {0x7C90C2A6, 0, "mfspr", {4, 784}, "r4,784"},
      {0x7C6C42E6, 0, "mftb", {3, 0}, "r3"},
      {0x7C6D42E6, 0, "mftbu", {3}, "r3"},
      {0x7C6C42A6, 0, "mftb", {3}, "r3"},
      {0x7C0004AC, 0, "sync", {}, ""},
      {0x7C2004AC, 0, "lwsync", {}, ""},
      {0x7C610164, 0, "mtmsrd", {3, 1}, "r3,1"},
      {0x7C002264, 0, "tlbie", {4, 0}, "r4"},
      {0x44000002, 0, "sc", {0}, ""},
      {0x7FE00008, 0, "trap", {}, ""},
      {0x7C832008, 0, "tweq", {3, 4}, "r3,r4"},
      {0x0CA30010, 0, "twlgei", {3, 16}, "r3,16"},
      {0x0CC3FFFF, 0, "twllei", {3, 0xFFFFFFFF}, "r3,-1"},
      {0x7C6404AA, 0, "lswi", {3, 4, 32}, "r3,r4,32"},
      {0xE864FFFA, 0, "lwa", {3, 0xFFFFFFF8, 4}, "r3,-8(r4)"},
      {0xE0440020, 0, "lq", {2, 32, 4}, "r2,32(r4)"},
      {0xF8640000, 0, "std", {3, 0, 4}, "r3,0(r4)"},
      {0xFC21082A, 0, "fadd", {1, 1, 1}, "f1,f1,f1"},
      {0xFC4118FA, 0, "fmadd", {2, 1, 3, 3}, "f2,f1,f3,f3"},
      {0xFF80F10C, 0, "mtfsfi", {7, 15}, "7,15"},
      {0xFC9C0080, 0, "mcrfs", {1, 7}, "cr1,cr7"},
      {0x1063220C, 0, "vspltb", {3, 4, 3}, "v3,v4,3"},
      {0x107F038C, 0, "vspltisw", {3, 0xFFFFFFFF}, "v3,-1"},
      {0x106322EC, 0, "vsldoi", {3, 3, 4, 11}, "v3,v3,v4,11"},
      {0x10633E2E, 0, "vmaddfp", {3, 3, 24, 7}, "v3,v3,v24,v7"},
      {0x106325C6, 0, "vcmpgefp.", {3, 3, 4}, "v3,v3,v4"},
      {0x7C0320CE, 0, "lvx", {0, 3, 4}, "v0,r3,r4"},
      {0x7C60040E, 0, "lvlx", {3, 0, 0}, "v3,0,r0"},
      {0x7E00066C, 0, "dssall", {}, ""},
  };
  for (const WordCase& c : cases) ExpectDecodes(c);
}

// Rows whose fields the instruction set restricts: the system and POWER5
// rows of the dialect, update forms whose base is register-or-zero (RA 0, an
// invalid form, shows 0), and the quadword accesses, whose register pair
// starts at an even register.
TEST(PpcDisassembler, DecodesRestrictedFieldsAsTheInstructionSetDefinesThem) {
  // The two quadword rows hold an odd register: RT in 0xE0A30010 is 5, and the expected slot and
  // text are 4. With dcbf, L 1 selects dcbfl, 0 prints nothing and 3 appears as a third operand. A
  // base of 0 in an update form prints as a plain 0, not r0.
  const WordCase cases[] = {
      {0x7C2B00F4, 0, "popcntb", {11, 1}, "r11,r1"},
      {0x7C6500A4, 0, "mtsrd", {5, 3}, "5,r3"},
      {0x7C6020E4, 0, "mtsrdin", {3, 4}, "r3,r4"},
      {0x7C0027A4, 0, "tlbld", {4}, "r4"},
      {0x7C0027E4, 0, "tlbli", {4}, "r4"},
      {0x7C2320AC, 0, "dcbfl", {3, 4}, "r3,r4"},
      {0x7C0320AC, 0, "dcbf", {3, 4}, "r3,r4"},
      {0x7C6320AC, 0, "dcbf", {3, 4, 3}, "r3,r4,3"},
      {0x84600010, 0, "lwzu", {3, 16, 0}, "r3,16(0)"},
      {0x84640010, 0, "lwzu", {3, 16, 4}, "r3,16(r4)"},
      {0x9C60FFF0, 0, "stbu", {3, 0xFFFFFFF0, 0}, "r3,-16(0)"},
      {0xA4600002, 0, "lhzu", {3, 2, 0}, "r3,2(0)"},
      {0xE8600009, 0, "ldu", {3, 8, 0}, "r3,8(0)"},
      {0xCC200008, 0, "lfdu", {1, 8, 0}, "f1,8(0)"},
      {0x7C6020EE, 0, "lbzux", {3, 0, 4}, "r3,0,r4"},
      {0x7C60216E, 0, "stwux", {3, 0, 4}, "r3,0,r4"},
      {0xE0A30010, 0, "lq", {4, 16, 3}, "r4,16(r3)"},
      {0xF8A30012, 0, "stq", {4, 16, 3}, "r4,16(r3)"},
  };
  for (const WordCase& c : cases) ExpectDecodes(c);
}

// The VMX128 register fields are split: VD128 takes bits 2-3 as its top two
// bits, VA128 bits 5 and 10, VB128 bits 0-1.
TEST(PpcDisassembler, AssemblesSplitVector128RegisterFields) {
  // Bits are counted from the low end. In VA128, bit 5 adds 32 and bit 10 adds 64. The immediate
  // of vpermwi128 is split as well: in 0x1AE13391 the low five bits are 1 and the upper three are
  // 6, so it is 6 * 32 + 1 = 193. In the unpack rows the last slot is VA128, which the text does
  // not show, so only the slots tell the halfword rows from the byte row.
  const WordCase cases[] = {
      {0x100000CF, 0, "lvx128", {96, 0, 0}, "v96,r0,r0"},         // VD bits 2-3 = 3
      {0x100000C7, 0, "lvx128", {32, 0, 0}, "v32,r0,r0"},         // VD bit 2
      {0x1400A610, 0, "vand128", {0, 64, 20}, "v0,v64,v20"},      // VA bit 10
      {0x14000230, 0, "vand128", {0, 32, 0}, "v0,v32,v0"},        // VA bit 5
      {0x14000213, 0, "vand128", {0, 0, 96}, "v0,v0,v96"},        // VB bits 0-1
      {0x17FFFE3F, 0, "vand128", {127, 127, 127}, "v127,v127,v127"},
      {0x1750884E, 0, "vperm128", {122, 16, 81, 1}, "v122,v16,v81,v1"},
      {0x1AE13391, 0, "vpermwi128", {23, 38, 193}, "v23,v38,193"},
      {0x18895EDD, 0, "vpkd3d128", {100, 43, 2, 1, 3}, "v100,v43,2,1,3"},
      {0x1BBAE711, 0, "vrlimi128", {29, 60, 26, 0}, "v29,v60,26,0"},
      {0x10AB2053, 0, "vsldoi128", {5, 11, 100, 1}, "v5,v11,v100,1"},
      {0x18F4B77F, 0, "vspltisw128", {103, 118, 0xFFFFFFF4}, "v103,v118,-12"},
      {0x15C42CF2, 0, "vmaddfp128", {14, 100, 69, 14}, "v14,v100,v69,v14"},
      {0x16791117, 0, "vmaddcfp128", {51, 25, 51, 98}, "v51,v25,v51,v98"},
      {0x1ACC686A, 0, "vcmpeqfp128.", {86, 44, 77}, "v86,v44,v77"},
      // The halfword unpacks: the byte unpacks' encodings with VA128 96.
      {0x1A00BB8E, 0, "vupkhsb128", {112, 87, 0}, "v112,v87"},
      {0x1960D7A9, 0, "vupkhsb128", {75, 58, 96}, "v75,v58,v96"},
      {0x1AA0A7E3, 0, "vupklsb128", {21, 116, 96}, "v21,v116,v96"},
  };
  for (const WordCase& c : cases) ExpectDecodes(c);
}

// One word per vector-128 row, with the text of the encoding notes.
TEST(PpcDisassembler, DecodesEveryVector128Row) {
  struct Vector {
    uint32_t word;
    const char* text;
  };
  // Rows that also read their destination name it twice, as vmaddfp128 does with v14 and
  // vmaddcfp128 with v51, so these words check the repeated operand too.
  const Vector vectors[] = {
      {0x10AB2053, "vsldoi128 v5,v11,v100,1"},     {0x11487007, "lvsl128 v42,r8,r14"},
      {0x11EFC84B, "lvsr128 v79,r15,r25"},         {0x1296208F, "lvewx128 v116,r22,r4"},
      {0x133D78C3, "lvx128 v25,r29,r15"},          {0x13C4D187, "stvewx128 v62,r4,r26"},
      {0x106B29CF, "stvx128 v99,r11,r5"},          {0x111282C3, "lvxl128 v8,r18,r16"},
      {0x11B9DBC7, "stvxl128 v45,r25,r27"},        {0x1240340B, "lvlx128 v82,r0,r6"},
      {0x12E78C4F, "lvrx128 v119,r7,r17"},         {0x138EE503, "stvlx128 v28,r14,r28"},
      {0x10353D4B, "stvrx128 v65,r21,r7"},         {0x10DC960F, "lvlxl128 v102,r28,r18"},
      {0x1163EE43, "lvrxl128 v11,r3,r29"},         {0x120A4707, "stvlxl128 v48,r10,r8"},
      {0x12B19F4B, "stvrxl128 v85,r17,r19"},       {0x1750884E, "vperm128 v122,v16,v81,v1"},
      {0x17E57413, "vaddfp128 v31,v69,v110"},      {0x149A5C78, "vsubfp128 v68,v122,v11"},
      {0x152F40BD, "vmulfp128 v105,v47,v40"},      {0x15C42CF2, "vmaddfp128 v14,v100,v69,v14"},
      {0x16791117, "vmaddcfp128 v51,v25,v51,v98"}, {0x170EFD5B, "vnmsubfp128 v88,v78,v127,v88"},
      {0x17A3E19C, "vmsum3fp128 v125,v3,v28"},     {0x1458C9F5, "vmsum4fp128 v34,v56,v57"},
      {0x14EDB62A, "vpkshss128 v71,v109,v86"},     {0x15829A3F, "vand128 v108,v34,v115"},
      {0x16378640, "vpkshus128 v17,v87,v16"},      {0x16CC6A55, "vandc128 v54,v12,v45"},
      {0x1761568A, "vpkswss128 v91,v65,v74"},      {0x14163EB3, "vnor128 v0,v118,v103"},
      {0x14AB22E4, "vpkswus128 v37,v43,v4"},       {0x15400EF9, "vor128 v74,v96,v33"},
      {0x15F5F30D, "vpkuhum128 v111,v21,v62"},     {0x168ADF12, "vxor128 v20,v74,v91"},
      {0x173FC767, "vpkuhus128 v57,v127,v120"},    {0x17D4AB78, "vsel128 v94,v52,v21,v94"},
      {0x146997A1, "vpkuwum128 v3,v105,v50"},      {0x151E7B96, "vslo128 v40,v30,v79"},
      {0x15B367CB, "vpkuwus128 v77,v83,v108"},     {0x16484BDC, "vsro128 v114,v8,v9"},
      {0x1AE13391, "vpermwi128 v23,v38,193"},      {0x1B891A36, "vcfpsxws128 v60,v67,9"},
      {0x183E027F, "vcfpuxws128 v97,v96,30"},      {0x18D3EAB3, "vcsxwfp128 v6,v125,-13"},
      {0x1968D2F4, "vcuxwfp128 v43,v26,8"},        {0x1A00BB39, "vrfim128 v80,v55"},
      {0x1AA0A37E, "vrfin128 v117,v84"},           {0x1B408BB3, "vrfip128 v26,v113"},
      {0x1BE073F4, "vrfiz128 v63,v14"},            {0x18895EDD, "vpkd3d128 v100,v43,2,1,3"},
      {0x19204632, "vrefp128 v9,v72"},             {0x19C02E77, "vrsqrtefp128 v46,v101"},
      {0x1A6016B8, "vexptefp128 v83,v2"},          {0x1B00FEFC, "vlogefp128 v120,v31"},
      {0x1BBAE711, "vrlimi128 v29,v60,26,0"},      {0x185FCF3A, "vspltw128 v66,v89,31"},
      {0x18F4B77F, "vspltisw128 v103,v118,-12"},   {0x19899FF0, "vupkd3d128 v12,v19,9"},
      {0x1A378425, "vcmpeqfp128 v49,v119,v48"},    {0x1ACC686A, "vcmpeqfp128. v86,v44,v77"},
      {0x1B61547F, "vrlw128 v123,v97,v106"},       {0x18163884, "vcmpgefp128 v32,v22,v7"},
      {0x18AB24C9, "vcmpgefp128. v69,v75,v36"},    {0x194008DE, "vslw128 v106,v0,v65"},
      {0x19F5F122, "vcmpgtfp128 v15,v53,v94"},     {0x1A8ADD67, "vcmpgtfp128. v52,v106,v123"},
      {0x1B3FC158, "vsraw128 v89,v31,v24"},        {0x1BD4AD8D, "vcmpbfp128 v126,v84,v53"},
      {0x186991C6, "vcmpbfp128. v35,v9,v82"},      {0x191E79FB, "vsrw128 v72,v62,v111"},
      {0x19B3662C, "vcmpequw128 v109,v115,v12"},   {0x1A484A61, "vcmpequw128. v18,v40,v41"},
      {0x1AFD3686, "vmaxfp128 v55,v93,v70"},       {0x1B921ACB, "vminfp128 v92,v18,v99"},
      {0x18270700, "vmrghw128 v1,v71,v0"},         {0x18DCEF64, "vmrglw128 v38,v124,v29"},
      {0x1A00BB8E, "vupkhsb128 v112,v87"},         {0x1B408BC4, "vupklsb128 v58,v17"},
  };
  for (const Vector& v : vectors) {
    const ppc::PpcDecoded decoded = Decode(v.word);
    EXPECT_EQ(fmt::format("{} {}", Mnemonic(decoded), decoded.text), v.text) << fmt::format("0x{:08X}", v.word);
    // Has to stop the test here, because the next line reads through the entry. The mnemonic
    // comparison above copes with null.
    ASSERT_NE(decoded.entry, nullptr);
    // Compared for equality, not as a mask: a vector-128 row must belong to that dialect alone.
    EXPECT_EQ(decoded.entry->flags, ppc::kDialectVmx128);
  }
}

// No row shadows a vector-128 row: whatever its free bits hold, the word
// decodes as that row. Primary opcode 5 is full, every word decodes.
TEST(PpcDisassembler, Vector128RowsAreNotShadowed) {
  // A fixed seed makes the sequence the same on every run, so a failing word can be reproduced.
  std::mt19937 random(7);
  for (const ppc::OpcodeEntry& entry : ppc::OpcodeTable()) {
    if (entry.flags != ppc::kDialectVmx128) continue;
    for (int i = 0; i < 300; ++i) {
      // Keeps the bits that identify the row and randomizes the rest, operand fields included.
      const uint32_t word = entry.opcode | (random() & ~entry.mask);
      // Compares addresses, not names, since several rows can share a mnemonic. This relies on the
      // decoder returning pointers into the same table that OpcodeTable() gives.
      ASSERT_EQ(Decode(word).entry, &entry) << fmt::format("0x{:08X} is not {}", word, entry.mnemonic);
    }
  }
  for (int i = 0; i < 2000; ++i) {
    // 0x14000000 is primary opcode 5 in the top six bits; the other 26 bits are random.
    const uint32_t word = 0x14000000 | (random() & 0x03FFFFFF);
    const ppc::PpcDecoded decoded = Decode(word);
    ASSERT_NE(decoded.entry, nullptr) << fmt::format("0x{:08X}", word);
    EXPECT_EQ(decoded.entry->flags, ppc::kDialectVmx128);
  }
}

// One word can fit several rows, and the more specific one has to win. Most groups pair a word
// that meets an extended form's condition with a near miss that must fall back to the base form.
TEST(PpcDisassembler, ChoosesExtendedMnemonicsBeforeBaseForms) {
  struct Case {
    uint32_t word;
    const char* mnemonic;
  };
  // The four bne words differ only in BO: 4 and 5 give the plain form, 6 gives "-" and 7 gives
  // "+". In the same way, mtcr needs the full field mask 0xFF, and 0xFE falls back to mtcrf; a
  // trap with TO 4 is tweq, while TO 28 has no name of its own here and stays tw.
  const Case cases[] = {
      // li before addi, lis before addis, only while RA is 0.
      {0x38600010, "li"}, {0x38640010, "addi"}, {0x3C600010, "lis"}, {0x3C640010, "addis"},
      // mr and not while RB equals RS.
      {0x7C832378, "mr"}, {0x7C832B78, "or"}, {0x7C8320F8, "not"}, {0x7C8328F8, "nor"},
      // nop only for ori 0,0,0; the Cell hints only for their exact words.
      {0x60000000, "nop"}, {0x60000001, "ori"}, {0x7C421378, "cctpm"}, {0x7C631B78, "cctph"},
      {0x7F9CE378, "mr"},
      // Hinted branches: POWER4 at bits 10 ("-") and 11 ("+"), else the plain form.
      {0x40C20010, "bne-"}, {0x40E20010, "bne+"}, {0x40820010, "bne"}, {0x40A20010, "bne"},
      {0x41C00010, "blt-"}, {0x43000010, "bdnz-"}, {0x43200010, "bdnz+"}, {0x42000010, "bdnz"},
      {0x4CC20020, "bnelr-"}, {0x4CE20020, "bnelr+"}, {0x4C820020, "bnelr"},
      {0x4F000020, "bdnzlr-"}, {0x4E000020, "bdnzlr"}, {0x4C820421, "bnectrl"},
      // The generic forms take what no extended mnemonic covers.
      {0x42800010, "bc"}, {0x43010010, "bc-"}, {0x43210010, "bc+"}, {0x4E810020, "bclr"},
      {0x4F010420, "bcctr-"}, {0x4F210420, "bcctr+"},
      // Rotate aliases need their fixed fields.
      {0x5483083E, "rotlwi"}, {0x5483003C, "rlwinm"}, {0x548307FE, "clrlwi"}, {0x548307FC, "rlwinm"},
      {0x78830000, "rotldi"}, {0x78831040, "rldicl"}, {0x78830060, "clrldi"}, {0x78832010, "rotld"},
      // Compares with L, traps with TO, the CR moves and the time base.
      {0x7C032000, "cmpw"}, {0x7C232000, "cmpd"}, {0x7C832040, "cmplw"}, {0x7C832008, "tweq"},
      {0x7F832008, "tw"}, {0x0FE00000, "twi"}, {0x0E030000, "twlti"}, {0x7C6FF120, "mtcr"},
      {0x7C6FE120, "mtcrf"}, {0x7C6D42E6, "mftbu"}, {0x7C6E42E6, "mftb"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Mnemonic(Decode(c.word)), c.mnemonic) << fmt::format("0x{:08X}", c.word);
  }
}

// Entries whose only distinguishing operand is the negated immediate or the
// combined rotate mask are never chosen: the plain entries are.
TEST(PpcDisassembler, NeverChoosesNegatedImmediateOrRotateMaskEntries) {
  // Looks for an operand index anywhere in the row's operand list, so the position of the operand
  // does not matter.
  const auto uses = [](const ppc::OpcodeEntry& entry, uint8_t operand) {
    for (uint8_t index : entry.operands) {
      if (index == operand) return true;
    }
    return false;
  };
  size_t checked = 0;
  for (const ppc::OpcodeEntry& entry : ppc::OpcodeTable()) {
    if (!uses(entry, ppc::kNSI) && !uses(entry, ppc::kMASK)) continue;
    // Four fillings of the free bits: all clear, the low half set, all but the primary opcode and
    // bit 0 set, and a mixture. The row's own mask then protects its fixed bits.
    for (uint32_t free : {0u, 0x0000FFFFu, 0x03FFFFFEu, 0x01234560u}) {
      const uint32_t word = entry.opcode | (free & ~entry.mask);
      const ppc::PpcDecoded decoded = Decode(word);
      // The word came from a row, so some row must match it. The assertion also protects the reads
      // through the entry that follow.
      ASSERT_NE(decoded.entry, nullptr) << fmt::format("0x{:08X}", word);
      EXPECT_FALSE(uses(*decoded.entry, ppc::kNSI) || uses(*decoded.entry, ppc::kMASK))
          << fmt::format("0x{:08X} chose {}", word, decoded.entry->mnemonic);
      ++checked;
    }
  }
  // Guards against an empty pass: if no row used these operands, the loop would check nothing and
  // still succeed. Four fillings per row make this at least ten rows.
  EXPECT_GE(checked, 4u * 10);
  // Spot checks of the plain entries. The immediate 0xFFF0 is -16 and stays with addi and addic,
  // and the rotate keeps its begin and end as separate operands: 0x50831838 has shift 3, begin 0
  // and end 28.
  EXPECT_EQ(Mnemonic(Decode(0x3863FFF0)), "addi");
  EXPECT_EQ(Mnemonic(Decode(0x3063FFF0)), "addic");
  EXPECT_EQ(Mnemonic(Decode(0x50831838)), "rlwimi");
  EXPECT_STREQ(Decode(0x50831838).text, "r3,r4,3,0,28");
}

TEST(PpcDisassembler, InvalidWordsMatchNoEntry) {
  struct Case {
    uint32_t word;
    const char* text;
  };
  // The text is the whole word in lowercase hexadecimal without padding, so 0x04000000 prints as
  // 0x4000000. Many rows are one field away from a valid instruction, which checks that the masks
  // include reserved bits and not just the opcodes.
  const Case cases[] = {
      {0x00000000, ".long 0x0"},
      {0x42A00010, ".long 0x42a00010"},  // BO 21 is not a valid BO
      {0x4C000002, ".long 0x4c000002"},  // no such CR operation
      {0x04000000, ".long 0x4000000"},   // primary opcode 1
      {0x7C6004AC, ".long 0x7c6004ac"},  // sync with L 3
      {0x7C6FF020, ".long 0x7c6ff020"},  // mtcrf with the reserved bit 0
      {0x7C7F8120, ".long 0x7c7f8120"},  // mtocrf naming more than one field
      {0x7C6100A6, ".long 0x7c6100a6"},  // mfmsr with RA set
      {0x7883101A, ".long 0x7883101a"},  // no MD-form extended opcode 6
      {0x1077220C, ".long 0x1077220c"},  // vspltb with a 5-bit element number
      {0x10000103, ".long 0x10000103"},  // unassigned vector-128 memory selector
      {0x180007B0, ".long 0x180007b0"},  // unassigned vector-128 opcode 6 slot
      {0x18000010, ".long 0x18000010"},  // unassigned vector-128 opcode 6 R3 slot
      {0x7C0004E4, ".long 0x7c0004e4"},
      {0x7C0325EC, ".long 0x7c0325ec"},  // dcba: an embedded row, not in the dialect
      {0x7C7500A4, ".long 0x7c7500a4"},  // mtsrd with bit 20, above the segment number
  };
  for (const Case& c : cases) {
    const ppc::PpcDecoded decoded = Decode(c.word);
    EXPECT_EQ(decoded.entry, nullptr) << fmt::format("0x{:08X} is {}", c.word, Mnemonic(decoded));
    EXPECT_STREQ(decoded.text, c.text);
    // A rejected word must not leave operands from a row that was tried and refused.
    for (uint32_t slot : decoded.operands) EXPECT_EQ(slot, 0u);
  }
}

// The y bit is the lowest bit of BO and reverses the default prediction, which depends on the sign
// of the displacement. So "+" comes both from BO 5 going forward and from BO 4 going back by 16,
// and the decoder has to look at the displacement to pick the mnemonic.
TEST(PpcDisassembler, ClassicDialectUsesTheYBitForHints) {
  ppc::DecoderState classic;
  classic.dialect = ppc::kDialectPpc | ppc::kDialectCommon;
  // y = 0 on a forward branch predicts "not taken", y = 1 "taken".
  EXPECT_EQ(Mnemonic(Decode(0x40820010, 0, &classic)), "bne-");
  EXPECT_EQ(Mnemonic(Decode(0x40A20010, 0, &classic)), "bne+");
  // Backward: the meaning of y flips.
  EXPECT_EQ(Mnemonic(Decode(0x4082FFF0, 0x100, &classic)), "bne+");
  // BO 1 (a set z bit) is valid only without POWER4.
  EXPECT_EQ(Mnemonic(Decode(0x4C200020, 0, &classic)), "bclr");
  // The same word through the thread's default state: what the classic dialect accepts as a bclr
  // has no entry there.
  EXPECT_EQ(Decode(0x4C200020).entry, nullptr);
  // attn is a POWER4 row.
  EXPECT_EQ(Decode(0x00000200, 0, &classic).entry, nullptr);
}

// The dialect names neither POWER4 nor VMX128, yet a row of each must be found. The first word has
// no entry in the classic test above, so it is the any flag that makes the difference.
TEST(PpcDisassembler, AnyDialectRetriesWithEveryDialect) {
  ppc::DecoderState any;
  any.dialect = ppc::kDialectPpc | ppc::kDialectAny;
  EXPECT_EQ(Mnemonic(Decode(0x00000200, 0, &any)), "attn");
  EXPECT_EQ(Mnemonic(Decode(0x18000000, 0, &any)), "vcmpeqfp128");
}

TEST(PpcDisassembler, ShortInputIsNotDecoded) {
  const uint8_t bytes[4] = {0x60, 0, 0, 0};
  ppc::PpcDecoded decoded;
  // A marker value that shows whether the call writes to the result. Three bytes cannot hold a
  // word, so the call must return 0 and leave the marker in place.
  decoded.word = 0x12345678;
  EXPECT_EQ(ppc::DisassembleWord(ppc::ThreadDecoderState(), bytes, 3, 0, decoded), 0);
  EXPECT_EQ(decoded.word, 0x12345678u);
  EXPECT_EQ(decoded.entry, nullptr);
}

TEST(PpcDisassembler, ReadOutsideTheWordSourceFails) {
  const uint8_t bytes[8] = {0x60, 0, 0, 0, 0x4E, 0x80, 0x00, 0x20};
  ppc::DecoderState state;
  ppc::PpcDecoded decoded;
  // This call comes first because it gives the state its word source: eight bytes that start at
  // 0x1000. DecodeOpcode takes only an address and reads through that state, which is how 0x1004
  // reaches the second word.
  ASSERT_EQ(ppc::DisassembleWord(state, bytes, 8, 0x1000, decoded), 4);
  EXPECT_STREQ(decoded.entry->mnemonic, "nop");
  EXPECT_EQ(ppc::DecodeOpcode(0x1004, state, decoded), 4);
  EXPECT_STREQ(decoded.entry->mnemonic, "blr");

  // One address for each edge: 0x0FFC lies before the source, 0x1005 starts inside it but its four
  // bytes would run to 0x1009, past the end at 0x1008, and 0x1008 is the end itself.
  for (uint32_t address : {0x0FFCu, 0x1005u, 0x1008u}) {
    // Capture has to start anew for each address, since fetching the captured output also ends the
    // capture.
    testing::internal::CaptureStdout();
    EXPECT_EQ(ppc::DecodeOpcode(address, state, decoded), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), fmt::format("Address 0x{:x} is out of bounds.\n", address));
    // The result still held the blr, or was cleared by the previous round, so this shows that a
    // failed read resets the entry and the text. Short input, in contrast, leaves the result's
    // word untouched.
    EXPECT_EQ(decoded.entry, nullptr);
    EXPECT_STREQ(decoded.text, "");
  }
}

// Entries are compared by address, so both paths must choose the very same row, not just one with
// an equal mnemonic.
void ExpectSameDecoding(const ppc::PpcDecoded& cached, const ppc::PpcDecoded& direct) {
  EXPECT_EQ(cached.entry, direct.entry);
  EXPECT_EQ(cached.word, direct.word);
  EXPECT_STREQ(cached.text, direct.text);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(cached.operands[i], direct.operands[i]) << "slot " << i;
}

// The cache must give exactly what decoding gives: words that come back at
// other addresses (branch targets follow the address, the rest must not be
// decoded again), words that share a slot, and a dialect that changes.
TEST(PpcDisassembler, DecodeCacheGivesWhatDecodingGives) {
  std::mt19937 random(7);
  // The fixed words are those most likely to expose a stale result: relative branches in both
  // directions, an absolute one whose target must not move, and words such as 0x00000200,
  // 0x18000000 and 0x4C200020 that decode only in some dialects. Random words then fill the cache
  // and make slots collide.
  std::vector<uint32_t> words = {0x48000010, 0x48000011, 0x4BFFFFF0, 0x48000012, 0x40820010,
                                 0x4082FFF0, 0x42000008, 0x7C641B78, 0x60000000, 0x00000200,
                                 0x18000000, 0x4E800020, 0x4C200020};
  for (int i = 0; i < 4000; ++i) words.push_back(random());
  // One cache serves all dialects and addresses. Creating it inside a loop would empty it between
  // rounds, and results kept from an earlier dialect or address would never be put to the test.
  ppc::DecodeCache cache;
  // Two states, so that nothing the cached path leaves in its state can influence the direct
  // decoding it is compared with. Their dialects must be changed together.
  ppc::DecoderState cached_state;
  ppc::DecoderState direct_state;
  for (const uint32_t dialect : {ppc::kXenonDialect, ppc::kDialectPpc | ppc::kDialectAny,
                                 ppc::kDialectPpc | ppc::kDialectCommon}) {
    // With 13 fixed and 4000 random words, three addresses and three dialects, the loops make
    // 36117 comparisons, and every word returns in each of the nine rounds.
    cached_state.dialect = direct_state.dialect = dialect;
    for (const uint32_t address : {0x82000000u, 0x82010004u, 0x00000100u}) {
      for (const uint32_t word : words) {
        SCOPED_TRACE(fmt::format("word 0x{:08X} at 0x{:08X}, dialect 0x{:X}", word, address, dialect));
        const uint8_t bytes[4] = {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
        // The cache takes the word both as bytes and as a number, and the two have to describe the
        // same value, hence the big-endian split above.
        ExpectSameDecoding(cache.decode(cached_state, bytes, word, address), Decode(word, address, &direct_state));
      }
    }
  }
}

TEST(PpcDisassembler, EachThreadHasItsOwnDecoderState) {
  // Two calls on one thread must return the same object. Its dialect must be the Xenon one, which
  // the tests that call Decode without a state depend on.
  ppc::DecoderState* main_state = &ppc::ThreadDecoderState();
  EXPECT_EQ(main_state, &ppc::ThreadDecoderState());
  EXPECT_EQ(main_state->dialect, ppc::kXenonDialect);
  ppc::DecoderState* other_state = nullptr;
  std::string other_text;
  std::thread worker([&] {
    other_state = &ppc::ThreadDecoderState();
    // Decodes on the worker through that thread's own state and copies the text into a string that
    // outlives both the temporary result and the thread.
    other_text = Decode(0x7C641B78).text;
  });
  // Joining comes before the checks because the worker writes both variables by reference.
  // Afterwards its state may no longer exist, so the pointer is only compared and never read
  // through.
  worker.join();
  EXPECT_NE(other_state, main_state);
  EXPECT_EQ(other_text, "r4,r3");
}

}  // namespace
