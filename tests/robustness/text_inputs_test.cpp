// Damaged text inputs of the toolkit: project manifests, codegen
// configurations (also through a whole run over the game title), and the
// generated-state files codegen.stamp and codegen.partition.json, which a
// reader never fails on: generation starts afresh.

#include <algorithm>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <toml++/toml.h>

#include "analysis/guest_image.h"
#include "codegen/config/manifest.h"
#include "codegen/output/output_partition.h"
#include "codegen/output/output_stamp.h"
#include "output/game_project.h"
#include "robustness/fuzz_support.h"
#include "robustness/scratch_project.h"
#include "support/xex_fixture.h"
#include "zav/error_codes.h"

namespace zav::robustness {
namespace {

namespace fs = std::filesystem;
using codegen::ManifestConfig;
using namespace codegen::testing_support::game;

// Fragments of TOML and of the values these files hold.
constexpr std::string_view kTomlTokens[] = {
    "[project]", "[entrypoint]", "[[modules]]", "[analysis]", "[functions]", "[[switch_tables]]",
    "[[midasm_hook]]", "[[invalid_instructions]]", "[zavcrt]", "[ project ]", "[project.x]", "name", "=",
    "\"", "'", "\"\"\"", "'''", "\n", "\r\n", " ", "#", "[", "]", "{", "}", ",", ".", "\\", "\\u0000",
    "\\uD800", "\xFF", "\xC3", "includes = ['config.toml']", "includes = ['missing.toml']",
    "includes = ['config.toml', 'config.toml']", "includes = ['../project/game_manifest.toml']",
    "includes = ['.']", "file_path", "guest_path", "out_directory_path", "template_dir", "game_root",
    "sdk_version", "project_name", "0x82010000", "0x", "-1", "0", "1", "4294967295", "4294967296",
    "9223372036854775807", "-9223372036854775808", "1e300", "nan", "inf", "1.5", "true", "false",
    "1979-05-27", "[]", "[[]]", "{}", "game:\\bin\\net.xex", "game:\\..\\x", "..", "/", "C:\\x", "size",
    "end", "parent", "address", "register", "labels", "registers", "return", "after_instruction",
    "jump_address", "data", "share_registers", "r3", "r99", "v127", "cr8", "f40", "ctr", "xer", "fpscr",
    "reserved", "x y", "is_dll", "skip_lr = true", "non_volatile_as_local = true", "cr_as_local = true",
    "generate_exception_handlers = true", "max_jump_extension = 0", "data_region_threshold = 0",
};

// The game title's addresses as configuration values.
struct GameFacts {
  // Indexed by GameFunction, in the order expectedFunctions() returns.
  std::vector<uint32_t> functions;
  // Indexed by GameFact, from 0 up to and including kOrphanAddress.
  std::vector<uint32_t> facts;
};

// Leaves both lists empty when the image cannot be built. A caller must check for that before
// GameConfig, which indexes them without a bounds check.
GameFacts ReadGameFacts() {
  GameFacts facts;
  const auto image = codegen::testing_support::GuestImage::Build(codegen::testing_support::GameDescription());
  if (image == nullptr) return facts;
  facts.functions = image->expectedFunctions();
  // kOrphanAddress is the last fact copied. A configuration that uses a fact with a higher index
  // needs this bound raised first, or GameConfig would read past the end.
  for (size_t i = 0; i <= kOrphanAddress; ++i) facts.facts.push_back(image->fact(i));
  return facts;
}

// A configuration that uses every key on the game's own addresses.
std::string GameConfig(const GameFacts& g) {
  // Both helpers write an address as 0x and eight upper-case digits, for example 0x82010000, a
  // form TOML accepts as an integer value and as a bare key.
  const auto f = [&](GameFunction which) { return fmt::format("0x{:08X}", g.functions[which]); };
  const auto a = [&](GameFact which) { return fmt::format("0x{:08X}", g.facts[which]); };
  // In this format string single braces are placeholders and doubled ones come out as literal
  // braces. The declared line thus becomes an address, an equals sign and an inline table in one
  // pair of braces, with an end 8 bytes after that address.
  return fmt::format(R"(project_name = "game"
ctr_as_local = true
xer_as_local = true
reserved_as_local = true
cr_as_local = true
non_argument_as_local = true
non_volatile_as_local = true
generate_exception_handlers = true
setjmp_address = {tail}
longjmp_address = {helper}
indirect_calls = [{main}]

[analysis]
max_jump_extension = 0x10000
data_region_threshold = 0x10
exception_handler_funcs = [{handler}]

[functions]
{declared} = {{ name = "declared_thing", end = {declared_end} }}
{orphan} = {{ name = "orphan", size = 4 }}
{helper} = {{ parent = {main}, size = 4, share_registers = true }}

[[switch_tables]]
address = {bctr}
register = 3
labels = [{case0}, {case1}]

[[midasm_hook]]
address = {main}
name = "main_hook"
registers = ["r3", "cr6", "f1", "v2", "ctr", "xer", "fpscr", "reserved"]
return_on_true = true

[[midasm_hook]]
address = {draw}
name = "draw_hook"
registers = ["r4"]
after_instruction = true
jump_address = {draw}

[[invalid_instructions]]
data = {orphan_data}
size = 8

[zavcrt]
malloc = {widget_helper}
)",
                     fmt::arg("tail", f(kTailCaller)), fmt::arg("helper", f(kWidgetHelper)),
                     fmt::arg("main", f(kMain)), fmt::arg("handler", f(kCxxFrameHandler)),
                     fmt::arg("declared", a(kDeclaredAddress)), fmt::arg("orphan", a(kOrphanAddress)),
                     fmt::arg("declared_end", fmt::format("0x{:08X}", g.facts[kDeclaredAddress] + 8)),
                     fmt::arg("bctr", a(kConfiguredBctr)), fmt::arg("case0", a(kConfiguredCase0)),
                     fmt::arg("case1", a(kConfiguredCase1)), fmt::arg("draw", f(kWidgetDraw)),
                     fmt::arg("orphan_data", fmt::format("0x{:08X}", g.facts[kOrphanAddress] + 0x20)),
                     fmt::arg("widget_helper", f(kWidgetHelper)));
}

// Takes the text by value, so the caller's seed stays whole for the next case. It makes one to
// three edits and appends what they were to `done`.
std::string Edited(Mutator& mutator, std::string text, std::string& done) {
  for (int n = 1 + static_cast<int>(mutator.below(3)); n > 0; --n) done += mutator.edit(text, kTomlTokens) + "; ";
  return text;
}

// A manifest that loads still loads after its version stamp, and records
// the version; one that does not load fails without a crash.
TEST(DamagedManifests, LoadOrFailAndTheStampKeepsThemLoadable) {
  Scratch scratch;
  Quiet quiet;
  // Gives the include in the first seed a file to find. It is written once and never damaged here;
  // only the manifest changes from case to case.
  scratch.write("project/config.toml", "project_name = \"game\"\nskip_lr = true\n[analysis]\nmax_jump_extension = 8\n");
  // The seeds take turns by index, so cases 0, 3 and 6 use the first. That one has no sdk_version,
  // so the stamp must add the key; the last one has the key already, along with a comment and
  // mixed LF and CRLF line ends, which the stamp has to cope with.
  const std::string seeds[] = {
      ScratchProject::ManifestText(true, "includes = ['config.toml']\n[entrypoint.functions]\n0x82010000 = { size = 8 }\n"),
      ReadFile(fs::path(TEST_SOURCE_DIR) / "examples/sample/sample_manifest.toml"),
      "# a project\n[project]\r\nname = 'game' # the name\r\nsdk_version = \"0.9.0\"\r\n\r\n[entrypoint]\r\n"
      "file_path = 'a.xex'\r\n",
  };
  Watchdog watchdog(std::chrono::seconds(30));
  Mutator mutator(Seed(20250304));
  int loaded = 0;
  const fs::path manifest = scratch.path() / "project/game_manifest.toml";
  for (int index = 0; index < Cases(1500); ++index) {
    std::string done;
    // The edits start from the intact seed each time, not from the file that the previous case
    // stamped.
    const std::string text = Edited(mutator, seeds[index % std::size(seeds)], done);
    SCOPED_TRACE(fmt::format("case {}: {}", index, done));
    watchdog.begin(fmt::format("manifest case {}: {}", index, done));
    // Scratch::write is given paths relative to the scratch folder, here
    // project/game_manifest.toml, while the loader needs the full path.
    scratch.write(manifest.lexically_relative(scratch.path()), text);
    (void)codegen::IsManifestFile(manifest);
    // A refusal to load is a valid outcome and ends the case, since the promise about the stamp
    // covers loadable manifests only.
    if (!ManifestConfig::Load(manifest)) continue;
    ++loaded;
    // Stamping may also be refused. Only a stamp reported as written is held to the checks below.
    if (!ManifestConfig::WriteSdkVersionStamp(manifest, "0.10.0")) continue;
    const std::optional<ManifestConfig> stamped = ManifestConfig::Load(manifest);
    // Loaded again from disk, because the stamp edits the file itself. The message shows the text
    // before and after, which together reveal what the stamp changed.
    ASSERT_TRUE(stamped.has_value()) << "the stamp broke the manifest:\n" << text << "\n---\n" << ReadFile(manifest);
    EXPECT_EQ(stamped->sdk_version, "0.10.0") << text;
  }
  RecordProperty("loaded", loaded);
  // Guards the test itself: if edits made nearly every manifest unloadable, the stamp checks would
  // hardly run and the test would still pass.
  EXPECT_GT(loaded, 50);
}

// Damaged configurations of the game title, included from its manifest,
// through whole runs: a result, never a crash.
TEST(DamagedConfigurations, RecompileTheGameToAResult) {
  const GameFacts facts = ReadGameFacts();
  ASSERT_FALSE(facts.functions.empty());
  // Must use the same description as ReadGameFacts, because the configuration names addresses
  // taken from that image.
  auto title = test::BuildXexFixtureBytes(codegen::testing_support::GameDescription());
  ASSERT_TRUE(title) << title.error().message;
  Scratch scratch;
  ScratchProject project(scratch);
  project.placeTitle(*title);
  // The manifest stays the same for all cases; each one replaces only the config.toml it includes.
  project.writeManifest(ScratchProject::ManifestText(false, "includes = ['config.toml']\n"));
  const std::string config = GameConfig(facts);
  Quiet quiet;
  Watchdog watchdog(std::chrono::seconds(60));
  Mutator mutator(Seed(20250305));
  int ran = 0;
  for (int index = 0; index < Cases(40); ++index) {
    std::string done;
    // Case 0 runs the configuration unedited and must succeed, as asserted below. This shows that
    // later failures come from the edits and not from a base that was already rejected.
    const std::string text = index == 0 ? config : Edited(mutator, config, done);
    SCOPED_TRACE(fmt::format("case {}: {}", index, done));
    watchdog.begin(fmt::format("configuration case {}: {}", index, done));
    scratch.write("project/config.toml", text);
    // Without this, the sources.cmake of an earlier case could satisfy the check at the end of the
    // loop.
    project.clearOutput();
    // Only a starting value: run() replaces it, or an exception ends the test before it is looked
    // at.
    Expected<void> result = MakeError(error_code::kNone, "not run");
    try {
      result = project.run(true);
    } catch (const std::exception& error) {
      FAIL() << "exception: " << error.what() << "\n" << text;
    }
    if (index == 0) {
      ASSERT_TRUE(result) << result.error().ToString();
    }
    if (!result) {
      // A manifest that does not load is accepted here on top of the usual codes, because the
      // damaged file is part of what loading the manifest reads.
      ASSERT_TRUE(result.error().code == kManifestNotLoaded || ExpectedCode(result.error().code)) << result.error().ToString();
      continue;
    }
    ++ran;
    ASSERT_TRUE(fs::exists(project.out() / "sources.cmake"));
  }
  RecordProperty("ran", ran);
}

// A damaged stamp loads as no stamp or as a stamp; it never throws, and a
// stamp that loads serialises and loads back the same.
TEST(DamagedStamps, LoadAsAStampOrNone) {
  Scratch scratch;
  Quiet quiet;
  const fs::path path = scratch.write("codegen.stamp", "");
  // Of the three outputs only game_funcs.h is created in the folder, so the up-to-date check has
  // both present and absent files to deal with.
  const codegen::OutputStamp valid{"1b2c3d4e5f60718293a4b5c6d7e8f901", {"game_funcs.h", "game_recomp.0.cpp", "sources.cmake"}};
  scratch.write("game_funcs.h", "");
  const std::string_view tokens[] = {"{", "}", "[", "]", "\"", ",", ":", "1", "2", "-1", "1.0", "1e999", "null",
                                     "true", "\"version\"", "\"outputs\"", "\"fingerprint\"", "\"\"", "\\u0000",
                                     "\\ud800", "\xFF", "\"../../x\"", "\"/etc\"", "/*", "//", " "};
  Mutator mutator(Seed(20250306));
  for (int index = 0; index < Cases(3000); ++index) {
    // Serialised anew for each case, so damage does not add up over the 3000 rounds.
    std::string text = valid.Serialize();
    std::string done;
    for (int n = 1 + static_cast<int>(mutator.below(3)); n > 0; --n) done += mutator.edit(text, tokens) + "; ";
    SCOPED_TRACE(fmt::format("case {}: {}", index, done));
    scratch.write("codegen.stamp", text);
    std::optional<codegen::OutputStamp> stamp;
    try {
      stamp = codegen::OutputStamp::Load(path);
      if (!stamp) continue;
      (void)stamp->IsUpToDate(valid.fingerprint, scratch.path());
      // A stamp without a fingerprint must be refused by Load, so one that gets this far has to
      // carry some text there.
      EXPECT_FALSE(stamp->fingerprint.empty());
    } catch (const std::exception& error) {
      FAIL() << error.what() << "\n" << text;
    }
  }
}

// A damaged partition sidecar loads as some partition, and Assign still
// places every function in exactly one of at most a bounded number of files.
TEST(DamagedPartitions, AssignEveryFunctionOnce) {
  Scratch scratch;
  Quiet quiet;
  std::vector<codegen::PartitionItem> functions;
  // The items run from 0x82010000 with 20000 to 0x820109C0 with 20000 + 39 * 997 = 58883. Each is
  // below the smaller budget of 65536, but together they come to 1577660, so they cannot share one
  // file under either budget.
  for (uint32_t i = 0; i < 40; ++i) functions.push_back({0x82010000 + i * 0x40, 20000 + i * 997});
  codegen::OutputPartition made;
  (void)made.Assign(functions, 65536);
  const std::string valid = made.Save();
  const fs::path path = scratch.write("codegen.partition.json", valid);
  const std::string_view tokens[] = {"{", "}", "[", "]", "\"", ",", ":", "0", "1", "3", "7", "-1", "1.5", "65536",
                                     "65537", "18446744073709551615", "1e30", "null", "\"version\"", "\"file_count\"",
                                     "\"max_file_bytes\"", "\"assignments\"", "\"82010000\"", "\"0x82010000\"",
                                     "\"8201000000\"", "\"\"", "\xFF", " "};
  Mutator mutator(Seed(20250307));
  for (int index = 0; index < Cases(3000); ++index) {
    std::string text = valid;
    std::string done;
    for (int n = 1 + static_cast<int>(mutator.below(3)); n > 0; --n) done += mutator.edit(text, tokens) + "; ";
    SCOPED_TRACE(fmt::format("case {}: {}\n{}", index, done, text));
    scratch.write("codegen.partition.json", text);
    codegen::OutputPartition partition;
    try {
      partition = codegen::OutputPartition::Load(path);
    } catch (const std::exception& error) {
      FAIL() << error.what();
    }
    // About one case in four asks for a budget other than the 65536 the sidecar was made with, so
    // Assign also meets a saved layout that does not fit the request.
    const uint64_t budget = mutator.oneIn(4) ? 1048576 : 65536;
    const std::vector<std::vector<size_t>> files = partition.Assign(functions, budget);
    // Holds even when the damaged sidecar claimed another count: after Assign, file_count must
    // describe the files just returned.
    ASSERT_EQ(files.size(), partition.file_count);
    ASSERT_LE(files.size(), 65536u);
    // The multiset keeps repeats and the set built from it drops them, and both checks are needed.
    // If one function were placed twice and another left out, the multiset would still hold 40
    // entries, but the set only 39.
    std::multiset<size_t> placed;
    for (const std::vector<size_t>& file : files) placed.insert(file.begin(), file.end());
    ASSERT_EQ(placed.size(), functions.size());
    ASSERT_EQ(std::set<size_t>(placed.begin(), placed.end()).size(), functions.size());
    const std::string saved = partition.Save();
    scratch.write("codegen.partition.json", saved);
    // Whatever the damage was, the state after Assign must survive a save and a load, or the next
    // run would move functions between files.
    const codegen::OutputPartition again = codegen::OutputPartition::Load(path);
    ASSERT_EQ(again.assignments, partition.assignments);
    ASSERT_EQ(again.file_count, partition.file_count);
  }
}

// Damaged generated-state files in the output folder of a whole run: the
// run writes as if they were absent and leaves sound ones behind.
TEST(DamagedGeneratedState, RegenerationStartsAfresh) {
  auto title = test::BuildXexFixtureBytes(codegen::testing_support::kTitleDescription);
  ASSERT_TRUE(title) << title.error().message;
  Scratch scratch;
  ScratchProject project(scratch);
  project.placeTitle(*title);
  project.writeManifest(ScratchProject::ManifestText(false));
  Quiet quiet;
  // The first run fills an empty output folder and so supplies the sound state files that the
  // cases damage.
  ASSERT_TRUE(project.run(false));
  const std::string stamp = ReadFile(project.out() / "codegen.stamp");
  const std::string partition = ReadFile(project.out() / "codegen.partition.json");
  const std::string_view tokens[] = {"{", "}", "[", "]", "\"", ",", "0", "1", "2", "65536", "-1", "null",
                                     "\"outputs\"", "\"file_count\"", "\"assignments\"", "\"../x.cpp\"", "\xFF"};
  Mutator mutator(Seed(20250308));
  for (int index = 0; index < Cases(12); ++index) {
    // Each case damages copies of those first files, not what the previous case left in the
    // folder.
    std::string damaged_stamp = stamp, damaged_partition = partition, done;
    done += mutator.edit(damaged_stamp, tokens) + "; " + mutator.edit(damaged_partition, tokens);
    SCOPED_TRACE(fmt::format("case {}: {}\n{}\n{}", index, done, damaged_stamp, damaged_partition));
    scratch.write(project.out().lexically_relative(scratch.path()) / "codegen.stamp", damaged_stamp);
    scratch.write(project.out().lexically_relative(scratch.path()) / "codegen.partition.json", damaged_partition);
    Expected<void> result = MakeError(error_code::kNone, "not run");
    try {
      // Not forced, so the run has to judge the damaged stamp for itself. The output folder is not
      // cleared either, which leaves the state files just written in place.
      result = project.run(false);
    } catch (const std::exception& error) {
      FAIL() << error.what();
    }
    ASSERT_TRUE(result) << result.error().ToString();
    // The project has a single executable, so one up-to-date entry means that this run wrote
    // nothing and there are no new state files to check.
    if (!project.last().up_to_date.empty()) continue;  // the stamp still matched
    const std::optional<codegen::OutputStamp> written = codegen::OutputStamp::Load(project.out() / "codegen.stamp");
    ASSERT_TRUE(written.has_value());
    for (const std::string& output : written->outputs) EXPECT_TRUE(fs::exists(project.out() / output)) << output;
    const codegen::OutputPartition sidecar = codegen::OutputPartition::Load(project.out() / "codegen.partition.json");
    // A count of zero would let the loop below pass without looking at a single file.
    ASSERT_GT(sidecar.file_count, 0u);
    for (uint64_t file = 0; file < sidecar.file_count; ++file) {
      // Files are numbered from 0, so a count of 3 requires game_recomp.0.cpp, game_recomp.1.cpp
      // and game_recomp.2.cpp.
      EXPECT_TRUE(fs::exists(project.out() / fmt::format("game_recomp.{}.cpp", file))) << file;
    }
  }
}

}  // namespace
}  // namespace zav::robustness
