/*
 * Runs ValidateConfig on records built in code and compares its errors and warnings with exact
 * lists, so wording, order and number all count. Each row starts from a record that gives no
 * findings, and its setup callback then changes what the row is about. A record is valid exactly
 * when there are no errors; warnings do not affect that.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/config/config_internal.h"

namespace zav::codegen {
namespace {

// A parent of 0 makes a standalone function, and any other value makes a chunk, which the overlap
// check treats differently.
FunctionConfig Sized(uint32_t size, uint32_t parent = 0) {
  FunctionConfig function;
  function.size = size;
  function.parent = parent;
  return function;
}

// Leaves size unset so that the extent has to come from the end address.
FunctionConfig Ending(uint32_t end) {
  FunctionConfig function;
  function.end = end;
  return function;
}

// Both paths are filled in because an empty one gives a warning, which would then turn up in every
// row.
CodegenConfig Complete() {
  CodegenConfig config;
  config.file_path = "default.xex";
  config.out_directory_path = "out";
  return config;
}

TEST(ConfigValidation, Findings) {
  struct Case {
    const char* name;
    std::function<void(CodegenConfig&)> setup;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"complete record", [](CodegenConfig&) {}, {}, {}},
      {"unaligned setjmp", [](CodegenConfig& c) { c.setjmp_address = 0x82000002; },
       {"setjmp address 0x82000002 is not 4-byte aligned"}, {}},
      {"unaligned longjmp before setjmp",
       [](CodegenConfig& c) {
         // Set in the opposite order to the expected messages: the order of the report does not
         // follow the order of assignment.
         c.setjmp_address = 0x82000001;
         c.longjmp_address = 0x82000003;
       },
       {"longjmp address 0x82000003 is not 4-byte aligned", "setjmp address 0x82000001 is not 4-byte aligned"},
       {}},
      {"unaligned zavcrt routine and function",
       [](CodegenConfig& c) {
         c.zavcrt["memcpy"] = 0x82100002;
         c.functions[0x82000001] = {};
       },
       {"zavcrt function 'memcpy' address 0x82100002 is not 4-byte aligned",
        "Function address 0x82000001 is not 4-byte aligned"},
       {}},
      {"overlap of standalone functions",
       [](CodegenConfig& c) {
         // The first function reaches 0x82000100 and so runs past the start of the second at
         // 0x82000080.
         c.functions[0x82000000] = Sized(0x100);
         c.functions[0x82000080] = Sized(0x20);
       },
       {"Overlapping boundaries: 0x82000000+0x100 overlaps 0x82000080+0x20"}, {}},
      {"a chunk inside a function is no overlap",
       [](CodegenConfig& c) {
         c.functions[0x82000000] = Sized(0x100);
         c.functions[0x82000080] = Sized(0x20, 0x82000000);
       },
       {}, {}},
      {"only neighbours are compared",
       [](CodegenConfig& c) {
         // The first function reaches 0x82000200 and so covers the third as well, but each
         // function is compared just with the next by address. The second ends at 0x82000020, well
         // before the third, so one error remains.
         c.functions[0x82000000] = Sized(0x200);
         c.functions[0x82000010] = Sized(0x10);
         c.functions[0x82000100] = {};
       },
       {"Overlapping boundaries: 0x82000000+0x200 overlaps 0x82000010+0x10"}, {}},
      {"end gives the size; an end below the address counts as size 0",
       [](CodegenConfig& c) {
         c.functions[0x82000000] = Ending(0x82000100);
         // The end lies 0x30 below the address. The size becomes 0 instead of a huge wrapped
         // number, so there is no overlap with the function at 0x82000044.
         c.functions[0x82000040] = Ending(0x82000010);
         c.functions[0x82000044] = {};
       },
       {"Overlapping boundaries: 0x82000000+0x100 overlaps 0x82000040+0x0"}, {}},
      {"incomplete heap group",
       [](CodegenConfig& c) {
         // Giving one heap routine calls for all four. The message counts those present and lists
         // the missing ones.
         c.zavcrt["RtlAllocateHeap"] = 0x82100000;
         c.zavcrt["RtlFreeHeap"] = 0x82100010;
       },
       {"[zavcrt] heap group is incomplete (2/4 specified), missing: RtlSizeHeap, RtlReAllocateHeap"}, {}},
      {"complete heap group",
       [](CodegenConfig& c) {
         for (const char* name : {"RtlAllocateHeap", "RtlFreeHeap", "RtlSizeHeap", "RtlReAllocateHeap"}) {
           // All four share one address without an error, since completeness depends on the names
           // alone.
           c.zavcrt[name] = 0x82100000;
         }
       },
       {}, {}},
      {"no heap routine", [](CodegenConfig& c) { c.zavcrt["memcpy"] = 0x82100000; }, {}, {}},
      {"empty paths only warn",
       [](CodegenConfig& c) {
         c.file_path.clear();
         c.out_directory_path.clear();
       },
       {}, {"file_path is empty", "out_directory_path is empty"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CodegenConfig config = Complete();
    c.setup(config);
    const ConfigValidation result = ValidateConfig(config);
    EXPECT_EQ(result.errors, c.errors);
    EXPECT_EQ(result.warnings, c.warnings);
    EXPECT_EQ(result.valid, c.errors.empty());
  }
}

}  // namespace
}  // namespace zav::codegen
