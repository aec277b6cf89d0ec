/*
 * Checks how build_manifest turns TOML text into a PortManifest: defaults, the keys it reads,
 * normalised values and the message for each fault. A Shape holds the differences from a small
 * valid manifest, manifest_text renders it to text, and build_ok parses that text where success is
 * expected. Only one fault is reported per text, so the expected message also depends on the order
 * in which the manifest is read. The ManifestFile tests load from disk, where the messages also
 * name the path.
 */
#include <map>

#include <gtest/gtest.h>

#include "toml/manifest.h"
#include "test_support.h"
#include "util/text.h"

namespace installer {
namespace {

// The sections of a small valid manifest, in file order.
const std::vector<std::pair<std::string, std::string>> kSections = {
    {"game", "title = 'Tovin II'"},
    {"layout", "port = 'port'\ntoolkit = 'toolkit'"},
    {"python", ""},
    {"generated", ""},
    {"build", "exe = '{port}/out/tovin2.exe'"},
    {"launch", "name = 'Tovin II'"},
};

// Changes to apply to kSections; a default Shape renders the valid manifest unchanged. Tests fill
// it by position, so the order of the fields matters.
struct Shape {
  std::string prefix;                          // top-level lines before any header
  // Looked up by the names in kSections, so any other name here has no effect. Further sections
  // belong in extra.
  std::map<std::string, std::string> bodies;   // replaced section bodies; "-" drops the section
  std::string extra;                           // appended after the sections
};

std::string manifest_text(const Shape& shape) {
  // The prefix has to come first, because a key written after a header belongs to that header's
  // table.
  std::string out = shape.prefix.empty() ? "" : shape.prefix + "\n";
  for (const auto& [name, body] : kSections) {
    const auto replaced = shape.bodies.find(name);
    // A replacement stands for the whole body and is not merged with the old one. A test that
    // changes one key must therefore repeat the required ones, such as title in [game].
    const std::string text = replaced == shape.bodies.end() ? body : replaced->second;
    if (text == "-") continue;
    out += "[" + name + "]\n" + text + "\n";
  }
  // This text lands behind the last section, so it has to open with a header of its own; bare keys
  // would fall into that section.
  return out + shape.extra;
}

PortManifest build_ok(const Shape& shape) {
  auto built = build_manifest(manifest_text(shape));
  EXPECT_TRUE(built.has_value()) << manifest_text(shape) << "\n-> " << (built ? "" : built.error());
  // A refused text marks the test as failed but does not end it. The caller goes on with a default
  // manifest, so further mismatches may follow from the first failure.
  return built.value_or(PortManifest{});
}

TEST(PortManifest, AbsentKeysTakeTheirDefaults) {
  const PortManifest m = build_ok({});
  EXPECT_EQ(m.game.title, "Tovin II");
  EXPECT_TRUE(m.game.title_ids.empty());
  EXPECT_FALSE(m.game.link_name);
  EXPECT_EQ(m.layout.port, "port");
  EXPECT_EQ(m.layout.toolkit, "toolkit");
  EXPECT_EQ(m.python.min_major, 3u);
  EXPECT_EQ(m.python.min_minor, 10u);
  // With no exe_unix in the text, the value of exe is used.
  EXPECT_EQ(m.build.exe_unix, "{port}/out/tovin2.exe");
  // Placeholders such as {port} are kept as written in the manifest; they are not expanded here.
  EXPECT_EQ(m.build.log, "{port}/build.log");
  EXPECT_FALSE(m.build.cpu_variants);
  EXPECT_EQ(m.launch.cwd, "{port}");
  EXPECT_TRUE(m.launch.env.empty());
  EXPECT_FALSE(m.launch.stdout_file);
  // The text has no [update] section at all. That is allowed, and it gives no repository, the
  // branch main and an empty path.
  EXPECT_FALSE(m.update.repo);
  EXPECT_EQ(m.update.branch, "main");
  EXPECT_EQ(m.update.path, "");
  EXPECT_TRUE(m.steps.empty() && m.prebuild.empty() && m.postbuild.empty());
}

TEST(PortManifest, EveryKeyIsRead) {
  // The bodies replace each section except [layout], which keeps its valid text. The sections and
  // step arrays that kSections lacks come in through the extra text.
  const PortManifest m = build_ok({
      "version = 3",
      {{"game", "title = 'T'\ntitle_ids = ['4D5307E6', 77, 0x10]\nxex_sha256 = ['ABCDEF01', 'aB']\nlink_name = 'game'"},
       {"python", "min_version = '3.11'\nrequirements = ['r.txt']\npackages = ['pyyaml']"},
       {"generated", "include = ['src/']\nexclude = ['src/**/*.bak']\nfull_patch_ok = ['a']\nloose = ['b']"},
       {"build", "configure = ['cmake', '-S', '.']\ncompile = ['ninja']\nconfigure_unix = ['cu']\n"
                 "compile_unix = ['mu']\nexe = 'e'\nexe_unix = 'eu'\nlog = 'l'\ncpu_variants = true\ncomment = 'x'"},
       {"launch", "name = 'N'\ncwd = 'c'\nargs = ['--x']\nenv = { A = 'a', B = 2, C = true, D = false }\n"
                  "stdout = 'o.txt'\nstderr = 'e.txt'"}},
      "[export]\nexclude = ['x']\nkeep = ['k']\nforbid = ['f']\n"
      "[update]\nrepo = '  owner/name//  '\nbranch = ' dev'\npath = '/port/sub/'\nobsolete = ['old.txt']\n"
      "[extra]\nanything = 1\n"
      "[[step]]\nid = 'unpack'\ntitle = 'Unpacking'\nrun = ['{python}', 'x.py']\nargs = ['a']\ncwd = '{port}'\n"
      "env = { K = 'v' }\nlog = 'u.log'\nfor_each = '*.xex'\nmkdirs = ['out']\noptional = true\n"
      "outputs = ['out/']\nnote = 'slow'\n"
      "[[step]]\nid = 'carve'\nbuiltin = 'carve'\n[step.env]\nZ = 1\n"
      "[[prebuild]]\nid = 'unpack'\nrun = ['p']\n"
      "[[postbuild]]\nid = 'post'\nrun = ['q']\n",
  });
  // Integers are accepted in this list and become decimal text, so 0x10 reads as "16".
  EXPECT_EQ(m.game.title_ids, (TextList{"4D5307E6", "77", "16"}));
  // Hashes are lowered to small letters, while the title IDs above keep their case.
  EXPECT_EQ(m.game.xex_sha256, (TextList{"abcdef01", "ab"}));
  EXPECT_EQ(m.game.link_name, "game");
  EXPECT_EQ(m.python.min_minor, 11u);
  EXPECT_EQ(m.python.packages, TextList{"pyyaml"});
  EXPECT_EQ(m.generated.exclude, TextList{"src/**/*.bak"});
  EXPECT_EQ(m.generated.loose, TextList{"b"});
  EXPECT_EQ(m.build.configure, (TextList{"cmake", "-S", "."}));
  EXPECT_EQ(m.build.compile_unix, TextList{"mu"});
  EXPECT_EQ(m.build.exe_unix, "eu");
  EXPECT_EQ(m.build.log, "l");
  EXPECT_TRUE(m.build.cpu_variants);
  // Environment values are turned into text: integers as decimal digits, true as 1 and false as 0.
  // The order of the file is kept.
  EXPECT_EQ(m.launch.env, (EnvList{{"A", "a"}, {"B", "2"}, {"C", "1"}, {"D", "0"}}));
  EXPECT_EQ(m.launch.stdout_file, "o.txt");
  EXPECT_EQ(m.launch.stderr_file, "e.txt");
  EXPECT_EQ(m.export_rules.forbid, TextList{"f"});
  // The outer spaces go first and then the slashes at the end, so '  owner/name//  ' leaves
  // owner/name.
  EXPECT_EQ(m.update.repo, "owner/name");
  // Unlike the repository, a branch that is not blank keeps its spaces.
  EXPECT_EQ(m.update.branch, " dev");
  // The path loses its slashes at both ends but keeps the inner one.
  EXPECT_EQ(m.update.path, "port/sub");
  EXPECT_EQ(m.update.obsolete, TextList{"old.txt"});

  ASSERT_EQ(m.steps.size(), 2u);
  const Step& unpack = m.steps[0];
  EXPECT_EQ(unpack.title, "Unpacking");
  EXPECT_EQ(unpack.run, (TextList{"{python}", "x.py"}));
  EXPECT_EQ(unpack.args, TextList{"a"});
  EXPECT_EQ(unpack.cwd, "{port}");
  EXPECT_EQ(unpack.env, (EnvList{{"K", "v"}}));
  EXPECT_EQ(unpack.log, "u.log");
  EXPECT_EQ(unpack.for_each, "*.xex");
  EXPECT_EQ(unpack.mkdirs, TextList{"out"});
  EXPECT_TRUE(unpack.optional);
  EXPECT_EQ(unpack.outputs, TextList{"out/"});
  EXPECT_EQ(unpack.note, "slow");
  const Step& carve = m.steps[1];
  // This step gives no title, so its id serves as one.
  EXPECT_EQ(carve.title, "carve");
  EXPECT_EQ(carve.builtin, "carve");
  EXPECT_TRUE(carve.run.empty());
  // In TOML, [step.env] after a [[step]] belongs to the newest element, so Z reaches the second
  // step and not the first.
  EXPECT_EQ(carve.env, (EnvList{{"Z", "1"}}));
  ASSERT_EQ(m.prebuild.size(), 1u);
  EXPECT_EQ(m.prebuild[0].id, "unpack");
  ASSERT_EQ(m.postbuild.size(), 1u);
}

TEST(PortManifest, UpdateValuesAreNormalised) {
  struct Case {
    const char* update;
    std::optional<std::string> repo;
    std::string branch;
    std::string path;
  };
  // A value with nothing left after trimming counts as not given: a repository of slashes or
  // blanks is absent, and a blank branch falls back to main. 'release ' is not blank and stays
  // whole.
  const Case cases[] = {
      {"repo = '/'", std::nullopt, "main", ""},
      {"repo = '   '", std::nullopt, "main", ""},
      {"repo = 'o/n/'\nbranch = '   '", "o/n", "main", ""},
      {"branch = ''\npath = '///'", std::nullopt, "main", ""},
      {"branch = 'release '\npath = 'a/b'", std::nullopt, "release ", "a/b"},
  };
  for (const Case& c : cases) {
    const PortManifest m = build_ok({"", {}, std::string("[update]\n") + c.update + "\n"});
    EXPECT_EQ(m.update.repo, c.repo) << c.update;
    EXPECT_EQ(m.update.branch, c.branch) << c.update;
    EXPECT_EQ(m.update.path, c.path) << c.update;
  }
}

TEST(PortManifest, MinimumPythonVersion) {
  // A missing minor part means 10, but one that is there and is not a number means 0: "3" gives
  // 3.10 and "3.x" gives 3.0. A bad or empty major part is 0 as well. One plus sign is allowed; a
  // minus, a second plus or a space spoils the part. 4294967295 still fits in 32 bits, while
  // 4294967296 turns into 0. Parts after the second are ignored.
  const std::pair<const char*, std::pair<uint32_t, uint32_t>> cases[] = {
      {"3.10", {3, 10}}, {"3.11", {3, 11}}, {"3", {3, 10}},     {"3.x", {3, 0}},
      {"4.2.1", {4, 2}}, {"", {0, 10}},     {"+3.+9", {3, 9}},  {"-3.1", {0, 1}},
      {"3. 9", {3, 0}},  {"4294967296.1", {0, 1}}, {"4294967295.0", {4294967295u, 0}}, {"++3", {0, 10}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_min_version(text), expected) << text;
}

TEST(PortManifest, ThingsOutsideTheModelAreIgnored) {
  // Unknown keys and sections are skipped without a look at their type, as comment = 1 shows.
  // Steps are stricter: there an unknown key is a fault.
  const PortManifest m = build_ok({"version = 2\ncomment = 'x'", {{"build", "exe = 'e'\ncomment = 1"}},
                                   "[export]\nunused = 1\n[extra]\nk = 'v'\n"});
  EXPECT_TRUE(m.export_rules.exclude.empty() && m.export_rules.keep.empty() && m.export_rules.forbid.empty());
  EXPECT_EQ(m.build.exe, "e");
}

struct Fault {
  Shape shape;
  const char* message;
};

TEST(PortManifest, FaultsAreReportedInReadingOrder) {
  // A valid step to put in front of a faulty one, so that the fault falls on #2. Used twice, it
  // gives the duplicate id.
  const std::string ok_step = "[[step]]\nid = 'a'\nrun = ['x']\n";
  const Fault cases[] = {
      {{"", {{"launch", "-"}}, ""}, "missing [launch] section"},
      {{"", {{"game", "-"}, {"launch", "-"}}, ""}, "missing [game] section"},
      {{"game = 5", {{"game", "-"}}, ""}, "[game] must be a table"},
      {{"export = 'x'", {}, ""}, "[export] must be a table"},
      {{"update = [1]", {}, ""}, "[update] must be a table"},
      {{"", {{"python", "min_version = 3"}}, ""}, "python.min_version must be a string"},
      {{"", {{"python", "min_version = 3.10"}}, ""}, "line 7: unexpected '.' after value"},
      {{"step = 'x'", {}, ""}, "`step` must be written as [[step]] tables"},
      {{"step = [1]", {}, ""}, "[[step]] #1 is not a table"},
      {{"postbuild = [{}, 2]", {}, ""}, "missing postbuild #1.id"},
      {{"postbuild = [{ id = 'p', run = ['x'] }, 2]", {}, ""}, "[[postbuild]] #2 is not a table"},
      {{"", {}, ok_step + "[[step]]\nrun = ['y']\n"}, "missing step #2.id"},
      {{"", {}, ok_step + "[[step]]\nid = 5\n"}, "step #2.id must be a string"},
      {{"", {}, "[[step]]\nid = 'a'\n"}, "step 'a': give exactly one of `run` or `builtin`"},
      {{"", {}, "[[step]]\nid = 'a'\nrun = []\n"}, "step 'a': give exactly one of `run` or `builtin`"},
      {{"", {}, "[[step]]\nid = 'a'\nrun = ['x']\nbuiltin = 'carve'\n"}, "step 'a': give exactly one of `run` or `builtin`"},
      {{"", {}, "[[step]]\nid = 'a'\nrun = 'x'\n"}, "step 'a'.run must be a list"},
      {{"", {}, "[[step]]\nid = 'a'\nbuiltin = 1\n"}, "step 'a'.builtin must be a string"},
      {{"", {}, "[[step]]\nid = 'a'\nrun = ['x']\noptional = 1\ncmd = 'y'\n"}, "step 'a': unknown key 'cmd'"},
      {{"", {}, ok_step + ok_step}, "duplicate step id 'a'"},
      {{"", {}, "[[prebuild]]\nid = 'p'\nrun = ['x']\n[[prebuild]]\nid = 'p'\nbuiltin = 'b'\n"},
       "duplicate prebuild id 'p'"},
      {{"", {}, "[[step]]\nid = 'a'\nrun = ['x']\noptional = 'true'\n"}, "step 'a'.optional must be true or false"},
      {{"", {}, "[[step]]\nid = 'a'\nrun = ['x']\nenv = [1]\n"}, "step 'a'.env must be an inline table"},
      {{"", {}, "[[step]]\nid = 'a'\nrun = ['x']\ntitle = 1\nlog = 2\n"}, "step 'a'.title must be a string"},
      {{"", {}, "[[step]]\nid = 'a'\nrun = ['x']\nnote = 1\nlog = 2\n"}, "step 'a'.note must be a string"},
      {{"", {{"game", "title_ids = []"}}, ""}, "missing game.title"},
      {{"", {{"game", "title = 1"}}, ""}, "game.title must be a string"},
      {{"", {{"game", "title = 'T'\ntitle_ids = [true]"}}, ""}, "game.title_ids must be a list of strings"},
      {{"", {{"game", "title = 'T'\ntitle_ids = 'x'"}}, ""}, "game.title_ids must be a list"},
      {{"", {{"layout", "port = 'p'"}}, ""}, "missing layout.toolkit"},
      {{"", {{"build", "compile = 'ninja'"}}, ""}, "build.compile must be a list"},
      {{"", {{"build", "exe = 'e'\ncpu_variants = 'yes'"}}, ""}, "build.cpu_variants must be true or false"},
      {{"", {{"launch", "name = 'n'\nenv = 'x'"}}, ""}, "launch.env must be an inline table"},
      {{"", {{"launch", "name = 'n'\nenv = { A = 'a', B = [1] }"}}, ""}, "launch.env.B must be a string"},
      {{"", {{"launch", "name = 'n'\nenv = { A = {} }"}}, ""}, "launch.env.A must be a string"},
      {{"", {}, "[update]\nobsolete = [[]]\n"}, "update.obsolete must be a list of strings"},
      // A fault met earlier in reading order wins over later ones.
      {{"", {{"python", "min_version = 3"}}, "[[step]]\nid = 1\n"}, "python.min_version must be a string"},
      {{"", {{"game", "title = 1"}}, "[[step]]\nid = 'a'\n"}, "step 'a': give exactly one of `run` or `builtin`"},
      {{"", {{"game", "title = 1"}, {"launch", "name = 2"}}, ""}, "game.title must be a string"},
  };
  for (const Fault& c : cases) {
    const std::string text = manifest_text(c.shape);
    const auto built = build_manifest(text);
    // Ends the test here, because an accepted text has no error to compare.
    ASSERT_FALSE(built.has_value()) << text;
    EXPECT_EQ(built.error(), c.message) << text;
  }
}

TEST(PortManifest, SameIdInDifferentArraysIsAccepted) {
  // Ids must be unique only within their own array.
  const PortManifest m =
      build_ok({"", {}, "[[step]]\nid = 'a'\nrun = ['x']\n[[prebuild]]\nid = 'a'\nrun = ['y']\n"});
  EXPECT_EQ(m.steps.size(), 1u);
  EXPECT_EQ(m.prebuild.size(), 1u);
}

TEST(PortManifest, LaunchEnvFromAHeaderReadsLikeTheInlineForm) {
  // The header adds env to the [launch] table that the sections have already opened, and the
  // integer becomes text as it does in the inline form.
  const PortManifest m = build_ok({"", {}, "[launch.env]\nA = 'x'\nB = 3\n"});
  EXPECT_EQ(m.launch.env, (EnvList{{"A", "x"}, {"B", "3"}}));
}

class ManifestFile : public test::TempDirTest {};

TEST_F(ManifestFile, FailuresNameThePath) {
  const fs::path good = write("installer/tovin2-installer.toml", manifest_text({}));
  // The unchanged text has to load, so that the refusals below come from what each file changes.
  ASSERT_TRUE(load_manifest(good).has_value());

  const fs::path missing_launch = write("a.toml", manifest_text({"", {{"launch", "-"}}, ""}));
  EXPECT_EQ(load_manifest(missing_launch).error(), path_text(missing_launch) + ": missing [launch] section");

  const fs::path bad_line = write("b.toml", "[game]\ntitle = 'x'\n\n\n\n\nport = [1 2]\n");
  EXPECT_EQ(load_manifest(bad_line).error(), path_text(bad_line) + ": line 7: expected ',' or ']' in array");

  // A byte order mark is not skipped; it stands where the first key or header should begin.
  const fs::path bom = write("c.toml", "\xEF\xBB\xBF" + manifest_text({}));
  EXPECT_EQ(load_manifest(bom).error(), path_text(bom) + ": line 1: expected a key");

  // E9 is Latin-1 and not valid UTF-8 here. The file is refused while being read, before any
  // parsing, so the message has no line number.
  const fs::path latin1 = write("d.toml", "[game]\ntitle = 'caf\xE9'\n");
  EXPECT_EQ(load_manifest(latin1).error(), "reading " + path_text(latin1) + ": stream did not contain valid UTF-8");

  const fs::path absent = dir / "none.toml";
  const std::string error = load_manifest(absent).error();
  EXPECT_TRUE(error.starts_with("reading " + path_text(absent) + ": ")) << error;
  // The system's wording differs between hosts, so only the start and the number are compared.
  // Error 2 means a missing file on both Windows and POSIX systems.
  EXPECT_TRUE(error.ends_with(" (os error 2)")) << error;
}

}  // namespace
}  // namespace installer
