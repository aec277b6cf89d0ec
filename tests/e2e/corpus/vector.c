/* Vector (AltiVec) code: integer arithmetic plain and saturating, minimum,
   maximum and averages, compares into masks and into the predicates that
   read CR6, shifts and rotates, permutes, merges, splats, packs and
   unpacks, logical operations and select, single-precision arithmetic,
   compares, rounding and conversions, whole-vector and element loads and
   stores, and loops over arrays. Every vector travels through memory
   (16-byte aligned blocks), so the calling convention stays integer and
   floating point. Float inputs stay clear of NaN results, whose bit
   patterns the host and the guest choose differently; denormals are flushed
   to zero on both sides (VSCR[NJ] is set).

   The rest of the corpus is scalar code; the vector unit is enabled for
   this file only. */
#include "corpus.h"

#pragma GCC push_options
#pragma GCC target("altivec")
#include <altivec.h>

typedef vector unsigned char vu8;
typedef vector signed char vs8;
typedef vector unsigned short vu16;
typedef vector signed short vs16;
typedef vector unsigned int vu32;
typedef vector signed int vs32;
typedef vector float vf32;

//@ byte_arithmetic z:160 b:0,1,0x7F,0x80,0xFF,0xFE,0x40,0xC0,3,0x81,0x7E,0x10,0xF0,0x55,0xAA,0x01 b:0,0xFF,1,0x80,1,0xFF,0x40,0x41,0xFD,0x7F,0x82,0x11,0x20,0xAA,0x56,0xFF
void byte_arithmetic(vu8 *out, const vu8 *a, const vu8 *b) {
  out[0] = vec_add(*a, *b);
  out[1] = vec_adds(*a, *b);
  out[2] = (vu8)vec_adds((vs8)*a, (vs8)*b);
  out[3] = vec_sub(*a, *b);
  out[4] = vec_subs(*a, *b);
  out[5] = (vu8)vec_subs((vs8)*a, (vs8)*b);
  out[6] = vec_max(*a, *b);
  out[7] = vec_min(*a, *b);
  out[8] = (vu8)vec_max((vs8)*a, (vs8)*b);
  out[9] = (vu8)vec_min((vs8)*a, (vs8)*b);
}

//@ byte_averages z:32 b:0,1,0x7F,0x80,0xFF,0xFE,0x40,0xC0,3,0x81,0x7E,0x10,0xF0,0x55,0xAA,0x01 b:0,0xFF,1,0x80,1,0xFF,0x40,0x41,0xFD,0x7F,0x82,0x11,0x20,0xAA,0x56,0xFF
void byte_averages(vu8 *out, const vu8 *a, const vu8 *b) {
  out[0] = vec_avg(*a, *b);
  out[1] = (vu8)vec_avg((vs8)*a, (vs8)*b);
}

//@ half_arithmetic z:192 h:0,1,0x7FFF,0x8000,0xFFFF,0xFFFE,0x4000,0xC000 h:0,0xFFFF,1,0x8000,1,0x8001,0x4000,0x4001
//@ half_arithmetic z:192 h:100,200,300,400,0x7FF0,0x8010,5,0xFFF0 h:0x7FFF,0x8000,3,4,0x20,0xFFE0,0xFFFF,0x10
void half_arithmetic(vu16 *out, const vu16 *a, const vu16 *b) {
  out[0] = vec_add(*a, *b);
  out[1] = vec_adds(*a, *b);
  out[2] = (vu16)vec_adds((vs16)*a, (vs16)*b);
  out[3] = vec_sub(*a, *b);
  out[4] = vec_subs(*a, *b);
  out[5] = (vu16)vec_subs((vs16)*a, (vs16)*b);
  out[6] = vec_max(*a, *b);
  out[7] = vec_min(*a, *b);
  out[8] = (vu16)vec_max((vs16)*a, (vs16)*b);
  out[9] = (vu16)vec_min((vs16)*a, (vs16)*b);
  out[10] = vec_avg(*a, *b);
  out[11] = (vu16)vec_avg((vs16)*a, (vs16)*b);
}

//@ word_arithmetic z:160 w:0,0x7FFFFFFF,0x80000000,0xFFFFFFFF w:0xFFFFFFFF,1,0x80000000,2
//@ word_arithmetic z:160 w:12345,-7,0x40000000,0x7FFFFFFE w:-12345,-9,0x40000000,0x80000001
void word_arithmetic(vu32 *out, const vu32 *a, const vu32 *b) {
  out[0] = vec_add(*a, *b);
  out[1] = vec_adds(*a, *b);
  out[2] = (vu32)vec_adds((vs32)*a, (vs32)*b);
  out[3] = vec_sub(*a, *b);
  out[4] = vec_subs(*a, *b);
  out[5] = (vu32)vec_subs((vs32)*a, (vs32)*b);
  out[6] = vec_min(*a, *b);
  out[7] = (vu32)vec_max((vs32)*a, (vs32)*b);
  out[8] = (vu32)vec_min((vs32)*a, (vs32)*b);
  out[9] = (vu32)vec_avg((vs32)*a, (vs32)*b);
}

