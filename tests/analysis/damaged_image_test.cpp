// Analysis over damaged images: cut sections, exception directories and
// tables that point outside the image, counts that would allocate without
// bound, and random words. Each must end in a result, never a crash (the
// suite runs under the address and undefined-behaviour sanitizers).

#include <functional>
#include <random>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "analysis/guest_image.h"
#include "codegen/analysis/analyze.h"
#include "codegen/image/guest_words.h"
#include "zav/error_codes.h"

namespace zav::codegen {
namespace {

using testing_support::GameDescription;
using testing_support::GuestImage;
using namespace testing_support::game;

// Where the game's data lies, read back from its image.
struct GameLayout {
  // The view is held by reference, so the layout must not outlive the image, and word() sees
  // whatever has been poked since.
  explicit GameLayout(GuestImage& image) : functions(image.expectedFunctions()), view(image.context().view) {}
  uint32_t function(GameFunction f) const { return functions[f]; }
  // An address that can't be read gives 0.
  uint32_t word(uint32_t address) const { return ViewWord(view, address).value_or(0); }
  // The word just before a function's entry points to its exception data: a scope table here, a
  // FuncInfo for the C++ function below.
  uint32_t scopeTable() const { return word(function(kSehFunction) - 4); }
  uint32_t funcInfo() const { return word(function(kCxxFunction) - 4); }
  // The word before a virtual table's first slot points to its type information locator.
  uint32_t widgetLocator(GuestImage& image) const { return word(image.fact(kWidgetTable) - 4); }
  // One past the last byte, so starting the directory 4 bytes earlier leaves only half of an
  // 8-byte record inside the section.
  uint32_t pdataEnd() const {
    const BinaryView::Section* pdata = view.findSectionByName(".pdata");
    return pdata->address + pdata->size;
  }

