#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "groundtruth/gt_case.h"
#include "zav/error.h"

namespace gt {

// One run: a case row in one mode, as both sides receive it.
struct Run {
  size_t case_index = 0;
  size_t row = 0;
  Mode mode = Mode::k64;
  GuestState input;                  // as the mode holds it
  std::vector<MemoryBlock> patches;  // cleared watched ranges, then the row's memory
  std::vector<MemoryRange> watches;  // every range compared after the run
};

// What a side reports for a run.
struct RunOutput {
  GuestState state;
  std::vector<uint8_t> memory;  // the watched bytes in watch order
};

// The run of row `row` of the case in the mode.
Run MakeRun(const Case& c, size_t case_index, size_t row, Mode mode);

// The wire forms of gt_wire.h.
std::vector<uint8_t> EncodeState(const GuestState& state);
GuestState DecodeState(const uint8_t* block);
std::vector<uint8_t> EncodePatchList(const std::vector<MemoryBlock>& patches);
std::vector<uint8_t> EncodeWatchList(const std::vector<MemoryRange>& watches);
uint32_t WatchedBytes(const std::vector<MemoryRange>& watches);

// The size of a run's output record.
uint32_t RecordSize(const Run& run);

// Splits one program's output into the runs' results, by the run index of
// each record; a run without a record (the program failed first) stays empty.
zav::Expected<std::vector<std::optional<RunOutput>>> DecodeOutputs(std::string_view bytes,
                                                                   const std::vector<Run>& runs);

}  // namespace gt
