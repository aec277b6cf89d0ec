/*
 * Checks the two readers of exception descriptions, one for C++ FuncInfo structures and one for
 * SEH scope tables, against hand-built big-endian data. Rdata appends words and hands its bytes to
 * a reader as if they were mapped at kBase, so the tables can point at each other through At().
 * The tests cover the decoded fields, the order of the functions found, the highest address, and
 * what happens to bad counts and addresses.
 */
#include <gtest/gtest.h>

#include "codegen/config/codegen_flags.h"
#include "codegen/analysis/exception_readers.h"
#include "zav/byte_order.h"

namespace zav::codegen {
namespace {

constexpr uint32_t kBase = 0x82020000;
constexpr uint32_t kBegin = 0x82010100;  // the function the description belongs to
constexpr uint32_t kHandler = 0x82010010;  // its language handler
constexpr uint32_t kMagic = 0x19930522;

// An .rdata image built word by word; At(i) is the guest address of word i.
struct Rdata {
  std::vector<uint8_t> bytes;

  // Must agree with the order of the put() calls: a table that starts after seven words is at
  // At(7), or kBase + 0x1C.
  static uint32_t At(size_t word) { return kBase + static_cast<uint32_t>(4 * word); }
  Rdata& put(std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) {
      bytes.resize(bytes.size() + 4);
      // The pointer is taken after the resize, which may have moved the buffer.
      StoreBigEndian<uint32_t>(bytes.data() + bytes.size() - 4, w);
    }
    return *this;
  }
  size_t words() const { return bytes.size() / 4; }

