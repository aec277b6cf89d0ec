// The core of making the patch set, on two trees written by the tests:
// the pipeline's output (fresh) and the maintainer's tree (root).
#include <gtest/gtest.h>

#include "diff/diff.h"
#include "game_test_support.h"
#include "hash/hash.h"
#include "pipeline/make_patches.h"
#include "pipeline/patch_set.h"
#include "test_support.h"
#include "toml/manifest.h"

namespace installer {
namespace {

using test::printed;
using test::slurp;

// Distinct lines of exactly `width` bytes, line end included.
std::string lines(int first, int count, size_t width = 100) {
  std::string out;
  for (int i = first; i < first + count; ++i) {
    std::string line = "line " + std::to_string(i) + " ";
    // Padding to one byte less than the width leaves room for the line feed. The width has to
    // exceed the label, or resize would cut off the number and the lines would no longer be
    // distinct.
    line.resize(width - 1, 'x');
    out += line + "\n";
  }
  return out;
}

// Tests fill the two trees with pipeline_makes and port_has, call make(), and then look at its
// printed output, the stored result and the files below root/installer.
class MakePatches : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The pipeline's tree lies inside the maintainer's, under .installer, so one temporary folder
    // holds both.
    fresh = dir / "root/.installer/fresh";
    root = dir / "root";
    // Each list under [generated] drives a case below: `exclude` hides .bak files, `full_patch_ok`
    // lets files under gen/whole be carried whole by a patch, and `loose` has .log files reported
    // only.
    auto parsed = build_manifest(
        "[game]\ntitle = 'T'\n[layout]\nport = 'port'\ntoolkit = 'kit'\n[python]\n"
        "[generated]\ninclude = ['gen/']\nexclude = ['gen/**/*.bak']\nfull_patch_ok = ['gen/whole/**']\n"
        "loose = ['gen/*.log']\n[build]\nexe = 'x'\n[launch]\nname = 'n'\n");
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    manifest = std::move(*parsed);
  }

  void pipeline_makes(const std::string& path, std::string_view bytes) const { write("root/.installer/fresh/" + path, bytes); }
  void port_has(const std::string& path, std::string_view bytes) const { write("root/" + path, bytes); }

  // Runs make_patches; its output.
  std::string make() {
    // The result goes into a member because the return value is the captured text; attention()
    // therefore reflects the latest make().
    return printed([&] { result = make_patches(manifest, fresh, root, root / "installer", "feed"); });
  }

  // A failed run is recorded as a test failure and yields an empty list, so callers never read the
  // value of an error.
  std::vector<AttentionItem> attention() const {
    EXPECT_TRUE(result.has_value()) << result.error();
    return result.value_or(std::vector<AttentionItem>{});
  }

  // Reading can fail, or succeed without a set, so both layers are checked before the double
  // dereference.
  PatchSet lock() const {
    const auto set = read_patch_set(root / "installer/generated.lock");
    EXPECT_TRUE(set && *set);
    return set && *set ? **set : PatchSet{};
  }

  std::string patch_of(const std::string& path) const {
    return slurp(patch_file_path(root / "installer", path));
  }
  bool has_patch(const std::string& path) const { return fs::exists(patch_file_path(root / "installer", path)); }

  PortManifest manifest;
  fs::path fresh;
  fs::path root;
  Result<std::vector<AttentionItem>> result;
};

