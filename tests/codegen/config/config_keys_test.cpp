/*
 * Checks how parsed TOML is laid over a configuration record: which value forms a key accepts,
 * when a new value replaces an old one, and which table entries are kept. The tests apply a
 * literal text to a default record, or to the record that an earlier call returned, and then
 * inspect the result. A refused value shows up as an unchanged field, a dropped entry or an error
 * line. Where messages matter, a LogCapture has to exist before the text is applied, since it
 * collects lines only from its construction on.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "codegen/config/config_internal.h"
#include "codegen/config/config_test_support.h"

namespace zav::codegen {
namespace {

using testing_support::LogCapture;

// Works on its own copy of the record and returns it, so a test can layer several texts by moving
// the last result back in. The source is the name that the log messages give for the text.
CodegenConfig Apply(const std::string& toml_text, CodegenConfig config = {}, std::string_view source = "a.toml") {
  ApplyToml(toml::parse(toml_text), config, source);
  return config;
}

TEST(CodegenConfig, DefaultRecord) {
  const CodegenConfig c;
  EXPECT_EQ(c.project_name, "zav");
  EXPECT_EQ(c.max_jump_extension, 0x10000u);
  EXPECT_EQ(c.data_region_threshold, 0x10u);
  EXPECT_FALSE(c.skip_lr || c.ctr_as_local || c.xer_as_local || c.reserved_as_local || c.skip_msr ||
               c.cr_as_local || c.non_argument_as_local || c.non_volatile_as_local ||
               c.generate_exception_handlers);
  EXPECT_EQ(c.longjmp_address, 0u);
  EXPECT_EQ(c.setjmp_address, 0u);
  // Unset is a third state next to true and false: an explicit is_dll = false is stored as false,
  // while a value of the wrong type leaves the field unset.
  EXPECT_FALSE(c.is_dll.has_value());
  EXPECT_TRUE(c.functions.empty() && c.switch_tables.empty() && c.midasm_hook.empty() && c.zavcrt.empty() &&
              c.invalid_instructions.empty() && c.indirect_calls.empty() && c.exception_handler_funcs.empty() &&
              c.loaded_files.empty());
}

// Each key accepts only its own value forms; anything else counts as absent.
TEST(ConfigKeys, ValueFormsAreTestedByType) {
  struct Case {
    const char* toml;
    // Judges the record made from the defaults, so a value that counts as absent is recognised by
    // the field still holding its default.
    std::function<bool(const CodegenConfig&)> holds;
  };
  // Address keys and analysis limits treat large and negative numbers differently. An address
  // keeps the low 32 bits, so -4 becomes 0xFFFFFFFC and 0x182000000 becomes 0x82000000. A limit
  // has to fit in 32 bits unsigned: 4294967295 is taken, but -4 and 4294967296 leave the default
  // 0x10. Both accept a float only when it is a whole number, so 131072.0 works and 0.5 does not.
  const Case cases[] = {
      {"skip_lr = 1", [](const CodegenConfig& c) { return !c.skip_lr; }},
      {"skip_lr = true", [](const CodegenConfig& c) { return c.skip_lr; }},
      {"skip_msr = 'yes'", [](const CodegenConfig& c) { return !c.skip_msr; }},
      {"is_dll = false", [](const CodegenConfig& c) { return c.is_dll == false; }},
      {"is_dll = 1", [](const CodegenConfig& c) { return !c.is_dll.has_value(); }},
      {"file_path = 5", [](const CodegenConfig& c) { return c.file_path.empty(); }},
      {"setjmp_address = -4", [](const CodegenConfig& c) { return c.setjmp_address == 0xFFFFFFFCu; }},
      {"setjmp_address = -4.0", [](const CodegenConfig& c) { return c.setjmp_address == 0xFFFFFFFCu; }},
      {"setjmp_address = 0x182000000", [](const CodegenConfig& c) { return c.setjmp_address == 0x82000000u; }},
      {"setjmp_address = 1.5", [](const CodegenConfig& c) { return c.setjmp_address == 0; }},
      {"setjmp_address = true", [](const CodegenConfig& c) { return c.setjmp_address == 1; }},
      {"setjmp_address = 1e300", [](const CodegenConfig& c) { return c.setjmp_address == 0; }},
      {"setjmp_address = '0x82000000'", [](const CodegenConfig& c) { return c.setjmp_address == 0; }},
      {"[analysis]\ndata_region_threshold = -4", [](const CodegenConfig& c) { return c.data_region_threshold == 0x10; }},
      {"[analysis]\ndata_region_threshold = 4294967296",
       [](const CodegenConfig& c) { return c.data_region_threshold == 0x10; }},
      {"[analysis]\ndata_region_threshold = 4294967295",
       [](const CodegenConfig& c) { return c.data_region_threshold == 0xFFFFFFFFu; }},
      {"[analysis]\nmax_jump_extension = 131072.0",
       [](const CodegenConfig& c) { return c.max_jump_extension == 0x20000; }},
      {"[analysis]\nmax_jump_extension = 0.5", [](const CodegenConfig& c) { return c.max_jump_extension == 0x10000; }},
      {"analysis = 3", [](const CodegenConfig& c) { return c.max_jump_extension == 0x10000; }},
      {"[analysis]\nexception_handler_funcs = [0x82000010, 'x', -4, 2.5]",
       [](const CodegenConfig& c) {
         // Unsuitable items are skipped one by one without spoiling the list: 'x' and 2.5
         // disappear, and -4 wraps to 0xFFFFFFFC as it does for a single address.
         return c.exception_handler_funcs == std::vector<uint32_t>{0x82000010, 0xFFFFFFFC};
       }},
      {"indirect_calls = [0x82001000, 'x', 1.5]",
       [](const CodegenConfig& c) { return c.indirect_calls == std::unordered_set<uint32_t>{0x82001000}; }},
      {"indirect_calls = 0x82001000", [](const CodegenConfig& c) { return c.indirect_calls.empty(); }},
      {"[functions]\n0x82000000 = { share_registers = 1 }",
       [](const CodegenConfig& c) { return c.functions.at(0x82000000).share_registers; }},
      {"[functions]\n0x82000000 = { share_registers = 'yes', size = -1 }",
       [](const CodegenConfig& c) {
         // A size of -1 does not wrap as an address would; it reads as 0, the same as no size. The
         // switch here accepts the number 1, as the row above shows, but not text.
         const FunctionConfig& f = c.functions.at(0x82000000);
         return !f.share_registers && f.size == 0;
       }},
      {"[zavcrt]\nmalloc = 0x82100000\nfree = 'x'",
       [](const CodegenConfig& c) { return c.zavcrt.size() == 1 && c.zavcrt.at("malloc") == 0x82100000; }},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.holds(Apply(c.toml))) << c.toml;
}

TEST(ConfigKeys, ReplacementRulesAndTheirDebugLines) {
  LogCapture log;
  CodegenConfig c = Apply(
      "file_path = 'a.xex'\nskip_lr = true\nsetjmp_address = 0x82000000\n[analysis]\nmax_jump_extension = 0x20000");
  // Numbers appear in decimal in these lines: 0x10000 is 65536 and 0x20000 is 131072.
  EXPECT_TRUE(log.contains("debug|[config]   analysis.max_jump_extension: 65536 -> 131072 (overridden)"));
  log.clear();
  // The record of the first call is carried over. Empty text and a zero address cannot clear a
  // value that is already set, so setjmp_address stays 0x82000000.
  c = Apply("file_path = 'a.xex'\ntemplate_dir = ''\nsetjmp_address = 0\n", std::move(c));
  EXPECT_EQ(c.file_path, "a.xex");
  EXPECT_EQ(c.setjmp_address, 0x82000000u);
  EXPECT_TRUE(c.skip_lr) << "an absent switch changes nothing";
  EXPECT_EQ(log.text(), "") << "equal, empty and zero values are silent";
  // Unlike empty text or zero, a switch that is present and false does replace true. Comparing the
  // whole log also fixes the order of the lines.
  c = Apply("file_path = 'b.xex'\nskip_lr = false\nsetjmp_address = 0x82000010\n", std::move(c));
  EXPECT_EQ(c.file_path, "b.xex");
  EXPECT_FALSE(c.skip_lr);
  EXPECT_EQ(c.setjmp_address, 0x82000010u);
  EXPECT_EQ(log.text(),
            "debug|[config]   file_path: \"a.xex\" -> \"b.xex\" (overridden)\n"
            "debug|[config]   skip_lr: true -> false (overridden)\n"
            "debug|[config]   setjmp_address: 2181038080 -> 2181038096 (overridden)\n");
}

TEST(ConfigKeys, FunctionAddressKeys) {
  struct Case {
    std::string key;
    // Optional, because 0 is a valid result: "  0x10" yields address 0, whereas "zz" yields no
    // address at all.
    std::optional<uint32_t> address;
  };
  // Digits are read as hexadecimal with or without the prefix, and reading ends at the first other
  // character. At least one digit is needed, so "0x8200zz" gives 0x8200 but "0x" gives nothing.
  // The last two literals are split because a hexadecimal escape would otherwise swallow the
  // digits that follow it.
  const Case cases[] = {
      {"82000000", 0x82000000},
      {"0x82000000", 0x82000000},
      {"0X82000000", 0x82000000},
      {"0x8200zz", 0x8200},
      {"  0x10", 0},  // white space comes after the prefix: the digits end at the x
      {"0x  10", 0x10},
      {"0x00000000082000000", 0x82000000},  // leading zeros do not count against the width
      {"ffffffff", 0xFFFFFFFF},
      {"zz", std::nullopt},
      {"0x", std::nullopt},
      {"x", std::nullopt},
      {"0x100000000", std::nullopt},
      {"0x10000000082000000", std::nullopt},  // 17 digits must not wrap to 0x82000000
      {"\xC3\xA9" "82000000", std::nullopt},  // bytes above 127 are neither digits nor spaces
      {"\xA0" "10", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseFunctionAddressKey(c.key), c.address) << c.key;

  // The same key rules are now seen through a whole [functions] table. A bad key or a value that
  // is not a table costs just that entry, and the log line at the end counts the one entry kept,
  // not the five read.
  LogCapture log;
  const CodegenConfig config = Apply(
      "[functions]\nzz = {}\n0x100000000 = {}\n0x10000000082000000 = {}\n0x82000000 = 5\n0x8200zz = { name = 'f' }");
  EXPECT_TRUE(log.contains("error|Invalid function address key: zz"));
  EXPECT_TRUE(log.contains("error|Invalid function address key: 0x100000000"));
  EXPECT_TRUE(log.contains("error|Invalid function address key: 0x10000000082000000"));
  EXPECT_TRUE(log.contains("error|Invalid [functions] entry at 0x82000000: expected table"));
  ASSERT_EQ(config.functions.size(), 1u);
  EXPECT_EQ(config.functions.at(0x8200).name, "f");
  EXPECT_TRUE(log.contains("debug|[config]   [functions] added/updated 1 entries from a.toml"));
}

TEST(ConfigKeys, FunctionEntriesWithBadBoundsAreDropped) {
  LogCapture log;
  // The first entry is dropped although its two bounds agree, since 0x82000000 + 0x40 is
  // 0x82000040. In the second, the end equals the address, which would make an empty function. The
  // third is the one that stays.
  CodegenConfig config = Apply(
      "[functions]\n"
      "0x82000000 = { size = 0x40, end = 0x82000040 }\n"
      "0x82000100 = { end = 0x82000100 }\n"
      "0x82000200 = { end = 0x82000240, name = 'f', parent = 0x82000000 }\n");
  EXPECT_TRUE(log.contains("error|Function 0x82000000: cannot specify both 'size' and 'end'"));
  EXPECT_TRUE(log.contains("error|Function 0x82000100: 'end' (0x82000100) must be greater than address"));
  ASSERT_EQ(config.functions.size(), 1u);
  // Refers into the map that is moved away further down, so the checks after the second Apply look
  // the entry up again.
  const FunctionConfig& f = config.functions.at(0x82000200);
  EXPECT_EQ(f.end, 0x82000240u);
  EXPECT_EQ(f.parent, 0x82000000u);
  // The size comes from the end here: 0x82000240 - 0x82000200 = 0x40. The address has to be passed
  // in, because it is the map key.
  EXPECT_EQ(f.sizeAt(0x82000200), 0x40u);
  log.clear();
  config = Apply("[functions]\n0x82000200 = { size = 8 }\n", std::move(config), "b.toml");
  EXPECT_TRUE(log.contains("debug|[config]   [functions] 0x82000200 overridden from b.toml"));
  EXPECT_EQ(config.functions.at(0x82000200).parent, 0u) << "an override replaces the entry whole";
}

TEST(ConfigKeys, SwitchTables) {
  LogCapture log;
  // The first two entries share an address, and the later one wins. The other four are each
  // refused for one reason: labels without a usable number, no address, no register, and labels
  // that are not an array.
  const CodegenConfig config = Apply(
      "[[switch_tables]]\naddress = 0x82000100\nregister = 11\nlabels = [0x82000200]\n"
      "[[switch_tables]]\naddress = 0x82000100\nregister = 0x103\nlabels = [0x82000300, 'x', 0x82000310]\n"
      "[[switch_tables]]\naddress = 0x82000400\nregister = 3\nlabels = ['only text']\n"
      "[[switch_tables]]\nregister = 3\nlabels = [1]\n"
      "[[switch_tables]]\naddress = 0x82000500\nlabels = [1]\n"
      "[[switch_tables]]\naddress = 0x82000500\nregister = 3\nlabels = 1\n");
  ASSERT_EQ(config.switch_tables.size(), 1u);
  const JumpTable& table = config.switch_tables.at(0x82000100);
  // The address key is the map key and also fills bctr_address, while a table given by hand leaves
  // table_address at 0.
  EXPECT_EQ(table.bctr_address, 0x82000100u);
  EXPECT_EQ(table.table_address, 0u);
  // The register was written as 0x103 and comes out as its low eight bits, 3.
  EXPECT_EQ(table.index_register, 3);
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(table.targets, (std::vector<uint32_t>{0x82000300, 0x82000310}));
  EXPECT_TRUE(log.contains("debug|[config]   [[switch_tables]] 0x82000100 overridden from a.toml"));
  EXPECT_TRUE(log.contains("debug|Loaded manual switch table at 0x82000100 with 2 labels"));
  EXPECT_TRUE(log.contains("error|Empty 'labels' array in [[switch_tables]] at 0x82000400"));
  EXPECT_TRUE(log.contains("error|Missing 'address' in [[switch_tables]] entry"));
  EXPECT_TRUE(log.contains("error|Missing 'register' in [[switch_tables]] entry"));
  EXPECT_TRUE(log.contains("error|Missing 'labels' in [[switch_tables]] entry"));
  log.clear();
  // The returned record is ignored, since this call is made for its log line alone.
  Apply("switch_tables = [1]");
  EXPECT_EQ(log.text(), "error|Invalid [[switch_tables]] entry: expected table\n");
}

TEST(ConfigKeys, InvalidInstructions) {
  LogCapture log;
  // A repeated address takes the later size, so 8 gives way to 16. A size of -1 is treated like a
  // missing one, which is why the same error is expected twice, once for each of the last two
  // entries.
  const CodegenConfig config = Apply(
      "[[invalid_instructions]]\ndata = 0x82000000\nsize = 8\n"
      "[[invalid_instructions]]\ndata = 0x82000000\nsize = 16\n"
      "[[invalid_instructions]]\nsize = 16\n"
      "[[invalid_instructions]]\ndata = 0x82000100\nsize = -1\n"
      "[[invalid_instructions]]\ndata = 0x82000100\n");
  EXPECT_EQ(config.invalid_instructions, (std::unordered_map<uint32_t, uint32_t>{{0x82000000, 16}}));
  EXPECT_EQ(log.text(),
            "debug|[config]   [[invalid_instructions]] 0x82000000 overridden from a.toml\n"
            "error|Missing 'data' in [[invalid_instructions]] entry\n"
            "error|Missing 'size' in [[invalid_instructions]] entry\n"
            "error|Missing 'size' in [[invalid_instructions]] entry\n");
}

TEST(ConfigKeys, MidAsmHooks) {
  LogCapture log;
  const CodegenConfig config = Apply(
      "[[midasm_hook]]\naddress = 0x82000010\nname = 'mixed'\nreturn = true\njump_address_on_true = 0x82000020\n"
      "[[midasm_hook]]\naddress = 0x82000030\nname = 'both'\nreturn_on_false = 1\njump_address_on_false = 0x82000040\n"
      "[[midasm_hook]]\naddress = 0x82000050\nname = 'full'\nregisters = ['r3', 4, 'cr6']\nafter_instruction = true\n"
      "jump_address = 0x100000000\n"
      "[[midasm_hook]]\naddress = 0x82000060\n"
      "[[midasm_hook]]\nname = 'nowhere'\n");
  // The first two errors name the hook they concern; the other two come from entries that lack a
  // name or an address, and those are not stored.
  EXPECT_EQ(log.text(),
            "error|mixed: can't mix direct and conditional return/jump\n"
            "error|both: can't return and jump at the same time\n"
            "error|Missing 'name' in [[midasm_hook]] entry\n"
            "error|Missing 'address' in [[midasm_hook]] entry\n");
  ASSERT_EQ(config.midasm_hook.size(), 3u) << "the two checks keep their hooks";
  const MidAsmHook& mixed = config.midasm_hook.at(0x82000010);
  EXPECT_TRUE(mixed.return_);
  EXPECT_EQ(mixed.jump_address_on_true, 0x82000020u);
  // Written as the number 1 in the text, which this switch accepts as true.
  EXPECT_TRUE(config.midasm_hook.at(0x82000030).return_on_false);
  const MidAsmHook& full = config.midasm_hook.at(0x82000050);
  // The bare number 4 in the list is skipped because registers are given as text.
  EXPECT_EQ(full.registers, (std::vector<std::string>{"r3", "cr6"}));
  EXPECT_TRUE(full.after_instruction);
  EXPECT_EQ(full.jump_address, 0u) << "an out-of-range jump address reads as none";
}

TEST(ConfigKeys, ZavcrtOverridesAreLoggedEvenWhenEqual) {
  LogCapture log;
  CodegenConfig config = Apply("[zavcrt]\nRtlAllocateHeap = 0x82100000\n");
  // Applied on top of the first record under another source name. The unsuitable bad = 1.5 is
  // neither stored nor counted, so the log speaks of two entries. An equal address still logs an
  // override, whereas an equal setjmp_address is silent.
  config = Apply("[zavcrt]\nRtlAllocateHeap = 0x82100000\nRtlFreeHeap = 0x82100010\nbad = 1.5\n", std::move(config),
                 "b.toml");
  EXPECT_TRUE(log.contains("debug|[config]   [zavcrt] RtlAllocateHeap overridden: 0x82100000 -> 0x82100000"));
  EXPECT_TRUE(log.contains("debug|[config]   [zavcrt] added/updated 2 entries from b.toml"));
  EXPECT_EQ(config.zavcrt.size(), 2u);
}

}  // namespace
}  // namespace zav::codegen
