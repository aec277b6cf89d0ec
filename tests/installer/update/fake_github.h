#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"

// The update tests' stand-in for GitHub: server.py on 127.0.0.1 over a
// folder, reached through BRASKOLIN_UPDATE_API and BRASKOLIN_UPDATE_RAW.
namespace installer::test {

// Sets an environment variable (or removes it) for the scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};
void set_env(const std::string& name, const std::optional<std::string>& value);

struct Request {
  std::string path;
  std::map<std::string, std::string> headers;  // names in lower case
  bool has(std::string_view header) const { return headers.contains(std::string(header)); }
};

// The git blob id of a content (git hash-object natively; under wine,
// where git cannot run, the installer's own).
std::vector<std::string> blob_ids(const std::vector<std::string>& contents);

// A published commit: its files (repository path -> content).
using RepoFiles = std::map<std::string, std::string>;

class FakeGitHub {
 public:
  // Starts the server over `folder`, for the repository o/n.
  explicit FakeGitHub(fs::path folder);
  ~FakeGitHub();
  FakeGitHub(const FakeGitHub&) = delete;
  FakeGitHub& operator=(const FakeGitHub&) = delete;

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The address of the zip files: another name for the loopback.
  std::string other_base() const { return "http://localhost:" + std::to_string(port_); }

  // Publishes the files as the head of branch main: the commit answer, the
  // recursive tree, each raw file, and the zipball as a redirect to the
  // other base, which serves a zip with one top folder. Returns the commit.
  std::string publish(const RepoFiles& files, std::string_view branch = "main");

  // Sets the response (server.py's JSON) of a request path, or a list of
  // responses given one per request.
  void route(const std::string& path, const std::string& response);
  std::string tree_path(const std::string& commit) const;
  std::string raw_path(const std::string& commit, const std::string& repo_path) const;

  std::vector<Request> requests() const;
  void clear_requests() const;

  // Extra tree elements (JSON objects) that the next publish lists first.
  std::vector<std::string> extra_elements;

 private:
  void save_routes() const;

  fs::path folder_;
  uint16_t port_ = 0;
  std::map<std::string, std::string> routes_;
  int publications_ = 0;
#ifndef _WIN32
  int pid_ = -1;
#endif
};

// A text as a JSON string literal.
std::string json_quote(std::string_view text);

// A port manifest for the update tests: title "Tovin II", the game folder
// link "game", generated sources under port/gen (but port/gen/keep.txt),
// [update] repo o/n with two obsolete paths.
extern const std::string_view kUpdateManifest;

// The files with that manifest added as installer/tovin2-installer.toml.
RepoFiles with_manifest(RepoFiles files);

// A checkout below dir/checkout, the stand-in for GitHub over dir/server,
// the base addresses pointing at it and no GITHUB_TOKEN.
class UpdateTest : public TempDirTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a file below the checkout.
  fs::path put(std::string_view rel, std::string_view bytes) const { return write("checkout/" + std::string(rel), bytes); }
  std::string read(std::string_view rel) const { return slurp(root / text_path(rel)); }

  fs::path root;
  std::unique_ptr<FakeGitHub> github;
  std::vector<std::unique_ptr<ScopedEnv>> env;
};

}  // namespace installer::test