TEST_F(MakePatches, WritesAnEntryPerGeneratedFileAndAPatchPerDifference) {
  pipeline_makes("gen/same.h", "same\n");
  port_has("gen/same.h", "same\n");
  pipeline_makes("gen/edited.h", "one\ntwo\nthree\n");
  port_has("gen/edited.h", "one\n2\nthree\n");
  port_has("gen/new.h", "new\n");
  pipeline_makes("gen/deleted.h", "deleted by the port\n");
  pipeline_makes("gen/old.bak", "not generated\n");
  port_has("gen/mine.bak", "not generated either\n");
  port_has("hand/main.cpp", "hand-written\n");
  // Loose files: told, never in the patch set.
  pipeline_makes("gen/fonts.log", "drawn here\n");
  port_has("gen/fonts.log", "drawn there\n");
  pipeline_makes("gen/same.log", "same\n");
  port_has("gen/same.log", "same\n");
  port_has("gen/missing.log", "only mine\n");
  // A loose file that only the pipeline has gets no line in the expected output.
  pipeline_makes("gen/theirs.log", "only theirs\n");
  // A patch set of an earlier run: its stale patch goes.
  port_has("installer/patches/gen/stale.h.patch", "old");

  const std::string out = make();
  EXPECT_TRUE(attention().empty());
  // The 21 B are the maintainer's generated files: 5 for same.h, 12 for edited.h and 4 for new.h.
  // Loose, excluded and handwritten files stay out of the sum.
  EXPECT_EQ(out,
            "    loose gen/fonts.log: differs (expected: drawn with this machine's fonts)\n"
            "    loose gen/missing.log: the pipeline did not produce it (its optional step failed?)\n"
            "    loose gen/same.log: identical\n"
            "    diffing gen/edited.h (12 B)\n"
            "    diffing gen/new.h (4 B)\n"
            "\n==> Patch set written\n"
            "    1 identical, 1 patched, 1 created by patch, 1 removed\n"
            "    patches: " + std::to_string(patch_of("gen/edited.h").size() + patch_of("gen/new.h").size()) +
                " B for 21 B of generated files (" + path_text(root / "installer") + "/patches)\n");

  const PatchSet set = lock();
  EXPECT_EQ(set.xex, "feed");
  ASSERT_EQ(set.entries.size(), 4u);
  // Entries come sorted by path. A missing base hash marks a file that the port creates, a missing
  // final hash one that it removes, and equal hashes one that needs no change.
  const std::vector<std::tuple<std::string, std::optional<std::string>, std::optional<std::string>>> expected = {
      {"gen/deleted.h", sha256_hex("deleted by the port\n"), std::nullopt},
      {"gen/edited.h", sha256_hex("one\ntwo\nthree\n"), sha256_hex("one\n2\nthree\n")},
      {"gen/new.h", std::nullopt, sha256_hex("new\n")},
      {"gen/same.h", sha256_hex("same\n"), sha256_hex("same\n")},
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(set.entries[i].path, std::get<0>(expected[i]));
    EXPECT_EQ(set.entries[i].base, std::get<1>(expected[i])) << set.entries[i].path;
    EXPECT_EQ(set.entries[i].final, std::get<2>(expected[i])) << set.entries[i].path;
  }
  EXPECT_EQ(patch_of("gen/edited.h"), unified_diff("one\ntwo\nthree\n", "one\n2\nthree\n", "gen/edited.h", 3).text);
  EXPECT_EQ(patch_of("gen/new.h"), unified_diff("", "new\n", "gen/new.h", 3).text);
  EXPECT_FALSE(has_patch("gen/same.h"));
  // A removal needs no patch, since the entry without a final hash already says it.
  EXPECT_FALSE(has_patch("gen/deleted.h"));
  EXPECT_FALSE(has_patch("gen/stale.h"));

  // Nothing differs any more: the folder of patches goes altogether.
  port_has("gen/edited.h", "one\ntwo\nthree\n");
  fs::remove(root / "gen/new.h");
  write("root/gen/deleted.h", "deleted by the port\n");
  make();
  EXPECT_TRUE(attention().empty());
  EXPECT_FALSE(fs::exists(root / "installer/patches"));
  // new.h is now in neither tree and loses its entry; the other three are identical on both sides
  // but keep theirs.
  EXPECT_EQ(lock().entries.size(), 3u);
}

// A text patch needs attention when it adds more than 4096 bytes and these are more than half of
// the file. The cases sit on both sides of each limit.
TEST_F(MakePatches, PatchesThatCarryMostOfABigFileNeedAttention) {
  struct Case {
    const char* name;
    std::optional<std::string> fresh;
    std::string ours;
    const char* message;  // nullptr: no attention
  };
  // Shifting one byte between two lines puts over.h just past half: the pipeline has 4900 + 99 =
  // 4999 bytes, so the patch adds 101 + 4900 = 5001 of 10000. half.h adds exactly 5000 of 10000
  // and passes. The message still says 50% because the share is printed as a whole number.
  std::string just_over = lines(0, 49) + lines(49, 1, 99) + lines(50, 1, 101) + lines(51, 49);
  const Case cases[] = {
      {"gen/new4096.h", std::nullopt, std::string(4095, 'n') + "\n", nullptr},
      {"gen/new4097.h", std::nullopt, std::string(4096, 'n') + "\n",
       "patch carries 100% of the file (4.0 KB added) -- likely generated content; add/fix a step, or list it in "
       "generated.full_patch_ok if it is hand-written"},
      {"gen/half.h", lines(0, 50), lines(0, 100), nullptr},
      {"gen/over.h", lines(0, 49) + lines(49, 1, 99), just_over,
       "patch carries 50% of the file (4.9 KB added) -- likely generated content; add/fix a step, or list it in "
       "generated.full_patch_ok if it is hand-written"},
      {"gen/whole/new.h", std::nullopt, lines(0, 100), nullptr},
  };
  for (const Case& c : cases) {
    if (c.fresh) pipeline_makes(c.name, *c.fresh);
    port_has(c.name, c.ours);
  }
  // The limit case only works if the total is exact, so a change to lines() that breaks it stops
  // the test here.
  ASSERT_EQ(just_over.size(), 10000u);
  make();
  std::vector<std::pair<std::string, std::string>> wanted;
  for (const Case& c : cases) {
    // Items are compared in order, so the flagged cases must stand in the table in path order.
    if (c.message) wanted.emplace_back(c.name, c.message);
    // Every patch is written and reproduces the file, leak or not.
    EXPECT_EQ(apply_patch(c.fresh.value_or(""), patch_of(c.name)).value_or("?"), c.ours) << c.name;
  }
  std::vector<std::pair<std::string, std::string>> got;
  for (const AttentionItem& item : attention()) got.emplace_back(item.path, item.message);
  EXPECT_EQ(got, wanted);
}

