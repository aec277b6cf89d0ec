// A bounded random-mutation fuzz run of the XEX2 reader: mutated fixtures
// must load or fail with a status, never crash or read outside the file,
// and a module that loads must be consistent with its image.
#include <chrono>
#include <random>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "runtime/xex_samples.h"
#include "support/xex_fixture.h"
#include "zav/logging.h"
#include "zav/runtime/xex_module.h"
#include "zav/system/util/xdbf.h"

namespace zav::runtime {
namespace {

// The run ends at whichever limit comes first, so a slow machine does fewer runs instead of taking
// longer.
constexpr auto kBudget = std::chrono::seconds(3);
constexpr int kMaxRuns = 200000;

// Applies one of five equally likely edits to the file in place. The file must not be empty. The
// header size is passed in because an earlier edit may already have overwritten the field it came
// from.
void Mutate(std::vector<uint8_t>& file, std::mt19937& random, uint32_t header_size) {
  // The limit must be at least 1: limit - 1 on zero would wrap to 0xFFFFFFFF and give an offset
  // far outside the file.
  auto pick = [&](uint32_t limit) { return std::uniform_int_distribution<uint32_t>(0, limit - 1)(random); };
  // Mostly the headers (including the PE headers at the start of the payload).
  const uint32_t region = pick(4) == 0 ? static_cast<uint32_t>(file.size()) : header_size + 0x400;
  // An earlier edit may have cut the file shorter than the region, so the offset is clamped to the
  // current size.
  const uint32_t at = pick(std::min<uint32_t>(region, static_cast<uint32_t>(file.size())));
  // Several of these sit at the edges of the signed and unsigned 32-bit ranges, where a careless
  // sum wraps: 0xFFFFFFF0 + 0x10 is 0 in 32 bits.
  static constexpr uint32_t kValues[] = {0, 1, 0xFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFF0,
                                         0x82000000, 0x10000, 0x1000};
  switch (pick(5)) {
    case 0:
      file[at] ^= static_cast<uint8_t>(1u << pick(8));
      break;
    case 1:
      file[at] = static_cast<uint8_t>(pick(256));
      break;
    case 2:
      // A word that would cross the end is dropped: in a 100-byte file, offset 97 needs 101 bytes,
      // so this edit changes nothing.
      if (at + 4 <= file.size()) StoreBigEndian(file.data() + at, kValues[pick(std::size(kValues))]);
      break;
    case 3:
      if (at + 4 <= file.size()) StoreBigEndian(file.data() + at, static_cast<uint32_t>(random()));
      break;
    default:
      // The offset is below the size, so this always shortens the file, down to empty when it is
      // 0.
      file.resize(at);
      break;
  }
}

void CheckConsistent(const XexModule& module) {
  // Widened to 64 bits so that a base plus size past 4 GiB shows up as a large end, not as a small
  // wrapped one.
  const uint64_t end = uint64_t{module.base_address()} + module.image_size();
  for (const BinarySection& s : module.binary_sections()) {
    ASSERT_GE(s.address, module.base_address());
    ASSERT_LE(uint64_t{s.address} + s.size, end);
    // Pointer equality: a section's data must be a view into the module's image at the matching
    // offset.
    ASSERT_EQ(s.data, module.image().data() + (s.address - module.base_address()));
  }
  for (const BinarySymbol& s : module.binary_symbols()) {
    ASSERT_TRUE(module.containsAddress(s.address));
    ASSERT_LE(uint64_t{s.address} + s.size, end);
  }
  if (module.pdata_size() != 0) {
    ASSERT_LE(uint64_t{module.pdata_address()} + module.pdata_size(), end);
  }
  // The game data inside must read safely as well.
  const std::span<const uint8_t> resource = module.FindResource(fmt::format("{:08X}", module.title_id()));
  const system::util::XdbfGameData xdbf(resource.data(), resource.size());
  const uint32_t language = xdbf.GetExistingLanguage(2);
  // The results are dropped on purpose; what counts is that lookups with mutated ids stay within
  // the resource.
  for (const auto& entry : xdbf.GetAchievements()) {
    (void)xdbf.GetStringTableEntry(language, entry.label_id);
    (void)xdbf.GetEntry(system::util::kXdbfSectionImage, entry.image_id);
  }
  (void)xdbf.icon();
}

TEST(XexFuzz, MutatedFilesLoadOrFailCleanly) {
  std::vector<std::vector<uint8_t>> seeds;
  for (const char* variant : {"page_size 0x1000", "page_size 0x1000\ncompression basic",
                              "page_size 0x1000\ncompression basic\nencryption retail"}) {
    auto bytes = test::BuildXexFixtureBytes(
        test::SampleXexDescription(std::string("base 0x98000000\n") + variant));
    ASSERT_TRUE(bytes) << bytes.error().message;
    seeds.push_back(std::move(*bytes));
  }
  spdlog::logger* log = GetLoggerRaw(RegisterLogCategory("runtime"));
  const spdlog::level::level_enum level = log->level();
  log->set_level(spdlog::level::off);

  std::mt19937 random(20240611);
  const auto deadline = std::chrono::steady_clock::now() + kBudget;
  int runs = 0, loaded = 0;
  for (; runs < kMaxRuns && std::chrono::steady_clock::now() < deadline; ++runs) {
    // Each run starts from a fresh copy of a seed, taken in turn, so edits do not pile up across
    // runs.
    std::vector<uint8_t> file = seeds[runs % seeds.size()];
    const uint32_t header_size = LoadBigEndian<uint32_t>(file.data() + 8);
    // One to four edits, stopping early once a truncation has emptied the file.
    for (int n = 1 + static_cast<int>(random() % 4); n > 0 && !file.empty(); --n) {
      Mutate(file, random, header_size);
    }
    auto module = XexModule::Load(std::move(file), "fuzz.xex");
    if (module) {
      ++loaded;
      CheckConsistent(**module);
      // An ASSERT in CheckConsistent only leaves that function, so the loop has to look for the
      // failure itself.
      if (testing::Test::HasFatalFailure()) break;
    } else {
      ASSERT_FALSE(IsSuccess(module.error().status));
    }
  }
  log->set_level(level);
  RecordProperty("runs", runs);
  RecordProperty("loaded", loaded);
  EXPECT_GT(runs, 100);
}

}  // namespace
}  // namespace zav::runtime
