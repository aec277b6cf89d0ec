// Choosing the processor variants, the job count and the build's own
// steps, in this process; the whole build with stand-in tools is in
// build_run_test.cpp.
#include <gtest/gtest.h>

#include "game_test_support.h"
#include "test_support.h"
#include "toolchain/build_jobs.h"
#include "toolchain/build_steps.h"
#include "toolchain/build_variants.h"
#include "util/files.h"
#include "util/text.h"

namespace installer {
namespace {

using test::printed;

// Kept in 64 bits: 64 * kGiB is 2^36, which would overflow a 32-bit type.
constexpr uint64_t kGiB = uint64_t{1} << 30;

TEST(BuildJobs, OnePerFourGigabytesAtMostEight) {
  // An empty option means that no job count was asked for, an empty memory that its size is
  // unknown.
  struct Case {
    std::optional<uint64_t> option;
    uint32_t processors;
    std::optional<uint64_t> memory;
    uint64_t jobs;
  };
  // Without an option the count is the smallest of the processors, the whole 4 GiB units of memory
  // and 8, but at least 1. Memory rounds down: 16 GiB less 4096 bytes gives 3, and one byte short
  // of 4 GiB gives 0, raised to 1. With unknown memory the limit is 4. A given option is passed
  // through as it is, even 0.
  const Case cases[] = {
      {std::nullopt, 16, 16 * kGiB, 4},
      {std::nullopt, 16, 16 * kGiB + 4096, 4},
      {std::nullopt, 16, 16 * kGiB - 4096, 3},
      {std::nullopt, 16, 64 * kGiB, 8},
      {std::nullopt, 16, 4 * kGiB - 1, 1},
      {std::nullopt, 16, 0, 1},
      {std::nullopt, 16, 4 * kGiB, 1},
      {std::nullopt, 2, 64 * kGiB, 2},
      {std::nullopt, 0, 64 * kGiB, 4},  // no processors reported counts as 4
      {std::nullopt, 16, std::nullopt, 4},
      {std::nullopt, 3, std::nullopt, 3},
      {std::nullopt, 0, std::nullopt, 4},
      {uint64_t{12}, 2, 1 * kGiB, 12},  // --build-jobs wins
      {uint64_t{0}, 16, 64 * kGiB, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(build_job_count(c.option, c.processors, c.memory), c.jobs)
        << c.processors << " processors, " << (c.memory ? std::to_string(*c.memory) : "unknown") << " bytes";
  }
  EXPECT_EQ(processors_or_four(0), 4u);
  EXPECT_EQ(processors_or_four(6), 6u);
}

TEST(ForwardSlashes, EveryValueNamesUnchanged) {
  PlaceholderContext context;
  context.set("port", "C:\\P\\port");
  // Each backslash is replaced on its own, so a doubled one becomes "//" and is not merged. The
  // name "a\b" keeps its backslash, or later lookups under that name would fail.
  context.set("a\\b", "x\\\\y/z");
  const PlaceholderContext slashed = with_forward_slashes(context);
  EXPECT_EQ(slashed.pairs(), (std::vector<std::pair<std::string, std::string>>{{"port", "C:/P/port"},
                                                                              {"a\\b", "x//y/z"}}));
  // The conversion works on a copy; the original keeps its native separators.
  EXPECT_EQ(*context.find("port"), "C:\\P\\port");
}

class ChooseVariants : public test::TempDirTest {
 protected:
  InstallerContext context(bool cpu_variants, std::optional<std::string> cpu) const {
    InstallerContext out;
    out.root = dir;
    out.installer = dir / "installer";
    out.manifest.build.cpu_variants = cpu_variants;
    // The template decides where an earlier install is looked for: the flavor is filled in and the
    // resulting file checked for.
    out.manifest.build.exe = "{port}/out/{flavor}/game.exe";
    out.options.cpu = std::move(cpu);
    return out;
  }
  // Sets only the port; the flavor is left to the code under test, which needs a different one for
  // each variant.
  PlaceholderContext placeholders() const {
    PlaceholderContext values;
    values.set_path("port", dir / "port");
    return values;
  }
  // Leaves the file that an earlier install would have left, for example
  // port/out/install-compat/game.exe.
  void earlier(std::string_view flavor) const { write("port/out/" + std::string(flavor) + "/game.exe", "built"); }
};

// The first flag stands for AVX2/FMA and the second for SSE4.2/POPCNT, as the expected lines below
// show. The remaining values are the same for all three machines and play no part in the choice.
constexpr BuildMachine kFast{true, true, 8, 32 * kGiB};
constexpr BuildMachine kCompatible{false, true, 8, 32 * kGiB};
constexpr BuildMachine kTooOld{false, false, 8, 32 * kGiB};

constexpr std::string_view kFastLine = "    Processor: AVX2/FMA (the fast build runs here)\n";
constexpr std::string_view kCompatibleLine = "    Processor: no AVX2 (the compatible build runs here)\n";
constexpr std::string_view kTooOldLine =
    "    Processor: no SSE4.2/POPCNT: neither build of the game can run on this processor\n";
// Expected only when AVX2 is asked for explicitly on a processor without it; the choice is still
// honoured.
constexpr std::string_view kAvx2OnlyWarning =
    "    WARNING: building only the AVX2 version, which this PC's processor cannot run\n";

TEST_F(ChooseVariants, FromTheOptionTheProcessorAndEarlierBuilds) {
  using V = BuildVariant;
  struct Case {
    const char* what;
    bool cpu_variants;
    std::optional<std::string> cpu;
    BuildMachine machine;
    std::vector<std::string_view> earlier;
    std::vector<V> variants;
    std::string out;
  };
  const std::string earlier_compat =
      "    An earlier install also built the compatible (no AVX2) version; rebuilding it too.\n";
  const std::string earlier_fast = "    An earlier install also built the AVX2 (fast) version; rebuilding it too.\n";
  // The variant that suits this processor comes first. Automatic choice adds the other one if an
  // earlier install built it, and says so before the processor line. An explicit single choice
  // ignores earlier builds. Without cpu_variants the result is the AVX2 variant alone with nothing
  // printed, whatever the option or the processor.
  const Case cases[] = {
      {"one variant only", false, "both", kTooOld, {"install-compat"}, {V::Avx2}, ""},
      {"one variant, no option", false, std::nullopt, kCompatible, {}, {V::Avx2}, ""},
      {"auto on an AVX2 processor", true, std::nullopt, kFast, {}, {V::Avx2}, std::string(kFastLine)},
      {"an earlier compatible build", true, std::nullopt, kFast, {"install-compat"}, {V::Avx2, V::Compat},
       earlier_compat + std::string(kFastLine)},
      {"auto without AVX2, an earlier fast build", true, "auto", kCompatible, {"install"}, {V::Compat, V::Avx2},
       earlier_fast + std::string(kCompatibleLine)},
      {"both without AVX2", true, "both", kCompatible, {}, {V::Compat, V::Avx2}, std::string(kCompatibleLine)},
      {"both with AVX2", true, "both", kFast, {}, {V::Avx2, V::Compat}, std::string(kFastLine)},
      {"avx2 without AVX2", true, "avx2", kCompatible, {"install-compat"}, {V::Avx2},
       std::string(kCompatibleLine) + std::string(kAvx2OnlyWarning)},
      {"compat with AVX2", true, "compat", kFast, {"install"}, {V::Compat}, std::string(kFastLine)},
      {"a processor too old", true, std::nullopt, kTooOld, {}, {V::Compat}, std::string(kTooOldLine)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An executable left by the previous case would count as an earlier build and add a variant.
    fs::remove_all(dir / "port");
    for (const std::string_view flavor : c.earlier) earlier(flavor);
    Result<std::vector<BuildVariant>> chosen;
    // The lambda stores the result while printed() collects the output, so one call gives both to
    // compare.
    const std::string out =
        printed([&] { chosen = choose_variants(context(c.cpu_variants, c.cpu), placeholders(), c.machine); });
    ASSERT_TRUE(chosen.has_value()) << chosen.error();
    EXPECT_EQ(*chosen, c.variants);
    EXPECT_EQ(out, c.out);
  }
}

TEST_F(ChooseVariants, AnExecutableTextThatDoesNotExpand) {
  InstallerContext broken = context(true, std::nullopt);
  // Automatic choice has to expand this path to look for earlier builds, so an unknown placeholder
  // makes the whole choice fail.
  broken.manifest.build.exe = "{nowhere}/game.exe";
  EXPECT_EQ(choose_variants(broken, placeholders(), kFast).error(),
            "unknown placeholder {nowhere} in \"{nowhere}/game.exe\"");
  // An explicit choice never looks at earlier builds.
  broken.options.cpu = "both";
  Result<std::vector<BuildVariant>> chosen;
  test::printed([&] { chosen = choose_variants(broken, placeholders(), kFast); });
  EXPECT_TRUE(chosen.has_value());
}

TEST(BuildVariant, LabelsAndPlaceholders) {
  EXPECT_EQ(variant_label(BuildVariant::Avx2), "AVX2 (fast)");
  EXPECT_EQ(variant_label(BuildVariant::Compat), "compatible (no AVX2)");
  // The flavor becomes a folder name in the executable's path. If it changed, builds from earlier
  // installs would no longer be recognised.
  EXPECT_EQ(variant_flavor(BuildVariant::Avx2), "install");
  EXPECT_EQ(variant_flavor(BuildVariant::Compat), "install-compat");
  EXPECT_EQ(variant_avx2(BuildVariant::Avx2), "ON");
  EXPECT_EQ(variant_avx2(BuildVariant::Compat), "OFF");
}

// The build's own steps as real children.
class BuildSteps : public test::TempDirTest {
 protected:
  static Step step(std::string id, TextList run, bool optional = false) {
    Step out;
    // The title has to be made before id is moved from on the next line.
    out.title = "Title " + id;
    out.id = std::move(id);
    out.run = std::move(run);
    out.optional = optional;
    return out;
  }
  static std::string child() { return path_text(test::sibling_program("installer_test_child")); }
  PlaceholderContext values() const {
    PlaceholderContext out;
    out.set_path("work", dir);
    return out;
  }
};

TEST_F(BuildSteps, HeadingsWarningsAndTheFirstRealFailure) {
  // The five steps cover each outcome: success, a failure that is tolerated because the step is
  // optional, a logged step, a failure that ends the run, and a step that must not be reached.
  std::vector<Step> steps = {
      step("first", {child(), "append", "{work}/order.txt", "first"}),
      step("maybe", {child(), "exit", "3"}, true),
      step("logged", {child(), "args", "one", "two"}),
      step("broken", {child(), "exit", "4"}),
      step("never", {child(), "append", "{work}/order.txt", "never"}),
  };
  // The placeholder is expanded, and the logs folder is not made here, so the run itself has to
  // create it.
  steps[2].log = "{work}/logs/logged.log";
  Result<> ran;
  const std::string out = printed([&] { ran = run_build_steps(dir, steps, "Building the graphics plugin", values(), {}); });
  const std::string shown = child() + " exit ";
  // Only the required step's failure is returned, under its title; the optional one appears as a
  // warning under its id.
  EXPECT_EQ(ran.error(), "Title broken: command failed (4): " + shown + "4");
  EXPECT_EQ(out, "\n==> Building the graphics plugin (1/5): Title first\n"
                 "\n==> Building the graphics plugin (2/5): Title maybe\n"
                 "    WARNING: 'maybe' failed: command failed (3): " + shown + "3\n"
                 "\n==> Building the graphics plugin (3/5): Title logged\n"
                 "\n"
                 "\n==> Building the graphics plugin (4/5): Title broken\n");
  // The last step would have appended "never", so this file shows that the run stopped at the
  // failure.
  EXPECT_EQ(test::slurp(dir / "order.txt"), "first\n");
  // The log starts with the command line after "$ ", followed by what the child printed.
  EXPECT_EQ(test::slurp(dir / "logs/logged.log"), "$ " + child() + " args one two\none\ntwo\n");

  // An empty list prints no heading and succeeds, replacing the error left in ran by the previous
  // run.
  EXPECT_EQ(printed([&] { ran = run_build_steps(dir, {}, "Finishing the build", values(), {}); }), "");
  EXPECT_TRUE(ran.has_value());
  // A log path that does not expand is an error of the run, just like a failing command.
  steps[0].log = "{nothing}.log";
  printed([&] { ran = run_build_steps(dir, steps, "x", values(), {}); });
  EXPECT_EQ(ran.error(), "unknown placeholder {nothing} in \"{nothing}.log\"");
}

TEST_F(BuildSteps, TheBuildEnvironmentReachesEveryStep) {
  std::vector<Step> steps = {step("env", {child(), "save-env", "{work}/env.txt", "BUILD_TOOL", "PYTHONUTF8"})};
  // The same variable is also set by the toolchain below; the step's own value has to win.
  // PYTHONUTF8 is set by neither, so its value of 1 comes from the run itself.
  steps[0].env = {{"BUILD_TOOL", "from the step"}};
  // Captures steps by reference, so the second call sees the step without its own variables.
  const auto run = [&] {
    Result<> ran;
    printed([&] { ran = run_build_steps(dir, steps, "x", values(), {{"BUILD_TOOL", "from the toolchain"}}); });
    return ran.has_value();
  };
  EXPECT_TRUE(run());
  EXPECT_EQ(test::slurp(dir / "env.txt"), "BUILD_TOOL=from the step\nPYTHONUTF8=1\n");
  steps[0].env.clear();
  EXPECT_TRUE(run());
  EXPECT_EQ(test::slurp(dir / "env.txt"), "BUILD_TOOL=from the toolchain\nPYTHONUTF8=1\n");
}

TEST_F(BuildSteps, ACommandFromTheManifestsArguments) {
  InstallerContext context;
  context.root = dir;
  Toolchain tools;
  // Two spellings of PATH in a fixed order: the command has to carry the list unchanged, neither
  // merged nor sorted.
  tools.env = {{"Path", "one"}, {"LIB", "x"}, {"PATH", "two"}};
  PlaceholderContext slashed;
  slashed.set("cmake", "C:/VS/cmake.exe");
  slashed.set("port", "C:/P/port");
  // The first argument becomes the program and the rest its arguments, each expanded on its own,
  // so "{port}/out dir" stays one argument in spite of the blank.
  const auto command =
      command_from_args({"{cmake}", "-S", "{port}", "-B", "{port}/out dir"}, slashed, context, tools);
  ASSERT_TRUE(command.has_value());
  EXPECT_EQ(path_text(command->program), "C:/VS/cmake.exe");
  // Only the argument with a blank is quoted in the displayed text.
  EXPECT_EQ(command_line_text(*command), "C:/VS/cmake.exe -S C:/P/port -B \"C:/P/port/out dir\"");
  // The command runs in the context's root folder.
  EXPECT_EQ(command->cwd, dir);
  EXPECT_EQ(command->env, tools.env);
  EXPECT_EQ(command_from_args({"{cmake}", "{x}"}, slashed, context, tools).error(),
            "unknown placeholder {x} in \"{x}\"");
}

}  // namespace
}  // namespace installer
