#include <gtest/gtest.h>

#include <fstream>

#include "hash/hash.h"
#include "toolchain/python_env.h"
#include "toolchain/toolchain_fixture.h"
#include "util/files.h"
#include "util/text.h"

namespace installer {
namespace {

using test::here;
using test::probe;
using test::runs_of;
using test::slurp;
using test::stand_in;
using test::with;

// A checkout whose manifest asks for the requirement files and packages.
class PythonEnvironment : public test::TempDirTest {
 protected:
  fs::path checkout() const { return dir / "checkout"; }
  fs::path venv() const { return checkout() / ".installer" / "venv"; }
  fs::path venv_python() const { return here(venv(), "Scripts\\python.exe"); }

  // Both arguments are pasted between the brackets of a TOML array, so callers supply the quotes
  // and commas themselves, and an empty text gives an empty list. The minimum version is fixed at
  // 3.11.
  void write_manifest(std::string_view requirements, std::string_view packages) const {
    write("checkout/installer/tovin2-installer.toml",
          "[game]\ntitle = \"Tovin II\"\n[layout]\nport = \"port\"\ntoolkit = \"toolkit\"\n"
          "[python]\nmin_version = \"3.11\"\nrequirements = [" +
              std::string(requirements) + "]\npackages = [" + std::string(packages) +
              "]\n[generated]\n[build]\nexe = \"game.exe\"\n[launch]\nname = \"Play\"\n");
  }

