/*
 * Writes the C++ text for the guest's floating-point, integer and logical vector instructions, one
 * builder for each kind of operation. The table at the end ties mnemonics to builders, and a plain
 * instruction and its VMX128 form share an entry where both exist. A builder takes its registers
 * by operand number, with operand 0 as the destination, and appends finished statements to the
 * context. Floating-point builders ask for the flush mode before they emit arithmetic, because the
 * emitted statements run in the order written. Simple operations are template instances that carry
 * the intrinsic's name as text; the rest spell out their lines.
 */
#include "codegen/builders/vector.h"
#include "codegen/builders/vector_lines.h"

namespace zav::codegen {
namespace {

using vector_lines::EmitStoredIntCall;
using vector_lines::Text;
using vector_lines::V;

// Floating point: every builder runs with the vector unit's flush mode.

template <Text Op>
bool build_float_op(BuilderContext& c) {
  c.emit_flush_mode(true);
  c.emit_vector_float_op(Op);
  return true;
}

// Expr is a whole right-hand side with a {vA} placeholder, for operations that need more than one
// intrinsic or extra constants; build_float_op takes just the name of a two-source one.
template <Text Expr>
bool build_float_expr(BuilderContext& c) {
  c.emit_flush_mode(true);
  c.emit_vector_float_expr(Expr);
  return true;
}

// vmaddfp lists (vD, vA, vC, vB), vmaddfp128 (vD, vA, vB, vD) and
// vmaddcfp128 (vD, vA, vD, vB): operand 1 times operand 2 plus operand 3.
bool build_vmaddfp(BuilderContext& c) {
  c.emit_flush_mode(true);
  // The product is rounded before the addition, so the last bit can differ from a fused
  // multiply-add. All three loads come before the store, which lets vD also be a source, as in the
  // VMX128 forms.
  c.emit("\tsimde_mm_store_ps({}.f32, simde_mm_add_ps(simde_mm_mul_ps(simde_mm_load_ps({}.f32), "
         "simde_mm_load_ps({}.f32)), simde_mm_load_ps({}.f32)));",
         V(c, 0), V(c, 1), V(c, 2), V(c, 3));
  return true;
}

// Computes -(operand 1 * operand 2 - operand 3): 2 * 3 - 10 is -4 and becomes 4. The sign is
// flipped by XOR after the subtraction, so an exact difference of +0 becomes -0, which operand 3
// minus the product would not give.
bool build_vnmsubfp(BuilderContext& c) {
  c.emit_flush_mode(true);
  c.emit("\tsimde_mm_store_ps({}.f32, simde_mm_xor_ps(simde_mm_sub_ps(simde_mm_mul_ps(simde_mm_load_ps({}.f32), "
         "simde_mm_load_ps({}.f32)), simde_mm_load_ps({}.f32)), "
         "simde_mm_castsi128_ps(simde_mm_set1_epi32(int(0x80000000)))));",
         V(c, 0), V(c, 1), V(c, 2), V(c, 3));
  return true;
}

// The dot products: 0xEF sums host lanes 1 to 3 (guest x, y, z), 0xFF all
// four; both write the sum to every lane.
template <uint32_t Mask>
bool build_dot_product(BuilderContext& c) {
  c.emit_flush_mode(true);
  // The high hex digit of Mask picks the products to add and the low digit the lanes to write. 0xE
  // leaves out host lane 0, which is guest w because of the reversed byte order.
  c.emit("\tsimde_mm_store_ps({}.f32, simde_mm_dp_ps(simde_mm_load_ps({}.f32), simde_mm_load_ps({}.f32), 0x{:X}));",
         V(c, 0), V(c, 1), V(c, 2), Mask);
  return true;
}

// 2 to the power of each lane: the integer part becomes the exponent field
// and the fraction goes through a polynomial. The source is clamped to
// [-127, 128] first, so that large lanes give +inf and small ones 0 (a NaN
// stays a NaN) instead of a wrapped exponent field.
bool build_vexptefp(BuilderContext& c) {
  c.emit_flush_mode(true);
  // The emitted braces keep x, n, f, p and exp_bits local, so that several of these blocks can
  // stand in one function.
  c.emit("\t{{");
  // The source has to be the second argument of both max and min: these return their second
  // argument when either is a NaN, and that is how a NaN gets through the clamp.
  c.emit("\t\tsimde__m128 x = simde_mm_min_ps(simde_mm_set1_ps(128.0f), simde_mm_max_ps(simde_mm_set1_ps(-127.0f), "
         "simde_mm_load_ps({}.f32)));",
         V(c, 1));
  // Rounding down, not toward zero, keeps f in [0, 1) for negative lanes too: -1.5 gives n = -2
  // and f = 0.5.
  c.emit("\t\tsimde__m128 n = simde_mm_round_ps(x, SIMDE_MM_FROUND_TO_NEG_INF | SIMDE_MM_FROUND_NO_EXC);");
  c.emit("\t\tsimde__m128 f = simde_mm_sub_ps(x, n);");
  // Horner's scheme from the highest coefficient down. The last one, 1.0, makes p exactly 1 when f
  // is 0, so whole powers of two come out exact.
  c.emit("\t\tsimde__m128 p = simde_mm_set1_ps(1.8775767e-3f);");
  for (std::string_view coefficient : {"8.9893397e-3f", "5.5826318e-2f", "2.4015361e-1f", "6.9315308e-1f", "1.0f"}) {
    c.emit("\t\tp = simde_mm_add_ps(simde_mm_mul_ps(p, f), simde_mm_set1_ps({}));", coefficient);
  }
  // Builds 2^n as a float bit pattern: n = 3 gives 130 << 23 = 0x41000000, which is 8.0. At the
  // clamp limits, -127 gives a zero field and so 0.0, and 128 gives 255 and so +inf. For a NaN
  // lane these bits don't matter, since p is already a NaN.
  c.emit("\t\tsimde__m128i exp_bits = simde_mm_slli_epi32(");
  c.emit("\t\t\tsimde_mm_add_epi32(simde_mm_cvttps_epi32(n), simde_mm_set1_epi32(127)), 23);");
  c.emit("\t\tsimde_mm_store_ps({}.f32, simde_mm_mul_ps(p, simde_mm_castsi128_ps(exp_bits)));", V(c, 0));
  c.emit("\t}}");
  return true;
}

// One scalar library call per lane. Lane i is read only for lane i of the result, so vD may be the
// source register and the lane order plays no part.
bool build_vlogefp(BuilderContext& c) {
  c.emit_flush_mode(true);
  for (int i = 0; i < 4; ++i) c.emit("\t{}.f32[{}] = log2f({}.f32[{}]);", V(c, 0), i, V(c, 1), i);
  return true;
}

// Integer arithmetic and logic: no flush mode.

template <Text Op, Text View>
bool build_int_op(BuilderContext& c) {
  c.emit_vector_int_op(Op, View);
  return true;
}

// For intrinsics whose operand order is the reverse of the guest's: andnot computes ~first &
// second, while vandc wants vA & ~vB, so vB has to go first.
template <Text Op, Text View>
bool build_int_op_swapped(BuilderContext& c) {
  c.emit_vector_int_op_swapped(Op, View);
  return true;
}

// A runtime helper over vA and vB: "zav::ppc::simde_mm_<Op>".
template <Text Op, Text View>
bool build_helper_op(BuilderContext& c) {
  // View serves for both the store and the loads; 1 and 2 are the operand numbers of vA and vB.
  // The helpers cover lane operations that SSE has no instruction for, such as the signed
  // averages.
  EmitStoredIntCall(c, fmt::format("zav::ppc::simde_mm_{}", std::string_view(Op)), View, View, 1, 2);
  return true;
}

// vA - min(vA, vB): the difference clamped at 0.
bool build_vsubuws(BuilderContext& c) {
  // The minimum must be the unsigned one. 5 - 9 becomes 5 - min(5, 9) = 0, while 9 - 5 becomes 9 -
  // 5 = 4.
  c.emit("\tsimde_mm_store_si128((simde__m128i*){}.u32, simde_mm_sub_epi32(simde_mm_load_si128((simde__m128i*) "
         "{}.u32), simde_mm_min_epu32(simde_mm_load_si128((simde__m128i*){}.u32), "
         "simde_mm_load_si128((simde__m128i*){}.u32))));",
         V(c, 0), V(c, 1), V(c, 1), V(c, 2));
  return true;
}

// A lane overflowed when both inputs differ in sign from the sum; it then
// saturates toward the sign of vA.
bool build_vaddsws(BuilderContext& c) {
  c.emit("\t{{");
  c.emit("\t\tsimde__m128i a = simde_mm_load_si128((simde__m128i*){}.u8);", V(c, 1));
  c.emit("\t\tsimde__m128i b = simde_mm_load_si128((simde__m128i*){}.u8);", V(c, 2));
  c.emit("\t\tsimde__m128i sum = simde_mm_add_epi32(a, b);");
  // Only the sign bit of each lane counts here. 0x7FFFFFFF + 1 gives the sum 0x80000000, whose
  // sign differs from both inputs, so the bit is set.
  c.emit("\t\tsimde__m128i overflow = simde_mm_and_si128(simde_mm_xor_si128(a, sum), simde_mm_xor_si128(b, sum));");
  // The arithmetic shift gives 0 or -1, so the XOR yields 0x7FFFFFFF for a non-negative vA and
  // 0x80000000 for a negative one.
  c.emit("\t\tsimde__m128i sat_val = simde_mm_xor_si128(simde_mm_srai_epi32(a, 31), simde_mm_set1_epi32(0x7FFFFFFF));");
  // blendv_ps chooses by the sign bit of each lane, so the lower bits of overflow need no
  // clearing. The casts only reinterpret bits.
  c.emit("\t\tsimde_mm_store_si128((simde__m128i*){}.u8, simde_mm_castps_si128(simde_mm_blendv_ps("
         "simde_mm_castsi128_ps(sum), simde_mm_castsi128_ps(sat_val), simde_mm_castsi128_ps(overflow))));",
         V(c, 0));
  c.emit("\t}}");
  return true;
}

bool build_vsubsws(BuilderContext& c) {
  const std::string_view temp = c.temp();
  for (int i = 0; i < 4; ++i) {
    // Widening to 64 bits first keeps the difference from overflowing: INT_MIN - 1 is held as
    // -2147483649 and then clamped to INT_MIN. The one temporary serves all four lanes, so each
    // clamp must directly follow its own subtraction.
    c.emit("\t{}.s64 = int64_t({}.s32[{}]) - int64_t({}.s32[{}]);", temp, V(c, 1), i, V(c, 2), i);
    c.emit("\t{}.s32[{}] = {}.s64 > INT_MAX ? INT_MAX : {}.s64 < INT_MIN ? INT_MIN : {}.s64;", V(c, 0), i, temp, temp,
           temp);
  }
  return true;
}

// vor and vxor. With both sources the same register vor is a move and vxor
// clears vD without naming either source.
template <Text Op>
bool build_or_xor(BuilderContext& c) {
  std::string line = fmt::format("\tsimde_mm_store_si128((simde__m128i*){}.u8, ", V(c, 0));
  if (c.operand(1) != c.operand(2)) {
    line += fmt::format("simde_mm_{}_si128(simde_mm_load_si128((simde__m128i*){}.u8), "
                        "simde_mm_load_si128((simde__m128i*){}.u8)));",
                        std::string_view(Op), V(c, 1), V(c, 2));
  } else if (std::string_view(Op) == "or") {
    line += fmt::format("simde_mm_load_si128((simde__m128i*){}.u8));", V(c, 1));
  } else {
    // Reached only for vxor, as the table instantiates just "or" and "xor". Another Op would need
    // its own case for equal sources, since it would be zeroed here.
    line += "simde_mm_setzero_si128());";
  }
  // The finished text is passed as an argument, so it is not itself parsed as a format string.
  c.emit("{}", line);
  return true;
}

// The XOR with all ones stands in for a NOT, which SSE lacks. With equal sources the result is the
// plain complement.
bool build_vnor(BuilderContext& c) {
  c.emit("\tsimde_mm_store_si128((simde__m128i*){}.u8, simde_mm_xor_si128(simde_mm_or_si128("
         "simde_mm_load_si128((simde__m128i*){}.u8), simde_mm_load_si128((simde__m128i*){}.u8)), "
         "simde_mm_set1_epi32(-1)));",
         V(c, 0), V(c, 1), V(c, 2));
  return true;
}

// vsel (vD, vA, vB, vC) and vsel128 (vD, vA, vB, vD): bits of vB where the
// mask (operand 3) is 1, of vA where it is 0.
bool build_vsel(BuilderContext& c) {
  // The mask is loaded twice, once inverted to keep vA's bits and once to take vB's. For a byte
  // with mask 0x0F, vA 0xAB and vB 0xCD the result is 0xA0 | 0x0D = 0xAD.
  const std::string mask = V(c, 3);
  c.emit("\tsimde_mm_store_si128((simde__m128i*){}.u8, simde_mm_or_si128(simde_mm_andnot_si128("
         "simde_mm_load_si128((simde__m128i*){}.u8), simde_mm_load_si128((simde__m128i*){}.u8)), "
         "simde_mm_and_si128(simde_mm_load_si128((simde__m128i*){}.u8), simde_mm_load_si128((simde__m128i*){}.u8))));",
         V(c, 0), mask, V(c, 1), mask, V(c, 2));
  return true;
}

// The estimates are exact: a true division and square root.
constexpr InstructionBuilder* build_vrefp =
    build_float_expr<"simde_mm_div_ps(simde_mm_set1_ps(1), simde_mm_load_ps({vA}.f32))">;
// A lane of 4 gives 0.5, +0 gives +inf, -0 gives -inf and a negative number gives a NaN.
constexpr InstructionBuilder* build_vrsqrtefp =
    build_float_expr<"simde_mm_div_ps(simde_mm_set1_ps(1), simde_mm_sqrt_ps(simde_mm_load_ps({vA}.f32)))">;
// Rounds down: -1.5 becomes -2.
constexpr InstructionBuilder* build_vrfim = build_float_expr<
    "simde_mm_round_ps(simde_mm_load_ps({vA}.f32), SIMDE_MM_FROUND_TO_NEG_INF | SIMDE_MM_FROUND_NO_EXC)">;
// Rounds to the nearest integer with ties to even: 2.5 becomes 2 and 3.5 becomes 4.
constexpr InstructionBuilder* build_vrfin = build_float_expr<
    "simde_mm_round_ps(simde_mm_load_ps({vA}.f32), SIMDE_MM_FROUND_TO_NEAREST_INT | SIMDE_MM_FROUND_NO_EXC)">;
// Rounds up: -1.5 becomes -1.
constexpr InstructionBuilder* build_vrfip = build_float_expr<
    "simde_mm_round_ps(simde_mm_load_ps({vA}.f32), SIMDE_MM_FROUND_TO_POS_INF | SIMDE_MM_FROUND_NO_EXC)">;
// Drops the fraction: -1.5 becomes -1 and 1.5 becomes 1.
constexpr InstructionBuilder* build_vrfiz = build_float_expr<
    "simde_mm_round_ps(simde_mm_load_ps({vA}.f32), SIMDE_MM_FROUND_TO_ZERO | SIMDE_MM_FROUND_NO_EXC)">;

// Whether a lane operation is signed follows from the epi or epu in its name, not from the view:
// vavgsb averages signed bytes through "u8". The modular adds and subtracts use epi for unsigned
// mnemonics as well, since wrapped results have the same bits either way.
constexpr BuilderRow kRows[] = {
    {"vaddfp", build_float_op<"add">},
    {"vaddfp128", build_float_op<"add">},
    {"vsubfp", build_float_op<"sub">},
    {"vsubfp128", build_float_op<"sub">},
    {"vmulfp128", build_float_op<"mul">},
    {"vmaxfp", build_float_op<"max">},
    {"vmaxfp128", build_float_op<"max">},
    {"vminfp", build_float_op<"min">},
    {"vminfp128", build_float_op<"min">},
    {"vmaddfp", build_vmaddfp},
    {"vmaddfp128", build_vmaddfp},
    {"vmaddcfp128", build_vmaddfp},
    {"vnmsubfp", build_vnmsubfp},
    {"vnmsubfp128", build_vnmsubfp},
    {"vmsum3fp128", build_dot_product<0xEF>},
    {"vmsum4fp128", build_dot_product<0xFF>},
    {"vrefp", build_vrefp},
    {"vrefp128", build_vrefp},
    {"vrsqrtefp", build_vrsqrtefp},
    {"vrsqrtefp128", build_vrsqrtefp},
    {"vexptefp", build_vexptefp},
    {"vexptefp128", build_vexptefp},
    {"vlogefp", build_vlogefp},
    {"vlogefp128", build_vlogefp},
    {"vrfim", build_vrfim},
    {"vrfim128", build_vrfim},
    {"vrfin", build_vrfin},
    {"vrfin128", build_vrfin},
    {"vrfip", build_vrfip},
    {"vrfip128", build_vrfip},
    {"vrfiz", build_vrfiz},
    {"vrfiz128", build_vrfiz},

    {"vaddubm", build_int_op<"add_epi8", "u8">},
    {"vadduhm", build_int_op<"add_epi16", "u16">},
    {"vadduwm", build_int_op<"add_epi32", "u32">},
    {"vaddubs", build_int_op<"adds_epu8", "u8">},
    {"vadduhs", build_int_op<"adds_epu16", "u16">},
    {"vaddsbs", build_int_op<"adds_epi8", "s8">},
    {"vaddshs", build_int_op<"adds_epi16", "s16">},
    {"vsububm", build_int_op<"sub_epi8", "u8">},
    {"vsubuhm", build_int_op<"sub_epi16", "u16">},
    {"vsubuwm", build_int_op<"sub_epi32", "u32">},
    {"vsububs", build_int_op<"subs_epu8", "u8">},
    {"vsubuhs", build_int_op<"subs_epu16", "u16">},
    {"vsubsbs", build_int_op<"subs_epi8", "s8">},
    {"vsubshs", build_int_op<"subs_epi16", "s16">},
    {"vmaxub", build_int_op<"max_epu8", "u8">},
    {"vmaxuh", build_int_op<"max_epu16", "u16">},
    {"vmaxsb", build_int_op<"max_epi8", "s8">},
    {"vmaxsh", build_int_op<"max_epi16", "s16">},
    {"vmaxsw", build_int_op<"max_epi32", "s32">},
    {"vminub", build_int_op<"min_epu8", "u8">},
    {"vminuh", build_int_op<"min_epu16", "u16">},
    {"vminuw", build_int_op<"min_epu32", "u32">},
    {"vminsb", build_int_op<"min_epi8", "s8">},
    {"vminsh", build_int_op<"min_epi16", "s16">},
    {"vminsw", build_int_op<"min_epi32", "s32">},
    {"vavgub", build_int_op<"avg_epu8", "u8">},
    {"vavguh", build_int_op<"avg_epu16", "u16">},
    {"vadduws", build_helper_op<"adds_epu32", "u32">},
    {"vsubuws", build_vsubuws},
    {"vaddsws", build_vaddsws},
    {"vsubsws", build_vsubsws},
    {"vavgsb", build_helper_op<"avg_epi8", "u8">},
    {"vavgsh", build_helper_op<"avg_epi16", "u16">},
    {"vavgsw", build_helper_op<"avg_epi32", "s32">},

    {"vand", build_int_op<"and_si128", "u8">},
    {"vand128", build_int_op<"and_si128", "u8">},
    {"vandc", build_int_op_swapped<"andnot_si128", "u8">},
    {"vandc128", build_int_op_swapped<"andnot_si128", "u8">},
    {"vor", build_or_xor<"or">},
    {"vor128", build_or_xor<"or">},
    {"vxor", build_or_xor<"xor">},
    {"vxor128", build_or_xor<"xor">},
    {"vnor", build_vnor},
    {"vnor128", build_vnor},
    {"vsel", build_vsel},
    {"vsel128", build_vsel},
};

}  // namespace

// The span points into a constant array with static storage, so it stays valid for the whole run.
std::span<const BuilderRow> VectorArithmeticBuilders() { return kRows; }

}  // namespace zav::codegen
