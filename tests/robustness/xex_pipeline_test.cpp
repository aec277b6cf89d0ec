// Damaged executables through the whole toolkit: a valid title is built by
// the fixture builder, damaged (bits, bytes and words in its headers,
// section table, exception directory, jump and virtual tables, exception
// records, import records, XDBF resource and code, or cut short), and the
// project recompiler takes the project from its manifest to written files.
// Each run must end in a result, never a crash, a sanitizer report or a
// hang; for a sample of the damaged titles the written sources are
// compiled with clang++ under the flags of generated code.

#include <filesystem>
#include <functional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "analysis/guest_image.h"
#include "codegen/analysis/analyze.h"
#include "codegen/graph/codegen_context.h"
#include "codegen/output/output_stamp.h"
#include "output/game_project.h"
#include "robustness/fuzz_support.h"
#include "robustness/scratch_project.h"
#include "support/xex_fixture.h"
#include "zav/byte_order.h"
#include "zav/error_codes.h"
#include "zav/runtime/export_resolver.h"
#include "zav/runtime/xex_module.h"

namespace zav::robustness {
namespace {

namespace fs = std::filesystem;

// A valid title to damage and what is worth damaging in it.
struct Title {
  std::string name;
  std::vector<uint8_t> bytes;
  std::vector<Region> regions;
  std::vector<uint32_t> words;
};

// Instructions that steer analysis: returns, indirect branches, branches
// to themselves and far away, fragments of the jump-table idiom, traps, and
// words that are no instruction.
constexpr uint32_t kInstructionWords[] = {
    0x4E800020, 0x4E800420, 0x4E800421, 0x48000000, 0x48000001, 0x4BFFFFFC, 0x49FFFFFD, 0x41820000,
    0x4082FFFC, 0x3D608202, 0x396B0000, 0x7D6903A6, 0x7C0B602E, 0x5560103A, 0x2B03FFFF, 0x41990010,
    0x7D8802A6, 0x9421FFA0, 0x44000002, 0x7FE00008, 0x00000000, 0xFFFFFFFF, 0x4C000064, 0x7C0004AC,
    0x11ABCD03, 0x13FFFFFF, 0x7C6303D6, 0xFC00F81E,
};
constexpr uint32_t kSizes[] = {0, 1, 2, 3, 4, 8, 0x10, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x10000, 0x7FFFFFFF,
                               0x80000000, 0xFFFFFFF0, 0xFFFFFFFC, 0xFFFFFFFF};

Title MakeTitle(std::string name, std::string_view description, const fs::path& base_folder = {}) {
  Title seed{std::move(name), {}, {}, {}};
  auto bytes = test::BuildXexFixtureBytes(description, base_folder);
  if (!bytes) {
    ADD_FAILURE() << seed.name << ": " << bytes.error().message;
    return seed;
  }
  seed.bytes = std::move(*bytes);
  auto module = runtime::XexModule::Load(seed.bytes, seed.name);
  if (!module) {
    ADD_FAILURE() << seed.name << ": " << module.error().message;
    return seed;
  }
  const runtime::XexModule& image = **module;
  const uint32_t header_size = LoadBigEndian<uint32_t>(seed.bytes.data() + 8);
  seed.regions.push_back({"headers", 0, header_size, 4});
  seed.words.insert(seed.words.end(), std::begin(kSizes), std::end(kSizes));
  seed.words.insert(seed.words.end(), std::begin(kInstructionWords), std::end(kInstructionWords));
  for (const uint32_t address : {image.base_address(), image.base_address() + image.image_size(),
                                 image.entry_point(), image.pdata_address(), image.base_address() - 4}) {
    seed.words.push_back(address);
  }
  // Without compression or encryption the payload is the image itself.
  const bool raw = seed.bytes.size() == uint64_t{header_size} + image.image_size();
  if (!raw) return seed;
  seed.regions.push_back({"PE headers", header_size, header_size + 0x400ull, 3});
  for (const runtime::BinarySection& section : image.binary_sections()) {
    const uint64_t begin = header_size + uint64_t{section.address - image.base_address()};
    const int weight = section.name == ".text" || section.name == ".rdata" || section.name == ".pdata" ? 3 : 1;
    seed.regions.push_back({section.name, begin, begin + section.size, weight});
    for (const uint32_t at : {section.address, section.address + section.size, section.address + 4,
                              section.address + section.size / 2, section.address + section.size - 4}) {
      seed.words.push_back(at);
    }
  }
  return seed;
}

std::vector<Title> Titles() {
  using codegen::testing_support::GameDescription;
  const fs::path sample = fs::path(TEST_SOURCE_DIR) / "examples/sample";
  std::string sample_raw = ReadFile(sample / "default.xexdesc");
  for (const std::string_view line : {"compression basic\n", "encryption retail\n"}) {
    sample_raw.erase(sample_raw.find(line), line.size());
  }
  std::vector<Title> seeds;
  seeds.push_back(MakeTitle("game", GameDescription("title_id 0x4D5307E6")));
  seeds.push_back(MakeTitle("game-4k-pages", GameDescription("page_size 0x1000")));
  seeds.push_back(MakeTitle("title", codegen::testing_support::kTitleDescription));
  seeds.push_back(MakeTitle("sample", sample_raw, sample));
  seeds.push_back(MakeTitle("sample-encrypted", ReadFile(sample / "default.xexdesc"), sample));
  return seeds;
}

// A damaged copy of the seed: mostly one to four damages in its regions,
// sometimes a cut. Returns what was done.
std::string Damage(Mutator& mutator, const Title& seed, std::vector<uint8_t>& title) {
  title = seed.bytes;
  if (mutator.oneIn(12)) return mutator.truncate(title);
  std::string done;
  for (int n = 1 + static_cast<int>(mutator.below(4)); n > 0; --n) {
    done += mutator.damage(title, seed.regions, seed.words) + "; ";
  }
  return done;
}

// Many damaged titles through loading and analysis alone, the part of the
// pipeline that reads the guest's tables.
TEST(DamagedTitles, LoadAndAnalyseToAResult) {
  const std::vector<Title> seeds = Titles();
  ASSERT_FALSE(testing::Test::HasFailure());
  Quiet quiet;
  runtime::ExportResolver resolver;
  for (const char* library : {"xboxkrnl.exe", "xam.xex"}) {
    ASSERT_TRUE(resolver.LoadTable(library, fmt::format("{}/runtime/data/exports/{}.tsv", TEST_SOURCE_DIR, library)));
  }
  Watchdog watchdog(std::chrono::seconds(60));
  Mutator mutator(Seed(20250302));
  const int cases = Cases(300);
  int loaded = 0, analysed = 0;
  for (int index = 0; index < cases; ++index) {
    const Title& seed = seeds[static_cast<size_t>(index) % seeds.size()];
    std::vector<uint8_t> title;
    const std::string description = fmt::format("case {} of seed {}: {}", index, seed.name, Damage(mutator, seed, title));
    SCOPED_TRACE(description);
    watchdog.begin(description);
    auto module = runtime::XexModule::Load(std::move(title), "default.xex");
    if (!module) continue;
    ++loaded;
    codegen::CodegenContext context(codegen::BinaryView::fromModule(**module), codegen::CodegenConfig{});
    context.export_resolver = &resolver;
    context.analysis.entry_address = (*module)->entry_point();
    const Expected<void> result = codegen::Analyze(context, nullptr);
    if (result) {
      ++analysed;
    } else {
      ASSERT_TRUE(ExpectedCode(result.error().code)) << result.error().ToString();
    }
  }
  RecordProperty("loaded", loaded);
  RecordProperty("analysed", analysed);
  EXPECT_GT(loaded, cases / 4) << "too few damaged titles load to test the analysis";
}

// Fewer damaged titles through the whole project recompiler, each project
// written into a scratch folder; a sample of them is compiled.
TEST(DamagedTitles, RecompileToAResultAndWrittenCodeCompiles) {
  const std::vector<Title> seeds = Titles();
  ASSERT_FALSE(testing::Test::HasFailure());
  Scratch scratch;
  ScratchProject project(scratch);
  Quiet quiet;
  Watchdog watchdog(std::chrono::seconds(60));
  Mutator mutator(Seed(20250301));

  const int cases = Cases(20);
  const int compile_every = std::max(1, cases / Cases(2));
  int next_compile = 0;
  int written = 0, compiled = 0;
  for (int index = 0; index < cases; ++index) {
    const Title& seed = seeds[static_cast<size_t>(index) % seeds.size()];
    std::vector<uint8_t> title;
    const std::string damage = Damage(mutator, seed, title);
    const bool with_dll = index % 5 == 0;
    const bool force = index % 3 != 0;
    const std::string description = fmt::format("case {} of seed {} ({}{}): {}", index, seed.name,
                                                with_dll ? "with the DLL, " : "", force ? "forced" : "not forced",
                                                damage);
    SCOPED_TRACE(description);
    watchdog.begin(description);

    project.placeTitle(title);
    project.writeManifest(ScratchProject::ManifestText(with_dll));
    project.clearOutput();
    Expected<void> result = MakeError(error_code::kNone, "not run");
    try {
      result = project.run(force);
    } catch (const std::exception& error) {
      FAIL() << "exception: " << error.what();
    }
    if (!result) {
      ASSERT_TRUE(ExpectedCode(result.error().code)) << result.error().ToString();
      continue;
    }
    ++written;
    const fs::path out = project.out("default");
    ASSERT_TRUE(fs::exists(out / "sources.cmake"));
    ASSERT_TRUE(codegen::OutputStamp::Load(out / "codegen.stamp").has_value());
    if (with_dll) {
      ASSERT_TRUE(fs::exists(out / "module_registry.cpp"));
    }

    if (index >= next_compile && HaveClang()) {
      next_compile = index + compile_every;
      const std::string errors = SyntaxErrors(SourcesOf(out), {out});
      ASSERT_EQ(errors, "") << "the written sources do not compile";
      ++compiled;
      // Unchanged input: the next build's run skips every executable.
      const Expected<void> again = project.run(false);
      ASSERT_TRUE(again) << again.error().ToString();
      EXPECT_TRUE(project.last().written.empty());
      EXPECT_EQ(project.last().up_to_date.size(), with_dll ? 2u : 1u);
    }
  }
  RecordProperty("written", written);
  RecordProperty("compiled", compiled);
  EXPECT_GT(written, cases / 10) << "too few damaged titles reach the writer to test it";
}

}  // namespace
}  // namespace zav::robustness
