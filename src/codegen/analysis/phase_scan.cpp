// The Scan phase: executable sections cut into code regions at zero words,
// and long runs of filler words recorded as data regions.

#include <unordered_set>

#include "codegen/analysis/analyze.h"
#include "codegen/graph/codegen_context.h"
#include "codegen/image/guest_words.h"
#include "codegen/log_categories.h"

namespace zav::codegen {
namespace {

constexpr std::string_view kSpecificHandlerImport = "__imp____C_specific_handler";

// The words of one executable section up to the code limit.
struct ScannedWords {
  // Borrowed from the section. Nothing is copied, so the words can be read only while the view
  // keeps its bytes.
  const uint8_t* data;
  uint32_t start;
  uint32_t count;     // whole words
  // Counts the odd bytes that `count` drops: a section at 0x1000 with 10 bytes has a count of 2
  // but a scan_end of 0x100A, so a region still open at the end covers the tail.
  uint32_t scan_end;  // exclusive

  uint32_t at(uint32_t k) const { return LoadWord(data + 4 * k); }
  uint32_t address(uint32_t k) const { return start + 4 * k; }
};

ScannedWords WordsOf(const BinaryView& view, const BinaryView::Section& section) {
  const uint32_t limit = view.code_scan_limit;
  // A limit of 0 means none, and a limit shortens only the section whose range holds it. With a
  // limit of 0x1800, a section at 0x1000 of size 0x2000 is read for 0x800 bytes.
  const uint32_t size =
      limit != 0 && RangeHolds(section.address, section.size, limit) ? limit - section.address : section.size;
  return {section.data, section.address, size / 4, section.address + size};
}

// Exception handler routines: a zero word followed by one of them and one
// more word is the exception data in front of a function.
std::unordered_set<uint32_t> HandlerSet(const CodegenContext& context) {
  std::unordered_set<uint32_t> handlers(context.analysis.exception_handler_funcs.begin(),
                                        context.analysis.exception_handler_funcs.end());
  for (const auto& [address, node] : context.graph.by_address()) {
    if (node->authority == FunctionAuthority::kImport && node->name == kSpecificHandlerImport) {
      handlers.insert(address);
      break;
    }
  }
  return handlers;
}

// Only zero words cut, and the zero belongs to no region. With H a handler, the words A, B, 0, H,
// X, C from 0x1000 give 0x1000 to 0x1008, then a second region from 0x1014.
void CutCodeRegions(const ScannedWords& words, const std::unordered_set<uint32_t>& handlers,
                    std::vector<AddressRange>& regions) {
  bool open = false;
  uint32_t start = 0;
  for (uint32_t k = 0; k < words.count;) {
    if (words.at(k) != 0) {
      if (!open) start = words.address(k);
      open = true;
      ++k;
      continue;
    }
    if (open) regions.push_back({start, words.address(k)});
    open = false;
    // Stepping over all three words keeps the handler address and the word after it from opening
    // the next region. The bound comes first because it keeps the read of word k + 1 inside the
    // section.
    k += k + 2 < words.count && handlers.contains(words.at(k + 1)) ? 3 : 1;
  }
  if (open) regions.push_back({start, words.scan_end});
}

// The threshold counts words, and zeros and 0xFFFFFFFF may mix in one run. Since 0xFFFFFFFF does
// not cut code, such a run can lie in a code region and a data region at once.
void FindDataRegions(const ScannedWords& words, uint32_t threshold, std::vector<AddressRange>& regions) {
  uint32_t run_start = 0;
  uint32_t run_length = 0;
  const auto close = [&](uint32_t end) {
    // The test for an empty run matters when the threshold is 0: without it, each ordinary word
    // that follows no filler would record a range from a stale start.
    if (run_length != 0 && run_length >= threshold) regions.push_back({run_start, end});
    run_length = 0;
  };
  for (uint32_t k = 0; k < words.count; ++k) {
    const uint32_t word = words.at(k);
    if (word == 0 || word == 0xFFFFFFFF) {
      if (run_length++ == 0) run_start = words.address(k);
    } else {
      close(words.address(k));
    }
  }
  close(words.scan_end);
}

Expected<void> scanBinary(CodegenContext& context) {
  CG_LOG_TRACE("Analyze: scanning binary...");
  const std::unordered_set<uint32_t> handlers = HandlerSet(context);
  for (const BinaryView::Section& section : context.view.sections) {
    if (section.executable) CutCodeRegions(WordsOf(context.view, section), handlers, context.code_regions);
  }
  CG_LOG_TRACE("Analyze: segmented into {} code regions", context.code_regions.size());
  for (const BinaryView::Section& section : context.view.sections) {
    if (section.executable) {
      FindDataRegions(WordsOf(context.view, section), context.config.data_region_threshold,
                      context.data_regions);
    }
  }
  CG_LOG_TRACE("Analyze: {} code regions, {} data regions", context.code_regions.size(),
               context.data_regions.size());
  return {};
}

}  // namespace

namespace phases {

Expected<void> Scan(CodegenContext& context, ProgressReporter*) { return scanBinary(context); }

}  // namespace phases
}  // namespace zav::codegen
