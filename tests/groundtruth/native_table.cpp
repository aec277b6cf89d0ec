/*
 * Runs table-style cases on the native side and checks their results. RunNativeCases encodes each
 * case's instructions, translates them, expands the rows into runs, and passes everything to
 * RunNative in a fresh work folder. CompareWithExpected then builds the output a run should have
 * left and compares it with the decoded one.
 */
#include "groundtruth/native_table.h"

#include <stdlib.h>

#include <utility>

#include "groundtruth/compare.h"
#include "groundtruth/emitted_translation.h"
#include "codegen/isa/instruction_encoder.h"
#include "groundtruth/native/gt_layout.h"
#include "groundtruth/native_program.h"
#include "groundtruth/state_text.h"
#include "groundtruth/toolchain.h"
#include "zav/error_codes.h"

namespace gt {
namespace {

constexpr uint32_t kBlr = 0x4E800020;
// Bytes between case entries: room for 256 instruction words, the final blr included. The 0x100000
// bytes from kCodeBase hold 1024 such slots.
constexpr uint32_t kCaseSpacing = 0x400;

zav::Expected<Case> ToCase(const NativeCase& native, size_t index) {
  Case c;
  c.name = native.name;
  c.source = fmt::format("native case {}", index + 1);
  c.modes = {Mode::k64};
  c.watches = native.watches;
  for (const std::string& items : native.rows) {
    CaseRow row;
    row.text = items;
    row.input = DefaultState();
    // Setup and row are parsed as one item string, setup first, into a fresh default state for
    // each row.
    if (auto applied = ApplyInputItems(native.setup + " " + items, row.input, row.memory); !applied) {
      return zav::MakeError(zav::error_code::kInvalidInput, "[{}] {}", native.name, applied.error().message);
    }
    c.rows.push_back(std::move(row));
  }
  return c;
}

}  // namespace

zav::Expected<NativeResults> RunNativeCases(const std::vector<NativeCase>& cases) {
  const Toolchain& tools = BuildToolchain();
  std::vector<Translation> translations;
  std::vector<uint32_t> entries;
  NativeResults results;
  for (size_t k = 0; k < cases.size(); ++k) {
    std::vector<uint32_t> words;
    for (const std::string& line : cases[k].code) {
      auto word = zav::codegen::testing_support::EncodeInstruction(line);
      if (!word) return zav::MakeError(zav::error_code::kInvalidInput, "[{}] {}", cases[k].name, word.error().message);
      words.push_back(*word);
    }
    words.push_back(kBlr);
    const uint32_t address = kCodeBase + kCaseSpacing * static_cast<uint32_t>(k);
    translations.push_back(TranslateWords(address, words));
    entries.push_back(address);
    auto c = ToCase(cases[k], k);
    if (!c) return std::unexpected(c.error());
    // A run's position in this vector is the index that its output record carries, so the order
    // must not change before decoding.
    for (size_t r = 0; r < c->rows.size(); ++r) results.runs.push_back(MakeRun(*c, k, r, Mode::k64));
  }

  std::error_code error;
  std::filesystem::create_directories(tools.work_dir, error);
  // mkdtemp replaces the X characters in place, so the pattern needs a writable buffer and
  // afterwards holds the real folder name.
  std::string pattern = (tools.work_dir / "native-XXXXXX").string();
  if (error || mkdtemp(pattern.data()) == nullptr) return zav::MakeError(zav::error_code::kOperationFailed, "cannot create a work folder");
  const std::filesystem::path dir(pattern);

  auto process = RunNative(tools, translations, entries, results.runs, dir);
  if (!process) return std::unexpected(process.error());
  // Decoding comes before the check of how the program ended, so runs finished before a crash keep
  // their outputs.
  auto outputs = DecodeOutputs(process->out, results.runs);
  if (!outputs) return std::unexpected(outputs.error());
  results.outputs = std::move(*outputs);
  // Text on the error stream counts as a problem even with exit code 0, and the work folder then
  // stays for inspection.
  if (!process->ok() || !process->err.empty()) {
    results.problem = fmt::format("{}\n{}\n(work files kept in {})", process->Describe(), process->err, dir.string());
  } else {
    std::filesystem::remove_all(dir, error);
  }
  return results;
}

zav::Expected<std::vector<std::string>> CompareWithExpected(const Run& run, const RunOutput& result,
                                                            std::string_view expected) {
  RunOutput wanted;
  wanted.state = run.input;
  std::vector<MemoryBlock> stored;
  if (auto applied = ApplyInputItems(expected, wanted.state, stored); !applied) return std::unexpected(applied.error());
  for (const MemoryRange& range : run.watches) {
    for (uint32_t i = 0; i < range.size; ++i) {
      const uint32_t address = range.address + i;
      uint8_t byte = 0;
      // Input patches come first and expected blocks second, so the last block covering a byte
      // wins. as_const gives both pointers the one type the braced list needs.
      for (const std::vector<MemoryBlock>* blocks : {&run.patches, &std::as_const(stored)}) {
        for (const MemoryBlock& block : *blocks) {
          // The unsigned subtraction tests both bounds: for an 8-byte block at 0x40000010, address
          // 0x40000013 gives 3, while 0x4000000F wraps to 0xFFFFFFFF and fails.
          if (address - block.address < block.bytes.size()) byte = block.bytes[address - block.address];
        }
      }
      wanted.memory.push_back(byte);
    }
  }
  return CompareOutputs(wanted, result, run, {});
}

}  // namespace gt
