#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>

#include "platform/platform.h"
#include "toolchain/developer_env.h"
#include "toolchain/toolchain_fixture.h"
#include "toolchain/visual_studio.h"
#include "util/files.h"
#include "util/text.h"

namespace installer {
namespace {

using test::here;
using test::probe;
using test::runs_of;
using test::stand_in;

// Compared as a whole, line breaks and indentation included. It is the expected answer when the
// locator is absent, when it fails, and when both queries come back blank.
const std::string kVisualStudioMissing =
    "Visual Studio 2022 (or Build Tools) with \"Desktop development with C++\" was not found.\n"
    "    Install Build Tools from https://visualstudio.microsoft.com/visual-cpp-build-tools/ and select the workload\n"
    "    \"Desktop development with C++\" plus the component \"C++ Clang Compiler for Windows\".";
// One text serves for either compiler: it is expected when only clang++ is missing as well as when
// clang is.
const std::string kClangMissing =
    "clang was not found. In the Visual Studio Installer, modify your installation and add\n"
    "    \"C++ Clang Compiler for Windows\" (Individual components).";
// The strict query, asked first: the installation must have both the C++ tools and clang.
constexpr std::string_view kFirstQuery =
    "-latest -products * -property installationPath -requires Microsoft.VisualStudio.Component.VC.Tools.x86.x64 "
    "Microsoft.VisualStudio.Component.VC.Llvm.Clang";
// The fallback drops the clang requirement, so an installation without clang is still accepted and
// the compilers may come from PATH.
constexpr std::string_view kSecondQuery =
    "-latest -products * -property installationPath -requires Microsoft.VisualStudio.Component.VC.Tools.x86.x64";
constexpr bool kWindows = kNativePathStyle == PathStyle::windows;

TEST(SetOutput, PairsInOrder) {
  // A line without an equals sign is dropped, and so is one that starts with it, as "=C:=C:\x"
  // does. The split is at the first equals sign, so "EQ=a=b=c" gives "a=b=c". The last line counts
  // even without a line end.
  EXPECT_EQ(parse_set_output("Path=C:\\a;C:\\b\r\nnoequals\r\n=C:=C:\\x\r\nEMPTY=\r\nEQ=a=b=c\nlast=1"),
            (EnvList{{"Path", "C:\\a;C:\\b"}, {"EMPTY", ""}, {"EQ", "a=b=c"}, {"last", "1"}}));
  // Only a line end is removed: a carriage return at the very end stays,
  // and white space is kept.
  EXPECT_EQ(parse_set_output(" A = 1 \n\nB=2\r"), (EnvList{{" A ", " 1 "}, {"B", "2\r"}}));
  EXPECT_EQ(parse_set_output(""), EnvList{});
  // The name is matched in any case and the first match wins, so "pAtH" hides the later "PATH".
  EXPECT_EQ(path_value({{"INCLUDE", "x"}, {"pAtH", "first"}, {"PATH", "second"}}), "first");
  // The whole name has to match; PATHEXT merely begins with PATH.
  EXPECT_EQ(path_value({{"PATHEXT", ".exe"}}), std::nullopt);

  // A list can hold PATH under two spellings. Both get the new folder in front, so it does not
  // matter which of them a child process reads, and PATHEXT stays untouched.
  EnvList env = {{"Path", "a"}, {"PATHEXT", ".exe"}, {"PATH", "b"}};
  prepend_to_path(env, text_path("llvm"));
  const char sep = platform::path_list_separator(kNativePathStyle);
  EXPECT_EQ(env, (EnvList{{"Path", std::string("llvm") + sep + "a"}, {"PATHEXT", ".exe"},
                          {"PATH", std::string("llvm") + sep + "b"}}));
}

TEST(DeveloperPrompt, TheCommandLineAndItsRefusals) {
  // The spaces and parentheses in this path are special to cmd unless they stand inside quotes.
  const auto windows = developer_prompt_command(text_path("C:\\Program Files\\VS (x86)\\VsDevCmd.bat"),
                                                PathStyle::windows);
  ASSERT_TRUE(windows.has_value());
  EXPECT_EQ(windows->program, platform::command_interpreter());
  ASSERT_EQ(windows->args.size(), 1u);
  // Ordinary argument quoting would put backslashes before the inner quotes, which cmd does not
  // understand, so the text has to reach it unchanged.
  EXPECT_TRUE(windows->args[0].verbatim);
  // With /s cmd strips the first and the last quote of the command, which leaves the inner pair
  // around the script's path. The script's own output goes to nul, and && lists the variables only
  // if the script succeeded.
  EXPECT_EQ(windows->args[0].text,
            "/s /c \"\"C:\\Program Files\\VS (x86)\\VsDevCmd.bat\" -arch=x64 -host_arch=x64 >nul 2>&1 && set\"");

  // The path travels as $0 and is never part of the shell text, so its blanks and "&" are harmless
  // to the parser. The two options become the script's arguments, and sourcing it with "." lets
  // its exports reach env.
  const auto posix = developer_prompt_command(text_path("/opt/vs & co/VsDevCmd.sh"), PathStyle::posix);
  ASSERT_TRUE(posix.has_value());
  std::vector<std::string> args;
  for (const ProcessArg& arg : posix->args) args.push_back(arg.text);
  EXPECT_EQ(args, (std::vector<std::string>{"-c", ". \"$0\" >/dev/null 2>&1 && env", "/opt/vs & co/VsDevCmd.sh",
                                            "-arch=x64", "-host_arch=x64"}));

  // cmd expands %...% even inside quotes, and a quote in the path would end the quoting early. The
  // refusal is the same in both styles, although only cmd reads the text this way.
  for (const std::string_view path : {"C:\\VS\\100%\\VsDevCmd.bat", "C:\\VS\\%PATH%\\VsDevCmd.bat", "C:\\a\"b\\c.bat"}) {
    for (const PathStyle style : {PathStyle::windows, PathStyle::posix}) {
      EXPECT_EQ(developer_prompt_command(text_path(path), style).error(),
                "refusing to run " + std::string(path) +
                    ": its path holds \" or %, which cmd would read as part of the command");
    }
  }
}

class FindTool : public test::TempDirTest {};

TEST_F(FindTool, TheCandidateFirstThenTheSearch) {
  const fs::path candidate = write("vs/clang.exe", "");
  const fs::path on_path = write(platform::windows_relative("bin\\clang.exe", kNativePathStyle), "");
  // A folder with a tool's name must not pass for the tool. As the candidate it is skipped and the
  // search goes on to PATH; for cmake, which is not there either, the result is empty.
  fs::create_directories(dir / "vs" / "folder.exe");
  const std::string search = path_text(dir / "bin");
  EXPECT_EQ(find_tool(search, "clang", candidate), candidate);
  EXPECT_EQ(find_tool(search, "clang", dir / "vs" / "absent.exe"), on_path);
  EXPECT_EQ(find_tool(search, "clang", dir / "vs" / "folder.exe"), on_path);
  EXPECT_EQ(find_tool(search, "cmake", dir / "vs" / "folder.exe"), std::nullopt);
}

// What the probe reports of the toolchain it found.
struct Found {
  std::map<std::string, std::string> fields;
  EnvList env;
  // Empty when the probe reported no error. Tests assert that before they read fields, because
  // at() throws for a key that was not printed.
  std::string error;
};

// Reads "key: value" lines. Each env line adds one entry in the printed order, other keys go into
// fields, and lines without ": " are skipped.
Found parse(const test::Captured& result) {
  Found found;
  std::string_view rest = result.out;
  while (!rest.empty()) {
    // Without a final newline find() gives npos; the minimum turns that into the rest of the text,
    // so the last line is still read.
    const size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    // Limited to the remaining size, because removing more than the view holds is undefined.
    rest.remove_prefix(std::min(end + 1, rest.size()));
    const size_t colon = line.find(": ");
    if (colon == std::string_view::npos) continue;
    const std::string key(line.substr(0, colon));
    const std::string value(line.substr(colon + 2));
    if (key == "error") {
      // Messages can span several lines, so everything after "error: " (7 characters) is taken,
      // not just this line. This counts from the start of the output and so relies on the error
      // being the first thing printed. The newline that ends the output is then removed.
      found.error = std::string(result.out.substr(7));
      found.error.pop_back();
      return found;
    }
    if (key == "env") {
      // The search starts at the second character so that a name with a leading equals sign, as
      // cmd uses for its per-drive folders, is kept whole: "=C:=C:\x" splits into "=C:" and
      // "C:\x".
      const size_t equals = value.find('=', 1);
      found.env.emplace_back(value.substr(0, equals), value.substr(equals + 1));
    } else {
      found.fields[key] = value;
    }
  }
  return found;
}

// Takes the first entry whose name matches in any case, since the prompt may spell PATH as "Path".
std::optional<std::string> env_value(const EnvList& env, std::string_view name) {
  for (const auto& [key, value] : env) {
    if (ascii_iequals(key, name)) return value;
  }
  return std::nullopt;
}

// A stand-in Visual Studio: the locator below the Program Files folder,
// the installation's developer script and its tool folders.
class BuildTools : public test::TempDirTest {
 protected:
  // The locator's folder and the installation lie in separate trees, so the installation can only
  // be found through the locator's answer.
  fs::path program_files() const { return dir / "pf86"; }
  fs::path vs() const { return dir / "vs" / "BuildTools"; }
  fs::path script() const { return here(vs(), "Common7\\Tools\\VsDevCmd.bat"); }
  fs::path llvm() const { return here(vs(), "VC\\Tools\\Llvm\\x64\\bin"); }
  fs::path cmake_tools() const { return here(vs(), "Common7\\IDE\\CommonExtensions\\Microsoft\\CMake"); }
  fs::path extra() const { return dir / "extra"; }

