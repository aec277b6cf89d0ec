/*
 * Checks how an update is planned, from the small rules up to the whole plan: which paths are left
 * alone or refused, how a local file is matched with a git blob id, how the list of installed
 * files is stored, and what plan_update makes of them. The plan tests set the fake server's
 * answers, put files into a temporary checkout and run the planner, then compare the commit, the
 * tree's files, the downloads and the removals. Many expected values are whole error texts or
 * sorted lists, so wording and order count as behaviour here.
 */
#include <gtest/gtest.h>

#include "test_support.h"
#include "toml/manifest.h"
#include "update/blob_id.h"
#include "update/fake_github.h"
#include "update/planning.h"
#include "update/update_paths.h"
#include "update/update_state.h"
#include "util/files.h"
#include "util/text.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace installer {
namespace {

PortManifest test_manifest() { return build_manifest(test::kUpdateManifest).value(); }

// Keeps the plan's order, so comparing the result checks the sorting as well as the content.
std::vector<std::string> install_paths(const std::vector<PlanEntry>& entries) {
  std::vector<std::string> out;
  for (const PlanEntry& entry : entries) out.push_back(entry.install_path);
  return out;
}

TEST(UpdateSkipsPath, LeavesTheCheckoutsOwnFilesAlone) {
  const PortManifest manifest = test_manifest();
  // Matching ignores letter case and works on whole path components: "Game/default.xex" is skipped
  // because of the link name "game", but "gamedata/x" is not, and "installer/target" does not
  // cover "installer/targets". "tovin ii.exe" is skipped because of the manifest's title, and
  // port/gen/keep.txt is let through by the exclude list. The manifest itself must stay updatable.
  const std::pair<const char*, bool> cases[] = {
      {".git/config", true},          {".GitHub/workflows/ci.yml", true},
      {".installer/state", true},     {"Game/default.xex", true},
      {"game", true},                 {"installer/tovin2-installer", true},
      {"installer/Tovin2-Installer.EXE", true}, {"tovin ii.exe", true},
      {"installer/target/debug/a.o", true},     {"port/gen/a.cpp", true},
      {"PORT/GEN/sub/b.h", true},     {"port/gen/keep.txt", false},
      {"port/src/main.cpp", false},   {"installer/tovin2-installer.toml", false},
      {"gamedata/x", false},          {"installer/targets/x", false},
  };
  for (const auto& [path, skipped] : cases) EXPECT_EQ(update_skips_path(manifest, path), skipped) << path;
}

TEST(HasUnsafeComponent, RefusesWhatCouldLeaveOrAliasAPath) {
  // Besides absolute paths, empty parts and "..", this covers names that Windows maps to something
  // else: devices such as con.txt and LPT1, trailing dots and blanks, and short names such as
  // GITHUB~1. "c~d.txt" has no digit after the tilde and "notes~1.markdown" has too long an
  // extension for a short name, so both pass. Control characters are refused too; a line break
  // would split an entry of the line-based state file.
  const std::pair<const char*, bool> cases[] = {
      {"native/a.txt", false},    {"a b/c~d.txt", false},     {"notes~1.markdown", false},
      {"/abs", true},             {"a//b", true},             {"a/", true},
      {"", true},                 {"a/../b", true},           {"..", true},
      {"a\\b", true},             {"c:/x", true},             {"a:b", true},
      {"x/con.txt", true},        {"LPT1", true},             {"dir./x", true},
      {"file ", true},            {"GITHUB~1/w.yml", true},   {"INSTAL~1/state", true},
      {"Tovin2~1.exe", true},     {"line\nbreak", true},      {"cr\rhere", true},
      {"tab\tin", true},
  };
  for (const auto& [path, unsafe] : cases) EXPECT_EQ(has_unsafe_component(path), unsafe) << path;
  // Only ASCII letters change. The bytes C3 89 are a capital E with acute accent and stay as they
  // are; lowering them would give C3 A9.
  EXPECT_EQ(ascii_lower("A/B\xC3\x89.TXT"), "a/b\xC3\x89.txt");
}

class BlobIdTest : public test::TempDirTest {};

TEST_F(BlobIdTest, SameIdsAsGit) {
  // The explicit length 8 keeps the zero byte and what follows it; built from the literal alone,
  // the string would end after "bin".
  const std::vector<std::string> contents = {"", "a\n", std::string("bin\0ary\xFF", 8), std::string(100000, 'x'),
                                             "crlf\r\nlines\r\n"};
  const std::vector<std::string> ids = test::blob_ids(contents);
  ASSERT_EQ(ids.size(), contents.size());
  for (size_t i = 0; i < contents.size(); ++i) EXPECT_EQ(git_blob_id(contents[i]), ids[i]) << i;
  // A fixed value, git's well-known id of the empty blob. It still tests something where blob_ids
  // has no git and falls back on git_blob_id, which would then be compared with itself.
  EXPECT_EQ(git_blob_id(""), "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391");
}

TEST_F(BlobIdTest, LocalFilesMatchAlsoWithCrlfLineEnds) {
  const std::string published = git_blob_id("one\ntwo\n");
  EXPECT_TRUE(file_matches_blob(write("lf.txt", "one\ntwo\n"), published));
  // The id was made from LF text, so a checkout that turned line ends into CRLF still counts as
  // unchanged. Only the pair is treated this way: the lone CRs below do not match.
  EXPECT_TRUE(file_matches_blob(write("crlf.txt", "one\r\ntwo\r\n"), published));
  EXPECT_FALSE(file_matches_blob(write("changed.txt", "one\r\ntwo\r\nthree\r\n"), published));
  EXPECT_FALSE(file_matches_blob(write("lone-cr.txt", "one\rtwo\r"), published));
  // A missing file and a folder both count as no match and not as an error.
  EXPECT_FALSE(file_matches_blob(dir / "missing.txt", published));
  EXPECT_FALSE(file_matches_blob(dir, published));
  EXPECT_EQ(file_blob_id(write("x", "x")), git_blob_id("x"));
  EXPECT_EQ(file_blob_id(dir / "missing.txt"), std::nullopt);
}

class UpdateStateTest : public test::TempDirTest {};

TEST_F(UpdateStateTest, WritesAndReadsTheFileList) {
  EXPECT_EQ(update_state_path(dir), dir / ".installer" / "update.state");
  // With no state file yet, reading gives an empty state, as on a first update.
  const UpdateState none = read_update_state(dir);
  EXPECT_FALSE(none.commit);
  EXPECT_TRUE(none.files.empty());

  const std::vector<std::string> files = {"a.txt", "native/b c.bin"};
  ASSERT_TRUE(write_update_state(dir, "abc", files).has_value());
  EXPECT_EQ(test::slurp(update_state_path(dir)),
            "# Written by `tovin2-installer update`.\ncommit abc\nfile a.txt\nfile native/b c.bin\n");
  const UpdateState state = read_update_state(dir);
  EXPECT_EQ(state.commit, "abc");
  EXPECT_EQ(state.files, files);

  // A hand-edited file with CRLF ends. The last commit line wins and loses the blanks around its
  // value, giving "two", while a file path keeps its trailing blank, which can be part of the
  // name. Unknown lines and a "file" without a path are passed over.
  write(".installer/update.state", "commit one\r\nfile trailing \r\nother line\r\nfile\r\ncommit  two \r\n\r\n");
  const UpdateState crlf = read_update_state(dir);
  EXPECT_EQ(crlf.commit, "two");
  EXPECT_EQ(crlf.files, (std::vector<std::string>{"trailing "}));

  // One byte that is not valid UTF-8 discards the whole file, including the good commit line
  // before it.
  write(".installer/update.state", "commit x\nfile \xFF\n");
  EXPECT_FALSE(read_update_state(dir).commit);
}

class PlanTest : public test::UpdateTest {
 protected:
  Result<UpdatePlan> plan() { return plan_with(manifest); }
  Result<UpdatePlan> plan_with(const PortManifest& with) {
    // The source is resolved again on each call, so a test may change manifest.update or a route
    // and plan once more.
    return plan_update(root, with, resolve_update_source(with, std::nullopt, std::nullopt).value());
  }
  PortManifest manifest = test_manifest();
};

TEST_F(PlanTest, ComparesTheTreeWithTheCheckout) {
  // Elements the plan must cope with without failing. The link, the folder, the submodule, the
  // unsafe paths, the blob without an id and the array are all dropped. The two .bin entries are
  // kept although they have no mode, and their odd sizes are checked further down.
  github->extra_elements = {
      R"({"path":"link","mode":"120000","type":"blob","sha":"1111111111111111111111111111111111111111"})",
      R"({"path":"native","mode":"040000","type":"tree","sha":"2222222222222222222222222222222222222222"})",
      R"({"path":"sub","mode":"160000","type":"commit","sha":"3333333333333333333333333333333333333333"})",
      R"({"path":"a/../b","type":"blob","sha":"4444444444444444444444444444444444444444"})",
      R"({"path":"a//b","type":"blob","sha":"4444444444444444444444444444444444444444"})",
      R"({"path":"dir/","type":"blob","sha":"4444444444444444444444444444444444444444"})",
      R"({"path":"GITHUB~1/w.yml","type":"blob","sha":"4444444444444444444444444444444444444444"})",
      R"({"path":"new\nline","type":"blob","sha":"4444444444444444444444444444444444444444"})",
      R"({"path":"nosha","type":"blob"})",
      R"({"type":"blob","path":"big.bin","sha":"ABCDEF0123ABCDEF0123ABCDEF0123ABCDEF0123","size":1e30})",
      R"({"type":"blob","path":"neg.bin","sha":"abcdef0123abcdef0123abcdef0123abcdef0123","size":-5})",
      R"([1,2])",
  };
  // The programs under installer/bin install elsewhere: the installer goes up to installer/, and
  // the launcher, found despite its capitals, becomes the title plus ".exe" at the top. lib.dll,
  // the CI file, generated code, build output and the game folder must not show up in the plan.
  const std::string commit = github->publish({
      {"installer/tovin2-installer.toml", "manifest"},
      {"native/same.txt", "same\n"},
      {"native/crlf.cmd", "echo\n"},
      {"native/changed.txt", "new"},
      {"a b.txt", "spaced"},
      {"installer/bin/tovin2-installer.exe", "installer"},
      {"installer/bin/TOVIN2-LAUNCH.EXE", "launcher"},
      {"installer/bin/lib.dll", "library"},
      {".github/w.yml", "ci"},
      {"port/gen/a.cpp", "generated"},
      {"port/gen/keep.txt", "kept"},
      {"installer/target/a.o", "object"},
      {"game/default.xex", "game"},
  });
  // The first two match the published blobs, the second by its line ends alone, so only
  // changed.txt of the three is downloaded.
  put("native/same.txt", "same\n");
  put("native/crlf.cmd", "echo\r\n");
  put("native/changed.txt", "old");

  const auto planned = plan();
  ASSERT_TRUE(planned.has_value()) << planned.error();
  EXPECT_EQ(planned->commit, commit);
  // All ten files that belong to the install, in byte order, so the capital T comes first.
  // Unchanged files are listed here but not among the eight downloads.
  const std::vector<std::string> expected_tree = {
      "Tovin II.exe", "a b.txt", "big.bin", "installer/tovin2-installer.exe", "installer/tovin2-installer.toml",
      "native/changed.txt", "native/crlf.cmd", "native/same.txt", "neg.bin", "port/gen/keep.txt"};
  EXPECT_EQ(planned->tree_files, expected_tree);
  EXPECT_EQ(install_paths(planned->downloads),
            (std::vector<std::string>{"Tovin II.exe", "a b.txt", "big.bin", "installer/tovin2-installer.exe",
                                      "installer/tovin2-installer.toml", "native/changed.txt", "neg.bin",
                                      "port/gen/keep.txt"}));
  const PlanEntry& launcher = planned->downloads[0];
  EXPECT_EQ(launcher.repo_path, "installer/bin/TOVIN2-LAUNCH.EXE");
  EXPECT_EQ(launcher.blob_id, git_blob_id("launcher"));
  EXPECT_EQ(launcher.size, 8u);
  // The tree gave this id in capitals; the plan stores it in lower case.
  EXPECT_EQ(planned->downloads[2].blob_id, "abcdef0123abcdef0123abcdef0123abcdef0123");
  // A size too large for 64 bits, 1e30, is held at the maximum, and the -5 of neg.bin becomes 0.
  EXPECT_EQ(planned->downloads[2].size, UINT64_MAX);
  EXPECT_EQ(planned->downloads[6].size, 0u);
  EXPECT_TRUE(planned->removals.empty());

  // Planning asks for the commit and then its tree, and fetches no file contents.
  const auto requests = github->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/api/repos/o/n/commits/main");
  EXPECT_EQ(requests[0].headers.at("accept"), "application/vnd.github.sha");
  EXPECT_EQ(requests[1].path, github->tree_path(commit));
  EXPECT_EQ(requests[1].headers.at("accept"), "application/vnd.github+json");
}

TEST_F(PlanTest, RemovesWhatTheLastUpdateInstalledAndTheTreeDropped) {
  github->publish({{"installer/tovin2-installer.toml", "m"}, {"kept.txt", "k"}});
  put("kept.txt", "k");
  // Listed by the last update with other letter case: on Windows the same
  // file as the tree's kept.txt.
  put("KEPT.txt", "k");
  put("old/a.txt", "installed by the last update");
  put("old/gone.txt", "named obsolete");
  put("mine.txt", "the player's own");
  put("port/x", "a folder named obsolete");
  put("port/gen/old.cpp", "generated");
  put("game/default.xex", "the game");
  ASSERT_TRUE(write_update_state(root, "c", std::vector<std::string>{"kept.txt", "KEPT.txt", "old/a.txt",
                                                                        "old/deleted.txt", "../outside.txt",
                                                                        "port/gen/old.cpp", "game/default.xex",
                                                                        "old/gone.txt"})
                  .has_value());
#ifndef _WIN32
  // A folder link in the checkout: nothing behind it is removed.
  put("elsewhere/victim.txt", "outside");
  ASSERT_EQ(::symlink((root / "elsewhere").c_str(), (root / "linked").c_str()), 0);
  // Replaces the list written above with the same one plus the path through the link, which only
  // this branch can create.
  ASSERT_TRUE(write_update_state(root, "c", std::vector<std::string>{"kept.txt", "KEPT.txt", "old/a.txt",
                                                                        "old/deleted.txt", "../outside.txt",
                                                                        "port/gen/old.cpp", "game/default.xex",
                                                                        "linked/victim.txt",
                                                                        "old/gone.txt"})
                  .has_value());
#endif
  const auto planned = plan();
  ASSERT_TRUE(planned.has_value()) << planned.error();
  // old/gone.txt is both listed and named obsolete but appears once. "port" is named obsolete as
  // well, yet it is a folder and stays, and mine.txt was never listed.
  EXPECT_EQ(planned->removals, (std::vector<std::string>{"old/a.txt", "old/gone.txt"}));
  EXPECT_EQ(install_paths(planned->downloads), std::vector<std::string>{"installer/tovin2-installer.toml"});
}

TEST_F(PlanTest, TheCommitAnswerMustBeACommitId) {
  const std::string upper(40, 'A');
  // The \n is a JSON escape, so the answer ends in a real newline. It is trimmed, and the capitals
  // are kept: the tree is requested under exactly this spelling.
  github->route("/api/repos/o/n/commits/main", R"({"body": ")" + upper + R"(\n"})");
  github->route(github->tree_path(upper),
                R"({"body": "{\"tree\":[{\"path\":\"installer/tovin2-installer.toml\",\"type\":\"blob\",\"sha\":\"x\"}]}"})");
  EXPECT_EQ(plan().value().commit, upper);

  // One digit short, not hexadecimal, and an HTML page. The message quotes at most 60 characters
  // of the answer: "<html>" is 6, which leaves 54 of the 100 x.
  const std::pair<std::string, std::string> bad[] = {
      {std::string(39, 'a'), std::string(39, 'a')},
      {"<html>" + std::string(100, 'x'), "<html>" + std::string(54, 'x')},
      {std::string(40, 'g'), std::string(40, 'g')},
  };
  for (const auto& [answer, quoted] : bad) {
    github->route("/api/repos/o/n/commits/main", "{\"body\": " + test::json_quote(answer) + "}");
    EXPECT_EQ(plan().error(), "GitHub did not return a commit for o/n branch main (got '" + quoted + "')");
  }
}

TEST_F(PlanTest, TheTreeAnswerMustBeACompleteFileList) {
  const std::string commit(40, 'c');
  github->route("/api/repos/o/n/commits/main", "{\"body\": \"" + commit + "\"}");
  const std::string full = R"({"path":"installer/tovin2-installer.toml","type":"blob","sha":"x"})";
  // The answers fail in stages: a cut-off list is refused even though it names the manifest, then
  // come wrong shapes, broken JSON, a tree without the manifest and a tree whose only file is
  // skipped. Offsets count from 0: the "{" and "tree" parts up to "[" take 9 bytes, so the end is
  // met at byte 9. For the bad escape, the backslash is byte 19 and the x byte 20, so it is
  // reported at 21.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"truncated":true,"tree":[)" + full + "]}",
       "the repository has too many files for GitHub's file list; updating needs a smaller tree"},
      {R"({"tree":{}})", "unexpected answer from GitHub (no file list)"},
      {"{}", "unexpected answer from GitHub (no file list)"},
      {"[]", "unexpected answer from GitHub (no file list)"},
      {R"([{"tree":[]}])", "unexpected answer from GitHub (no file list)"},
      {R"("tree")", "unexpected answer from GitHub (no file list)"},
      {"42", "unexpected answer from GitHub (no file list)"},
      {"null", "unexpected answer from GitHub (no file list)"},
      {R"({"tree":null})", "unexpected answer from GitHub (no file list)"},
      {"{\"tree\":[", "bad JSON: unexpected end at byte 9"},
      {R"({"tree":[],})", "bad JSON: expected a key at byte 11"},
      {"\xEF\xBB\xBF{\"tree\":[]}", "bad JSON: unexpected character at byte 0"},
      {R"({"tree":[{"path":"a\x"}]})", "bad JSON: bad escape at byte 21"},
      {"<html><body>Service Unavailable</body></html>", "bad JSON: unexpected character at byte 0"},
      {R"({"tree":[{"path":"README.md","type":"blob","sha":"x"}]})",
       "o/n does not look like this port's published tree (no installer/tovin2-installer.toml at the repository "
       "root). Check [update] repo/path in installer/tovin2-installer.toml."},
      {R"({"tree":[{"path":".github/x","type":"blob","sha":"x"}]})", "o/n (branch main) has no files to install"},
  };
  for (const auto& [answer, error] : cases) {
    // Quoting the answer keeps routes.json valid even when the answer itself is broken JSON.
    github->route(github->tree_path(commit), "{\"body\": " + test::json_quote(answer) + "}");
    EXPECT_EQ(plan().error(), error) << answer;
  }
  // The counterpart to the truncated case: the same single entry, marked complete, gives a plan.
  github->route(github->tree_path(commit), "{\"body\": " + test::json_quote(R"({"truncated":false,"tree":[)" + full + "]}") + "}");
  const auto complete = plan();
  EXPECT_TRUE(complete.has_value()) << complete.error();
}

