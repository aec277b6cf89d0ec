#include <bit>
#include <cmath>

#include "codegen/builders/vector.h"
#include "codegen/builders/vector_lines.h"

namespace zav::codegen {
namespace {

using vector_lines::EmitStoredIntCall;
using vector_lines::Text;
using vector_lines::V;

// The record forms ("vcmpeqfp.", ...) share the builder of the plain form.
bool IsRecordForm(const BuilderContext& c) { return c.mnemonic().find('.') != std::string_view::npos; }

// CR6 from the mask in vD: Mask is the load of vD, All the full-mask value.
template <Text Mask, Text All>
void EmitRecord(const BuilderContext& c) {
  c.emit("\t{}.setFromMask({}, {});", c.cr(6), fmt::format(fmt::runtime(std::string_view(Mask)), V(c, 0)),
         std::string_view(All));
}

constexpr Text kFloatMask = "simde_mm_load_ps({}.f32)";
constexpr Text kWordMask = "simde_mm_castsi128_ps(simde_mm_load_si128((simde__m128i*){}.u32))";
constexpr Text kByteMask = "simde_mm_load_si128((simde__m128i*){}.u8)";
constexpr Text kHalfwordMask = "simde_mm_load_si128((simde__m128i*){}.u16)";

template <Text Op>
bool build_float_compare(BuilderContext& c) {
  c.emit_flush_mode(true);
  c.emit_vector_float_op(Op);
  if (IsRecordForm(c)) EmitRecord<kFloatMask, "0xF">(c);
  return true;
}

// An integer compare: Function over vA and vB loaded as Load, stored through Store.
template <Text Function, Text Store, Text Load, Text Mask, Text All>
bool build_int_compare(BuilderContext& c) {
  EmitStoredIntCall(c, Function, Store, Load, 1, 2);
  if (IsRecordForm(c)) EmitRecord<Mask, All>(c);
  return true;
}

// The unsigned word compare flips the sign bits and compares signed.
bool build_vcmpgtuw(BuilderContext& c) {
  c.emit("\tsimde_mm_store_si128((simde__m128i*){}.u32, simde_mm_cmpgt_epi32(simde_mm_xor_si128(simde_mm_load_si128("
         "(simde__m128i*){}.u32), simde_mm_set1_epi32((int32_t)0x80000000)), simde_mm_xor_si128(simde_mm_load_si128("
         "(simde__m128i*){}.u32), simde_mm_set1_epi32((int32_t)0x80000000))));",
         V(c, 0), V(c, 1), V(c, 2));
  if (IsRecordForm(c)) EmitRecord<kWordMask, "0xF">(c);
  return true;
}

// The bounds test: bit 31 when vA is not at most vB, bit 30 when vA is not
// at least -vB, so a NaN in either lane sets both. The record form sets only
// CR6's "all in bounds" bit; its "all" bit stays 0.
bool build_vcmpbfp(BuilderContext& c) {
  c.emit_flush_mode(true);
  const std::string vd = V(c, 0), va = V(c, 1), vb = V(c, 2);
  const std::string_view vtemp = c.vTemp();
  c.emit("\tsimde_mm_store_ps({}.f32, simde_mm_andnot_ps(simde_mm_cmple_ps(simde_mm_load_ps({}.f32), "
         "simde_mm_load_ps({}.f32)), simde_mm_castsi128_ps(simde_mm_set1_epi32(int(0x80000000)))));",
         vtemp, va, vb);
  c.emit("\tsimde_mm_store_ps({}.f32, simde_mm_andnot_ps(simde_mm_cmpge_ps(simde_mm_load_ps({}.f32), "
         "simde_mm_xor_ps(simde_mm_load_ps({}.f32), simde_mm_castsi128_ps(simde_mm_set1_epi32(int(0x80000000))))), "
         "simde_mm_castsi128_ps(simde_mm_set1_epi32(int(0x40000000)))));",
         vd, va, vb);
  c.emit("\tsimde_mm_store_ps({}.f32, simde_mm_or_ps(simde_mm_load_ps({}.f32), simde_mm_load_ps({}.f32)));", vd, vtemp,
         vd);
  if (IsRecordForm(c)) {
    const std::string cr6 = c.cr(6);
    c.emit("\t{}.setFromMask(simde_mm_castsi128_ps(simde_mm_or_si128(simde_mm_load_si128((simde__m128i*){}.f32), "
           "simde_mm_slli_epi32(simde_mm_load_si128((simde__m128i*){}.f32), 1))), 0xF);",
           cr6, vd, vd);
    c.emit("\t{}.lt = 0;", cr6);
  }
  return true;
}

// The scale of a conversion: the 5-bit field, unsigned (the VMX128 forms
// decode it as a signed field).
uint32_t Scale(const BuilderContext& c) { return c.operand(2) & 0x1F; }

// Float to integer with saturation: the lanes are first multiplied by 2^scale.
template <Text Store, Text Helper>
bool build_to_integer(BuilderContext& c) {
  c.emit_flush_mode(true);
  std::string line = fmt::format("\tsimde_mm_store_si128((simde__m128i*){}.{}, zav::ppc::simde_mm_{}(", V(c, 0),
                                 std::string_view(Store), std::string_view(Helper));
  if (const uint32_t scale = Scale(c); scale != 0) {
    line += fmt::format("simde_mm_mul_ps(simde_mm_load_ps({}.f32), simde_mm_set1_ps({}))));", V(c, 1), 1u << scale);
  } else {
    line += fmt::format("simde_mm_load_ps({}.f32)));", V(c, 1));
  }
  c.emit("{}", line);
  return true;
}

// Integer to float, then multiplied by 2^-scale (as its bit pattern).
template <Text Convert>
bool build_to_float(BuilderContext& c) {
  c.emit_flush_mode(true);
  std::string line = fmt::format("\tsimde_mm_store_ps({}.f32, ", V(c, 0));
  const std::string converted =
      fmt::format("{}(simde_mm_load_si128((simde__m128i*){}.u32))", std::string_view(Convert), V(c, 1));
  if (const uint32_t scale = Scale(c); scale != 0) {
    const uint32_t factor = std::bit_cast<uint32_t>(static_cast<float>(std::ldexp(1.0, -static_cast<int>(scale))));
    line += fmt::format("simde_mm_mul_ps({}, simde_mm_castsi128_ps(simde_mm_set1_epi32(int(0x{:X})))));", converted,
                        factor);
  } else {
    line += converted + ");";
  }
  c.emit("{}", line);
  return true;
}

constexpr InstructionBuilder* build_vcmpeqfp = build_float_compare<"cmpeq">;
constexpr InstructionBuilder* build_vcmpgefp = build_float_compare<"cmpge">;
constexpr InstructionBuilder* build_vcmpgtfp = build_float_compare<"cmpgt">;
constexpr InstructionBuilder* build_vcmpequw =
    build_int_compare<"simde_mm_cmpeq_epi32", "u8", "u32", kFloatMask, "0xF">;
constexpr InstructionBuilder* build_vctsxs = build_to_integer<"s32", "vctsxs">;
constexpr InstructionBuilder* build_vctuxs = build_to_integer<"u32", "vctuxs">;
constexpr InstructionBuilder* build_vcfsx = build_to_float<"simde_mm_cvtepi32_ps">;
constexpr InstructionBuilder* build_vcfux = build_to_float<"zav::ppc::simde_mm_cvtepu32_ps_">;

constexpr BuilderRow kRows[] = {
    {"vcmpbfp", build_vcmpbfp},
    {"vcmpbfp128", build_vcmpbfp},
    {"vcmpeqfp", build_vcmpeqfp},
    {"vcmpeqfp128", build_vcmpeqfp},
    {"vcmpgefp", build_vcmpgefp},
    {"vcmpgefp128", build_vcmpgefp},
    {"vcmpgtfp", build_vcmpgtfp},
    {"vcmpgtfp128", build_vcmpgtfp},
    {"vcmpequb", build_int_compare<"simde_mm_cmpeq_epi8", "u8", "u8", kByteMask, "0xFFFF">},
    {"vcmpequh", build_int_compare<"simde_mm_cmpeq_epi16", "u8", "u16", kHalfwordMask, "0xFFFF">},
    {"vcmpequw", build_vcmpequw},
    {"vcmpequw128", build_vcmpequw},
    {"vcmpgtub", build_int_compare<"zav::ppc::simde_mm_cmpgt_epu8", "u8", "u8", kByteMask, "0xFFFF">},
    {"vcmpgtuh", build_int_compare<"zav::ppc::simde_mm_cmpgt_epu16", "u8", "u16", kHalfwordMask, "0xFFFF">},
    {"vcmpgtuw", build_vcmpgtuw},
    {"vcmpgtsb", build_int_compare<"simde_mm_cmpgt_epi8", "u8", "u8", kByteMask, "0xFFFF">},
    {"vcmpgtsh", build_int_compare<"simde_mm_cmpgt_epi16", "u8", "u16", kHalfwordMask, "0xFFFF">},
    {"vcmpgtsw", build_int_compare<"simde_mm_cmpgt_epi32", "u32", "u32", kWordMask, "0xF">},
    {"vctsxs", build_vctsxs},
    {"vcfpsxws128", build_vctsxs},
    {"vctuxs", build_vctuxs},
    {"vcfpuxws128", build_vctuxs},
    {"vcfsx", build_vcfsx},
    {"vcsxwfp128", build_vcfsx},
    {"vcfux", build_vcfux},
    {"vcuxwfp128", build_vcfux},
};

}  // namespace

std::span<const BuilderRow> VectorCompareBuilders() { return kRows; }

}  // namespace zav::codegen
