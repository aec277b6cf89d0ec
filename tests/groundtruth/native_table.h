#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "groundtruth/gt_case.h"
#include "groundtruth/run_data.h"
#include "zav/error.h"

namespace gt {

// A case run on the native side only, for instructions that qemu does not
// know: its instructions (encoded by testing_support::EncodeInstruction, blr
// appended) run on each row, and the test judges the results, against
// hand-computed fields or a reference function.
struct NativeCase {
  std::string name;
  std::vector<std::string> code;
  std::string setup;                 // input items of every row
  std::vector<std::string> rows;     // input items, as case files write them
  std::vector<MemoryRange> watches;  // compared besides the blocks the rows set
};

struct NativeResults {
  std::vector<Run> runs;  // case after case, row after row
  std::vector<std::optional<RunOutput>> outputs;
  std::string problem;  // how the program ended when it did not end well
};

// Translates every case through function emission, builds one program and
// runs every row in 64-bit mode. Fails when a case does not encode, an item
// does not parse or the program does not build.
zav::Expected<NativeResults> RunNativeCases(const std::vector<NativeCase>& cases);

// The differences between a run's result and what the run must leave: its
// input state and memory with the expected items (as input items) applied.
// Lines read "FIELD: guest EXPECTED, native RESULT".
zav::Expected<std::vector<std::string>> CompareWithExpected(const Run& run, const RunOutput& result,
                                                            std::string_view expected);

}  // namespace gt
