/*
 * Converts between call runs and the byte formats shared with the drivers, and compares what the
 * two drivers report. EncodeRunTable writes the input; DecodeResults reads each driver's output
 * with the same list of runs, since a record's length depends on its run's watches. CompareResults
 * then takes one decoded result from each side.
 */
#include "e2e/run_table.h"
#include "zav/error_codes.h"

#include <fmt/format.h>

namespace e2e {
namespace {

// Values are big-endian whatever the host's order: 82 00 01 00 reads as 0x82000100.
uint32_t Read32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint64_t Read64(const uint8_t* p) { return uint64_t(Read32(p)) << 32 | Read32(p + 4); }
void Append32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (24 - 8 * i)));
}

uint32_t WatchedBytes(const CallRun& run) {
  uint32_t total = 0;
  for (const MemoryRange& watch : run.watches) total += watch.size;
  return total;
}

// Watched bytes are padded to a multiple of four in the record: 5 bytes take 8.
uint32_t RecordSize(const CallRun& run) { return E2E_RECORD_FIXED + ((WatchedBytes(run) + 3) & ~3u); }

// Maps an array position to its register: 0 is r1, 1 and 2 are r3 and r4, 3 is r14 and 20 is r31.
std::string GprName(size_t index) { return index == 0 ? "r1" : fmt::format("r{}", index < 3 ? index + 2 : index + 11); }
std::string FprName(size_t index) { return index == 0 ? "f1" : fmt::format("f{}", index + 13); }

// The first differing bytes of each watched range.
void CompareMemory(const RunResult& guest, const RunResult& native, const CallRun& run,
                   std::vector<std::string>& differences) {
  size_t offset = 0;
  for (const MemoryRange& watch : run.watches) {
    for (uint32_t i = 0; i < watch.size; ++i) {
      if (guest.memory[offset + i] == native.memory[offset + i]) continue;
      // The excerpt stays inside the watch: with size 10 and a first difference at 6, it shows 4
      // bytes.
      const uint32_t end = std::min(watch.size, i + 8);
      std::string guest_bytes, native_bytes;
      for (uint32_t k = i; k < end; ++k) {
        guest_bytes += fmt::format("{:02X}", guest.memory[offset + k]);
        native_bytes += fmt::format("{:02X}", native.memory[offset + k]);
      }
      differences.push_back(fmt::format("memory at 0x{:08X}: guest {}, native {}", watch.address + i,
                                        guest_bytes, native_bytes));
      break;
    }
    // The break above leaves just the inner loop, so the offset still moves on to the next watch's
    // bytes.
    offset += watch.size;
  }
}

}  // namespace

// Every run must have a non-null call. Counts precede the lists they describe, and 64-bit values
// go out high word first.
std::vector<uint8_t> EncodeRunTable(const std::vector<CallRun>& runs) {
  std::vector<uint8_t> table;
  Append32(table, static_cast<uint32_t>(runs.size()));
  for (const CallRun& run : runs) {
    Append32(table, run.function);
    for (uint32_t gpr : run.call->gpr) Append32(table, gpr);
    for (uint64_t fpr : run.call->fpr) {
      Append32(table, static_cast<uint32_t>(fpr >> 32));
      Append32(table, static_cast<uint32_t>(fpr));
    }
    Append32(table, static_cast<uint32_t>(run.call->blocks.size()));
    for (const Block& block : run.call->blocks) {
      Append32(table, block.address);
      Append32(table, static_cast<uint32_t>(block.bytes.size()));
      table.insert(table.end(), block.bytes.begin(), block.bytes.end());
      // Everything before a block is a multiple of four, so rounding the whole table pads just
      // this block: 5 bytes gain 3 zeros. The size written above stays unpadded.
      table.resize((table.size() + 3) & ~size_t{3});
    }
    Append32(table, static_cast<uint32_t>(run.watches.size()));
    for (const MemoryRange& watch : run.watches) {
      Append32(table, watch.address);
      Append32(table, watch.size);
    }
  }
  return table;
}

zav::Expected<std::vector<std::optional<RunResult>>> DecodeResults(std::string_view bytes,
                                                                    const std::vector<CallRun>& runs) {
  std::vector<std::optional<RunResult>> results(runs.size());
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t offset = 0;
  while (offset + 4 <= bytes.size()) {
    const uint32_t index = Read32(data + offset);
    // The index must be checked before the record's size, which is worked out from runs[index].
    if (index >= runs.size()) return zav::MakeError(zav::error_code::kInconsistentProject, "a record names run {} of {}", index, runs.size());
    const CallRun& run = runs[index];
    if (offset + RecordSize(run) > bytes.size()) break;  // cut short by a crash
    const uint8_t* p = data + offset + 4;
    RunResult result;
    for (uint32_t& gpr : result.gpr) {
      gpr = Read32(p);
      p += 4;
    }
    result.cr = Read32(p) & E2E_CR_COMPARED;
    p += 4;
    for (uint64_t& fpr : result.fpr) {
      fpr = Read64(p);
      p += 8;
    }
    // Copies the watched bytes without their padding, while the offset below advances by the
    // padded size.
    result.memory.assign(p, p + WatchedBytes(run));
    // A later record with the same index replaces the earlier one.
    results[index] = std::move(result);
    offset += RecordSize(run);
  }
  return results;
}

// Both results must come from this run, so that their memory has the length its watches give.
// Floating-point registers are compared as raw bits: 0.0 and -0.0 differ, and equal NaN patterns
// match.
std::vector<std::string> CompareResults(const RunResult& guest, const RunResult& native, const CallRun& run) {
  std::vector<std::string> differences;
  for (size_t i = 0; i < guest.gpr.size(); ++i) {
    if (guest.gpr[i] != native.gpr[i]) {
      differences.push_back(fmt::format("{}: guest 0x{:08X}, native 0x{:08X}", GprName(i), guest.gpr[i], native.gpr[i]));
    }
  }
  if (guest.cr != native.cr) {
    differences.push_back(fmt::format("cr2-cr4: guest 0x{:08X}, native 0x{:08X}", guest.cr, native.cr));
  }
  for (size_t i = 0; i < guest.fpr.size(); ++i) {
    if (guest.fpr[i] != native.fpr[i]) {
      differences.push_back(fmt::format("{}: guest 0x{:016X}, native 0x{:016X}", FprName(i), guest.fpr[i], native.fpr[i]));
    }
  }
  CompareMemory(guest, native, run, differences);
  return differences;
}

}  // namespace e2e
