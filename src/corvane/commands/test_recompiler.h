#pragma once

#include <string>
#include <string_view>

// How `recompile-tests` names and tags the test cases of a test image.
namespace corvane::cli {

// "addi.test_1" for the label test_addi_1 of the stem instr_addi,
// "seq.test_basic" for seq_basic of seq_loop, else "<stem>.<label>".
std::string TestCaseName(std::string_view stem, std::string_view label);

// The tag of the stem's tests: "arithmetic", "comparison", "logical",
// "floating_point", "vector", "memory" or "misc".
std::string TestCategory(std::string_view stem);

}  // namespace corvane::cli
