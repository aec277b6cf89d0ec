#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

// The test specs of a ".s" file: each test is a label followed by
// "#_" comment lines that give the registers and memory before the test
// runs (REGISTER_IN, MEMORY_IN), the instructions, and the state expected
// after it (REGISTER_OUT, MEMORY_OUT).
namespace corvane::cli {

struct RegisterSpec {
  std::string reg;    // r3, f1, v5, cr, as written
  std::string value;  // a C++ literal, as written; empty for a vector
  bool is_vector = false;
  bool is_float = false;
  // The four words of a vector as bare hex digits by host lane: element 3
  // holds the first word written.
  std::array<std::string, 4> values;
};

struct MemorySpec {
  std::string address;  // bare hex digits, as written
  std::vector<uint8_t> bytes;
};

struct TestSpec {
  std::string name;    // the label
  std::string symbol;  // the generated function that implements it
  std::vector<RegisterSpec> registers_in;
  std::vector<RegisterSpec> registers_out;
  std::vector<MemorySpec> memory_in;
  std::vector<MemorySpec> memory_out;
};

// The tests of one ".s" file's text in file order, for the labels that the
// map names.
std::vector<TestSpec> ReadTestSpecs(std::istream& in,
                                    const std::unordered_map<std::string, std::string>& labels);

// Appends the spec that one "#_" line gives, if any: a register line when
// the line holds `register_keyword`, else a memory line when it holds
// `memory_keyword`. Lines with a field missing give nothing.
void ParseSpecLine(const std::string& line, std::string_view register_keyword,
                   std::string_view memory_keyword, std::vector<RegisterSpec>& registers,
                   std::vector<MemorySpec>& memory);

// The forms the test-case template reads: {"reg", "type", "value"} or, for
// a vector, {"reg", "type", "values"} with the words in written order.
nlohmann::json RegisterSpecsToJson(const std::vector<RegisterSpec>& registers);
// {"address", "bytes": [{"offset": hex, "value": two hex digits}]}.
nlohmann::json MemorySpecsToJson(const std::vector<MemorySpec>& memory);

}  // namespace corvane::cli
