// make-patches, export and package end to end: the installer program as a
// child process on copies of the committed development checkout
// (pipeline/fixtures/dev_checkout) and its game (pipeline/fixtures/dev_game).
#include <gtest/gtest.h>

#include <fstream>

#include "description.h"
#include "diff/diff.h"
#include "game_test_support.h"
#include "hash/hash.h"
#include "main/payload_reader.h"
#include "pipeline/patch_set.h"
#include "platform/platform.h"
#include "test_support.h"
#include "toml/manifest.h"
#include "toolchain/toolchain_fixture.h"
#include "util/files.h"
#include "util/format_size.h"
#include "util/patterns.h"

namespace installer {
namespace {

using test::printed;
using test::slurp;

// The length is given because the text contains a zero byte: without it the string would end after
// four bytes instead of seven. The literal is split after \x7F because the E that follows is a hex
// digit and would be read as part of the escape.
const std::string kBlob("\x7F" "ELF\0\x01\x02", 7);

// Each piece must follow the one before it in the text.
void expect_in_order(const std::string& text, std::initializer_list<std::string> pieces) {
  // The search resumes behind the last match, so a piece that occurs twice must be found twice.
  // Text between the pieces is ignored, which leaves room for lines such as timings.
  size_t at = 0;
  for (const std::string& piece : pieces) {
    const size_t found = text.find(piece, at);
    // A failed ASSERT leaves only this helper. The calling test is marked as failed but carries
    // on.
    ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ":\n" << piece << "\nin:\n" << text;
    at = found + piece.size();
  }
}

std::vector<std::string> generated_files(const PortManifest& manifest, const fs::path& root) {
  auto files = list_matching_files(root, manifest.generated.include, manifest.generated.exclude, SKIP_DIR_NAMES);
  // A failed listing is recorded as a test failure and then treated as an empty list, so the
  // caller can continue without checking.
  EXPECT_TRUE(files.has_value());
  return files.value_or(std::vector<std::string>{});
}

// SetUp builds a private checkout and game for each test, so tests may damage both. The commands
// run as a child process through run(), and manifest() and patch_set() then read the files they
// left behind with the installer's own parsers.
class MaintainerCommands : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    const fs::path fixtures = INSTALLER_TEST_FIXTURES_DIR;
    fs::copy(fixtures / "dev_checkout", dir / "checkout", fs::copy_options::recursive);
    fs::copy(fixtures / "dev_game", dir / "game", fs::copy_options::recursive);
    // The version word 0x20045003 is printed as 2.0.1104.3: the digits 2 and 0, then 0x0450, which
    // is 1104, then 0x03.
    write("game/default.xex", xdvdfs_image::xex_header(0x425207D3, 0x5A3E91C2, 0x20045003, 1, 1));
    write("game/data/gen/blob.bin", kBlob);
    // The first six bytes match the game's blob and the last is 3 instead of 2. This one byte is
    // the binary difference that make-patches must report until a test writes kBlob here.
    write("checkout/port/gen/blob.bin", kBlob.substr(0, 6) + "\x03");
    if (test::running_under_wine()) {
      // Wine makes no junctions: the game is not linked into the tree.
      std::string manifest = slurp(dir / "checkout/installer/tovin2-installer.toml");
      // The line is 19 characters long with its line end. If the fixture's manifest no longer
      // contains it in this form, find gives npos and erase throws.
      manifest.erase(manifest.find("link_name = \"game\"\n"), 19);
      write("checkout/installer/tovin2-installer.toml", manifest);
    }
    // Full paths, because the tests build the expected messages from root and game and compare
    // them with what the program prints.
    root = full_path(dir / "checkout");
    game = full_path(dir / "game");
    // A fake Python with two rules: a -c call prints 3.12, and -m venv makes an environment. No
    // real Python is needed.
    python = test::stand_in(dir / "py", "python.exe", "-c *\tprint 3.12\n-m venv *\tvenv\n");
  }

  test::Captured run(std::vector<ProcessArg> args, const fs::path& program = test::sibling_program("tovin2-installer")) {
    ProcessCommand command;
    command.program = program;
    command.args = std::move(args);
    // Relative outputs such as "full" or "setup.exe" therefore land in the temporary folder, where
    // the tests look for them.
    command.cwd = dir;
    return test::capture(command);
  }