//@differs O0,O1,O2,O3,Os word_unsigned_max_average: vmaxuw and vavguw have no builders; the recompiled function stops at them
//@ word_unsigned_max_average z:32 w:0,0x7FFFFFFF,0x80000000,0xFFFFFFFF w:0xFFFFFFFF,1,0x80000000,2
void word_unsigned_max_average(vu32 *out, const vu32 *a, const vu32 *b) {
  out[0] = vec_max(*a, *b);
  out[1] = vec_avg(*a, *b);
}

//@differs O0,O1,O2,O3,Os multiply_even_odd: the even and odd multiplies (vmuleub, vmulosb, vmuleuh, vmulosh and the rest) have no builders
//@ multiply_even_odd z:128 h:1,0xFFFF,0x8000,0x7FFF,300,2,0xFF,0x100 h:0xFFFF,0xFFFF,2,0x7FFF,300,0x8000,0xFF,3
void multiply_even_odd(vu32 *out, const vu16 *a, const vu16 *b) {
  out[0] = vec_mule(*a, *b);
  out[1] = vec_mulo(*a, *b);
  out[2] = (vu32)vec_mule((vs16)*a, (vs16)*b);
  out[3] = (vu32)vec_mulo((vs16)*a, (vs16)*b);
  out[4] = (vu32)vec_mule((vu8)*a, (vu8)*b);
  out[5] = (vu32)vec_mulo((vu8)*a, (vu8)*b);
  out[6] = (vu32)vec_mule((vs8)*a, (vs8)*b);
  out[7] = (vu32)vec_mulo((vs8)*a, (vs8)*b);
}

//@differs O0,O1,O2,O3,Os sums_across: the sum instructions (vsum4ubs, vsum4shs, vsum2sws, vsumsws) and vmsumubm have no builders
//@ sums_across z:80 b:0xFF,0xFF,0xFF,0xFF,1,2,3,4,0x80,0x7F,0,1,9,9,9,9 w:0x7FFFFF00,-5,0x80000000,7
void sums_across(vs32 *out, const vu8 *a, const vs32 *b) {
  out[0] = (vs32)vec_sum4s(*a, (vu32)*b);
  out[1] = vec_sum4s((vs16)*a, *b);
  out[2] = vec_sum2s((vs32)*a, *b);
  out[3] = vec_sums((vs32)*a, *b);
  out[4] = (vs32)vec_msum(*a, *a, (vu32)*b);
}

//@differs O0,O1,O2,O3,Os status_register: mfvscr and mtvscr have no builders (no builder reads or writes the status register)
//@ status_register z:32 w:0x7FFFFFFF,1,2,3
void status_register(vu16 *out, const vs32 *a) {
  vec_mtvscr((vu32)vec_splat_u32(0));
  vs32 saturated = vec_adds(*a, *a);
  out[0] = vec_mfvscr();
  out[1] = (vu16)saturated;
}

/* Masks from the compares, and the predicates (the record forms, whose
   CR6 bits say "all lanes" and "no lane") gathered into one bit each. */
//@ integer_compares z:112 b:0,1,0x7F,0x80,0xFF,0xFE,0x40,0xC0,3,0x81,0x7E,0x10,0xF0,0x55,0xAA,0x01 b:0,0xFF,1,0x80,1,0xFF,0x40,0x41,0xFD,0x7F,0x82,0x11,0x20,0xAA,0x56,0xFF
void integer_compares(vu8 *out, const vu8 *a, const vu8 *b) {
  out[0] = (vu8)vec_cmpeq(*a, *b);
  out[1] = (vu8)vec_cmpgt(*a, *b);
  out[2] = (vu8)vec_cmpgt((vs8)*a, (vs8)*b);
  out[3] = (vu8)vec_cmpgt((vu16)*a, (vu16)*b);
  out[4] = (vu8)vec_cmpgt((vs16)*a, (vs16)*b);
  out[5] = (vu8)vec_cmpgt((vu32)*a, (vu32)*b);
  out[6] = (vu8)vec_cmplt((vs32)*a, (vs32)*b);
}

//@ integer_predicates w:1,2,3,4 w:1,2,3,4
//@ integer_predicates w:1,2,3,4 w:1,2,3,5
//@ integer_predicates w:1,2,3,4 w:5,6,7,8
//@ integer_predicates w:-1,-2,0x80000000,0x7FFFFFFF w:1,2,3,4
u32 integer_predicates(const vu32 *a, const vu32 *b) {
  u32 bits = 0;
  bits |= vec_all_eq(*a, *b) << 0;
  bits |= vec_any_eq(*a, *b) << 1;
  bits |= vec_all_ne((vu8)*a, (vu8)*b) << 2;
  bits |= vec_any_ne((vu16)*a, (vu16)*b) << 3;
  bits |= vec_all_gt(*b, *a) << 4;
  bits |= vec_any_gt((vs32)*a, (vs32)*b) << 5;
  bits |= vec_all_ge((vs16)*b, (vs16)*a) << 6;
  bits |= vec_any_lt((vs8)*a, (vs8)*b) << 7;
  bits |= vec_all_le((vu8)*a, (vu8)*b) << 8;
  return bits;
}

