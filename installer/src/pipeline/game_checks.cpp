/*
 * Compares the located game with the manifest in two steps: first the title ID from the
 * executable's header, then the SHA-256 of the file itself. Each check prints what it found before
 * judging it, so the details are on screen even when it fails. A mismatch is an error unless
 * --force is set, which prints the same text as a warning and lets the caller go on.
 */
#include "pipeline/game_checks.h"

#include <algorithm>
#include <vector>

#include "hash/hash.h"
#include "pipeline/editions.h"
#include "util/console.h"

namespace installer {

namespace {

// The separator is added once the output is non-empty, so {"A", "B"} with ", " gives "A, B" and an
// empty list gives an empty string.
std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += separator;
    out += item;
  }
  return out;
}

// The comparison is exact, so hashes and title IDs must be written in the same letter case on both
// sides.
bool accepted(const std::vector<std::string>& list, std::string_view value) {
  return list.empty() || std::find(list.begin(), list.end(), value) != list.end();
}

void print_line(std::string_view text) { print("    " + std::string(text) + "\n"); }

}  // namespace

Result<> check_title_id(const InstallerContext& context, const LocatedGame& game) {
  const XexInfo& info = game.info;
  // A title ID without a known edition name stands in for the name itself.
  const std::string name(edition_name(info.title_id).value_or(info.title_id));
  print_line(fill("Game: {} [{}], media {}, version {} at {}",
                  {name, info.title_id, info.media_id, info.version, path_text(game.folder)}));
  const GameInfo& port = context.manifest.game;
  if (accepted(port.title_ids, info.title_id)) return {};
  const std::string mismatch = fill("this port is for {} ({}), but the dump is {} [{}]",
                                    {port.title, join(port.title_ids, ", "), name, info.title_id});
  if (context.options.force) {
    print_line("WARNING: " + mismatch);
    return {};
  }
  return std::unexpected(mismatch + ". (--force tries anyway; it will almost certainly fail.)");
}

Result<std::string> check_xex_version(const InstallerContext& context, const std::filesystem::path& xex,
                                      const PatchSet* patch_set) {
  auto hash = sha256_file(xex);
  if (!hash) return std::unexpected(std::move(hash.error().text));
  print_line("default.xex sha256 " + *hash);
  std::vector<std::string> hashes = context.manifest.game.xex_sha256;
  // With no hashes in the manifest, the patch set's hash turns an accept-everything check into one
  // that accepts a single executable.
  if (patch_set != nullptr && patch_set->xex) hashes.push_back(*patch_set->xex);
  if (accepted(hashes, *hash)) return *hash;
  const ExpectedExecutable& expected = kExpectedExecutable;
  const std::string mismatch =
      fill("this default.xex is not the version the port was made from (expected {}, title {}, media {}: the "
           "executable on the game disc)",
           {expected.title, expected.title_id, expected.media_id});
  if (context.options.force) {
    print_line("WARNING: " + mismatch);
    // Even when forced, the value is the hash of the file actually read, not an expected one,
    // because callers hand it on to the pipeline.
    return *hash;
  }
  return std::unexpected(mismatch +
                         ".\n    Copy default.xex from the disc again (title updates replace it). --force tries "
                         "anyway; expect the patch step to fail.");
}

}  // namespace installer
