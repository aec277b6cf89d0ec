/*
 * Runs the Register phase alone on small modules assembled word by word, then checks the function
 * graph, the analysis state and the log it leaves. RegisterImage lays out code, .rdata and
 * exception directory; a test adjusts its module, config or resolver before run(), which builds
 * the context from them and calls the phase. The cases cover exception data, register save and
 * restore helpers, imports, declared functions and directories that are missing or too long.
 * Addresses in the code words and in .rdata must agree with the positions the words are placed at.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "analysis/synthetic_image.h"
#include "codegen/analysis/analyze.h"
#include "codegen/graph/codegen_context.h"
#include "codegen/config/codegen_flags.h"
#include "codegen/config/config_test_support.h"
#include "zav/error_codes.h"
#include "zav/runtime/export_resolver.h"

namespace zav::codegen {
namespace {

using namespace testing_support;

constexpr uint32_t kRdataBase = 0x82020000;
constexpr uint32_t kPdataBase = 0x82030000;
constexpr uint32_t kExceptionFlag = 0x80000000;

// A PDATA record's second word.
uint32_t Packed(uint32_t length, uint32_t prolog = 0, uint32_t flags = 0x40000000) {
  // The prolog length takes the low 8 bits and the function length starts at bit 8, both counted
  // in 4-byte instructions. Packed(4, 3, kExceptionFlag) gives 0x80000403. A flags argument
  // replaces the default flag and is not added to it.
  return (prolog & 0xFF) | (length << 8) | flags;
}

// A module of one code section, .rdata and an exception directory, with
// the context that the Register phase fills.
struct RegisterImage {
  // The directory address and size follow the .pdata section here; tests of bad directories
  // overwrite them before run().
  RegisterImage(std::vector<uint32_t> code, std::vector<uint32_t> rdata, std::vector<uint32_t> pdata) {
    module.image = 0x40000;
    module.addSection(".text", kCode, Words(code));
    module.addSection(".rdata", kRdataBase, Words(rdata), false);
    module.addSection(".pdata", kPdataBase, Words(pdata), false);
    module.pdata_at = kPdataBase;
    module.pdata_bytes = static_cast<uint32_t>(4 * pdata.size());
  }

  Expected<void> run() {
    // The config is moved into the context, so an image is meant for one run and its config must
    // be complete by now. The resolver is set afterwards because this assignment replaces the
    // whole context.
    context = CodegenContext(BinaryView::fromModule(module), std::move(config));
    context.export_resolver = resolver;
    return phases::Register(context, nullptr);
  }
  const FunctionNode* node(uint32_t address) const { return context.graph.getFunction(address); }

  FakeModule module;
  CodegenConfig config;
  const runtime::ExportResolver* resolver = nullptr;
  CodegenContext context;
};

// Code with an SEH function at kCode + 0x10: its prolog calls the helper
// entry at kCode + 0x40 and sets up r31; the scope table sits at the start
// of .rdata.
std::vector<uint32_t> SehCode() {
  // Nops fill what the lines below leave alone, so the call target at 0x40 holds no helper code
  // unless a test puts it there. Word n lies at kCode + 4n: the function at 0x10 starts with word
  // 4.
  std::vector<uint32_t> code(0x60 / 4, kNop);
  code[2] = 0x82010100;  // language handler, at begin - 8
  code[3] = kRdataBase;  // scope table, at begin - 4
  code[4] = 0x7D8802A6;  // mflr r12
  // The branch offset is relative to the instruction, so the first address must match the word's
  // index: 5 * 4 = 0x14.
  code[5] = Branch(kCode + 0x14, kCode + 0x40, true);
  code[6] = 0x3BE1FF90;  // addi r31,r1,-112
  code[7] = kBlr;
  return code;
}

// A count of 1, then one scope: start and end of the guarded range, the handler at kCode + 0x50,
// and 0 in the last word, which marks the handler as a termination handler.
const std::vector<uint32_t> kOneScope = {1, kCode + 0x14, kCode + 0x18, 0x82010050, 0};

TEST(RegisterPhase, SehFunctionWithoutHelpersGetsFrameSizeButNoRestoreHelper) {
  RegisterImage image(SehCode(), kOneScope, {kCode + 0x10, Packed(4, 3, kExceptionFlag)});
  ASSERT_TRUE(image.run());
  // The prolog's call leads to a nop, so none of the eight helper patterns is found and the
  // restore helper below stays 0 too.
  EXPECT_EQ(image.context.analysis.helper_addresses, (std::array<uint32_t, 8>{}));
  const FunctionNode* seh = image.node(kCode + 0x10);
  ASSERT_NE(seh, nullptr);
  const auto* info = std::get_if<SehInfo>(&seh->exception_info);
  ASSERT_NE(info, nullptr);
  // Taken from the addi r31,r1,-112 in the prolog, with the sign dropped.
  EXPECT_EQ(info->frame_size, 112u);
  EXPECT_EQ(info->restore_helper, 0u);
  // The termination handler lies beyond the 16 bytes of the record.
  EXPECT_EQ(seh->size, 0x50 - 0x10 + 4u);
  // The recorded size is the extended one, 0x44 bytes up to and including the handler's first
  // word, not the 0x10 of the record.
  EXPECT_EQ(image.context.pdata_sizes.at(kCode + 0x10), seh->size);
  // The two words ahead of the function, handler and scope table addresses, are data and must not
  // be decoded as instructions.
  EXPECT_EQ(image.context.analysis.not_code_ranges.at(kCode + 0x8), 8u);
  // The first comes from the scope table, the second from the word at begin - 8. The second lies
  // beyond the 0x60 bytes of .text and is registered all the same.
  EXPECT_EQ(image.context.analysis.eh_funclets, (std::vector<uint32_t>{0x82010050, 0x82010100}));
  // Both handlers become functions of their own, size 0 until discovered.
  for (uint32_t funclet : {0x82010050u, 0x82010100u}) {
    ASSERT_NE(image.node(funclet), nullptr);
    EXPECT_EQ(image.node(funclet)->authority, FunctionAuthority::kDiscovered);
    EXPECT_EQ(image.node(funclet)->size, 0u);
  }
}

TEST(RegisterPhase, RestoreHelperMatchesTheSaveHelperThePrologCalls) {
  struct Case {
    const char* name;
    uint32_t prolog_length;
    uint32_t word_at_0x1c;
  };
  // The prolog (mflr, bl __savegprlr_16, addi r31) may go on to save the
  // floating-point registers through __savefpr_14 at kCode + 0xC0.
  const Case cases[] = {
      {"GprOnly", 3, kBlr},
      {"FprSavedAfterwards", 4, Branch(kCode + 0x1C, kCode + 0xC0, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> code = SehCode();
    // Makes room for the helper code at 0x80 and 0xC0, which lies past the 0x60 bytes of SehCode.
    code.resize(0x100 / 4, kNop);
    // This is the fourth instruction of the function, so it belongs to the prolog only when the
    // prolog length is 4.
    code[0x1C / 4] = c.word_at_0x1c;
    code[0x38 / 4] = 0xF9C1FF68;  // __savegprlr_14 at kCode + 0x38, so the prolog enters __savegprlr_16
    code[0x80 / 4] = 0xE9C1FF68;  // __restgprlr_14
    code[0xC0 / 4] = 0xD9CCFF70;  // __savefpr_14
    RegisterImage image(code, kOneScope, {kCode + 0x10, Packed(4, c.prolog_length, kExceptionFlag)});
    ASSERT_TRUE(image.run());
    const auto& info = std::get<SehInfo>(image.node(kCode + 0x10)->exception_info);
    // Helper entries are 4 bytes apart. The prolog calls 0x40, which is 8 bytes past the save
    // helper's first entry, so register 14 + 2 = 16; the matching restore entry is 0x80 + 8 =
    // 0x88. The later call to the floating-point helper must not take its place.
    EXPECT_EQ(info.restore_helper, kCode + 0x88u);
    EXPECT_EQ(image.node(kCode + 0x88)->name, "__restgprlr_16");
    EXPECT_EQ(image.node(kCode + 0x40)->name, "__savegprlr_16");
  }
}

TEST(RegisterPhase, TwoWordHelperPatternStaysInsideOneSection) {
  FakeModule module;
  module.image = 0x40000;
  // The last word here and the first of .text2 form the two-word start of __savevmx_14. Their
  // addresses are adjacent, 0x8 and 0xC, but they lie in different sections, so the pair must not
  // match.
  module.addSection(".text", kCode, BigEndianWords({kNop, 0xF9C1FF68, 0x3960FEE0}));
  module.addSection(".text2", kCode + 0xC, BigEndianWords({0x7DCB61CE, kBlr}));
  // The phase fails without an exception directory, so even this test supplies one record.
  module.addSection(".pdata", kPdataBase, BigEndianWords({kCode, Packed(1)}), false);
  module.pdata_at = kPdataBase;
  module.pdata_bytes = 8;
  CodegenContext context(BinaryView::fromModule(module), CodegenConfig{});
  ASSERT_TRUE(phases::Register(context, nullptr));
  const auto& helpers = context.analysis.helper_addresses;
  EXPECT_EQ(helpers[1], kCode + 4);  // __savegprlr_14
  EXPECT_EQ(helpers[5], 0u);         // __savevmx_14
  // Entry 31 is 31 - 14 = 17 steps after the first. That is past the end of both sections, so the
  // entries are laid out from the address of the first one without matching their code.
  EXPECT_EQ(context.graph.getFunction(kCode + 4 + 4 * 17)->name, "__savegprlr_31");
  EXPECT_EQ(context.graph.getFunction(kCode + 4 + 4 * 17)->size, 12u);
}

TEST(RegisterPhase, ImportsAreNamedFromTheExportTables) {
  LogCapture log;
  runtime::ExportResolver resolver;
  // Both names carry ordinal 51, and the import asks for xboxkrnl.exe. The expected result shows
  // that the name with .xex appended wins over the bare one.
  resolver.Add({"xboxkrnl.exe.xex", 51, "FromXexName", false});
  resolver.Add({"xboxkrnl.exe", 51, "FromBareName", false});
  // The last field marks a variable: its import gets no function node.
  resolver.Add({"xboxkrnl.exe", 52, "SomeVariable", true});
  resolver.Add({"xboxkrnl.exe", 53, "WrappedOrdinal", false});
  RegisterImage image({kBlr}, {}, {kCode, Packed(1)});
  image.resolver = &resolver;
  image.module.addSymbol("xboxkrnl.exe@51", 0x82018000, runtime::SymbolType::kImportThunk);
  image.module.addSymbol("xboxkrnl.exe@52", 0x82018010, runtime::SymbolType::kImportThunk);
  // 65589 is 65536 + 53. Only the low 16 bits count as the ordinal, so this resolves to the entry
  // for 53.
  image.module.addSymbol("xboxkrnl.exe@65589", 0x82018020, runtime::SymbolType::kImportThunk);
  image.module.addSymbol("xboxkrnl.exe@999", 0x82018030, runtime::SymbolType::kImportThunk);
  // This symbol and the next two have no separator, no ordinal and a non-digit in the ordinal;
  // none of them gets a node or enters the import counts.
  image.module.addSymbol("noordinal", 0x82018040, runtime::SymbolType::kImportThunk);
  image.module.addSymbol("xboxkrnl.exe@", 0x82018050, runtime::SymbolType::kImportThunk);
  image.module.addSymbol("xboxkrnl.exe@5x", 0x82018060, runtime::SymbolType::kImportThunk);
  ASSERT_TRUE(image.run());
  EXPECT_EQ(image.node(0x82018000)->name, "__imp__FromXexName");
  EXPECT_EQ(image.node(0x82018000)->state, FunctionState::kSealed);
  EXPECT_EQ(image.node(0x82018010), nullptr);
  EXPECT_EQ(image.node(0x82018020)->name, "__imp__WrappedOrdinal");
  // An ordinal missing from the tables still gets an import node, under a name made from its
  // address.
  EXPECT_EQ(image.node(0x82018030)->name, "sub_82018030");
  EXPECT_EQ(image.node(0x82018030)->authority, FunctionAuthority::kImport);
  for (uint32_t skipped : {0x82018040u, 0x82018050u, 0x82018060u}) EXPECT_EQ(image.node(skipped), nullptr);
  EXPECT_TRUE(log.contains("error|Invalid import format (missing @): noordinal"));
  EXPECT_TRUE(log.contains("error|Cannot resolve ordinal 999 from xboxkrnl.exe"));
  // Ordinals 51 and 53 are resolved and 999 is not, which makes 3; the variable is counted apart
  // from the total.
  EXPECT_TRUE(log.contains("trace|Analyze: loaded 3 imports (2 resolved, 1 unresolved, 1 variables skipped)"));
}

TEST(RegisterPhase, WithoutResolverEveryImportIsUnresolved) {
  LogCapture log;
  RegisterImage image({kBlr}, {}, {kCode, Packed(1)});
  image.module.addSymbol("xboxkrnl.exe@3", 0x82018000, runtime::SymbolType::kImportThunk);
  image.module.addSymbol("xam.xex@401", 0x82018010, runtime::SymbolType::kImportThunk);
  ASSERT_TRUE(image.run());
  EXPECT_TRUE(log.contains("warning|No export resolver available - imports won't be resolved"));
  EXPECT_TRUE(log.contains("trace|Analyze: loaded 2 imports (0 resolved, 2 unresolved, 0 variables skipped)"));
  EXPECT_EQ(image.node(0x82018010)->name, "sub_82018010");
}

TEST(RegisterPhase, DeclaredFunctionsAndChunks) {
  LogCapture log;
  RegisterImage image(std::vector<uint32_t>(16, kBlr), {}, {kCode, Packed(1), kCode + 0x10, Packed(2)});
  image.config.functions[kCode + 0x10] = {0, kCode + 0x8, "", 0, true};        // end below the address
  image.config.functions[kCode + 0x20] = {0x8, 0, "named", 0, false};
  // The end address gives the size, 0x38 - 0x30 = 8, and the nonzero parent makes this entry a
  // chunk of the function at 0x20.
  image.config.functions[kCode + 0x30] = {0, kCode + 0x38, "", kCode + 0x20, false};  // a chunk
  image.config.invalid_instructions[kCode + 0x28] = 8;
  image.config.indirect_calls.insert(kCode + 0x24);
  image.config.exception_handler_funcs = {0x82010100};
  ASSERT_TRUE(image.run());
  const FunctionNode* unnamed = image.node(kCode + 0x10);
  EXPECT_EQ(unnamed->size, 0u);
  EXPECT_EQ(unnamed->name, "sub_82010010");
  EXPECT_EQ(unnamed->authority, FunctionAuthority::kConfig);
  EXPECT_TRUE(unnamed->share_registers);
  EXPECT_EQ(image.node(kCode + 0x20)->name, "named");
  EXPECT_EQ(image.node(kCode + 0x30)->size, 8u);
  ASSERT_EQ(image.context.graph.chunks().size(), 1u);
  EXPECT_EQ(image.context.graph.chunks()[0].start, kCode + 0x30);
  const AnalysisState& state = image.context.analysis;
  EXPECT_EQ(state.chunk_lists.at(kCode + 0x20), (std::vector<uint32_t>{kCode + 0x30}));
  EXPECT_EQ(state.not_code_ranges.at(kCode + 0x28), 8u);
  EXPECT_TRUE(state.indirect_call_hints.contains(kCode + 0x24));
  EXPECT_EQ(state.exception_handler_funcs, (std::vector<uint32_t>{0x82010100}));
  // The chunk counts among the 3 functions as well.
  EXPECT_TRUE(log.contains("debug|Analyze: 3 CONFIG functions, 1 chunks"));
  // The PDATA record at the declared address is skipped; the other is added.
  EXPECT_TRUE(log.contains("trace|Analyze: added 1 functions from PDATA"));
  EXPECT_FALSE(image.context.pdata_sizes.contains(kCode + 0x10));
}

TEST(RegisterPhase, PdataSizesAndExceptionDataLimits) {
  std::vector<uint32_t> code(0x80 / 4, kBlr);
  code[0x20 / 4] = 0x82010000;  // handler of the function at 0x28
  code[0x24 / 4] = kRdataBase;  // scope table with too many entries
  code[0x48 / 4] = 0x82010000;  // handler of the function at 0x50
  code[0x4C / 4] = kRdataBase + 8;  // FuncInfo
  // One entry above the limit, so the scope table is refused by its count alone; no entries need
  // to follow. The padding word puts the FuncInfo at offset 8.
  std::vector<uint32_t> rdata = {flag_max_seh_scope_entries() + 1, 0};
  // The 1 counts the entries of the address-to-state map, and the pointer after it leads to offset
  // 36 = 8 + 7 * 4, the pair {kCode + 0x70, 0} at the end of this list.
  rdata.insert(rdata.end(), {0x19930522, 0, 0, 0, 0, 1, kRdataBase + 36, kCode + 0x70, 0});
  RegisterImage image(code, rdata,
                      {kCode, Packed(0), kCode + 0x28, Packed(2, 0, kExceptionFlag), kCode + 0x50,
                       Packed(2, 0, kExceptionFlag)});
  ASSERT_TRUE(image.run());
  // A record with length 0 yields a function of one instruction.
  EXPECT_EQ(image.node(kCode)->size, 4u);
  const FunctionNode* too_many = image.node(kCode + 0x28);
  EXPECT_EQ(too_many->size, 8u);
  // With the scope table refused, the function keeps the 8 bytes of its record, has no exception
  // info, and the words before it are not marked as data.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(too_many->exception_info));
  EXPECT_FALSE(image.context.analysis.not_code_ranges.contains(kCode + 0x20));
  const FunctionNode* cxx = image.node(kCode + 0x50);
  EXPECT_TRUE(std::holds_alternative<CxxEhInfo>(cxx->exception_info));
  // The mapped address 0x70 lies past the record's 8 bytes, so the function grows to include the
  // instruction there.
  EXPECT_EQ(cxx->size, 0x70 - 0x50 + 4u);
}

TEST(RegisterPhase, MissingExceptionDirectoryFailsWithCode3) {
  RegisterImage empty({kBlr}, {}, {});
  const Expected<void> none = empty.run();
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().code, error_code::kNoExceptionData);
  EXPECT_EQ(none.error().message, "Exception DataDirectory not found (size=0)");

  RegisterImage elsewhere({kBlr}, {}, {kCode, Packed(1)});
  // The size stays valid while the address falls in none of the sections, which separates this
  // failure from the empty directory above.
  elsewhere.module.pdata_at = 0x90000000;
  const Expected<void> unmapped = elsewhere.run();
  ASSERT_FALSE(unmapped);
  EXPECT_EQ(unmapped.error().code, error_code::kNoExceptionData);
  EXPECT_EQ(unmapped.error().message, "Cannot find section containing PDATA at 0x90000000");
}

// The directory size comes from the image header: records past the end of
// the mapped data are not read, whichever record crosses it.
TEST(RegisterPhase, PdataRecordsPastTheSectionAreNotRead) {
  LogCapture log;
  // Five words make two whole records and the first half of a third, so record 2 starts inside the
  // section at offset 0x10 but ends outside it.
  RegisterImage image(std::vector<uint32_t>(8, kBlr), {}, {kCode, Packed(1), kCode + 8, Packed(1), kCode + 16});
  // At 8 bytes a record this claims 268435455 records, the total in the warning below.
  image.module.pdata_bytes = 0x7FFFFFF8;
  ASSERT_TRUE(image.run());
  EXPECT_EQ(image.context.graph.size(), 2u);
  EXPECT_TRUE(log.contains("warning|Analyze: PDATA record 2 of 268435455 at 0x82030010 lies outside the image; "
                           "the remaining records are skipped"));
}

}  // namespace
}  // namespace zav::codegen
