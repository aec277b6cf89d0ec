#pragma once

// The runtime and standard headers that generated sources include through
// their configuration header, precompiled once so that the syntax checks of
// the robustness suite parse only the generated text. It defines no macro:
// the generated headers still define their own.

#include <zav/chrono/clock.h>
#include <zav/image_info.h>
#include <zav/logging.h>
#include <zav/perf/counter.h>
#include <zav/ppc.h>
#include <zav/system/mmio_handler.h>
#include <zav/thread/mutex.h>

#include <atomic>
#include <cassert>
#include <csetjmp>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
