// Locating the game, through a child program so that the question reads
// a real standard input.
#include <gtest/gtest.h>

#include "description.h"
#include "game_test_support.h"
#include "test_support.h"
#include "util/files.h"

namespace installer {
namespace {

// The question is printed once per run; after a refused answer only the `> ` prompt comes back,
// which the expected outputs below depend on.
constexpr std::string_view kQuestion =
    "\nWhere is your Tovin II game? (the disc image .iso, or the folder that contains default.xex; you can drag "
    "it here)\n";

// Each test gets a checkout without a game and, beside it, a game folder that is reached only when
// an option or an answer names it.
class LocateGame : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    root = dir / "checkout";
    fs::create_directories(root / "installer");
    game = make_game("games/Tovin II");
  }

  // Makes the least that counts as an extracted game here, a default.xex with a header and a data
  // folder, and returns its full path, the form in which the child reports what it found.
  fs::path make_game(std::string_view rel) {
    write(std::string(rel) + "/default.xex", xdvdfs_image::xex_header(0x425207D3, 1, 0x10000000, 1, 1));
    fs::create_directories(dir / text_path(rel) / "data");
    return full_path(dir / text_path(rel));
  }

  // The child takes four fixed arguments first, so the options under test are appended after them.
  // An empty input means that standard input ends at once.
  test::Captured locate(std::vector<ProcessArg> options, std::string_view input = {},
                        std::string_view link_name = "-") {
    ProcessCommand command;
    command.program = test::sibling_program("installer_game_child");
    command.args = {"locate", path_text(root), "Tovin II", std::string(link_name)};
    for (ProcessArg& option : options) command.args.push_back(std::move(option));
    // Relative paths in the options, such as missing.iso, are taken from the test's own folder.
    command.cwd = dir;
    return test::capture(command, input);
  }

  fs::path image() {
    return test::make_image(dir / "disc.iso", test::image_description("game_disc.desc"));
  }

  fs::path root;
  fs::path game;
};

TEST_F(LocateGame, TheCommandLineDecidesFirst) {
  // --game wins over --iso: the image named here does not exist, and yet no error about it
  // appears.
  EXPECT_EQ(locate({"--iso", "missing.iso", "--game", path_text(game)}).out, "found " + path_text(game) + "\n");
  const auto copied = locate({"--iso", path_text(image())});
  EXPECT_EQ(copied.code, 0u);
  EXPECT_TRUE(copied.out.starts_with("\n==> Copying the game from your disc image\n    Disc: Tovin II [425207D3]"))
      << copied.out;
  // The result is the copy inside the checkout, not the image that was passed.
  EXPECT_TRUE(copied.out.ends_with("found " + path_text(full_path(root / "extracted")) + "\n")) << copied.out;
  const auto missing = locate({"--game", path_text(dir / "nowhere"), "--yes"});
  EXPECT_EQ(missing.code, 1u);
  EXPECT_TRUE(missing.out.starts_with("failed: could not find default.xex in or above ")) << missing.out;
}

TEST_F(LocateGame, TheLinkOfAnEarlierInstallIsFoundWithoutAsking) {
  make_game("checkout/game");
  EXPECT_EQ(locate({}, "", "game").out, "found " + path_text(full_path(root / "game")) + "\n");
  // No entry called `other` exists in the checkout and --yes rules out the question, so the run
  // has to fail and name the options that would help.
  EXPECT_EQ(locate({"--yes"}, "", "other").out,
            "failed: pass --game <folder that contains default.xex> or --iso <disc image>\n");
}

TEST_F(LocateGame, AsksUntilAnAnswerLeadsToTheGame) {
  // Blanks around the answer and the quotes around the path are both stripped, as a path dragged
  // into a console may carry them.
  const auto quoted = locate({}, "  \"" + path_text(game) + "\"  \n");
  EXPECT_EQ(quoted.out, std::string(kQuestion) + "> found " + path_text(game) + "\n");

  // A wrong answer is told and asked again; an executable of any case is
  // searched from; an empty answer ends the questions.
  write("games/Tovin II/COPY.XEX", "not read");
  const fs::path wrong = full_path(dir / "nowhere");
  // The second answer names a file that holds no valid executable. It is accepted because only its
  // location matters: the search starts there and finds default.xex in the same folder.
  const auto retried = locate({}, path_text(wrong) + "\n" + path_text(game / "COPY.XEX") + "\n");
  EXPECT_EQ(retried.out, std::string(kQuestion) + "> " + "    could not find default.xex in or above " +
                             path_text(wrong) +
                             ".\n    Point the installer at the folder with your extracted disc (the one that "
                             "contains default.xex and data), or use the disc image (.iso) itself.\n> found " +
                             path_text(game) + "\n");
  // An empty line and the end of input end the questions alike, so a closed standard input cannot
  // loop forever.
  EXPECT_EQ(locate({}, "\n").out, std::string(kQuestion) + "> failed: no game given\n");
  EXPECT_EQ(locate({}, "").out, std::string(kQuestion) + "> failed: no game given\n");
}

TEST_F(LocateGame, AnyOtherFileIsADiscImage) {
  // The .bin ending shows that an image need not be called .iso.
  const fs::path disc = dir / "backup.bin";
  fs::copy_file(image(), disc);
  const auto copied = locate({}, path_text(disc) + "\n");
  EXPECT_TRUE(copied.out.starts_with(std::string(kQuestion) + "> \n==> Copying the game from your disc image\n"))
      << copied.out;
  EXPECT_TRUE(copied.out.ends_with("found " + path_text(full_path(root / "extracted")) + "\n")) << copied.out;

  const fs::path text = write("notes.txt", "not a disc");
  // The second line feed is the empty answer that ends the run after the refusal.
  const auto refused = locate({}, path_text(text) + "\n\n");
  EXPECT_EQ(refused.out, std::string(kQuestion) + "> \n==> Copying the game from your disc image\n    " +
                             path_text(text) +
                             " is not an Xbox 360 / Xbox disc image (no XDVDFS volume found). Use a 1:1 (Redump) or "
                             "XISO image of the game disc.\n> failed: no game given\n");
}

}  // namespace
}  // namespace installer
