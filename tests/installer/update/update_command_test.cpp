#include <gtest/gtest.h>

#include "game_test_support.h"
#include "main/installer_main.h"
#include "test_support.h"
#include "toml/manifest.h"
#include "update/blob_id.h"
#include "update/check_line.h"
#include "update/fake_github.h"
#include "update/update_command.h"
#include "update/update_state.h"
#include "util/files.h"

namespace installer {
namespace {

using test::with_manifest;

// The pipeline's side of the rebuild as the tests see it: an install state
// that says "installed", a patch set of one entry, and an install flow
// that records the context it got.
struct RecordingRebuild {
  // False makes an update without --force stop before its first request.
  bool installed = true;
  // An empty optional stands for a checkout without installer/generated.lock, which a due rebuild
  // reports as an error.
  std::optional<PatchSet> patch_set = PatchSet{{PatchEntry{"port/gen/a.cpp", std::nullopt, std::string("f")}}, {}};
  // False means the generated files no longer fit the patch set, which makes the rebuild ask for
  // regeneration.
  bool matches = true;
  std::optional<std::string> install_error;
  // Holds a copy of each context, so a test can look at the options after the update has returned.
  std::vector<InstallerContext> runs;

  // The callbacks capture this, so the object must outlive the returned seam. They read the fields
  // when called, so a test can change a field between two updates.
  UpdateRebuild seam() {
    return {[this](const fs::path&) { return installed; },
            [this](const fs::path&) -> Result<std::optional<PatchSet>> { return patch_set; },
            [this](const fs::path&, const PatchSet&) -> Result<bool> { return matches; },
            [this](const InstallerContext& context) -> Result<> {
              // Recorded before the error is returned, so a failed install counts as a run too.
              runs.push_back(context);
              if (install_error) return std::unexpected(*install_error);
              return {};
            }};
  }
};

class UpdateCommandTest : public test::UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    // The manifest is already in the checkout, so the download counts expected below cover just
    // the files a test adds: publishing with_manifest({}) leaves nothing to do.
    put("installer/tovin2-installer.toml", test::kUpdateManifest);
  }

  InstallerContext context(bool check = false) const {
    InstallerOptions options;
    options.command = "update";
    options.check = check;
    return InstallerContext{options, root, root / "installer", build_manifest(test::kUpdateManifest).value()};
  }

  // Runs the update command in this process, what it printed captured.
  struct Updated {
    // Filled inside the captured call, while out is filled from what that call printed; both
    // belong to the same run.
    Result<> result;
    std::string out;
  };
  Updated update(bool check, const UpdateRebuild& rebuild) const {
    Updated updated;
    updated.out = test::printed([&] { updated.result = update_command(context(check), rebuild); });
    return updated;
  }

  // Runs the installer program itself, as the launcher does.
  static test::Captured run_installer(std::vector<ProcessArg> args) {
    return test::run_sibling("tovin2-installer", std::move(args), {}, std::nullopt);
  }
};

TEST_F(UpdateCommandTest, TheCheckLineReportsWhatAnUpdateWouldDo) {
  // The sizes add up to 1000 + 2000 + 500 = 3500 bytes. The readable line shows that as 3.4 KB
  // (3500 / 1024 = 3.42), the UPDATE-CHECK line as the plain number.
  const std::string commit = github->publish(with_manifest(
      {{"a.bin", std::string(1000, 'a')}, {"b.bin", std::string(2000, 'b')}, {"c.bin", std::string(500, 'c')}}));
  // The folder has no .installer/state here, and the check answers all the same; that state is
  // demanded of a real update.
  const test::Captured available = run_installer({"update", "--check", "--root", path_text(root)});
  EXPECT_EQ(available.code, 0u) << available.err;
  const std::string expected_head = "Tovin II PC port: update\nFolder: " + path_text(full_path(root)) +
                                    "\n\n==> Checking for updates\n    github.com/o/n  (branch main)\n";
  // The readable line shortens the commit to ten characters, while the UPDATE-CHECK line carries
  // it whole for a program to read. The brackets group files by their first path part, so three
  // files at the top level make three groups of one.
  EXPECT_EQ(available.out, expected_head + "    Version " + commit.substr(0, 10) +
                               ": 3 file(s) to download (3.4 KB), 0 to remove [a.bin 1, b.bin 1, c.bin 1]\n"
                               "UPDATE-CHECK available " + commit + " 3 3500\n");
  // A check costs two requests however many files are out of date; no file is fetched.
  EXPECT_EQ(github->requests().size(), 2u);
}

