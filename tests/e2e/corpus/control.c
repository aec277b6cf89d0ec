/* Control flow: loops, switches dense enough for jump tables and sparse
   ones, recursion, calls between functions, tail calls, and indirect calls
   through function pointers held in tables and passed as arguments. */
#include "corpus.h"

//@ dense_switch 0 10 3
//@ dense_switch 1 10 3
//@ dense_switch 2 10 3
//@ dense_switch 3 10 3
//@ dense_switch 4 10 3
//@ dense_switch 5 10 3
//@ dense_switch 6 10 3
//@ dense_switch 7 -10 3
//@ dense_switch 8 10 3
//@ dense_switch -1 10 3
i32 dense_switch(i32 op, i32 a, i32 b) {
  switch (op) {
    case 0: return a + b;
    case 1: return a - b;
    case 2: return a * b;
    case 3: return a & b;
    case 4: return a | b;
    case 5: return a ^ b;
    case 6: return a << b;
    case 7: return a >> b;
    case 8: return -a;
    default: return 0x7777;
  }
}

//@ switch_with_gaps 10
//@ switch_with_gaps 11
//@ switch_with_gaps 13
//@ switch_with_gaps 17
//@ switch_with_gaps 20
//@ switch_with_gaps 9
i32 switch_with_gaps(i32 v) {
  i32 r = 1;
  switch (v) {
    case 10: r += 5; /* fall through */
    case 11: r *= 3; break;
    case 13: r = v * v; break;
    case 14: r = -v; break;
    case 15: r = v >> 1; break;
    case 17: r = v + 100; break;
    case 18: r = 18; break;
    case 20: r = v - 1000; break;
    default: r = -1; break;
  }
  return r;
}

//@ sparse_switch 1
//@ sparse_switch 1000
//@ sparse_switch 70000
//@ sparse_switch 5
i32 sparse_switch(i32 v) {
  switch (v) {
    case 1: return 10;
    case 1000: return 20;
    case 70000: return 30;
    case -4: return 40;
    default: return 0;
  }
}

/* Switches inside loops: gcc sets the table address up once before the
   loop, away from the jump through the table. */
//@ run_bytecode b:0,1,2,3,4,5,6,9,0,2 10 3
//@ run_bytecode b:7,2,1,1,6,2,8,0 8 -4
//@ run_bytecode b:3,3,5,4,0,2 6 0x1234
//@ run_bytecode b:1 0 5
i32 run_bytecode(const u8 *code, i32 n, i32 x) {
  i32 acc = 0;
  for (i32 pc = 0; pc < n; ++pc) {
    switch (code[pc]) {
      case 0: acc += x; break;
      case 1: acc -= x; break;
      case 2: acc *= x; break;
      case 3: acc ^= x; break;
      case 4: x = acc; break;
      case 5: acc = acc >> 1; break;
      case 6: acc += 1000; break;
      case 7: pc += code[pc + 1]; break;
      default: acc = ~acc; break;
    }
  }
  return acc;
}

//@ sum_of_cases w:0,1,2,3,4,5,6,-1,2,0 10
//@ sum_of_cases w:5,5,4,3 4
//@ sum_of_cases w:1 0
i32 sum_of_cases(const i32 *values, i32 n) {
  i32 sum = 0;
  for (i32 i = 0; i < n; ++i) {
    switch (values[i]) {
      case 0: sum += 7; break;
      case 1: sum -= 2; break;
      case 2: sum *= 3; break;
      case 3: sum ^= 9; break;
      case 4: sum += values[i] * 11; break;
      case 5: sum >>= 1; break;
      default: sum += 1;
    }
  }
  return sum;
}

//@ factorial 0
//@ factorial 10
//@ factorial 20
u64 factorial(u32 n) { return n <= 1 ? 1 : n * factorial(n - 1); }

