#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "toml/manifest.h"
#include "util/error_context.h"

// Where an update comes from: the port's GitHub repository, its branch and
// folder, and the user's token; and the addresses the requests go to.
namespace installer {

// The public GitHub services; BRASKOLIN_UPDATE_API and
// BRASKOLIN_UPDATE_RAW replace the first two.
inline constexpr std::string_view kGitHubApiBase = "https://api.github.com";
inline constexpr std::string_view kGitHubRawBase = "https://raw.githubusercontent.com";
inline constexpr std::string_view kGitHubWebHost = "github.com";

struct UpdateSource {
  std::string repo;    // "owner/name"
  std::string branch;
  std::string path;    // the repository folder of the port's tree; empty: the root
  std::optional<std::string> token;  // GITHUB_TOKEN as read, when not blank
};

// The repo option or [update] repo (normalised to owner/name), the branch
// option or [update] branch, [update] path and GITHUB_TOKEN. A token that
// holds a line break or another control character is refused: it could not
// be sent as one header line.
Result<UpdateSource> resolve_update_source(const PortManifest& manifest, const std::optional<std::string>& repo,
                                           const std::optional<std::string>& branch);

// The REST API and raw-file base addresses, without trailing "/".
std::string update_api_base();
std::string update_raw_base();

// The path's UTF-8 bytes with everything but ASCII letters, digits and
// "-._~/" written as "%XX".
std::string url_encode_path(std::string_view path);

}  // namespace installer
