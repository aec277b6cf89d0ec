#include "codegen/builders/vector.h"
#include "codegen/builders/vector_lines.h"

namespace zav::codegen {
namespace {

using vector_lines::EmitStoredIntCall;
using vector_lines::Text;
using vector_lines::V;

// Guest element 0 lies in the highest host lane, so the "high" merges take
// the upper host halves and name vB first, and every whole-register pack
// names vB first so that vA's elements land in the upper half.
template <Text Op, Text View>
bool build_swapped(BuilderContext& c) {
  c.emit_vector_int_op_swapped(Op, View);
  return true;
}

// A runtime helper over vA and vB.
template <Text Helper>
bool build_helper(BuilderContext& c) {
  EmitStoredIntCall(c, fmt::format("zav::ppc::simde_mm_{}", std::string_view(Helper)), "u8", "u8", 1, 2);
  return true;
}

// A saturating pack of SIMDe over vB then vA.
template <Text Op, Text Store, Text Load>
bool build_pack(BuilderContext& c) {
  EmitStoredIntCall(c, fmt::format("simde_mm_{}", std::string_view(Op)), Store, Load, 2, 1);
  return true;
}

bool build_vperm(BuilderContext& c) {
  c.emit("\tsimde_mm_store_si128((simde__m128i*){}.u8, zav::ppc::simde_mm_perm_epi8_(simde_mm_load_si128((simde__m128i*)"
         "{}.u8), simde_mm_load_si128((simde__m128i*){}.u8), simde_mm_load_si128((simde__m128i*){}.u8)));",
         V(c, 0), V(c, 1), V(c, 2), V(c, 3));
  return true;
}

// Host lane j is guest element 3 - j, so selector s becomes host lane
// s XOR 3: the shuffle control is the complement of the immediate.
bool build_vpermwi128(BuilderContext& c) {
  c.emit("\tsimde_mm_store_si128((simde__m128i*){}.u32, simde_mm_shuffle_epi32(simde_mm_load_si128((simde__m128i*)"
         "{}.u32), 0x{:X}));",
         V(c, 0), V(c, 1), (c.operand(2) ^ 0xFF) & 0xFF);
  return true;
}

// vB rotated left by whole elements, blended into vD where the mask has a
// bit: mask bit n is host lane n. The field's fifth bit selects no element
// (and the blend takes four mask bits only), so it is left out.
bool build_vrlimi128(BuilderContext& c) {
  constexpr uint32_t kRotations[] = {228, 147, 78, 57};
  const std::string vd = V(c, 0);
  c.emit("\tsimde_mm_store_ps({}.f32, simde_mm_blend_ps(simde_mm_load_ps({}.f32), simde_mm_permute_ps("
         "simde_mm_load_ps({}.f32), {}), {}));",
         vd, vd, V(c, 1), kRotations[c.operand(3) & 3], c.operand(2) & 0xF);
  return true;
}

bool build_vsldoi(BuilderContext& c) {
  c.emit("\tsimde_mm_store_si128((simde__m128i*){}.u8, simde_mm_alignr_epi8(simde_mm_load_si128((simde__m128i*){}.u8), "
         "simde_mm_load_si128((simde__m128i*){}.u8), {}));",
         V(c, 0), V(c, 1), V(c, 2), 16 - (c.operand(3) & 0xF));
  return true;
}

template <Text Op, Text Lane, uint32_t Mask>
bool build_element_shift(BuilderContext& c) {
  c.emit_vector_shift(Op, Lane, Mask);
  return true;
}

bool build_vslw(BuilderContext& c) {
  c.emit("\t{{");
  c.emit("\t\tsimde__m128i a = simde_mm_load_si128((simde__m128i*){}.u8);", V(c, 1));
  c.emit("\t\tsimde__m128i b = simde_mm_load_si128((simde__m128i*){}.u8);", V(c, 2));
  c.emit("\t\tsimde__m128i shift = simde_mm_and_si128(b, simde_mm_set1_epi32(0x1F));");
  c.emit("\t\tsimde_mm_store_si128((simde__m128i*){}.u8, simde_mm_sllv_epi32(a, shift));", V(c, 0));
  c.emit("\t}}");
  return true;
}

// One statement per lane: D.<View>[i] = A.<View>[i] >> (B.u8[i * Stride] & Mask).
template <Text View, int Lanes, int Stride, uint32_t Mask>
bool build_lane_shift_right(BuilderContext& c) {
  const std::string vd = V(c, 0), va = V(c, 1), vb = V(c, 2);
  const std::string_view view = View;
  for (int i = 0; i < Lanes; ++i) {
    c.emit("\t{}.{}[{}] = {}.{}[{}] >> ({}.u8[{}] & 0x{:X});", vd, view, i, va, view, i, vb, Stride * i, Mask);
  }
  return true;
}

// A count of 0 shifts right by 16, which gives 0, so the lane keeps its value.
bool build_vrlh(BuilderContext& c) {
  c.emit("\t{{");
  c.emit("\t\tsimde__m128i a = simde_mm_load_si128((simde__m128i*){}.u8);", V(c, 1));
  c.emit("\t\tsimde__m128i sh = simde_mm_and_si128(");
  c.emit("\t\t\tsimde_mm_load_si128((simde__m128i*){}.u8), simde_mm_set1_epi16(0xF));", V(c, 2));
  c.emit("\t\tsimde__m128i rsh = simde_mm_sub_epi16(simde_mm_set1_epi16(16), sh);");
  c.emit("\t\tsimde__m128i result = simde_mm_or_si128(");
  c.emit("\t\t\tzav::ppc::simde_mm_sllv_epi16(a, sh),");
  c.emit("\t\t\tzav::ppc::simde_mm_srlv_epi16(a, rsh));");
  c.emit("\t\tsimde_mm_store_si128((simde__m128i*){}.u8, result);", V(c, 0));
  c.emit("\t}}");
  return true;
}

bool build_vrlw(BuilderContext& c) {
  const std::string vd = V(c, 0), va = V(c, 1), vb = V(c, 2);
  for (int i = 0; i < 4; ++i) {
    c.emit("\t{{ uint32_t sh = {}.u32[{}] & 0x1F;", vb, i);
    c.emit("\t{}.u32[{}] = ({}.u32[{}] << sh) | (sh ? ({}.u32[{}] >> (32 - sh)) : 0); }}", vd, i, va, i, va, i);
  }
  return true;
}

// Guest byte UIMM is host byte 15 - UIMM.
bool build_vspltb(BuilderContext& c) {
  c.emit("\tsimde_mm_store_si128((simde__m128i*){}.u8, simde_mm_shuffle_epi8(simde_mm_load_si128((simde__m128i*){}.u8), "
         "simde_mm_set1_epi8(char(0x{:X}))));",
         V(c, 0), V(c, 1), 15 - (c.operand(2) & 0xF));
  return true;
}

// Each host halfword takes the two bytes of guest halfword UIMM.
bool build_vsplth(BuilderContext& c) {
  const uint32_t uimm = c.operand(2) & 0x7;
  c.emit("\tsimde_mm_store_si128((simde__m128i*){}.u16, simde_mm_shuffle_epi8(simde_mm_load_si128((simde__m128i*)"
         "{}.u16), simde_mm_set1_epi16(short(0x{:X}))));",
         V(c, 0), V(c, 1), (15 - 2 * uimm) << 8 | (14 - 2 * uimm));
  return true;
}

// Guest word UIMM (its low two bits) is host lane 3 - UIMM.
bool build_vspltw(BuilderContext& c) {
  const uint32_t lane = (3 - c.operand(2)) & 3;
  c.emit("\tsimde_mm_store_si128((simde__m128i*){}.u32, simde_mm_shuffle_epi32(simde_mm_load_si128((simde__m128i*)"
         "{}.u32), 0x{:X}));",
         V(c, 0), V(c, 1), lane * 0x55);
  return true;
}

// The splat immediate: the low five bits of SIMM, sign-extended. vspltisw128
// carries a register field before it, so its immediate is the last operand.
int32_t SplatImmediate(const BuilderContext& c) {
  const uint32_t field = c.operand(c.mnemonic() == "vspltisw128" ? 2 : 1) & 0x1F;
  return static_cast<int32_t>(field ^ 0x10) - 0x10;
}

bool build_vspltisb(BuilderContext& c) {
  c.emit("\tsimde_mm_store_si128((simde__m128i*){}.u8, simde_mm_set1_epi8(char(0x{:X})));", V(c, 0),
         static_cast<uint8_t>(SplatImmediate(c)));
  return true;
}

bool build_vspltish(BuilderContext& c) {
  c.emit("\tsimde_mm_store_si128((simde__m128i*){}.s16, simde_mm_set1_epi16(short(0x{:X})));", V(c, 0),
         static_cast<uint16_t>(SplatImmediate(c)));
  return true;
}

bool build_vspltisw(BuilderContext& c) {
  c.emit("\tsimde_mm_store_si128((simde__m128i*){}.u32, simde_mm_set1_epi32(int(0x{:X})));", V(c, 0),
         static_cast<uint32_t>(SplatImmediate(c)));
  return true;
}

// The modulo packs: each element is masked to its low half, which then
// never saturates.
template <Text Store, Text Op, Text Load, Text Mask>
bool build_modulo_pack(BuilderContext& c) {
  const std::string_view load = Load, mask = Mask;
  c.emit("\tsimde_mm_store_si128((simde__m128i*){}.{}, simde_mm_{}(simde_mm_and_si128(simde_mm_load_si128("
         "(simde__m128i*){}.{}), {}), simde_mm_and_si128(simde_mm_load_si128((simde__m128i*){}.{}), {})));",
         V(c, 0), std::string_view(Store), std::string_view(Op), V(c, 2), load, mask, V(c, 1), load, mask);
  return true;
}

// The unsigned saturating packs of unsigned sources, lane by lane. Each
// statement writes a lane that a later one may still read when vD is also
// vA or vB, so such a pack is computed in the vector temporary and copied.
template <typename Lane>
void EmitUnsignedPack(BuilderContext& c, Lane lane, int steps) {
  const bool aliased = c.operand(0) == c.operand(1) || c.operand(0) == c.operand(2);
  const std::string vd = aliased ? std::string(c.vTemp()) : V(c, 0), va = V(c, 1), vb = V(c, 2);
  for (int i = 0; i < steps; ++i) {
    lane(vd, 2 * steps - 1 - i, va, steps - 1 - i);
    lane(vd, steps - 1 - i, vb, steps - 1 - i);
  }
  if (aliased) c.emit("\t{} = {};", V(c, 0), vd);
}

bool build_vpkuhus(BuilderContext& c) {
  EmitUnsignedPack(c, [&](const std::string& d, int di, const std::string& s, int si) {
    c.emit("\t{}.u8[{}] = {}.u16[{}] > 0xFF ? 0xFF : (uint8_t){}.u16[{}];", d, di, s, si, s, si);
  }, 8);
  return true;
}

bool build_vpkuwus(BuilderContext& c) {
  EmitUnsignedPack(c, [&](const std::string& d, int di, const std::string& s, int si) {
    c.emit("\t{}.u16[{}] = {}.u32[{}] > 0xFFFF ? 0xFFFF : (uint16_t){}.u32[{}];", d, di, s, si, s, si);
  }, 4);
  return true;
}

// The high unpacks first move the guest's high elements (the host's upper
// eight bytes) down.
template <Text Convert, Text Store, Text Load>
bool build_unpack_high(BuilderContext& c) {
  const std::string vb = V(c, 1);
  const std::string_view load = Load;
  c.emit("\tsimde_mm_store_si128((simde__m128i*){}.{}, simde_mm_{}(simde_mm_unpackhi_epi64(simde_mm_load_si128("
         "(simde__m128i*){}.{}), simde_mm_load_si128((simde__m128i*){}.{}))));",
         V(c, 0), std::string_view(Store), std::string_view(Convert), vb, load, vb, load);
  return true;
}

template <Text Convert>
bool build_unpack_low(BuilderContext& c) {
  c.emit("\tsimde_mm_store_si128((simde__m128i*){}.s32, simde_mm_{}(simde_mm_load_si128((simde__m128i*){}.s16)));",
         V(c, 0), std::string_view(Convert), V(c, 1));
  return true;
}

constexpr InstructionBuilder* build_vmrghw = build_swapped<"unpackhi_epi32", "u32">;
constexpr InstructionBuilder* build_vmrglw = build_swapped<"unpacklo_epi32", "u32">;
constexpr InstructionBuilder* build_vslo = build_helper<"vslo">;
constexpr InstructionBuilder* build_vsro = build_helper<"vsro">;
constexpr InstructionBuilder* build_vsraw = build_lane_shift_right<"s32", 4, 4, 0x1F>;
constexpr InstructionBuilder* build_vsrw = build_lane_shift_right<"u32", 4, 4, 0x1F>;
constexpr InstructionBuilder* build_vpkshus = build_pack<"packus_epi16", "u8", "s16">;
constexpr InstructionBuilder* build_vpkshss = build_pack<"packs_epi16", "s8", "s16">;
constexpr InstructionBuilder* build_vpkswss = build_pack<"packs_epi32", "s16", "s32">;
constexpr InstructionBuilder* build_vpkswus = build_pack<"packus_epi32", "u16", "s32">;
constexpr InstructionBuilder* build_vpkuhum =
    build_modulo_pack<"u8", "packus_epi16", "u16", "simde_mm_set1_epi16(0xFF)">;
constexpr InstructionBuilder* build_vpkuwum =
    build_modulo_pack<"u16", "packus_epi32", "u32", "simde_mm_set1_epi32(0xFFFF)">;
constexpr InstructionBuilder* build_vupkhsb = build_unpack_high<"cvtepi8_epi16", "s16", "s8">;
constexpr InstructionBuilder* build_vupkhsh = build_unpack_high<"cvtepi16_epi32", "s32", "s16">;
constexpr InstructionBuilder* build_vupklsb = build_unpack_low<"cvtepi8_epi16">;
constexpr InstructionBuilder* build_vupklsh = build_unpack_low<"cvtepi16_epi32">;

constexpr BuilderRow kRows[] = {
    {"vmrghb", build_swapped<"unpackhi_epi8", "u8">},
    {"vmrghh", build_swapped<"unpackhi_epi16", "u16">},
    {"vmrghw", build_vmrghw},
    {"vmrghw128", build_vmrghw},
    {"vmrglb", build_swapped<"unpacklo_epi8", "u8">},
    {"vmrglh", build_swapped<"unpacklo_epi16", "u16">},
    {"vmrglw", build_vmrglw},
    {"vmrglw128", build_vmrglw},
    {"vperm", build_vperm},
    {"vperm128", build_vperm},
    {"vpermwi128", build_vpermwi128},
    {"vrlimi128", build_vrlimi128},
    {"vsldoi", build_vsldoi},
    {"vsldoi128", build_vsldoi},
    {"vsl", build_helper<"vsl">},
    {"vsr", build_helper<"vsr">},
    {"vslo", build_vslo},
    {"vslo128", build_vslo},
    {"vsro", build_vsro},
    {"vsro128", build_vsro},
    {"vslb", build_element_shift<"sllv", "epi8", 7>},
    {"vslh", build_element_shift<"sllv", "epi16", 15>},
    {"vsrh", build_element_shift<"srlv", "epi16", 15>},
    {"vsrah", build_element_shift<"srav", "epi16", 15>},
    {"vslw", build_vslw},
    {"vslw128", build_vslw},
    {"vsrb", build_lane_shift_right<"u8", 16, 1, 0x7>},
    {"vsrab", build_lane_shift_right<"s8", 16, 1, 0x7>},
    {"vsraw", build_vsraw},
    {"vsraw128", build_vsraw},
    {"vsrw", build_vsrw},
    {"vsrw128", build_vsrw},
    {"vrlh", build_vrlh},
    {"vrlw", build_vrlw},
    {"vrlw128", build_vrlw},
    {"vspltb", build_vspltb},
    {"vsplth", build_vsplth},
    {"vspltw", build_vspltw},
    {"vspltw128", build_vspltw},
    {"vspltisb", build_vspltisb},
    {"vspltish", build_vspltish},
    {"vspltisw", build_vspltisw},
    {"vspltisw128", build_vspltisw},
    {"vpkshus", build_vpkshus},
    {"vpkshus128", build_vpkshus},
    {"vpkshss", build_vpkshss},
    {"vpkshss128", build_vpkshss},
    {"vpkswss", build_vpkswss},
    {"vpkswss128", build_vpkswss},
    {"vpkswus", build_vpkswus},
    {"vpkswus128", build_vpkswus},
    {"vpkuhum", build_vpkuhum},
    {"vpkuhum128", build_vpkuhum},
    {"vpkuwum", build_vpkuwum},
    {"vpkuwum128", build_vpkuwum},
    {"vpkuhus", build_vpkuhus},
    {"vpkuhus128", build_vpkuhus},
    {"vpkuwus", build_vpkuwus},
    {"vpkuwus128", build_vpkuwus},
    {"vupkhsb", build_vupkhsb},
    {"vupkhsb128", build_vupkhsb},
    {"vupkhsh", build_vupkhsh},
    {"vupkhsh128", build_vupkhsh},
    {"vupklsb", build_vupklsb},
    {"vupklsb128", build_vupklsb},
    {"vupklsh", build_vupklsh},
    {"vupklsh128", build_vupklsh},
};

}  // namespace

std::span<const BuilderRow> VectorPermuteBuilders() { return kRows; }

}  // namespace zav::codegen
