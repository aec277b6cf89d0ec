// The pipeline run by a child driver (the test child's "pipeline" mode),
// its steps real child processes.
#include <gtest/gtest.h>

#include "pipeline/steps.h"
#include "test_support.h"
#include "util/files.h"
#include "util/text.h"

namespace installer {
namespace {

using test::slurp;

// Ends in a complete [launch] table, so [[step]] tables can be appended directly. With nothing
// appended it is a manifest without steps.
constexpr std::string_view kManifestHead =
    "[game]\ntitle = 'Test'\n[layout]\nport = 'port'\ntoolkit = 'toolkit'\n[python]\n[generated]\n"
    "[build]\nexe = 'x'\n[launch]\nname = 'n'\n";

// Makes a TOML literal string, in which the backslashes of a Windows path are not escapes. A path
// holding a single quote would end the string early.
std::string literal(const fs::path& path) { return "'" + path_text(path) + "'"; }

// A test writes a manifest, lets run() start the driver on it, then checks the captured output,
// the state file and what the steps left in the work folder. State and work files outlive a run,
// so a second run() in the same test continues from the first. Two tests call run_step in the
// test's own process instead, with a Step built by hand.
class Pipeline : public test::TempDirTest {
 protected:
  // root is built from dir, so the base class has to be set up first. Creating root/installer
  // creates root as well, which ALaterSettingOfANameWins needs because it writes no manifest.
  void SetUp() override {
    TempDirTest::SetUp();
    root = dir / "root";
    fs::create_directories(root / "installer");
  }

  // One program plays both parts: its first argument makes it the driver ("pipeline") or a step
  // such as 'append' or 'exit'.
  static fs::path child() { return test::sibling_program("installer_test_child"); }

  // A [[step]] table that runs the test child with these arguments.
  static std::string step(std::string_view id, std::string_view args, std::string_view extra = {}) {
    // args is pasted into the TOML array, so callers quote its items themselves. extra follows as
    // whole key lines that bring their own line ends.
    return "[[step]]\nid = '" + std::string(id) + "'\nrun = [" + literal(child()) + ", " + std::string(args) + "]\n" +
           std::string(extra);
  }

  // Replaces an earlier manifest but leaves .installer alone, so steps recorded as done under the
  // same hash still count as done for the new manifest.
  void manifest(const std::string& steps) const {
    write("root/installer/tovin2-installer.toml", std::string(kManifestHead) + steps);
  }

  // The hash stands for the executable in the state's `xex` line. Keeping the default makes a
  // second run a resumption; another value makes it a fresh start.
  test::Captured run(std::string_view hash = "h1", bool regen = false) const {
    ProcessCommand command;
    command.program = child();
    command.args = {"pipeline", path_text(root), std::string(hash)};
    if (regen) command.args.emplace_back("regen");
    return test::capture(command);
  }

  std::string state() const { return slurp(root / ".installer" / "state"); }
  std::string work_file(std::string_view name) const { return slurp(root / ".installer" / "work" / text_path(name)); }
  // The display text of a step command that runs the child.
  static std::string shown(std::string_view args) { return path_text(child()) + " " + std::string(args); }

