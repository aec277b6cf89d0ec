#include <gtest/gtest.h>

#include "zav/system/function_table.h"

namespace {

void first(PPCContext&, uint8_t*) {}
void second(PPCContext&, uint8_t*) {}

TEST(FunctionTable, IndirectCallsResolveThroughRegisteredMappings) {
  PPCFuncMapping mappings[] = {{0x82000000, first}, {0x82000010, second}, {0, nullptr}, {0x82000020, first}};
  zav::runtime::FunctionTable& table = zav::runtime::GlobalFunctionTable();
  table.AddMappings(mappings);
  EXPECT_EQ(zav::runtime::ResolveIndirectFunction(0x82000000), &first);
  EXPECT_EQ(zav::runtime::ResolveIndirectFunction(0x82000010), &second);
  EXPECT_EQ(zav::runtime::ResolveIndirectFunction(0x82000020), nullptr) << "rows after the terminator";
  EXPECT_EQ(zav::runtime::ResolveIndirectFunction(0x82000004), nullptr);
  // A module registering a function again replaces it; null removes it.
  table.SetFunction(0x82000000, second);
  EXPECT_EQ(zav::runtime::ResolveIndirectFunction(0x82000000), &second);
  table.SetFunction(0x82000000, nullptr);
  EXPECT_EQ(zav::runtime::ResolveIndirectFunction(0x82000000), nullptr);
}

}  // namespace
