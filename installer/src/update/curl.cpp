/*
 * Builds and runs curl command lines and turns their results into a body, a file or an error text.
 * Both curl_get and curl_download take a prepared request from curl_command, choose where standard
 * output goes, and pass it to run_curl, which feeds the config to standard input and collects what
 * is piped back. A failure to start and a non-zero exit code become different messages. The token
 * is added in curl_command alone, after may_carry_token has accepted the address.
 */
#include "update/curl.h"

#include "platform/platform.h"
#include "util/files.h"
#include "util/text.h"

namespace installer {

namespace {

constexpr std::string_view kCurl = "curl.exe";

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && ascii_iequals(text.substr(0, prefix.size()), prefix);
}

bool is_ipv4_loopback(std::string_view host) {
  if (!host.starts_with("127.")) return false;
  int parts = 2;
  bool digit = false;
  for (const char c : host.substr(4)) {
    if (c == '.') {
      // A dot needs a digit before it, which refuses an empty part as in 127..0.1; the last part
      // is checked by the return.
      if (!digit) return false;
      ++parts;
      digit = false;
    } else if (c >= '0' && c <= '9') {
      digit = true;
    } else {
      return false;
    }
  }
  return digit && parts == 4;
}

// A curl config line: the value inside double quotes, with the two
// characters that the config syntax escapes. The token holds no control
// characters (resolve_update_source refuses them).
std::string config_line(std::string_view option, std::string_view value) {
  std::string out(option);
  out += " = \"";
  for (const char c : value) {
    // A bare quote would end the value early, and a bare backslash would start an escape.
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += "\"\n";
  return out;
}

struct Outcome {
  std::string output;
  std::string error;
};

Result<Outcome> run_curl(const CurlRequest& request, std::string_view url) {
  Outcome outcome;
  platform::StreamSinks sinks;
  sinks.input = request.config;
  // Both sinks write into outcome by reference, so it must outlive the run.
  sinks.on_stdout = [&outcome](std::string_view bytes) { outcome.output += bytes; };
  sinks.on_stderr = [&outcome](std::string_view bytes) { outcome.error += bytes; };
  const auto code = platform::run_process(request.command, sinks);
  if (!code) return std::unexpected(curl_start_error(code.error()));
  if (*code != 0) return std::unexpected(describe_curl_failure(url, outcome.error));
  return outcome;
}

}  // namespace

bool may_carry_token(std::string_view url) {
  if (starts_with_ignoring_case(url, "https://")) return true;
  if (!starts_with_ignoring_case(url, "http://")) return false;
  std::string_view authority = url.substr(7);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // Credentials in the address ("user@host") name the host after them.
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  // An IPv6 literal holds colons itself, so it is cut after its bracket: [::1]:8080 gives [::1].
  // Without a closing bracket, npos + 1 wraps to 0 and the empty host matches nothing.
  if (host.starts_with('[')) {
    host = host.substr(0, host.find(']') + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  return ascii_iequals(host, "localhost") || host == "[::1]" || is_ipv4_loopback(host);
}

SysResult<std::filesystem::path> system_program(std::string_view windows_name) {
  if (auto windows = platform::env_var("SystemRoot")) {
    const std::filesystem::path candidate = join_rel(text_path(*windows), "System32/" + std::string(windows_name));
    if (platform::file_type(candidate) == platform::FileType::regular) return candidate;
  }
  return platform::program_on_path(windows_name);
}

SysResult<CurlRequest> curl_command(const UpdateSource& source, std::string_view url,
                                    std::optional<std::string_view> accept, std::optional<unsigned> time_limit_seconds) {
  auto program = system_program(kCurl);
  if (!program) return std::unexpected(std::move(program.error()));
  CurlRequest request;
  ProcessCommand& command = request.command;
  command.program = std::move(*program);
  // With -f an HTTP error status makes curl exit non-zero, and -S keeps its error text although -s
  // silences the progress meter; run_curl and describe_curl_failure depend on both.
  command.args = {"-fsSL", "--retry", "3", "--retry-delay", "2", "--connect-timeout", "20", "-A", "tovin2-installer"};
  if (time_limit_seconds) {
    const std::string limit = std::to_string(*time_limit_seconds);
    command.args.insert(command.args.end(), {"--max-time", limit, "--retry-max-time", limit});
  } else {
    command.args.insert(command.args.end(), {"--retry-max-time", std::to_string(kRetryWindowSeconds)});
  }
  if (accept) command.args.insert(command.args.end(), {"-H", "Accept: " + std::string(*accept)});
  // An address that may not carry the token is still requested, without it.
  if (source.token && may_carry_token(url)) {
    request.config = config_line("header", "Authorization: Bearer " + std::string(trim_unicode(*source.token)));
    command.args.insert(command.args.end(), {"-K", "-"});
  }
  command.args.emplace_back(std::string(url));
  // Only the token branch fills the config, so a pipe is opened exactly when curl was told to read
  // one.
  command.stdin_mode = request.config.empty() ? StdioMode::null_device : StdioMode::pipe;
  command.creation_flags = kCreateNoWindow;
  return request;
}

Result<std::string> curl_get(const UpdateSource& source, std::string_view url, std::string_view accept,
                             std::optional<unsigned> time_limit_seconds) {
  auto prepared = curl_command(source, url, accept, time_limit_seconds);
  if (!prepared) return std::unexpected(curl_start_error(prepared.error()));
  CurlRequest& request = *prepared;
  request.command.stdout_mode = StdioMode::pipe;
  request.command.stderr_mode = StdioMode::pipe;
  auto outcome = run_curl(request, url);
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return std::move(outcome->output);
}

Result<> curl_download(const UpdateSource& source, std::string_view url, const std::filesystem::path& destination) {
  const std::filesystem::path parent = destination.parent_path();
  // A bare file name has no parent, and then there is no folder to create.
  if (!parent.empty()) {
    if (auto made = creating_dir_error.wrap(create_dir_all(parent), parent); !made) return made;
  }
  auto prepared = curl_command(source, url, std::nullopt);
  if (!prepared) return std::unexpected(curl_start_error(prepared.error()));
  CurlRequest& request = *prepared;
  request.command.args.insert(request.command.args.end(), {"-o", path_text(destination)});
  request.command.stdout_mode = StdioMode::null_device;
  request.command.stderr_mode = StdioMode::pipe;
  auto outcome = run_curl(request, url);
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return {};
}

std::string describe_curl_failure(std::string_view url, std::string_view error_output) {
  const std::string lossy = utf8_lossy(error_output);
  std::string text(trim_unicode(lossy));
  std::string_view hint;
  // The status is looked for in curl's own message, such as "returned error: 404"; when several of
  // these numbers occur, 404 wins.
  if (text.find("404") != std::string::npos) {
    hint = " (repository, branch or file not found -- a private repository needs GITHUB_TOKEN)";
  } else if (text.find("403") != std::string::npos || text.find("429") != std::string::npos) {
    hint = " (GitHub refused or rate-limited the request; try again later)";
  }
  if (text.empty()) text = "no response";
  return "download failed: " + std::string(url) + ": " + text + std::string(hint);
}

std::string curl_start_error(const SysError& error) {
  return "could not run curl (it is part of Windows 10 and 11): " + error.text;
}

}  // namespace installer