  test::Captured setup(const EnvList& env) const {
    return probe({"--unset", "LOCALAPPDATA", "--unset", "ProgramFiles", "--unset", "ProgramW6432", "--unset",
                  "ProgramFiles(x86)", "setup-python", ProcessArg(path_text(checkout()))},
                 env);
  }
};

// A stand-in interpreter whose environments run a stand-in pip.
constexpr std::string_view kStandInPython =
    "-3.12 -c *\tprint 3.12\n-3.12 -m venv *\tvenv\n-m pip *\tprint pip ran\\n\n";

TEST_F(PythonEnvironment, CreatesOnceAndInstallsWhenTheStampChanges) {
  const fs::path py = stand_in(dir / "bin", "py.exe", kStandInPython);
  const EnvList env = {{"PATH", path_text(dir / "bin")}};
  write("checkout/installer/requirements.txt", "tovin-sample\n");
  write("checkout/tools/more.txt", "other\n");
  // The odd "./tools//more.txt" is deliberate: it shows that such a path still reaches the right
  // file.
  write_manifest("\"installer/requirements.txt\", \"./tools//more.txt\"", "\"--pre\", \"extra pkg\"");
  const std::string requirements = path_text(checkout() / "installer" / "requirements.txt");
  // Requirement paths are joined piece by piece, "." included.
  const std::string more = path_text(join_rel(checkout(), "./tools//more.txt"));
  const std::vector<std::pair<std::string_view, std::string>> names = {
      {"py", path_text(py)}, {"venv", path_text(venv())}, {"vpy", path_text(venv_python())},
      {"req", requirements}, {"more", more}};
  // Fills in the full paths for the names in angle brackets, so the expected texts stay readable.
  const auto expect = [&](std::string_view text) {
    std::string out(text);
    for (const auto& [name, value] : names) out = with(out, {{name, value}});
    return out;
  };

  const std::string heading = "\n==> Python\n    Using Python 3.12 (<py> -3.12)\n";
  const std::string installing = "    Installing Python packages (needs internet the first time) ...\npip ran\n";
  // Requirement files come first, in manifest order, then the packages. The record joins arguments
  // with spaces, so the single argument "extra pkg" looks like two here.
  const std::string pip_run = "-m pip install --disable-pip-version-check -r <req> -r <more> --pre extra pkg\n";
  auto result = setup(env);
  EXPECT_EQ(result.out, expect(heading + "    Creating a private Python environment in <venv>\n" + installing +
                               "venv python: <vpy>\n"));
  // The found interpreter only answers the version query and makes the environment; pip is run by
  // the environment's own Python.
  EXPECT_EQ(runs_of(py), "-3.12 -c import sys;print('%d.%d'%sys.version_info[:2])\n" +
                             expect("-3.12 -m venv <venv>\n"));
  EXPECT_EQ(runs_of(venv_python()), expect(pip_run));
  // The stamp is the SHA-256 of the requirement files' contents in order, followed by the packages
  // joined with spaces. The contents are hashed and not the paths, so an edit inside a file is
  // enough to change it.
  EXPECT_EQ(slurp(venv() / ".installer-deps"), sha256_hex("tovin-sample\nother\n--pre extra pkg"));

  // Nothing changed: nothing is created or installed.
  result = setup(env);
  EXPECT_EQ(result.out, expect(heading + "venv python: <vpy>\n"));
  // The record grows with each run, so finding the same text again means that pip was not started
  // a second time.
  EXPECT_EQ(runs_of(venv_python()), expect(pip_run));

  // A changed requirement file runs pip again over the environment, which
  // this run did not make: every package is installed afresh.
  write("checkout/tools/more.txt", "other>=2\n");
  result = setup(env);
  EXPECT_EQ(result.out, expect(heading + installing + "venv python: <vpy>\n"));
  const std::string reinstall =
      "-m pip install --disable-pip-version-check --force-reinstall -r <req> -r <more> --pre extra pkg\n";
  // The first run had just created the environment and needed no --force-reinstall; the second
  // found it already there and adds the option.
  EXPECT_EQ(runs_of(venv_python()), expect(pip_run + reinstall));
  EXPECT_EQ(slurp(venv() / ".installer-deps"), sha256_hex("tovin-sample\nother>=2\n--pre extra pkg"));

  // A failing pip leaves the old stamp, so the next run tries again.
  stand_in(venv(), "Scripts\\python.exe", "-m pip *\texit 3\n");
  write_manifest("\"installer/requirements.txt\"", "");
  result = setup(env);
  EXPECT_EQ(result.out, expect(heading + "    Installing Python packages (needs internet the first time) ...\n"
                                         "error: command failed (3): <vpy> -m pip install "
                                         "--disable-pip-version-check --force-reinstall -r <req>\n"));
  // Still the stamp of the last install that worked, which does not match the present manifest.
  EXPECT_EQ(slurp(venv() / ".installer-deps"), sha256_hex("tovin-sample\nother>=2\n--pre extra pkg"));
}

TEST_F(PythonEnvironment, WithoutPackagesTheStampIsStillWritten) {
  stand_in(dir / "bin", "py.exe", kStandInPython);
  write_manifest("", "");
  const auto result = setup({{"PATH", path_text(dir / "bin")}});
  EXPECT_TRUE(result.out.ends_with("venv python: " + path_text(venv_python()) + "\n")) << result.out;
  EXPECT_EQ(result.out.find("Installing"), std::string::npos);
  // The environment is created, but with nothing to install its Python is never run.
  EXPECT_EQ(runs_of(venv_python()), "");
  EXPECT_EQ(slurp(venv() / ".installer-deps"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_F(PythonEnvironment, FailuresStopTheSetup) {
  const std::string rules_without_venv = "-3.12 -c *\tprint 3.12\n-3.12 -m venv *\texit 1\n";
  const fs::path py = stand_in(dir / "bin", "py.exe", rules_without_venv);
  const EnvList env = {{"PATH", path_text(dir / "bin")}};

  // A requirement file that is missing or a folder: nothing is created.
  fs::create_directories(checkout() / "installer" / "reqs");
  write_manifest("\"installer/reqs\"", "");
  // The error follows directly on the interpreter line, with no "Creating" line between them: the
  // requirement files are checked before the environment is made.
  EXPECT_EQ(setup(env).out, "\n==> Python\n    Using Python 3.12 (" + path_text(py) + " -3.12)\nerror: missing " +
                                path_text(checkout() / "installer" / "reqs") + "\n");
  write_manifest("\"installer/absent.txt\"", "");
  EXPECT_TRUE(setup(env).out.ends_with("error: missing " + path_text(checkout() / "installer" / "absent.txt") + "\n"));
  EXPECT_FALSE(fs::exists(venv()));

  // venv failing: its error, and no stamp.
  write_manifest("", "");
  EXPECT_TRUE(setup(env).out.ends_with("error: command failed (1): " + path_text(py) + " -3.12 -m venv " +
                                       path_text(venv()) + "\n"));
  // A stamp here would make a later run take the failed environment for a finished one.
  EXPECT_FALSE(fs::exists(venv() / ".installer-deps"));

  // No interpreter at all: find_python's message.
  fs::remove(py);
  // The 3.11 in the message comes from min_version in the manifest.
  EXPECT_TRUE(setup(env).out.starts_with("\n==> Python\nerror: Python 3.11+ was not found."));
}

// The machine's own python3 with its venv module and the real pip,
// installing wheels from a local folder (no network). One environment for
// the whole test: creating it takes seconds.
TEST_F(PythonEnvironment, TheRealPythonInstallsThePortsPackages) {
  if (!test::host_tools_available()) GTEST_SKIP() << "no host Python here";
  const fs::path wheels = dir / "wheels";
  // Two versions of one package, so that an upgrade can be told apart by the value the module
  // holds.
  test::write_sample_wheel(wheels, "1.0");
  test::write_sample_wheel(wheels, "2.0");
  // --no-index keeps pip away from the package index, and --find-links points it at the local
  // wheels instead.
  write("checkout/installer/requirements.txt", "--no-index\n--find-links " + path_text(wheels) + "\n");
  write_manifest("\"installer/requirements.txt\"", "\"tovin-sample==1.0\"");
  // Starts the environment's Python anew for each question, so the answer comes from the files now
  // on disk and not from a module loaded earlier.
  const auto sample = [&](std::string_view expression) {
    ProcessCommand command;
    command.program = venv_python();
    command.args = {"-c", ProcessArg("import tovin_sample;print(tovin_sample." + std::string(expression) + ")")};
    return test::capture(command).out;
  };
  const std::string done = "venv python: " + path_text(venv_python()) + "\n";

  // No PATH is passed here, unlike in the tests above, so that the host's own interpreter can be
  // found.
  auto result = setup({});
  ASSERT_TRUE(result.out.ends_with(done)) << result.out;
  EXPECT_NE(result.out.find("    Creating a private Python environment in " + path_text(venv()) + "\n"),
            std::string::npos);
  EXPECT_EQ(sample("VALUE"), "sample 1.0\n");

  result = setup({});
  EXPECT_EQ(result.out.find("Installing"), std::string::npos) << result.out;
  EXPECT_TRUE(result.out.ends_with(done));

  // The requirement file stays the same; the new package version alone changes the stamp and
  // brings pip back.
  write_manifest("\"installer/requirements.txt\"", "\"tovin-sample==2.0\"");
  result = setup({});
  EXPECT_NE(result.out.find("Installing Python packages"), std::string::npos) << result.out;
  EXPECT_EQ(sample("VALUE"), "sample 2.0\n");

  // An environment whose stamp does not match is not trusted: what it
  // already holds is installed again rather than taken as satisfied.
  const fs::path module = text_path(std::string(trim_unicode(sample("__file__"))));
  // The unnamed stream is closed at the end of this statement, so the text is on disk before
  // Python next reads the module.
  std::ofstream(module, std::ios::binary) << "VALUE = 'planted'\n";
  fs::remove(venv() / ".installer-deps");
  // Shows that the planted module really is the one imported; otherwise the last check would pass
  // without proving a reinstall.
  ASSERT_EQ(sample("VALUE"), "planted\n");
  result = setup({});
  EXPECT_TRUE(result.out.ends_with(done)) << result.out;
  // Version 2.0 was already recorded as installed, so a plain pip install would have kept the
  // planted file; only --force-reinstall brings the wheel's own module back.
  EXPECT_EQ(sample("VALUE"), "sample 2.0\n");
}

}  // namespace
}  // namespace installer