  test::Captured make_patches(std::vector<ProcessArg> more = {}) {
    std::vector<ProcessArg> args = {"make-patches", "--root", path_text(root), "--game", path_text(game),
                                    "--python",     path_text(python)};
    args.insert(args.end(), more.begin(), more.end());
    return run(std::move(args));
  }

  PortManifest manifest() const { return load_manifest(root / "installer/tovin2-installer.toml").value(); }
  // Read from disk on each call. A PatchSet kept from before a make-patches run is out of date
  // after it and must be fetched again.
  PatchSet patch_set() const { return read_patch_set(root / "installer/generated.lock").value().value(); }

  fs::path root;
  fs::path game;
  fs::path python;
};

// The first run meets the differing blob and must fail, yet still write its patch set. After the
// blob is corrected a second run succeeds, and its patches are then replayed twice: by
// apply_patch_set and, where the host tools exist, by GNU patch.
TEST_F(MaintainerCommands, MakePatchesRefusesABinaryDifferenceAndItsPatchSetGivesBackTheTree) {
  const fs::path fresh = root / ".installer" / "fresh";
  const auto first = make_patches();
  EXPECT_EQ(first.code, 1u) << first.out << first.err;
  EXPECT_EQ(first.err, "\nERROR: fix the steps above (or pass --allow-leaks to accept them knowingly)\n");
  // These three files are the whole exported tree. Their sizes are measured and not written as a
  // number because SetUp shortens the manifest under Wine.
  const uint64_t exported_bytes = fs::file_size(root / "installer/tovin2-installer.toml") +
                                  fs::file_size(root / "port/src/main.h") + fs::file_size(root / "private/README.txt");
  // Under Wine SetUp took link_name out of the manifest, so no link line is printed.
  const std::string linking = test::running_under_wine() ? std::string()
                                                         : "    Linking " + path_text(fresh / "game") + " -> " +
                                                               path_text(game) + "\n";
  expect_in_order(first.out,
                  {"make-patches: rebuild installer/patches from the development tree at " + path_text(root) +
                       "\n\n==> Game files\n    Game: Tovin II [425207D3], media 5A3E91C2, version 2.0.1104.3 at " +
                       path_text(game) + "\n\n==> Python\n",
                   "    default.xex sha256 " + sha256_hex(slurp(game / "default.xex")) + "\n" +
                       "\n==> Exporting a clean tree (what a player downloads)\n    3 files, " +
                       format_size(exported_bytes) + " -> " + path_text(fresh) + "\n" + linking +
                       "\n==> Running the pipeline on the clean tree\n\n==> [1/8] edited\n",
                   "\n==> [8/8] notes\n",
                   "\n==> Diffing the pipeline's output against your tree\n"
                   "    loose port/gen/notes.log: differs (expected: drawn with this machine's fonts)\n"
                   "    diffing port/gen/crlf.h (",
                   "    diffing port/gen/edited.h (", "    diffing port/gen/eol.h (", "    diffing port/gen/new.h (",
                   "    diffing port/gen/noend.h (",
                   "\n==> Patch set written\n    1 identical, 4 patched, 1 created by patch, 1 removed\n",
                   "\n==> 1 file(s) need attention before this patch set can be published\n"
                   "    port/gen/blob.bin\n"
                   "        binary file differs from the pipeline's output -- fix the step that generates it\n"});
  // README.txt from the same private folder is exported, so the folder is not skipped as a whole;
  // notes.txt must be neither copied nor mentioned.
  EXPECT_EQ(first.out.find("private/notes.txt"), std::string::npos);
  EXPECT_FALSE(fs::exists(fresh / "private/notes.txt"));
  EXPECT_TRUE(fs::exists(fresh / "private/README.txt"));

  // The patch set is written all the same, the binary file without a patch.
  PatchSet set = patch_set();
  EXPECT_EQ(set.xex, sha256_hex(slurp(game / "default.xex")));
  std::vector<std::string> paths;
  for (const PatchEntry& entry : set.entries) paths.push_back(entry.path);
  // Eight entries: the 1 identical, 4 patched, 1 created and 1 removed of the summary, plus the
  // blob that needs attention. The loose notes.log gets no entry.
  EXPECT_EQ(paths, (std::vector<std::string>{"port/gen/blob.bin", "port/gen/crlf.h", "port/gen/deleted.h",
                                             "port/gen/edited.h", "port/gen/eol.h", "port/gen/new.h",
                                             "port/gen/noend.h", "port/gen/sub/same.h"}));
  EXPECT_FALSE(fs::exists(patch_file_path(root / "installer", "port/gen/blob.bin")));
  EXPECT_TRUE(slurp(patch_file_path(root / "installer", "port/gen/eol.h")).starts_with("# eol crlf\n--- a/"));

  // Fixed by hand; a second run reuses the fresh tree and its finished
  // steps.
  write("checkout/port/gen/blob.bin", kBlob);
  // The blob now equals the pipeline's output, so the summary goes from 1 identical to 2. Without
  // --keep-fresh the fresh tree would be removed and all eight steps run again.
  const auto second = make_patches({"--keep-fresh"});
  ASSERT_EQ(second.code, 0u) << second.out << second.err;
  EXPECT_EQ(second.out.find("Removing the previous"), std::string::npos);
  EXPECT_EQ(second.out.find("Exporting"), std::string::npos);
  expect_in_order(second.out, {"\n==> Running the pipeline on the clean tree\n    [1/8] edited (already done)\n",
                               "    [8/8] notes (already done)\n",
                               "    2 identical, 4 patched, 1 created by patch, 1 removed\n",
                               "\n==> Done\n    Commit installer/generated.lock and installer/patches/ with the port.\n"
                               "    The game-data patches (installer/data-patches/) are made separately; see "
                               "installer/README.md.\n"});

  // The round trip: the patch set applied to the pipeline's output gives
  // back every generated file of the tree byte for byte.
  set = patch_set();
  const PortManifest ports = manifest();
  const fs::path replay = dir / "replay";
  fs::create_directories(replay);
  // The patches are applied to a copy because the GNU patch check below still needs the unpatched
  // files in the fresh tree.
  fs::copy(fresh / "port", replay / "port", fs::copy_options::recursive);
  Result<> applied;
  printed([&] { applied = apply_patch_set(ports, replay, root / "installer", set, {}); });
  ASSERT_TRUE(applied) << applied.error();
  const std::vector<std::string> ours = generated_files(ports, root);
  // Comparing the whole lists catches files left over as well as missing ones; the loop below only
  // looks at paths the tree has.
  EXPECT_EQ(generated_files(ports, replay), ours);
  for (const std::string& path : ours) {
    if (pattern_matches("port/gen/*.log", path)) continue;  // loose: not in the patch set
    EXPECT_EQ(slurp(replay / text_path(path)), slurp(root / text_path(path))) << path;
  }
  // The pipeline generates deleted.h but the development tree has none, so applying the set must
  // remove it.
  EXPECT_FALSE(fs::exists(replay / "port/gen/deleted.h"));

  // GNU patch reads the same patches (after the line-end change that
  // "# eol" asks for).
  if (test::host_tools_available()) {
    for (const PatchEntry& entry : set.entries) {
      const fs::path patch = patch_file_path(root / "installer", entry.path);
      // An entry can be without a patch file, as the blob is, and then there is nothing for GNU
      // patch to do.
      if (!fs::exists(patch)) continue;
      const std::string text = slurp(patch);
      // Without a base the pipeline made no such file. Nothing is written to gnu/ in that case,
      // and GNU patch has to create the file itself.
      std::string old = entry.base ? slurp(fresh / text_path(entry.path)) : std::string();
      if (text.starts_with("# eol crlf\n")) old = convert_line_ends(old, LineEnds::crlf);
      if (entry.base) write("gnu/" + entry.path, old);
      // A patch that changes only the line ends has no hunk for GNU patch
      // to read.
      if (text.find("\n@@ ") == std::string::npos) {
        // Here the line-end change is the whole patch, so the converted text must already equal
        // the tree's file.
        EXPECT_EQ(old, slurp(root / text_path(entry.path))) << entry.path;
        continue;
      }
      ProcessCommand command;
      command.program = text_path("patch");
      // --binary keeps CRLF line ends as they are, -p1 drops the leading "a/" from the paths in
      // the patch, and --batch keeps the program from waiting for an answer.
      command.args = {"--quiet", "--batch", "--binary", "-p1", "-d", path_text(dir / "gnu"), "-i", path_text(patch)};
      const auto ran = run_checked(command);
      ASSERT_TRUE(ran.has_value()) << ran.error();
      EXPECT_EQ(slurp(dir / "gnu" / text_path(entry.path)), slurp(root / text_path(entry.path))) << entry.path;
    }
  }
}