/* A branch on a predicate rather than its value. */
//@ first_difference w:1,2,3,4,5,6,7,8,9,10,11,12 w:1,2,3,4,5,6,7,8,9,10,11,12 3
//@ first_difference w:1,2,3,4,5,6,7,8,9,10,11,12 w:1,2,3,4,5,6,7,9,9,10,11,12 3
i32 first_difference(const vs32 *a, const vs32 *b, u32 n) {
  for (u32 i = 0; i < n; ++i) {
    if (vec_any_ne(a[i], b[i])) return (i32)i;
  }
  return -1;
}

//@ shifts_rotates z:240 h:0x8001,0x1234,0xFFFF,0x0F0F,0x7FFF,0x8000,1,0xABCD h:1,4,15,16,17,31,0x23,0xFFF8
void shifts_rotates(vu16 *out, const vu16 *a, const vu16 *s) {
  out[0] = vec_sl(*a, *s);
  out[1] = vec_sr(*a, *s);
  out[2] = (vu16)vec_sra((vs16)*a, *s);
  out[3] = vec_rl(*a, *s);
  out[4] = (vu16)vec_sl((vu8)*a, (vu8)*s);
  out[5] = (vu16)vec_sr((vu8)*a, (vu8)*s);
  out[6] = (vu16)vec_sra((vs8)*a, (vu8)*s);
  out[7] = (vu16)vec_sl((vu32)*a, (vu32)*s);
  out[8] = (vu16)vec_sr((vu32)*a, (vu32)*s);
  out[9] = (vu16)vec_sra((vs32)*a, (vu32)*s);
  out[10] = (vu16)vec_rl((vu32)*a, (vu32)*s);
  out[11] = vec_sll(*a, vec_splat_u8(3));
  out[12] = vec_srl(*a, vec_splat_u8(5));
  out[13] = vec_slo(*a, (vu8)vec_splat_u8(5 << 3 & 0xF));
  out[14] = vec_sro(*a, vec_splat((vu8)*s, 15));
}

//@differs O0,O1,O2,O3,Os rotate_bytes: vrlb has no builder
//@ rotate_bytes z:16 b:1,2,3,4,5,6,7,8,0x80,0x81,0xF0,0x0F,0x55,0xAA,0xFF,0 b:0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15
void rotate_bytes(vu8 *out, const vu8 *a, const vu8 *s) { out[0] = vec_rl(*a, *s); }

//@ double_shift z:64 b:0,1,0x7F,0x80,0xFF,0xFE,0x40,0xC0,3,0x81,0x7E,0x10,0xF0,0x55,0xAA,0x01 b:0,0xFF,1,0x80,1,0xFF,0x40,0x41,0xFD,0x7F,0x82,0x11,0x20,0xAA,0x56,0xFF
void double_shift(vu8 *out, const vu8 *a, const vu8 *b) {
  out[0] = vec_sld(*a, *b, 1);
  out[1] = vec_sld(*a, *b, 7);
  out[2] = vec_sld(*a, *b, 15);
  out[3] = vec_sld(*a, *a, 4);
}

//@ permute z:32 b:0,1,0x7F,0x80,0xFF,0xFE,0x40,0xC0,3,0x81,0x7E,0x10,0xF0,0x55,0xAA,0x01 b:0,0xFF,1,0x80,1,0xFF,0x40,0x41,0xFD,0x7F,0x82,0x11,0x20,0xAA,0x56,0xFF b:31,0,30,1,16,15,17,14,0x20,0x45,0x8A,0xF3,7,7,19,19
void permute(vu8 *out, const vu8 *a, const vu8 *b, const vu8 *control) {
  out[0] = vec_perm(*a, *b, *control);
  out[1] = vec_perm(*b, *b, *control);
}

/* The classic unaligned load: two aligned loads and a permute that lvsl
   builds from the address; and lvsr for the opposite direction. */
//@ load_unaligned z:48 b:0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32 5
//@ load_unaligned z:48 b:0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32 16
//@ load_unaligned z:48 b:0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32 15
void load_unaligned(vu8 *out, const u8 *base, u32 offset) {
  const u8 *p = base + offset;
  const vu8 low = vec_ld(0, p);
  const vu8 high = vec_ld(15, p);
  out[0] = vec_perm(low, high, vec_lvsl(0, p));
  out[1] = vec_lvsl(0, p);
  out[2] = vec_lvsr(0, p);
}

//@ merges z:96 b:0,1,0x7F,0x80,0xFF,0xFE,0x40,0xC0,3,0x81,0x7E,0x10,0xF0,0x55,0xAA,0x01 b:0,0xFF,1,0x80,1,0xFF,0x40,0x41,0xFD,0x7F,0x82,0x11,0x20,0xAA,0x56,0xFF
void merges(vu8 *out, const vu8 *a, const vu8 *b) {
  out[0] = vec_mergeh(*a, *b);
  out[1] = vec_mergel(*a, *b);
  out[2] = (vu8)vec_mergeh((vu16)*a, (vu16)*b);
  out[3] = (vu8)vec_mergel((vu16)*a, (vu16)*b);
  out[4] = (vu8)vec_mergeh((vu32)*a, (vu32)*b);
  out[5] = (vu8)vec_mergel((vu32)*a, (vu32)*b);
}