TEST_F(UpdateCommandTest, TheCheckLineOfACurrentCheckout) {
  const std::string commit = github->publish(with_manifest({}));
  const auto current = update(true, UpdateRebuild{});
  ASSERT_TRUE(current.result.has_value());
  EXPECT_TRUE(current.out.ends_with("    Already up to date (version " + commit.substr(0, 10) +
                                    ").\nUPDATE-CHECK current " + commit + " 0 0\n"))
      << current.out;

  // A pending mark means an earlier update did not finish building, so the checkout counts as
  // available although there are 0 files and 0 bytes to download.
  put(".installer/update.pending", commit);
  const auto pending = update(true, UpdateRebuild{});
  ASSERT_TRUE(pending.result.has_value());
  EXPECT_TRUE(pending.out.ends_with("UPDATE-CHECK available " + commit + " 0 0\n")) << pending.out;

  put("gone.txt", "x");
  // The state claims gone.txt came from an earlier update, and the published commit does not have
  // it, so it is due for removal.
  ASSERT_TRUE(write_update_state(root, commit, std::vector<std::string>{"gone.txt"}).has_value());
  // Without the mark, the file to remove is the one thing left that can make the answer
  // "available".
  fs::remove(root / ".installer" / "update.pending");
  const auto obsolete = update(true, UpdateRebuild{});
  ASSERT_TRUE(obsolete.result.has_value());
  EXPECT_TRUE(obsolete.out.ends_with(": 0 file(s) to download (0 B), 1 to remove [1 removed]\nUPDATE-CHECK available " +
                                     commit + " 0 0\n"))
      << obsolete.out;
  // A check reports the removal but must not carry it out.
  EXPECT_TRUE(fs::exists(root / "gone.txt"));
}

TEST_F(UpdateCommandTest, AnUninstalledCheckoutIsRefusedBeforeAnyRequest) {
  github->publish(with_manifest({{"a.txt", "a"}}));
  RecordingRebuild rebuild;
  rebuild.installed = false;
  const auto refused = update(false, rebuild.seam()).result;
  EXPECT_EQ(refused.error(),
            "this folder has not been installed yet (no .installer/state), so it may be a development tree whose\n"
            "    edits an update would overwrite. Run the installer first, or pass --force to update anyway.");
  EXPECT_TRUE(github->requests().empty());

  // The installer program's own seam reads the install state: without one
  // the update is refused as well, and with a state that records no
  // executable too.
  const std::string refusal = "\nERROR: " + refused.error() + "\n";
  EXPECT_EQ(run_installer({"update", "--root", path_text(root)}).err, refusal);
  // A state file alone is not enough; it must also record an executable, and this one just lists a
  // finished step.
  put(".installer/state", "done codegen\n");
  EXPECT_EQ(run_installer({"update", "--root", path_text(root)}).err, refusal);
  EXPECT_TRUE(github->requests().empty());
}