TEST_F(MakePatches, BinaryDifferencesGetNoPatch) {
  // The explicit length keeps the bytes after the NUL, where a plain literal would end.
  pipeline_makes("gen/blob.bin", std::string("a\0b\n", 4));
  port_has("gen/blob.bin", std::string("a\0c\n", 4));
  port_has("gen/whole/icon.bin", std::string("\0", 1));
  pipeline_makes("gen/text.h", "text\n");
  // One binary side is enough: the pipeline's text.h is plain text and only the port's holds a
  // NUL.
  port_has("gen/text.h", std::string("te\0xt\n", 6));
  // Identical binary files are no problem; this one is the single file counted as identical below.
  pipeline_makes("gen/same.bin", std::string("\0\0", 2));
  port_has("gen/same.bin", std::string("\0\0", 2));

  const std::string out = make();
  EXPECT_EQ(out.find("diffing"), std::string::npos) << out;
  const std::vector<AttentionItem> items = attention();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].path, "gen/blob.bin");
  EXPECT_EQ(items[0].message, "binary file differs from the pipeline's output -- fix the step that generates it");
  EXPECT_EQ(items[1].path, "gen/text.h");
  EXPECT_EQ(items[1].message, items[0].message);
  EXPECT_EQ(items[2].path, "gen/whole/icon.bin");  // full_patch_ok does not excuse a binary file
  EXPECT_EQ(items[2].message, "binary file the pipeline does not produce -- add a step that generates it");
  // Attention items are not counted.
  EXPECT_NE(out.find("    1 identical, 0 patched, 0 created by patch, 0 removed"), std::string::npos) << out;

  // The patch set is complete on disk all the same.
  const PatchSet set = lock();
  // Files that need attention still get their entries, with the hashes of both sides, though no
  // patch can carry the difference.
  ASSERT_EQ(set.entries.size(), 4u);
  EXPECT_EQ(set.entries[3].path, "gen/whole/icon.bin");
  EXPECT_EQ(set.entries[3].base, std::nullopt);
  EXPECT_EQ(set.entries[3].final, sha256_hex(std::string("\0", 1)));
  EXPECT_FALSE(fs::exists(root / "installer/patches"));
}

TEST_F(MakePatches, AFailureLeavesTheOldPatchSetWhole) {
  // Handwritten contents make it plain whether the failed run touched the lock or the patches.
  port_has("installer/generated.lock", "# the old set\nfile - aa gen/old.h\n");
  port_has("installer/patches/gen/old.h.patch", "the old patch");
  // The patch of gen/a is the file a.patch; the one of gen/a.patch/b
  // needs a folder of that name, so the second write fails.
  port_has("gen/a", "a\n");
  // Both files are new, so each one needs a patch written.
  port_has("gen/a.patch/b", "b\n");
  make();
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().starts_with("creating ")) << result.error();
  // The lock and the patches must survive together, because a lock from one run with patches from
  // another would not match.
  EXPECT_EQ(slurp(root / "installer/generated.lock"), "# the old set\nfile - aa gen/old.h\n");
  EXPECT_EQ(slurp(root / "installer/patches/gen/old.h.patch"), "the old patch");

  // The next run starts afresh and replaces the old set.
  fs::remove_all(root / "gen/a.patch");
  // With the conflicting folder gone, the same call succeeds, whatever the failed run left behind.
  make();
  EXPECT_TRUE(attention().empty());
  EXPECT_EQ(patch_of("gen/a"), unified_diff("", "a\n", "gen/a", 3).text);
  // old.h is in neither tree, so its patch goes with the old set.
  EXPECT_FALSE(fs::exists(root / "installer/patches/gen/old.h.patch"));
  // Neither the folder for the new patches nor the one for the old may remain after a run that
  // succeeds.
  EXPECT_FALSE(fs::exists(root / ".installer/patches-new"));
  EXPECT_FALSE(fs::exists(root / ".installer/patches-old"));
}

}  // namespace
}  // namespace installer
