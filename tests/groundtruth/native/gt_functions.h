#pragma once

#include <cstddef>
#include <cstdint>

#include "zav/ppc/func.h"

// The functions of one native program, in the order the input file's
// function indexes refer to. guest is the guest address the function stands
// for (0 when it has none); indirect calls find it there.
struct GtFunction {
  PPCFunc* host;
  uint32_t guest;
};

extern const GtFunction gt_functions[];
extern const size_t gt_function_count;
