/*
 * Turns manifest text into a PortManifest, and stops at the first problem with a message that
 * names the table and key. load_manifest reads the file and hands its text to build_manifest,
 * which parses it into a TomlTable tree, finds the sections, reads their keys and then fills in
 * defaults. The section readers of one build share a FirstError, so a long run of reads needs a
 * single check at its end, and the order of the reads decides which failure is reported. Steps go
 * through read_steps and read_step, which keep a FirstError of their own for each step.
 */
#include "toml/manifest.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <tuple>

#include "util/files.h"

namespace installer {

namespace {

// Gives the dotted name used in messages: owner "step 'fetch'" and key "run" become "step
// 'fetch'.run".
std::string owner_key(std::string_view owner, std::string_view key) {
  return std::string(owner) + "." + std::string(key);
}

// Keeps the first failure of a run of reads, in the order they are made.
class FirstError {
 public:
  // The read has already run by the time its result gets here, so a held error does not skip work;
  // it just drops the result. On a failure `out` keeps its earlier value, which is why fields must
  // not be used before done() succeeds.
  template <typename T>
  void take(T& out, Result<T>&& result) {
    if (error_) return;
    if (result) {
      out = std::move(*result);
    } else {
      error_ = std::move(result.error());
    }
  }
  // A failing call moves the message out, so the caller has to return at once and not ask again. A
  // successful call changes nothing, and more reads may follow it, as in read_step.
  Result<> done() {
    if (error_) return std::unexpected(std::move(*error_));
    return {};
  }

 private:
  std::optional<std::string> error_;
};

// The keys of one table under its owner name; the first failure is kept.
class KeyReader {
 public:
  // Holds the table and the FirstError by reference, so both must outlive the reader. Several
  // readers may share one FirstError.
  KeyReader(const TomlTable& table, std::string owner, FirstError& first)
      : table_(table), owner_(std::move(owner)), first_(first) {}

  void text(std::string& out, std::string_view key) { first_.take(out, read_required_string(table_, owner_, key)); }
  void optional_text(std::optional<std::string>& out, std::string_view key) {
    first_.take(out, read_optional_string(table_, owner_, key));
  }
  void list(TextList& out, std::string_view key) { first_.take(out, read_string_list(table_, owner_, key)); }
  void env(EnvList& out) { first_.take(out, read_env_table(table_, owner_)); }
  void flag(bool& out, std::string_view key) { first_.take(out, read_bool(table_, owner_, key)); }

