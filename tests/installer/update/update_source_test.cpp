/*
 * Checks how an update finds its source and talks to it through curl, without starting curl or
 * using the network. resolve_update_source settles repository, branch, path and token from the
 * options, the manifest and the environment; curl_command turns such a source and a URL into
 * arguments plus a config text for standard input. The remaining cases cover the base addresses,
 * path encoding, which URLs may carry the token and the wording of failures. Environment variables
 * are set through ScopedEnv, so that values from the machine running the tests do not leak in.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "test_support.h"
#include "util/text.h"
#include "toml/manifest.h"
#include "update/curl.h"
#include "update/fake_github.h"
#include "update/update_source.h"

namespace installer {
namespace {

using test::ScopedEnv;

// Without a repo the manifest stands for a port that has no updating configured.
PortManifest manifest_with_repo(std::optional<std::string> repo, std::string path = "") {
  PortManifest manifest;
  manifest.update.repo = std::move(repo);
  manifest.update.branch = "main";
  manifest.update.path = std::move(path);
  return manifest;
}

std::vector<std::string> args_of(const ProcessCommand& command) {
  std::vector<std::string> out;
  for (const ProcessArg& arg : command.args) out.push_back(arg.text);
  return out;
}

bool contains(const std::vector<std::string>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(ResolveUpdateSource, RepositoryForms) {
  ScopedEnv no_token("GITHUB_TOKEN", std::nullopt);
  // Blanks around the name, a trailing slash and even a repeated .git are stripped, so each form
  // ends up as the same owner/name.
  for (const char* given : {"owner/name", "  owner/name/ ", "owner/name.git", "owner/name.git.git",
                            "https://github.com/owner/name", "https://github.com/owner/name/",
                            "https://github.com/owner/name.git", "http://github.com/owner/name",
                            "github.com/owner/name", "git@github.com:owner/name.git"}) {
    const auto source = resolve_update_source(manifest_with_repo(given), std::nullopt, std::nullopt);
    ASSERT_TRUE(source.has_value()) << given << ": " << source.error();
    EXPECT_EQ(source->repo, "owner/name") << given;
  }
  // Exactly two parts are required, and neither may be "." or "..", not even behind a full
  // address. The message quotes the text as given, with its blanks.
  for (const char* given : {"owner", "owner/name/extra", "owner//name", "/name", "own er/name", " own?/x ",
                            "owner/..", "../name", "./x", "https://github.com/o/../"}) {
    EXPECT_EQ(resolve_update_source(manifest_with_repo(given), std::nullopt, std::nullopt).error(),
              "'" + std::string(given) + "' is not a GitHub repository (expected owner/name)");
  }
}

TEST(ResolveUpdateSource, OptionsManifestAndToken) {
  ScopedEnv no_token("GITHUB_TOKEN", std::nullopt);
  EXPECT_EQ(resolve_update_source(manifest_with_repo(std::nullopt), std::nullopt, std::nullopt).error(),
            "updating is not configured: installer/tovin2-installer.toml has no [update] repo (or pass --repo "
            "owner/name)");
  // The options win over the manifest for repository and branch, while the path has no option here
  // and stays the manifest's. The branch keeps its leading blank; it is not trimmed as the
  // repository is.
  const auto chosen = resolve_update_source(manifest_with_repo("a/b", "port"), std::string("c/d"), std::string(" dev"));
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->repo, "c/d");
  EXPECT_EQ(chosen->branch, " dev");
  EXPECT_EQ(chosen->path, "port");
  EXPECT_FALSE(chosen->token);
  {
    ScopedEnv blank("GITHUB_TOKEN", "   ");
    // A token of nothing but blanks counts as no token.
    EXPECT_FALSE(resolve_update_source(manifest_with_repo("a/b"), std::nullopt, std::nullopt)->token);
  }
  {
    ScopedEnv token("GITHUB_TOKEN", "secret\n");
    // The line break at the end is accepted and kept here; curl_command trims it when it writes
    // the header.
    EXPECT_EQ(resolve_update_source(manifest_with_repo("a/b"), std::nullopt, std::nullopt)->token, "secret\n");
  }
  {
    // A line break inside would forge a second config line for curl.
    ScopedEnv forged("GITHUB_TOKEN", "secret\nurl = \"http://elsewhere/\"");
    const auto refused = resolve_update_source(manifest_with_repo("a/b"), std::nullopt, std::nullopt);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "GITHUB_TOKEN holds a line break or another control character");
  }
}

TEST(UpdateBases, EnvironmentReplacesThePublicAddresses) {
  {
    ScopedEnv api("BRASKOLIN_UPDATE_API", std::nullopt);
    // An empty variable counts like an unset one, so the public address is used.
    ScopedEnv raw("BRASKOLIN_UPDATE_RAW", "");
    EXPECT_EQ(update_api_base(), kGitHubApiBase);
    EXPECT_EQ(update_raw_base(), kGitHubRawBase);
  }
  ScopedEnv api("BRASKOLIN_UPDATE_API", "http://127.0.0.1:9/api//");
  // This value is not empty, so it replaces the public address; stripping its trailing slashes
  // then leaves an empty base.
  ScopedEnv raw("BRASKOLIN_UPDATE_RAW", "///");
  EXPECT_EQ(update_api_base(), "http://127.0.0.1:9/api");
  EXPECT_EQ(update_raw_base(), "");
}

TEST(UrlEncodePath, KeepsSafeBytesAndFolders) {
  EXPECT_EQ(url_encode_path("native/data/a_b-c.d~e"), "native/data/a_b-c.d~e");
  // A blank becomes %20 and not "+", since "+" means a blank in form data, not in a path.
  EXPECT_EQ(url_encode_path("a b+c"), "a%20b%2Bc");
  // Each byte of the UTF-8 letter is encoded by itself, and a percent sign is encoded too, so the
  // function expects a path that is not encoded yet.
  EXPECT_EQ(url_encode_path("caf\xC3\xA9?#%"), "caf%C3%A9%3F%23%25");
}

class CurlCommandTest : public test::TempDirTest {};

TEST_F(CurlCommandTest, ArgumentsAndTheTokenOnStandardInput) {
  // The system folder's curl comes first.
  write("windows/System32/curl.exe", "");
  ScopedEnv windows("SystemRoot", path_text(dir / "windows"));
  UpdateSource source{"o/n", "main", "", std::nullopt};
  const CurlRequest plain = curl_command(source, "https://api.example/x", "application/vnd.github.sha").value();
  EXPECT_EQ(plain.command.program, dir / "windows" / "System32" / "curl.exe");
  // Without a time limit there is no --max-time, and retries may go on for 90 seconds.
  EXPECT_EQ(args_of(plain.command),
            (std::vector<std::string>{"-fsSL", "--retry", "3", "--retry-delay", "2", "--connect-timeout", "20", "-A",
                                      "tovin2-installer", "--retry-max-time", "90", "-H",
                                      "Accept: application/vnd.github.sha",
                                      "https://api.example/x"}));
  EXPECT_EQ(plain.config, "");
  // With no config to send, curl gets the null device instead of a pipe.
  EXPECT_EQ(plain.command.stdin_mode, StdioMode::null_device);
  EXPECT_EQ(plain.command.creation_flags, kCreateNoWindow);

  // Blanks at both ends, a quote and a backslash, which a quoted curl config value needs trimmed
  // or escaped.
  source.token = " to\"k\\en\n";
  const CurlRequest with_token = curl_command(source, "https://api.example/x", std::nullopt, 7u).value();
  const std::vector<std::string> args = args_of(with_token.command);
  // The limit of 7 seconds bounds a single transfer and the retries alike. "-K -" makes curl read
  // its config from standard input, which is how the token gets there.
  EXPECT_EQ(args, (std::vector<std::string>{"-fsSL", "--retry", "3", "--retry-delay", "2", "--connect-timeout", "20",
                                            "-A", "tovin2-installer", "--max-time", "7", "--retry-max-time", "7",
                                            "-K", "-", "https://api.example/x"}));
  EXPECT_EQ(with_token.config, "header = \"Authorization: Bearer to\\\"k\\\\en\"\n");
  EXPECT_EQ(with_token.command.stdin_mode, StdioMode::pipe);
  // Arguments can be seen by other processes on the machine, so no part of the token may show up
  // in them.
  for (const std::string& arg : args) EXPECT_EQ(arg.find("to\"k"), std::string::npos) << arg;
  // That option would let curl send the credentials on to whatever host a redirect names.
  EXPECT_FALSE(contains(args, "--location-trusted"));

  // Plain http to another machine would carry the token in the clear.
  EXPECT_EQ(curl_command(source, "http://mirror.example/x", std::nullopt)->config, "");
}

TEST(MayCarryToken, OnlyHttpsOrLoopback) {
  const std::pair<const char*, bool> cases[] = {
      {"https://api.github.com/repos", true},  {"HTTPS://x/y", true},
      {"http://127.0.0.1:8080/api", true},      {"http://127.1.2.3/x", true},
      {"http://localhost/x", true},             {"http://LOCALHOST:1/x", true},
      {"http://[::1]:80/x", true},              {"http://example.com/x", false},
      {"http://127.0.0.1.evil.example/x", false}, {"http://localhost.evil.example/x", false},
      {"http://user@127.0.0.1/x", true},        {"http://127.0.0.1@evil.example/x", false},
      {"ftp://127.0.0.1/x", false},             {"file:///etc/passwd", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(may_carry_token(url), allowed) << url;
}

TEST(DescribeCurlFailure, HintsByStatus) {
  const std::string not_found = " (repository, branch or file not found -- a private repository needs GITHUB_TOKEN)";
  const std::string refused = " (GitHub refused or rate-limited the request; try again later)";
  // A 404 takes precedence when both codes appear, and 403 and 429 share one hint. Blank output
  // becomes "no response", and a byte that is not UTF-8 becomes the replacement character U+FFFD.
  const std::pair<std::string, std::string> cases[] = {
      {"  curl: (22) The requested URL returned error: 404\n",
       "curl: (22) The requested URL returned error: 404" + not_found},
      {"error: 403 then 404", "error: 403 then 404" + not_found},
      {"curl: (22) ... 429", "curl: (22) ... 429" + refused},
      {"curl: (22) ... 403", "curl: (22) ... 403" + refused},
      {"curl: (7) Failed to connect", "curl: (7) Failed to connect"},
      {" \n ", "no response"},
      {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
  };
  for (const auto& [output, text] : cases) {
    EXPECT_EQ(describe_curl_failure("https://x/y", output), "download failed: https://x/y: " + text) << output;
  }
  // This is the case where curl did not start at all, so there is no URL or curl output to quote.
  EXPECT_EQ(curl_start_error(SysError{"gone (os error 2)"}),
            "could not run curl (it is part of Windows 10 and 11): gone (os error 2)");
}

}  // namespace
}  // namespace installer
