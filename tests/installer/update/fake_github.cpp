/*
 * Runs a Python HTTP server as a separate process and talks to it only through files in one
 * folder: routes.json carries the answers out, port and requests.jsonl come back, and a stop file
 * ends it. The route map in memory is the master copy, and each change writes the whole map to
 * disk again. Publishing turns a set of files into one made-up commit by adding a group of routes
 * that agree on ids, sizes and paths. The update fixture starts the server first, because the base
 * addresses it puts into the environment need the port, and takes things down in the reverse
 * order.
 */
#include "update/fake_github.h"

#include <chrono>
#include <fstream>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

#include "hash/hash.h"
#include "platform/platform.h"
#include "toml/json.h"
#include "update/blob_id.h"
#include "update/update_source.h"
#include "util/files.h"
#include "util/text.h"

namespace installer::test {

namespace {

#ifdef _WIN32
// Wine's own export that names the host path of a Windows path.
std::string host_path(const fs::path& path) {
  using Convert = char*(CDECL*)(LPCWSTR);
  const auto convert = reinterpret_cast<Convert>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  // Without the export, as on real Windows, the path is passed on unchanged.
  if (convert == nullptr) return path_text(path);
  char* converted = convert(fs::absolute(path).c_str());
  if (converted == nullptr) return path_text(path);
  std::string out(converted);
  // The string was allocated on the process heap, so it goes back there, and only after the copy
  // into out.
  HeapFree(GetProcessHeap(), 0, converted);
  return out;
}

// curl.exe and tar.exe in the prefix's system folder, once per run.
void install_host_tools() {
  // The initializer of a static local runs once per process, so a second server in the same run
  // copies nothing.
  static const bool installed = [] {
    const fs::path system = text_path(*platform::env_var("SystemRoot")) / "System32";
    for (const char* tool : {"curl", "tar"}) {
      std::error_code ec;
      // Without overwrite_existing, a copy left by an earlier run would be reported as an error.
      fs::copy_file(sibling_program(tool), system / (std::string(tool) + ".exe"), fs::copy_options::overwrite_existing,
                    ec);
      EXPECT_FALSE(ec) << tool << ": " << ec.message();
    }
    return true;
  }();
  (void)installed;
}
#endif

std::string script_path() { return std::string(INSTALLER_TEST_SOURCE_DIR) + "/update/server.py"; }

}  // namespace

void set_env(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  const std::u16string key = utf8_to_utf16(name);
  const std::u16string text = utf8_to_utf16(value.value_or(""));
  // A null pointer removes the variable, while a value that is present but empty still sets it.
  // The cast works because wchar_t is 16 bits wide on Windows.
  SetEnvironmentVariableW(reinterpret_cast<const wchar_t*>(key.c_str()),
                          value ? reinterpret_cast<const wchar_t*>(text.c_str()) : nullptr);
#else
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
#endif
}

// Members are initialized in declaration order, so name_ already holds the name when old_ looks it
// up; the parameter has been moved from by then. The old value has to be read before the body
// replaces it.
ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value)
    : name_(std::move(name)), old_(platform::env_var(name_)) {
  set_env(name_, value);
}

// A variable that was unset before has no old value and is removed again. Scopes on the same name
// must end in reverse order, or the wrong value stays behind.
ScopedEnv::~ScopedEnv() { set_env(name_, old_); }