//@ splats z:176 b:0,1,0x7F,0x80,0xFF,0xFE,0x40,0xC0,3,0x81,0x7E,0x10,0xF0,0x55,0xAA,0x01 -123456 f:2.5
void splats(vu8 *out, const vu8 *a, i32 x, float f) {
  out[0] = vec_splat(*a, 3);
  out[1] = (vu8)vec_splat((vu16)*a, 5);
  out[2] = (vu8)vec_splat((vu32)*a, 2);
  out[3] = (vu8)vec_splat_s8(-7);
  out[4] = (vu8)vec_splat_s16(15);
  out[5] = (vu8)vec_splat_s32(-16);
  out[6] = (vu8)vec_splat_u16(9);
  out[7] = (vu8)vec_splats(x);
  out[8] = (vu8)vec_splats(f);
  out[9] = (vu8)(vu16){1, 2, 3, 4, 5, 6, 7, 8};
  out[10] = (vu8)(vs32){-1, 0x12345678, 0, 7};
}

//@ pack_unpack z:160 h:0,0x7F,0x80,0xFF,0x100,0x7FFF,0x8000,0xFFFF h:0xFF80,0xFF7F,1,0xFFFE,0x1234,0x00FE,0x8001,0x7F01
void pack_unpack(vu8 *out, const vu16 *a, const vu16 *b) {
  out[0] = vec_pack(*a, *b);
  out[1] = vec_packs(*a, *b);
  out[2] = (vu8)vec_packs((vs16)*a, (vs16)*b);
  out[3] = vec_packsu((vs16)*a, (vs16)*b);
  out[4] = (vu8)vec_pack((vu32)*a, (vu32)*b);
  out[5] = (vu8)vec_packs((vu32)*a, (vu32)*b);
  out[6] = (vu8)vec_packs((vs32)*a, (vs32)*b);
  out[7] = (vu8)vec_packsu((vs32)*a, (vs32)*b);
  out[8] = (vu8)vec_unpackh((vs8)*a);
  out[9] = (vu8)vec_unpackl((vs8)*a);
  out[10] = (vu8)vec_unpackh((vs16)*b);
  out[11] = (vu8)vec_unpackl((vs16)*b);
}

//@ logical z:96 b:0,1,0x7F,0x80,0xFF,0xFE,0x40,0xC0,3,0x81,0x7E,0x10,0xF0,0x55,0xAA,0x01 b:0,0xFF,1,0x80,1,0xFF,0x40,0x41,0xFD,0x7F,0x82,0x11,0x20,0xAA,0x56,0xFF b:0xFF,0,0xF0,0x0F,0xFF,0,0xAA,0x55,0,0xFF,0x81,0x7E,0xFF,0xFF,0,0
void logical(vu8 *out, const vu8 *a, const vu8 *b, const vu8 *mask) {
  out[0] = vec_and(*a, *b);
  out[1] = vec_andc(*a, *b);
  out[2] = vec_or(*a, *b);
  out[3] = vec_xor(*a, *b);
  out[4] = vec_nor(*a, *b);
  out[5] = vec_sel(*a, *b, *mask);
}

//@ float_arithmetic z:112 ff:1.5,-2.25,1e30,0.1 ff:3,0.5,-1e30,-0.3 ff:0.25,8,2,-4
//@ float_arithmetic z:112 ff:-0,16777216,3.4e38,-7.75 ff:0,1,3e38,7.75 ff:1,1,0.5,-1
//@ float_arithmetic z:112 ff:1e-40,2e-38,1e-38,1e30 ff:0,-1e-38,1e-38,0 ff:1e30,1,0.5,1e-40
void float_arithmetic(vf32 *out, const vf32 *a, const vf32 *b, const vf32 *c) {
  out[0] = vec_add(*a, *b);
  out[1] = vec_sub(*a, *b);
  out[2] = vec_madd(*a, *c, *b);
  out[3] = vec_nmsub(*a, *c, *b);
  out[4] = vec_abs(*a);
  out[5] = *a * *c;
  out[6] = -*b;
}

//@differs O0,O1,O2,O3,Os fused_multiply_add: the guest's vmaddfp and vnmsubfp round once (a fused multiply-add), the translation rounds the product and then the sum; these inputs round differently (float_arithmetic keeps to exact products)
//@ fused_multiply_add z:32 ff:1.00000012,3,0.1,1 ff:1.00000012,0.33333334,0.1,1 ff:-1.00000024,-1,-0.01,0
void fused_multiply_add(vf32 *out, const vf32 *a, const vf32 *b, const vf32 *c) {
  out[0] = vec_madd(*a, *b, *c);
  out[1] = vec_nmsub(*a, *b, *c);
}

//@ float_min_max z:32 ff:1.5,-2,1e30,-7 ff:-1.5,-3,1e30,7
//@ float_min_max z:32 ff:1e-30,-0,0.5,-1e38 ff:1e-30,-0,-0.5,-1e37
void float_min_max(vf32 *out, const vf32 *a, const vf32 *b) {
  out[0] = vec_max(*a, *b);
  out[1] = vec_min(*a, *b);
}

