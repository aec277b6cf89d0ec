/*
 * Picks the source of the game by a fixed order of precedence and returns it located, with its
 * header read. A source named on the command line is final: if it fails, the error is returned and
 * no other source is tried. The link of an earlier install is used only if it still leads to a
 * default.xex; otherwise the player is asked, unless --yes forbids it.
 */
#include "pipeline/locate_game.h"

#include "iso/copy_game.h"
#include "platform/platform.h"
#include "util/console.h"
#include "util/files.h"

namespace installer {

namespace {

namespace fs = std::filesystem;

// A folder, a link, an executable or a path that does not exist is
// searched from; any other file is taken as a disc image.
Result<LocatedGame> game_from_answer(const InstallerContext& context, const fs::path& answer) {
  // A path to default.xex itself also works: nothing lies below a file, so the search moves on to
  // its parent folder, where the file is found.
  const auto status = platform::link_status(answer);
  if (!status || status->kind != platform::EntryKind::file ||
      ascii_lower(path_text(answer.filename())).ends_with(".xex")) {
    return find_game_folder(answer);
  }
  return copy_game_from_disc(context, answer);
}

Result<LocatedGame> ask_for_game(const InstallerContext& context) {
  print("\n");
  print("Where is your " + context.manifest.game.title +
        " game? (the disc image .iso, or the folder that contains default.xex; you can drag it here)\n");
  while (true) {
    const std::string answer = ask_line("> ");
    // An empty answer is the way out of the loop; any other answer that fails prints its error and
    // the question is put again.
    if (answer.empty()) return std::unexpected(std::string("no game given"));
    auto game = game_from_answer(context, text_path(answer));
    if (game) return game;
    print("    " + game.error() + "\n");
  }
}

}  // namespace

Result<LocatedGame> locate_game(const InstallerContext& context) {
  const InstallerOptions& options = context.options;
  if (options.game) return find_game_folder(*options.game);
  if (options.iso) return copy_game_from_disc(context, *options.iso);
  if (const auto& link_name = context.manifest.game.link_name) {
    auto linked = join_checked(context.root, *link_name);
    if (!linked) return std::unexpected(std::move(linked.error()));
    // A link that is missing or leads nowhere is no error here; control falls through to the
    // question.
    if (platform::file_type(join_rel(*linked, "default.xex")) == platform::FileType::regular) {
      return find_game_folder(*linked);
    }
  }
  if (options.yes) return std::unexpected(std::string("pass --game <folder that contains default.xex> or --iso <disc image>"));
  return ask_for_game(context);
}

}  // namespace installer
