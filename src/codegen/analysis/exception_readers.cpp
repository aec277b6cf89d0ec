/*
 * Turns the exception tables of one guest function into the structures of the graph, and collects
 * on the way the functions those tables lead to. Both readers wrap the section in an Rdata, test a
 * table's whole extent with its bounds check and only then load words from it. They take the
 * caller's list of handler functions by value, append to it and hand it back in the result next to
 * the description and the highest address met. A header that is refused gives no result at all,
 * while a bad table below an accepted C++ header only leaves its own list empty.
 */
#include "codegen/analysis/exception_readers.h"

#include <algorithm>
#include <utility>

#include "codegen/config/codegen_flags.h"
#include "codegen/image/guest_words.h"

namespace zav::codegen {
namespace {

constexpr uint32_t kFuncInfoMagic = 0x19930522;
// Seven words: the magic at offset 0 up to the IP map address at offset 24, so one bounds check
// covers every header read.
constexpr uint32_t kFuncInfoSize = 28;
constexpr uint32_t kUnwindEntrySize = 8;
constexpr uint32_t kTryBlockSize = 20;
constexpr uint32_t kHandlerEntrySize = 16;
constexpr uint32_t kIpStateEntrySize = 8;
constexpr uint32_t kScopeRecordSize = 16;
// A try block that names more catches than this is kept, but with an empty handler list.
constexpr uint32_t kMaxCatches = 20;

// The .rdata bytes. Tables are read only after `fits` has accepted them.
class Rdata {
 public:
  Rdata(const uint8_t* data, uint32_t base, uint32_t size) : data_(data), base_(base), size_(size) {}

  // `count` entries of `entry_size` bytes at the address lie inside .rdata.
  bool fits(uint32_t address, uint64_t count, uint32_t entry_size) const {
    // The sum is taken in 64 bits, so a huge count cannot wrap around and pass. With base 0x1000
    // and size 0x100, two 8-byte entries at 0x10F0 end at 0x1100 and fit; three end at 0x1108 and
    // do not.
    return data_ != nullptr && address != 0 && address >= base_ &&
           uint64_t{address} + count * entry_size <= uint64_t{base_} + size_;
  }
  // Does no check of its own: an address below the base or past the end would read outside the
  // buffer, so a successful bounds check must come first.
  uint32_t u32(uint32_t address) const { return LoadWord(data_ + (address - base_)); }
  int32_t i32(uint32_t address) const { return static_cast<int32_t>(u32(address)); }
  uint32_t base() const { return base_; }

 private:
  const uint8_t* data_;
  uint32_t base_;
  uint32_t size_;
};

void AppendIfSet(std::vector<uint32_t>& list, uint32_t address) {
  if (address != 0) list.push_back(address);
}

// Each catch entry is four words, and its handler address also goes into the shared list unless it
// is zero. A count of 0, too many catches or an array outside the section returns an empty list
// without touching the shared one.
std::vector<CxxCatchHandler> ReadCatchHandlers(const Rdata& rdata, uint32_t array, uint32_t count,
                                               std::vector<uint32_t>& handler_functions) {
  std::vector<CxxCatchHandler> handlers;
  if (array == 0 || array < rdata.base() || count < 1 || count > kMaxCatches ||
      !rdata.fits(array, count, kHandlerEntrySize)) {
    return handlers;
  }
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t at = array + k * kHandlerEntrySize;
    CxxCatchHandler& h = handlers.emplace_back(
        CxxCatchHandler{rdata.u32(at), rdata.u32(at + 4), rdata.i32(at + 8), rdata.u32(at + 12)});
    AppendIfSet(handler_functions, h.handler_address);
  }
  return handlers;
}

}  // namespace

