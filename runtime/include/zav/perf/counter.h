#pragma once

#include <cstdint>

namespace zav::perf {

// Counts one indirect call dispatched by generated code.
void CountFunctionDispatch();

// The number of indirect calls counted so far.
uint64_t FunctionDispatchCount();

}  // namespace zav::perf

// Written by the indirect-call dispatch of generated code built with profiling.
#define PROFILE_FUNCTION_DISPATCHED() ::zav::perf::CountFunctionDispatch()