  // An empty optional means the description was rejected as a whole. That differs from a result
  // whose maps are empty.
  std::optional<ExceptionParseResult> funcInfo(uint32_t address = kBase) const {
    return parseEhFuncInfo(kHandler, address, bytes.data(), kBase, static_cast<uint32_t>(bytes.size()), kBegin, {});
  }
  std::optional<ExceptionParseResult> scopes(uint32_t count, uint32_t address = kBase) const {
    return parseSehScopeTable(kHandler, address, count, bytes.data(), kBase, static_cast<uint32_t>(bytes.size()),
                              kBegin, {});
  }
};

// A FuncInfo at word 0 with one try block of `catches` handlers.
Rdata TryBlockWithCatches(uint32_t catches) {
  Rdata r;
  r.put({kMagic, 0, 0, 1, Rdata::At(7), 0, 0});       // words 0-6
  // The fourth word is the handler count and the fifth the address of the handler array, which
  // starts right after this block.
  r.put({0, 1, 2, catches, Rdata::At(12)});           // try block, words 7-11
  // At least 21 handlers are always written, so the array fits for every count tested and only the
  // count can decide whether it is read.
  for (uint32_t k = 0; k < std::max(catches, 21u); ++k) r.put({0, 0x82030000, 0, 0x82010400 + 4 * k});
  return r;
}

TEST(ParseEhFuncInfo, ReadsAllThreeMapsAndListsHandlers) {
  Rdata r;
  // After the magic come three pairs of count and address, for the unwind, try block and ip maps.
  r.put({kMagic, 2, Rdata::At(7), 1, Rdata::At(11), 3, Rdata::At(20)});  // 0-6
  // Two entries of target state and action. The second action is 0 and must not show up among the
  // handler functions.
  r.put({0xFFFFFFFF, 0x82010200, 0, 0});                                // unwind map, 7-10
  r.put({0, 0, 1, 1, Rdata::At(16)});                                   // try block, 11-15
  // The offset is signed: 0xFFFFFFF8 reads as -8.
  r.put({0x40, 0x82030000, 0xFFFFFFF8, 0x82010300});                    // handler, 16-19
  // Three pairs of address and state, the last state being -1.
  r.put({kBegin + 8, 0, 0, 1, kBegin + 0x200, 0xFFFFFFFF});             // ip map, 20-25
  const auto result = r.funcInfo();
  ASSERT_TRUE(result);
  const auto& info = std::get<CxxEhInfo>(result->description);
  EXPECT_EQ(info.handler, kHandler);
  EXPECT_EQ(info.func_info, kBase);
  EXPECT_EQ(info.max_state, 2u);
  ASSERT_EQ(info.unwind_map.size(), 2u);
  EXPECT_EQ(info.unwind_map[0].to_state, -1);
  ASSERT_EQ(info.try_blocks.size(), 1u);
  ASSERT_EQ(info.try_blocks[0].handlers.size(), 1u);
  EXPECT_EQ(info.try_blocks[0].handlers[0].catch_object_offset, -8);
  EXPECT_EQ(info.try_blocks[0].catch_high, 1);
  ASSERT_EQ(info.ip_to_state.size(), 3u);
  EXPECT_EQ(info.ip_to_state[2].state, -1);
  // ip 0 neither lowers nor raises the highest address.
  EXPECT_EQ(result->highest_address, kBegin + 0x200);
  // The language handler comes first, then the unwind actions, then the catch handlers.
  EXPECT_EQ(result->handler_functions, (std::vector<uint32_t>{kHandler, 0x82010200, 0x82010300}));
}

TEST(ParseEhFuncInfo, RejectsWrongMagicAndCountsAboveTheLimits) {
  Rdata wrong_magic;
  wrong_magic.put({kMagic + 1, 0, 0, 0, 0, 0, 0});
  EXPECT_FALSE(wrong_magic.funcInfo());

  const uint32_t limit = flag_max_eh_states();
  // The limit itself is still accepted. The unwind map's address is 0 in both rounds, so only the
  // count differs.
  for (uint32_t states : {limit, limit + 1}) {
    Rdata r;
    r.put({kMagic, states, 0, 0, 0, 0, 0});
    EXPECT_EQ(r.funcInfo().has_value(), states == limit) << states;
  }
  for (uint32_t word : {3u, 5u}) {  // try blocks, ip map entries
    Rdata r;
    r.put({kMagic, 0, 0, 0, 0, 0, 0});
    // Overwrites one count in place; word 3, for example, starts at byte 12.
    StoreBigEndian<uint32_t>(r.bytes.data() + 4 * word, 100000);
    EXPECT_FALSE(r.funcInfo()) << word;
  }
}

TEST(ParseEhFuncInfo, CatchCountsOutsideOneToTwentyKeepTheTryBlockEmpty) {
  for (const auto& [catches, read] : {std::pair{0u, 0u}, {1u, 1u}, {20u, 20u}, {21u, 0u}}) {
    const auto result = TryBlockWithCatches(catches).funcInfo();
    ASSERT_TRUE(result) << catches;
    const auto& info = std::get<CxxEhInfo>(result->description);
    ASSERT_EQ(info.try_blocks.size(), 1u);
    EXPECT_EQ(info.try_blocks[0].handlers.size(), read) << catches;
    // The language handler is always listed, which is the extra 1: 20 catches give 21 functions,
    // but 21 catches give just one.
    EXPECT_EQ(result->handler_functions.size(), 1 + read) << catches;
  }
}

TEST(ParseEhFuncInfo, TablesOutsideRdataAreLeftEmpty) {
  Rdata r;
  // The unwind map runs past the end; the ip map lies below the base.
  r.put({kMagic, 4, Rdata::At(7), 0, 0, 1, kBase - 8});
  // Words 7 to 10 are 16 bytes, room for two unwind entries where the FuncInfo claims four. The
  // map is dropped whole, not cut to what fits.
  r.put({0, 0, 0, 0});
  const auto result = r.funcInfo();
  ASSERT_TRUE(result);
  const auto& info = std::get<CxxEhInfo>(result->description);
  EXPECT_TRUE(info.unwind_map.empty());
  EXPECT_TRUE(info.ip_to_state.empty());
  // With no usable ip entry, the highest address stays at the function's own start.
  EXPECT_EQ(result->highest_address, kBegin);
  // The 28 FuncInfo bytes themselves must fit.
  EXPECT_FALSE(r.funcInfo(Rdata::At(r.words() - 6)));
}

TEST(ParseSehScopeTable, ConvertsRecordsAndQueuesHandlersInOrder) {
  Rdata r;
  // The count word comes first, followed by records of four words each.
  r.put({2});
  r.put({kBegin + 0x10, kBegin + 0x20, 0x82010500, 0});             // __finally
  r.put({kBegin + 0x10, kBegin + 0x30, 0x82010600, kBegin + 0x40});  // __except: filter, jump target
  const auto result = r.scopes(2);
  ASSERT_TRUE(result);
  const auto& info = std::get<SehInfo>(result->description);
  EXPECT_EQ(info.handler, kHandler);
  EXPECT_EQ(info.scope_table, kBase);
  ASSERT_EQ(info.scopes.size(), 2u);
  EXPECT_EQ(info.scopes[0].handler, 0x82010500u);
  EXPECT_EQ(info.scopes[0].filter, 0u);
  // The fourth word decides how the third is read. Zero makes the third the handler, with no
  // filter; otherwise the third is the filter and the fourth becomes the handler.
  EXPECT_EQ(info.scopes[1].handler, kBegin + 0x40);
  EXPECT_EQ(info.scopes[1].filter, 0x82010600u);
  // Here the language handler comes last, unlike in the FuncInfo reader. The jump target at kBegin
  // + 0x40 is not listed as a function.
  EXPECT_EQ(result->handler_functions, (std::vector<uint32_t>{0x82010500, 0x82010600, kHandler}));
  EXPECT_EQ(result->highest_address, 0x82010600u);
}

TEST(ParseSehScopeTable, TableMustFitInRdata) {
  Rdata r;
  // Five words are 20 bytes, exactly a count and one 16-byte record; two records would need 36.
  r.put({2, 1, 2, 3, 4});
  EXPECT_FALSE(r.scopes(2));
  EXPECT_TRUE(r.scopes(1));
  // At the top of the address space the sum is not allowed to wrap.
  Rdata high;
  high.bytes.resize(0x100);
  // 0x10000000 records of 16 bytes come to 2^32, which is 0 in 32 bits, so a wrapped size would
  // seem to fit.
  EXPECT_FALSE(parseSehScopeTable(kHandler, 0xFFFFFFF0, 0x10000000, high.bytes.data(), 0xFFFFFF00, 0x100, kBegin, {}));
  // Only 8 bytes are left at this address, and adding the 28 of a FuncInfo would wrap to 0x14.
  EXPECT_FALSE(parseEhFuncInfo(kHandler, 0xFFFFFFF8, high.bytes.data(), 0xFFFFFF00, 0x100, kBegin, {}));
}

}  // namespace
}  // namespace zav::codegen