//@differs O0,O1,O2,O3,Os signed_zero_min_max: vmaxfp and vminfp translate to the host's maximum and minimum, which return the second operand when the two compare equal; the guest orders -0 below +0 (vmaxfp of +0 and -0 is +0, vminfp of -0 and +0 is -0, in either order)
//@ signed_zero_min_max z:32 ff:-0,0,-0,0 ff:0,-0,-0,0
void signed_zero_min_max(vf32 *out, const vf32 *a, const vf32 *b) {
  out[0] = vec_max(*a, *b);
  out[1] = vec_min(*a, *b);
}

//@ float_compares z:64 ff:1.5,-2,3,-0 ff:1.5,2,-3,0
//@ float_compares z:64 ff:1,2,3,4 ff:0.5,2.5,3,-4
//@ float_compares z:64 ff:1,-2,3,0.5 ff:1,2,3,0.5
//@ float_compares z:64 ff:nan,1,nan,inf ff:1,nan,nan,inf
//@ float_compares z:64 ff:nan,nan,nan,nan ff:1,2,3,4
//@ float_compares z:64 ff:-inf,1e38,-1e38,2 ff:inf,inf,inf,-2
u32 float_compares(vu32 *out, const vf32 *a, const vf32 *b) {
  out[0] = (vu32)vec_cmpeq(*a, *b);
  out[1] = (vu32)vec_cmpgt(*a, *b);
  out[2] = (vu32)vec_cmpge(*a, *b);
  out[3] = (vu32)vec_cmpb(*a, *b);
  u32 bits = 0;
  bits |= vec_all_eq(*a, *b) << 0;
  bits |= vec_any_eq(*a, *b) << 1;
  bits |= vec_all_gt(*a, *b) << 2;
  bits |= vec_any_ge(*a, *b) << 3;
  bits |= vec_all_lt(*a, *b) << 4;
  bits |= vec_all_in(*a, *b) << 5;
  bits |= vec_any_out(*a, *b) << 6;
  bits |= vec_any_nan(*a) << 7;
  bits |= vec_all_numeric(*b) << 8;
  bits |= vec_any_nge(*a, *b) << 9;
  bits |= vec_all_nlt(*a, *b) << 10;
  return bits;
}

//@ float_rounding z:64 ff:1.5,2.5,-1.5,-2.7
//@ float_rounding z:64 ff:0.49999997,-0.5,8388609,1e20
//@ float_rounding z:64 ff:-0.25,0.5,-8388607.5,-inf
//@ float_rounding z:64 ff:1e-40,-1e-40,1e-38,-1e-38
void float_rounding(vf32 *out, const vf32 *a) {
  out[0] = vec_round(*a);
  out[1] = vec_trunc(*a);
  out[2] = vec_ceil(*a);
  out[3] = vec_floor(*a);
}

//@ conversions z:144 ff:1.75,-2.5,3e9,-3e9 w:7,-8,0x7FFFFFFF,0x80000000
//@ conversions z:144 ff:0.0625,-0.9,100.3,1e-3 w:1,2,3,-1
//@ conversions z:144 ff:nan,-nan,inf,-inf w:0x40000000,-0x40000000,0x10000001,0x7FFFFF81
//@ conversions z:144 ff:2147483520,2147483648,-2147483648,-2147483904 w:0x7FFFFFC0,0x7FFFFF40,-0x7FFFFFC0,0x01000003
//@ conversions z:144 ff:4294967040,4294967296,-0.5,-1 w:0x00FFFFFF,0x01000001,-0x01000001,-0x7FFFFFFF
void conversions(vu32 *out, const vf32 *f, const vs32 *i) {
  out[0] = (vu32)vec_cts(*f, 0);
  out[1] = (vu32)vec_cts(*f, 4);
  out[2] = vec_ctu(*f, 0);
  out[3] = vec_ctu(*f, 1);
  out[4] = (vu32)vec_ctf(*i, 0);
  out[5] = (vu32)vec_ctf(*i, 3);
  out[6] = (vu32)vec_cts(*f, 31);
  out[7] = vec_ctu(*f, 31);
  out[8] = (vu32)vec_ctf(*i, 31);
}

//@ conversions_unsigned z:32 w:1,0x80000000,0xFFFFFFFF,12345
//@ conversions_unsigned z:32 w:0xFFFFFF7F,0x80000081,0x8000017F,0xFFFFFFC0
//@ conversions_unsigned z:32 w:0x80000080,0x80000180,0x7FFFFFFF,0x00FFFFFF
void conversions_unsigned(vf32 *out, const vu32 *i) {
  out[0] = vec_ctf(*i, 0);
  out[1] = vec_ctf(*i, 2);
}

/* Loads and stores at offsets from one base, and the element forms, which
   move the element that the address selects. */
//@ offsets z:64 w:1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16
void offsets(u8 *out, const u8 *in) {
  const vs32 x = vec_ld(16, (const vs32 *)in);
  const vs32 y = vec_ld(48, (const vs32 *)in);
  vec_st(vec_add(x, y), 0, (vs32 *)out);
  vec_st(vec_sub(x, y), 32, (vs32 *)out);
  vec_st(vec_ld(0, (const vs32 *)in), 48, (vs32 *)out);
}

