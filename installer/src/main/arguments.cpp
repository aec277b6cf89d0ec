/*
 * Turns the command line into InstallerOptions by looking up each word in one table, whose entries
 * tell the kind of word and the option field it fills. A word that is not in the table is refused
 * if it begins with "-" and otherwise tried as a dropped game folder, executable or disc image.
 * Parsing ends at the first error. Whether the options suit the command, or a required one is
 * absent, is left to the commands themselves.
 */
#include "main/arguments.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/platform.h"
#include "util/text.h"

namespace installer {

const std::string_view kUsageText =
    "tovin2-installer -- build the Tovin II PC port from your own game files\n"
    "\n"
    "USAGE\n"
    "  tovin2-installer [install] [options]     regenerate the code from your game, build, make a launcher\n"
    "  tovin2-installer doctor  [options]       check that every tool the build needs is installed\n"
    "  tovin2-installer update  [options]       get the latest version from GitHub (only the files that\n"
    "                                          changed), then rebuild what that needs\n"
    "  tovin2-installer make-patches --game DIR (maintainers) rebuild installer/patches from your tree\n"
    "  tovin2-installer export --out DIR        (maintainers) copy the publishable source tree to DIR\n"
    "  tovin2-installer package --out FILE.exe  (maintainers) build the one-file setup program\n"
    "  tovin2-installer extract-iso --iso FILE --out DIR\n"
    "                                          copy an Xbox 360 disc image's files (Redump or XISO)\n"
    "\n"
    "OPTIONS\n"
    "  --game DIR        your extracted disc: the folder that contains default.xex and data\n"
    "  --iso FILE        your disc image; its files are copied into the checkout's extracted/ folder\n"
    "  --python EXE      Python 3.10+ to use (default: py launcher / python on PATH)\n"
    "  --root DIR        the port checkout (default: found from the installer's location)\n"
    "  --jobs N          worker processes for the lifters (default: CPU count)\n"
    "  --build-jobs N    parallel compiler jobs (default: 4; each needs several GB of RAM)\n"
    "  --regen           redo every generation step instead of resuming\n"
    "  --no-build        stop after generating and patching the sources\n"
    "  --cpu WHICH       auto (default): the fast AVX2 build if this PC's processor has AVX2, else the\n"
    "                    compatible one (plus any build an earlier install made); avx2, compat, or both\n"
    "  --force           continue past the game-version and existing-files checks\n"
    "  --allow-leaks     (make-patches) write the patch set even if it would carry generated content\n"
    "  --keep-fresh      (make-patches) reuse .installer/fresh from the last run\n"
    "  -y, --yes         don't ask questions; fail instead\n"
    "  --check           (update) only report whether an update is available\n"
    "  --repo OWNER/NAME (update) repository to update from (default: [update] in tovin2-installer.toml)\n"
    "  --branch NAME     (update) branch to update from (default: [update] branch, else main)\n";

namespace {

// The kind decides whether a word uses up the next argument: command, help and flag stand alone,
// while path, text, cpu and number take a value.
enum class Kind { command, help, flag, path, text, cpu, number };

// One word of the command line and the option field it fills.
struct Word {
  std::string_view text;
  Kind kind;
  // An entry sets at most one of these four member pointers, and it must be the one its kind calls
  // for, because parse_arguments uses it without a null check. The kinds text and cpu both use
  // value.
  bool InstallerOptions::*flag = nullptr;
  std::optional<std::filesystem::path> InstallerOptions::*path = nullptr;
  std::optional<std::string> InstallerOptions::*value = nullptr;
  std::optional<uint64_t> InstallerOptions::*number = nullptr;
};

using O = InstallerOptions;
// The initialisers are positional, so each nullptr steps over one member pointer: --jobs needs
// three of them to reach number. Two spellings may fill the same field, as -y and --yes do.
const Word kWords[] = {
    {"install", Kind::command},
    {"doctor", Kind::command},
    {"update", Kind::command},
    {"make-patches", Kind::command},
    {"export", Kind::command},
    {"package", Kind::command},
    {"extract-iso", Kind::command},
    {"help", Kind::command},
    {"-h", Kind::help},
    {"--help", Kind::help},
    {"-y", Kind::flag, &O::yes},
    {"--yes", Kind::flag, &O::yes},
    {"--regen", Kind::flag, &O::regen},
    {"--no-build", Kind::flag, &O::no_build},
    {"--force", Kind::flag, &O::force},
    {"--allow-leaks", Kind::flag, &O::allow_leaks},
    {"--keep-fresh", Kind::flag, &O::keep_fresh},
    {"--check", Kind::flag, &O::check},
    {"--game", Kind::path, nullptr, &O::game},
    {"--iso", Kind::path, nullptr, &O::iso},
    {"--python", Kind::path, nullptr, &O::python},
    {"--root", Kind::path, nullptr, &O::root},
    {"--out", Kind::path, nullptr, &O::out},
    {"--repo", Kind::text, nullptr, nullptr, &O::repo},
    {"--branch", Kind::text, nullptr, nullptr, &O::branch},
    {"--cpu", Kind::cpu, nullptr, nullptr, &O::cpu},
    {"--jobs", Kind::number, nullptr, nullptr, nullptr, &O::jobs},
    {"--build-jobs", Kind::number, nullptr, nullptr, nullptr, &O::build_jobs},
};

// The match is exact and case-sensitive, so "--game=DIR" is not found; a value has to be an
// argument of its own.
const Word* find_word(std::string_view text) {
  for (const Word& word : kWords) {
    if (word.text == text) return &word;
  }
  return nullptr;
}

std::unexpected<std::string> unknown(std::string_view arg) {
  return std::unexpected("unknown argument '" + std::string(arg) + "' (try --help)");
}

// A bare argument: a dropped game folder, game executable or disc image.
Result<> take_dropped_path(InstallerOptions& options, std::string_view arg) {
  // A path is accepted only while neither field is set, so a second bare path, or one after --game
  // or --iso, is reported as unknown.
  if (options.game || options.iso) return unknown(arg);
  const std::filesystem::path path = text_path(arg);
  const auto type = platform::file_type(path);
  if (!type) return unknown(arg);
  // Whatever exists but is not a regular file is taken as the game folder. A file is the game when
  // its name ends in .xex in any letter case, and a disc image otherwise: "Default.XEX" fills
  // game, "disc.img" fills iso.
  if (*type != platform::FileType::regular || ascii_lower(arg).ends_with(".xex")) {
    options.game = path;
  } else {
    options.iso = path;
  }
  return {};
}

}  // namespace

bool is_interactive_start(std::span<const std::string> args) {
  if (args.empty()) return true;
  return args.size() == 1 && !args[0].starts_with('-') && platform::file_type(text_path(args[0])).has_value();
}

Result<InstallerOptions> parse_arguments(std::span<const std::string> args) {
  InstallerOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const Word* word = find_word(arg);
    // Only the first command word counts as one. In "install export" the second word is treated as
    // a dropped path instead, and is refused unless something named export exists.
    if (word != nullptr && word->kind == Kind::command && !options.command.empty()) word = nullptr;
    if (word == nullptr) {
      if (arg.starts_with('-')) return unknown(arg);
      if (auto taken = take_dropped_path(options, arg); !taken) return std::unexpected(taken.error());
      continue;
    }
    // Each continue in this switch goes on with the next argument of the outer loop, so only the
    // kinds that need a value get past it.
    switch (word->kind) {
      case Kind::command:
        options.command = word->text;
        continue;
      case Kind::help:
        // Help replaces a command given earlier, so "doctor --help" prints the usage text instead
        // of running the checks.
        options.command = "help";
        continue;
      case Kind::flag:
        options.*(word->flag) = true;
        continue;
      default:
        break;
    }
    if (i + 1 >= args.size()) return std::unexpected(std::string(word->text) + " needs a value");
    // The increment makes the loop step over the value, so it is not looked up as a word itself.
    // With "--jobs 4" at the start, i goes from 0 to 1 here and the next round begins at 2.
    const std::string& value = args[++i];
    switch (word->kind) {
      case Kind::path:
        options.*(word->path) = text_path(value);
        break;
      case Kind::text:
        options.*(word->value) = value;
        break;
      case Kind::cpu: {
        // The lower-case form is both checked and stored, so "--cpu AVX2" is accepted and later
        // code sees "avx2".
        const std::string lowered = ascii_lower(value);
        static constexpr std::array<std::string_view, 4> kChoices = {"auto", "avx2", "compat", "both"};
        if (std::find(kChoices.begin(), kChoices.end(), lowered) == kChoices.end()) {
          return std::unexpected("--cpu takes auto, avx2, compat or both");
        }
        options.*(word->value) = lowered;
        break;
      }
      case Kind::number: {
        const auto number = parse_unsigned(value);
        if (!number) return std::unexpected(std::string(word->text) + " needs a number: " + number.error());
        options.*(word->number) = *number;
        break;
      }
      default:
        break;
    }
  }
  // The default is filled in only after the loop, because an empty command is how the loop knows
  // that no command word has come yet. Set at the start, it would turn the first real command word
  // into a dropped path.
  if (options.command.empty()) options.command = "install";
  return options;
}

}  // namespace installer
