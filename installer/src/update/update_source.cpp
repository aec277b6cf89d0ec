/*
 * Gathers from options, manifest and environment where an update comes from, and prepares the
 * pieces of the request addresses. The repository is reduced to "owner/name" and checked before it
 * is stored, so later code can put it into an address. Base addresses lose their trailing slashes,
 * and paths are percent-encoded separately, so that the two can be joined with a single slash.
 */
#include "update/update_source.h"

#include "platform/platform.h"
#include "util/text.h"

namespace installer {

namespace {

bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.';
}

void remove_prefix_once(std::string& text, const std::string& prefix) {
  if (text.starts_with(prefix)) text.erase(0, prefix.size());
}

// "owner/name" from the forms people paste: blanks around it, a trailing
// slash, the web address, the SSH address, ".git" at the end.
std::optional<std::string> normalise_repo(std::string_view given) {
  std::string text(trim_unicode(given));
  while (text.ends_with('/')) text.pop_back();
  const std::string host(kGitHubWebHost);
  remove_prefix_once(text, "https://" + host + "/");
  remove_prefix_once(text, "http://" + host + "/");
  remove_prefix_once(text, host + "/");
  remove_prefix_once(text, "git@" + host + ":");
  while (text.ends_with(".git")) text.resize(text.size() - 4);
  const size_t slash = text.find('/');
  // Exactly one slash must remain, so both "name" and "owner/name/tree/main" are refused.
  if (slash == std::string::npos || text.find('/', slash + 1) != std::string::npos) return std::nullopt;
  // Both views point into text, which must not change while they are in use.
  const std::string_view owner = std::string_view(text).substr(0, slash);
  const std::string_view name = std::string_view(text).substr(slash + 1);
  for (const std::string_view part : {owner, name}) {
    // "." and ".." name no repository; in an address they would climb.
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    for (const char c : part) {
      if (!is_name_char(c)) return std::nullopt;
    }
  }
  return text;
}

std::string base_from(std::string_view variable, std::string_view fallback) {
  std::string base(fallback);
  // A variable that is set but empty counts as unset and leaves the fallback in place.
  if (auto value = platform::env_var(variable); value && !value->empty()) base = *value;
  while (base.ends_with('/')) base.pop_back();
  return base;
}

}  // namespace

Result<UpdateSource> resolve_update_source(const PortManifest& manifest, const std::optional<std::string>& repo,
                                           const std::optional<std::string>& branch) {
  // The option wins over the manifest. If it is malformed, the result is an error, not a return to
  // the manifest's repository.
  const std::optional<std::string>& given = repo ? repo : manifest.update.repo;
  if (!given) {
    return std::unexpected(
        "updating is not configured: installer/tovin2-installer.toml has no [update] repo (or pass --repo "
        "owner/name)");
  }
  UpdateSource source;
  auto normalised = normalise_repo(*given);
  if (!normalised) return std::unexpected("'" + *given + "' is not a GitHub repository (expected owner/name)");
  source.repo = std::move(*normalised);

  if (auto token = platform::env_var("GITHUB_TOKEN"); token && !trim_unicode(*token).empty()) {
    for (const char c : trim_unicode(*token)) {
      // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass
      // for control characters.
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
        return std::unexpected("GITHUB_TOKEN holds a line break or another control character");
      }
    }
    source.token = std::move(*token);
  }
  source.branch = branch ? *branch : manifest.update.branch;
  source.path = manifest.update.path;
  return source;
}

std::string update_api_base() { return base_from("BRASKOLIN_UPDATE_API", kGitHubApiBase); }

std::string update_raw_base() { return base_from("BRASKOLIN_UPDATE_RAW", kGitHubRawBase); }

// Works byte by byte, so a character of several bytes gives several escapes: "é" is C3 A9 in UTF-8
// and becomes "%C3%A9". The slash stays to separate folders, while "?", "#" and "%" are escaped
// because they have a meaning of their own in an address.
std::string url_encode_path(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    // The shift and mask below index kHex, so the byte must be unsigned; a negative char would
    // index before the table.
    const auto byte = static_cast<unsigned char>(c);
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '/' || c == '_' || c == '~';
    if (keep) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

}  // namespace installer