TEST_F(UpdateCommandTest, UpdatesFromOneCommitToTheNextAndRebuilds) {
  const test::RepoFiles first = with_manifest({{"native/a.txt", "a1"}, {"native/b.txt", "b1"}, {"old.txt", "o"},
                                               {"run.cmd", "echo 1\n"}});
  github->publish(first);
  RecordingRebuild rebuild;
  ASSERT_TRUE(update(false, rebuild.seam()).result.has_value());
  ASSERT_EQ(rebuild.runs.size(), 1u);
  // No published commit lists this file, so the update does not own it and must leave it alone,
  // unlike old.txt.
  put("mine.txt", "the player's");

  const std::string second = github->publish(with_manifest({{"native/a.txt", "a2"}, {"native/b.txt", "b1"},
                                                            {"native/new.txt", "n"}, {"run.cmd", "echo 1\n"}}));
  fs::remove(root / "native" / "b.txt");
  // The file is made anew with the published bytes, so its content is what shows that it is
  // current. The time saved next reveals whether the update wrote it again.
  put("native/b.txt", "b1");
  const auto untouched_time = fs::last_write_time(root / "native" / "b.txt");
  // The install state now disagrees with the patch set, which brings the message about changed
  // patches and the regen option.
  rebuild.matches = false;
  github->clear_requests();
  const auto updated = update(false, rebuild.seam());
  ASSERT_TRUE(updated.result.has_value());
  const std::string& out = updated.out;
  const std::string version = second.substr(0, 10);
  // Two files are due: "a2" with 2 bytes and "n" with 1 make the 3 B. Both lie under native, hence
  // "native 2"; b.txt and run.cmd are unchanged and do not count.
  EXPECT_TRUE(out.ends_with("    Version " + version +
                            ": 2 file(s) to download (3 B), 1 to remove [native 2, 1 removed]\n"
                            "\n==> Downloading the update\n"
                            "    [1/2] native/a.txt\n    [2/2] native/new.txt\n    removed old.txt\n"
                            "    Files updated to version " + version + ".\n"
                            "    The port's patches changed: the game code is regenerated from your files (a few "
                            "minutes).\n"
                            "    Updated to version " + version + ".\n"))
      << out;
  EXPECT_EQ(read("native/a.txt"), "a2");
  EXPECT_EQ(read("native/new.txt"), "n");
  EXPECT_EQ(read("mine.txt"), "the player's");
  EXPECT_FALSE(fs::exists(root / "old.txt"));
  EXPECT_EQ(fs::last_write_time(root / "native" / "b.txt"), untouched_time);
  EXPECT_FALSE(fs::exists(root / ".installer" / "update.pending"));
  // Two requests to learn what to do, as in a check, and one for each of the two downloaded files.
  EXPECT_EQ(github->requests().size(), 4u);

  ASSERT_EQ(rebuild.runs.size(), 2u);
  // runs[0] belongs to the first update. The rebuild is an ordinary install that asks no questions
  // (yes) and knows that an update started it.
  const InstallerContext& rebuilt = rebuild.runs[1];
  EXPECT_EQ(rebuilt.options.command, "install");
  EXPECT_TRUE(rebuilt.options.regen);
  EXPECT_TRUE(rebuilt.options.yes);
  EXPECT_TRUE(rebuilt.options.from_update);
  EXPECT_EQ(rebuilt.options.root, root);
  EXPECT_EQ(rebuilt.manifest.game.title, "Tovin II");
}