  std::vector<uint32_t> functions;
  const BinaryView& view;
};

struct Damage {
  const char* name;
  // Runs on a freshly built image before Analyze, so damage from one case can't reach another.
  std::function<void(GuestImage&, const GameLayout&)> apply;
  int code = error_code::kNone;  // the expected error code; none: success or a validation failure
  // Optional, and run after the analysis even when that ended in a validation failure, so it may
  // only expect what holds in both outcomes.
  std::function<void(GuestImage&, const GameLayout&)> check = {};
};

// Only the table may be lost. The function itself must still be in the graph, since its node is
// dereferenced.
void NoJumpTable(GuestImage& image, const GameLayout& game, GameFunction f) {
  EXPECT_TRUE(image.graph().getFunction(game.function(f))->jump_tables.empty());
}

// std::monostate is the alternative that stands for no exception information.
void NoExceptionInfo(GuestImage& image, const GameLayout& game, GameFunction f) {
  EXPECT_TRUE(std::holds_alternative<std::monostate>(image.graph().getFunction(game.function(f))->exception_info));
}

std::vector<Damage> Damages() {
  // Replaces the instruction that loads the table address's upper half, which moves the table to
  // around 0x90000000, where nothing is mapped.
  constexpr uint32_t kLisR11High = 0x3D609000;       // lis r11,0x9000
  // Raises the bound check to 65535, so the guest code itself claims a table of 65536 entries.
  constexpr uint32_t kCmplwiAll = 0x2B03FFFF;        // cmplwi cr6,r3,0xFFFF
  // Clears just the top bit, leaving an index of up to 0x7FFFFFFF as the only limit on the table's
  // size.
  constexpr uint32_t kClrlwiOneBit = 0x5463007E;     // clrlwi r3,r3,1
  return {
      {"TextCutInsideAFunction", [](GuestImage& i, const GameLayout&) { i.truncate(".text", 0x700); }},
      {"TextCutInsideAWord", [](GuestImage& i, const GameLayout&) { i.truncate(".text", 0x702); }},
      {"RdataCutShort", [](GuestImage& i, const GameLayout&) { i.truncate(".rdata", 0x10); }},
      {"RdataEmpty", [](GuestImage& i, const GameLayout&) { i.truncate(".rdata", 0); }},
      {"PdataSizePastTheEnd",
       [](GuestImage& i, const GameLayout&) { i.context().view.pdata_size = 0xFFFFFFF8; }, 0,
       [](GuestImage& i, const GameLayout& g) {
         // The size claims 0x1FFFFFFF records, but that must not cost any of the functions the
         // game really has.
         for (uint32_t f : g.functions) EXPECT_NE(i.graph().getFunction(f), nullptr);
       }},
      {"PdataStraddlesTheSectionEnd",
       [](GuestImage& i, const GameLayout& g) { i.context().view.pdata_address = g.pdataEnd() - 4; }},
      {"PdataNotMapped", [](GuestImage& i, const GameLayout&) { i.context().view.pdata_address = 0x90000000; },
       error_code::kNoExceptionData},
      {"PdataAtTheTopOfTheAddressSpace",
       [](GuestImage& i, const GameLayout&) { i.context().view.pdata_address = 0xFFFFFFFC; },
       error_code::kNoExceptionData},
      {"PdataRecordsPointAnywhere",
       [](GuestImage& i, const GameLayout& g) {
         const uint32_t pdata = i.context().view.pdata_address;
         // The four begin addresses are an unmapped one, one in mapped data, the last word of the
         // address space, and zero.
         for (const auto& [record, begin] : {std::pair{0u, 0x90000000u}, {1u, testing_support::kRdata},
                                             {2u, 0xFFFFFFFCu}, {3u, 0u}}) {
           i.poke(pdata + 8 * record, begin);
           // All ones sets every bit of the length field. Added to a begin of 0xFFFFFFFC, that
           // length goes past 32 bits.
           i.poke(pdata + 8 * record + 4, 0xFFFFFFFF);
         }
         (void)g;
       }},
      {"JumpTableOutsideTheImage",
       [](GuestImage& i, const GameLayout& g) { i.poke(g.function(kDispatchAbsolute) + 8, kLisR11High); },
       error_code::kNone,
       [](GuestImage& i, const GameLayout& g) { NoJumpTable(i, g, kDispatchAbsolute); }},
      {"JumpTableBoundFromTheGuest",
       [](GuestImage& i, const GameLayout& g) { i.poke(g.function(kDispatchAbsolute), kCmplwiAll); }},
      {"ByteTableMaskOfTwoBillion",
       [](GuestImage& i, const GameLayout& g) { i.poke(g.function(kDispatchByte), kClrlwiOneBit); }},
      {"ScopeCountHuge", [](GuestImage& i, const GameLayout& g) { i.poke(g.scopeTable(), 0xFFFFFFFF); }, 0,
       [](GuestImage& i, const GameLayout& g) { NoExceptionInfo(i, g, kSehFunction); }},
      {"ScopeTablePastRdata", [](GuestImage& i, const GameLayout& g) { i.poke(g.scopeTable(), 100); }, 0,
       [](GuestImage& i, const GameLayout& g) { NoExceptionInfo(i, g, kSehFunction); }},
      {"ScopeTablePointerAtTheTop",
       [](GuestImage& i, const GameLayout& g) { i.poke(g.function(kSehFunction) - 4, 0xFFFFFFFC); }},
      {"ScopeAddressesAtTheTop",
       [](GuestImage& i, const GameLayout& g) {
         // Word 0, the count, is left alone. Words 1 to 8 are two records of four words, so every
         // address in both of them lands 16 bytes below the top.
         for (uint32_t k = 1; k <= 8; ++k) i.poke(g.scopeTable() + 4 * k, 0xFFFFFFF0);
       }},
      {"FuncInfoCountsHuge", [](GuestImage& i, const GameLayout& g) { i.poke(g.funcInfo() + 4, 0xFFFFFFFF); }, 0,
       [](GuestImage& i, const GameLayout& g) { NoExceptionInfo(i, g, kCxxFunction); }},
      {"FuncInfoMapsOutside",
       [](GuestImage& i, const GameLayout& g) {
         // Offsets 8, 16 and 24 hold the addresses of the unwind, try block and ip maps. The
         // counts in front of them stay plausible, so only the address checks can stop the reads.
         i.poke(g.funcInfo() + 8, 0xFFFFFFF0);
         i.poke(g.funcInfo() + 16, 0x90000000);
         i.poke(g.funcInfo() + 24, 0xFFFFFFF8);
       }},
      {"VirtualSlotOutsideTheImage",
       [](GuestImage& i, const GameLayout&) { i.poke(i.fact(kWidgetTable), 0x90000000); }},
      {"TypeDescriptorAtTheTop",
       [](GuestImage& i, const GameLayout& g) { i.poke(g.widgetLocator(i) + 12, 0xFFFFFFF8); }},
  };
}

class DamagedImage : public testing::TestWithParam<Damage> {};

// A case with an expected code must fail with exactly that code. The others may succeed or report
// an inconsistent project; any other error fails the test.
TEST_P(DamagedImage, AnalysisEndsInAResult) {
  const testing_support::QuietLog quiet;
  const Damage& damage = GetParam();
  auto image = GuestImage::Build(GameDescription());
  ASSERT_NE(image, nullptr);
  const GameLayout layout(*image);
  damage.apply(*image, layout);
  const Expected<void> result = Analyze(image->context(), nullptr);
  if (damage.code != error_code::kNone) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, damage.code);
  } else if (!result) {
    EXPECT_EQ(result.error().code, error_code::kInconsistentProject) << result.error().message;
  }
  if (damage.check) damage.check(*image, layout);
}