//@ elements z:32 b:0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,0x10,0x11,0x12,0x13,0x14,0x15,0x16,0x17,0x18,0x19,0x1A,0x1B,0x1C,0x1D,0x1E,0x1F
void elements(u8 *out, const u8 *in) {
  const vu8 byte = vec_splat(vec_lde(5, in), 5);
  const vu16 half = vec_splat(vec_lde(22, (const u16 *)in), 3);
  const vu32 word = vec_splat(vec_lde(12, (const u32 *)in), 3);
  vec_ste(vec_add(byte, (vu8)word), 3, out);
  vec_ste(half, 10, (u16 *)out);
  vec_ste(word, 20, (u32 *)out);
  vec_ste((vu32)byte, 28, (u32 *)out);
}

/* Loops over arrays of vectors. */
//@ scale_add w:1,2,3,4,5,6,7,8,9,10,11,12 ff:0.5,1,2,4,-1,-2,8,16,0.25,3,6,7 3 f:1.5
void scale_add(vf32 *y, const vf32 *x, u32 n, float a) {
  const vf32 scale = vec_splats(a);
  for (u32 i = 0; i < n; ++i) y[i] = vec_madd(x[i], scale, vec_ctf((vs32)y[i], 0));
}

//@ brighten b:0,10,200,250,255,128,64,32,1,2,3,4,5,6,7,8,100,110,120,130,140,150,160,170,180,190,200,210,220,230,240,250 2 40
void brighten(vu8 *pixels, u32 n, u32 amount) {
  const vu8 add = vec_splats((u8)amount);
  for (u32 i = 0; i < n; ++i) vec_st(vec_adds(vec_ld(16 * i, pixels), add), 16 * i, pixels);
}

//@ horizontal_max w:5,-2,9,1,7,100,-50,3,0,0,0,2,-8,99,4,4 4
i32 horizontal_max(const vs32 *in, u32 n) {
  vs32 best = vec_splats((i32)0x80000000);
  for (u32 i = 0; i < n; ++i) best = vec_max(best, in[i]);
  best = vec_max(best, vec_sld(best, best, 8));
  best = vec_max(best, vec_sld(best, best, 4));
  i32 result[4] __attribute__((aligned(16)));
  vec_st(best, 0, result);
  return result[0];
}

/* Plain C loops over aligned arrays, which gcc vectorises at -O2 where the
   vector unit is on: shifts for the multiply, and a saturating byte add
   through unpacked halfwords, an unsigned minimum and a modulo pack. */
//@ add_arrays z:64 w:1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,-16 w:16,15,14,13,12,11,10,9,8,7,6,5,4,3,2,-1
void add_arrays(i32 *restrict out, const i32 *restrict a, const i32 *restrict b) {
  i32 *o = __builtin_assume_aligned(out, 16);
  const i32 *x = __builtin_assume_aligned(a, 16);
  const i32 *y = __builtin_assume_aligned(b, 16);
  for (int i = 0; i < 16; ++i) o[i] = x[i] * 3 + (y[i] >> 1);
}

//@ saturate_bytes z:32 b:0,1,100,154,155,156,200,255,7,8,9,10,11,12,13,14,150,160,170,180,190,0,10,20,30,40,50,60,70,80,90,254
void saturate_bytes(u8 *restrict out, const u8 *restrict in) {
  u8 *o = __builtin_assume_aligned(out, 16);
  const u8 *x = __builtin_assume_aligned(in, 16);
  for (int i = 0; i < 32; ++i) {
    const u32 v = x[i] + 100u;
    o[i] = v > 255 ? 255 : (u8)v;
  }
}

//@ widen_bytes z:64 b:0,1,-1,127,-128,5,-5,64,-64,2,3,4,-7,100,-100,9
void widen_bytes(i32 *restrict out, const i8 *restrict in) {
  i32 *o = __builtin_assume_aligned(out, 16);
  const i8 *x = __builtin_assume_aligned(in, 16);
  for (int i = 0; i < 16; ++i) o[i] = x[i] - 3;
}

//@ convert_arrays z:64 z:64 w:1,-2,3,-4,0x7FFFFFFF,0x80000000,100,-100,5,6,7,8,9,10,11,12
int convert_arrays(float *restrict floats, i32 *restrict ints, const i32 *restrict in) {
  float *f = __builtin_assume_aligned(floats, 16);
  i32 *n = __builtin_assume_aligned(ints, 16);
  const i32 *x = __builtin_assume_aligned(in, 16);
  for (int i = 0; i < 16; ++i) f[i] = (float)x[i] * 0.5f;
  for (int i = 0; i < 16; ++i) n[i] = (i32)(f[i] * 3.0f);
  i32 sum = 0;
  for (int i = 0; i < 16; ++i) sum += x[i];
  return sum;
}

//@differs O2,O3 multiply_arrays: gcc multiplies words with vmulouh, vmsumuhm and vrlw, and halfwords with vmladduhm; vmulouh, vmsumuhm and vmladduhm have no builders
//@ multiply_arrays w:1,-2,3,-4,0x10001,0x7FFFFFFF,100,-100,5,6,7,8,9,10,11,12 w:5,6,7,8,0x10001,2,-3,-4,1,2,3,4,5,6,7,8 h:1,2,3,-4,0x7FFF,0x8000,7,8,9,10,11,12,13,14,15,16 h:3,-3,5,5,2,2,-1,0,1,2,3,4,5,6,7,8
void multiply_arrays(i32 *restrict words, const i32 *restrict factors, i16 *restrict halves, const i16 *restrict by) {
  i32 *w = __builtin_assume_aligned(words, 16);
  const i32 *f = __builtin_assume_aligned(factors, 16);
  i16 *h = __builtin_assume_aligned(halves, 16);
  const i16 *b = __builtin_assume_aligned(by, 16);
  for (int i = 0; i < 16; ++i) w[i] *= f[i];
  for (int i = 0; i < 16; ++i) h[i] = (i16)(h[i] * b[i]);
}

