/*
 * Runs the whole analysis on guest images built from a description or from assembly text and
 * checks what it leaves behind. The fixture analyzes the configured game image anew for each test,
 * which then looks at one aspect of the function graph, the log or the context: names and
 * authorities, gaps, switch tables, exception data. The plain tests cover a null reporter,
 * failures in the first and the last phase, and a second run on the same context.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "analysis/guest_image.h"
#include "codegen/analysis/analyze.h"
#include "codegen/config/config_test_support.h"
#include "codegen/image/guest_words.h"
#include "zav/error_codes.h"

namespace zav::codegen {
namespace {

using testing_support::GameDescription;
using testing_support::GuestImage;
using testing_support::LogCapture;
using testing_support::PhaseRecorder;
using namespace testing_support::game;

// Order matters: the recorder's list is compared with this one as a whole, so a skipped, repeated
// or reordered phase fails.
const std::vector<std::string> kAllPhases = {"Register", "Scan", "Discover", "GapFill", "Merge", "Validate"};

// The game title, with its declared function and configured switch table.
std::unique_ptr<GuestImage> ConfiguredGame() {
  auto image = GuestImage::Build(GameDescription());
  if (!image) return nullptr;
  CodegenConfig& config = image->context().config;
  config.functions[image->fact(kDeclaredAddress)] = FunctionConfig{8, 0, "declared_thing", 0, false};
  // Has to be in the config before Analyze runs. ReadsSwitchTablesOfEveryLayout expects these two
  // targets back, in this order, with index register 3.
  config.switch_tables[image->fact(kConfiguredBctr)] = JumpTable{image->fact(kConfiguredBctr), 0, 3, {image->fact(kConfiguredCase0), image->fact(kConfiguredCase1)}};
  return image;
}

// log is constructed with the fixture, before SetUp runs the analysis, so it holds that run's
// messages. SetUp stores the result without checking it; each test therefore starts by asserting
// it.
class GameAnalysis : public testing::Test {
 protected:
  void SetUp() override {
    image = ConfiguredGame();
    ASSERT_NE(image, nullptr);
    result = Analyze(image->context(), &recorder);
  }

  // A missing function is reported but does not stop the test: the caller gets the empty kNone,
  // which is static because a reference to it is returned.
  const FunctionNode& node(uint32_t address) {
    const FunctionNode* found = image->graph().getFunction(address);
    EXPECT_NE(found, nullptr) << fmt::format("0x{:08X}", address);
    static const FunctionNode kNone(0, 0, FunctionAuthority::kGapFill);
    return found != nullptr ? *found : kNone;
  }

  LogCapture log;
  std::unique_ptr<GuestImage> image;
  PhaseRecorder recorder;
  Expected<void> result;
};

TEST_F(GameAnalysis, FindsAndSealsEveryFunctionAndValidates) {
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(recorder.phases, kAllPhases);
  EXPECT_TRUE(log.contains("trace|Analyze: all calls resolve"));
  const std::vector<uint32_t> expected = image->expectedFunctions();
  // Without this an empty or short list would let the loop below pass with little or nothing
  // checked.
  ASSERT_GT(expected.size(), 30u);
  for (const uint32_t address : expected) {
    EXPECT_EQ(node(address).state, FunctionState::kSealed) << node(address).name;
  }
  EXPECT_EQ(image->context().errors.size(), 0u);
  EXPECT_TRUE(log.contains(fmt::format("trace|Analyze: complete - {} functions ready for code generation",
                                       image->graph().size())));
}

TEST_F(GameAnalysis, NamesHelpersImportsAndDeclaredFunctions) {
  ASSERT_TRUE(result) << result.error().message;
  const std::vector<uint32_t> expected = image->expectedFunctions();
  const uint32_t save_gpr = expected[kSaveGprLr14];
  for (uint32_t n = 14; n <= 31; ++n) {
    // Each register has its own entry point 4 bytes after the previous one, and all run to the
    // same end. So the size shrinks as the address grows: 80 for register 14, 80 - 4 * 17 = 12 for
    // register 31.
    const FunctionNode& helper = node(save_gpr + 4 * (n - 14));
    EXPECT_EQ(helper.name, fmt::format("__savegprlr_{}", n));
    EXPECT_EQ(helper.authority, FunctionAuthority::kHelper);
    EXPECT_EQ(helper.size, 80 - 4 * (n - 14));
  }
  EXPECT_EQ(node(expected[kSaveGprLr31]).name, "__savegprlr_31");
  EXPECT_EQ(node(expected[kRestGprLr31]).name, "__restgprlr_31");
  EXPECT_EQ(node(expected[kRestGprLr31]).size, 84u - 4 * 17);
  EXPECT_EQ(node(expected[kSaveFpr14]).name, "__savefpr_14");
  EXPECT_EQ(node(expected[kRestFpr14]).name, "__restfpr_14");
  EXPECT_EQ(node(expected[kSaveVmx14]).name, "__savevmx_14");
  EXPECT_EQ(node(expected[kRestVmx14]).name, "__restvmx_14");
  // Here an entry takes 8 bytes: 64 entries for registers 64 to 127 make 512, and 4 more bytes
  // give 516. The last entry is 8 * 63 = 504 bytes in and belongs to register 127.
  EXPECT_EQ(node(expected[kSaveVmx64]).size, 516u);
  EXPECT_EQ(node(expected[kSaveVmx64] + 8 * 63).name, "__savevmx_127");
  EXPECT_EQ(node(expected[kRestVmx64] + 8 * 63).name, "__restvmx_127");
  const auto& helpers = image->context().analysis.helper_addresses;
  // The order is fixed: restore before save in each pair, with the pairs running gpr, fpr, vmx
  // from 14, vmx from 64.
  EXPECT_EQ(helpers, (std::array<uint32_t, 8>{expected[kRestGprLr14], expected[kSaveGprLr14], expected[kRestFpr14], expected[kSaveFpr14],
                                              expected[kRestVmx14], expected[kSaveVmx14], expected[kRestVmx64], expected[kSaveVmx64]}));

  const FunctionNode& specific_handler = node(image->fact(kSpecificHandler));
  // The import's own name starts with two underscores, which follow the __imp__ prefix.
  EXPECT_EQ(specific_handler.name, "__imp____C_specific_handler");
  EXPECT_EQ(specific_handler.authority, FunctionAuthority::kImport);
  EXPECT_TRUE(log.contains("trace|Analyze: loaded 3 imports (3 resolved, 0 unresolved, 0 variables skipped)"));

  const FunctionNode& declared = node(image->fact(kDeclaredAddress));
  EXPECT_EQ(declared.name, "declared_thing");
  EXPECT_EQ(declared.authority, FunctionAuthority::kConfig);
}

TEST_F(GameAnalysis, FollowsVirtualTablesAndFillsGaps) {
  ASSERT_TRUE(result) << result.error().message;
  const std::vector<uint32_t> expected = image->expectedFunctions();
  // These four are the 4 new functions in the log message below; their authority records that they
  // were reached through a virtual table.
  for (size_t i : {kWidgetDestroy, kWidgetDraw, kWidgetUpdate, kButtonDraw}) EXPECT_EQ(node(expected[i]).authority, FunctionAuthority::kVtable);
  const FunctionNode& orphan = node(image->fact(kOrphanAddress));
  EXPECT_EQ(orphan.authority, FunctionAuthority::kGapFill);
  EXPECT_EQ(orphan.name, fmt::format("sub_{:08X}", image->fact(kOrphanAddress)));
  EXPECT_TRUE(log.contains("trace|Analyze: VTable scan found 2 vtables, 4 new functions"));
  // The handler and FuncInfo words in front of the C++ function are no gap.
  const uint32_t cxx = expected[kCxxFunction];
  // The handler word sits at cxx - 8 and the scope word at cxx - 4; the expected scope is read
  // back from the image instead of being written out here.
  EXPECT_TRUE(log.contains(fmt::format("trace|GapFill: 0x{:08X} looks like exception data (handler=0x{:08X}, "
                                       "scope=0x{:08X}), skipping",
                                       cxx - 8, expected[kCxxFrameHandler],
                                       *ViewWord(image->context().view, cxx - 4))));
}

TEST_F(GameAnalysis, ReadsSwitchTablesOfEveryLayout) {
  ASSERT_TRUE(result) << result.error().message;
  const std::vector<uint32_t> expected = image->expectedFunctions();
  struct Row {
    size_t function;
    size_t targets;
    uint8_t index_register;
  };
  // One row per layout: function, number of targets, index register. The last row is the table
  // that ConfiguredGame supplies.
  for (const Row& row : {Row{kDispatchAbsolute, 4, 3}, Row{kDispatchComputed, 5, 3}, Row{kDispatchByte, 3, 3},
                         Row{kDispatchHalf, 3, 3}, Row{kDispatchConfigured, 2, 3}}) {
    const FunctionNode& f = node(expected[row.function]);
    ASSERT_EQ(f.jump_tables.size(), 1u) << f.name;
    const JumpTable& table = f.jump_tables[0];
    EXPECT_EQ(table.targets.size(), row.targets) << f.name;
    EXPECT_EQ(table.index_register, row.index_register) << f.name;
    for (const uint32_t target : table.targets) {
      EXPECT_TRUE(f.contains(target)) << fmt::format("{} 0x{:08X}", f.name, target);
      // binary_search needs a sorted range, so this check relies on labels being in ascending
      // order.
      EXPECT_TRUE(std::ranges::binary_search(f.labels, target));
    }
  }
  EXPECT_EQ(node(expected[kDispatchConfigured]).jump_tables[0].targets,
            (std::vector<uint32_t>{image->fact(kConfiguredCase0), image->fact(kConfiguredCase1)}));
}

TEST_F(GameAnalysis, ReadsExceptionDescriptions) {
  ASSERT_TRUE(result) << result.error().message;
  const std::vector<uint32_t> expected = image->expectedFunctions();
  const FunctionNode& seh_function = node(expected[kSehFunction]);
  // get_if gives null if exception_info holds another alternative, so the assertion also settles
  // which kind of description was read.
  const auto* seh = std::get_if<SehInfo>(&seh_function.exception_info);
  ASSERT_NE(seh, nullptr);
  EXPECT_EQ(seh->handler, image->fact(kSpecificHandler));
  EXPECT_EQ(seh->frame_size, 112u);
  EXPECT_EQ(seh->restore_helper, image->fact(kRestGprLr29));
  ASSERT_EQ(seh->scopes.size(), 2u);
  EXPECT_EQ(seh->scopes[0].begin, image->fact(kSehTry));
  EXPECT_EQ(seh->scopes[0].end, image->fact(kSehTryEnd));
  EXPECT_EQ(seh->scopes[0].handler, image->fact(kSehExcept));
  EXPECT_EQ(seh->scopes[0].filter, expected[kSehFilter]);
  // The second scope is a finally: it has a handler but a filter of 0, while the except scope
  // above has both.
  EXPECT_EQ(seh->scopes[1].handler, expected[kSehFinally]);
  EXPECT_EQ(seh->scopes[1].filter, 0u);
  // The funclets after the body extend the function and share its registers.
  EXPECT_GT(seh_function.address + seh_function.size, expected[kSehFinally]);
  EXPECT_TRUE(node(expected[kSehFilter]).share_registers);
  EXPECT_TRUE(node(expected[kSehFinally]).share_registers);
  // The 8 bytes in front of the function are recorded as a range that is not code. at() throws if
  // that range is missing, which fails the test.
  EXPECT_EQ(image->context().analysis.not_code_ranges.at(expected[kSehFunction] - 8), 8u);

  const auto* cxx = std::get_if<CxxEhInfo>(&node(expected[kCxxFunction]).exception_info);
  ASSERT_NE(cxx, nullptr);
  EXPECT_EQ(cxx->handler, expected[kCxxFrameHandler]);
  EXPECT_EQ(cxx->max_state, 2u);
  ASSERT_EQ(cxx->unwind_map.size(), 2u);
  // State -1 means nothing is left to unwind, so after the action of entry 0 the unwinding is
  // done.
  EXPECT_EQ(cxx->unwind_map[0].to_state, -1);
  EXPECT_EQ(cxx->unwind_map[0].action, expected[kCxxUnwind]);
  ASSERT_EQ(cxx->try_blocks.size(), 1u);
  ASSERT_EQ(cxx->try_blocks[0].handlers.size(), 1u);
  EXPECT_EQ(cxx->try_blocks[0].handlers[0].handler_address, expected[kCxxCatch]);
  EXPECT_EQ(cxx->ip_to_state.size(), 2u);
  EXPECT_EQ(node(expected[kCxxUnwind]).authority, FunctionAuthority::kDiscovered);
  EXPECT_EQ(node(expected[kCxxCatch]).authority, FunctionAuthority::kDiscovered);
}

TEST(Analyze, NullReporterRunsEveryPhase) {
  LogCapture log;
  auto image = ConfiguredGame();
  ASSERT_NE(image, nullptr);
  // With no recorder there is no phase list to compare, so the log message has to show that the
  // calls were checked.
  ASSERT_TRUE(Analyze(image->context(), nullptr));
  EXPECT_TRUE(log.contains("trace|Analyze: all calls resolve"));
}

TEST(Analyze, ImageWithoutExceptionDirectoryStopsInRegister) {
  // "pdata none" leaves the image without the exception directory that the first phase needs, so
  // no later phase starts.
  auto image = GuestImage::Build("pdata none\nasm_file analysis/helpers.s\nasm\n\t.text\n_start:\n\tblr\nend\n");
  ASSERT_NE(image, nullptr);
  PhaseRecorder recorder;
  const Expected<void> result = Analyze(image->context(), &recorder);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, error_code::kNoExceptionData);
  EXPECT_EQ(result.error().message, "Exception DataDirectory not found (size=0)");
  EXPECT_EQ(result.error().detail, 0);
  EXPECT_EQ(recorder.phases, std::vector<std::string>{"Register"});
  // What Register added before the failure stays.
  EXPECT_EQ(image->graph().getFunction(testing_support::kText + 0x50)->name, "__restgprlr_14");
}

TEST(Analyze, CallIntoNothingFailsValidation) {
  LogCapture log;
  // Three branches that reach no function. _start is at 0x82010000, so the first bl, at
  // 0x82010008, goes to 0x82010008 + 0xEEFFF8 = 0x82F00000, and the b at 0x82010010 goes to
  // 0x82F00010. "bl hello" lands on the string in .rdata, which is part of the image but not of a
  // function.
  auto image = GuestImage::Build(R"(asm
	.text
	.type _start, @function
_start:
	mflr r12
	stw r12, -8(r1)
	bl . + 0xEEFFF8
	bl hello
	b . + 0xEF0000
	.size _start, .-_start
	.section .rdata, "a"
hello:
	.asciz "hello"
end
)");
  ASSERT_NE(image, nullptr);
  PhaseRecorder recorder;
  const Expected<void> result = Analyze(image->context(), &recorder);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, error_code::kInconsistentProject);
  EXPECT_EQ(result.error().message, "Validation failed: 3 unresolved calls");
  // Every phase is listed even though the run fails, because unresolved calls are judged in the
  // last one.
  EXPECT_EQ(recorder.phases, kAllPhases);
  EXPECT_TRUE(log.contains("error|Analyze: found 3 errors"));
  EXPECT_TRUE(log.contains("error|  0x82F00000 from 0x82010008: bl 0x82F00000 from 0x82010008 - target not in "
                           "any function"));
  EXPECT_TRUE(log.contains(fmt::format("error|  0x{0:08X} from 0x8201000C: bl 0x{0:08X} from 0x8201000C - "
                                       "target not in any function",
                                       testing_support::kRdata)));
  EXPECT_TRUE(log.contains("error|  0x82F00010 from 0x82010010: b 0x82F00010 from 0x82010010 - target not in "
                           "any function"));
  EXPECT_TRUE(log.contains("error|Total: 3 errors"));
  // The caller keeps its waiting calls and is not sealed.
  EXPECT_EQ(image->graph().getFunction(testing_support::kText)->state, FunctionState::kDiscovered);
  EXPECT_EQ(image->context().errors.size(), 3u);
}

TEST(Analyze, SecondRunOnOneContextIsRefused) {
  auto image = ConfiguredGame();
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(Analyze(image->context(), nullptr));
  // Taken after the first run and compared after the refused one: the same store pointer and the
  // same function count show that the second call changed neither.
  const DecodedRegions* store = image->context().decodedRegions();
  const size_t functions = image->graph().size();
  const Expected<void> again = Analyze(image->context(), nullptr);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, error_code::kInvalidInput);
  EXPECT_EQ(image->context().decodedRegions(), store);
  EXPECT_EQ(image->graph().size(), functions);
}

}  // namespace
}  // namespace zav::codegen
