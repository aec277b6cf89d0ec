/*
 * Tests the curl wrapper by running curl against a local fake GitHub server. A test sets the
 * server's answer for a path, fetches it as text or into a file, and compares the result, the
 * error text or the requests the server recorded. Errors carry curl's own message with its exit
 * code, and for some HTTP statuses a hint for the user. Other tests cover redirects, retries, time
 * limits, the handling of the token and the search for the curl program.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "platform/platform.h"
#include "test_support.h"
#include "update/curl.h"
#include "update/fake_github.h"
#include "util/text.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace installer {
namespace {

using test::ScopedEnv;

class CurlTest : public test::UpdateTest {
 protected:
  // Carries no token at first, so requests go out without authorization unless a test sets one.
  UpdateSource source{"o/n", "main", "", std::nullopt};
};

TEST_F(CurlTest, GetReturnsTheBodyAndSendsItsHeaders) {
  github->route("/api/x", R"({"body": "hello\nworld\n"})");
  EXPECT_EQ(curl_get(source, github->base() + "/api/x", "application/vnd.github.sha").value(), "hello\nworld\n");
  const auto requests = github->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].headers.at("accept"), "application/vnd.github.sha");
  // GitHub's API rejects requests that have no user agent, so the header must be sent.
  EXPECT_EQ(requests[0].headers.at("user-agent"), "tovin2-installer");
  EXPECT_FALSE(requests[0].has("authorization"));
}

TEST_F(CurlTest, FailuresNameTheUrlAndTheStatus) {
  const std::string url = github->base() + "/api/missing";
  const std::string missing = curl_get(source, url, "a/b").error();
  // curl exits with 22 when it is told to treat an HTTP status of 400 or above as a failure.
  EXPECT_TRUE(missing.starts_with("download failed: " + url + ": curl: (22)")) << missing;
  EXPECT_TRUE(missing.ends_with("404 (repository, branch or file not found -- a private repository needs "
                                "GITHUB_TOKEN)"))
      << missing;

  github->route("/api/forbidden", R"({"status": 403, "body": "rate limit"})");
  const std::string forbidden = curl_get(source, github->base() + "/api/forbidden", "a/b").error();
  EXPECT_TRUE(forbidden.ends_with("(GitHub refused or rate-limited the request; try again later)")) << forbidden;

  // curl retries a 429 by itself; a time limit keeps this test from waiting for it.
  github->route("/api/limited", R"({"status": 429, "body": "slow down"})");
  const std::string limited = curl_get(source, github->base() + "/api/limited", "a/b", 1u).error();
  EXPECT_TRUE(limited.find("429") != std::string::npos) << limited;
  EXPECT_TRUE(limited.ends_with("(GitHub refused or rate-limited the request; try again later)")) << limited;

  // Cut short: the answer promises more bytes than it sends.
  github->route("/raw/cut", R"({"body": "0123456789", "truncate": 4})");
  // The folder "cut" does not exist yet; the download has to create it.
  const fs::path file = dir / "cut" / "file";
  const std::string cut = curl_download(source, github->base() + "/raw/cut", file).error();
  EXPECT_TRUE(cut.starts_with("download failed: " + github->base() + "/raw/cut: curl: (18)")) << cut;

  // The destination's folder cannot be made: a file stands in its way.
  write("blocker", "a file");
  const std::string blocked =
      curl_download(source, github->base() + "/raw/cut", dir / "blocker" / "x" / "file").error();
  // The route used here would give curl's error 18, so an error about creating the folder shows
  // that it is made before curl is started.
  EXPECT_TRUE(blocked.starts_with("creating " + path_text(dir / "blocker" / "x") + ": ")) << blocked;
}

TEST_F(CurlTest, AnswersAsOtherServersSendThem) {
  // Long enough for several chunks and pieces; a JSON text, as the tree is.
  const std::string body = R"({"sha": "abc", "tree": [{"path": "caf\u00e9 \/ x.txt", "size": 1.2e3}], "n": null})";
  github->route("/api/target", "{\"body\": " + test::json_quote(body) + "}");
  // The tail of a JSON object: each entry below opens the object with its own settings and this
  // closes it with the same body.
  const std::string with_body = ", \"body\": " + test::json_quote(body) + "}";
  const std::pair<const char*, std::string> answers[] = {
      {"chunked", R"({"chunked": 5)" + with_body},
      {"no length, closed", R"({"no_length": true)" + with_body},
      {"slow", R"({"drip": [16, 0.05])" + with_body},
      {"gzip when asked", R"({"gzip": true)" + with_body},
      {"301 relative", R"({"status": 301, "location": "target"})"},
      {"302 absolute path", R"({"status": 302, "location": "/api/target"})"},
      {"307 dot path", R"({"status": 307, "location": "./target"})"},
      {"308 other host", R"({"status": 308, "location": ")" + github->other_base() + R"(/api/target"})"},
      {"503, then the answer", R"([{"status": 503, "body": "{\"message\": \"Server Error\"}"}, {"status": 200)" +
                                   with_body + "]"},
  };
  for (const auto& [what, response] : answers) {
    // The same path gets a new answer in each pass. The relative locations "target" and "./target"
    // resolve against /api/form and so lead to /api/target. A list is answered in turn, so the 503
    // is followed by the body once curl retries.
    github->route("/api/form", response);
    const auto got = curl_get(source, github->base() + "/api/form", "application/vnd.github+json");
    ASSERT_TRUE(got.has_value()) << what << ": " << got.error();
    EXPECT_EQ(*got, body) << what;
  }
  // The server compresses only when asked. No request may ask for it, or compressed bytes could be
  // returned as the body.
  for (const test::Request& request : github->requests()) EXPECT_FALSE(request.has("accept-encoding")) << request.path;
}

TEST_F(CurlTest, ARateLimitThatAsksForAnHoursWaitFailsAtOnce) {
  github->route("/api/limited", R"({"status": 429, "body": "{\"message\": \"API rate limit exceeded\"}",
                                   "headers": {"Retry-After": "3600", "X-RateLimit-Remaining": "0"}})");
  const auto start = std::chrono::steady_clock::now();
  // No time limit is passed, so a quick return must come from giving up on the long wait and not
  // from being cut off.
  const auto answer = curl_get(source, github->base() + "/api/limited", "a/b");
  ASSERT_FALSE(answer.has_value());
  EXPECT_TRUE(answer.error().ends_with("429 (GitHub refused or rate-limited the request; try again later)"))
      << answer.error();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  // A single request proves that nothing was retried.
  EXPECT_EQ(github->requests().size(), 1u);
}

TEST_F(CurlTest, TheTokenGoesToTheFirstHostOnlyAndNeverOnTheCommandLine) {
  // The value ends in a line break, as a token read from a file often does. It must be trimmed,
  // because a line break would end the header early.
  ScopedEnv token("GITHUB_TOKEN", "s3cret-token\n");
  source.token = platform::env_var("GITHUB_TOKEN");
  const std::string commit = github->publish({{"a.txt", "A"}});
  const fs::path zip = dir / "dl" / "update.zip";
  ASSERT_TRUE(curl_download(source, github->base() + "/api/repos/o/n/zipball/" + commit, zip).has_value());
  // A zip begins with "PK", so the file holds the redirect's target and not the redirect answer.
  EXPECT_TRUE(test::slurp(zip).starts_with("PK"));

  const auto requests = github->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].headers.at("host"), "127.0.0.1:" + github->base().substr(github->base().rfind(':') + 1));
  EXPECT_EQ(requests[0].headers.at("authorization"), "Bearer s3cret-token");
  EXPECT_TRUE(requests[1].headers.at("host").starts_with("localhost:"));
  EXPECT_FALSE(requests[1].has("authorization"));

  // Other processes can read a command line, so the token has to reach curl another way.
  const CurlRequest request = curl_command(source, github->base() + "/api/x", std::nullopt).value();
  EXPECT_EQ(command_line_text(request.command).find("s3cret"), std::string::npos);
}

TEST_F(CurlTest, ATimeLimitEndsAHungRequest) {
  github->route("/api/hang", R"({"hang": 30, "body": "late"})");
  const auto start = std::chrono::steady_clock::now();
  const auto answer = curl_get(source, github->base() + "/api/hang", "a/b", 1u);
  ASSERT_FALSE(answer.has_value());
  EXPECT_TRUE(answer.error().find("curl: (28)") != std::string::npos) << answer.error();
  // The server holds the answer back for 30 seconds, so finishing within 20 shows that the limit
  // of one second took effect.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

#ifndef _WIN32
TEST_F(CurlTest, CurlIsNeverTakenFromTheCurrentFolder) {
  for (const char* name : {"cwd/curl", "cwd/curl.exe"}) {
    // The fake would run and succeed, so picking it up would turn the expected error into a value.
    const fs::path fake = write(name, "#!/bin/sh\necho fake\n");
    ::chmod(fake.c_str(), 0755);
  }
  const fs::path old_cwd = fs::current_path();
  fs::current_path(dir / "cwd");
  {
    // On POSIX an empty PATH entry means the current folder, just as "." does. Both must be passed
    // over, and so must the relative "cwd".
    ScopedEnv path("PATH", ":.:cwd");
    ScopedEnv system_root("SystemRoot", std::nullopt);
    const auto answer = curl_get(source, github->base() + "/api/x", "a/b");
    ASSERT_FALSE(answer.has_value());
    EXPECT_TRUE(answer.error().starts_with("could not run curl (it is part of Windows 10 and 11): ")) << answer.error();
    EXPECT_TRUE(answer.error().ends_with("(os error 2)")) << answer.error();
  }
  // PATH is restored at the end of the block above, which the two lookups below rely on. The
  // working folder is put back for the tests that follow.
  fs::current_path(old_cwd);
  EXPECT_EQ(platform::program_on_path("curl.exe"), fs::path("/usr/bin/curl"));
  // The Windows name tar.exe leads to bsdtar here, because GNU tar cannot unpack a zip.
  EXPECT_TRUE(path_text(*platform::program_on_path("tar.exe")).ends_with("/bsdtar"));
}
#endif

}  // namespace
}  // namespace installer
