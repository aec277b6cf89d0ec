/* Floating point, double and float: arithmetic, multiply-add forms that gcc
   fuses, square roots, conversions between integers and floating point,
   comparisons, and loops over arrays in memory. Inputs stay clear of NaN
   results, whose bit patterns the host and the guest choose differently. */
#include "corpus.h"

//@ arith_double d:1.5 d:-2.25
//@ arith_double d:1e300 d:1e-300
//@ arith_double d:0.1 d:3
double arith_double(double a, double b) { return (a + b) * (a - b) / (b * 0.5 + 4.0); }

//@ arith_float f:1.5 f:-2.25
//@ arith_float f:3.4e38 f:1e-38
//@ arith_float f:0.1 f:3
float arith_float(float a, float b) { return (a + b) * (a - b) / (b * 0.5f + 4.0f); }

//@ multiply_add d:1.1 d:2.2 d:3.3
//@ multiply_add d:1e308 d:10 d:-1e308
//@ multiply_add d:0.1 d:0.1 d:-0.01
double multiply_add(double a, double b, double c) { return a * b + c; }

//@ multiply_sub d:1.1 d:2.2 d:3.3
//@ multiply_sub d:0.1 d:0.1 d:0.01
double multiply_sub(double a, double b, double c) { return a * b - c; }

//@ negative_multiply_add d:1.1 d:2.2 d:3.3
//@ negative_multiply_add d:-0.5 d:4 d:2
double negative_multiply_add(double a, double b, double c) { return -(a * b + c); }

//@ negative_multiply_sub d:1.1 d:2.2 d:3.3
double negative_multiply_sub(double a, double b, double c) { return c - a * b; }

//@ multiply_add_float f:1.1 f:2.2 f:3.3
//@ multiply_add_float f:0.75 f:0.5 f:-0.375
//@ multiply_add_float f:16777216 f:1 f:1
float multiply_add_float(float a, float b, float c) { return a * b + c; }

//@ multiply_sub_float f:1.5 f:2.5 f:0.25
float multiply_sub_float(float a, float b, float c) { return a * b - c; }

//@ square_root d:2
//@ square_root d:0
//@ square_root d:1e-310
//@ square_root d:144
GPOPT double square_root(double x) { return __builtin_sqrt(x); }

//@ square_root_float f:2
//@ square_root_float f:0.25
GPOPT float square_root_float(float x) { return __builtin_sqrtf(x); }

//@ hypotenuse d:3 d:4
//@ hypotenuse d:1e150 d:1e150
GPOPT double hypotenuse(double a, double b) { return __builtin_sqrt(a * a + b * b); }

//@ int_to_double 0
//@ int_to_double -1
//@ int_to_double 0x7FFFFFFF
//@ int_to_double 0x80000000
double int_to_double(i32 v) { return v; }

//@ uint_to_double 0xFFFFFFFF
//@ uint_to_double 0x80000000
//@ uint_to_double 3
double uint_to_double(u32 v) { return v; }

//@ int_to_float 16777217
//@ int_to_float -3
float int_to_float(i32 v) { return (float)v; }

//@ double_to_int d:2.9
//@ double_to_int d:-2.9
//@ double_to_int d:3e9
//@ double_to_int d:-3e9
//@ double_to_int d:-0.5
i32 double_to_int(double d) { return (i32)d; }

//@ double_to_uint d:2.9
//@ double_to_uint d:3e9
//@ double_to_uint d:4294967295.5
u32 double_to_uint(double d) { return (u32)d; }

//@ float_to_int f:-7.75
//@ float_to_int f:1e10
i32 float_to_int(float f) { return (i32)f; }

//@ float_to_double f:0.1
double float_to_double(float f) { return f; }

//@ double_to_float d:0.1
//@ double_to_float d:1e300
//@ double_to_float d:1.00000005960464477539
float double_to_float(double d) { return (float)d; }

//@ compare_doubles d:1 d:2
//@ compare_doubles d:2 d:1
//@ compare_doubles d:-0 d:0
//@ compare_doubles d:inf d:1e308
i32 compare_doubles(double a, double b) { return (a < b) | (a <= b) << 1 | (a > b) << 2 | (a >= b) << 3 | (a == b) << 4 | (a != b) << 5; }

//@ compare_floats f:1 f:2
//@ compare_floats f:3 f:3
i32 compare_floats(float a, float b) { return (a < b) | (a <= b) << 1 | (a > b) << 2 | (a >= b) << 3 | (a == b) << 4; }

//@ abs_neg d:-3.5
//@ abs_neg d:2
//@ abs_neg d:-0
double abs_neg(double x) { return __builtin_fabs(x) * 2 - -x; }

//@ copy_sign d:3 d:-0
double copy_sign(double a, double b) { return __builtin_copysign(a, b); }

//@ select_max d:1 d:2
//@ select_max d:-5 d:-6
double select_max(double a, double b) { return a > b ? a : b; }

//@ polynomial d:0.5
//@ polynomial d:-2
double polynomial(double x) { return ((((3.0 * x - 2.0) * x + 0.5) * x - 7.0) * x + 1.25) * x; }

//@ dot_product fd:1,2,3,4 fd:0.5,-1,2,0.25 4
double dot_product(const double *a, const double *b, u32 n) {
  double s = 0;
  for (u32 i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

//@ scale_floats ff:1,2,3,4,5 5 f:1.5
void scale_floats(float *v, u32 n, float by) {
  for (u32 i = 0; i < n; ++i) v[i] = v[i] * by + 1.0f;
}

//@ average_ints w:1,2,3,4,6 5
double average_ints(const i32 *v, u32 n) {
  double s = 0;
  for (u32 i = 0; i < n; ++i) s += v[i];
  return s / n;
}

//@ mixed_args 3 d:1.5 7 f:2.5 ll:0x100000000 d:-1
double mixed_args(i32 a, double b, i32 c, float d, i64 e, double f) { return a * b + c * d + (double)(i32)(e >> 16) * f; }

//@ newton_sqrt d:2
//@ newton_sqrt d:1e10
double newton_sqrt(double x) {
  double r = x > 1 ? x / 2 : 1;
  for (i32 i = 0; i < 30; ++i) r = 0.5 * (r + x / r);
  return r;
}

//@ round_trip d:123456.789
i32 round_trip(double d) {
  const i32 i = (i32)d;
  const double back = i;
  return i + (back == d) + (i32)((d - back) * 1000);
}