TEST_F(MaintainerCommands, MakePatchesWithAllowLeaksEndsWellDespiteAttentionAndFailedOptionalSteps) {
  std::string text = slurp(root / "installer/tovin2-installer.toml");
  // Both steps copy absent.h, which the game lacks, so both fail, and being optional they must not
  // stop the run. Added to the fixture's eight steps they become 9 and 10, hence "[10/10] fonts"
  // below.
  for (const char* id : {"extras", "fonts"}) {
    text += "\n[[step]]\nid = \"" + std::string(id) + "\"\noptional = true\nbuiltin = \"copy\"\n"
            "args = [\"{game}/data/gen/absent.h\", \"{port}/gen/" + id + ".h\"]\n";
  }
  write("checkout/installer/tovin2-installer.toml", text);

  // The blob from SetUp still differs, so the attention list is printed as before, but with the
  // flag the exit code is 0 and the run reaches Done.
  const auto made = make_patches({"--allow-leaks"});
  ASSERT_EQ(made.code, 0u) << made.out << made.err;
  EXPECT_EQ(made.err, "");
  expect_in_order(made.out, {"\n==> [10/10] fonts\n",
                             "    WARNING: optional steps failed: extras, fonts\n"
                             "\n==> Diffing the pipeline's output against your tree\n",
                             "\n==> 1 file(s) need attention before this patch set can be published\n"
                             "    port/gen/blob.bin\n"
                             "        binary file differs from the pipeline's output -- fix the step that generates it\n"
                             "\n==> Done\n"});
  // The same eight entries as without the extra steps: a failed optional step adds nothing to the
  // patch set.
  EXPECT_EQ(patch_set().entries.size(), 8u);
}