TEST_F(PlanTest, TreesAsOtherServersWriteThem) {
  const std::string commit(40, 'd');
  github->route("/api/repos/o/n/commits/main", "{\"body\": \"" + commit + "\"}");
  const std::string sha = "ABCDEF0123ABCDEF0123ABCDEF0123ABCDEF0123";
  // Other white space and member order, members and values the plan does
  // not read, null where a value is optional, every kind of escape,
  // numbers with fractions and exponents, duplicate keys (the first wins).
  const std::string tree = "{\r\n\t\"url\" : \"https:\\/\\/example\\/trees\\/x\",\r\n\t\"tree\" : [\r\n"
      "\t\t{ \"url\": null, \"size\": 1.2e3, \"sha\": \"" + sha + "\", \"type\": \"blob\", \"mode\": \"100644\","
      " \"path\": \"installer\\/tovin2-installer.toml\", \"more\": {\"x\": [1, -0.5E-3, true, false, null, {}]} },\r\n"
      "\t\t{\"path\":\"caf\\u00E9 \\ud83d\\ude00.txt\",\"type\":\"blob\",\"sha\":\"" + sha + "\",\"size\":12.9},\n"
      "\t\t{\"path\":\"dup.txt\",\"path\":\"other.txt\",\"type\":\"blob\",\"type\":\"tree\",\"sha\":\"" + sha +
      "\",\"size\":null},\n"
      "\t\t{\"mode\":null,\"path\":\"a#b%c?d+e \\\"q\\\".txt\",\"type\":\"blob\",\"sha\":\"" + sha + "\",\"size\":1E1}\n"
      "\t],\n\t\"sha\" : \"" + commit + "\", \"truncated\" : false, \"truncated\" : true\n}\n";
  github->route(github->tree_path(commit), R"({"chunked": 100, "body": )" + test::json_quote(tree) + "}");
  const auto planned = plan();
  ASSERT_TRUE(planned.has_value()) << planned.error();
  // dup.txt appears under its first path and as a blob, its first type. The first "truncated"
  // counts too, or the plan would fail. The surrogate pair d83d de00 becomes one four-byte UTF-8
  // character.
  EXPECT_EQ(planned->tree_files,
            (std::vector<std::string>{"a#b%c?d+e \"q\".txt", "caf\xC3\xA9 \xF0\x9F\x98\x80.txt", "dup.txt",
                                      "installer/tovin2-installer.toml"}));
  std::vector<uint64_t> sizes;
  for (const PlanEntry& entry : planned->downloads) {
    sizes.push_back(entry.size);
    EXPECT_EQ(entry.blob_id, ascii_lower(sha));
  }
  // In path order: 1E1 is 10, 12.9 loses its fraction, null counts as 0 and 1.2e3 is 1200.
  EXPECT_EQ(sizes, (std::vector<uint64_t>{10, 12, 0, 1200}));

  // A large answer: 20,000 files, one member per line.
  std::string large = "{\n  \"sha\": \"" + commit + "\",\n  \"tree\": [\n";
  for (int i = 0; i < 20000; ++i) {
    large += "    {\n      \"path\": \"data/f" + std::to_string(i) + ".bin\",\n      \"mode\": \"100644\",\n"
             "      \"type\": \"blob\",\n      \"sha\": \"" + sha + "\",\n      \"size\": " + std::to_string(i) +
             ",\n      \"url\": \"https://example/git/blobs/" + sha + "\"\n    },\n";
  }
  // The manifest closes the list because each entry before it ends in a comma, and the parser
  // refuses a trailing one.
  large += "    {\"path\": \"installer/tovin2-installer.toml\", \"type\": \"blob\", \"sha\": \"" + sha + "\"}\n";
  large += "  ],\n  \"truncated\": false\n}\n";
  // The fixture's server runs over dir/server, so body_file names this file relative to that
  // folder.
  write("server/large.json", large);
  github->route(github->tree_path(commit), R"({"chunked": 65536, "body_file": "large.json"})");
  const auto many = plan();
  ASSERT_TRUE(many.has_value()) << many.error();
  EXPECT_EQ(many->tree_files.size(), 20001u);
  EXPECT_EQ(many->downloads.size(), 20001u);
  // In byte order the dot sorts before the digits, so f0.bin and f1.bin come first and f10.bin is
  // third. Its size of 10 shows that sizes stay with their files through the sorting.
  EXPECT_EQ(many->downloads[2].install_path, "data/f10.bin");
  EXPECT_EQ(many->downloads[2].size, 10u);
}