  // Returns the locator's path, which runs_of() later takes to list the queries it was asked.
  fs::path locator(std::string_view rules) const {
    return stand_in(program_files(), "Microsoft Visual Studio\\Installer\\vswhere.exe", rules);
  }
  // One rule answers one exact query. Rules can be joined to answer several, as the "no
  // installation found" case does.
  static std::string answers_with(std::string_view query, std::string_view output) {
    return test::print_rule(query, output);
  }

  // The developer script, one body per system.
  void dev_script(std::string_view windows_body, std::string_view posix_body) const {
    // Opening a stream does not create folders. Binary mode keeps the \r\n of the batch text from
    // being translated again on Windows.
    fs::create_directories(script().parent_path());
    std::ofstream(script(), std::ios::binary) << (kWindows ? windows_body : posix_body);
  }
  // A script that marks its run and puts the extra folder in front of the
  // environment's PATH.
  void marking_script() const {
    // The noise on both streams must not show up among the variables read back. VSCMD_TEST_ARGS
    // records the arguments the script was given, so that a test can check them.
    const std::string folder = path_text(extra());
    dev_script("@echo off\r\necho noise from the prompt\r\necho more noise 1>&2\r\nset VSCMD_TEST_ARGS=%*\r\n"
               "set \"PATH=" + folder + ";%PATH%\"\r\n",
               "echo noise from the prompt\necho more noise >&2\nVSCMD_TEST_ARGS=\"$*\"; export VSCMD_TEST_ARGS\n"
               "PATH='" + folder + "':\"$PATH\"; export PATH\n");
  }
  // A script after which the environment's PATH is exactly the value
  // (none at all when absent). On POSIX a shell function stands in for
  // `env`, so that no other PATH entry can lend a tool.
  void script_with_path(std::optional<std::string> path) const {
    // In cmd, "set PATH=" removes the variable. The shell function prints a list without PATH;
    // since the script is sourced, the function is what the following "env" calls.
    if (!path) {
      dev_script("@echo off\r\nset PATH=\r\n", "env() { printf '%s\\n' 'INCLUDE=x' '=C:=C:\\x'; }\n");
    } else {
      dev_script("@echo off\r\nset \"PATH=" + *path + "\"\r\n",
                 "env() { printf '%s\\n' 'INCLUDE=x' 'PATH=" + *path + "'; }\n");
    }
  }
  // Empty files are enough, because the tests that use them only look the tools up and do not run
  // them.
  void tool(const fs::path& folder, std::string_view windows_name) const {
    const fs::path file = here(folder, windows_name);
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << "";
  }
  void all_tools() const {
    tool(llvm(), "clang.exe");
    tool(llvm(), "clang++.exe");
    tool(cmake_tools(), "CMake\\bin\\cmake.exe");
    tool(cmake_tools(), "Ninja\\ninja.exe");
  }

