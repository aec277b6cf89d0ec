// The ".s" test specs and the names and tags of the generated tests.
#include "corvane/commands/test_spec_reader.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane/commands/test_recompiler.h"

namespace corvane::cli {
namespace {

// Feeds spec text to the reader from memory, together with a fixed table of labels.
class SpecReader : public ::testing::Test {
 protected:
  std::vector<TestSpec> Parse(const std::string& text) {
    std::istringstream in(text);
    return ReadTestSpecs(in, labels_);
  }

  // Maps a label in the source to the symbol of its generated function. A label that is not listed
  // here opens no test, which the "not_a_test" case below relies on.
  std::unordered_map<std::string, std::string> labels_ = {
      {"test_a", "t_82010000"}, {"test_b", "t_82010010"}, {"test_c", "t_82010020"}};
};

TEST_F(SpecReader, ReadsInputBodyAndOutputBlocks) {
  const auto tests = Parse(
      "\t.text\n"
      "test_a:\n"
      "\t#_ REGISTER_IN r3 1\n"
      "\t#_ REGISTER_IN r4 2\n"
      "\t#_ MEMORY_IN 10000 DE AD be ef\n"
      "\tadd r3, r3, r4\n"
      "\tblr\n"
      "\t#_ REGISTER_OUT r3 3\n"
      "\t#_ MEMORY_OUT 10000 0102 03\n"
      "test_b:\n"  // directly after the output block
      "\t#_ REGISTER_IN f1 1.5\n"
      "\tblr\n"
      "\t#_ REGISTER_OUT f1 1.5\n");
  ASSERT_EQ(tests.size(), 2u);
  const TestSpec& a = tests[0];
  EXPECT_EQ(a.name, "test_a");
  // The symbol is looked up in labels_; the spec text holds only the label.
  EXPECT_EQ(a.symbol, "t_82010000");
  EXPECT_EQ(RegisterSpecsToJson(a.registers_in).dump(),
            R"([{"reg":"r3","type":"gpr","value":"1"},{"reg":"r4","type":"gpr","value":"2"}])");
  // Bytes may be written in either case and come out in upper case, each with its offset from the
  // block's address.
  EXPECT_EQ(MemorySpecsToJson(a.memory_in).dump(),
            R"([{"address":"10000","bytes":[{"offset":"0","value":"DE"},{"offset":"1","value":"AD"},)"
            R"({"offset":"2","value":"BE"},{"offset":"3","value":"EF"}]}])");
  EXPECT_EQ(RegisterSpecsToJson(a.registers_out).dump(), R"([{"reg":"r3","type":"gpr","value":"3"}])");
  // Spaces between bytes are optional: "0102 03" is read as pairs of digits and gives 1, 2 and 3.
  EXPECT_EQ(a.memory_out.at(0).bytes, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(tests[1].name, "test_b");
  EXPECT_EQ(RegisterSpecsToJson(tests[1].registers_in).dump(),
            R"([{"reg":"f1","type":"float","value":"1.5"}])");
}

TEST_F(SpecReader, RegisterAndMemoryLines) {
  struct Case {
    std::string line;
    std::string json;
  };
  // The type follows from the register's name, and the value stays the text that was written, so
  // "0x10" is not turned into 16. The last four lines yield nothing: a missing value, a vector
  // without brackets, a comment without the "#_" mark, and an output line while inputs are being
  // asked for.
  const std::vector<Case> cases = {
      {"#_ REGISTER_IN r3 0x10", R"([{"reg":"r3","type":"gpr","value":"0x10"}])"},
      {"#_REGISTER_IN r3 7", R"([{"reg":"r3","type":"gpr","value":"7"}])"},
      {"#_ REGISTER_IN cr 0x20000000", R"([{"reg":"cr","type":"cr","value":"0x20000000"}])"},
      {"#_ REGISTER_IN cr 2.0", R"([{"reg":"cr","type":"cr","value":"2.0"}])"},
      {"#_ REGISTER_IN v3 [3F800000, 00000000, 00000000, 40000000]",
       R"([{"reg":"v3","type":"vector","values":["3F800000","00000000","00000000","40000000"]}])"},
      {"#_ REGISTER_IN r3", "[]"},
      {"#_ REGISTER_IN v3 3F800000", "[]"},
      {"# REGISTER_IN r3 1", "[]"},
      {"#_ REGISTER_OUT r3 1", "[]"},
  };
  for (const Case& c : cases) {
    std::vector<RegisterSpec> registers;
    std::vector<MemorySpec> memory;
    ParseSpecLine(c.line, "REGISTER_IN", "MEMORY_IN", registers, memory);
    EXPECT_EQ(RegisterSpecsToJson(registers).dump(), c.json) << c.line;
    EXPECT_TRUE(memory.empty()) << c.line;
  }
  std::vector<RegisterSpec> registers;
  std::vector<MemorySpec> memory;
  ParseSpecLine("#_ REGISTER_IN v3 [3F800000, 00000000, 00000000, 40000000]", "REGISTER_IN",
                "MEMORY_IN", registers, memory);
  // The four words are stored in reverse, so the first one written sits at index 3. The JSON form
  // turns them round again and shows the written order.
  EXPECT_EQ(registers.at(0).values[3], "3F800000");
  EXPECT_EQ(registers.at(0).values[0], "40000000");

  ParseSpecLine("#_ MEMORY_IN 20 00112233445566778899AABBCCDDEEFF x", "REGISTER_IN", "MEMORY_IN",
                registers, memory);
  const std::string json = MemorySpecsToJson(memory).dump();
  // Offsets are hexadecimal, so the sixteenth byte has offset F.
  EXPECT_NE(json.find(R"({"offset":"F","value":"FF"})"), std::string::npos) << json;
  EXPECT_EQ(memory.at(0).bytes.size(), 16u);  // a lone character at the end is no byte
  // Parsed blocks are appended, so the earlier one must go before at(0) can mean the next line's
  // block.
  memory.clear();
  ParseSpecLine("#_ MEMORY_IN 20 zz 1z", "REGISTER_IN", "MEMORY_IN", registers, memory);
  // A pair counts only up to its first character that is no hex digit: "zz" gives 0 and "1z" gives
  // 1.
  EXPECT_EQ(memory.at(0).bytes, (std::vector<uint8_t>{0, 1}));
}

TEST_F(SpecReader, BlocksCommentsAndLabelsThatOpenNoTest) {
  // Covers a label inside a block comment, a comment after a label, carriage returns at line ends,
  // and a label missing from the table. The value 9 under that unknown label must not be added to
  // test_c, the test before it.
  const auto tests = Parse(
      "/* test_a:\n"
      "   #_ REGISTER_IN r3 1 */\n"
      "test_c: /* a comment closed on the line */\r\n"
      "\t#_ REGISTER_IN r3 1\r\n"
      "\taddi r3, r3, 1\r\n"
      "\t#_ REGISTER_OUT r3 2\r\n"
      "not_a_test:\n"
      "\t#_ REGISTER_IN r3 9\n"
      "\tblr\n"
      "test_b:\n"
      "\n"  // an empty line ends the input block at once
      "\t#_ REGISTER_IN r3 1\n"
      "\t#_ REGISTER_OUT r3 1\n");
  ASSERT_EQ(tests.size(), 2u);
  EXPECT_EQ(tests[0].name, "test_c");
  EXPECT_EQ(tests[0].registers_in.size(), 1u);
  EXPECT_EQ(tests[0].registers_out.at(0).value, "2");
  EXPECT_EQ(tests[1].name, "test_b");
  // The input line after the empty line is dropped, while the output line below it still counts.
  EXPECT_TRUE(tests[1].registers_in.empty());
  EXPECT_EQ(tests[1].registers_out.size(), 1u);

  EXPECT_TRUE(Parse("test_a:\n\tblr\n").empty());  // no spec lines: no test
}

TEST(TestNames, NamesAndCategories) {
  // The stem loses its "instr_" prefix or "_loop" ending, and the label does not repeat what is
  // left. So "test_addi_1" in "instr_addi" becomes "addi.test_1", and "seq_basic" in "seq_loop"
  // becomes "seq.test_basic".
  const std::vector<std::tuple<std::string, std::string, std::string>> names = {
      {"instr_addi", "test_addi_1", "addi.test_1"},
      {"instr_addi", "test_addi", "addi.test"},
      {"instr_addi", "other", "addi.other"},
      {"seq_loop", "seq_basic", "seq.test_basic"},
      {"seq_loop", "test_x", "seq.test_x"},
      {"misc", "test_x", "misc.test_x"},
  };
  for (const auto& [stem, label, name] : names) EXPECT_EQ(TestCaseName(stem, label), name) << stem;

  // Arithmetic and logical names win over the leading "v" of a vector instruction: "vaddfp" is
  // arithmetic and "vor" logical, while "vspltw" is left as vector. The "instr_" prefix matters
  // for loads and stores: "lwz" is memory, but "instr_lwz" is expected as misc.
  const std::vector<std::pair<std::string, std::string>> categories = {
      {"lwz", "memory"},        {"lvx", "memory"},         {"stfs", "memory"},
      {"fmr", "floating_point"}, {"instr_fmr", "floating_point"}, {"vaddfp", "arithmetic"},
      {"instr_addi", "arithmetic"}, {"vor", "logical"},   {"instr_xori", "logical"},
      {"rlwinm", "logical"},    {"vspltw", "vector"},      {"instr_lwz", "misc"},
      {"instr_stw", "misc"},    {"cmpw", "comparison"},    {"", "misc"},
  };
  for (const auto& [stem, category] : categories) EXPECT_EQ(TestCategory(stem), category) << stem;
}

}  // namespace
}  // namespace corvane::cli
