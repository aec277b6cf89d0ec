/*
 * Counts function dispatches across threads; relaxed ordering is enough because the count orders
 * no other memory access.
 */
#include "zav/perf/counter.h"

#include <atomic>

namespace zav::perf {
namespace {

std::atomic<uint64_t> g_function_dispatches{0};

}  // namespace

void CountFunctionDispatch() { g_function_dispatches.fetch_add(1, std::memory_order_relaxed); }

uint64_t FunctionDispatchCount() { return g_function_dispatches.load(std::memory_order_relaxed); }

}  // namespace zav::perf