 private:
  const TomlTable& table_;
  std::string owner_;
  FirstError& first_;
};

// The text of a list item or an env value that is an integer.
std::optional<std::string> integer_text(const TomlValue& value) {
  if (const int64_t* number = value.integer()) return std::to_string(*number);
  return std::nullopt;
}

// Reads one part of a version, giving 0 unless the whole piece is a number that fits 32 bits: "11"
// gives 11, while "", "11rc1" and "-1" give 0. One leading plus is removed first because
// from_chars does not accept it.
uint32_t version_piece(std::string_view piece) {
  if (piece.starts_with('+')) piece.remove_prefix(1);
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (piece.empty() || error != std::errc() || end != piece.data() + piece.size()) return 0;
  return value;
}

// Trailing slashes go in both modes, leading ones just when `leading` is set: "/a/b/" gives "a/b"
// with it and "/a/b" without. The result is a view into the caller's text, so that text must stay
// alive.
std::string_view strip_slashes(std::string_view text, bool leading) {
  while (leading && text.starts_with('/')) text.remove_prefix(1);
  while (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

// The keys a step table may hold. A key that read_step learns to read must be added here too, or
// its unknown-key check refuses the manifest.
constexpr std::array<std::string_view, 13> kStepKeys = {"id",      "title",    "run",    "builtin", "args",
                                                        "cwd",     "env",      "log",    "for_each", "mkdirs",
                                                        "optional", "outputs", "note"};

// Checks the step's shape before its remaining keys: id, then run and builtin, then unknown keys,
// then a duplicate id. A misspelt key is thus reported ahead of a wrong type in, say, `args`.
// `earlier` holds the steps already read from the same array, so equal ids in two different arrays
// do not clash.
Result<Step> read_step(const TomlTable& table, std::string_view name, size_t number,
                       const std::vector<Step>& earlier) {
  Step step;
  // Until the id is known, the step's position has to name it, as in "step #2.id".
  auto id = read_required_string(table, std::string(name) + " #" + std::to_string(number), "id");
  if (!id) return std::unexpected(std::move(id.error()));
  step.id = std::move(*id);
  const std::string owner = std::string(name) + " '" + step.id + "'";

  FirstError first;
  KeyReader keys(table, owner, first);
  keys.list(step.run, "run");
  keys.optional_text(step.builtin, "builtin");
  if (auto read = first.done(); !read) return std::unexpected(std::move(read.error()));
  // The sides are equal when both are given or both are missing. An empty `run` list counts as
  // missing, so `run = []` beside a builtin passes, but an empty builtin string counts as given.
  if (step.run.empty() == !step.builtin) return std::unexpected(owner + ": give exactly one of `run` or `builtin`");
  for (const TomlEntry& entry : table.entries) {
    if (std::find(kStepKeys.begin(), kStepKeys.end(), entry.key) == kStepKeys.end()) {
      return std::unexpected(owner + ": unknown key '" + entry.key + "'");
    }
  }
  for (const Step& other : earlier) {
    if (other.id == step.id) return std::unexpected("duplicate " + std::string(name) + " id '" + step.id + "'");
  }

  // Read into a local because Step::title is a plain string whose default is the id, applied once
  // the reads have succeeded.
  std::optional<std::string> title;
  keys.optional_text(title, "title");
  keys.list(step.args, "args");
  keys.optional_text(step.for_each, "for_each");
  keys.optional_text(step.cwd, "cwd");
  keys.env(step.env);
  keys.list(step.mkdirs, "mkdirs");
  keys.flag(step.optional, "optional");
  keys.list(step.outputs, "outputs");
  keys.optional_text(step.note, "note");
  keys.optional_text(step.log, "log");
  if (auto read = first.done(); !read) return std::unexpected(std::move(read.error()));
  step.title = title.value_or(step.id);
  return step;
}

}  // namespace

// A missing key and a wrong type get different messages. An empty string counts as present and is
// returned.
Result<std::string> read_required_string(const TomlTable& table, std::string_view owner, std::string_view key) {
  const TomlValue* value = table.find(key);
  if (value == nullptr) return std::unexpected("missing " + owner_key(owner, key));
  if (!value->string()) return std::unexpected(owner_key(owner, key) + " must be a string");
  return *value->string();
}

// An absent key is a success with no value; a key of another type is still an error.
Result<std::optional<std::string>> read_optional_string(const TomlTable& table, std::string_view owner,
                                                        std::string_view key) {
  const TomlValue* value = table.find(key);
  if (value == nullptr) return std::optional<std::string>();
  if (!value->string()) return std::unexpected(owner_key(owner, key) + " must be a string");
  return std::optional<std::string>(*value->string());
}

// An absent key gives an empty list, so callers cannot tell it from `[]`. Integers are accepted
// and written in decimal, whatever their form in the manifest: [0x10, "b"] gives "16" and "b". A
// boolean item is refused, unlike in read_env_table.
Result<TextList> read_string_list(const TomlTable& table, std::string_view owner, std::string_view key) {
  const TomlValue* value = table.find(key);
  if (value == nullptr) return TextList();
  if (!value->array()) return std::unexpected(owner_key(owner, key) + " must be a list");
  TextList out;
  for (const TomlValue& item : *value->array()) {
    if (const std::string* text = item.string()) {
      out.push_back(*text);
    } else if (auto number = integer_text(item)) {
      out.push_back(std::move(*number));
    } else {
      return std::unexpected(owner_key(owner, key) + " must be a list of strings");
    }
  }
  return out;
}

// Keeps the variables in the order of the manifest. Integers become decimal text and booleans
// become "1" or "0", so `A = true` gives A=1. An absent table gives an empty list.
Result<EnvList> read_env_table(const TomlTable& table, std::string_view owner) {
  const TomlValue* value = table.find("env");
  if (value == nullptr) return EnvList();
  if (!value->table()) return std::unexpected(std::string(owner) + ".env must be an inline table");
  EnvList out;
  for (const TomlEntry& entry : value->table()->entries) {
    if (const std::string* text = entry.value.string()) {
      out.emplace_back(entry.key, *text);
    } else if (auto number = integer_text(entry.value)) {
      out.emplace_back(entry.key, std::move(*number));
    } else if (const bool* flag = entry.value.boolean()) {
      out.emplace_back(entry.key, *flag ? "1" : "0");
    } else {
      return std::unexpected(std::string(owner) + ".env." + entry.key + " must be a string");
    }
  }
  return out;
}

Result<bool> read_bool(const TomlTable& table, std::string_view owner, std::string_view key) {
  const TomlValue* value = table.find(key);
  if (value == nullptr) return false;
  if (!value->boolean()) return std::unexpected(owner_key(owner, key) + " must be true or false");
  return *value->boolean();
}

// Adds the presence test and leaves the type test to optional_section, so the null pointer that
// means "absent" there cannot come back from here.
Result<const TomlTable*> required_section(const TomlTable& root, std::string_view name) {
  if (root.find(name) == nullptr) return std::unexpected("missing [" + std::string(name) + "] section");
  return optional_section(root, name);
}

// The pointer leads into `root`, so it is valid while that tree lives and is not changed.
Result<const TomlTable*> optional_section(const TomlTable& root, std::string_view name) {
  const TomlValue* value = root.find(name);
  if (value == nullptr) return nullptr;
  if (!value->table()) return std::unexpected("[" + std::string(name) + "] must be a table");
  return value->table();
}

// Parts after the second dot are ignored: "3.11.2" gives 3 and 11. "3" gives 3 and 10, but "3."
// and "3.x" give 3 and 0, since there a minor part exists and cannot be read.
std::pair<uint32_t, uint32_t> parse_min_version(std::string_view text) {
  const size_t dot = text.find('.');
  const uint32_t major = version_piece(text.substr(0, dot));
  if (dot == std::string_view::npos) return {major, 10};
  const std::string_view rest = text.substr(dot + 1);
  return {major, version_piece(rest.substr(0, rest.find('.')))};
}

// An absent array gives no steps. Numbering starts at 1 for the messages, and the growing list is
// passed to read_step so that it can find duplicate ids.
Result<std::vector<Step>> read_steps(const TomlTable& root, std::string_view name) {
  const TomlValue* value = root.find(name);
  if (value == nullptr) return std::vector<Step>();
  const std::string table_name(name);
  if (!value->array()) {
    return std::unexpected("`" + table_name + "` must be written as [[" + table_name + "]] tables");
  }
  std::vector<Step> steps;
  size_t number = 1;
  for (const TomlValue& item : *value->array()) {
    if (!item.table()) {
      return std::unexpected("[[" + table_name + "]] #" + std::to_string(number) + " is not a table");
    }
    auto step = read_step(*item.table(), name, number, steps);
    if (!step) return std::unexpected(std::move(step.error()));
    steps.push_back(std::move(*step));
    ++number;
  }
  return steps;
}

// `document` has to live to the end, because the section pointers lead into it. Errors of the
// parser carry a line number; those found later name the table and key instead.
Result<PortManifest> build_manifest(std::string_view text) {
  auto document = parse_toml(text);
  if (!document) return std::unexpected(document.error().text());
  const TomlTable& root = *document;

  // Stands in for an absent optional section, so its keys are read like the others and come out
  // absent or empty.
  static const TomlTable kEmpty;
  // The six required sections first, then the two optional ones.
  std::array<const TomlTable*, 8> sections{};
  // The order here is tied to two other places: the first six names are the required ones in the
  // loop, and the structured binding below takes the sections by position. A new name must be
  // placed to suit both.
  constexpr std::array<std::string_view, 8> kNames = {"game",  "layout", "python", "generated",
                                                      "build", "launch", "export", "update"};
  for (size_t i = 0; i < kNames.size(); ++i) {
    auto section = i < 6 ? required_section(root, kNames[i]) : optional_section(root, kNames[i]);
    if (!section) return std::unexpected(std::move(section.error()));
    sections[i] = *section ? *section : &kEmpty;
  }
  const auto& [game, layout, python, generated, build, launch, export_rules, update] = sections;

  PortManifest m;
  FirstError first;
  std::optional<std::string> min_version;
  // Checked by itself before the steps, so a wrong type here is reported ahead of their failures.
  KeyReader(*python, "python", first).optional_text(min_version, "min_version");
  if (auto read = first.done(); !read) return std::unexpected(std::move(read.error()));
  std::tie(m.python.min_major, m.python.min_minor) = parse_min_version(min_version.value_or("3.10"));

  // From here to the next done() a failure does not stop the reading, and the steps come before
  // the section keys in the order of reporting.
  first.take(m.steps, read_steps(root, "step"));
  first.take(m.prebuild, read_steps(root, "prebuild"));
  first.take(m.postbuild, read_steps(root, "postbuild"));

  KeyReader game_keys(*game, "game", first);
  game_keys.text(m.game.title, "title");
  game_keys.list(m.game.title_ids, "title_ids");
  game_keys.list(m.game.xex_sha256, "xex_sha256");
  game_keys.optional_text(m.game.link_name, "link_name");

  KeyReader layout_keys(*layout, "layout", first);
  layout_keys.text(m.layout.port, "port");
  layout_keys.text(m.layout.toolkit, "toolkit");

  KeyReader python_keys(*python, "python", first);
  python_keys.list(m.python.requirements, "requirements");
  python_keys.list(m.python.packages, "packages");

  KeyReader generated_keys(*generated, "generated", first);
  generated_keys.list(m.generated.include, "include");
  generated_keys.list(m.generated.exclude, "exclude");
  generated_keys.list(m.generated.full_patch_ok, "full_patch_ok");
  generated_keys.list(m.generated.loose, "loose");

  // These locals keep "absent" apart from "given", which the plain strings in BuildConfig cannot
  // do. Their defaults are set after the last check.
  std::optional<std::string> exe_unix, build_log;
  KeyReader build_keys(*build, "build", first);
  build_keys.list(m.build.configure, "configure");
  build_keys.list(m.build.compile, "compile");
  build_keys.list(m.build.configure_unix, "configure_unix");
  build_keys.list(m.build.compile_unix, "compile_unix");
  build_keys.text(m.build.exe, "exe");
  build_keys.optional_text(exe_unix, "exe_unix");
  build_keys.optional_text(build_log, "log");
  build_keys.flag(m.build.cpu_variants, "cpu_variants");

  std::optional<std::string> launch_cwd;
  KeyReader launch_keys(*launch, "launch", first);
  launch_keys.text(m.launch.name, "name");
  launch_keys.optional_text(launch_cwd, "cwd");
  launch_keys.list(m.launch.args, "args");
  launch_keys.env(m.launch.env);
  launch_keys.optional_text(m.launch.stdout_file, "stdout");
  launch_keys.optional_text(m.launch.stderr_file, "stderr");

  KeyReader export_keys(*export_rules, "export", first);
  export_keys.list(m.export_rules.exclude, "exclude");
  export_keys.list(m.export_rules.keep, "keep");
  export_keys.list(m.export_rules.forbid, "forbid");

  std::optional<std::string> repo, branch, path;
  KeyReader update_keys(*update, "update", first);
  update_keys.optional_text(repo, "repo");
  update_keys.optional_text(branch, "branch");
  update_keys.optional_text(path, "path");
  update_keys.list(m.update.obsolete, "obsolete");
  if (auto read = first.done(); !read) return std::unexpected(std::move(read.error()));

  // Hashes may be written in either case in the manifest; the record holds them in one.
  for (std::string& hash : m.game.xex_sha256) hash = ascii_lower(hash);
  // The fallback is the `exe` just read, so this must follow the reads. The "{port}" in the
  // defaults below is stored as text and not expanded here.
  m.build.exe_unix = exe_unix.value_or(m.build.exe);
  m.build.log = build_log.value_or("{port}/build.log");
  m.launch.cwd = launch_cwd.value_or("{port}");
  // "owner/name/" is stored as "owner/name". A repo that is blank or made of slashes stays unset,
  // as if the key were absent.
  if (repo) {
    const std::string_view trimmed = strip_slashes(trim_unicode(*repo), false);
    if (!trimmed.empty()) m.update.repo = std::string(trimmed);
  }
  // A blank branch leaves the default "main" in place.
  if (branch && !trim_unicode(*branch).empty()) m.update.branch = *branch;
  // value_or makes a temporary string, and the view into it is copied before the statement ends.
  // "/docs/x/" becomes "docs/x", and an absent path becomes empty.
  m.update.path = std::string(strip_slashes(path.value_or(""), true));
  return m;
}

Result<PortManifest> load_manifest(const std::filesystem::path& path) {
  auto text = reading_error.wrap(read_text_file(path), path);
  if (!text) return std::unexpected(std::move(text.error()));
  auto manifest = build_manifest(*text);
  if (!manifest) return std::unexpected(path_text(path) + ": " + manifest.error());
  return manifest;
}

}  // namespace installer
