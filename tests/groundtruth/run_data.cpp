/*
 * Builds runs from cases and converts them to and from the harness's wire format. MakeRun settles
 * a run's input, patches and watches; the Encode functions turn these into bytes for the input
 * file. DecodeOutputs splits the program's output into records, whose sizes it can only work out
 * from the watches of the same runs, in the same order.
 */
#include "groundtruth/run_data.h"

#include "groundtruth/native/gt_wire.h"
#include "zav/error_codes.h"

namespace gt {

using namespace wire;

Run MakeRun(const Case& c, size_t case_index, size_t row, Mode mode) {
  Run run;
  run.case_index = case_index;
  run.row = row;
  run.mode = mode;
  run.input = ForMode(c.rows[row].input, mode);
  for (const MemoryRange& watch : c.watches) {
    // Watched ranges start as zeros, so their contents are known. The row's own blocks follow, and
    // in CompareWithExpected later blocks win where they overlap.
    run.patches.push_back({watch.address, std::vector<uint8_t>(watch.size, 0)});
    run.watches.push_back(watch);
  }
  for (const MemoryBlock& block : c.rows[row].memory) {
    run.patches.push_back(block);
    run.watches.push_back({block.address, static_cast<uint32_t>(block.bytes.size())});
  }
  return run;
}

std::vector<uint8_t> EncodeState(const GuestState& s) {
  // Starting from zeros keeps the padding after CR and at the end at 0.
  std::vector<uint8_t> block(kStateSize, 0);
  for (int i = 0; i < 32; ++i) {
    // Register 2, for example, lands at byte 16 as a GPR, 272 as an FPR and 544 as a vector
    // register.
    PutBe64(&block[kGprOffset + 8 * i], s.gpr[i]);
    PutBe64(&block[kFprOffset + 8 * i], s.fpr[i]);
    std::copy(s.vr[i].begin(), s.vr[i].end(), &block[kVrOffset + 16 * i]);
  }
  PutBe32(&block[kCrOffset], s.cr);
  PutBe64(&block[kXerOffset], s.xer);
  PutBe64(&block[kCtrOffset], s.ctr);
  PutBe64(&block[kLrOffset], s.lr);
  PutBe64(&block[kFpscrOffset], s.fpscr);
  return block;
}

GuestState DecodeState(const uint8_t* block) {
  GuestState s;
  for (int i = 0; i < 32; ++i) {
    s.gpr[i] = GetBe64(block + kGprOffset + 8 * i);
    s.fpr[i] = GetBe64(block + kFprOffset + 8 * i);
    std::copy(block + kVrOffset + 16 * i, block + kVrOffset + 16 * i + 16, s.vr[i].begin());
  }
  s.cr = GetBe32(block + kCrOffset);
  // XER and FPSCR take 8 bytes on the wire, but only the low 32 bits are kept.
  s.xer = uint32_t(GetBe64(block + kXerOffset));
  s.ctr = GetBe64(block + kCtrOffset);
  s.lr = GetBe64(block + kLrOffset);
  s.fpscr = uint32_t(GetBe64(block + kFpscrOffset));
  return s;
}

std::vector<uint8_t> EncodePatchList(const std::vector<MemoryBlock>& patches) {
  std::vector<uint8_t> list;
  for (const MemoryBlock& patch : patches) {
    AppendBe32(list, patch.address);
    AppendBe32(list, static_cast<uint32_t>(patch.bytes.size()));
    list.insert(list.end(), patch.bytes.begin(), patch.bytes.end());
    // Entries start at multiples of 4, so padding the whole list pads the entry: 5 bytes after the
    // 8-byte header make 13, padded to 16.
    list.resize(PadTo4(static_cast<uint32_t>(list.size())));
  }
  // The zero length marks the end, not the address, because 0 is a valid guest address. A patch
  // without bytes would therefore end the list early.
  AppendBe32(list, 0);
  AppendBe32(list, 0);
  return list;
}

std::vector<uint8_t> EncodeWatchList(const std::vector<MemoryRange>& watches) {
  std::vector<uint8_t> list;
  for (const MemoryRange& watch : watches) {
    AppendBe32(list, watch.address);
    AppendBe32(list, watch.size);
  }
  AppendBe32(list, 0);
  AppendBe32(list, 0);
  return list;
}

uint32_t WatchedBytes(const std::vector<MemoryRange>& watches) {
  uint32_t total = 0;
  for (const MemoryRange& watch : watches) total += watch.size;
  return total;
}

// Run index, state and watched bytes: with 5 watched bytes, 4 + 1072 + 5 = 1081, padded to 1084.
uint32_t RecordSize(const Run& run) { return PadTo4(4 + kStateSize + WatchedBytes(run.watches)); }

zav::Expected<std::vector<std::optional<RunOutput>>> DecodeOutputs(std::string_view bytes,
                                                                   const std::vector<Run>& runs) {
  // A run whose record never arrives keeps an empty optional.
  std::vector<std::optional<RunOutput>> outputs(runs.size());
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t offset = 0;
  while (bytes.size() - offset >= 4) {
    const uint32_t index = GetBe32(data + offset);
    // An unknown or repeated index means that the stream is out of step, so decoding fails instead
    // of guessing.
    if (index >= runs.size() || outputs[index]) {
      return zav::MakeError(zav::error_code::kInconsistentProject, "output record at byte {} names run {}", offset, index);
    }
    const uint32_t size = RecordSize(runs[index]);
    if (bytes.size() - offset < size) break;  // cut short by a failure
    RunOutput output;
    output.state = DecodeState(data + offset + 4);
    const uint8_t* memory = data + offset + 4 + kStateSize;
    // Copies only the watched bytes; the record's padding is skipped through size.
    output.memory.assign(memory, memory + WatchedBytes(runs[index].watches));
    outputs[index] = std::move(output);
    offset += size;
  }
  return outputs;
}

}  // namespace gt