TEST_F(MaintainerCommands, MakePatchesRemovesTheOldFreshTreeWithoutFollowingItsLinks) {
  if (test::running_under_wine()) GTEST_SKIP() << "wine makes no links";
  // With the blob corrected, both runs can end with exit code 0 without --allow-leaks.
  write("checkout/port/gen/blob.bin", kBlob);
  ASSERT_EQ(make_patches().code, 0u);
  const fs::path fresh = root / ".installer" / "fresh";
  ASSERT_EQ(fs::read_symlink(fresh / "game"), game);
  // Something else linked into the fresh tree, deeper down.
  write("precious/keep.txt", "must survive");
  // The program made the game link itself and could know about it. This second link is one it did
  // not make, so the removal has to recognise links at any depth.
  ASSERT_TRUE(test::make_folder_symlink(dir / "precious", fresh / "port" / "precious"));

  // No --keep-fresh, so the old fresh tree is deleted first. A removal that went through the links
  // would empty the precious folder and the game.
  const auto again = make_patches();
  ASSERT_EQ(again.code, 0u) << again.out << again.err;
  // The heading "[1/8] edited" in place of "(already done)" shows that the steps really ran again
  // in the new tree.
  expect_in_order(again.out, {"    default.xex sha256 ", "    Removing the previous " + path_text(fresh) + "\n",
                              "\n==> Exporting a clean tree", "\n==> [1/8] edited\n", "\n==> Done\n"});
  EXPECT_EQ(slurp(dir / "precious/keep.txt"), "must survive");
  EXPECT_EQ(slurp(game / "data/gen/edited.h"), slurp(test::TempDirTest::dir / "game/data/gen/edited.h"));
  EXPECT_TRUE(fs::exists(game / "default.xex"));
  EXPECT_TRUE(fs::exists(game / "data/gen/blob.bin"));
  // symlink_status looks at the link itself. Plain exists would follow it and also report false
  // for a link that was left behind with its target gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(fresh / "port/precious")));
}

