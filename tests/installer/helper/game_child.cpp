// A child program for the tests of locating the game, which may ask the
// player on the console:
//   locate ROOT TITLE LINK_NAME [--game PATH] [--iso PATH] [--yes]
// runs locate_game for a checkout at ROOT whose manifest's [game] has the
// title and link name ("-" for none), and prints "found FOLDER" or
// "failed: ERROR" on a line of its own.
#include <string>
#include <vector>

#include "pipeline/locate_game.h"
#include "util/console.h"
#include "util/text.h"

namespace {

int run(const std::vector<std::string>& args) {
  using namespace installer;
  if (args.size() < 4 || args[0] != "locate") return 100;
  InstallerContext context;
  context.root = text_path(args[1]);
  context.installer = context.root / "installer";
  context.manifest.game.title = args[2];
  if (args[3] != "-") context.manifest.game.link_name = args[3];
  for (size_t i = 4; i < args.size(); ++i) {
    if (args[i] == "--yes") {
      context.options.yes = true;
    } else if (args[i] == "--game" && i + 1 < args.size()) {
      context.options.game = text_path(args[++i]);
    } else if (args[i] == "--iso" && i + 1 < args.size()) {
      context.options.iso = text_path(args[++i]);
    } else {
      return 100;
    }
  }
  const auto game = locate_game(context);
  print(game ? "found " + path_text(game->folder) + "\n" : "failed: " + game.error() + "\n");
  return game ? 0 : 1;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) { return run(installer::arguments_text(argc, argv)); }
#else
int main(int argc, char** argv) { return run(installer::arguments_text(argc, argv)); }
#endif