  fs::path root;
};

// Steps append their letter to order.txt, which no run clears, so the file shows the order of
// execution across this whole test. Steps b and c have no title and are announced by their ids.
TEST_F(Pipeline, RunsEachStepOnceAndSkipsWhatIsDone) {
  manifest(step("a", "'append', '{work}/order.txt', 'a'", "title = 'Step A'\nnote = 'the first'\n") +
           step("b", "'append', '{work}/order.txt', 'b'") + step("c", "'append', '{work}/order.txt', 'c'"));
  const auto first = run();
  ASSERT_EQ(first.code, 0u) << first.out;
  EXPECT_EQ(first.out, "\n==> [1/3] Step A\n    the first\n\n==> [2/3] b\n\n==> [3/3] c\n");
  EXPECT_EQ(work_file("order.txt"), "a\nb\nc\n");
  EXPECT_EQ(state(), "xex h1\ndone a\ndone b\ndone c\n");

  // Everything done for this hash: nothing runs and the state is not
  // rewritten, so its `applied` stays.
  write("root/.installer/state", "xex h1\ndone a\ndone b\ndone c\napplied\n");
  const auto again = run();
  EXPECT_EQ(again.out, "    [1/3] Step A (already done)\n    [2/3] b (already done)\n    [3/3] c (already done)\n");
  EXPECT_EQ(state(), "xex h1\ndone a\ndone b\ndone c\napplied\n");
  EXPECT_EQ(work_file("order.txt"), "a\nb\nc\n");

  // Only the leading finished steps are skipped; once a step ran, the
  // rest runs too. A finished step moves to the end, once.
  write("root/.installer/state", "xex h1\ndone c\ndone a\ndone c\napplied\n");
  // Step a is skipped as the leading finished step, b is not recorded and runs, and c then runs
  // although the state lists it twice. The new state has c once and no `applied`.
  EXPECT_EQ(run().code, 0u);
  EXPECT_EQ(work_file("order.txt"), "a\nb\nc\nb\nc\n");
  EXPECT_EQ(state(), "xex h1\ndone a\ndone b\ndone c\n");

  // Another executable, or --regen, starts afresh.
  EXPECT_EQ(run("h2").code, 0u);
  EXPECT_EQ(state(), "xex h2\ndone a\ndone b\ndone c\n");
  EXPECT_EQ(run("h2", true).code, 0u);
  // The runs that executed steps added abc, bc, abc and abc in turn. Starting afresh resets the
  // state but does not empty the work folder.
  EXPECT_EQ(work_file("order.txt"), "a\nb\nc\nb\nc\na\nb\nc\na\nb\nc\n");
}

TEST_F(Pipeline, AFailingStepStopsAndAnOptionalOneWarns) {
  // opt fails by its exit code, typo because {nope} cannot be expanded. Both are optional, so the
  // run goes on to c, which is not, and d is never reached.
  manifest(step("a", "'append', '{work}/order.txt', 'a'") +
           step("opt", "'exit', '3'", "optional = true\noutputs = ['port/gen/opt/']\n") +
           step("typo", "'append', '{nope}', 'x'", "optional = true\n") +
           step("c", "'exit', '5'") + step("d", "'append', '{work}/order.txt', 'd'"));
  const auto failed = run();
  EXPECT_EQ(failed.code, 1u);
  EXPECT_EQ(failed.out,
            "\n==> [1/5] a\n\n==> [2/5] opt\n    WARNING: optional step 'opt' failed: command failed (3): " +
                shown("exit 3") +
                "\n\n==> [3/5] typo\n    WARNING: optional step 'typo' failed: unknown placeholder {nope} in "
                "\"{nope}\"\n\n==> [4/5] c\npipeline error: step 'c' failed: command failed (5): " +
                shown("exit 5") + "\n");
  // Optional steps that failed are not recorded as done, so a later run tries them again.
  EXPECT_EQ(state(), "xex h1\ndone a\n");
  EXPECT_EQ(work_file("order.txt"), "a\n");

  // The hash is still h1, so a is skipped while opt is tried again. Its failure leaves the exit
  // code at 0 and is reported once more at the end of the output.
  manifest(step("a", "'append', '{work}/order.txt', 'a'") + step("opt", "'exit', '3'", "optional = true\n") +
           step("d", "'append', '{work}/order.txt', 'd'"));
  const auto warned = run();
  EXPECT_EQ(warned.code, 0u);
  EXPECT_TRUE(warned.out.ends_with("\n==> [3/3] d\nfailed optional: opt\n")) << warned.out;
  EXPECT_TRUE(warned.out.starts_with("    [1/3] a (already done)\n")) << warned.out;
  // With opt missing, the leading finished steps end after a, so another run would repeat d along
  // with opt.
  EXPECT_EQ(state(), "xex h1\ndone a\ndone d\n");
}

TEST_F(Pipeline, ForEachRunsOncePerMatchingFile) {
  write("root/data/b.bin", "");
  write("root/data/a.bin", "");
  write("root/data/sub/c.bin", "");
  write("root/data/notes.txt", "");
  write("root/.installer/hidden.bin", "");
  // The first pattern is absolute once {root} is expanded, and its `**` also matches zero folders,
  // which brings in data/a.bin. The second is taken relative to the root, has a backslash as
  // separator and finds notes.txt despite the upper-case TXT. The third matches nothing, which
  // counts as a failure of the step.
  manifest(step("each", "'append', '{work}/seen.txt', '{file}'", "for_each = '{root}/data/**/*.bin'\n") +
           step("rel", "'append', '{work}/rel.txt', '{file}'", "for_each = 'data\\*.TXT'\n") +
           step("none", "'exit', '0'", "optional = true\nfor_each = '{root}/data/*.none'\n"));
  const auto ran = run();
  ASSERT_EQ(ran.code, 0u) << ran.out;
  const auto in_root = [&](std::string_view rel) { return path_text(join_rel(root, rel)); };
  // b.bin was created first, yet the files are expected in path order.
  EXPECT_EQ(work_file("seen.txt"),
            in_root("data/a.bin") + "\n" + in_root("data/b.bin") + "\n" + in_root("data/sub/c.bin") + "\n");
  EXPECT_EQ(work_file("rel.txt"), in_root("data/notes.txt") + "\n");
  // The message gives the pattern relative to the root, although the manifest wrote it with
  // {root}.
  EXPECT_TRUE(ran.out.ends_with("    WARNING: optional step 'none' failed: no files match data/*.none\n"
                                "failed optional: none\n"))
      << ran.out;

  // A pattern that cannot be expanded stops the pipeline, even for an
  // optional step, and without the step prefix.
  manifest(step("bad", "'exit', '0'", "optional = true\nfor_each = '{root}/{nope}'\n"));
  EXPECT_TRUE(run("h2").out.ends_with("pipeline error: unknown placeholder {nope} in \"{root}/{nope}\"\n"));
}

TEST_F(Pipeline, AnInterruptedRunResumesAtTheStepItStopped) {
  // The marker file makes 'kill-parent-once' end the driver on the first run and simply succeed on
  // the second.
  const fs::path marker = dir / "killed-once";
  manifest(step("one", "'append', '{work}/order.txt', 'one'") +
           step("two", "'kill-parent-once', " + literal(marker)) +
           step("three", "'append', '{work}/order.txt', 'three'"));
  const auto killed = run();
  EXPECT_NE(killed.code, 0u);
  EXPECT_TRUE(fs::exists(marker));
  // Progress has to reach the disk as each step finishes. If it were saved at the end of the run,
  // the kill would lose `done one`.
  EXPECT_EQ(state(), "xex h1\ndone one\n");

  const auto resumed = run();
  ASSERT_EQ(resumed.code, 0u) << resumed.out;
  EXPECT_EQ(resumed.out, "    [1/3] one (already done)\n\n==> [2/3] two\n\n==> [3/3] three\n");
  EXPECT_EQ(state(), "xex h1\ndone one\ndone two\ndone three\n");
  // "one" appears once, so the step finished before the kill was not repeated.
  EXPECT_EQ(work_file("order.txt"), "one\nthree\n");
}

TEST_F(Pipeline, StepsGetTheirFoldersEnvironmentAndBuiltins) {
  write("root/src.bin", "0123456789");
  write("root/port/kept.txt", "old");
  // STEP_VALUE is set for the first step but saved by both, to show whether it carries over. The
  // second step writes to a relative path, so the place of its file shows the folder it ran in.
  manifest(step("env", "'save-env', '{work}/env.txt', 'PYTHONUTF8', 'PYTHONIOENCODING', 'PYTHONDONTWRITEBYTECODE', "
                       "'STEP_VALUE'",
                "mkdirs = ['{root}/made/a', '{port}/b']\nenv = { STEP_VALUE = '{port}' }\n") +
           step("cwd", "'save-env', 'cwd-env.txt', 'STEP_VALUE'", "cwd = '{port}'\nmkdirs = ['{port}']\n") +
           "[[step]]\nid = 'carve'\nbuiltin = 'carve'\nargs = ['{root}/src.bin', '0x2', '3', '{port}/part.bin']\n"
           "[[step]]\nid = 'keep'\nbuiltin = 'copy-if-missing'\nargs = ['{root}/src.bin', '{port}/kept.txt']\n"
           "[[step]]\nid = 'copy'\nbuiltin = 'copy'\nargs = ['{root}/src.bin', '{port}/copied/src.bin']\n");
  const auto ran = run();
  ASSERT_EQ(ran.code, 0u) << ran.out;
  // The three PYTHON variables are not in the manifest; the pipeline supplies them. STEP_VALUE
  // shows that values in `env` are expanded.
  EXPECT_EQ(work_file("env.txt"), "PYTHONUTF8=1\nPYTHONIOENCODING=utf-8\nPYTHONDONTWRITEBYTECODE=1\nSTEP_VALUE=" +
                                      path_text(root / "port") + "\n");
  EXPECT_TRUE(fs::is_directory(root / "made" / "a"));
  EXPECT_TRUE(fs::is_directory(root / "port" / "b"));
  // The environment of one step does not reach the next.
  EXPECT_EQ(slurp(root / "port" / "cwd-env.txt"), "STEP_VALUE unset\n");
  // Offset 0x2 and length 3 of "0123456789" give "234"; the offset may be hexadecimal and counts
  // from zero.
  EXPECT_EQ(slurp(root / "port" / "part.bin"), "234");
  EXPECT_EQ(slurp(root / "port" / "kept.txt"), "old");
  EXPECT_NE(ran.out.find("    keeping the existing " + path_text(root / "port") + "/kept.txt\n"),
            std::string::npos);
  // The folder port/copied did not exist: copy makes the parent of its destination.
  EXPECT_EQ(slurp(root / "port" / "copied" / "src.bin"), "0123456789");

  // Folders are made where the manifest says, inside the tree or not.
  manifest(step("mk", "'exit', '0'", "mkdirs = [" + literal(dir / "outside") + "]\n"));
  const auto made = run("h2");
  EXPECT_EQ(made.code, 0u) << made.out;
  EXPECT_TRUE(fs::is_directory(dir / "outside"));
}

TEST_F(Pipeline, ALaterSettingOfANameWins) {
  // The build's steps pass the toolchain's pairs; the step's own come last.
  Step save;
  save.id = save.title = "env";
  save.run = {path_text(child()), "save-env", "{work}/env.txt", "PYTHONUTF8", "TOOL", "STEP"};
  save.env = {{"STEP", "{root}"}, {"TOOL", "from the step"}};
  // Both names lead to root, so {work}/env.txt ends up directly in it.
  PlaceholderContext context;
  context.set_path("root", root);
  context.set_path("work", root);
  const EnvList extra = {{"PYTHONUTF8", "0"}, {"TOOL", "from the toolchain"}, {"STEP", "early"}};
  ASSERT_TRUE(run_step(save, context, root, extra, std::nullopt).has_value());
  // TOOL is in both lists and takes the step's value. PYTHONUTF8 is in the extra list alone and
  // comes out as 0, not the 1 that a step normally gets. STEP is expanded after winning over
  // "early".
  EXPECT_EQ(slurp(root / "env.txt"), "PYTHONUTF8=0\nTOOL=from the step\nSTEP=" + path_text(root) + "\n");
}

// Most cases hold several mistakes at once, and the expected text names the one that must be found
// first. The context knows just {root}, so other names fail to expand.
TEST_F(Pipeline, AStepFailsAtItsFirstErrorInOrder) {
  write("root/file", "");
  PlaceholderContext context;
  context.set_path("root", root);
  const auto command = [&](std::vector<std::string> run) {
    Step step;
    step.id = step.title = "s";
    step.run = std::move(run);
    return step;
  };
  const auto builtin = [&](std::string name, std::vector<std::string> args) {
    Step step;
    step.id = step.title = "s";
    step.builtin = std::move(name);
    step.args = std::move(args);
    return step;
  };
  struct Case {
    Step step;
    std::string error;
  };
  std::vector<Case> cases;
  // Folders come first, then the command, its folder and its environment.
  cases.push_back({command({"{run}"}), "unknown placeholder {run} in \"{run}\""});
  cases.back().step.mkdirs = {"{root}/made", "{dir}"};
  cases.back().error = "unknown placeholder {dir} in \"{dir}\"";
  cases.push_back({command({path_text(child()), "{run}"}), "unknown placeholder {run} in \"{run}\""});
  cases.back().step.cwd = "{cwd}";
  cases.back().step.env = {{"A", "{env}"}};
  cases.push_back({command({path_text(child())}), "unknown placeholder {cwd} in \"{cwd}\""});
  cases.back().step.cwd = "{cwd}";
  cases.back().step.env = {{"A", "{env}"}};
  cases.push_back({command({path_text(child())}), "unknown placeholder {env} in \"{env}\""});
  cases.back().step.env = {{"A", "ok"}, {"B", "{env}"}};
  // A built-in's arguments are expanded before their count is judged.
  cases.push_back({builtin("copy", {"{root}", "{x}", "{y}"}), "unknown placeholder {x} in \"{x}\""});
  cases.push_back({builtin("carve", {"{root}"}), "carve takes [src, offset, length, dst]"});
  // Built-in names are compared exactly, and an unknown name is reported even though the argument
  // count would not suit carve either.
  cases.push_back({builtin("Carve", {"{root}"}), "unknown builtin 'Carve' (known: carve, copy, copy-if-missing)"});
  cases.push_back(
      {builtin("carve", {"{root}/none", "-1", "1", "{root}/x"}), "bad number '-1': invalid digit found in string"});
  for (const Case& c : cases) {
    const auto ran = run_step(c.step, context, root, {}, std::nullopt);
    ASSERT_FALSE(ran.has_value()) << c.error;
    EXPECT_EQ(ran.error(), c.error);
  }
  // The first case made this folder before failing at {dir}: folders are made one by one and stay
  // when a later one fails.
  EXPECT_TRUE(fs::is_directory(root / "made"));

  // A folder that cannot be made is named as the step wrote it, expanded.
  Step blocked = command({path_text(child()), "exit", "0"});
  // root/file is a regular file, so no folder can be made beneath it.
  blocked.mkdirs = {"{root}/file/sub"};
  const std::string error = run_step(blocked, context, root, {}, std::nullopt).error();
  EXPECT_TRUE(error.starts_with("creating " + path_text(root) + "/file/sub: ")) << error;

  // Environment names are taken as written.
  Step named = command({path_text(child()), "save-env", "{root}/env.txt", "{{root}}"});
  named.env = {{"{root}", "kept"}};
  ASSERT_TRUE(run_step(named, context, root, {}, std::nullopt).has_value());
  EXPECT_EQ(slurp(root / "env.txt"), "{root}=kept\n");
}

TEST_F(Pipeline, WithoutStepsTheStateIsStillReset) {
  manifest("");
  write("root/.installer/state", "xex old\ndone a\napplied\n");
  const auto ran = run("new");
  EXPECT_EQ(ran.code, 0u);
  EXPECT_EQ(ran.out, "");
  EXPECT_EQ(state(), "xex new\n");
  // The work folder is made even when no step is there to use it.
  EXPECT_TRUE(fs::is_directory(root / ".installer" / "work"));
}

}  // namespace
}  // namespace installer
