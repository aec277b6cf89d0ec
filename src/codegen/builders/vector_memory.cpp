/*
 * Emits the C++ text for PowerPC vector loads and stores, for the shift-control instructions and
 * for the load-reserved and store-conditional pair. The rows at the end tie each mnemonic to a
 * builder. A builder first emits the line that computes the guest address, into ea or the scalar
 * temporary, and then the lines that use it, so that order must hold. Whole-quadword moves pass
 * through a byte shuffle, while partial stores mirror the element index instead.
 */
#include "codegen/builders/vector.h"
#include "codegen/builders/vector_lines.h"

namespace zav::codegen {
namespace {

using vector_lines::Text;
using vector_lines::V;

// "<RA>.u32 + " when operand 1 names a base register, else nothing.
std::string BaseTerm(const BuilderContext& c) {
  // In the base slot, register number 0 means the constant zero, not r0, so the address is the
  // index register alone.
  return c.operand(1) == 0 ? std::string() : fmt::format("{}.u32 + ", c.r(c.operand(1)));
}

// Leaves the call's parenthesis open; each format string closes it after the address.
constexpr std::string_view kLoadQuadword = "simde_mm_load_si128((simde__m128i*)";

template <Text Type, Text Swap, Text View>
bool build_load_reserved(BuilderContext& c) {
  c.emitLoadReserved(Type, Swap, View);
  return true;
}

template <Text Type, Text Swap, Text View>
bool build_store_conditional(BuilderContext& c) {
  c.emitStoreConditional(Type, Swap, View);
  return true;
}

bool build_lvx(BuilderContext& c) {
  c.emitVectorAlignedAddress("0xF");
  c.emit("\tsimde_mm_store_si128((simde__m128i*){}.u8, simde_mm_shuffle_epi8({}ZAV_RAW_ADDR({})), "
         "{}VectorMaskL)));",
         V(c, 0), kLoadQuadword, c.ea(), kLoadQuadword);
  return true;
}

// The full address stays in the temporary because its low four bits are still needed: 0x1005 loads
// the quadword at 0x1000 and takes the shuffle control at byte 80 of the table.
bool build_lvlx(BuilderContext& c) {
  c.emitIndexedAddress();
  const std::string_view temp = c.temp();
  c.emit("\tsimde_mm_store_si128((simde__m128i*){}.u8, simde_mm_shuffle_epi8({}ZAV_RAW_ADDR({}.u32 & ~0xF)), "
         "{}&VectorMaskL[({}.u32 & 0xF) * 16])));",
         V(c, 0), kLoadQuadword, temp, kLoadQuadword, temp);
  return true;
}

// At offset 0 the result is zero, and the conditional then skips the memory read altogether.
bool build_lvrx(BuilderContext& c) {
  c.emitIndexedAddress();
  const std::string_view temp = c.temp();
  c.emit("\tsimde_mm_store_si128((simde__m128i*){}.u8, {}.u32 & 0xF ? simde_mm_shuffle_epi8({}ZAV_RAW_ADDR({}.u32 "
         "& ~0xF)), {}&VectorMaskR[({}.u32 & 0xF) * 16])) : simde_mm_setzero_si128());",
         V(c, 0), temp, kLoadQuadword, temp, kLoadQuadword, temp);
  return true;
}

// Reads no guest memory: only the low four bits of the address matter, choosing one 16-byte table
// row.
template <Text Table>
bool build_shift_control(BuilderContext& c) {
  c.emitIndexedAddress();
  c.emit("\tsimde_mm_store_si128((simde__m128i*){}.u8, {}&{}[({}.u32 & 0xF) * 16]));", V(c, 0), kLoadQuadword,
         std::string_view(Table), c.temp());
  return true;
}

bool build_stvx(BuilderContext& c) {
  c.emitVectorAlignedAddress("0xF");
  c.emit("\tsimde_mm_store_si128((simde__m128i*)ZAV_RAW_ADDR({}), simde_mm_shuffle_epi8({}{}.u8), "
         "{}VectorMaskL)));",
         c.ea(), kLoadQuadword, V(c, 0), kLoadQuadword);
  return true;
}

// The address keeps its low bits, which pick the byte: offset 3 stores u8[12].
bool build_stvebx(BuilderContext& c) {
  c.emitVectorAlignedAddress("");
  c.emit("\tZAV_STORE_U8({}, {}.u8[15 - ({} & 0xF)]);", c.ea(), V(c, 0), c.ea());
  return true;
}

// Offset 6 stores u16[4], since 7 - (6 >> 1) is 4.
bool build_stvehx(BuilderContext& c) {
  c.emitVectorAlignedAddress("0x1");
  c.emit("\tZAV_STORE_U16(ea, {}.u16[7 - (({} & 0xF) >> 1)]);", V(c, 0), c.ea());
  return true;
}

bool build_stvewx(BuilderContext& c) {
  c.emitVectorAlignedAddress("0x3");
  c.emit("\tZAV_STORE_U32(ea, {}.u32[3 - (({} & 0xF) >> 2)]);", V(c, 0), c.ea());
  return true;
}

// Writes from the address up to the end of its quadword: offset 5 stores 11 bytes, u8[15] down to
// u8[5], and offset 0 stores all 16.
bool build_stvlx(BuilderContext& c) {
  c.emitVectorAlignedAddress("");
  c.emit("\tfor (size_t i = 0; i < (16 - ({} & 0xF)); i++)", c.ea());
  c.emit("\t\tZAV_STORE_U8({} + i, {}.u8[15 - i]);", c.ea(), V(c, 0));
  return true;
}

// Writes the bytes below the address, back to the quadword boundary: offset 5 stores u8[0] to
// u8[4] downwards, and offset 0 stores nothing. Used at address + 16, it completes what
// build_stvlx leaves out.
bool build_stvrx(BuilderContext& c) {
  c.emitVectorAlignedAddress("");
  c.emit("\tfor (size_t i = 0; i < ({} & 0xF); i++)", c.ea());
  c.emit("\t\tZAV_STORE_U8({} - i - 1, {}.u8[i]);", c.ea(), V(c, 0));
  return true;
}

// The hint forms (lvxl, lvlxl, stvxl, ...) move the same bytes as the plain
// forms and share their builders.
constexpr BuilderRow kRows[] = {
    {"lwarx", build_load_reserved<"uint32_t", "__builtin_bswap32", "u32">},
    {"ldarx", build_load_reserved<"uint64_t", "__builtin_bswap64", "u64">},
    {"stwcx", build_store_conditional<"uint32_t", "__builtin_bswap32", "s32">},
    {"stdcx", build_store_conditional<"uint64_t", "__builtin_bswap64", "s64">},
    {"lvx", build_lvx},
    {"lvxl", build_lvx},
    {"lvebx", build_lvx},
    {"lvehx", build_lvx},
    {"lvewx", build_lvx},
    {"lvx128", build_lvx},
    {"lvxl128", build_lvx},
    {"lvewx128", build_lvx},
    {"lvlx", build_lvlx},
    {"lvlxl", build_lvlx},
    {"lvlx128", build_lvlx},
    {"lvlxl128", build_lvlx},
    {"lvrx", build_lvrx},
    {"lvrxl", build_lvrx},
    {"lvrx128", build_lvrx},
    {"lvrxl128", build_lvrx},
    {"lvsl", build_shift_control<"VectorShiftTableL">},
    {"lvsl128", build_shift_control<"VectorShiftTableL">},
    {"lvsr", build_shift_control<"VectorShiftTableR">},
    {"lvsr128", build_shift_control<"VectorShiftTableR">},
    {"stvx", build_stvx},
    {"stvxl", build_stvx},
    {"stvx128", build_stvx},
    {"stvxl128", build_stvx},
    {"stvebx", build_stvebx},
    {"stvehx", build_stvehx},
    {"stvewx", build_stvewx},
    {"stvewx128", build_stvewx},
    {"stvlx", build_stvlx},
    {"stvlxl", build_stvlx},
    {"stvlx128", build_stvlx},
    {"stvlxl128", build_stvlx},
    {"stvrx", build_stvrx},
    {"stvrxl", build_stvrx},
    {"stvrx128", build_stvrx},
    {"stvrxl128", build_stvrx},
};

}  // namespace

void BuilderContext::emitLoadReserved(std::string_view type, std::string_view swap, std::string_view view) const {
  emit("\t{} = {}{}.u32;", ea(), BaseTerm(*this), r(operand(2)));
  // The reserved value stays in memory byte order; only the register copy is swapped.
  emit("\t{}.{} = *({}*)ZAV_RAW_ADDR({});", reserved(), view, type, ea());
  emit("\t{}.u64 = {}({}.{});", r(operand(0)), swap, reserved(), view);
}

void BuilderContext::emitStoreConditional(std::string_view type, std::string_view swap, std::string_view view) const {
  emit("\t{} = {}{}.u32;", ea(), BaseTerm(*this), r(operand(2)));
  const std::string field = cr(0);
  emit("\t{}.lt = 0;", field);
  emit("\t{}.gt = 0;", field);
  // Compares memory with the unswapped reserved value, so only the new value needs swapping. The
  // view must have the same width as in the matching load.
  emit("\t{}.eq = __sync_bool_compare_and_swap(reinterpret_cast<{}*>(ZAV_RAW_ADDR({})), {}.{}, {}({}.{}));", field,
       type, ea(), reserved(), view, swap, r(operand(0)), view);
  emit("\t{}.so = {}.so;", field, xer());
}

// The mask is pasted after a ~, so "0xF" turns 0x1005 into 0x1000; an empty mask keeps every
// address bit.
void BuilderContext::emitVectorAlignedAddress(std::string_view mask) const {
  if (mask.empty()) {
    emit("\t{} = {}{}.u32;", ea(), BaseTerm(*this), r(operand(2)));
  } else {
    emit("\t{} = ({}{}.u32) & ~{};", ea(), BaseTerm(*this), r(operand(2)), mask);
  }
}

void BuilderContext::emitIndexedAddress() const {
  emit("\t{}.u32 = {}{}.u32;", temp(), BaseTerm(*this), r(operand(2)));
}

std::span<const BuilderRow> VectorMemoryBuilders() { return kRows; }

}  // namespace zav::codegen
