/*
 * Computes git's blob ids from content in memory and compares files on disk with them.
 */
#include "update/blob_id.h"

#include "diff/diff.h"
#include "hash/hash.h"
#include "platform/platform.h"

namespace installer {

std::string git_blob_id(std::string_view content) {
  Sha1 hash;
  hash.update("blob " + std::to_string(content.size()));
  // The explicit length keeps the NUL; a view of the bare literal would be empty.
  hash.update(std::string_view("\0", 1));
  hash.update(content);
  return to_hex(hash.digest());
}

std::optional<std::string> file_blob_id(const std::filesystem::path& path) {
  auto content = platform::read_file(path);
  if (!content) return std::nullopt;
  return git_blob_id(*content);
}

bool file_matches_blob(const std::filesystem::path& path, std::string_view blob_id) {
  auto content = platform::read_file(path);
  if (!content) return false;
  if (git_blob_id(*content) == blob_id) return true;
  // Without CR LF, converting changes nothing, so a second hash could not match either.
  if (content->find("\r\n") == std::string::npos) return false;
  return git_blob_id(convert_line_ends(*content, LineEnds::lf)) == blob_id;
}

}  // namespace installer
