/*
 * Runs the update against a checkout folder and a fake GitHub server, then compares files,
 * progress lines, recorded state and requests. Most tests publish a tree, put local files in
 * place, make a plan and apply it; changing a route between planning and applying makes the
 * download differ from what was planned. Small plans are fetched file by file and larger ones as a
 * single zip, and both ways are tested for success and for failures that must leave the checkout
 * untouched. Further tests cover programs moved aside under an ".old" name, links inside the
 * checkout, and the summary text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "platform/platform.h"
#include "test_support.h"
#include "toml/manifest.h"
#include "update/apply_update.h"
#include "update/blob_id.h"
#include "update/fake_github.h"
#include "update/planning.h"
#include "update/update_folder.h"
#include "update/update_state.h"
#include "util/remove_tree.h"
#include "util/text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace installer {
namespace {

using test::with_manifest;

using Tree = std::map<std::string, std::string>;

// Holds what one update needs: the manifest, the source resolved from it, and the progress lines
// of the latest apply. The source is resolved in SetUp, so a test that wants a token must set it
// on the source afterwards.
class ApplyTest : public test::UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    manifest = build_manifest(test::kUpdateManifest).value();
    source = resolve_update_source(manifest, std::nullopt, std::nullopt).value();
  }

  // A failed plan is reported as a test failure, but an empty plan is returned so that the test
  // goes on instead of throwing.
  UpdatePlan plan() {
    auto planned = plan_update(root, manifest, source);
    EXPECT_TRUE(planned.has_value()) << planned.error();
    return planned.value_or(UpdatePlan{});
  }

  // Clears the lines of an earlier run first, so that a test can apply several times and compare
  // only the latest progress. Each line is copied into a string, so nothing depends on how long
  // the view passed in stays valid.
  Result<> apply(const UpdatePlan& plan) {
    progress.clear();
    return apply_update(root, source, plan, [this](std::string_view line) { progress.emplace_back(line); });
  }

  // Every file below the checkout but .installer, with its bytes.
  Tree checkout() const {
    Tree files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
      std::string rel = path_text(fs::relative(it->path(), root));
      // Gives Windows paths the same form as the expected ones, which are written with forward
      // slashes.
      std::replace(rel.begin(), rel.end(), '\\', '/');
      if (rel == ".installer") {
        // Skips the updater's own folder with all its contents. Only the one directly below the
        // root is left out; a folder of that name deeper down would be compared.
        it.disable_recursion_pending();
      } else if (it->is_regular_file()) {
        // Only regular files get an entry, so a leftover empty folder does not show up as a
        // difference.
        files[rel] = test::slurp(it->path());
      }
    }
    return files;
  }

  PortManifest manifest;
  UpdateSource source;
  std::vector<std::string> progress;
};

TEST_F(ApplyTest, FetchesChangedFilesOneByOneAndRecordsTheState) {
  const std::string commit = github->publish(with_manifest({{"native/changed.txt", "new\n"},
                                                            {"native/same.txt", "same\n"},
                                                            {"scripts/run.CMD", "@echo off\necho hi\n"},
                                                            {"scripts/crlf.bat", "a\r\nb\r\n"},
                                                            {"notes.txt", "keep\nLF\n"}}));
  put("installer/tovin2-installer.toml", test::kUpdateManifest);
  put("native/changed.txt", "old\n");
  put("native/same.txt", "same\n");
  put("old.txt", "dropped by the tree");
  put("mine.txt", "the player's");
  // The recorded list decides what may be removed. old.txt is on it and no longer published, so it
  // goes; native/same.txt is on it but still published; mine.txt was never recorded, so it must
  // survive.
  ASSERT_TRUE(write_update_state(root, "before", std::vector<std::string>{"old.txt", "native/same.txt"}).has_value());
  const UpdatePlan planned = plan();
  // Six files are published, counting the manifest. The manifest and native/same.txt already
  // match, which leaves four.
  ASSERT_EQ(planned.downloads.size(), 4u);
  // Drops whatever planning requested, so that the requests counted below belong to the downloads.
  github->clear_requests();

  ASSERT_TRUE(apply(planned).has_value());
  EXPECT_EQ(progress, (std::vector<std::string>{"[1/4] native/changed.txt", "[2/4] notes.txt",
                                                "[3/4] scripts/crlf.bat", "[4/4] scripts/run.CMD",
                                                "removed old.txt"}));
  // run.CMD was published with LF and must arrive with CRLF, whatever the case of its extension.
  // crlf.bat already has CRLF and must not get a second CR, while notes.txt is no script and keeps
  // its LF.
  EXPECT_EQ(checkout(), (Tree{{"installer/tovin2-installer.toml", std::string(test::kUpdateManifest)},
                              {"mine.txt", "the player's"},
                              {"native/changed.txt", "new\n"},
                              {"native/same.txt", "same\n"},
                              {"notes.txt", "keep\nLF\n"},
                              {"scripts/crlf.bat", "a\r\nb\r\n"},
                              {"scripts/run.CMD", "@echo off\r\necho hi\r\n"}}));
  EXPECT_EQ(read_update_state(root).commit, commit);
  EXPECT_EQ(read_update_state(root).files, planned.tree_files);
  EXPECT_FALSE(fs::exists(update_folder(root)));

  const auto requests = github->requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].path, github->raw_path(commit, "native/changed.txt"));

  // The written script counts as current for the next plan.
  EXPECT_TRUE(plan().downloads.empty());
}

TEST_F(ApplyTest, ADamagedOrChangedDownloadLeavesTheCheckoutAsItWas) {
  const std::string commit = github->publish(
      with_manifest({{"a.txt", "published a"}, {"b.txt", "published b"}, {"c.txt", "published c"}}));
  put("a.txt", "local a");
  put("b.txt", "local b");
  put("gone.txt", "to be removed");
  ASSERT_TRUE(write_update_state(root, "x", std::vector<std::string>{"gone.txt"}).has_value());
  // The snapshot includes gone.txt, so comparing against it also proves that nothing is removed
  // before the downloads have succeeded.
  const Tree before = checkout();
  const UpdatePlan planned = plan();
  ASSERT_EQ(planned.removals, std::vector<std::string>{"gone.txt"});

  // b.txt changes on GitHub after planning.
  github->route(github->raw_path(commit, "b.txt"), R"({"body": "changed meanwhile"})");
  EXPECT_EQ(apply(planned).error(), "b.txt arrived damaged or changed on GitHub during the update; run the update again");
  EXPECT_EQ(checkout(), before);
  // Downloads are collected in the update folder under their position in the plan. The good copy
  // of a.txt is therefore found as number 0, while the checkout still holds "local a".
  EXPECT_EQ(test::slurp(update_folder(root) / "f" / "0"), "published a");
  EXPECT_EQ(read_update_state(root).commit, "x");

  // c.txt is cut short.
  github->route(github->raw_path(commit, "b.txt"), R"({"body_file": "files/)" + commit + R"(/b.txt"})");
  github->route(github->raw_path(commit, "c.txt"), R"({"body": "published c", "truncate": 3})");
  // The same plan is applied again after a failure, so what a failed run leaves in the update
  // folder must not disturb the next one.
  const std::string cut = apply(planned).error();
  // Only the start is compared, because the rest of the text comes from curl.
  EXPECT_TRUE(cut.starts_with("download failed: " + github->base() + "/raw/o/n/" + commit + "/c.txt: ")) << cut;
  EXPECT_EQ(checkout(), before);

  // An answer of the right length with the wrong bytes.
  github->route(github->raw_path(commit, "c.txt"), R"({"body": "publisHed c"})");
  EXPECT_EQ(apply(planned).error(), "c.txt arrived damaged or changed on GitHub during the update; run the update again");
  EXPECT_EQ(checkout(), before);
}

TEST_F(ApplyTest, ManyFilesComeAsOneZipWithoutTheToken) {
  test::ScopedEnv token("GITHUB_TOKEN", "zip-token");
  // SetUp resolved the source before the variable was set, so the token has to be put into it by
  // hand.
  source.token = "zip-token";
  // The explicit length is needed because the content begins with a zero byte, at which a plain C
  // string would end.
  test::RepoFiles files = with_manifest({{"deep/sub/x.bin", std::string("\0\1\2", 3)}});
  for (int i = 0; i < 150; ++i) files["data/f" + std::to_string(i) + ".txt"] = "content " + std::to_string(i);
  const std::string commit = github->publish(files);
  const UpdatePlan planned = plan();
  // 150 data files, x.bin and the manifest make 152, which is above the limit for single
  // downloads.
  ASSERT_EQ(planned.downloads.size(), 152u);
  github->clear_requests();

  ASSERT_TRUE(apply(planned).has_value());
  EXPECT_EQ(progress, (std::vector<std::string>{"Downloading the whole update as one zip (152 files changed)",
                                                "Unpacking"}));
  EXPECT_EQ(read("data/f149.txt"), "content 149");
  EXPECT_EQ(read("deep/sub/x.bin"), std::string("\0\1\2", 3));
  const auto requests = github->requests();
  // The API address answers with a redirect, so one zip takes two requests.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/api/repos/o/n/zipball/" + commit);
  EXPECT_EQ(requests[0].headers.at("authorization"), "Bearer zip-token");
  // The redirect leads to another host name, and the token must not follow it there.
  EXPECT_TRUE(requests[1].headers.at("host").starts_with("localhost:"));
  EXPECT_FALSE(requests[1].has("authorization"));
  EXPECT_TRUE(plan().downloads.empty());
}

// Names that a URL must encode, and names beyond ASCII ("?" is none that
// Windows allows).
const std::pair<std::string, std::string> kAwkwardNames[] = {
    {"dir/a b.txt", "dir/a%20b.txt"},
    {"dir/caf\xC3\xA9.txt", "dir/caf%C3%A9.txt"},
    {"dir/\xF0\x9F\x98\x80.txt", "dir/%F0%9F%98%80.txt"},
    {"dir/x#y.txt", "dir/x%23y.txt"},
    {"dir/50%.txt", "dir/50%25.txt"},
#ifndef _WIN32
    {"dir/what?.txt", "dir/what%3F.txt"},
#endif
    {"dir/a+b.txt", "dir/a%2Bb.txt"},
    {"dir/[x]{y}&z=1;'.txt", "dir/%5Bx%5D%7By%7D%26z%3D1%3B%27.txt"},
};

// Files are read back under their plain names, while the requests are compared in encoded form.
// Bytes beyond ASCII are encoded one at a time, so the two UTF-8 bytes C3 A9 become %C3%A9.
TEST_F(ApplyTest, NamesThatAddressesMustEncodeArriveOneByOne) {
  test::RepoFiles files;
  for (const auto& [name, encoded] : kAwkwardNames) files[name] = "content of " + name;
  // An empty file has no bytes to receive, yet it must still be created.
  files["dir/empty"] = "";
  const std::string commit = github->publish(with_manifest(files));
  const UpdatePlan planned = plan();
  github->clear_requests();
  ASSERT_TRUE(apply(planned).has_value());
  for (const auto& [name, encoded] : kAwkwardNames) EXPECT_EQ(read(name), "content of " + name) << name;
  EXPECT_TRUE(fs::is_regular_file(root / "dir" / "empty"));
  std::set<std::string> paths;
  for (const test::Request& request : github->requests()) paths.insert(request.path);
  for (const auto& [name, encoded] : kAwkwardNames) {
    EXPECT_TRUE(paths.contains("/raw/o/n/" + commit + "/" + encoded)) << encoded;
  }
}

TEST_F(ApplyTest, AZipAsOtherServersMakeIt) {
  // Whatever the locale: a POSIX tar must keep the names beyond ASCII.
  std::vector<std::unique_ptr<test::ScopedEnv>> locale;
#ifndef _WIN32
  for (const char* name : {"LANG", "LC_ALL", "LC_CTYPE", "LANGUAGE"}) {
    // Keeping the guards in the vector makes them last until the test ends; a guard declared
    // inside the loop would end with its own pass.
    locale.push_back(std::make_unique<test::ScopedEnv>(name, std::nullopt));
  }
#endif
  test::RepoFiles files;
  for (const auto& [name, encoded] : kAwkwardNames) files[name] = "content of " + name;
  for (int i = 0; i < 150; ++i) files["data/f" + std::to_string(i) + ".txt"] = "content " + std::to_string(i);
  files["dir/empty"] = "";
  const std::string commit = github->publish(with_manifest(files));
  // A top folder named otherwise, entries dated long ago, a relative
  // redirect and an answer in chunks.
  github->route("/api/repos/o/n/zipball/" + commit,
                R"({"status": 307, "location": "../../../../../codeload/legacy.zip/)" + commit + R"("})");
  // The five "../" of the redirect climb from /api/repos/o/n/zipball/ up to the root, from where
  // the rest of the location leads to this route.
  github->route("/codeload/legacy.zip/" + commit, R"({"chunked": 4096, "zip": {"dir": "files/)" + commit +
                                                     R"(", "prefix": "Other-Name-main/", "date": [2001, 2, 3, 4, 5, 6]}})");
  put("data/f0.txt", "the old content");
  // Written before the update runs, so its time marks the moment that updated files must not fall
  // behind.
  const fs::path before = put("marker", "written before the update");
  const UpdatePlan planned = plan();
  // With fewer files the plan would be fetched one by one and the zip route would go untested.
  ASSERT_GT(planned.downloads.size(), kRawDownloadLimit);
  const auto applied = apply(planned);
  ASSERT_TRUE(applied.has_value()) << applied.error();
  for (const auto& [name, encoded] : kAwkwardNames) EXPECT_EQ(read(name), "content of " + name) << name;
  EXPECT_EQ(read("data/f0.txt"), "content 0");
  EXPECT_TRUE(fs::is_regular_file(root / "dir" / "empty"));

  // The rebuild compares times: a changed file must not look older than
  // what the last build made from it.
  const uint64_t marker_time = platform::last_write_time(before).value();
  for (const PlanEntry& entry : planned.downloads) {
    // The zip's entries are dated 2001, so files that kept the archive's dates would fail here.
    // Equal times are accepted because a file system may store times too coarsely to tell the two
    // writes apart.
    EXPECT_GE(platform::last_write_time(root / text_path(entry.install_path)).value(), marker_time)
        << entry.install_path;
  }
  EXPECT_TRUE(plan().downloads.empty());
}

TEST_F(ApplyTest, UpToTheLimitFilesComeOneByOne) {
  if (!test::host_tools_available()) GTEST_SKIP() << "150 curl runs take too long under wine";
  test::RepoFiles files;
  // 149 files and the manifest make exactly 150, so this pins the limit itself as still belonging
  // to the single downloads.
  for (int i = 0; i < 149; ++i) files["data/f" + std::to_string(i) + ".txt"] = std::to_string(i);
  github->publish(with_manifest(files));
  const UpdatePlan planned = plan();
  ASSERT_EQ(planned.downloads.size(), kRawDownloadLimit);
  github->clear_requests();
  ASSERT_TRUE(apply(planned).has_value());
  EXPECT_EQ(github->requests().size(), kRawDownloadLimit);
  EXPECT_EQ(progress.front(), "[1/150] data/f0.txt");
}

TEST_F(ApplyTest, TheZipMustHoldOneTopFolderAndStaysInsideTheUpdateFolder) {
  test::RepoFiles files = with_manifest({});
  // 151 files and the manifest are enough for the zip route. f0 and f1 hold "0" and "1", which the
  // layouts below match or miss on purpose.
  for (int i = 0; i < 151; ++i) files["f" + std::to_string(i)] = std::to_string(i);
  const std::string commit = github->publish(files);
  const UpdatePlan planned = plan();
  // Replaces the answer at the address the API redirects to, so the redirect itself stays as
  // published.
  const std::string zip_path = "/codeload/o/n/zip/" + commit;
  // The server's answer, and the error's start (the whole error when it
  // does not end in "...").
  const std::pair<std::string, std::string> layouts[] = {
      {R"({"zip": {"entries": [["one/a.txt", "a"], ["two/b.txt", "b"]]}})",
       "unexpected layout of the downloaded zip (2 top folders)"},
      {R"({"zip": {"entries": [["a.txt", "a"]]}})", "unexpected layout of the downloaded zip (0 top folders)"},
      {R"({"zip": {"entries": [["top/f0", "0"], ["top/../../../escaped.txt", "e"], ["/absolute.txt", "a"]]}})",
       "..."},
      {R"({"zip": {"entries": [["top/f0", "0"]]}})", "f1 was not downloaded"},
      {R"({"zip": {"entries": [["top/f0", "0"], ["top/f1", "changed"]]}})",
       "f1 arrived damaged or changed on GitHub during the update; run the update again"},
      {R"({"body": "this is no zip"})", "unpacking the update failed: ..."},
  };
  const Tree before = checkout();
  for (const auto& [response, error] : layouts) {
    github->route(zip_path, response);
    // The rounds share one plan and one update folder, so an earlier round's files must not count
    // in a later one. If the folders "one" and "two" were still there in the second round, it
    // could not report 0 top folders.
    const auto applied = apply(planned);
    ASSERT_FALSE(applied.has_value()) << response;
    if (error.ends_with("...")) {
      // Cuts off the three dots and compares what is left as a prefix. For an entry that is just
      // "..." the prefix is empty, so any error will do, as long as the update fails.
      EXPECT_TRUE(applied.error().starts_with(error.substr(0, error.size() - 3))) << applied.error();
    } else {
      EXPECT_EQ(applied.error(), error) << response;
    }
    EXPECT_EQ(checkout(), before);
  }
  // The entry with "../" would land at a height that depends on where the zip is unpacked, so
  // three levels are checked: .installer, the checkout and the test folder outside it.
  EXPECT_FALSE(fs::exists(root / ".installer" / "escaped.txt"));
  EXPECT_FALSE(fs::exists(root / "escaped.txt"));
  EXPECT_FALSE(fs::exists(dir / "escaped.txt"));
}

// An ".old" file is cleared when an ".exe" of the same name lies beside it, in the root or the
// installer folder. b.old has no such partner, ".old" has no name before the dot, c.OLD differs in
// case, and sub/d.old lies in a folder that is not searched.
TEST_F(ApplyTest, ClearsProgramsMovedAsideByAnEarlierUpdate) {
  for (const char* rel : {"a.old", "a.exe", "b.old", ".old", "c.OLD", "c.exe", "installer/tovin2-installer.old",
                          "installer/tovin2-installer.exe", "sub/d.old", "sub/d.exe"}) {
    put(rel, rel);
  }
  // A plan with a commit but no downloads or removals still clears old programs and records the
  // commit, without asking the server for anything.
  UpdatePlan nothing;
  nothing.commit = std::string(40, 'e');
  ASSERT_TRUE(apply(nothing).has_value());
  EXPECT_FALSE(fs::exists(root / "a.old"));
  EXPECT_FALSE(fs::exists(root / "installer" / "tovin2-installer.old"));
  for (const char* kept : {"a.exe", "b.old", ".old", "c.OLD", "sub/d.old"}) EXPECT_TRUE(fs::exists(root / kept)) << kept;
  EXPECT_TRUE(github->requests().empty());
  EXPECT_EQ(read_update_state(root).commit, nothing.commit);
}

TEST_F(ApplyTest, RemovalsThatFailAreReportedAndTheUpdateGoesOn) {
  put("gone.txt", "x");
  // A folder with a file in it cannot be deleted as a single file, which gives a removal that
  // fails on each system.
  put("busy/inside.txt", "a folder cannot be removed as a file");
  UpdatePlan removals_only;
  removals_only.commit = std::string(40, 'f');
  removals_only.removals = {"gone.txt", "busy"};
  removals_only.tree_files = {"kept.txt"};
  ASSERT_TRUE(apply(removals_only).has_value());
  ASSERT_EQ(progress.size(), 2u);
  EXPECT_EQ(progress[0], "removed gone.txt");
  EXPECT_TRUE(progress[1].starts_with("could not remove busy: ")) << progress[1];
  EXPECT_FALSE(fs::exists(root / "gone.txt"));
  // The recorded list is the plan's tree alone. The path that could not be removed is not carried
  // over into it.
  EXPECT_EQ(read_update_state(root).files, std::vector<std::string>{"kept.txt"});
  EXPECT_TRUE(github->requests().empty());
}

TEST_F(ApplyTest, APublishedFileNamedLikeTheAsideNameSurvives) {
  // tool.old lies beside tool.exe in the root, which is the pattern that gets cleared as a
  // leftover. Being part of the published tree must protect it. The local copy already matches, so
  // it would not be downloaded again if it were deleted.
  github->publish(with_manifest({{"tool.exe", "new tool"}, {"tool.old", "published old"}}));
  put("tool.exe", "old tool");
  put("tool.old", "published old");
  ASSERT_TRUE(apply(plan()).has_value());
  EXPECT_EQ(read("tool.exe"), "new tool");
  EXPECT_EQ(read("tool.old"), "published old");
}

TEST_F(ApplyTest, ReplacingAFileThatIsNotInUseLeavesItsOldNameAlone) {
  // Three shapes of name are replaced: with an extension, a script in a subfolder, and without any
  // extension. For each of them, an ".old" file made by the player must keep its content.
  github->publish(with_manifest({{"notes.txt", "new notes"}, {"tools/run.cmd", "echo new\n"}, {"README", "new"}}));
  put("notes.txt", "old notes");
  put("notes.old", "the player's backup");
  put("tools/run.cmd", "echo old\r\n");
  put("tools/run.old", "the player's run.old");
  put("README", "old");
  put("README.old", "the player's README.old");
  ASSERT_TRUE(apply(plan()).has_value());
  EXPECT_EQ(read("notes.txt"), "new notes");
  EXPECT_EQ(read("tools/run.cmd"), "echo new\r\n");
  EXPECT_EQ(read("README"), "new");
  EXPECT_EQ(read("notes.old"), "the player's backup");
  EXPECT_EQ(read("tools/run.old"), "the player's run.old");
  EXPECT_EQ(read("README.old"), "the player's README.old");
  EXPECT_FALSE(fs::exists(update_folder(root)));
}

#ifndef _WIN32
TEST_F(ApplyTest, NothingIsWrittenThroughALinkInTheCheckout) {
  write("outside/a.txt", "the game's own file");
  ASSERT_EQ(::symlink((dir / "outside").c_str(), (root / "native").c_str()), 0);
  github->publish(with_manifest({{"native/a.txt", "replacement"}, {"b.txt", "b"}}));
  const UpdatePlan planned = plan();
  // Planning accepts the linked path and counts native/a.txt, b.txt and the manifest; the refusal
  // comes from applying.
  ASSERT_EQ(planned.downloads.size(), 3u);
  EXPECT_EQ(apply(planned).error(),
            "not updating native/a.txt: " + path_text(root / "native") + " is a link or junction");
  EXPECT_EQ(test::slurp(dir / "outside" / "a.txt"), "the game's own file");
  // b.txt sorts before native/a.txt, so it would exist by now if links were checked only when each
  // file's turn came. The check has to cover the whole plan before the first write.
  EXPECT_FALSE(fs::exists(root / "b.txt"));
}

TEST_F(ApplyTest, RemovingTheUpdateFolderNeverEntersALink) {
  write("outside/keep.txt", "keep");
  fs::create_directories(update_folder(root));
  // Following this link while deleting would empty a folder outside the checkout. The link has to
  // be removed as an entry of its own.
  ASSERT_EQ(::symlink((dir / "outside").c_str(), (update_folder(root) / "link").c_str()), 0);
  (void)remove_tree(update_folder(root));
  EXPECT_FALSE(fs::exists(update_folder(root)));
  EXPECT_EQ(test::slurp(dir / "outside" / "keep.txt"), "keep");

  // A link in the update folder's place is removed itself.
  ASSERT_EQ(::symlink((dir / "outside").c_str(), update_folder(root).c_str()), 0);
  (void)remove_tree(update_folder(root));
  EXPECT_FALSE(platform::entry_kind(update_folder(root)));
  EXPECT_EQ(test::slurp(dir / "outside" / "keep.txt"), "keep");
}
#endif

#ifdef _WIN32
TEST_F(ApplyTest, ARunningInstallerIsMovedAsideAndClearedLater) {
  const fs::path program = root / "installer" / "tovin2-installer.exe";
  fs::create_directories(program.parent_path());
  fs::copy_file(test::sibling_program("installer_test_child"), program);
  // The copy runs until its standard input closes.
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inheritable, 0));
  // The pipe was created with both ends inheritable. If the child inherited the write end, it
  // would keep its own input open and never see it close.
  SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = read_end;
  // CreateProcessW may modify the command line it is given, so it needs a writable buffer and not
  // a literal.
  std::wstring line = L"\"" + program.wstring() + L"\" echo";
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info));
  CloseHandle(read_end);

  // The program is published under installer/bin but installed directly in installer, so the plan
  // must map one path to the other to hit the running copy.
  github->publish(with_manifest({{"installer/bin/tovin2-installer.exe", "new installer"}}));
  const auto applied = apply(plan());
  // Ends the child only after the update has run. This stands before the assertion on the result,
  // so that the child is also ended and its handles closed when the update failed.
  CloseHandle(write_end);
  WaitForSingleObject(info.hProcess, 10000);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  ASSERT_TRUE(applied.has_value()) << applied.error();
  EXPECT_EQ(test::slurp(program), "new installer");
  EXPECT_TRUE(fs::exists(root / "installer" / "tovin2-installer.old"));

  // Windows does not delete the file of a running program, so the moved copy had to stay until
  // now. With the child gone, a second update can clear it.
  UpdatePlan nothing;
  nothing.commit = std::string(40, 'e');
  ASSERT_TRUE(apply(nothing).has_value());
  EXPECT_FALSE(fs::exists(root / "installer" / "tovin2-installer.old"));
}

TEST_F(ApplyTest, AFileThatCannotBeMovedStaysAndFailsTheUpdate) {
  put("native/a.txt", "in use");
  const fs::path locked = root / "native" / "a.txt";
  github->publish(with_manifest({{"native/a.txt", "replacement"}}));
  const UpdatePlan planned = plan();
  // A share mode of 0 keeps others from opening the file, also for renaming or deleting, so it can
  // be neither overwritten nor moved aside.
  const HANDLE handle = CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  const auto applied = apply(planned);
  // Closed before the assertions, because the file could not be read back below while this handle
  // is open.
  CloseHandle(handle);
  ASSERT_FALSE(applied.has_value());
  EXPECT_TRUE(applied.error().starts_with("replacing " + path_text(locked) + " (is the game still running?): "))
      << applied.error();
  EXPECT_EQ(test::slurp(locked), "in use");
}
#endif

TEST(SummarizeUpdate, CountsByFirstFolderThenRemovals) {
  UpdatePlan plan;
  EXPECT_EQ(summarize_update(plan), "");
  for (const char* path : {"native/a", "installer/x", "native/b/c", "README.md", "installer/y"}) {
    plan.downloads.push_back(PlanEntry{path, path, "", 0});
  }
  plan.removals = {"x", "y", "z"};
  // A file in the root counts under its own name. The names are in byte order, which puts the
  // capital R of README.md before the lowercase folders.
  EXPECT_EQ(summarize_update(plan), "README.md 1, installer 2, native 2, 3 removed");
}

}  // namespace
}  // namespace installer