std::optional<ExceptionParseResult> parseEhFuncInfo(uint32_t handler, uint32_t func_info,
                                                    const uint8_t* data, uint32_t rdata_base,
                                                    uint32_t rdata_size, uint32_t function_begin,
                                                    std::vector<uint32_t> handler_functions) {
  const Rdata rdata(data, rdata_base, rdata_size);
  if (!rdata.fits(func_info, 1, kFuncInfoSize) || rdata.u32(func_info) != kFuncInfoMagic) {
    return std::nullopt;
  }
  const uint32_t max_state = rdata.u32(func_info + 4);
  const uint32_t unwind_map = rdata.u32(func_info + 8);
  const uint32_t try_count = rdata.u32(func_info + 12);
  const uint32_t try_map = rdata.u32(func_info + 16);
  const uint32_t ip_count = rdata.u32(func_info + 20);
  const uint32_t ip_map = rdata.u32(func_info + 24);
  // The counts come straight from the image, so they are limited before they drive the loops
  // below. One count above its limit refuses the whole description.
  if (max_state > flag_max_eh_states() || try_count > flag_max_eh_try_blocks() ||
      ip_count > flag_max_eh_ip_map_entries()) {
    return std::nullopt;
  }
  handler_functions.push_back(handler);
  CxxEhInfo info{handler, func_info, max_state, {}, {}, {}};
  // When the map does not fit, the list stays empty although max_state keeps the number from the
  // header, so the two need not agree.
  if (max_state != 0 && rdata.fits(unwind_map, max_state, kUnwindEntrySize)) {
    for (uint32_t k = 0; k < max_state; ++k) {
      const uint32_t at = unwind_map + k * kUnwindEntrySize;
      info.unwind_map.push_back({rdata.i32(at), rdata.u32(at + 4)});
      AppendIfSet(handler_functions, info.unwind_map.back().action);
    }
  }
  if (try_count != 0 && rdata.fits(try_map, try_count, kTryBlockSize)) {
    for (uint32_t k = 0; k < try_count; ++k) {
      const uint32_t at = try_map + k * kTryBlockSize;
      CxxTryBlock block{rdata.i32(at), rdata.i32(at + 4), rdata.i32(at + 8), {}};
      // The count lies at offset 12 and the array address at offset 16, the reverse of the
      // parameter order.
      block.handlers = ReadCatchHandlers(rdata, rdata.u32(at + 16), rdata.u32(at + 12), handler_functions);
      info.try_blocks.push_back(std::move(block));
    }
  }
  // Starts at the function's own address, so an empty or unreadable IP map yields that address.
  // Only IP map entries raise it; catch handlers and unwind actions do not.
  uint32_t highest = function_begin;
  if (ip_count != 0 && rdata.fits(ip_map, ip_count, kIpStateEntrySize)) {
    for (uint32_t k = 0; k < ip_count; ++k) {
      const uint32_t at = ip_map + k * kIpStateEntrySize;
      const CxxIpState& entry = info.ip_to_state.emplace_back(CxxIpState{rdata.u32(at), rdata.i32(at + 4)});
      if (entry.ip != 0) highest = std::max(highest, entry.ip);
    }
  }
  return ExceptionParseResult{std::move(info), highest, std::move(handler_functions)};
}

std::optional<ExceptionParseResult> parseSehScopeTable(uint32_t handler, uint32_t scope_table,
                                                       uint32_t count, const uint8_t* data,
                                                       uint32_t rdata_base, uint32_t rdata_size,
                                                       uint32_t function_begin,
                                                       std::vector<uint32_t> handler_functions) {
  const Rdata rdata(data, rdata_base, rdata_size);
  // The count word, then four words per record.
  if (!rdata.fits(scope_table, 1 + uint64_t{count} * (kScopeRecordSize / 4), 4)) return std::nullopt;
  SehInfo info{handler, scope_table, {}, 0, 0};
  uint32_t highest = function_begin;
  for (uint32_t k = 0; k < count; ++k) {
    // The 4 steps over the count word: for a table at 0x2000, record 0 is at 0x2004 and record 2
    // at 0x2024.
    const uint32_t at = scope_table + 4 + k * kScopeRecordSize;
    const uint32_t begin = rdata.u32(at);
    const uint32_t end = rdata.u32(at + 4);
    const uint32_t handler_address = rdata.u32(at + 8);
    const uint32_t jump_target = rdata.u32(at + 12);
    // A record with only its third word set has a handler and no filter. Otherwise the fourth word
    // is the handler and the third, possibly zero, is the filter.
    const SehScope scope = jump_target == 0 && handler_address != 0
                               ? SehScope{begin, end, handler_address, 0}
                               : SehScope{begin, end, jump_target, handler_address};
    highest = std::max({highest, scope.begin, scope.end, scope.handler, scope.filter});
    // A scope with a filter adds just the filter to the list; its handler still counts towards the
    // highest address.
    if (scope.filter == 0) AppendIfSet(handler_functions, scope.handler);
    AppendIfSet(handler_functions, scope.filter);
    info.scopes.push_back(scope);
  }
  // Added after the scopes' functions here, whereas the C++ reader puts it before those it finds.
  handler_functions.push_back(handler);
  return ExceptionParseResult{std::move(info), highest, std::move(handler_functions)};
}

}  // namespace zav::codegen