//@differs O0,O1,O2,O3,Os multiply_add_halves: vmladduhm, vmhaddshs and vmhraddshs have no builders
//@ multiply_add_halves z:48 h:1,2,3,-4,0x7FFF,0x8000,7,8 h:3,-3,5,5,2,2,-1,0x4000 h:0,1,2,3,4,5,-6,7
void multiply_add_halves(vs16 *out, const vs16 *a, const vs16 *b, const vs16 *c) {
  out[0] = vec_mladd(*a, *b, *c);
  out[1] = vec_madds(*a, *b, *c);
  out[2] = vec_mradds(*a, *b, *c);
}

/* GCC's vector extensions: operators, element access and vectors built
   from scalars through the stack; the division, which the vector unit
   lacks, becomes one fdivs per element; absolute values and an inverted
   compare. */
//@ vector_extensions z:112 w:10,-20,30,-40 w:3,4,-5,-6 7 -9 2
//@ vector_extensions z:112 w:0x80000000,0x7FFFFFFF,1,-1 w:-1,1,0x7FFFFFFF,0x80000000 -1 5 7
i32 vector_extensions(vs32 *out, const vs32 *a, const vs32 *b, i32 x, i32 y, u32 index) {
  out[0] = *a + *b;
  out[1] = (*a & ~*b) | (*a << 3);
  out[2] = *a >> 2;
  out[3] = (vs32){x, y, x + y, x - y};
  out[4] = out[3];
  out[4][index & 3] = 99;
  out[5] = (vs32)vec_abs((vs8)*a);
  out[6] = (vs32)((vs8)*a >= (vs8)*b);
  return (*a)[index & 3] + (*b)[1];
}

//@ float_divide z:16 ff:1,-3,10,0.5 ff:4,3,-3,0.25
void float_divide(vf32 *out, const vf32 *a, const vf32 *b) { *out = *a / *b; }

//@differs O0,O1,O2,O3,Os stream_touch: the data-stream touches dst and dss have no builders, so the translation stops at them (the guest runs them as cache hints)
//@ stream_touch z:32 w:1,2,3,4,5,6,7,8 2
void stream_touch(vs32 *out, const vs32 *in, u32 n) {
  vec_dst(in, 0x01020000 | n, 0);
  for (u32 i = 0; i < n; ++i) out[i] = vec_add(in[i], in[i]);
  vec_dss(0);
}

/* Scalar and vector floating point in one function, in straight lines and
   across a loop and a branch: the scalar unit keeps denormals, the vector
   unit flushes them. */
//@ mixed_units z:48 ff:1e-40,-1e-40,1e-38,0 ff:0,0,0,0 d:1e-310 3
//@ mixed_units z:48 ff:1e-30,-1e-39,2e-38,-3 ff:1e-35,-1e-39,1e-38,-3 d:-4e-320 0
double mixed_units(vu32 *out, const vf32 *a, const vf32 *b, double x, u32 n) {
  double y = x * 3.0;
  out[0] = (vu32)vec_cmpgt(*a, *b);
  y += x * 0.5;
  vf32 sum = *a;
  for (u32 i = 0; i < n; ++i) {
    sum = vec_add(sum, *b);
    y = y * 1.5 + x;
  }
  if (y < 0) out[1] = (vu32)vec_madd(sum, *a, *b);
  out[2] = (vu32)vec_add(sum, *a);
  return y + x;
}

/* Unaligned stores: the permute that lvsr builds rotates the data into
   place, and selects through the lvsr mask merge it with the two aligned
   blocks around the target; the LRU-hinted forms lvxl and stvxl. */
//@ store_unaligned z:48 b:0x10,0x11,0x12,0x13,0x14,0x15,0x16,0x17,0x18,0x19,0x1A,0x1B,0x1C,0x1D,0x1E,0x1F 3
//@ store_unaligned z:48 b:0x10,0x11,0x12,0x13,0x14,0x15,0x16,0x17,0x18,0x19,0x1A,0x1B,0x1C,0x1D,0x1E,0x1F 16
void store_unaligned(u8 *base, const vu8 *value, u32 offset) {
  u8 *p = base + offset;
  const vu8 data = vec_ldl(0, value);
  const vu8 rotate = vec_lvsr(0, p);
  const vu8 mask = vec_perm(vec_splat_u8(0), vec_splat_u8(-1), rotate);
  const vu8 rotated = vec_perm(data, data, rotate);
  vec_stl(vec_sel(vec_ld(0, p), rotated, mask), 0, p);
  vec_st(vec_sel(rotated, vec_ld(15, p), mask), 15, p);
}