TEST_F(PlanTest, TheUpdateFolderOfTheRepository) {
  github->publish({{"README.md", "root readme"},
                   {"port/installer/tovin2-installer.toml", "m"},
                   {"port/native/a.txt", "a"},
                   {"portable/x.txt", "x"}});
  manifest.update.path = "port";
  const auto planned = plan();
  ASSERT_TRUE(planned.has_value()) << planned.error();
  // Install paths lose the "port/" prefix, and the root readme and "portable" fall outside the
  // folder. The repository path checked next keeps the prefix, since the download needs it.
  EXPECT_EQ(planned->tree_files, (std::vector<std::string>{"installer/tovin2-installer.toml", "native/a.txt"}));
  EXPECT_EQ(planned->downloads[1].repo_path, "port/native/a.txt");

  // The folder is taken literally: with its own slash at the end it matches nothing. "portable"
  // does hold a file but no manifest, so it gets the other error.
  manifest.update.path = "port/";
  EXPECT_EQ(plan().error(), "o/n (branch main, folder port/) has no files to install");
  manifest.update.path = "portable";
  EXPECT_EQ(plan().error(),
            "o/n does not look like this port's published tree (no installer/tovin2-installer.toml under "
            "portable). Check [update] repo/path in installer/tovin2-installer.toml.");
}

TEST_F(PlanTest, RequestFailuresAndTheBranchInTheAddress) {
  github->publish({{"installer/tovin2-installer.toml", "m"}}, "release 1");
  manifest.update.branch = "release 1";
  ASSERT_TRUE(plan().has_value());
  // The blank in the branch name must be percent-encoded in the address, while the manifest and
  // the messages use the plain name.
  EXPECT_EQ(github->requests()[0].path, "/api/repos/o/n/commits/release%201");

  manifest.update.branch = "gone";
  const std::string error = plan().error();
  // No route exists for this branch. Only the start of the message is compared, up to the address;
  // the reason that follows is left open.
  EXPECT_TRUE(error.starts_with("download failed: " + github->base() + "/api/repos/o/n/commits/gone: ")) << error;
}

}  // namespace
}  // namespace installer
