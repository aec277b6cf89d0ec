#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "update/update_source.h"
#include "util/child_process.h"
#include "util/error_context.h"

// Every request of the update is one run of curl: found in the system
// folder (see system_program), hidden, following redirects, failing on an
// HTTP error status, retried by curl itself.
namespace installer {

// A prepared curl run: the command, and the text for its standard input,
// where a token travels as a curl config ("-K -") so that it never appears
// on a command line. Without a token the input is empty and standard input
// is the null device.
struct CurlRequest {
  ProcessCommand command;
  std::string config;
};

// curl waits as long as a server's Retry-After asks before it retries (an
// hour, from a server that rate-limits); no retry starts later than this
// after the first try, so that a refused request fails instead of waiting.
// It holds the three retries of requests that each wait the whole connect
// timeout (4 x 20 seconds and 3 x 2 between them).
inline constexpr unsigned kRetryWindowSeconds = 90;

// `time_limit_seconds` bounds the whole request, retries included
// ("--max-time" and "--retry-max-time"); without it only connecting is
// bounded (20 seconds) and retries keep to kRetryWindowSeconds. The token goes only to an https address, or to a
// loopback one, and never follows a redirect to another host. Fails when
// curl cannot be found.
SysResult<CurlRequest> curl_command(const UpdateSource& source, std::string_view url, std::optional<std::string_view> accept,
                         std::optional<unsigned> time_limit_seconds = std::nullopt);

// One GET request; the body.
Result<std::string> curl_get(const UpdateSource& source, std::string_view url, std::string_view accept,
                             std::optional<unsigned> time_limit_seconds = std::nullopt);

// One GET request whose body curl writes to the file.
Result<> curl_download(const UpdateSource& source, std::string_view url, const std::filesystem::path& destination);

// "download failed: {url}: {curl's error output}{hint}".
std::string describe_curl_failure(std::string_view url, std::string_view error_output);

std::string curl_start_error(const SysError& error);

// Whether the URL is https, or http to a loopback address.
bool may_carry_token(std::string_view url);

// SystemRoot\System32\<name> when that is a file, else the tool as the
// platform finds it on PATH (never in the current folder).
SysResult<std::filesystem::path> system_program(std::string_view windows_name);

}  // namespace installer
