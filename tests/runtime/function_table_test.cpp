#include <stdexcept>
#include <string>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "zav/ppc/context.h"
#include "zav/system/function_table.h"

namespace {

using ::testing::HasSubstr;

void first(PPCContext&, uint8_t*) {}
void second(PPCContext&, uint8_t*) {}

// What an indirect call to `address` does when it reaches the runtime: the
// message of the stop, or empty when a function ran.
std::string CallThroughRuntime(uint32_t address) {
  PPCContext ctx{};
  try {
    zav::runtime::ResolveIndirectFunction(address)(ctx, nullptr);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return {};
}

TEST(FunctionTable, IndirectCallsResolveThroughRegisteredMappings) {
  PPCFuncMapping mappings[] = {{0x82000000, first}, {0x82000010, second}, {0, nullptr}, {0x82000020, first}};
  zav::runtime::FunctionTable& table = zav::runtime::GlobalFunctionTable();
  table.AddMappings(mappings);
  EXPECT_EQ(zav::runtime::ResolveIndirectFunction(0x82000000), &first);
  EXPECT_EQ(zav::runtime::ResolveIndirectFunction(0x82000010), &second);
  EXPECT_EQ(table.Find(0x82000020), nullptr) << "rows after the terminator";
  EXPECT_EQ(table.Find(0x82000004), nullptr);
  // A module registering a function again replaces it; null removes it.
  table.SetFunction(0x82000000, second);
  EXPECT_EQ(zav::runtime::ResolveIndirectFunction(0x82000000), &second);
  table.SetFunction(0x82000000, nullptr);
  EXPECT_EQ(table.Find(0x82000000), nullptr);
}

TEST(FunctionTable, AnIndirectCallWhereNoFunctionIsStopsTheGuest) {
  PPCFuncMapping mappings[] = {{0x82000040, first}, {0, nullptr}};
  zav::runtime::GlobalFunctionTable().AddMappings(mappings);
  EXPECT_EQ(CallThroughRuntime(0x82000040), "");
  for (const uint32_t address : {0x00000000u, 0x82000044u, 0xFFFFFFFCu}) {
    EXPECT_THAT(CallThroughRuntime(address),
                HasSubstr(fmt::format("indirect call to 0x{:08X}, where no recompiled function is", address)));
  }
}

}  // namespace