  Found find(EnvList env = {}, const std::optional<fs::path>& cwd = {}) const {
    env.emplace_back("ProgramFiles(x86)", path_text(program_files()));
    return parse(probe({"build-tools"}, env, cwd));
  }
};

TEST_F(BuildTools, TheInstallationWithClangAndItsOwnTools) {
  // The answer comes with blank lines before it and blanks around it, all of which have to be
  // trimmed away to leave the installation's path.
  const fs::path vswhere = locator(answers_with(kFirstQuery, "\r\n   \r\n  " + path_text(vs()) + "  \r\n"));
  marking_script();
  all_tools();
  // Decoys: the script puts this folder at the front of PATH, so the assertions on cc, cxx, cmake
  // and ninja hold only if the installation's own folders are preferred.
  for (const std::string_view name : {"clang.exe", "clang++.exe", "cmake.exe", "ninja.exe"}) tool(extra(), name);
  // A command interpreter in the current folder and first on PATH is
  // never the one that runs the script.
  const fs::path planted =
      stand_in(dir / "work", kWindows ? "cmd.exe" : "sh", "*\tprint PATH=planted\\r\\nVSCMD_TEST_ARGS=planted\\r\\n\n");
  // The real PATH follows the planted folder, so the script still runs in a usable environment.
  const std::string path = test::path_list({dir / "work"}) + platform::path_list_separator(kNativePathStyle) +
                           platform::env_var("PATH").value_or("");

  const Found found = find({{"PATH", path}}, dir / "work");
  ASSERT_EQ(found.error, "");
  EXPECT_EQ(found.fields.at("vs_dir"), path_text(vs()));
  EXPECT_EQ(found.fields.at("cc"), path_text(here(llvm(), "clang.exe")));
  EXPECT_EQ(found.fields.at("cxx"), path_text(here(llvm(), "clang++.exe")));
  EXPECT_EQ(found.fields.at("cmake"), path_text(here(cmake_tools(), "CMake\\bin\\cmake.exe")));
  EXPECT_EQ(found.fields.at("ninja"), path_text(here(cmake_tools(), "Ninja\\ninja.exe")));
  // (cmd keeps the blanks before the redirection in %*.)
  EXPECT_EQ(trim_unicode(env_value(found.env, "VSCMD_TEST_ARGS").value_or("")), "-arch=x64 -host_arch=x64");
  const std::string sep(1, platform::path_list_separator(kNativePathStyle));
  // The order shows who added what: the LLVM folder goes in last and so stands first, then the
  // script's folder, then the inherited PATH unchanged.
  EXPECT_EQ(env_value(found.env, "PATH"), path_text(llvm()) + sep + path_text(extra()) + sep + path);
  for (const auto& [name, value] : found.env) EXPECT_EQ(value.find("noise"), std::string::npos) << name;
  // A single query was logged: once the strict one is answered, the fallback is not asked.
  EXPECT_EQ(runs_of(vswhere), std::string(kFirstQuery) + "\n");
  EXPECT_EQ(runs_of(planted), "");
}

TEST_F(BuildTools, AnyInstallationWithTheCppToolsAndClangFromPath) {
  // There is no answer for the strict query, which forces the fallback.
  const fs::path vswhere = locator(answers_with(kSecondQuery, path_text(vs())));
  marking_script();
  tool(cmake_tools(), "CMake\\bin\\cmake.exe");
  tool(cmake_tools(), "Ninja\\ninja.exe");
  // The LLVM folder is never created here, so both compilers can only come from the folder the
  // script adds to PATH.
  tool(extra(), "clang.exe");
  tool(extra(), "clang++.exe");

  const Found found = find();
  ASSERT_EQ(found.error, "");
  EXPECT_EQ(found.fields.at("cc"), path_text(here(extra(), "clang.exe")));
  EXPECT_EQ(found.fields.at("cxx"), path_text(here(extra(), "clang++.exe")));
  // Without the LLVM folder PATH is left as the prompt set it.
  EXPECT_TRUE(env_value(found.env, "PATH")->starts_with(path_text(extra()) +
                                                         platform::path_list_separator(kNativePathStyle)));
  EXPECT_EQ(runs_of(vswhere), std::string(kFirstQuery) + "\n" + std::string(kSecondQuery) + "\n");
}

#ifndef _WIN32
// The environment keeps the prompt's order and the case of its names.
TEST_F(BuildTools, TheEnvironmentAsThePromptListedIt) {
  // The names and order must be reproduced exactly, so the list is printed by a shell function and
  // the real environment stays out of it.
  locator(answers_with(kFirstQuery, path_text(vs())));
  dev_script("", "env() { printf '%s\\n' 'INCLUDE=C:\\inc' 'Path=/somewhere' 'noequals' 'LIB=a=b' 'path=/second'; }\n");
  all_tools();
  const std::string llvm_text = path_text(llvm());
  EXPECT_EQ(find().env, (EnvList{{"INCLUDE", "C:\\inc"},
                                 {"Path", llvm_text + ":/somewhere"},
                                 {"LIB", "a=b"},
                                 {"path", llvm_text + ":/second"}}));
}
#endif

// This machine's clang, clang++, cmake and ninja linked where Visual
// Studio keeps them, and a developer prompt that keeps the real PATH: the
// toolchain found configures, builds and runs a program.
TEST_F(BuildTools, TheRealToolsBuildAProgram) {
  if (!test::host_tools_available()) GTEST_SKIP() << "no host compilers here";
  locator(answers_with(kFirstQuery, path_text(vs())));
  marking_script();
  // The links carry the names the lookup expects inside the installation, while their targets are
  // whatever PATH offers on this machine.
  const std::pair<std::string_view, fs::path> links[] = {
      {"clang", here(llvm(), "clang.exe")},
      {"clang++", here(llvm(), "clang++.exe")},
      {"cmake", here(cmake_tools(), "CMake\\bin\\cmake.exe")},
      {"ninja", here(cmake_tools(), "Ninja\\ninja.exe")},
  };
  for (const auto& [name, link] : links) {
    const auto real = find_on_path(name);
    ASSERT_TRUE(real) << name;
    fs::create_directories(link.parent_path());
    fs::create_symlink(*real, link);
  }
  const Found found = find();
  ASSERT_EQ(found.error, "");
  // The link itself is reported, not the file it points to.
  EXPECT_EQ(found.fields.at("cxx"), path_text(links[1].second));

  write("src/CMakeLists.txt", "cmake_minimum_required(VERSION 3.20)\nproject(probe CXX)\nadd_executable(probe main.cpp)\n");
  // The text is printed only under __clang__, so the final output also proves which compiler was
  // used.
  write("src/main.cpp", "#include <cstdio>\nint main() {\n#ifdef __clang__\n  std::puts(\"built by clang\");\n#endif\n}\n");
  // Runs a found tool in the found environment, so the build fails if that environment is not
  // usable.
  const auto tool = [&](std::string_view name, std::vector<ProcessArg> args) {
    ProcessCommand command;
    command.program = text_path(found.fields.at(std::string(name)));
    command.args = std::move(args);
    command.env = found.env;
    return command;
  };
  const fs::path build = dir / "build";
  // Ninja and the compiler are passed explicitly; otherwise CMake would search for its own and
  // could settle on others than the ones found.
  const auto configured = test::capture(tool("cmake", {"-S", ProcessArg(path_text(dir / "src")), "-B",
                                                       ProcessArg(path_text(build)), "-G", "Ninja",
                                                       ProcessArg("-DCMAKE_MAKE_PROGRAM=" + found.fields.at("ninja")),
                                                       ProcessArg("-DCMAKE_CXX_COMPILER=" + found.fields.at("cxx"))}));
  ASSERT_EQ(configured.code, 0u) << configured.out << configured.err;
  const auto built = test::capture(tool("cmake", {"--build", ProcessArg(path_text(build))}));
  ASSERT_EQ(built.code, 0u) << built.out << built.err;
  ProcessCommand program;
  program.program = build / "probe";
  EXPECT_EQ(test::capture(program).out, "built by clang\n");
}

TEST_F(BuildTools, FailuresSayWhatToInstall) {
  // These are plain strings made before the loop, so they stay valid while the loop deletes and
  // recreates the folder.
  const std::string vs_answer = answers_with(kFirstQuery, path_text(vs()));
  const std::string extra_path = path_text(extra());
  struct Case {
    std::string_view name;
    std::function<void()> lay_out;
    std::string error;
  };
  // The cases follow the order of the lookup: locator, script, environment, clang, CMake, Ninja.
  // Each layout satisfies the steps before the one it breaks, so the message can be traced to that
  // step.
  const Case cases[] = {
      {"no locator", [] {}, kVisualStudioMissing},
      {"no installation found",
       [&] { locator(answers_with(kFirstQuery, "\r\n  \n") + answers_with(kSecondQuery, " ")); },
       kVisualStudioMissing},
      {"the locator fails", [&] { locator("*\texit 1\n"); }, kVisualStudioMissing},
      {"no developer script", [&] { locator(vs_answer); }, path_text(script()) + " is missing"},
      {"the developer script fails",
       [&] {
         locator(vs_answer);
         // Either body ends with a failure status, so the && in the prompt's command never gets to
         // listing the variables.
         dev_script("@echo off\r\nexit /b 1\r\n", "false\n");
       },
       "could not run " + path_text(script())},
      {"no PATH afterwards",
       [&] {
         locator(vs_answer);
         script_with_path(std::nullopt);
         // With every tool in place, the missing PATH is the only thing left to fail on.
         all_tools();
       },
       "VsDevCmd.bat produced no environment"},
      {"clang++ missing",
       [&] {
         locator(vs_answer);
         // PATH becomes just this folder, which is empty here, so a clang++ installed on the
         // machine cannot fill the gap.
         script_with_path(extra_path);
         tool(llvm(), "clang.exe");
       },
       kClangMissing},
      {"a folder named clang.exe",
       [&] {
         locator(vs_answer);
         script_with_path(extra_path);
         fs::create_directories(here(llvm(), "clang.exe"));
       },
       kClangMissing},
      {"clang from PATH, no cmake",
       [&] {
         locator(vs_answer);
         script_with_path(extra_path);
         tool(extra(), "clang.exe");
         tool(extra(), "clang++.exe");
       },
       "CMake was not found (add \"C++ CMake tools for Windows\" in the Visual Studio Installer)"},
      {"no ninja",
       [&] {
         locator(vs_answer);
         script_with_path(extra_path);
         tool(llvm(), "clang.exe");
         tool(llvm(), "clang++.exe");
         // CMake is found through PATH, which takes the lookup one step further, to Ninja.
         tool(extra(), "cmake.exe");
       },
       "Ninja was not found (add \"C++ CMake tools for Windows\" in the Visual Studio Installer)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case from an empty folder; tools or scripts left by the previous one would let
    // the lookup get past the step under test.
    fs::remove_all(dir);
    fs::create_directories(dir);
    c.lay_out();
    EXPECT_EQ(find().error, c.error);
  }
}

TEST_F(BuildTools, AScriptPathThatCmdWouldMisreadIsNotRun) {
  std::vector<std::string> folders = {"vs 100%", "vs %PATH%"};
  // Windows does not allow a quote in a file name, so that folder can only be created elsewhere.
  if (!kWindows) folders.emplace_back("vs \"quoted\"");
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    const fs::path installation = dir / text_path(folder);
    locator(answers_with(kFirstQuery, path_text(installation)));
    const fs::path marker = dir / "ran";
    const fs::path dev = here(installation, "Common7\\Tools\\VsDevCmd.bat");
    fs::create_directories(dev.parent_path());
    // The script's only effect is to create the marker, so its absence afterwards shows that the
    // script was not run.
    std::ofstream(dev, std::ios::binary) << (kWindows ? "echo ran > \"" + path_text(marker) + "\"\r\n"
                                                      : "echo ran > '" + path_text(marker) + "'\n");
    EXPECT_EQ(find().error, "refusing to run " + path_text(dev) +
                                ": its path holds \" or %, which cmd would read as part of the command");
    EXPECT_FALSE(fs::exists(marker));
  }
}

// Without ProgramFiles(x86) the locator is looked for below
// "C:\Program Files (x86)" (on POSIX a folder of that name in the
// current folder).
TEST_F(BuildTools, TheLocatorsFolderWithoutProgramFilesX86) {
  // On POSIX the backslash and the colon are ordinary characters, so the whole text is the name of
  // one folder.
  const fs::path base = kWindows ? text_path("C:\\Program Files (x86)") : dir / "C:\\Program Files (x86)";
  const fs::path vswhere = stand_in(base, "Microsoft Visual Studio\\Installer\\vswhere.exe",
                                    answers_with(kFirstQuery, path_text(vs())));
  const auto result = probe({"--unset", "ProgramFiles(x86)", "build-tools"}, {}, dir);
  // No script was laid out, so the lookup stops there. That the message names a path inside vs()
  // proves the locator was found and its answer used.
  EXPECT_EQ(result.out, "error: " + path_text(script()) + " is missing\n");
  EXPECT_EQ(runs_of(vswhere), std::string(kFirstQuery) + "\n");
  if (!kWindows) {
    // A value that is not valid Unicode counts as unset.
    EXPECT_EQ(probe({"build-tools"}, {{"ProgramFiles(x86)", "\xFF"}}, dir).out, result.out);
    // The log grows with each run, so the second probe adds a second line.
    EXPECT_EQ(runs_of(vswhere), std::string(kFirstQuery) + "\n" + std::string(kFirstQuery) + "\n");
  }
  std::error_code ec;
  fs::remove_all(kWindows ? here(base, "Microsoft Visual Studio") : base, ec);
}

}  // namespace
}  // namespace installer