INSTANTIATE_TEST_SUITE_P(Game, DamagedImage, testing::ValuesIn(Damages()),
                         [](const testing::TestParamInfo<Damage>& info) { return info.param.name; });

// Words that look like code: mostly branches, loads, compares and the
// table patterns' instructions, with zero and all-ones words between.
uint32_t CodeLikeWord(std::mt19937& random) {
  // Register fields are fixed, so the table patterns' instructions can line up with each other by
  // chance.
  static constexpr uint32_t kTemplates[] = {
      0x48000000, 0x48000001, 0x41820000, 0x4E800020, 0x4E800420, 0x7C0903A6, 0x7C0B002E,
      0x7D4B18AE, 0x7D4B1A2E, 0x7D2A6214, 0x554A103A, 0x3D600000, 0x396B0000, 0x2B030000,
      0x5463007E, 0x7D8802A6, 0x9421FF90, 0x00000000, 0xFFFFFFFF, 0x3BE1FF90,
  };
  const uint32_t base = kTemplates[random() % std::size(kTemplates)];
  // The top six bits are the primary opcode: 0x48000000 and 0x48000001 both give 18, so b and bl
  // share a case.
  switch (base >> 26) {
    case 18: {  // b or bl, mostly close by
      const int32_t displacement = static_cast<int32_t>(random() % 0x2000) - 0x1000;
      // The mask keeps the 24-bit displacement field and spares the low two bits, so a bl stays a
      // call. A displacement of -0x1000 turns 0x48000001 into 0x4BFFF001.
      return base | (static_cast<uint32_t>(displacement) & 0x03FFFFFC);
    }
    case 16:  // bc, cmpli, addi: any immediate
    case 14:
    case 11:
      // The upper half keeps opcode and registers. For bc the low two bits select absolute and
      // link forms, so those turn up too.
      return (base & 0xFFFF0000) | (random() & 0xFFFF);
    case 15:  // lis of a high half near the image
      // Gives upper halves 0x8200 to 0x8207; adding 3, for example, makes 0x3D608203, which loads
      // 0x82030000.
      return base | (0x8200 + random() % 8);
    default:
      return base;
  }
}

// A bounded run of random images: code-like words over .text, random
// words over .rdata and random records in the exception directory.
TEST(DamagedImageFuzz, RandomWordsNeverCrashTheAnalysis) {
  const testing_support::QuietLog quiet;
  // A fixed seed and plain remainders, without library distributions, give the same words on every
  // run. The generator carries on from round to round, so a failing round can be repeated only by
  // running those before it.
  std::mt19937 random(0x5EED);
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    auto image = GuestImage::Build(GameDescription());
    ASSERT_NE(image, nullptr);
    const BinaryView& view = image->context().view;
    const BinaryView::Section* text = view.findSectionByName(".text");
    const BinaryView::Section* rdata = view.findSectionByName(".rdata");
    const uint32_t text_start = text->address, text_size = text->size;
    // A trailing piece shorter than a word is left as it is.
    for (uint32_t a = text_start; a + 4 <= text_start + text_size; a += 4) {
      if (random() % 3 == 0) image->poke(a, CodeLikeWord(random));
    }
    for (uint32_t a = rdata->address; a + 4 <= rdata->address + rdata->size; a += 4) {
      // Half of the replaced words are arbitrary. The other half point into .text, not necessarily
      // at a word boundary, so that readers following them get past a plain range check.
      if (random() % 4 == 0) image->poke(a, random() % 2 ? random() : text_start + random() % text_size);
    }
    const uint32_t pdata = view.pdata_address;
    for (uint32_t record = 0; record < view.pdata_size / 8; ++record) {
      // About half of the records stay intact, which mixes valid functions with damaged ones.
      if (random() % 2 == 0) continue;
      // The remainder is taken first and then rounded down to a word boundary: 0x1237 becomes
      // 0x1234.
      image->poke(pdata + 8 * record, text_start + (random() % text_size & ~3u));
      // The generator's result type may be wider than 32 bits, though its values never are.
      image->poke(pdata + 8 * record + 4, static_cast<uint32_t>(random()));
    }
    const Expected<void> result = Analyze(image->context(), nullptr);
    if (!result) {
      EXPECT_EQ(result.error().code, error_code::kInconsistentProject) << result.error().message;
    }
  }
}

}  // namespace
}  // namespace zav::codegen
