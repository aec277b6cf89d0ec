#include <gtest/gtest.h>

#include "platform/platform.h"
#include "toolchain/python_discovery.h"
#include "toolchain/toolchain_fixture.h"
#include "util/text.h"

namespace installer {
namespace {

using test::here;
using test::probe;
using test::runs_of;
using test::stand_in;
using test::with;

constexpr std::string_view kProbeRun = "-c import sys;print('%d.%d'%sys.version_info[:2])\n";
// Ends the "not found" and "too old" errors, but not the one for a bad --python path, where the
// user has already chosen a program.
const std::string kAdvice =
    " Install it from https://www.python.org/downloads/windows/ (tick \"Add python.exe to PATH\"), or pass "
    "--python <path>.";

// The install folders that python_candidates reads, unset so that only the
// test's own programs can be found.
std::vector<ProcessArg> without_install_folders(std::vector<ProcessArg> args) {
  // The --unset pairs go before the probe's command and its arguments.
  std::vector<ProcessArg> out;
  for (const char* name : {"LOCALAPPDATA", "ProgramFiles", "ProgramW6432", "ProgramFiles(x86)"}) {
    out.insert(out.end(), {"--unset", name});
  }
  out.insert(out.end(), args.begin(), args.end());
  return out;
}

TEST(PythonVersion, ParsesTheProbesOutput) {
  using Version = std::optional<std::pair<uint32_t, uint32_t>>;
  // White space is dropped around the whole text but not inside it, so " \t3.11 \r\n" is read and
  // "3 .12" is not. A plus sign is accepted, a minus sign is not, and a third part is ignored.
  // Each number must fit 32 bits: 4294967295 is the last that does, and one more gives no version
  // rather than wrapping round to 0.
  const std::pair<std::string_view, Version> cases[] = {
      {"3.12\n", std::pair(3u, 12u)},
      {" \t3.11 \r\n", std::pair(3u, 11u)},
      {"+3.+10", std::pair(3u, 10u)},
      {"3.13.1", std::pair(3u, 13u)},
      {"3", std::nullopt},
      {"3.", std::nullopt},
      {".12", std::nullopt},
      {"3.x", std::nullopt},
      {"3.-1", std::nullopt},
      {"3 .12", std::nullopt},
      {"3.4294967296", std::nullopt},
      {"3.4294967295", std::pair(3u, 4294967295u)},
      {"", std::nullopt},
  };
  for (const auto& [output, version] : cases) EXPECT_EQ(parse_python_version(output), version) << output;
}

// One search and what it should leave behind. Each rule is a line with an argument pattern, a tab
// and an action. In the output, a program's name in angle brackets stands for its full path and
// <given> for the --python path. Programs left out of runs are not checked, so an empty list
// claims nothing, while an empty text claims that the program was not run.
struct PythonCase {
  std::string_view name;
  // Stand-ins below the case's bin folder (Windows names) and their rules.
  std::vector<std::pair<std::string_view, std::string_view>> programs;
  std::string_view major;
  std::string_view minor;
  std::string_view given;  // --python, below the bin folder; empty: none
  std::string output;
  std::vector<std::pair<std::string_view, std::string>> runs;
};

class FindPython : public test::TempDirTest {};

TEST_F(FindPython, TriesTheCandidatesInOrder) {
  const std::string probe_run(kProbeRun);
  // The order shown is py.exe with -3.12, -3.13, -3.11, -3.10 and -3, then python3.exe, then
  // python.exe. The first version that meets the minimum ends the search: with a minimum of 3.13,
  // the answer 3.12 is passed over and the second query wins. Versions that are too old are
  // remembered for the error, the latest replacing the one before, so 3.8 followed by 3.9 reports
  // 3.9. A --python path replaces the search, so py.exe is not run even when that path fails.
  const PythonCase cases[] = {
      {"the py launcher's 3.12 first",
       {{"py.exe", "-3.12 -c *\tprint 3.12\n-3 -c *\tprint 3.12\n"}, {"python3.exe", "-c *\tprint 3.13\n"}},
       "3", "10", "", "Python 3.12\n<py.exe>\n-3.12\n",
       {{"py.exe", "-3.12 " + probe_run}, {"python3.exe", ""}}},
      {"only 3.9 installed",
       {{"py.exe", "-3 -c *\tprint 3.9\n"}, {"python.exe", "-c *\tprint 3.9\n"}},
       "3", "10", "", std::string("error: found Python 3.9, but 3.10 or newer is needed.") + kAdvice + "\n",
       {{"py.exe", "-3.12 " + probe_run + "-3.13 " + probe_run + "-3.11 " + probe_run + "-3.10 " + probe_run +
                       "-3 " + probe_run}}},
      {"a minimum of 3.13",
       {{"py.exe", "-3.12 -c *\tprint 3.12\n-3.13 -c *\tprint 3.13\n"}},
       "3", "13", "", "Python 3.13\n<py.exe>\n-3.13\n",
       {{"py.exe", "-3.12 " + probe_run + "-3.13 " + probe_run}}},
      {"the last too old version is named",
       {{"py.exe", "-3.12 -c *\tprint 3.8\n"}, {"python.exe", "-c *\tprint 3.9\n"}},
       "3", "10", "", std::string("error: found Python 3.9, but 3.10 or newer is needed.") + kAdvice + "\n",
       {}},
      {"white space around the version, a single number skipped",
       {{"python3.exe", "-c *\tprint 3\\n\n"}, {"python.exe", "-c *\tprint  \\t3.11 \\r\\n\n"}},
       "3", "10", "", "Python 3.11\n<python.exe>\n", {{"python3.exe", probe_run}, {"python.exe", probe_run}}},
      {"a failing candidate is passed over",
       {{"python3.exe", "-c *\texit 1\n"}, {"python.exe", "-c *\tprint 4.0\n"}},
       "3", "10", "", "Python 4.0\n<python.exe>\n", {}},
      {"nothing installed", {}, "3", "10", "", std::string("error: Python 3.10+ was not found.") + kAdvice + "\n",
       {}},
      {"--python that is missing",
       {{"py.exe", "-3.12 -c *\tprint 3.12\n"}},
       "3", "10", "missing\\python.exe", "error: <given> is not a working Python 3.10+\n", {{"py.exe", ""}}},
      {"--python that is too old",
       {{"py.exe", "-3.12 -c *\tprint 3.12\n"}, {"old\\python.exe", "-c *\tprint 3.9\n"}},
       "3", "10", "old\\python.exe", "error: <given> is not a working Python 3.10+\n",
       {{"py.exe", ""}, {"old\\python.exe", probe_run}}},
      {"--python that works",
       {{"py.exe", "-3.12 -c *\tprint 3.12\n"}, {"mine\\python.exe", "-c *\tprint 3.10\n"}},
       "3", "10", "mine\\python.exe", "Python 3.10\n<given>\n", {{"py.exe", ""}}},
  };
  for (const PythonCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own folder, so recorded runs do not mix, and the case names put spaces
    // into the paths.
    const fs::path bin = dir / text_path(c.name);
    // Created even for a case without programs, so PATH then names a folder that exists and is
    // empty.
    fs::create_directories(bin);
    std::vector<std::pair<std::string_view, std::string>> paths;
    for (const auto& [name, rules] : c.programs) paths.emplace_back(name, path_text(stand_in(bin, name, rules)));
    std::vector<ProcessArg> args = {"find-python", ProcessArg(path_text(dir / "checkout")), ProcessArg(std::string(c.major)),
                                    ProcessArg(std::string(c.minor))};
    // The path is built without creating anything, which is how the missing program stays missing.
    const std::string given = c.given.empty() ? "" : path_text(here(bin, c.given));
    if (!given.empty()) args.emplace_back(given);

    const auto result = probe(without_install_folders(args), {{"PATH", path_text(bin)}});
    std::string expected(c.output);
    for (const auto& [name, path] : paths) expected = with(expected, {{name, path}});
    // Cases without --python have no <given> in their output, so the empty value changes nothing
    // there.
    EXPECT_EQ(result.out, with(expected, {{"given", given}}));
    for (const auto& [name, runs] : c.runs) EXPECT_EQ(runs_of(here(bin, name)), runs) << name;
  }
}

TEST_F(FindPython, NeverLooksInTheCurrentFolderOrTheCheckout) {
  const fs::path checkout = dir / "checkout";
  // The planted programs are python3.exe with a version that would do, and they come earlier on
  // PATH than the real one. If any of these folders were searched, its program would win over
  // python.exe.
  const fs::path planted[] = {
      stand_in(dir / "work", "python3.exe", "-c *\tprint 3.12\n"),
      stand_in(checkout / "tools", "python3.exe", "-c *\tprint 3.12\n"),
      stand_in(checkout, "python3.exe", "-c *\tprint 3.12\n"),
  };
  const fs::path real = stand_in(dir / "bin", "python.exe", "-c *\tprint 3.11\n");
  const std::string path = test::path_list({dir / "work", checkout / "tools", checkout, dir / "bin"});
  // Puts "." at the front of PATH. It means dir / "work", the folder the probe runs in, which the
  // list then names again by its full path.
  const std::string relative = std::string(".") + platform::path_list_separator(kNativePathStyle);

  const auto result = probe(without_install_folders({"find-python", ProcessArg(path_text(checkout)), "3", "10"}),
                            {{"PATH", relative + path}}, dir / "work");
  EXPECT_EQ(result.out, "Python 3.11\n" + path_text(real) + "\n");
  // It is not enough that they were not chosen: running one just to ask its version would already
  // be too much.
  for (const fs::path& program : planted) EXPECT_EQ(runs_of(program), "") << program;
}

TEST_F(FindPython, InstallFoldersComeAfterTheNamedPrograms) {
  const fs::path local = dir / "local";
  // Too old for the minimum of 3.10, so the search has to go on to the install folders.
  const fs::path named = stand_in(dir / "bin", "python.exe", "-c *\tprint 3.9\n");
  const fs::path installed = stand_in(local, "Programs\\Python\\Python312\\python.exe", "-c *\tprint 3.12\n");
  // LOCALAPPDATA is given a value here, so only the other three variables are unset.
  const auto result = probe({"--unset", "ProgramFiles", "--unset", "ProgramW6432", "--unset", "ProgramFiles(x86)",
                             "find-python", ProcessArg(path_text(dir / "checkout")), "3", "10"},
                            {{"PATH", path_text(dir / "bin")}, {"LOCALAPPDATA", path_text(local)}});
  EXPECT_EQ(result.out, "Python 3.12\n" + path_text(installed) + "\n");
  // The program on PATH was asked once before the install folder supplied the answer.
  EXPECT_EQ(runs_of(named), std::string(kProbeRun));
}

TEST_F(FindPython, CandidatesOnTheDiskNewestFirst) {
  const fs::path local = dir / "local";
  const fs::path files = dir / "pf";
  const std::string_view kRules = "-c *\tprint 3.12\n";
  // The folder name is matched without regard to case and may end in "-arm64".
  const fs::path local313 = stand_in(local, "Programs\\Python\\python313-arm64\\python.exe", kRules);
  const fs::path local311 = stand_in(local, "Programs\\Python\\Python311\\python.exe", kRules);
  // Ordering by text would put "37" ahead of "313"; by version, 3.7 comes last.
  const fs::path local7 = stand_in(local, "Programs\\Python\\PYTHON37\\python.exe", kRules);
  // None of these is "Python", a major digit, a minor number and at most a known suffix: the minor
  // part is missing, or a dot, an underscore, a letter or a plus sign is in the way.
  for (const std::string_view skipped : {"python3", "Python3.12", "Python3_14", "Python312x", "Python3+"}) {
    stand_in(local, "Programs\\Python\\" + std::string(skipped) + "\\python.exe", kRules);
  }
  // A folder called python.exe is no program, and the next folder has no python.exe at all;
  // neither may be listed.
  fs::create_directories(here(local, "Programs\\Python\\Python310\\python.exe"));
  fs::create_directories(local / "Programs" / "Python" / "Python39");
#ifndef _WIN32
  fs::create_directories(local / "Programs" / "Python" / "Python38");
  fs::create_symlink(local311, here(local, "Programs\\Python\\Python38\\python.exe"));
#endif
  const fs::path files313 = stand_in(files, "Python313\\python.exe", kRules);
  const fs::path files312 = stand_in(files, "Python312\\python.exe", kRules);

  // ProgramW6432 names the same folder as ProgramFiles: listed twice.
  const auto result = probe({"--unset", "ProgramFiles(x86)", "candidates"},
                            {{"LOCALAPPDATA", path_text(local)},
                             {"ProgramFiles", path_text(files)},
                             {"ProgramW6432", path_text(files)}});
  std::string expected;
  // Within one version the LOCALAPPDATA folder comes before the ProgramFiles ones.
  for (const fs::path& path : {local313, files313, files313, files312, files312, local311, local7}) {
    expected += path_text(path) + "\n";
  }
  EXPECT_EQ(result.out, expected);
}

#ifdef _WIN32
// Any local user can create a folder at the root of drive C, so a
// python.exe there is never run.
TEST_F(FindPython, TheDriveRootIsNotSearched) {
  // No real release uses this folder name, which matters because the cleanup below removes the
  // whole folder.
  const fs::path root_python = stand_in(text_path("C:\\"), "Python3998\\python.exe", "-c *\tprint 3.12\n");
  const auto result =
      probe(without_install_folders({"find-python", ProcessArg(path_text(dir)), "3", "10"}), {{"PATH", path_text(dir)}});
  EXPECT_EQ(result.out, "error: Python 3.10+ was not found." + kAdvice + "\n");
  EXPECT_EQ(runs_of(root_python), "");
  std::error_code ec;
  // With the error code, a removal that fails does not throw and so does not fail the test.
  fs::remove_all(text_path("C:\\Python3998"), ec);
}
#endif

}  // namespace
}  // namespace installer