TEST_F(MaintainerCommands, ExportCopiesThePublishableTreeIntoAnEmptyFolder) {
  EXPECT_EQ(run({"export", "--root", path_text(root)}).err, "\nERROR: export needs --out <dir>\n");
  fs::create_directories(dir / "full");
  write("full/x.txt", "x");
  // The output is named relative to the working directory, and the message repeats it just as it
  // was given.
  const auto full = run({"export", "--root", path_text(root), "--out", "full"});
  EXPECT_EQ(full.code, 1u);
  EXPECT_EQ(full.err, "\nERROR: full is not empty\n");

  const std::vector<std::string> files = {"installer/tovin2-installer.toml", "port/src/main.h", "private/README.txt"};
  uint64_t bytes = 0;
  for (const std::string& file : files) bytes += fs::file_size(root / text_path(file));
  fs::create_directories(dir / "empty");
  // Two outputs are accepted: a folder whose parent does not exist yeither, and one that exists
  // but is empty.
  for (const char* out : {"missing/export", "empty"}) {
    const auto exported = run({"export", "--root", path_text(root), "--out", out});
    ASSERT_EQ(exported.code, 0u) << exported.err;
    EXPECT_EQ(exported.out, "    Exported 3 files (" + format_size(bytes) + ") to " + out +
                                "\n    Nothing matching [generated] or [export].exclude was copied. Review the tree "
                                "before publishing.\n");
    for (const std::string& file : files) {
      EXPECT_EQ(slurp(dir / out / text_path(file)), slurp(root / text_path(file))) << file;
    }
    // The checkout has port/gen, but its files count as generated and are not published, so not
    // even the folder appears.
    EXPECT_FALSE(fs::exists(dir / out / "port/gen"));
  }

  // A private file that the rules would publish stops the export.
  write("checkout/port/src/signing.key", "secret");
  const auto forbidden = run({"export", "--root", path_text(root), "--out", "forbidden"});
  EXPECT_EQ(forbidden.err,
            "\nERROR: the export would include 1 file(s) listed in [export] forbid (private, never published):\n"
            "  port/src/signing.key\nAdd them to [export] exclude.\n");
  // The forbidden list is checked before anything is written, so a refused export leaves no output
  // folder behind.
  EXPECT_FALSE(fs::exists(dir / "forbidden"));
}

// package runs a copy of the installer, with the setup stub and the
// launcher beside it as a release build leaves them.
class PackageCommand : public MaintainerCommands {
 protected:
  void SetUp() override {
    MaintainerCommands::SetUp();
    installer = dir / "release" / test::sibling_program("tovin2-installer").filename();
    fs::create_directories(installer.parent_path());
    // The copy is needed because package looks for the stub and the launcher next to the program
    // that is running. Adding them beside the real build output would disturb other tests.
    fs::copy_file(test::sibling_program("tovin2-installer"), installer);
    stub = platform::join_windows(dir / "release", "tovin2-setup.exe");
    launcher = platform::join_windows(dir / "release", "tovin2-launch.exe");
  }

  test::Captured package(std::string_view out) {
    return run({"package", "--root", path_text(root), "--out", std::string(out)}, installer);
  }

  // This is both the program that runs and the one that ends up in the payload.
  fs::path installer;
  fs::path stub;
  fs::path launcher;
};

// Each step supplies just the thing the last error asked for, so the next error shows which check
// follows: --out, the lock file, the stub, then the launcher.
TEST_F(PackageCommand, ChecksWhatItNeedsInOrder) {
  EXPECT_EQ(run({"package", "--root", path_text(root)}, installer).err,
            "\nERROR: package needs --out <setup.exe>\n");
  EXPECT_EQ(package("setup.exe").err, "\nERROR: installer/generated.lock is missing; run make-patches first\n");
  // An empty patch set is enough here: the check is passed once the lock file exists and can be
  // read.
  ASSERT_TRUE(write_patch_set(root / "installer/generated.lock", PatchSet{}));
  const std::string missing = " is missing; build everything first: cmake -S installer -B build/release-windows -G "
                              "Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=installer/cmake/mingw-w64.cmake "
                              "&& cmake --build build/release-windows\n";
  EXPECT_EQ(package("setup.exe").err, "\nERROR: " + path_text(stub) + missing);
  fs::create_directories(stub);  // a folder does not count
  EXPECT_EQ(package("setup.exe").err, "\nERROR: " + path_text(stub) + missing);
  // The folder has to go before a file can be written under the same name.
  fs::remove(stub);
  write("release/" + path_text(stub.filename()), "MZ the stub");
  EXPECT_EQ(package("setup.exe").err, "\nERROR: " + path_text(launcher) + missing);
  // None of the refused runs may leave an unfinished setup file behind.
  EXPECT_FALSE(fs::exists(dir / "setup.exe"));
}

