/*
 * Holds the decoder that turns a guest word into an identifier, a form, a branch target and branch
 * predicates against tables of hand-picked words. The identifier is also the key for the
 * information rows, and an identifier without a row is answered with the "unknown" row. The last
 * test sweeps the opcode bits and compares the identifiers that come out with the rows in both
 * directions. A new identifier without a row, or a new row that the sweep does not reach,
 * therefore has to be entered in the exception sets there.
 */
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "codegen/isa/analysis_decoder.h"
#include "codegen/isa/analysis_decoder_tables.h"

namespace zav::codegen {
namespace {

// An empty target means that the word itself names no destination, which is different from a
// target of address 0.
struct DecodeCase {
  uint32_t address;
  uint32_t word;
  InstructionId id;
  std::optional<uint32_t> target;
};

// In the I-form the two low bits choose the identifier: neither gives 1, absolute gives 2, link
// gives 3 and both give 4. Relative targets add the sign-extended displacement to the address, so
// 0x4BFFFFFC at 0x82000010 is -4 and gives 0x8200000C. Absolute targets ignore the address:
// 0x4A000002 holds the field 0x02000000, which sign-extends to 0xFE000000.
TEST(AnalysisDecoder, WordsGiveTheirIdentifiersAndBranchTargets) {
  const DecodeCase cases[] = {
      {0, 0x0BFFFFFF, 0, {}},  // primaries 0 to 2 are unknown
      {0, 0x0C000000, 92, {}},
      // I-form: relative, backwards, absolute with a negative displacement.
      {0x82000000, 0x48000000, 1, 0x82000000},
      {0x82000010, 0x4BFFFFFC, 1, 0x8200000C},
      {0x82000010, 0x4A000002, 2, 0xFE000000},
      {0x82000010, 0x48000101, 3, 0x82000110},
      {0x82000010, 0x48000103, 4, 0x00000100},
      // B-form.
      {0x82000100, 0x4180FFF8, 5, 0x820000F8},
      {0x82000100, 0x4180FFFA, 6, 0xFFFFFFF8},
      {0x82000100, 0x41820009, 7, 0x82000108},
      {0x00000004, 0x4082FFF8, 5, 0xFFFFFFFC},  // wraps below address 0
      // XL-form: no target.
      {0, 0x4E800020, 9, {}},
      {0, 0x4E800021, 10, {}},
      {0, 0x4E800420, 11, {}},
      {0, 0x4E800421, 12, {}},
      {0, 0x4C00012C, 89, {}},
      // Simplified forms.
      {0, 0x60000000, 94, {}},
      {0, 0x60630000, 47, {}},
      {0, 0x38600001, 95, {}},
      {0, 0x38630001, 40, {}},
      {0, 0x3C600000, 96, {}},
      {0, 0x3C630000, 41, {}},
      {0, 0x7C641B78, 93, {}},
      {0, 0x7C641B79, 93, {}},
      {0, 0x7C652378, 60, {}},
      {0, 0x7C0802A6, 84, {}},
      {0, 0x7C0803A6, 85, {}},
      {0, 0x7C0902A6, 86, {}},
      {0, 0x7C0903A6, 87, {}},
      {0, 0x7C0103A6, 81, {}},
      {0, 0x7C0102A6, 80, {}},
      // XO: the OE bit leaves the extended opcode unmatched; Rc does not matter.
      {0, 0x7C000214, 39, {}},
      {0, 0x7C000215, 39, {}},
      {0, 0x7C000614, 0, {}},
      {0, 0x7C0004AC, 88, {}},
      {0, 0x7C000078, 64, {}},  // andc: produced, but without a row
      // Primaries that are never known.
      {0, 0x50000000, 0, {}},
      {0, 0x7800002C, 0, {}},
      {0, 0x58000000, 0, {}},
      // DS-form and floating point.
      {0, 0xE8010008, 24, {}},
      {0, 0xE8010009, 25, {}},
      {0, 0xE801000A, 0, {}},
      {0, 0xF8010000, 36, {}},
      {0, 0xFC00002A, 109, {}},
      {0, 0xFC00002B, 109, {}},
      {0, 0xEC000032, 114, {}},
      {0, 0xFC000090, 137, {}},
      {0, 0xFC00002E, 141, {}},
      // Vector and VMX128.
      {0, 0x100004C4, 221, {}},
      {0, 0x1000000A, 176, {}},
      {0, 0x100B60CB, 159, {}},
      {0, 0x100B61CB, 160, {}},
      {0, 0x1000048C, 243, {}},
      {0, 0x1000048D, 243, {}},
      {0, 0x10000013, 175, {}},
      {0, 0x14000000, 254, {}},
      {0, 0x14000090, 180, {}},
      {0, 0x14000050, 328, {}},
      {0, 0x180007F0, 332, {}},
      {0, 0x180007B0, 333, {}},
      {0, 0x180000F0, 329, {}},
      {0, 0x18000050, 334, {}},
      {0, 0x18000100, 0, {}},
  };
  for (const DecodeCase& c : cases) {
    // The rows carry no label, so the trace names the word that failed.
    SCOPED_TRACE(testing::Message() << std::hex << "word 0x" << c.word);
    const DecodedInstruction d = DecodeInstruction(c.address, c.word);
    EXPECT_EQ(d.id, c.id);
    EXPECT_EQ(d.branchTarget, c.target);
    EXPECT_EQ(d.address, c.address);
    EXPECT_EQ(d.word, c.word);
  }
}

// A simplified form gets its own identifier, but the form stays that of the instruction it was
// rewritten from, because the fields in the word are still laid out that way.
TEST(AnalysisDecoder, RewritesKeepTheFormOfTheOriginalIdentifier) {
  EXPECT_EQ(DecodeInstruction(0, 0x60000000).form, InstructionForm::kD);     // nop from ori
  EXPECT_EQ(DecodeInstruction(0, 0x7C641B78).form, InstructionForm::kX);     // mr from or
  EXPECT_EQ(DecodeInstruction(0, 0x7C0802A6).form, InstructionForm::kXFX);   // mflr
  EXPECT_EQ(DecodeInstruction(0, 0x50000000).form, InstructionForm::kNone);  // unknown
  // The rewritten nop has identifier 94, which has no row. A lookup by identifier thus loses the
  // name, and the form has to be taken from the decoded instruction.
  EXPECT_EQ(GetInstructionInfo(DecodeInstruction(0, 0x60000000).id).mnemonic, std::string("unknown"));
}

TEST(AnalysisDecoder, MemoryWordHoldsTheBytesInGuestOrder) {
  const DecodedInstruction d = DecodeInstruction(0, 0x7C0802A6);
  // Reading through a byte pointer checks the order in memory, so the expectation is the same on
  // hosts of either byte order: the most significant guest byte comes first.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&d.memoryWord);
  EXPECT_EQ(bytes[0], 0x7C);
  EXPECT_EQ(bytes[1], 0x08);
  EXPECT_EQ(bytes[2], 0x02);
  EXPECT_EQ(bytes[3], 0xA6);
}

// The flags are not exclusive: beql is a branch, a call and conditional at once.
struct PredicateCase {
  uint32_t word;
  bool branch;
  bool call;
  bool blr;
  bool conditional;
};

// A call is a branch with the link bit set, so blrl is a call and no longer counts as blr. A
// conditional return such as beqlr is not a blr either, since control may fall through it. For the
// register branches the BO field decides whether they are conditional, while a bc counts as
// conditional whatever its BO.
TEST(AnalysisDecoder, BranchPredicates) {
  const PredicateCase cases[] = {
      {0x4E800020, true, false, true, false},   // blr
      {0x4E800021, true, true, false, false},   // blrl
      {0x4D820020, true, false, false, true},   // beqlr
      {0x4E800420, true, false, false, false},  // bctr
      {0x4E800421, true, true, false, false},   // bctrl
      {0x4D820420, true, false, false, true},   // beqctr
      {0x42800008, true, false, false, true},   // bc with BO "always" is still a bc
      {0x41820009, true, true, false, true},    // beql
      {0x48000000, true, false, false, false},  // b
      {0x48000001, true, true, false, false},   // bl
      {0x48000003, true, true, false, false},   // bla
      {0x60000000, false, false, false, false},
      {0x7C0803A6, false, false, false, false},
      {0x00000000, false, false, false, false},
  };
  for (const PredicateCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "word 0x" << c.word);
    const DecodedInstruction d = DecodeInstruction(0x82000000, c.word);
    EXPECT_EQ(d.isBranch(), c.branch);
    EXPECT_EQ(d.isCall(), c.call);
    EXPECT_EQ(d.isBlr(), c.blr);
    EXPECT_EQ(d.isConditionalBranch(), c.conditional);
  }
}

// The lookup returns a reference even for identifiers in a gap, such as 64, or past the last one,
// 336. They all give the "unknown" row, so a caller needs no null check but must not take the
// returned row as proof that the identifier has one.
TEST(AnalysisDecoder, InformationRows) {
  struct Row {
    InstructionId id;
    const char* mnemonic;
    InstructionForm form;
    InstructionKind kind;
  };
  const Row rows[] = {
      {0, "unknown", InstructionForm::kNone, InstructionKind::kInteger},
      {1, "b", InstructionForm::kI, InstructionKind::kBranch},
      {12, "bcctrl", InstructionForm::kXL, InstructionKind::kBranch},
      {24, "ld", InstructionForm::kDS, InstructionKind::kLoadStore},
      {43, "addic.", InstructionForm::kD, InstructionKind::kInteger},
      {71, "rlwinm", InstructionForm::kM, InstructionKind::kInteger},
      {82, "mfcr", InstructionForm::kX, InstructionKind::kSpecialRegister},
      {89, "isync", InstructionForm::kXL, InstructionKind::kSync},
      {92, "twi", InstructionForm::kD, InstructionKind::kTrap},
      {148, "mtfsb1", InstructionForm::kX, InstructionKind::kFloat},
      {232, "vcmpeqfp", InstructionForm::kX, InstructionKind::kVector},
      {336, "mtvscr", InstructionForm::kX, InstructionKind::kVector},
      // Identifiers without a row, and beyond the space.
      {64, "unknown", InstructionForm::kNone, InstructionKind::kInteger},
      {95, "unknown", InstructionForm::kNone, InstructionKind::kInteger},
      {175, "unknown", InstructionForm::kNone, InstructionKind::kInteger},
      {337, "unknown", InstructionForm::kNone, InstructionKind::kInteger},
      {0xFFFF, "unknown", InstructionForm::kNone, InstructionKind::kInteger},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    const InstructionInfo& info = GetInstructionInfo(row.id);
    // The std::string makes this a comparison of characters; two plain character pointers would be
    // compared by address.
    EXPECT_EQ(info.mnemonic, std::string(row.mnemonic));
    EXPECT_EQ(info.form, row.form);
    EXPECT_EQ(info.kind, row.kind);
  }
}

// Walks every primary opcode with every pattern of the low eleven bits,
// which together decide the identifier.
std::set<InstructionId> ProducedIdentifiers() {
  // The sweep covers 64 * 2048 = 131072 words with the register bits in between left at zero. It
  // calls DecodeInstructionId, which answers before the simplified rewrites: otherwise addi with a
  // zero RA field would come out as 95, which has no row and is not among the exceptions below.
  std::set<InstructionId> produced;
  for (uint32_t primary = 0; primary < 64; ++primary) {
    for (uint32_t low = 0; low < 2048; ++low) {
      const InstructionId id = DecodeInstructionId((primary << 26) | low);
      // Identifier 0 stands for an unknown word and is left out, which the row check in the next
      // test relies on.
      if (id != 0) produced.insert(id);
    }
  }
  return produced;
}

TEST(AnalysisDecoder, ProducedIdentifiersMatchTheInformationRows) {
  // Identifiers that the decoder does produce although the table has no row for them. The loops
  // add whole ranges with both ends included.
  std::set<InstructionId> without_row = {64, 65, 66, 169, 170, 171, 172, 173, 174, 175, 292, 293, 334};
  for (InstructionId id = 187; id <= 197; ++id) without_row.insert(id);
  for (InstructionId id = 224; id <= 231; ++id) without_row.insert(id);
  for (InstructionId id = 248; id <= 252; ++id) without_row.insert(id);
  for (InstructionId id = 261; id <= 263; ++id) without_row.insert(id);
  for (InstructionId id = 276; id <= 283; ++id) without_row.insert(id);
  for (InstructionId id = 318; id <= 325; ++id) without_row.insert(id);
  // Rows that no encoding leads to (their encodings are taken by other
  // rows or not decoded at all), and the rows of the rewritten forms.
  const std::set<InstructionId> never_produced = {26,  38,  84,  85,  86,  87,  99,  102,
                                                  105, 108, 146, 147, 148, 198, 199, 220,
                                                  232, 233, 326, 327};

  const std::set<InstructionId> produced = ProducedIdentifiers();
  for (InstructionId id : produced) {
    SCOPED_TRACE(id);
    EXPECT_LE(id, 336);
    // A missing row is answered with the row of identifier 0, and 0 is never in the produced set,
    // so comparing the identifiers tells a real row from the fallback.
    const bool has_row = GetInstructionInfo(id).id == id;
    // This fails both ways: when a row is missing without being listed, and when a listed
    // identifier has since gained a row.
    EXPECT_EQ(has_row, !without_row.contains(id));
  }
  for (const InstructionInfo& row : decoder_tables::kInfoRows) {
    SCOPED_TRACE(row.id);
    // The opposite direction starts from the table: each row must be reached by the sweep unless
    // it is listed, and a listed row must not be reached.
    EXPECT_EQ(produced.contains(row.id), !never_produced.contains(row.id));
  }
  // The first loop visits produced identifiers only, so a listed one that the decoder stopped
  // producing would go unnoticed without this check.
  for (InstructionId id : without_row) EXPECT_TRUE(produced.contains(id)) << id;
}

}  // namespace
}  // namespace zav::codegen