/* The vector register save and restore routines of the vector ABI that gcc
   calls at -Os: _savevr_N stores vN to v31 below the address in r0, 16
   bytes each, and _restvr_N loads them back; r12 is their scratch. Each
   entry falls through into the next, so each one's size runs to the end of
   its chain. */
#define VECTOR_CHAIN(name, access)                                     \
  "\t.irp n,20,21,22,23,24,25,26,27,28,29,30,31\n"                     \
  "\t.globl " name "\\n\n"                                             \
  "\t.type " name "\\n, @function\n"                                   \
  "\t.size " name "\\n, 8*(32-\\n)+4\n"                               \
  name "\\n:\n"                                                        \
  "\tli 12,-16*(32-\\n)\n"                                             \
  "\t" access " \\n,12,0\n"                                            \
  "\t.endr\n"                                                          \
  "\tblr\n"

__asm__("\t.text\n" VECTOR_CHAIN("_savevr_", "stvx") VECTOR_CHAIN("_restvr_", "lvx"));

/* Values that stay live across calls, held in the non-volatile vector
   registers, which each function saves and restores: scramble keeps four
   across its call of touch, live_across_calls six across its calls of
   scramble. */
NOINLINE static void touch(vs32 *p) { p[0] = vec_add(p[0], vec_rl(p[1], (vu32)vec_splat_s32(3))); }

NOINLINE static void scramble(vs32 *scratch) {
  const vs32 x = vec_add(scratch[0], scratch[1]), y = vec_xor(scratch[1], scratch[2]);
  const vs32 z = vec_sub(scratch[2], scratch[3]), w = vec_max(scratch[3], scratch[0]);
  touch(scratch);
  scratch[0] = vec_add(vec_add(x, y), vec_add(z, vec_xor(w, scratch[0])));
}

//@ live_across_calls z:80 w:1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,-1,-2,-3,-4,100,200,300,400
void live_across_calls(vs32 *out, const vs32 *in) {
  vs32 scratch[4] __attribute__((aligned(16)));
  const vs32 a = vec_add(in[0], in[1]), b = vec_sub(in[2], in[3]), c = vec_max(in[4], in[5]);
  const vs32 d = vec_min(in[0], in[5]), e = vec_xor(in[1], in[4]), f = vec_or(in[2], in[3]);
  for (int i = 0; i < 4; ++i) scratch[i] = in[i + 2];
  scramble(scratch);
  out[0] = vec_add(a, scratch[0]);
  scramble(scratch);
  out[1] = vec_sub(b, scratch[0]);
  out[2] = vec_add(vec_add(c, d), scratch[0]);
  scramble(scratch);
  out[3] = vec_xor(e, scratch[0]);
  out[4] = vec_and(f, vec_add(a, b));
}

/* Constants that gcc builds from immediate splats rather than loads. */
//@ constants z:128
void constants(vu8 *out) {
  out[0] = (vu8)vec_splats((i32)24);
  out[1] = (vu8)vec_splats((u32)0x80000000);
  out[2] = vec_splats((u8)0xF0);
  out[3] = (vu8)vec_splats((i16)-32);
  out[4] = (vu8)vec_splats(-0.0f);
  out[5] = (vu8)vec_splats((u16)0x8080);
  out[6] = (vu8)vec_splats((i32)-31);
  out[7] = (vu8)vec_splats(1.0f);
}

/* A loop over arrays of unknown alignment and length, which gcc vectorises
   at -O2 when its cost model allows: a scalar prologue up to an aligned
   store, aligned loads realigned through lvsr and vperm, a scalar tail. */
__attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic"))) NOINLINE static void add_loop(
    i32 *restrict out, const i32 *restrict a, const i32 *restrict b, u32 n) {
  for (u32 i = 0; i < n; ++i) out[i] = a[i] + b[i];
}

//@ add_misaligned z:112 w:1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24 w:100,200,300,400,500,600,700,800,900,1000,1100,1200,1300,1400,1500,1600,1700,1800,1900,2000,2100,2200,2300,2400 1 2 3 19
//@ add_misaligned z:112 w:1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24 w:100,200,300,400,500,600,700,800,900,1000,1100,1200,1300,1400,1500,1600,1700,1800,1900,2000,2100,2200,2300,2400 0 1 0 21
//@ add_misaligned z:112 w:1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24 w:100,200,300,400,500,600,700,800,900,1000,1100,1200,1300,1400,1500,1600,1700,1800,1900,2000,2100,2200,2300,2400 3 3 3 2
void add_misaligned(i32 *out, const i32 *a, const i32 *b, u32 out_at, u32 a_at, u32 b_at, u32 n) {
  add_loop(out + out_at, a + a_at, b + b_at, n);
}

/* Structures of vectors, copied whole and through a local. */
typedef struct {
  vf32 position;
  vf32 velocity;
  vs32 flags;
} particle;

//@ step_particles z:96 ff:1,2,3,4,0.5,0.25,-1,-2,0,0,0,0,10,20,30,40,-1,-1,-1,-1,0,0,0,0 2
void step_particles(particle *out, const particle *in, u32 n) {
  for (u32 i = 0; i < n; ++i) {
    particle p = in[i];
    p.position = vec_add(p.position, p.velocity);
    p.flags = vec_sub(p.flags, vec_splat_s32(-1));
    out[i] = p;
  }
}

#pragma GCC pop_options
