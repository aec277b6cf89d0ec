#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/call_table.h"
#include "e2e/drivers/e2e_layout.h"
#include "e2e/guest_image.h"
#include "zav/error.h"

namespace e2e {

// One call as both drivers perform it.
struct CallRun {
  uint32_t function = 0;
  const Call* call = nullptr;
  std::vector<MemoryRange> watches;  // the call's blocks, then the image's writable sections
};

// What a driver reports for a run, in the order of the record.
struct RunResult {
  std::array<uint32_t, E2E_OUT_GPRS> gpr{};  // r1, r3, r4, r14 to r31
  uint32_t cr = 0;                           // fields 2 to 4
  std::array<uint64_t, E2E_OUT_FPRS> fpr{};  // f1, f14 to f31
  std::vector<uint8_t> memory;               // the watched bytes in watch order
};

// The run table file both drivers read (layout in e2e_layout.h).
std::vector<uint8_t> EncodeRunTable(const std::vector<CallRun>& runs);

// Splits a driver's output into the runs' results by the run index of each
// record; a run without a record (the program stopped first, or the run
// failed) stays empty.
zav::Expected<std::vector<std::optional<RunResult>>> DecodeResults(std::string_view bytes,
                                                                    const std::vector<CallRun>& runs);

// The fields in which the native result differs from the guest's, one line
// each ("r3: guest 0x..., native 0x..."); CR compares fields 2 to 4.
std::vector<std::string> CompareResults(const RunResult& guest, const RunResult& native, const CallRun& run);

}  // namespace e2e
