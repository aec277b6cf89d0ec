#pragma once

// Everything the body of a translated guest function names: the register and
// context types, the function types, the exception-scope macros, the vector
// tables and SIMD vocabulary, and the standard headers the statements use.

#include <atomic>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zav/int_types.h"
#include "zav/platform/target.h"
#include "zav/ppc/context.h"
#include "zav/ppc/cr_register.h"
#include "zav/ppc/d3d_pack.h"
#include "zav/ppc/fpscr_register.h"
#include "zav/ppc/func.h"
#include "zav/ppc/register.h"
#include "zav/ppc/seh.h"
#include "zav/ppc/simd.h"
#include "zav/ppc/vector_helpers.h"
#include "zav/ppc/vector_tables.h"
#include "zav/ppc/xer_register.h"
