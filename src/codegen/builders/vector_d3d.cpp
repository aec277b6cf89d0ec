#include "codegen/builders/vector.h"
#include "codegen/builders/vector_lines.h"
#include "codegen/log_categories.h"

// The Direct3D packs and unpacks of VMX128. Host lane 3 is the guest's x,
// lane 2 y, lane 1 z and lane 0 w. Several formats carry integers in floats
// biased as 3.0f + n * 2^-22, whose bit pattern is 0x40400000 + n.
namespace zav::codegen {
namespace {

using vector_lines::V;

enum D3dType : uint32_t {
  kColor = 0,       // four bytes: w, x, y, z from the top
  kShort2 = 1,      // two 16-bit integers
  kPacked2101010 = 2,
  kHalf2 = 3,       // two half-precision floats
  kShort4 = 4,
  kHalf4 = 5,
  kPacked20204 = 6,  // 20-20-20-4 doubleword
  kNone = 7,
};

constexpr std::string_view kDebugTrap = "\t__builtin_debugtrap();";

// The lines of one pack, written through the register texts it was given;
// nested lines get one more tab.
struct PackLines {
  const BuilderContext& c;
  std::string vd, vb;
  std::string_view temp, vtemp;
  std::string_view indent;

  template <typename... Args>
  void line(fmt::format_string<Args...> format, Args&&... args) const {
    c.emit("{}{}", indent, fmt::format(format, std::forward<Args>(args)...));
  }
};

void PackColor(const PackLines& p, uint32_t pack, uint32_t shift) {
  constexpr int kBitPosition[] = {24, 0, 8, 16};
  for (int i = 0; i < 4; ++i) {
    p.line("\t{}.u32[{}] = 0x404000FF;", p.vtemp, i);
    p.line("\t{}.f32[{}] = !({}.f32[{}] >= 3.0f) ? 3.0f : ({}.f32[{}] > {}.f32[{}] ? {}.f32[{}] : {}.f32[{}]);", p.vtemp,
           i, p.vb, i, p.vb, i, p.vtemp, i, p.vtemp, i, p.vb, i);
    p.line("\t{}.u32 {}= uint32_t({}.u8[{}]) << {};", p.temp, i == 0 ? "" : "|", p.vtemp, 4 * i, kBitPosition[i]);
  }
  if (pack == 3 && shift == 3) {
    p.line("\t{}.u32[0] = 0;", p.vd);
    return;
  }
  p.line("\t{}.u32[{}] = {}.u32;", p.vd, shift, p.temp);
  if ((pack == 2 || pack == 3) && shift < 3) p.line("\t{}.u32[{}] = 0;", p.vd, shift + 1);
}

// The biased integer of lane n, clamped to the symmetric 16-bit range. The
// difference is taken in 64 bits: a negative float's pattern minus the bias
// does not fit 32 bits (and clamps to -32767).
void ClampedShort(const PackLines& p, int lane) {
  p.line("\t{}.s64 = int64_t({}.s32[{}]) - 0x40400000;", p.temp, p.vb, lane);
  p.line("\t{}.s32 = {}.s64 > 32767 ? 32767 : ({}.s64 < -32767 ? -32767 : int32_t({}.s64));", p.temp, p.temp, p.temp,
         p.temp);
}

void PackShort2(const PackLines& p, uint32_t, uint32_t shift) {
  ClampedShort(p, 3);
  p.line("\t{}.u32[0] = uint32_t(uint16_t({}.s32)) << 16;", p.vtemp, p.temp);
  ClampedShort(p, 2);
  p.line("\t{}.u32[0] |= uint16_t({}.s32);", p.vtemp, p.temp);
  p.line("\t{}.u32[{}] = {}.u32[0];", p.vd, shift, p.vtemp);
}

// Each field is the low bits of its lane's bit pattern, clamped between the
// bounds first: x, y and z in ten bits, w in two.
void Pack2101010(const PackLines& p, uint32_t, uint32_t shift) {
  struct Field {
    int lane;
    std::string_view min, max, mask;
    int position;
  };
  constexpr Field kFields[] = {
      {3, "kPack2101010_Min10", "kPack2101010_Max10", "0x3FF", 0},
      {2, "kPack2101010_Min10", "kPack2101010_Max10", "0x3FF", 10},
      {1, "kPack2101010_Min10", "kPack2101010_Max10", "0x3FF", 20},
      {0, "kPack2101010_Min2", "kPack2101010_Max2", "0x3", 30},
  };
  p.line("\t{}.u32[0] = 0;", p.vtemp);
  for (const Field& f : kFields) {
    p.line("\t{0}.f32 = {1}.f32[{2}] < {3} ? {3} : ({1}.f32[{2}] > {4} ? {4} : {1}.f32[{2}]);", p.temp, p.vb, f.lane,
           f.min, f.max);
    if (f.position == 0) {
      p.line("\t{}.u32[0] = {}.u32 & {};", p.vtemp, p.temp, f.mask);
    } else {
      p.line("\t{}.u32[0] |= ({}.u32 & {}) << {};", p.vtemp, p.temp, f.mask, f.position);
    }
  }
  p.line("\t{}.u32[{}] = {}.u32[0];", p.vd, shift, p.vtemp);
}

// Lane L of vB as a half-precision float in halfword X of vD: truncated
// mantissa, denormals below the normal range, 0x7FFF for a NaN or a
// magnitude above 65504.
void PackHalf(const PackLines& p, int lane, uint32_t halfword) {
  p.line("\t{}.u32 = ({}.u32[{}]&0x7FFFFFFF);", p.temp, p.vb, lane);
  p.line("\t{0}.u8[0] = ({1}.f32 != {1}.f32) || ({1}.f32 > 65504.0f) ? 0xFF : (({2}.u32[{3}]&0x7f800000)>>23);",
         p.vtemp, p.temp, p.vb, lane);
  p.line("\t{}.u16 = {}.u8[0] != 0xFF ? (({}.u32[{}]&0x7FE000)>>13) : 0x0;", p.temp, p.vtemp, p.vb, lane);
  p.line("\t{0}.u16[{1}] = {2}.u8[0] != 0xFF ? ({2}.u8[0] > 0x70 ? ((({2}.u8[0]-0x70)<<10)+{3}.u16) : "
         "(0x71-{2}.u8[0] > 31 ? 0x0 : ((0x400+{3}.u16)>>(0x71-{2}.u8[0])))) : 0x7FFF;",
         p.vd, halfword, p.vtemp, p.temp);
  p.line("\t{}.u16[{}] |= (({}.u32[{}]&0x80000000)>>16);", p.vd, halfword, p.vb, lane);
}

void PackHalf2(const PackLines& p, uint32_t, uint32_t shift) {
  for (uint32_t i = 0; i < 2; ++i) PackHalf(p, 3 - i, 2 * shift + 1 - i);
}

// The four-halfword packs fit the register for shift 0 to 2; with shift 3
// only the halfwords that lie inside it are written.
void PackShort4(const PackLines& p, uint32_t, uint32_t shift) {
  for (int n = 3; n >= 0; --n) {
    if (2 * shift + n > 7) continue;
    ClampedShort(p, n);
    p.line("\t{}.u16[{}] = uint16_t({}.s32);", p.vd, 2 * shift + n, p.temp);
  }
}

void PackHalf4(const PackLines& p, uint32_t, uint32_t shift) {
  for (uint32_t i = 0; i < 4; ++i) {
    if (2 * shift + 3 - i > 7) continue;
    PackHalf(p, 3 - i, 2 * shift + 3 - i);
  }
}

// Lanes are truncated to integers; a NaN gives 0 and lanes outside the
// 32-bit range saturate before the field bits are taken.
void Pack20204(const PackLines& p, uint32_t, uint32_t shift) {
  p.line("\t{}.u64[0] = 0;", p.vtemp);
  constexpr std::string_view kFields[] = {"0xFFFFF", "0xFFFFF", "0xFFFFF", "0xF"};
  for (int lane = 0; lane < 4; ++lane) {
    p.line("\t{}.s32 = zav::ppc::ToInt32Saturated({}.f32[{}]);", p.temp, p.vb, lane);
    if (lane == 0) {
      p.line("\t{}.u64[0] = uint64_t({}.s32 & {});", p.vtemp, p.temp, kFields[lane]);
    } else {
      p.line("\t{}.u64[0] |= uint64_t({}.s32 & {}) << {};", p.vtemp, p.temp, kFields[lane], 20 * lane);
    }
  }
  p.line("\t{}.u64[{}] = {}.u64[0];", p.vd, shift >> 1, p.vtemp);
}

bool build_vpkd3d128(BuilderContext& c) {
  c.emit_flush_mode(true);
  const uint32_t type = c.operand(2) & 7, pack = c.operand(3) & 3, shift = c.operand(4) & 3;
  if (type == kNone) {
    c.emit(kDebugTrap);
    return true;
  }
  if (type == kHalf4 && (pack != 2 || shift > 2)) {
    CG_LOG_WARN("Unexpected float16_4 pack instruction at {:X}", c.address);
  }
  PackLines p{c, V(c, 0), V(c, 1), c.temp(), c.vTemp(), ""};
  // The halfword packs write vD between reads of vB; when the two are one
  // register they read a copy of it.
  const bool per_halfword = type == kHalf2 || type == kShort4 || type == kHalf4;
  const bool copied = per_halfword && c.operand(0) == c.operand(1);
  if (copied) {
    c.emit("\t{{");
    c.emit("\t\tconst PPCVRegister source = {};", p.vb);
    p.vb = "source";
    p.indent = "\t";
  }
  // Indexed by the type numbers above.
  using Pack = void(const PackLines&, uint32_t pack, uint32_t shift);
  constexpr Pack* kPacks[] = {PackColor, PackShort2, Pack2101010, PackHalf2, PackShort4, PackHalf4, Pack20204};
  kPacks[type](p, pack, shift);
  if (copied) c.emit("\t}}");
  return true;
}

// A half-precision float (in temp) as a single-precision pattern in
// vTemp.u32[0]: exponent re-biased by 112, a zero exponent giving a signed
// zero.
void UnpackHalf(const BuilderContext& c, const std::string& vb, int halfword) {
  const std::string_view temp = c.temp(), vtemp = c.vTemp();
  c.emit("\t{}.u32 = {}.u16[{}];", temp, vb, halfword);
  c.emit("\t{}.u32[0] = (({}.u32 & 0x8000) << 16) | ((({}.u32 & 0x7C00) + 0x1C000) << 13) | "
         "(({}.u32 & 0x03FF) << 13);",
         vtemp, temp, temp, temp);
  c.emit("\tif (({}.u32 & 0x7C00) == 0) {}.u32[0] = ({}.u32 & 0x8000) << 16;", temp, vtemp, temp);
}

// 3.0f plus the signed halfword, into lane `lane` of `destination`.
void UnpackShort(const BuilderContext& c, std::string_view destination, const std::string& vb, int halfword,
                 int lane) {
  const std::string_view temp = c.temp();
  c.emit("\t{}.f32 = 3.0f;", temp);
  c.emit("\t{}.s32 += {}.s16[{}];", temp, vb, halfword);
  c.emit("\t{}.f32[{}] = {}.f32;", destination, lane, temp);
}

void UnpackColor(const BuilderContext& c, const std::string& vd, const std::string& vb) {
  constexpr int kSourceByte[] = {3, 0, 1, 2};
  for (int lane = 0; lane < 4; ++lane) {
    c.emit("\t{}.u32[{}] = {}.u8[{}] | 0x3F800000;", c.vTemp(), lane, vb, kSourceByte[lane]);
  }
  c.emit("\t{} = {};", vd, c.vTemp());
}

void UnpackShort2(const BuilderContext& c, const std::string& vd, const std::string& vb) {
  for (int k = 0; k < 2; ++k) UnpackShort(c, c.vTemp(), vb, 1 - k, 3 - k);
  c.emit("\t{}.f32[1] = 0.0f;", c.vTemp());
  c.emit("\t{}.f32[0] = 1.0f;", c.vTemp());
  c.emit("\t{} = {};", vd, c.vTemp());
}

// The three 10-bit fields sign-extended (only x maps -512 to a NaN), w as
// 1.0f plus its two bits.
void Unpack2101010(const BuilderContext& c, const std::string& vd, const std::string& vb) {
  const std::string_view temp = c.temp(), vtemp = c.vTemp();
  c.emit("\t{}.s32 = ({}.s32[0] << 22) >> 22;", temp, vb);
  c.emit("\t{}.s32[0] = {}.s32 == -512 ? 0x7FC00000 : ({}.s32 + 0x40400000);", vtemp, temp, temp);
  c.emit("\t{}.u32[3] = {}.u32[0];", vd, vtemp);
  for (const auto& [shift, lane] : {std::pair{12, 2}, std::pair{2, 1}}) {
    c.emit("\t{}.s32 = ({}.s32[0] << {}) >> 22;", temp, vb, shift);
    c.emit("\t{}.s32[0] = {}.s32 + 0x40400000;", vtemp, temp);
    c.emit("\t{}.u32[{}] = {}.u32[0];", vd, lane, vtemp);
  }
  c.emit("\t{}.u32[0] = ({}.u32[0] >> 30) | 0x3F800000;", vtemp, vb);
  c.emit("\t{}.u32[0] = {}.u32[0];", vd, vtemp);
}

void UnpackHalf2(const BuilderContext& c, const std::string& vd, const std::string& vb) {
  for (int i = 0; i < 2; ++i) {
    UnpackHalf(c, vb, 1 - i);
    c.emit("\t{}.u32[{}] = {}.u32[0];", vd, 3 - i, c.vTemp());
  }
  c.emit("\t{}.f32[1] = 0.0f;", vd);
  c.emit("\t{}.f32[0] = 1.0f;", vd);
}

void UnpackShort4(const BuilderContext& c, const std::string& vd, const std::string& vb) {
  for (int n = 3; n >= 0; --n) UnpackShort(c, vd, vb, n, n);
}

void UnpackHalf4(const BuilderContext& c, const std::string& vd, const std::string& vb) {
  for (int n = 3; n >= 0; --n) {
    UnpackHalf(c, vb, n);
    c.emit("\t{}.u32[{}] = {}.u32[0];", vd, n, c.vTemp());
  }
}

// Three sign-extended 20-bit fields and the unsigned top four bits.
void Unpack20204(const BuilderContext& c, const std::string& vd, const std::string& vb) {
  const std::string_view temp = c.temp(), vtemp = c.vTemp();
  c.emit("\t{}.u64[0] = {}.u64[1];", vtemp, vb);
  for (const auto& [shift, lane] : {std::pair{44, 0}, std::pair{24, 1}, std::pair{4, 2}}) {
    c.emit("\t{}.s32 = int32_t(int64_t({}.u64[0] << {}) >> 44);", temp, vtemp, shift);
    c.emit("\t{}.f32[{}] = float({}.s32);", vd, lane, temp);
  }
  c.emit("\t{}.f32[3] = float({}.u64[0] >> 60);", vd, vtemp);
}

bool build_vupkd3d128(BuilderContext& c) {
  const uint32_t uimm = c.operand(2) & 0x1F;
  if (uimm > 27) {
    c.emit(kDebugTrap);
    return true;
  }
  using Unpack = void(const BuilderContext&, const std::string&, const std::string&);
  constexpr Unpack* kUnpacks[] = {UnpackColor, UnpackShort2, Unpack2101010, UnpackHalf2,
                                  UnpackShort4, UnpackHalf4, Unpack20204};
  kUnpacks[uimm >> 2](c, V(c, 0), V(c, 1));
  return true;
}

constexpr BuilderRow kRows[] = {
    {"vpkd3d128", build_vpkd3d128},
    {"vupkd3d128", build_vupkd3d128},
};

}  // namespace

std::span<const BuilderRow> VectorD3dBuilders() { return kRows; }

}  // namespace zav::codegen