TEST_F(UpdateCommandTest, AFailedRebuildIsFinishedByTheNextUpdate) {
  const std::string commit = github->publish(with_manifest({{"a.txt", "a"}}));
  RecordingRebuild rebuild;
  rebuild.install_error = "the build failed";
  EXPECT_EQ(update(false, rebuild.seam()).result.error(), "the build failed");
  // The files and the state already stand at the new commit when the build fails. The mark that
  // stays behind is what tells the next update to build again.
  EXPECT_EQ(test::slurp(root / ".installer" / "update.pending"), commit);
  EXPECT_EQ(read_update_state(root).commit, commit);

  rebuild.install_error.reset();
  github->clear_requests();
  const auto finished = update(false, rebuild.seam());
  ASSERT_TRUE(finished.result.has_value());
  const std::string& out = finished.out;
  EXPECT_TRUE(out.ends_with("    Already up to date (version " + commit.substr(0, 10) +
                            ").\n    The files are current, but the last update did not finish building; building "
                            "now.\n    Updated to version " + commit.substr(0, 10) + ".\n"))
      << out;
  EXPECT_EQ(rebuild.runs.size(), 2u);
  // The generated files still match the patch set, so finishing the build does not regenerate
  // them.
  EXPECT_FALSE(rebuild.runs[1].options.regen);
  EXPECT_FALSE(fs::exists(root / ".installer" / "update.pending"));
  // No file is downloaded a second time; these are just the two requests of the lookup.
  EXPECT_EQ(github->requests().size(), 2u);

  const auto again = update(false, rebuild.seam());
  ASSERT_TRUE(again.result.has_value());
  // The successful build removed the mark, so a third update neither downloads nor builds.
  EXPECT_TRUE(again.out.ends_with("\n==> Done\n    Nothing to do.\n"));
  EXPECT_EQ(rebuild.runs.size(), 2u);

  rebuild.patch_set.reset();
  // The mark is put back to make a rebuild due; without it the update would end at "Nothing to do"
  // and never need the patch set.
  put(".installer/update.pending", commit);
  EXPECT_EQ(update(false, rebuild.seam()).result.error(), "the update has no installer/generated.lock");
}

TEST(RebuildContext, InstallsWithThisUpdatesChoices) {
  InstallerOptions options;
  options.command = "update";
  options.jobs = 3;
  options.build_jobs = 2;
  options.python = fs::path("py.exe");
  options.cpu = "both";
  options.force = true;
  options.check = false;
  options.repo = "a/b";
  options.branch = "dev";
  // The game folder, repository, branch, interactive and no_build are set here to show that they
  // are dropped: the rebuild must build, and must not ask.
  options.game = fs::path("game");
  options.interactive = true;
  options.no_build = true;
  PortManifest manifest;
  manifest.game.title = "New";
  // The context holds an empty manifest, so the title "New" found later can only come from the
  // manifest passed beside it, the one the update brought.
  const InstallerContext given{options, fs::path("/r"), fs::path("/r/installer"), PortManifest{}};
  const InstallerContext rebuilt = rebuild_context(given, manifest, true);
  const InstallerOptions& o = rebuilt.options;
  EXPECT_EQ(o.command, "install");
  EXPECT_EQ(o.jobs, 3u);
  EXPECT_EQ(o.build_jobs, 2u);
  EXPECT_EQ(o.python, fs::path("py.exe"));
  EXPECT_EQ(o.cpu, "both");
  EXPECT_TRUE(o.force && o.regen && o.yes && o.from_update);
  // The options never named a root; it is taken from the context.
  EXPECT_EQ(o.root, fs::path("/r"));
  EXPECT_FALSE(o.game || o.iso || o.out || o.repo || o.branch);
  EXPECT_FALSE(o.no_build || o.allow_leaks || o.keep_fresh || o.interactive || o.check);
  EXPECT_EQ(rebuilt.root, fs::path("/r"));
  EXPECT_EQ(rebuilt.installer, fs::path("/r/installer"));
  EXPECT_EQ(rebuilt.manifest.game.title, "New");
  // Regeneration follows the last argument alone: force is set in the given options and does not
  // switch it on.
  EXPECT_FALSE(rebuild_context(given, manifest, false).options.regen);
}

TEST(CheckLine, Format) {
  EXPECT_EQ(format_check_line({true, std::string(40, 'a'), 3, 3500}),
            "UPDATE-CHECK available " + std::string(40, 'a') + " 3 3500\n");
  EXPECT_EQ(format_check_line({false, "c", 0, 0}), "UPDATE-CHECK current c 0 0\n");
}

}  // namespace
}  // namespace installer