std::string json_quote(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a control
    // character; as unsigned it is copied through as it is.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Ids come back in the order of the contents. Equal contents are hashed separately, so duplicates
// keep their places.
std::vector<std::string> blob_ids(const std::vector<std::string>& contents) {
  std::vector<std::string> ids;
  if (!host_tools_available()) {
    for (const std::string& content : contents) ids.push_back(git_blob_id(content));
    return ids;
  }
  // One git run for all: the contents as files, their paths on its input.
  // Named after the running test: ctest runs tests in processes of their own.
  static int calls = 0;
  // This is null when no test is running, in which case the folder name simply lacks the test's
  // name.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const fs::path folder = fs::path(::testing::TempDir()) /
                          ("installer_blob_ids_" + (info ? std::string(info->test_suite_name()) + "_" + info->name() : "") +
                           "_" + std::to_string(++calls));
  fs::create_directories(folder);
  std::string paths;
  for (size_t i = 0; i < contents.size(); ++i) {
    const fs::path file = folder / std::to_string(i);
    EXPECT_TRUE(write_file_atomic(file, contents[i]).has_value());
    paths += path_text(file) + "\n";
  }
  ProcessCommand git;
  git.program = "git";
  // With --no-filters git hashes the bytes as they are, so line end settings on the machine cannot
  // change an id.
  git.args = {"hash-object", "--no-filters", "--stdin-paths"};
  const Captured out = capture(git, paths);
  EXPECT_EQ(out.code, 0u) << out.err;
  for (size_t start = 0; start < out.out.size();) {
    const size_t end = out.out.find('\n', start);
    ids.push_back(out.out.substr(start, end - start));
    start = end + 1;
  }
  fs::remove_all(folder);
  return ids;
}

FakeGitHub::FakeGitHub(fs::path folder) : folder_(std::move(folder)) {
  fs::create_directories(folder_);
  // An empty route table is on disk before the process starts, and later calls only replace it.
  save_routes();
  const fs::path port_file = folder_ / "port";
#ifdef _WIN32
  install_host_tools();
  // Wine starts a host program detached; it ends when the stop file appears.
  std::u16string line = utf8_to_utf16("/usr/bin/python3 \"" + script_path() + "\" \"" + host_path(folder_) + "\"");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
  // constant.
  const bool started = CreateProcessW(nullptr, reinterpret_cast<wchar_t*>(line.data()), nullptr, nullptr, FALSE, 0,
                                      nullptr, nullptr, &startup, &info);
  EXPECT_TRUE(started) << GetLastError();
  if (started) {
    // Closing the handles does not end the process; nothing here waits for it on Windows.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
#else
  const std::string python = "/usr/bin/python3";
  const std::string script = script_path();
  const std::string where = folder_.string();
  char* argv[] = {const_cast<char*>(python.c_str()), const_cast<char*>(script.c_str()),
                  const_cast<char*>(where.c_str()), nullptr};
  pid_t pid = 0;
  EXPECT_EQ(::posix_spawn(&pid, python.c_str(), nullptr, nullptr, argv, environ), 0);
  pid_ = pid;
#endif
  // Port 0 means not known yet. With 1000 rounds of 10 ms the wait lasts about ten seconds at
  // most, and it ends as soon as a port has been read.
  for (int i = 0; i < 1000 && port_ == 0; ++i) {
    if (fs::exists(port_file)) port_ = static_cast<uint16_t>(std::stoi(slurp(port_file)));
    if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_NE(port_, 0) << "the test server did not start";
}

FakeGitHub::~FakeGitHub() {
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // wait below begins.
  std::ofstream(folder_ / "stop") << "stop";
#ifndef _WIN32
  if (pid_ > 0) {
    int status = 0;
    // The server gets about two seconds to leave by itself. WNOHANG makes each check return at
    // once, and a successful one also reaps the child; otherwise it is killed and then reaped.
    for (int i = 0; i < 200; ++i) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
#endif
}

void FakeGitHub::save_routes() const {
  std::string text = "{";
  for (const auto& [path, response] : routes_) {
    // The path is quoted here but the response goes in as it is, so it must be valid JSON itself.
    // A text longer than the opening brace means an entry came before, hence the comma.
    text += (text.size() > 1 ? ",\n" : "\n") + json_quote(path) + ": " + response;
  }
  text += "\n}\n";
  EXPECT_TRUE(write_file_atomic(folder_ / "routes.json", text).has_value());
}

// A second call for the same path replaces the first, so a test can change an answer between two
// requests.
void FakeGitHub::route(const std::string& path, const std::string& response) {
  routes_[path] = response;
  save_routes();
}

std::string FakeGitHub::tree_path(const std::string& commit) const {
  return "/api/repos/o/n/git/trees/" + commit + "?recursive=1";
}

std::string FakeGitHub::raw_path(const std::string& commit, const std::string& repo_path) const {
  return "/raw/o/n/" + commit + "/" + url_encode_path(repo_path);
}

std::string FakeGitHub::publish(const RepoFiles& files, std::string_view branch) {
  std::vector<std::string> contents;
  // The map's order is the same in each loop over files, which is what lets ids[i++] below pick
  // the id of the right file.
  for (const auto& [path, content] : files) contents.push_back(content);
  const std::vector<std::string> ids = blob_ids(contents);

  // The counter is part of the hashed text, so publishing the same files twice still gives two
  // different commits.
  std::string description = std::to_string(++publications_);
  for (const auto& [path, content] : files) description += "\n" + path + "\n" + content;
  const std::string commit = to_hex(sha1_digest(description));
  const std::string files_dir = "files/" + commit;

  std::string elements;
  for (const std::string& extra : extra_elements) elements += (elements.empty() ? "" : ",") + extra;
  size_t i = 0;
  for (const auto& [path, content] : files) {
    const fs::path file = folder_ / "files" / commit / text_path(path);
    fs::create_directories(file.parent_path());
    // Binary mode keeps Windows from writing \n as \r\n, which would make the served bytes
    // disagree with the id and size in the tree.
    std::ofstream(file, std::ios::binary) << content;
    elements += std::string(elements.empty() ? "" : ",") + "{\"path\":" + json_quote(path) +
                ",\"mode\":\"100644\",\"type\":\"blob\",\"sha\":\"" + ids[i++] +
                "\",\"size\":" + std::to_string(content.size()) + "}";
    route(raw_path(commit, path), "{\"body_file\":" + json_quote(files_dir + "/" + path) + "}");
  }
  extra_elements.clear();
  route("/api/repos/o/n/commits/" + url_encode_path(branch), "{\"body\":\"" + commit + "\"}");
  // The tree is JSON carried as text inside another JSON object, so the paths in it end up quoted
  // twice.
  route(tree_path(commit),
        "{\"body\":" + json_quote("{\"sha\":\"" + commit + "\",\"tree\":[" + elements + "],\"truncated\":false}") +
            "}");
  route("/api/repos/o/n/zipball/" + commit,
        "{\"location\":" + json_quote(other_base() + "/codeload/o/n/zip/" + commit) + "}");
  route("/codeload/o/n/zip/" + commit, "{\"zip\":{\"dir\":" + json_quote(files_dir) + ",\"prefix\":\"o-n-" +
                                           commit.substr(0, 7) + "/\"}}");
  return commit;
}

std::vector<Request> FakeGitHub::requests() const {
  std::vector<Request> out;
  const std::string log = slurp(folder_ / "requests.jsonl");
  for (size_t start = 0; start < log.size();) {
    const size_t end = log.find('\n', start);
    const auto record = parse_json(log.substr(start, end - start));
    start = end + 1;
    // Lines that do not parse as JSON are left out of the result.
    if (!record) continue;
    Request request;
    request.path = *json_object_get(*record, "path")->string();
    for (const JsonMember& header : *json_object_get(*record, "headers")->object()) {
      request.headers[ascii_lower(header.key)] = *header.value.string();
    }
    out.push_back(std::move(request));
  }
  return out;
}

const std::string_view kUpdateManifest = R"([game]
title = "Tovin II"
link_name = "game"

[layout]
port = "port"
toolkit = "toolkit"

[python]

[generated]
include = ["port/gen/**"]
exclude = ["port/gen/keep.txt"]

[build]
exe = "port/build/tovin2.exe"

[launch]
name = "Tovin II"

[update]
repo = "o/n"
obsolete = ["old/gone.txt", "port"]
)";

// An entry the caller already had under this path is overwritten.
RepoFiles with_manifest(RepoFiles files) {
  files["installer/tovin2-installer.toml"] = std::string(kUpdateManifest);
  return files;
}

void UpdateTest::SetUp() {
  TempDirTest::SetUp();
  root = dir / "checkout";
  fs::create_directories(root);
  github = std::make_unique<FakeGitHub>(dir / "server");
  env.push_back(std::make_unique<ScopedEnv>("BRASKOLIN_UPDATE_API", github->base() + "/api"));
  env.push_back(std::make_unique<ScopedEnv>("BRASKOLIN_UPDATE_RAW", github->base() + "/raw"));
  // A token in the environment of whoever runs the tests must not affect the requests.
  env.push_back(std::make_unique<ScopedEnv>("GITHUB_TOKEN", std::nullopt));
}

void UpdateTest::TearDown() {
  // The addresses are restored while the server still runs, and the server goes before the base
  // class cleans up, because its destructor writes into dir.
  env.clear();
  github.reset();
  TempDirTest::TearDown();
}

void FakeGitHub::clear_requests() const { std::ofstream(folder_ / "requests.jsonl", std::ios::trunc); }

}  // namespace installer::test
