/*
 * Checks the C++ statements emitted for AltiVec and VMX128 instructions. Assembly lines are
 * encoded, put into a small image in front of a blr and emitted as a whole function; helpers then
 * cut out the body and compare it in order. Where the body isn't enough, tests look at the full
 * function text or at captured warnings. The final test skips the assembler and takes words from
 * the opcode table, to see which mnemonics reach a builder.
 */
#include <algorithm>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "codegen/config/config_test_support.h"
#include "codegen/emit/emission_test_support.h"
#include "codegen/isa/instruction_encoder.h"
#include "codegen/isa/ppc_opcodes.h"

// The text the vector builders emit, checked line by line. Registers are
// context fields (the default configuration): vD v3, vA v4, vB v5, vC v6.
namespace zav::codegen {
namespace {

using testing_support::EmissionImage;
using testing_support::EncodeInstruction;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

// Closes the functions built here. Statements relies on it, as the comment of this instruction
// marks the end of the body.
constexpr uint32_t kBlr = 0x4E800020;

// The whole text of a function over the instructions and blr.
std::string FunctionText(const std::vector<std::string>& code, const CodegenConfig& config = {}) {
  EmissionImage image;
  // Has to be set before emit, which turns the image into text.
  image.config = config;
  for (const std::string& line : code) {
    auto word = EncodeInstruction(line);
    // An expectation and no assertion, because gtest's fatal macros can't be used in a function
    // that returns a value. The error is read just on failure, when the message is built.
    EXPECT_TRUE(word) << word.error().message;
    // A line that fails to encode becomes word 0, so the words after it keep their addresses and
    // the size below stays right.
    image.words.push_back(word.value_or(0));
  }
  image.words.push_back(kBlr);
  // The size is in bytes and includes the blr: two instructions give 4 * 3 = 12.
  image.function(image.base, static_cast<uint32_t>(4 * image.words.size()));
  return image.emit(image.base);
}

// The statements the instructions translate to: the body lines from the
// first instruction's comment to the comment of the closing blr, comments
// left out.
std::vector<std::string> Statements(const std::vector<std::string>& code, const CodegenConfig& config = {}) {
  std::istringstream text(FunctionText(code, config));
  std::vector<std::string> lines;
  // Stays false through the function's head and its local declarations, which keeps them out of
  // the result.
  bool inside = false;
  for (std::string line; std::getline(text, line);) {
    // Has to come before the general comment test. The blr comment begins with the same tab and
    // slashes and would otherwise be taken for one more instruction.
    if (line.starts_with("\t// blr")) break;
    if (line.starts_with("\t// ")) {
      inside = true;
      continue;
    }
    // Lines are kept with their tabs, so an expected line within a block must carry the deeper
    // indentation.
    if (inside) lines.push_back(line);
  }
  return lines;
}

// A case may hold several instructions. Its lines then list their statements one after another,
// with nothing to mark where one instruction ends.
struct TextCase {
  std::vector<std::string> code;
  std::vector<std::string> lines;
};

void ExpectTexts(const std::vector<TextCase>& cases) {
  for (const TextCase& c : cases) {
    // A failure names the case by its first instruction, so code must not be empty.
    SCOPED_TRACE(c.code.front());
    // Compares number, order and content, so a missing or additional line fails just as a changed
    // one does.
    EXPECT_THAT(Statements(c.code), ElementsAreArray(c.lines));
  }
}

// Expected once, in front of a case that uses vector floats. ExpectTexts emits each case as a
// function of its own, so the mode requested in one case doesn't carry over to the next.
const std::string kFlush = "\tctx.fpscr.enableFlushMode();";

// The two dot products differ in the upper digit of their control: 0xE leaves out host lane 0, the
// last guest element, and the low 0xF writes the sum to all four lanes. vnmsubfp128 flips the sign
// of product minus addend by xor: 2 * 3 - 10 = -4 becomes 4. vexptefp128 splits the clamped source
// into floor n and fraction f, and scales a polynomial for 2^f by an exponent made from n: 128
// gives (128 + 127) << 23, the bits of infinity, and -127 gives 0.
TEST(VectorArithmeticBuilders, EmitTheirStatements) {
  // The integer forms request no flush mode. SSE has no saturating subtract for 32-bit lanes, so
  // vsubuws subtracts the smaller of both operands: 3 - 5 becomes 3 - 3 = 0. vaddsws sees overflow
  // where the sum's sign differs from the signs of both operands, and takes the limit from the
  // sign of a: a negative one gives -1 ^ 0x7FFFFFFF = 0x80000000. The blend looks at the sign bit
  // of a lane alone. vsubsws works lane by lane in 64 bits, where the difference can't overflow,
  // and then clamps.
  ExpectTexts({
      {{"vaddfp v3, v4, v5"},
       {kFlush, "\tsimde_mm_store_ps(ctx.v3.f32, simde_mm_add_ps(simde_mm_load_ps(ctx.v4.f32), "
                "simde_mm_load_ps(ctx.v5.f32)));"}},
      {{"vmulfp128 v3, v100, v5"},
       {kFlush, "\tsimde_mm_store_ps(ctx.v3.f32, simde_mm_mul_ps(simde_mm_load_ps(ctx.v100.f32), "
                "simde_mm_load_ps(ctx.v5.f32)));"}},
      // vmaddfp lists vD, vA, vC, vB: vA * vC + vB.
      {{"vmaddfp v3, v4, v6, v5"},
       {kFlush, "\tsimde_mm_store_ps(ctx.v3.f32, simde_mm_add_ps(simde_mm_mul_ps(simde_mm_load_ps(ctx.v4.f32), "
                "simde_mm_load_ps(ctx.v6.f32)), simde_mm_load_ps(ctx.v5.f32)));"}},
      {{"vmaddfp128 v3, v4, v5, v3"},
       {kFlush, "\tsimde_mm_store_ps(ctx.v3.f32, simde_mm_add_ps(simde_mm_mul_ps(simde_mm_load_ps(ctx.v4.f32), "
                "simde_mm_load_ps(ctx.v5.f32)), simde_mm_load_ps(ctx.v3.f32)));"}},
      {{"vmaddcfp128 v3, v4, v3, v5"},
       {kFlush, "\tsimde_mm_store_ps(ctx.v3.f32, simde_mm_add_ps(simde_mm_mul_ps(simde_mm_load_ps(ctx.v4.f32), "
                "simde_mm_load_ps(ctx.v3.f32)), simde_mm_load_ps(ctx.v5.f32)));"}},
      {{"vnmsubfp128 v3, v4, v5, v3"},
       {kFlush, "\tsimde_mm_store_ps(ctx.v3.f32, simde_mm_xor_ps(simde_mm_sub_ps(simde_mm_mul_ps("
                "simde_mm_load_ps(ctx.v4.f32), simde_mm_load_ps(ctx.v5.f32)), simde_mm_load_ps(ctx.v3.f32)), "
                "simde_mm_castsi128_ps(simde_mm_set1_epi32(int(0x80000000)))));"}},
      {{"vmsum3fp128 v3, v4, v5"},
       {kFlush, "\tsimde_mm_store_ps(ctx.v3.f32, simde_mm_dp_ps(simde_mm_load_ps(ctx.v4.f32), "
                "simde_mm_load_ps(ctx.v5.f32), 0xEF));"}},
      {{"vmsum4fp128 v3, v4, v5"},
       {kFlush, "\tsimde_mm_store_ps(ctx.v3.f32, simde_mm_dp_ps(simde_mm_load_ps(ctx.v4.f32), "
                "simde_mm_load_ps(ctx.v5.f32), 0xFF));"}},
      {{"vrsqrtefp128 v3, v5"},
       {kFlush, "\tsimde_mm_store_ps(ctx.v3.f32, simde_mm_div_ps(simde_mm_set1_ps(1), "
                "simde_mm_sqrt_ps(simde_mm_load_ps(ctx.v5.f32))));"}},
      {{"vrfin v3, v5"},
       {kFlush, "\tsimde_mm_store_ps(ctx.v3.f32, simde_mm_round_ps(simde_mm_load_ps(ctx.v5.f32), "
                "SIMDE_MM_FROUND_TO_NEAREST_INT | SIMDE_MM_FROUND_NO_EXC));"}},
      {{"vlogefp v3, v5"},
       {kFlush, "\tctx.v3.f32[0] = log2f(ctx.v5.f32[0]);", "\tctx.v3.f32[1] = log2f(ctx.v5.f32[1]);",
        "\tctx.v3.f32[2] = log2f(ctx.v5.f32[2]);", "\tctx.v3.f32[3] = log2f(ctx.v5.f32[3]);"}},
      // The source is clamped so that large lanes give +inf and small ones 0.
      {{"vexptefp128 v3, v5"},
       {kFlush,
        "\t{",
        "\t\tsimde__m128 x = simde_mm_min_ps(simde_mm_set1_ps(128.0f), simde_mm_max_ps(simde_mm_set1_ps(-127.0f), "
        "simde_mm_load_ps(ctx.v5.f32)));",
        "\t\tsimde__m128 n = simde_mm_round_ps(x, SIMDE_MM_FROUND_TO_NEG_INF | SIMDE_MM_FROUND_NO_EXC);",
        "\t\tsimde__m128 f = simde_mm_sub_ps(x, n);",
        "\t\tsimde__m128 p = simde_mm_set1_ps(1.8775767e-3f);",
        "\t\tp = simde_mm_add_ps(simde_mm_mul_ps(p, f), simde_mm_set1_ps(8.9893397e-3f));",
        "\t\tp = simde_mm_add_ps(simde_mm_mul_ps(p, f), simde_mm_set1_ps(5.5826318e-2f));",
        "\t\tp = simde_mm_add_ps(simde_mm_mul_ps(p, f), simde_mm_set1_ps(2.4015361e-1f));",
        "\t\tp = simde_mm_add_ps(simde_mm_mul_ps(p, f), simde_mm_set1_ps(6.9315308e-1f));",
        "\t\tp = simde_mm_add_ps(simde_mm_mul_ps(p, f), simde_mm_set1_ps(1.0f));",
        "\t\tsimde__m128i exp_bits = simde_mm_slli_epi32(",
        "\t\t\tsimde_mm_add_epi32(simde_mm_cvttps_epi32(n), simde_mm_set1_epi32(127)), 23);",
        "\t\tsimde_mm_store_ps(ctx.v3.f32, simde_mm_mul_ps(p, simde_mm_castsi128_ps(exp_bits)));",
        "\t}"}},
      {{"vaddshs v3, v4, v5"},
       {"\tsimde_mm_store_si128((simde__m128i*)ctx.v3.s16, simde_mm_adds_epi16(simde_mm_load_si128((simde__m128i*)"
        "ctx.v4.s16), simde_mm_load_si128((simde__m128i*)ctx.v5.s16)));"}},
      {{"vminuw v3, v4, v5"},
       {"\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u32, simde_mm_min_epu32(simde_mm_load_si128((simde__m128i*)"
        "ctx.v4.u32), simde_mm_load_si128((simde__m128i*)ctx.v5.u32)));"}},
      {{"vadduws v3, v4, v5"},
       {"\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u32, zav::ppc::simde_mm_adds_epu32(simde_mm_load_si128("
        "(simde__m128i*)ctx.v4.u32), simde_mm_load_si128((simde__m128i*)ctx.v5.u32)));"}},
      {{"vsubuws v3, v4, v5"},
       {"\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u32, simde_mm_sub_epi32(simde_mm_load_si128((simde__m128i*) "
        "ctx.v4.u32), simde_mm_min_epu32(simde_mm_load_si128((simde__m128i*)ctx.v4.u32), "
        "simde_mm_load_si128((simde__m128i*)ctx.v5.u32))));"}},
      {{"vaddsws v3, v4, v5"},
       {"\t{",
        "\t\tsimde__m128i a = simde_mm_load_si128((simde__m128i*)ctx.v4.u8);",
        "\t\tsimde__m128i b = simde_mm_load_si128((simde__m128i*)ctx.v5.u8);",
        "\t\tsimde__m128i sum = simde_mm_add_epi32(a, b);",
        "\t\tsimde__m128i overflow = simde_mm_and_si128(simde_mm_xor_si128(a, sum), simde_mm_xor_si128(b, sum));",
        "\t\tsimde__m128i sat_val = simde_mm_xor_si128(simde_mm_srai_epi32(a, 31), simde_mm_set1_epi32(0x7FFFFFFF));",
        "\t\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u8, simde_mm_castps_si128(simde_mm_blendv_ps("
        "simde_mm_castsi128_ps(sum), simde_mm_castsi128_ps(sat_val), simde_mm_castsi128_ps(overflow))));",
        "\t}"}},
      {{"vsubsws v3, v4, v5"},
       {"\ttemp.s64 = int64_t(ctx.v4.s32[0]) - int64_t(ctx.v5.s32[0]);",
        "\tctx.v3.s32[0] = temp.s64 > INT_MAX ? INT_MAX : temp.s64 < INT_MIN ? INT_MIN : temp.s64;",
        "\ttemp.s64 = int64_t(ctx.v4.s32[1]) - int64_t(ctx.v5.s32[1]);",
        "\tctx.v3.s32[1] = temp.s64 > INT_MAX ? INT_MAX : temp.s64 < INT_MIN ? INT_MIN : temp.s64;",
        "\ttemp.s64 = int64_t(ctx.v4.s32[2]) - int64_t(ctx.v5.s32[2]);",
        "\tctx.v3.s32[2] = temp.s64 > INT_MAX ? INT_MAX : temp.s64 < INT_MIN ? INT_MIN : temp.s64;",
        "\ttemp.s64 = int64_t(ctx.v4.s32[3]) - int64_t(ctx.v5.s32[3]);",
        "\tctx.v3.s32[3] = temp.s64 > INT_MAX ? INT_MAX : temp.s64 < INT_MIN ? INT_MIN : temp.s64;"}},
      {{"vavgsh v3, v4, v5"},
       {"\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u16, zav::ppc::simde_mm_avg_epi16(simde_mm_load_si128("
        "(simde__m128i*)ctx.v4.u16), simde_mm_load_si128((simde__m128i*)ctx.v5.u16)));"}},
      {{"vavgsw v3, v4, v5"},
       {"\tsimde_mm_store_si128((simde__m128i*)ctx.v3.s32, zav::ppc::simde_mm_avg_epi32(simde_mm_load_si128("
        "(simde__m128i*)ctx.v4.s32), simde_mm_load_si128((simde__m128i*)ctx.v5.s32)));"}},
  });
}

// Equal sources lead to simpler text: vor128 of v4 with itself is a plain copy, and vxor of v4
// with itself stores zero without a load. vnor128 is an or followed by an xor with all ones, as
// SSE has no single not. vsel takes vA where the mask bit is 0 and vB where it is 1: with mask
// 0xF0, the bytes 0x12 and 0x34 give 0x02 | 0x30 = 0x32.
TEST(VectorLogicalBuilders, EmitTheirStatementsAndIdioms) {
  // The host operation inverts its first operand and the guest one its second, so the sources
  // appear swapped: andnot of vB and vA is vA & ~vB. The plain and the 128 form share this text.
  const std::string andc = "\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u8, simde_mm_andnot_si128(simde_mm_load_si128("
                           "(simde__m128i*)ctx.v5.u8), simde_mm_load_si128((simde__m128i*)ctx.v4.u8)));";
  // In the vsel128 case the mask register is also the destination. Both reads of v3 happen inside
  // the one expression that is stored, so no temporary is needed.
  ExpectTexts({
      {{"vand128 v3, v4, v5"},
       {"\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u8, simde_mm_and_si128(simde_mm_load_si128((simde__m128i*)"
        "ctx.v4.u8), simde_mm_load_si128((simde__m128i*)ctx.v5.u8)));"}},
      {{"vandc v3, v4, v5"}, {andc}},
      {{"vandc128 v3, v4, v5"}, {andc}},
      {{"vor v3, v4, v5"},
       {"\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u8, simde_mm_or_si128(simde_mm_load_si128((simde__m128i*)"
        "ctx.v4.u8), simde_mm_load_si128((simde__m128i*)ctx.v5.u8)));"}},
      {{"vor128 v3, v4, v4"},
       {"\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u8, simde_mm_load_si128((simde__m128i*)ctx.v4.u8));"}},
      {{"vxor v3, v4, v4"}, {"\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u8, simde_mm_setzero_si128());"}},
      {{"vnor128 v3, v4, v5"},
       {"\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u8, simde_mm_xor_si128(simde_mm_or_si128(simde_mm_load_si128("
        "(simde__m128i*)ctx.v4.u8), simde_mm_load_si128((simde__m128i*)ctx.v5.u8)), simde_mm_set1_epi32(-1)));"}},
      {{"vsel v3, v4, v5, v6"},
       {"\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u8, simde_mm_or_si128(simde_mm_andnot_si128("
        "simde_mm_load_si128((simde__m128i*)ctx.v6.u8), simde_mm_load_si128((simde__m128i*)ctx.v4.u8)), "
        "simde_mm_and_si128(simde_mm_load_si128((simde__m128i*)ctx.v6.u8), simde_mm_load_si128((simde__m128i*)"
        "ctx.v5.u8))));"}},
      {{"vsel128 v3, v4, v5, v3"},
       {"\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u8, simde_mm_or_si128(simde_mm_andnot_si128("
        "simde_mm_load_si128((simde__m128i*)ctx.v3.u8), simde_mm_load_si128((simde__m128i*)ctx.v4.u8)), "
        "simde_mm_and_si128(simde_mm_load_si128((simde__m128i*)ctx.v3.u8), simde_mm_load_si128((simde__m128i*)"
        "ctx.v5.u8))));"}},
  });
}

// Vector registers 32 to 63 are locals with non_argument_as_local; the
// clearing idiom names neither source.
TEST(VectorLogicalBuilders, TheClearingIdiomDeclaresNoSource) {
  CodegenConfig config;
  // Without this switch both registers would stay context fields, and no declaration could appear
  // for either.
  config.non_argument_as_local = true;
  const std::string cleared = FunctionText({"vxor128 v40, v41, v41"}, config);
  // The destination is still written, so it is declared, and with empty braces, which give it a
  // value from the start.
  EXPECT_THAT(cleared, HasSubstr("\tPPCVRegister v40{};\n"));
  // A register xored with itself is zero whatever it holds, so the text doesn't read v41 and has
  // no need to declare it.
  EXPECT_THAT(cleared, Not(HasSubstr("PPCVRegister v41")));
  // The counterpart: a copy through vor128 does read v41. It shows that a named source is declared
  // under this configuration, so the absence above means something.
  const std::string moved = FunctionText({"vor128 v40, v41, v41"}, config);
  EXPECT_THAT(moved, HasSubstr("\tPPCVRegister v41{};\n"));
}

// One flush-mode line before the first vector float instruction; integer
// instructions leave the state alone.
TEST(VectorFloatBuilders, RequestFlushModeOnlyWhenItChanges) {
  // The integer add stands between float instructions on purpose: if it reset the mode, the
  // compare after it would ask for it again. The compare, the conversion and the D3D pack also
  // work under flush mode, so each of them could repeat the line if the state weren't tracked.
  const std::vector<std::string> lines =
      Statements({"vaddfp v3, v4, v5", "vaddubm v3, v4, v5", "vcmpgtfp. v3, v4, v5", "vctsxs v3, v5, 0",
                  "vpkd3d128 v3, v5, 7, 0, 0"});
  EXPECT_EQ(std::count(lines.begin(), lines.end(), kFlush), 1);
  // The count alone would also accept the request in a later place, after the first float
  // instruction had already run.
  EXPECT_EQ(lines.front(), kFlush);
  // A pack of type 7 emits a trap. Finding it at the end shows that the sequence was translated up
  // to its last instruction.
  EXPECT_EQ(lines.back(), "\t__builtin_debugtrap();");
}

// Registers hold the guest bytes in reverse, so guest element 0 is the highest on the host. A
// splat of byte 0 selects host byte 0xF, and one of word 0 uses 0xFF, four times lane 3. Merges
// swap their operands, and vsldoi by n becomes alignr by 16 - n: 4 gives 12. Control 0x1B of
// vpermwi128 lists elements 0, 1, 2, 3, which the host writes as 0xE4. The same control, 228,
// stands for no rotation in vrlimi128; one step gives 147, or 0x93.
TEST(VectorPermuteBuilders, EmitTheirStatements) {
  // Shift counts are masked to the lane width, 0xF for halfwords and 0x1F for words. vrlh joins a
  // left shift by sh with a right shift by 16 - sh. Packs put vB in the lower host half and vA in
  // the upper. vpkuhum masks each halfword first, so the saturating host pack has nothing to
  // clamp: 0x1234 gives 0x34. With v5 as destination and source, writing halfword 7 directly would
  // destroy half of vB's word 3 before the next statement reads it, hence vTemp.
  ExpectTexts({
      {{"vmrghb v3, v4, v5"},
       {"\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u8, simde_mm_unpackhi_epi8(simde_mm_load_si128((simde__m128i*)"
        "ctx.v5.u8), simde_mm_load_si128((simde__m128i*)ctx.v4.u8)));"}},
      {{"vmrglw128 v3, v4, v5"},
       {"\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u32, simde_mm_unpacklo_epi32(simde_mm_load_si128("
        "(simde__m128i*)ctx.v5.u32), simde_mm_load_si128((simde__m128i*)ctx.v4.u32)));"}},
      {{"vperm128 v3, v4, v5, v6"},
       {"\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u8, zav::ppc::simde_mm_perm_epi8_(simde_mm_load_si128("
        "(simde__m128i*)ctx.v4.u8), simde_mm_load_si128((simde__m128i*)ctx.v5.u8), simde_mm_load_si128("
        "(simde__m128i*)ctx.v6.u8)));"}},
      // Every element keeping its place is the identity control on the host too.
      {{"vpermwi128 v3, v5, 0x1B"},
       {"\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u32, simde_mm_shuffle_epi32(simde_mm_load_si128("
        "(simde__m128i*)ctx.v5.u32), 0xE4));"}},
      {{"vrlimi128 v3, v5, 15, 0"},
       {"\tsimde_mm_store_ps(ctx.v3.f32, simde_mm_blend_ps(simde_mm_load_ps(ctx.v3.f32), simde_mm_permute_ps("
        "simde_mm_load_ps(ctx.v5.f32), 228), 15));"}},
      {{"vrlimi128 v3, v5, 0, 1"},
       {"\tsimde_mm_store_ps(ctx.v3.f32, simde_mm_blend_ps(simde_mm_load_ps(ctx.v3.f32), simde_mm_permute_ps("
        "simde_mm_load_ps(ctx.v5.f32), 147), 0));"}},
      // The mask's fifth bit selects nothing; the blend takes four bits.
      {{"vrlimi128 v3, v5, 26, 3"},
       {"\tsimde_mm_store_ps(ctx.v3.f32, simde_mm_blend_ps(simde_mm_load_ps(ctx.v3.f32), simde_mm_permute_ps("
        "simde_mm_load_ps(ctx.v5.f32), 57), 10));"}},
      {{"vsldoi v3, v4, v5, 0"},
       {"\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u8, simde_mm_alignr_epi8(simde_mm_load_si128((simde__m128i*)"
        "ctx.v4.u8), simde_mm_load_si128((simde__m128i*)ctx.v5.u8), 16));"}},
      {{"vsldoi128 v3, v4, v5, 4"},
       {"\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u8, simde_mm_alignr_epi8(simde_mm_load_si128((simde__m128i*)"
        "ctx.v4.u8), simde_mm_load_si128((simde__m128i*)ctx.v5.u8), 12));"}},
      {{"vsro128 v3, v4, v5"},
       {"\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u8, zav::ppc::simde_mm_vsro(simde_mm_load_si128((simde__m128i*)"
        "ctx.v4.u8), simde_mm_load_si128((simde__m128i*)ctx.v5.u8)));"}},
      {{"vsrah v3, v4, v5"},
       {"\t{", "\t\tsimde__m128i a = simde_mm_load_si128((simde__m128i*)ctx.v4.u8);",
        "\t\tsimde__m128i b = simde_mm_load_si128((simde__m128i*)ctx.v5.u8);",
        "\t\tsimde__m128i shift = simde_mm_and_si128(b, simde_mm_set1_epi16(0xF));",
        "\t\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u8, zav::ppc::simde_mm_srav_epi16(a, shift));", "\t}"}},
      {{"vslw128 v3, v4, v5"},
       {"\t{", "\t\tsimde__m128i a = simde_mm_load_si128((simde__m128i*)ctx.v4.u8);",
        "\t\tsimde__m128i b = simde_mm_load_si128((simde__m128i*)ctx.v5.u8);",
        "\t\tsimde__m128i shift = simde_mm_and_si128(b, simde_mm_set1_epi32(0x1F));",
        "\t\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u8, simde_mm_sllv_epi32(a, shift));", "\t}"}},
      // The count of lane i is the low byte of vB's word i, byte index 4i.
      {{"vsraw v3, v4, v5"},
       {"\tctx.v3.s32[0] = ctx.v4.s32[0] >> (ctx.v5.u8[0] & 0x1F);",
        "\tctx.v3.s32[1] = ctx.v4.s32[1] >> (ctx.v5.u8[4] & 0x1F);",
        "\tctx.v3.s32[2] = ctx.v4.s32[2] >> (ctx.v5.u8[8] & 0x1F);",
        "\tctx.v3.s32[3] = ctx.v4.s32[3] >> (ctx.v5.u8[12] & 0x1F);"}},
      {{"vrlh v3, v4, v5"},
       {"\t{", "\t\tsimde__m128i a = simde_mm_load_si128((simde__m128i*)ctx.v4.u8);",
        "\t\tsimde__m128i sh = simde_mm_and_si128(",
        "\t\t\tsimde_mm_load_si128((simde__m128i*)ctx.v5.u8), simde_mm_set1_epi16(0xF));",
        "\t\tsimde__m128i rsh = simde_mm_sub_epi16(simde_mm_set1_epi16(16), sh);",
        "\t\tsimde__m128i result = simde_mm_or_si128(", "\t\t\tzav::ppc::simde_mm_sllv_epi16(a, sh),",
        "\t\t\tzav::ppc::simde_mm_srlv_epi16(a, rsh));",
        "\t\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u8, result);", "\t}"}},
      {{"vspltb v3, v5, 0"},
       {"\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u8, simde_mm_shuffle_epi8(simde_mm_load_si128((simde__m128i*)"
        "ctx.v5.u8), simde_mm_set1_epi8(char(0xF))));"}},
      {{"vsplth v3, v5, 0", "vsplth v3, v5, 7"},
       {"\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u16, simde_mm_shuffle_epi8(simde_mm_load_si128((simde__m128i*)"
        "ctx.v5.u16), simde_mm_set1_epi16(short(0xF0E))));",
        "\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u16, simde_mm_shuffle_epi8(simde_mm_load_si128((simde__m128i*)"
        "ctx.v5.u16), simde_mm_set1_epi16(short(0x100))));"}},
      {{"vspltw v3, v5, 0", "vspltw128 v3, v5, 3"},
       {"\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u32, simde_mm_shuffle_epi32(simde_mm_load_si128("
        "(simde__m128i*)ctx.v5.u32), 0xFF));",
        "\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u32, simde_mm_shuffle_epi32(simde_mm_load_si128("
        "(simde__m128i*)ctx.v5.u32), 0x0));"}},
      {{"vspltisb v3, -16", "vspltish v3, -1", "vspltisw v3, -1", "vspltisw128 v3, v0, 15"},
       {"\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u8, simde_mm_set1_epi8(char(0xF0)));",
        "\tsimde_mm_store_si128((simde__m128i*)ctx.v3.s16, simde_mm_set1_epi16(short(0xFFFF)));",
        "\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u32, simde_mm_set1_epi32(int(0xFFFFFFFF)));",
        "\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u32, simde_mm_set1_epi32(int(0xF)));"}},
      {{"vpkswus128 v3, v4, v5"},
       {"\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u16, simde_mm_packus_epi32(simde_mm_load_si128("
        "(simde__m128i*)ctx.v5.s32), simde_mm_load_si128((simde__m128i*)ctx.v4.s32)));"}},
      {{"vpkuhum v3, v4, v5"},
       {"\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u8, simde_mm_packus_epi16(simde_mm_and_si128("
        "simde_mm_load_si128((simde__m128i*)ctx.v5.u16), simde_mm_set1_epi16(0xFF)), simde_mm_and_si128("
        "simde_mm_load_si128((simde__m128i*)ctx.v4.u16), simde_mm_set1_epi16(0xFF))));"}},
      {{"vpkuwus v3, v4, v5"},
       {"\tctx.v3.u16[7] = ctx.v4.u32[3] > 0xFFFF ? 0xFFFF : (uint16_t)ctx.v4.u32[3];",
        "\tctx.v3.u16[3] = ctx.v5.u32[3] > 0xFFFF ? 0xFFFF : (uint16_t)ctx.v5.u32[3];",
        "\tctx.v3.u16[6] = ctx.v4.u32[2] > 0xFFFF ? 0xFFFF : (uint16_t)ctx.v4.u32[2];",
        "\tctx.v3.u16[2] = ctx.v5.u32[2] > 0xFFFF ? 0xFFFF : (uint16_t)ctx.v5.u32[2];",
        "\tctx.v3.u16[5] = ctx.v4.u32[1] > 0xFFFF ? 0xFFFF : (uint16_t)ctx.v4.u32[1];",
        "\tctx.v3.u16[1] = ctx.v5.u32[1] > 0xFFFF ? 0xFFFF : (uint16_t)ctx.v5.u32[1];",
        "\tctx.v3.u16[4] = ctx.v4.u32[0] > 0xFFFF ? 0xFFFF : (uint16_t)ctx.v4.u32[0];",
        "\tctx.v3.u16[0] = ctx.v5.u32[0] > 0xFFFF ? 0xFFFF : (uint16_t)ctx.v5.u32[0];"}},
      // A destination that is also a source is computed in the temporary.
      {{"vpkuwus v5, v4, v5"},
       {"\tvTemp.u16[7] = ctx.v4.u32[3] > 0xFFFF ? 0xFFFF : (uint16_t)ctx.v4.u32[3];",
        "\tvTemp.u16[3] = ctx.v5.u32[3] > 0xFFFF ? 0xFFFF : (uint16_t)ctx.v5.u32[3];",
        "\tvTemp.u16[6] = ctx.v4.u32[2] > 0xFFFF ? 0xFFFF : (uint16_t)ctx.v4.u32[2];",
        "\tvTemp.u16[2] = ctx.v5.u32[2] > 0xFFFF ? 0xFFFF : (uint16_t)ctx.v5.u32[2];",
        "\tvTemp.u16[5] = ctx.v4.u32[1] > 0xFFFF ? 0xFFFF : (uint16_t)ctx.v4.u32[1];",
        "\tvTemp.u16[1] = ctx.v5.u32[1] > 0xFFFF ? 0xFFFF : (uint16_t)ctx.v5.u32[1];",
        "\tvTemp.u16[4] = ctx.v4.u32[0] > 0xFFFF ? 0xFFFF : (uint16_t)ctx.v4.u32[0];",
        "\tvTemp.u16[0] = ctx.v5.u32[0] > 0xFFFF ? 0xFFFF : (uint16_t)ctx.v5.u32[0];", "\tctx.v5 = vTemp;"}},
      {{"vupkhsb v3, v5"},
       {"\tsimde_mm_store_si128((simde__m128i*)ctx.v3.s16, simde_mm_cvtepi8_epi16(simde_mm_unpackhi_epi64("
        "simde_mm_load_si128((simde__m128i*)ctx.v5.s8), simde_mm_load_si128((simde__m128i*)ctx.v5.s8))));"}},
      {{"vupklsb128 v3, v5"},
       {"\tsimde_mm_store_si128((simde__m128i*)ctx.v3.s32, simde_mm_cvtepi8_epi16(simde_mm_load_si128("
        "(simde__m128i*)ctx.v5.s16)));"}},
      // VA128 96 marks the halfword unpacks.
      {{"vupkhsb128 v3, v5, 96"},
       {"\tsimde_mm_store_si128((simde__m128i*)ctx.v3.s32, simde_mm_cvtepi16_epi32(simde_mm_unpackhi_epi64("
        "simde_mm_load_si128((simde__m128i*)ctx.v5.s16), simde_mm_load_si128((simde__m128i*)ctx.v5.s16))));"}},
      {{"vupklsh128 v3, v5"},
       {"\tsimde_mm_store_si128((simde__m128i*)ctx.v3.s32, simde_mm_cvtepi16_epi32(simde_mm_load_si128("
        "(simde__m128i*)ctx.v5.s16)));"}},
  });
}

// The record form loads the stored result again to set cr6, and the mask has to fit the type
// loaded: four float lanes give 0xF, sixteen bytes give 0xFFFF. vcmpgtuw flips the top bit of both
// operands because the host compare is signed: 0x80000000 against 1 becomes 0 against 0x80000001,
// a negative number, and so compares greater, as it should for unsigned words.
TEST(VectorCompareBuilders, EmitTheCompareAndTheRecordLines) {
  // Shared by the plain and the record form: the dot must add a line after the compare and leave
  // the compare itself unchanged.
  const std::string eqfp = "\tsimde_mm_store_ps(ctx.v3.f32, simde_mm_cmpeq_ps(simde_mm_load_ps(ctx.v4.f32), "
                           "simde_mm_load_ps(ctx.v5.f32)));";
  // vcmpbfp128 sets bit 31 where vA <= vB fails and bit 30 where vA >= -vB fails: -5 against 2
  // fails the second alone and gives 0x40000000. The mask for cr6 is built from the top bits of
  // the lanes, so the result shifted left by one is ored in to bring bit 30 there. The first half
  // waits in vTemp, which leaves v3 untouched until both compares have read their sources.
  // Clearing lt comes last, because setFromMask writes cr6 before it.
  ExpectTexts({
      {{"vcmpeqfp v3, v4, v5"}, {kFlush, eqfp}},
      {{"vcmpeqfp. v3, v4, v5"}, {kFlush, eqfp, "\tctx.cr6.setFromMask(simde_mm_load_ps(ctx.v3.f32), 0xF);"}},
      {{"vcmpequh. v3, v4, v5"},
       {"\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u8, simde_mm_cmpeq_epi16(simde_mm_load_si128((simde__m128i*)"
        "ctx.v4.u16), simde_mm_load_si128((simde__m128i*)ctx.v5.u16)));",
        "\tctx.cr6.setFromMask(simde_mm_load_si128((simde__m128i*)ctx.v3.u16), 0xFFFF);"}},
      {{"vcmpequw128. v3, v4, v5"},
       {"\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u8, simde_mm_cmpeq_epi32(simde_mm_load_si128((simde__m128i*)"
        "ctx.v4.u32), simde_mm_load_si128((simde__m128i*)ctx.v5.u32)));",
        "\tctx.cr6.setFromMask(simde_mm_load_ps(ctx.v3.f32), 0xF);"}},
      {{"vcmpgtub. v3, v4, v5"},
       {"\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u8, zav::ppc::simde_mm_cmpgt_epu8(simde_mm_load_si128("
        "(simde__m128i*)ctx.v4.u8), simde_mm_load_si128((simde__m128i*)ctx.v5.u8)));",
        "\tctx.cr6.setFromMask(simde_mm_load_si128((simde__m128i*)ctx.v3.u8), 0xFFFF);"}},
      {{"vcmpgtuw. v3, v4, v5"},
       {"\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u32, simde_mm_cmpgt_epi32(simde_mm_xor_si128("
        "simde_mm_load_si128((simde__m128i*)ctx.v4.u32), simde_mm_set1_epi32((int32_t)0x80000000)), "
        "simde_mm_xor_si128(simde_mm_load_si128((simde__m128i*)ctx.v5.u32), "
        "simde_mm_set1_epi32((int32_t)0x80000000))));",
        "\tctx.cr6.setFromMask(simde_mm_castsi128_ps(simde_mm_load_si128((simde__m128i*)ctx.v3.u32)), 0xF);"}},
      {{"vcmpgtsw v3, v4, v5"},
       {"\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u32, simde_mm_cmpgt_epi32(simde_mm_load_si128("
        "(simde__m128i*)ctx.v4.u32), simde_mm_load_si128((simde__m128i*)ctx.v5.u32)));"}},
      // A NaN lane is out of both bounds; the record form leaves the "all"
      // bit clear.
      {{"vcmpbfp128. v3, v4, v5"},
       {kFlush,
        "\tsimde_mm_store_ps(vTemp.f32, simde_mm_andnot_ps(simde_mm_cmple_ps(simde_mm_load_ps(ctx.v4.f32), "
        "simde_mm_load_ps(ctx.v5.f32)), simde_mm_castsi128_ps(simde_mm_set1_epi32(int(0x80000000)))));",
        "\tsimde_mm_store_ps(ctx.v3.f32, simde_mm_andnot_ps(simde_mm_cmpge_ps(simde_mm_load_ps(ctx.v4.f32), "
        "simde_mm_xor_ps(simde_mm_load_ps(ctx.v5.f32), simde_mm_castsi128_ps(simde_mm_set1_epi32(int(0x80000000))))), "
        "simde_mm_castsi128_ps(simde_mm_set1_epi32(int(0x40000000)))));",
        "\tsimde_mm_store_ps(ctx.v3.f32, simde_mm_or_ps(simde_mm_load_ps(vTemp.f32), simde_mm_load_ps(ctx.v3.f32)));",
        "\tctx.cr6.setFromMask(simde_mm_castsi128_ps(simde_mm_or_si128(simde_mm_load_si128((simde__m128i*)"
        "ctx.v3.f32), simde_mm_slli_epi32(simde_mm_load_si128((simde__m128i*)ctx.v3.f32), 1))), 0xF);",
        "\tctx.cr6.lt = 0;"}},
  });
}

// Conversion to integers multiplies by 2 to the power of the scale before it converts: 16 gives
// 65536 and 31 gives 2147483648. Conversion to floats multiplies afterwards by the inverse,
// written as float bits, (127 - scale) << 23: scale 1 gives 0x3F000000, which is 0.5, and 16 gives
// 0x37800000. Scale 0 would multiply by 1, so that step is left out.
TEST(VectorConversionBuilders, ScaleThroughAMultiplyOnlyWhenTheScaleIsNotZero) {
  // The integer side is handled as raw 32-bit lanes in both directions. Whether a value is signed
  // shows in the conversion that is called: vctsxs or vctuxs towards integers, cvtepi32 or the
  // zav::ppc helper for unsigned words towards floats. Both directions request flush mode first.
  ExpectTexts({
      {{"vctsxs v3, v5, 0"},
       {kFlush, "\tsimde_mm_store_si128((simde__m128i*)ctx.v3.s32, zav::ppc::simde_mm_vctsxs(simde_mm_load_ps("
                "ctx.v5.f32)));"}},
      {{"vctsxs v3, v5, 16"},
       {kFlush, "\tsimde_mm_store_si128((simde__m128i*)ctx.v3.s32, zav::ppc::simde_mm_vctsxs(simde_mm_mul_ps("
                "simde_mm_load_ps(ctx.v5.f32), simde_mm_set1_ps(65536))));"}},
      // The VMX128 forms decode their scale as a signed field: -1 is 31.
      {{"vcfpuxws128 v3, v5, 31"},
       {kFlush, "\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u32, zav::ppc::simde_mm_vctuxs(simde_mm_mul_ps("
                "simde_mm_load_ps(ctx.v5.f32), simde_mm_set1_ps(2147483648))));"}},
      {{"vcfpsxws128 v3, v5, -1"},
       {kFlush, "\tsimde_mm_store_si128((simde__m128i*)ctx.v3.s32, zav::ppc::simde_mm_vctsxs(simde_mm_mul_ps("
                "simde_mm_load_ps(ctx.v5.f32), simde_mm_set1_ps(2147483648))));"}},
      {{"vcfsx v3, v5, 1"},
       {kFlush, "\tsimde_mm_store_ps(ctx.v3.f32, simde_mm_mul_ps(simde_mm_cvtepi32_ps(simde_mm_load_si128("
                "(simde__m128i*)ctx.v5.u32)), simde_mm_castsi128_ps(simde_mm_set1_epi32(int(0x3F000000)))));"}},
      {{"vcsxwfp128 v3, v5, 16"},
       {kFlush, "\tsimde_mm_store_ps(ctx.v3.f32, simde_mm_mul_ps(simde_mm_cvtepi32_ps(simde_mm_load_si128("
                "(simde__m128i*)ctx.v5.u32)), simde_mm_castsi128_ps(simde_mm_set1_epi32(int(0x37800000)))));"}},
      {{"vcfux v3, v5, 0"},
       {kFlush, "\tsimde_mm_store_ps(ctx.v3.f32, zav::ppc::simde_mm_cvtepu32_ps_(simde_mm_load_si128("
                "(simde__m128i*)ctx.v5.u32)));"}},
  });
}

// The address is computed once into ea or temp, and the access lines then use it, often several
// times. A base operand of 0 means the value zero and not register r0, so the sum shrinks to the
// index register. lvx, lvewx128 and stvx clear the low four address bits and work on the whole
// 16-byte block.
TEST(VectorMemoryBuilders, EmitTheAddressAndAccessLines) {
  // Reads no guest memory: the low four bits of the address pick a 16-byte row of a table. An
  // address that ends in 3 takes the row at byte 48. The plain and the 128 form share the text.
  const std::string lvsl = "\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u8, simde_mm_load_si128((simde__m128i*)"
                           "&VectorShiftTableL[(temp.u32 & 0xF) * 16]));";
  // Reads the aligned block that holds the address, so the load doesn't cross into the next one,
  // and shuffles it with the mask row for the offset. At offset 0 that is the first row, the same
  // one lvx uses. The hint form lvlxl128 must give this text too.
  const std::string lvlx = "\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u8, simde_mm_shuffle_epi8(simde_mm_load_si128("
                           "(simde__m128i*)ZAV_RAW_ADDR(temp.u32 & ~0xF)), simde_mm_load_si128((simde__m128i*)"
                           "&VectorMaskL[(temp.u32 & 0xF) * 16])));";
  // The store shuffles with the first mask row just as lvx does, because the register holds its
  // bytes in the reverse of memory order. The hint form stvxl128 shares the text.
  const std::string stvx = "\tsimde_mm_store_si128((simde__m128i*)ZAV_RAW_ADDR(ea), simde_mm_shuffle_epi8("
                           "simde_mm_load_si128((simde__m128i*)ctx.v3.u8), simde_mm_load_si128((simde__m128i*)"
                           "VectorMaskL)));";
  // Writes the bytes below the address, down to the start of its 16-byte block. At 0x1003 these
  // are three: 0x1002 takes u8[0], 0x1001 takes u8[1] and 0x1000 takes u8[2]. For an aligned
  // address the loop doesn't run.
  const std::vector<std::string> stvrx = {"\tea = ctx.r4.u32 + ctx.r5.u32;",
                                          "\tfor (size_t i = 0; i < (ea & 0xF); i++)",
                                          "\t\tZAV_STORE_U8(ea - i - 1, ctx.v3.u8[i]);"};
  // lwarx keeps the reserved word as it lies in memory and byte-swaps the copy for r3. stwcx.
  // compares memory with that raw word and swaps its new value, so the exchange stays in memory
  // order, and eq tells whether it succeeded. Element stores align the address to the element and
  // count from the top: stvewx128 at 0x1008 stores u32[3 - 2]. stvlx at 0x1003 writes 16 - 3 = 13
  // bytes up to the end of the block, u8[15] first. lvrx128 gives zero at an aligned address.
  ExpectTexts({
      {{"lwarx r3, 0, r5"},
       {"\tea = ctx.r5.u32;", "\tctx.reserved.u32 = *(uint32_t*)ZAV_RAW_ADDR(ea);",
        "\tctx.r3.u64 = __builtin_bswap32(ctx.reserved.u32);"}},
      {{"ldarx r3, r4, r5"},
       {"\tea = ctx.r4.u32 + ctx.r5.u32;", "\tctx.reserved.u64 = *(uint64_t*)ZAV_RAW_ADDR(ea);",
        "\tctx.r3.u64 = __builtin_bswap64(ctx.reserved.u64);"}},
      {{"stwcx. r3, r4, r5"},
       {"\tea = ctx.r4.u32 + ctx.r5.u32;", "\tctx.cr0.lt = 0;", "\tctx.cr0.gt = 0;",
        "\tctx.cr0.eq = __sync_bool_compare_and_swap(reinterpret_cast<uint32_t*>(ZAV_RAW_ADDR(ea)), "
        "ctx.reserved.s32, __builtin_bswap32(ctx.r3.s32));",
        "\tctx.cr0.so = ctx.xer.so;"}},
      {{"stdcx. r3, 0, r5"},
       {"\tea = ctx.r5.u32;", "\tctx.cr0.lt = 0;", "\tctx.cr0.gt = 0;",
        "\tctx.cr0.eq = __sync_bool_compare_and_swap(reinterpret_cast<uint64_t*>(ZAV_RAW_ADDR(ea)), "
        "ctx.reserved.s64, __builtin_bswap64(ctx.r3.s64));",
        "\tctx.cr0.so = ctx.xer.so;"}},
      {{"lvx v3, 0, r5"},
       {"\tea = (ctx.r5.u32) & ~0xF;",
        "\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u8, simde_mm_shuffle_epi8(simde_mm_load_si128((simde__m128i*)"
        "ZAV_RAW_ADDR(ea)), simde_mm_load_si128((simde__m128i*)VectorMaskL)));"}},
      {{"lvewx128 v3, r4, r5"},
       {"\tea = (ctx.r4.u32 + ctx.r5.u32) & ~0xF;",
        "\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u8, simde_mm_shuffle_epi8(simde_mm_load_si128((simde__m128i*)"
        "ZAV_RAW_ADDR(ea)), simde_mm_load_si128((simde__m128i*)VectorMaskL)));"}},
      {{"lvlx v3, r4, r5"}, {"\ttemp.u32 = ctx.r4.u32 + ctx.r5.u32;", lvlx}},
      {{"lvlxl128 v3, r4, r5"}, {"\ttemp.u32 = ctx.r4.u32 + ctx.r5.u32;", lvlx}},
      {{"lvrx128 v3, 0, r5"},
       {"\ttemp.u32 = ctx.r5.u32;",
        "\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u8, temp.u32 & 0xF ? simde_mm_shuffle_epi8(simde_mm_load_si128("
        "(simde__m128i*)ZAV_RAW_ADDR(temp.u32 & ~0xF)), simde_mm_load_si128((simde__m128i*)"
        "&VectorMaskR[(temp.u32 & 0xF) * 16])) : simde_mm_setzero_si128());"}},
      {{"lvsl v3, r4, r5"}, {"\ttemp.u32 = ctx.r4.u32 + ctx.r5.u32;", lvsl}},
      {{"lvsl128 v3, r4, r5"}, {"\ttemp.u32 = ctx.r4.u32 + ctx.r5.u32;", lvsl}},
      {{"lvsr v3, r4, r5"},
       {"\ttemp.u32 = ctx.r4.u32 + ctx.r5.u32;",
        "\tsimde_mm_store_si128((simde__m128i*)ctx.v3.u8, simde_mm_load_si128((simde__m128i*)"
        "&VectorShiftTableR[(temp.u32 & 0xF) * 16]));"}},
      {{"stvx v3, r4, r5"}, {"\tea = (ctx.r4.u32 + ctx.r5.u32) & ~0xF;", stvx}},
      {{"stvxl128 v3, r4, r5"}, {"\tea = (ctx.r4.u32 + ctx.r5.u32) & ~0xF;", stvx}},
      {{"stvebx v3, r4, r5"}, {"\tea = ctx.r4.u32 + ctx.r5.u32;", "\tZAV_STORE_U8(ea, ctx.v3.u8[15 - (ea & 0xF)]);"}},
      {{"stvehx v3, r4, r5"},
       {"\tea = (ctx.r4.u32 + ctx.r5.u32) & ~0x1;", "\tZAV_STORE_U16(ea, ctx.v3.u16[7 - ((ea & 0xF) >> 1)]);"}},
      {{"stvewx128 v3, r4, r5"},
       {"\tea = (ctx.r4.u32 + ctx.r5.u32) & ~0x3;", "\tZAV_STORE_U32(ea, ctx.v3.u32[3 - ((ea & 0xF) >> 2)]);"}},
      {{"stvlx v3, r4, r5"},
       {"\tea = ctx.r4.u32 + ctx.r5.u32;", "\tfor (size_t i = 0; i < (16 - (ea & 0xF)); i++)",
        "\t\tZAV_STORE_U8(ea + i, ctx.v3.u8[15 - i]);"}},
      {{"stvrx v3, r4, r5"}, stvrx},
      {{"stvrxl128 v3, r4, r5"}, stvrx},
  });
}

// The operands after the registers are type, pack and shift. In these type 0 cases pack 1 stores
// the colour word alone, pack 2 also clears the word above it, and shift moves the place up by
// whole words.
TEST(VectorD3dBuilders, PlaceTheColourWordByPackAndShift) {
  const auto tail = [](std::string_view type_pack_shift) {
    std::vector<std::string> lines = Statements({fmt::format("vpkd3d128 v3, v5, {}", type_pack_shift)});
    // The placement shows in the last two statements. The min keeps the start of the range inside
    // the vector when there are fewer than two.
    return std::vector<std::string>(lines.end() - std::min<size_t>(lines.size(), 2), lines.end());
  };
  // Pack 1 with shift 3 stores into the top lane, directly after the last colour byte has been
  // merged, so no zero word is written.
  EXPECT_THAT(tail("0, 1, 3"),
              ElementsAreArray({"\ttemp.u32 |= uint32_t(vTemp.u8[12]) << 16;", "\tctx.v3.u32[3] = temp.u32;"}));
  // Shift 1 puts the colour word in lane 1, and the zero word of pack 2 follows in lane 2.
  EXPECT_THAT(tail("0, 2, 1"), ElementsAreArray({"\tctx.v3.u32[1] = temp.u32;", "\tctx.v3.u32[2] = 0;"}));
  // Here the colour word gets no store: the line that merges its last byte is followed directly by
  // the one that clears lane 0.
  EXPECT_THAT(tail("0, 3, 3"),
              ElementsAreArray({"\ttemp.u32 |= uint32_t(vTemp.u8[12]) << 16;", "\tctx.v3.u32[0] = 0;"}));
  const std::vector<std::string> colour = Statements({"vpkd3d128 v3, v5, 0, 1, 0"});
  // The range below takes four lines from the front, so a shorter result has to end the test
  // first.
  ASSERT_GE(colour.size(), 4u);
  // The colour is carried in the low byte of a float just above 3.0: 0x40400000 is 3.0f, and the
  // upper bound 0x404000FF lies 255 steps higher. After the clamp the low byte is the colour
  // value, 0 to 255. The lower test is written as not >=, so a NaN fails the comparison and
  // becomes 3.0f, byte 0. The byte of lane 0 goes to the top of the packed word.
  EXPECT_THAT(std::vector<std::string>(colour.begin(), colour.begin() + 4),
              ElementsAreArray(std::vector<std::string>{kFlush, "\tvTemp.u32[0] = 0x404000FF;",
                                "\tvTemp.f32[0] = !(ctx.v5.f32[0] >= 3.0f) ? 3.0f : (ctx.v5.f32[0] > vTemp.f32[0] ? "
                                "vTemp.f32[0] : ctx.v5.f32[0]);",
                                "\ttemp.u32 = uint32_t(vTemp.u8[0]) << 24;"}));
}

// Type 1 subtracts the bits of 3.0f from each lane, so 0x40400005 gives 5, and clamps to 32767
// either way. Type 2 keeps 10, 10, 10 and 2 bits of clamped floats, type 6 keeps 20, 20, 20 and 4
// bits of integers. Type 3 makes half floats by lowering the exponent by 0x70: 1.0f has exponent
// 127 and gives 15 << 10 = 0x3C00. A NaN or a magnitude above 65504 gives 0x7FFF. The sign is ored
// in last, as the steps before it work on the absolute value.
TEST(VectorD3dBuilders, EmitTheirStatements) {
  // Unpack type 4 adds a signed halfword to the bits of 3.0f, through members of temp that share
  // storage. Type 8 sign-extends 10-bit fields by a left and a right shift; -512 in the lowest
  // becomes a NaN. Type 22 widens half floats: 0x3C00 + 0x1C000 = 0x1FC00, shifted left by 13, is
  // 0x3F800000, or 1.0f, and a zero exponent leaves a signed zero. Type 24 copies the packed 64
  // bits to vTemp first, so that writing the destination can't disturb fields still to be read.
  ExpectTexts({
      {{"vpkd3d128 v3, v5, 7, 2, 1"}, {kFlush, "\t__builtin_debugtrap();"}},
      {{"vupkd3d128 v3, v5, 28", "vupkd3d128 v3, v5, 31"}, {"\t__builtin_debugtrap();", "\t__builtin_debugtrap();"}},
      // The biased integer is taken in 64 bits, so no lane overflows.
      {{"vpkd3d128 v3, v5, 1, 1, 2"},
       {kFlush, "\ttemp.s64 = int64_t(ctx.v5.s32[3]) - 0x40400000;",
        "\ttemp.s32 = temp.s64 > 32767 ? 32767 : (temp.s64 < -32767 ? -32767 : int32_t(temp.s64));",
        "\tvTemp.u32[0] = uint32_t(uint16_t(temp.s32)) << 16;", "\ttemp.s64 = int64_t(ctx.v5.s32[2]) - 0x40400000;",
        "\ttemp.s32 = temp.s64 > 32767 ? 32767 : (temp.s64 < -32767 ? -32767 : int32_t(temp.s64));",
        "\tvTemp.u32[0] |= uint16_t(temp.s32);", "\tctx.v3.u32[2] = vTemp.u32[0];"}},
      {{"vpkd3d128 v3, v5, 2, 1, 0"},
       {kFlush, "\tvTemp.u32[0] = 0;",
        "\ttemp.f32 = ctx.v5.f32[3] < kPack2101010_Min10 ? kPack2101010_Min10 : (ctx.v5.f32[3] > kPack2101010_Max10 ? "
        "kPack2101010_Max10 : ctx.v5.f32[3]);",
        "\tvTemp.u32[0] = temp.u32 & 0x3FF;",
        "\ttemp.f32 = ctx.v5.f32[2] < kPack2101010_Min10 ? kPack2101010_Min10 : (ctx.v5.f32[2] > kPack2101010_Max10 ? "
        "kPack2101010_Max10 : ctx.v5.f32[2]);",
        "\tvTemp.u32[0] |= (temp.u32 & 0x3FF) << 10;",
        "\ttemp.f32 = ctx.v5.f32[1] < kPack2101010_Min10 ? kPack2101010_Min10 : (ctx.v5.f32[1] > kPack2101010_Max10 ? "
        "kPack2101010_Max10 : ctx.v5.f32[1]);",
        "\tvTemp.u32[0] |= (temp.u32 & 0x3FF) << 20;",
        "\ttemp.f32 = ctx.v5.f32[0] < kPack2101010_Min2 ? kPack2101010_Min2 : (ctx.v5.f32[0] > kPack2101010_Max2 ? "
        "kPack2101010_Max2 : ctx.v5.f32[0]);",
        "\tvTemp.u32[0] |= (temp.u32 & 0x3) << 30;", "\tctx.v3.u32[0] = vTemp.u32[0];"}},
      {{"vpkd3d128 v3, v5, 3, 1, 0"},
       {kFlush, "\ttemp.u32 = (ctx.v5.u32[3]&0x7FFFFFFF);",
        "\tvTemp.u8[0] = (temp.f32 != temp.f32) || (temp.f32 > 65504.0f) ? 0xFF : ((ctx.v5.u32[3]&0x7f800000)>>23);",
        "\ttemp.u16 = vTemp.u8[0] != 0xFF ? ((ctx.v5.u32[3]&0x7FE000)>>13) : 0x0;",
        "\tctx.v3.u16[1] = vTemp.u8[0] != 0xFF ? (vTemp.u8[0] > 0x70 ? (((vTemp.u8[0]-0x70)<<10)+temp.u16) : "
        "(0x71-vTemp.u8[0] > 31 ? 0x0 : ((0x400+temp.u16)>>(0x71-vTemp.u8[0])))) : 0x7FFF;",
        "\tctx.v3.u16[1] |= ((ctx.v5.u32[3]&0x80000000)>>16);", "\ttemp.u32 = (ctx.v5.u32[2]&0x7FFFFFFF);",
        "\tvTemp.u8[0] = (temp.f32 != temp.f32) || (temp.f32 > 65504.0f) ? 0xFF : ((ctx.v5.u32[2]&0x7f800000)>>23);",
        "\ttemp.u16 = vTemp.u8[0] != 0xFF ? ((ctx.v5.u32[2]&0x7FE000)>>13) : 0x0;",
        "\tctx.v3.u16[0] = vTemp.u8[0] != 0xFF ? (vTemp.u8[0] > 0x70 ? (((vTemp.u8[0]-0x70)<<10)+temp.u16) : "
        "(0x71-vTemp.u8[0] > 31 ? 0x0 : ((0x400+temp.u16)>>(0x71-vTemp.u8[0])))) : 0x7FFF;",
        "\tctx.v3.u16[0] |= ((ctx.v5.u32[2]&0x80000000)>>16);"}},
      // vD the same register as vB: the halfword packs read a copy.
      {{"vpkd3d128 v5, v5, 4, 2, 1"},
       {kFlush, "\t{", "\t\tconst PPCVRegister source = ctx.v5;", "\t\ttemp.s64 = int64_t(source.s32[3]) - 0x40400000;",
        "\t\ttemp.s32 = temp.s64 > 32767 ? 32767 : (temp.s64 < -32767 ? -32767 : int32_t(temp.s64));",
        "\t\tctx.v5.u16[5] = uint16_t(temp.s32);", "\t\ttemp.s64 = int64_t(source.s32[2]) - 0x40400000;",
        "\t\ttemp.s32 = temp.s64 > 32767 ? 32767 : (temp.s64 < -32767 ? -32767 : int32_t(temp.s64));",
        "\t\tctx.v5.u16[4] = uint16_t(temp.s32);", "\t\ttemp.s64 = int64_t(source.s32[1]) - 0x40400000;",
        "\t\ttemp.s32 = temp.s64 > 32767 ? 32767 : (temp.s64 < -32767 ? -32767 : int32_t(temp.s64));",
        "\t\tctx.v5.u16[3] = uint16_t(temp.s32);", "\t\ttemp.s64 = int64_t(source.s32[0]) - 0x40400000;",
        "\t\ttemp.s32 = temp.s64 > 32767 ? 32767 : (temp.s64 < -32767 ? -32767 : int32_t(temp.s64));",
        "\t\tctx.v5.u16[2] = uint16_t(temp.s32);", "\t}"}},
      {{"vpkd3d128 v3, v5, 6, 2, 2"},
       {kFlush, "\tvTemp.u64[0] = 0;", "\ttemp.s32 = zav::ppc::ToInt32Saturated(ctx.v5.f32[0]);",
        "\tvTemp.u64[0] = uint64_t(temp.s32 & 0xFFFFF);", "\ttemp.s32 = zav::ppc::ToInt32Saturated(ctx.v5.f32[1]);",
        "\tvTemp.u64[0] |= uint64_t(temp.s32 & 0xFFFFF) << 20;",
        "\ttemp.s32 = zav::ppc::ToInt32Saturated(ctx.v5.f32[2]);",
        "\tvTemp.u64[0] |= uint64_t(temp.s32 & 0xFFFFF) << 40;",
        "\ttemp.s32 = zav::ppc::ToInt32Saturated(ctx.v5.f32[3]);",
        "\tvTemp.u64[0] |= uint64_t(temp.s32 & 0xF) << 60;", "\tctx.v3.u64[1] = vTemp.u64[0];"}},
      {{"vupkd3d128 v3, v5, 3"},
       {"\tvTemp.u32[0] = ctx.v5.u8[3] | 0x3F800000;", "\tvTemp.u32[1] = ctx.v5.u8[0] | 0x3F800000;",
        "\tvTemp.u32[2] = ctx.v5.u8[1] | 0x3F800000;", "\tvTemp.u32[3] = ctx.v5.u8[2] | 0x3F800000;",
        "\tctx.v3 = vTemp;"}},
      {{"vupkd3d128 v3, v5, 4"},
       {"\ttemp.f32 = 3.0f;", "\ttemp.s32 += ctx.v5.s16[1];", "\tvTemp.f32[3] = temp.f32;", "\ttemp.f32 = 3.0f;",
        "\ttemp.s32 += ctx.v5.s16[0];", "\tvTemp.f32[2] = temp.f32;", "\tvTemp.f32[1] = 0.0f;",
        "\tvTemp.f32[0] = 1.0f;", "\tctx.v3 = vTemp;"}},
      {{"vupkd3d128 v3, v5, 8"},
       {"\ttemp.s32 = (ctx.v5.s32[0] << 22) >> 22;",
        "\tvTemp.s32[0] = temp.s32 == -512 ? 0x7FC00000 : (temp.s32 + 0x40400000);", "\tctx.v3.u32[3] = vTemp.u32[0];",
        "\ttemp.s32 = (ctx.v5.s32[0] << 12) >> 22;", "\tvTemp.s32[0] = temp.s32 + 0x40400000;",
        "\tctx.v3.u32[2] = vTemp.u32[0];", "\ttemp.s32 = (ctx.v5.s32[0] << 2) >> 22;",
        "\tvTemp.s32[0] = temp.s32 + 0x40400000;", "\tctx.v3.u32[1] = vTemp.u32[0];",
        "\tvTemp.u32[0] = (ctx.v5.u32[0] >> 30) | 0x3F800000;", "\tctx.v3.u32[0] = vTemp.u32[0];"}},
      {{"vupkd3d128 v3, v5, 22"},
       {"\ttemp.u32 = ctx.v5.u16[3];",
        "\tvTemp.u32[0] = ((temp.u32 & 0x8000) << 16) | (((temp.u32 & 0x7C00) + 0x1C000) << 13) | "
        "((temp.u32 & 0x03FF) << 13);",
        "\tif ((temp.u32 & 0x7C00) == 0) vTemp.u32[0] = (temp.u32 & 0x8000) << 16;", "\tctx.v3.u32[3] = vTemp.u32[0];",
        "\ttemp.u32 = ctx.v5.u16[2];",
        "\tvTemp.u32[0] = ((temp.u32 & 0x8000) << 16) | (((temp.u32 & 0x7C00) + 0x1C000) << 13) | "
        "((temp.u32 & 0x03FF) << 13);",
        "\tif ((temp.u32 & 0x7C00) == 0) vTemp.u32[0] = (temp.u32 & 0x8000) << 16;", "\tctx.v3.u32[2] = vTemp.u32[0];",
        "\ttemp.u32 = ctx.v5.u16[1];",
        "\tvTemp.u32[0] = ((temp.u32 & 0x8000) << 16) | (((temp.u32 & 0x7C00) + 0x1C000) << 13) | "
        "((temp.u32 & 0x03FF) << 13);",
        "\tif ((temp.u32 & 0x7C00) == 0) vTemp.u32[0] = (temp.u32 & 0x8000) << 16;", "\tctx.v3.u32[1] = vTemp.u32[0];",
        "\ttemp.u32 = ctx.v5.u16[0];",
        "\tvTemp.u32[0] = ((temp.u32 & 0x8000) << 16) | (((temp.u32 & 0x7C00) + 0x1C000) << 13) | "
        "((temp.u32 & 0x03FF) << 13);",
        "\tif ((temp.u32 & 0x7C00) == 0) vTemp.u32[0] = (temp.u32 & 0x8000) << 16;",
        "\tctx.v3.u32[0] = vTemp.u32[0];"}},
      {{"vupkd3d128 v3, v5, 24"},
       {"\tvTemp.u64[0] = ctx.v5.u64[1];", "\ttemp.s32 = int32_t(int64_t(vTemp.u64[0] << 44) >> 44);",
        "\tctx.v3.f32[0] = float(temp.s32);", "\ttemp.s32 = int32_t(int64_t(vTemp.u64[0] << 24) >> 44);",
        "\tctx.v3.f32[1] = float(temp.s32);", "\ttemp.s32 = int32_t(int64_t(vTemp.u64[0] << 4) >> 44);",
        "\tctx.v3.f32[2] = float(temp.s32);", "\tctx.v3.f32[3] = float(vTemp.u64[0] >> 60);"}},
  });
}

// The four-halfword packs expect pack 2 and shift 0 to 2; the half-float
// one says so when it gets something else.
TEST(VectorD3dBuilders, WarnOfAnUnexpectedHalfFloatPack) {
  // Has to exist before the first translation, so that the warnings are caught.
  testing_support::LogCapture log;
  (void)Statements({"vpkd3d128 v3, v5, 5, 1, 0", "vpkd3d128 v3, v5, 5, 2, 3", "vpkd3d128 v3, v5, 5, 2, 2"});
  // The image starts at 82000000 and a word takes four bytes, so the address tells which pack is
  // meant. The first is reported for pack 1, the second for shift 3.
  EXPECT_TRUE(log.contains("warning|Unexpected float16_4 pack instruction at 82000000")) << log.text();
  EXPECT_TRUE(log.contains("warning|Unexpected float16_4 pack instruction at 82000004"));
  // The third, with pack 2 and shift 2, is within the expected range and must stay silent.
  EXPECT_THAT(log.text(), Not(HasSubstr("at 82000008")));
  // Shift 3 writes only the halfwords that lie inside the register, 6 and 7.
  const std::vector<std::string> lines = Statements({"vpkd3d128 v3, v5, 5, 2, 3"});
  // Each half float that is written has one statement that ors in its sign, so these lines show
  // which halfwords are stored and from which lanes.
  std::vector<std::string> signs;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(signs),
               [](const std::string& line) { return line.find("|=") != std::string::npos; });
  // Shift 3 starts at halfword 2 * 3 = 6, so the four values would go to 9, 8, 7 and 6. Those of
  // lanes 3 and 2 fall outside the register and are dropped; lanes 1 and 0 remain.
  EXPECT_THAT(signs, ElementsAreArray({"\tctx.v3.u16[7] |= ((ctx.v5.u32[1]&0x80000000)>>16);",
                                       "\tctx.v3.u16[6] |= ((ctx.v5.u32[0]&0x80000000)>>16);"}));
}

// Every vector mnemonic of the dispatch list reaches a builder, as do the
// hint forms that move the same bytes; the VMX instructions the list leaves
// out stay unimplemented.
TEST(VectorDispatch, ReachesABuilderForEveryListedMnemonic) {
  // A mnemonic belongs here when a builder handles it. If its route to that builder is lost, the
  // emitted text contains UNIMPLEMENTED and the loop below fails with the name.
  const std::vector<std::string> built = {
      "lwarx", "ldarx", "stwcx.", "stdcx.", "lvewx128", "lvx128", "lvxl128", "lvebx", "lvehx", "lvewx", "lvx",
      "lvxl", "lvlx128", "lvlx", "lvrx128", "lvrx", "lvsl", "lvsr", "stvebx", "stvehx", "stvewx128", "stvewx",
      "stvlx128", "stvlxl128", "stvlx", "stvrx128", "stvrx", "stvx128", "stvx", "stvxl",
      // The hint forms routed to the builders of their plain forms.
      "lvsl128", "lvsr128", "lvlxl128", "lvrxl128", "lvlxl", "lvrxl", "stvxl128", "stvrxl128", "stvlxl", "stvrxl",
      "vaddfp", "vaddfp128", "vsubfp", "vsubfp128", "vmulfp128", "vmaddfp", "vmaddfp128", "vmaddcfp128",
      "vnmsubfp", "vnmsubfp128", "vmaxfp", "vmaxfp128", "vminfp", "vminfp128", "vrefp", "vrefp128", "vrsqrtefp",
      "vrsqrtefp128", "vexptefp", "vexptefp128", "vlogefp", "vlogefp128", "vmsum3fp128", "vmsum4fp128", "vrfim",
      "vrfim128", "vrfin", "vrfin128", "vrfip", "vrfip128", "vrfiz", "vrfiz128", "vaddsbs", "vaddshs", "vaddsws",
      "vaddubm", "vaddubs", "vadduhm", "vadduwm", "vadduws", "vadduhs", "vsubsws", "vsububm", "vsububs", "vsubuws",
      "vsubuhs", "vsubuhm", "vsubuwm", "vmaxsw", "vmaxsh", "vmaxsb", "vminsh", "vminsb", "vminsw", "vmaxuh",
      "vminuh", "vminuw", "vsubsbs", "vmaxub", "vminub", "vsubshs", "vavgsb", "vavgsh", "vavgsw", "vavgub",
      "vavguh", "vand", "vand128", "vandc128", "vandc", "vor", "vor128", "vxor", "vxor128", "vnor", "vnor128",
      "vsel", "vsel128", "vmrghb", "vmrghh", "vmrghw", "vmrghw128", "vmrglb", "vmrglh", "vmrglw", "vmrglw128",
      "vperm", "vperm128", "vpermwi128", "vrlimi128", "vslb", "vsldoi", "vsldoi128", "vslh", "vsrh", "vsrb",
      "vsrab", "vsrah", "vrlh", "vrlw", "vrlw128", "vsl", "vslo", "vslo128", "vsro", "vsro128", "vslw",
      "vslw128", "vsr", "vsraw", "vsraw128", "vsrw", "vsrw128", "vspltb", "vsplth", "vspltisb", "vspltisw",
      "vspltisw128", "vspltish", "vspltw", "vspltw128", "vpkshus", "vpkshus128", "vpkuhum", "vpkuhum128",
      "vpkuhus", "vpkuhus128", "vpkuwum", "vpkuwum128", "vpkuwus", "vpkuwus128", "vpkshss", "vpkshss128",
      "vpkswss", "vpkswss128", "vpkswus", "vpkswus128", "vupkhsb", "vupkhsb128", "vupkhsh", "vupklsb",
      "vupklsb128", "vupklsh", "vpkd3d128", "vupkd3d128", "vcmpbfp", "vcmpbfp128", "vcmpeqfp", "vcmpeqfp128",
      "vcmpequb", "vcmpequh", "vcmpequw", "vcmpequw128", "vcmpgefp", "vcmpgefp128", "vcmpgtfp", "vcmpgtfp128",
      "vcmpgtub", "vcmpgtuh", "vcmpgtuw", "vcmpgtsb", "vcmpgtsh", "vcmpgtsw", "vctsxs", "vcfpsxws128", "vcfsx",
      "vcsxwfp128", "vcfux", "vcuxwfp128", "vctuxs", "vcfpuxws128"};
  // The lookup below needs these names in the opcode table as well. Once one of them gets a
  // builder, the loop fails until the name moves to the list above.
  const std::vector<std::string> left_out = {
      "vaddcuw", "vavguw", "vmaxuw", "vmhaddshs", "vmsummbm", "vmsumshm", "vmsumshs", "vmsumubm", "vmsumuhm",
      "vmsumuhs", "vmulesb", "vmulesh", "vmuleub", "vmuleuh", "vmulosb", "vmulosh", "vmuloub", "vmulouh", "vpkpx",
      "vrlb", "vsubcuw", "vsumsws", "vsum2sws", "vsum4sbs", "vsum4shs", "vsum4ubs", "vupkhpx", "vupklpx", "mfvscr",
      "mtvscr"};
  testing_support::LogCapture log;
  // One loop serves both lists, each paired with its expected outcome. The pairs hold pointers, so
  // the lists aren't copied.
  for (const auto& [mnemonics, implemented] : {std::pair{&built, true}, std::pair{&left_out, false}}) {
    for (const std::string& mnemonic : *mnemonics) {
      // The whole name has to match, a dot or 128 suffix included, so vaddfp doesn't stand in for
      // vaddfp128.
      const auto entry = std::find_if(ppc::OpcodeTable().begin(), ppc::OpcodeTable().end(),
                                      [&](const ppc::OpcodeEntry& e) { return mnemonic == e.mnemonic; });
      // Fatal, because the entry is dereferenced next. It also catches a misspelt name, in either
      // list.
      ASSERT_NE(entry, ppc::OpcodeTable().end()) << mnemonic;
      EmissionImage image;
      // The table's opcode is used as the instruction word with no operands added. That is enough
      // here, as the test asks whether a builder is reached and not what it writes.
      image.words = {entry->opcode, kBlr};
      // Eight bytes: the instruction and the blr.
      image.function(image.base, 8);
      const std::string text = image.emit(image.base);
      // Both sides are true for a built mnemonic and false for one left out, so this single
      // comparison catches a lost builder as well as a new one. The text is printed to show what
      // was emitted.
      EXPECT_EQ(text.find("UNIMPLEMENTED") == std::string::npos, implemented) << mnemonic << "\n" << text;
    }
  }
}

}  // namespace
}  // namespace zav::codegen