//@ fib 0
//@ fib 1
//@ fib 15
u32 fib(u32 n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

//@ ackermann 2 3
//@ ackermann 3 3
u32 ackermann(u32 m, u32 n) {
  if (m == 0) return n + 1;
  if (n == 0) return ackermann(m - 1, 1);
  return ackermann(m - 1, ackermann(m, n - 1));
}

NOINLINE i32 is_odd(u32 n);
NOINLINE i32 is_even(u32 n) { return n == 0 ? 1 : is_odd(n - 1); }
NOINLINE i32 is_odd(u32 n) { return n == 0 ? 0 : is_even(n - 1); }

//@ parity_by_recursion 0
//@ parity_by_recursion 7
//@ parity_by_recursion 100
i32 parity_by_recursion(u32 n) { return is_even(n) * 2 + is_odd(n); }

NOINLINE i32 scale(i32 v, i32 by) { return v * by + 1; }
NOINLINE i64 widen_sum(i32 a, i64 b, i32 c) { return a + b + c; }

//@ call_chain 3 4
//@ call_chain -100 0x10000
i64 call_chain(i32 a, i32 b) { return widen_sum(scale(a, b), (i64)scale(b, a) << 20, scale(a + b, 2)); }

/* Tail calls: gcc turns them into branches to the callee. */
//@ tail_call 5
//@ tail_call -5
i32 tail_call(i32 v) { return v < 0 ? scale(-v, 3) : scale(v, 7); }

//@ switch_tail_calls 0 5
//@ switch_tail_calls 1 5
//@ switch_tail_calls 2 5
//@ switch_tail_calls 3 5
//@ switch_tail_calls 4 5
//@ switch_tail_calls 5 5
//@ switch_tail_calls 6 5
//@ switch_tail_calls 7 5
//@ switch_tail_calls 9 -5
//@ switch_tail_calls 0xFFFFFFFE 4
i32 switch_tail_calls(u32 op, i32 v) {
  switch (op & 7) {
    case 0: return scale(v, 3);
    case 1: return scale(v + 1, 5);
    case 2: return tail_call(v);
    case 3: return scale(v - 7, 2);
    case 4: return tail_call(-v);
    case 6: return scale(v, v);
    default: return v ^ 0x55;
  }
}

NOINLINE i32 op_add(i32 a, i32 b) { return a + b; }
NOINLINE i32 op_sub(i32 a, i32 b) { return a - b; }
NOINLINE i32 op_mul(i32 a, i32 b) { return a * b; }
NOINLINE i32 op_max(i32 a, i32 b) { return a > b ? a : b; }

typedef i32 (*binary_op)(i32, i32);
binary_op const operations[] = {op_add, op_sub, op_mul, op_max};
binary_op chosen_operation = op_mul;

//@ call_through_table 0 30 12
//@ call_through_table 1 30 12
//@ call_through_table 2 30 12
//@ call_through_table 3 30 12
i32 call_through_table(u32 index, i32 a, i32 b) { return operations[index & 3](a, b); }

//@ call_through_global 6 7
i32 call_through_global(i32 a, i32 b) { return chosen_operation(a, b) + 1; }

//@ choose_operation 0
//@ call_through_global 6 7
//@ choose_operation 3
//@ call_through_global 6 7
void choose_operation(u32 index) { chosen_operation = operations[index & 3]; }

/* An indirect tail call: the branch to CTR that leaves the function. */
NOINLINE i32 apply(binary_op op, i32 a, i32 b) { return op(a, b); }

//@ fold w:1,2,3,4,5,6,7,8 8 2
//@ fold w:-5,10,-15,20 4 3
i32 fold(const i32 *values, u32 count, u32 which) {
  i32 acc = values[0];
  for (u32 i = 1; i < count; ++i) acc = apply(operations[which & 3], acc, values[i]);
  return acc;
}

typedef i32 (*compare_fn)(const void *, const void *);
NOINLINE i32 compare_ints(const void *a, const void *b) { return *(const i32 *)a - *(const i32 *)b; }
NOINLINE i32 compare_ints_down(const void *a, const void *b) { return *(const i32 *)b - *(const i32 *)a; }

NOINLINE void insertion_sort(i32 *values, u32 count, compare_fn compare) {
  for (u32 i = 1; i < count; ++i) {
    const i32 v = values[i];
    u32 j = i;
    while (j > 0 && compare(&values[j - 1], &v) > 0) {
      values[j] = values[j - 1];
      --j;
    }
    values[j] = v;
  }
}

//@ sort_ints w:5,3,9,1,-7,0,12,8,8,2 10 0
//@ sort_ints w:5,3,9,1,-7,0,12,8,8,2 10 1
void sort_ints(i32 *values, u32 count, i32 descending) {
  insertion_sort(values, count, descending ? compare_ints_down : compare_ints);
}

//@ nested_loops 5 7
//@ nested_loops 0 3
i32 nested_loops(i32 rows, i32 cols) {
  i32 total = 0;
  for (i32 r = 0; r < rows; ++r) {
    for (i32 c = 0; c < cols; ++c) {
      if ((r + c) % 3 == 0) continue;
      total += r * c - (r ^ c);
    }
  }
  return total;
}

//@ collatz_steps 27
//@ collatz_steps 1
u32 collatz_steps(u32 n) {
  u32 steps = 0;
  while (n != 1) {
    n = (n & 1) ? 3 * n + 1 : n / 2;
    ++steps;
  }
  return steps;
}

u32 call_counter;

NOINLINE void count_call(u32 by) { call_counter += by; }

//@ bump_counter 5
//@ bump_counter 7
u32 bump_counter(u32 by) {
  count_call(by);
  count_call(1);
  return call_counter;
}
