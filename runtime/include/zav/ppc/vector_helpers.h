#pragma once

#include <cmath>
#include <cstdint>

#include "zav/ppc/simd.h"

// Vector helpers of generated code. Every value is in the register
// representation of PPCVRegister: host lane j holds guest element n - 1 - j,
// so a whole-register value read as a little-endian integer is the guest's
// big-endian one.
namespace zav::ppc {

namespace detail {

template <typename Lane>
struct Lanes {
  static constexpr int kCount = 16 / sizeof(Lane);
  alignas(16) Lane lane[kCount];

  explicit Lanes(simde__m128i value) noexcept { simde_mm_store_si128(reinterpret_cast<simde__m128i*>(lane), value); }
  simde__m128i get() const noexcept { return simde_mm_load_si128(reinterpret_cast<const simde__m128i*>(lane)); }
};

// Each lane of a by the count in the same lane of counts, through shift
// (value, count); counts at or above the lane width give `wide` (value).
template <typename Lane, typename Shift, typename Wide>
simde__m128i ShiftLanes(simde__m128i a, simde__m128i counts, Shift shift, Wide wide) noexcept {
  Lanes<Lane> values(a);
  const Lanes<Lane> amounts(counts);
  for (int i = 0; i < Lanes<Lane>::kCount; ++i) {
    const auto count = static_cast<unsigned>(amounts.lane[i]);
    values.lane[i] = count < 8 * sizeof(Lane) ? static_cast<Lane>(shift(values.lane[i], count))
                                              : static_cast<Lane>(wide(values.lane[i]));
  }
  return values.get();
}

}  // namespace detail

// vadduws: unsigned 32-bit add saturating at 0xFFFFFFFF.
inline simde__m128i simde_mm_adds_epu32(simde__m128i a, simde__m128i b) noexcept {
  const simde__m128i sign = simde_mm_set1_epi32(INT32_MIN);
  const simde__m128i sum = simde_mm_add_epi32(a, b);
  // The sum wrapped when it is below a (compared unsigned).
  const simde__m128i wrapped = simde_mm_cmpgt_epi32(simde_mm_xor_si128(a, sign), simde_mm_xor_si128(sum, sign));
  return simde_mm_or_si128(sum, wrapped);
}

// vavgsb, vavgsh: signed averages rounded up, through the unsigned averages
// of the operands biased by the sign bit.
inline simde__m128i simde_mm_avg_epi8(simde__m128i a, simde__m128i b) noexcept {
  const simde__m128i bias = simde_mm_set1_epi8(INT8_MIN);
  return simde_mm_xor_si128(simde_mm_avg_epu8(simde_mm_xor_si128(a, bias), simde_mm_xor_si128(b, bias)), bias);
}

inline simde__m128i simde_mm_avg_epi16(simde__m128i a, simde__m128i b) noexcept {
  const simde__m128i bias = simde_mm_set1_epi16(INT16_MIN);
  return simde_mm_xor_si128(simde_mm_avg_epu16(simde_mm_xor_si128(a, bias), simde_mm_xor_si128(b, bias)), bias);
}

// vavgsw: (a >> 1) + (b >> 1) + ((a | b) & 1), which is (a + b + 1) >> 1
// without overflow.
inline simde__m128i simde_mm_avg_epi32(simde__m128i a, simde__m128i b) noexcept {
  const simde__m128i halves = simde_mm_add_epi32(simde_mm_srai_epi32(a, 1), simde_mm_srai_epi32(b, 1));
  return simde_mm_add_epi32(halves, simde_mm_and_si128(simde_mm_or_si128(a, b), simde_mm_set1_epi32(1)));
}

// vperm: each control byte selects by its low five bits one of the 32 bytes
// of a followed by b, in guest order. Guest byte k of a 16-byte value is
// host byte 15 - k, that is k XOR 15 for k below 16.
inline simde__m128i simde_mm_perm_epi8_(simde__m128i a, simde__m128i b, simde__m128i c) noexcept {
  const simde__m128i index = simde_mm_xor_si128(simde_mm_and_si128(c, simde_mm_set1_epi8(0x0F)), simde_mm_set1_epi8(0x0F));
  const simde__m128i from_b = simde_mm_cmpeq_epi8(simde_mm_and_si128(c, simde_mm_set1_epi8(0x10)), simde_mm_set1_epi8(0x10));
  return simde_mm_blendv_epi8(simde_mm_shuffle_epi8(a, index), simde_mm_shuffle_epi8(b, index), from_b);
}

// The shift counts of the whole-register shifts come from guest byte 15 of
// b (host byte 0): bits 0-2 for vsl and vsr, bits 3-6 for vslo and vsro.
namespace detail {
inline unsigned GuestLastByte(simde__m128i b) noexcept { return static_cast<unsigned>(simde_mm_cvtsi128_si32(b)) & 0xFF; }
}  // namespace detail

// vsl: the 128-bit value shifted left by 0 to 7 bits.
inline simde__m128i simde_mm_vsl(simde__m128i a, simde__m128i b) noexcept {
  const unsigned bits = detail::GuestLastByte(b) & 7;
  const simde__m128i carried = simde_mm_srl_epi64(simde_mm_slli_si128(a, 8), simde_mm_cvtsi32_si128(int(64 - bits)));
  return simde_mm_or_si128(simde_mm_sll_epi64(a, simde_mm_cvtsi32_si128(int(bits))), carried);
}

// vsr: the 128-bit value shifted right by 0 to 7 bits.
inline simde__m128i simde_mm_vsr(simde__m128i a, simde__m128i b) noexcept {
  const unsigned bits = detail::GuestLastByte(b) & 7;
  const simde__m128i carried = simde_mm_sll_epi64(simde_mm_srli_si128(a, 8), simde_mm_cvtsi32_si128(int(64 - bits)));
  return simde_mm_or_si128(simde_mm_srl_epi64(a, simde_mm_cvtsi32_si128(int(bits))), carried);
}

// vslo: shifted left by 0 to 15 bytes: host byte j takes byte j - n, or 0
// below n (a negative index byte has its top bit set).
inline simde__m128i simde_mm_vslo(simde__m128i a, simde__m128i b) noexcept {
  const int bytes = static_cast<int>((detail::GuestLastByte(b) >> 3) & 0xF);
  const simde__m128i iota = simde_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  return simde_mm_shuffle_epi8(a, simde_mm_sub_epi8(iota, simde_mm_set1_epi8(static_cast<int8_t>(bytes))));
}

// vsro: shifted right by 0 to 15 bytes: host byte j takes byte j + n, or 0
// past the end.
inline simde__m128i simde_mm_vsro(simde__m128i a, simde__m128i b) noexcept {
  const int bytes = static_cast<int>((detail::GuestLastByte(b) >> 3) & 0xF);
  const simde__m128i iota = simde_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const simde__m128i index = simde_mm_add_epi8(iota, simde_mm_set1_epi8(static_cast<int8_t>(bytes)));
  const simde__m128i past_end = simde_mm_cmpgt_epi8(index, simde_mm_set1_epi8(15));
  return simde_mm_shuffle_epi8(a, simde_mm_or_si128(index, past_end));
}

// Element shifts by the count in the same element; a count at or above the
// element width gives 0 for the left and logical right shifts and the sign
// for the arithmetic one.
inline simde__m128i simde_mm_sllv_epi8(simde__m128i a, simde__m128i counts) noexcept {
  return detail::ShiftLanes<uint8_t>(a, counts, [](unsigned v, unsigned n) { return v << n; }, [](unsigned) { return 0u; });
}

inline simde__m128i simde_mm_sllv_epi16(simde__m128i a, simde__m128i counts) noexcept {
  return detail::ShiftLanes<uint16_t>(a, counts, [](unsigned v, unsigned n) { return v << n; }, [](unsigned) { return 0u; });
}

inline simde__m128i simde_mm_srlv_epi16(simde__m128i a, simde__m128i counts) noexcept {
  return detail::ShiftLanes<uint16_t>(a, counts, [](unsigned v, unsigned n) { return v >> n; }, [](unsigned) { return 0u; });
}

inline simde__m128i simde_mm_srav_epi16(simde__m128i a, simde__m128i counts) noexcept {
  return detail::ShiftLanes<int16_t>(a, counts, [](int v, unsigned n) { return v >> n; }, [](int v) { return v >> 15; });
}

// vcmpgtub, vcmpgtuh: unsigned greater-than masks.
inline simde__m128i simde_mm_cmpgt_epu8(simde__m128i a, simde__m128i b) noexcept {
  const simde__m128i sign = simde_mm_set1_epi8(INT8_MIN);
  return simde_mm_cmpgt_epi8(simde_mm_xor_si128(a, sign), simde_mm_xor_si128(b, sign));
}

inline simde__m128i simde_mm_cmpgt_epu16(simde__m128i a, simde__m128i b) noexcept {
  const simde__m128i sign = simde_mm_set1_epi16(INT16_MIN);
  return simde_mm_cmpgt_epi16(simde_mm_xor_si128(a, sign), simde_mm_xor_si128(b, sign));
}

// A float truncated toward zero to a 32-bit integer: a NaN gives 0, values
// beyond the range the nearest bound.
inline int32_t ToInt32Saturated(float x) noexcept {
  if (std::isnan(x)) return 0;
  if (x >= 2147483648.0f) return INT32_MAX;
  if (x <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(x);
}

inline uint32_t ToUint32Saturated(float x) noexcept {
  if (std::isnan(x) || x <= 0.0f) return 0;
  if (x >= 4294967296.0f) return UINT32_MAX;
  return static_cast<uint32_t>(x);
}

namespace detail {
template <typename Lane, typename Convert>
simde__m128i ConvertLanes(simde__m128 x, Convert convert) noexcept {
  alignas(16) float in[4];
  alignas(16) Lane out[4];
  simde_mm_store_ps(in, x);
  for (int i = 0; i < 4; ++i) out[i] = convert(in[i]);
  return simde_mm_load_si128(reinterpret_cast<const simde__m128i*>(out));
}
}  // namespace detail

// vctsxs, vctuxs: float to signed or unsigned 32-bit integers, truncated,
// saturating, a NaN giving 0.
inline simde__m128i simde_mm_vctsxs(simde__m128 x) noexcept { return detail::ConvertLanes<int32_t>(x, ToInt32Saturated); }
inline simde__m128i simde_mm_vctuxs(simde__m128 x) noexcept { return detail::ConvertLanes<uint32_t>(x, ToUint32Saturated); }

// vcfux: unsigned 32-bit integers to float, rounded once: the high and low
// halves convert exactly and the sum rounds.
inline simde__m128 simde_mm_cvtepu32_ps_(simde__m128i a) noexcept {
  const simde__m128 high = simde_mm_cvtepi32_ps(simde_mm_srli_epi32(a, 16));
  const simde__m128 low = simde_mm_cvtepi32_ps(simde_mm_and_si128(a, simde_mm_set1_epi32(0xFFFF)));
  return simde_mm_add_ps(simde_mm_mul_ps(high, simde_mm_set1_ps(65536.0f)), low);
}

}  // namespace zav::ppc