TEST_F(PackageCommand, PacksThePublishableTreeTheInstallerAndTheLauncher) {
  ASSERT_TRUE(write_patch_set(root / "installer/generated.lock", PatchSet{}));
  // Twelve bytes: eleven characters and a zero byte, which the explicit length keeps. It shows
  // that the stub is copied as binary data and not cut at the zero.
  write("release/" + path_text(stub.filename()), std::string("MZ the stub\0", 12));
  write("release/" + path_text(launcher.filename()), "the launcher");
  // The order matters, because the payload's entries are compared with this list by index.
  const std::vector<std::string> files = {"installer/generated.lock", "installer/tovin2-installer.toml",
                                          "port/src/main.h", "private/README.txt"};
  const auto expect_packed = [&](const fs::path& out) {
    const auto packed = package(path_text(out));
    ASSERT_EQ(packed.code, 0u) << packed.err;
    const std::string file = slurp(out);
    // Four files from the tree plus the installer and the launcher make six. Anything packed by
    // mistake changes this count.
    EXPECT_EQ(packed.out, "    " + std::to_string(files.size() + 2) + " files -> " + path_text(out) + " (" +
                              format_size(file.size()) + ")\n    Players need only this file and their disc image.\n");
    // The finished setup file is taken apart again, and an empty fault means that it could be
    // read.
    const auto [payload, fault] = test::read_payload(file);
    ASSERT_EQ(fault, "");
    EXPECT_EQ(payload.stub, slurp(stub));
    ASSERT_EQ(payload.entries.size(), files.size() + 2);
    for (size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(payload.entries[i].first, files[i]);
      EXPECT_EQ(payload.entries[i].second, slurp(root / text_path(files[i]))) << files[i];
    }
    // The two programs come after all files of the tree, under fixed payload names that differ
    // from where they lie in the release folder.
    EXPECT_EQ(payload.entries[files.size()].first, "installer/tovin2-installer.exe");
    EXPECT_EQ(payload.entries[files.size()].second, slurp(installer));
    EXPECT_EQ(payload.entries[files.size() + 1].first, "Tovin II.exe");
    EXPECT_EQ(payload.entries[files.size() + 1].second, "the launcher");
  };
  // An installed checkout holds both programs; only the new ones go in.
  write("checkout/installer/tovin2-installer.exe", "an installed installer");
  // The odd capitals are deliberate: the installed launcher has to be recognised whatever its
  // case, or it would be packed as a seventh file.
  write("checkout/tovin ii.EXE", "an installed launcher");
  // An output inside the checkout: its folder is left out of the payload.
  write("checkout/dist/old-setup.exe", "an earlier setup");
  expect_packed(root / "dist" / "setup.exe");
  // At the top of the checkout, a setup file of an earlier run is not
  // packed into the new one.
  fs::remove_all(root / "dist");
  expect_packed(root / "setup.exe");
  // The second run finds the setup.exe of the first at its own output path. It must again pack six
  // files and replace the old one.
  expect_packed(root / "setup.exe");

  // The setup file it made is refused as a stub; the stub is never the
  // output.
  const std::string stub_bytes = slurp(stub);
  write("release/" + path_text(stub.filename()), slurp(root / "setup.exe"));
  EXPECT_EQ(package("again.exe").err, "\nERROR: " + path_text(stub) +
                                          " already carries a payload; use the freshly built tovin2-setup.exe\n");
  // The good stub is put back first, or the next call would be refused for the payload in the stub
  // and never show the check on --out.
  write("release/" + path_text(stub.filename()), stub_bytes);
  EXPECT_EQ(package(path_text(stub)).err, "\nERROR: refusing to write the setup file over " + path_text(stub) +
                                              ", which goes into it; choose another --out\n");
  // The refusal must come before the output is opened, since opening it for writing would already
  // have emptied the stub.
  EXPECT_EQ(slurp(stub), stub_bytes);
}

}  // namespace
}  // namespace installer
