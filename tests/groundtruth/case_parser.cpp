/*
 * Parses the text format of test cases into Case values and stops at the first error, reported
 * with its source and line. Run walks the lines: a [name] header finishes the open case and starts
 * another, while KEY = VALUE lines go through Apply to the open case. The line index is shared
 * state, because a here-document consumes lines beyond its own. Rows are built as they are read,
 * so the setup they use must come before them.
 */
#include "groundtruth/case_parser.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "groundtruth/native/gt_layout.h"
#include "groundtruth/state_text.h"
#include "zav/error_codes.h"

namespace gt {
namespace {

constexpr int kCodeInput = 8;

// A carriage return is stripped at the end alone, where lines of a CRLF file leave one.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// The sum is taken in 64 bits: address 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits and
// seem to fit.
bool InWindow(uint32_t address, uint64_t size, uint32_t base, uint32_t window) {
  return address >= base && uint64_t(address) + size <= uint64_t(base) + window;
}

// A range must lie wholly in one window, and an empty range is refused.
bool InCaseMemory(uint32_t address, uint64_t size) {
  return size > 0 && (InWindow(address, size, kLowWindowBase, kLowWindowSize) ||
                      InWindow(address, size, kDataWindowBase, kDataWindowSize));
}

// Good for one Run, which moves the collected cases out.
class Parser {
 public:
  Parser(std::string_view text, std::string_view source) : source_(source) {
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) lines_.push_back(line);
  }

  zav::Expected<std::vector<Case>> Run() {
    for (index_ = 0; index_ < lines_.size(); ++index_) {
      const std::string_view line = Trim(lines_[index_]);
      if (line.empty() || line.front() == '#') continue;
      if (line.front() == '[') {
        if (auto done = Finish(); !done) return std::unexpected(done.error());
        if (auto started = Start(line); !started) return std::unexpected(started.error());
        continue;
      }
      // The first '=' splits the line, so the value may hold more of them.
      const size_t equals = line.find('=');
      if (equals == std::string_view::npos) return Fail("expected KEY = VALUE");
      const std::string_view key = Trim(line.substr(0, equals));
      const std::string_view value = Trim(line.substr(equals + 1));
      if (auto applied = Apply(key, value); !applied) return std::unexpected(applied.error());
    }
    // No header follows the last case, so it is closed here.
    if (auto done = Finish(); !done) return std::unexpected(done.error());
    return std::move(cases_);
  }

 private:
  zav::Error Error(std::string_view message) const {
    return zav::Error{kCodeInput, fmt::format("{}:{}: {}", source_, index_ + 1, message), 0};
  }
  std::unexpected<zav::Error> Fail(std::string_view message) const {
    return std::unexpected(Error(message));
  }
  // Prefixes an error of a value parser with the position.
  std::unexpected<zav::Error> Fail(const zav::Error& error) const { return Fail(error.message); }

  zav::Expected<void> Start(std::string_view line) {
    // The length check refuses "[]", which has no name.
    if (line.back() != ']' || line.size() < 3) return Fail("expected [name]");
    const std::string name(line.substr(1, line.size() - 2));
    for (char c : name) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.') {
        return Fail("a case name holds letters, digits, '_' and '.'");
      }
    }
    // Names stay in the set after their case is finished, so a repeat is caught anywhere in the
    // text.
    if (!names_.insert(name).second) return Fail("case [" + name + "] appears twice");
    current_ = Case{};
    current_->name = name;
    current_->source = fmt::format("{}:{}", source_, index_ + 1);
    // The case gets its own copy of the defaults, which a mode line inside it replaces without
    // touching later cases.
    current_->modes = default_modes_;
    // Setup text belongs to one case and must not reach the next one's rows.
    setup_.clear();
    return {};
  }

  // Does nothing when no case is open, as at the first header. Errors use the position stored in
  // the case, because the current line is already the next header or the end of the text.
  zav::Expected<void> Finish() {
    if (!current_) return {};
    const Case& c = *current_;
    auto fail = [&](std::string_view what) {
      return std::unexpected(zav::Error{kCodeInput, fmt::format("{}: [{}] {}", c.source, c.name, what), 0});
    };
    if (c.modes.empty()) return fail("has no mode");
    if (c.assembly.empty()) return fail("has no asm");
    if (c.rows.empty()) return fail("has no row");
    // c refers to the object moved from here, so all checks on it come first.
    cases_.push_back(std::move(*current_));
    current_.reset();
    return {};
  }

  zav::Expected<std::vector<Mode>> ParseModes(std::string_view value) const {
    std::vector<Mode> modes;
    for (std::string_view word : SplitWords(value)) {
      if (word != "32" && word != "64") return Fail("a mode is 32 or 64");
      const Mode mode = word == "32" ? Mode::k32 : Mode::k64;
      // Repeats are dropped and first-seen order is kept: "64 32 64" gives 64, 32.
      if (std::find(modes.begin(), modes.end(), mode) == modes.end()) modes.push_back(mode);
    }
    if (modes.empty()) return Fail("mode needs 32, 64 or both");
    return modes;
  }

  // The lines after a "<<WORD" value up to the line WORD, each ending in a newline.
  zav::Expected<std::string> HereDocument(std::string_view value) {
    if (!value.starts_with("<<") || Trim(value.substr(2)).empty()) {
      return Fail("expected <<WORD and the text on the following lines");
    }
    const std::string_view word = Trim(value.substr(2));
    const size_t opened = index_;
    std::string text;
    for (++index_; index_ < lines_.size(); ++index_) {
      // On success the index rests on the closing line, and Run's loop steps past it. The closing
      // word may be indented; blank lines and lines starting with '#' before it are kept as text.
      if (Trim(lines_[index_]) == word) return text;
      text += lines_[index_];
      text += '\n';
    }
    // Going back to the opening line makes the error point there rather than past the end.
    index_ = opened;
    return Fail(fmt::format("no line {} ends this text", word));
  }

  // Each row starts from a fresh default state, then takes the setup items and after them its own,
  // so rows do not affect one another.
  zav::Expected<void> ApplyRow(std::string_view value) {
    CaseRow row;
    row.line = static_cast<int>(index_ + 1);
    row.text = std::string(value);
    row.input = DefaultState();
    GuestState& state = row.input;
    if (auto applied = ApplyInputItems(setup_, state, row.memory); !applied) return Fail(applied.error());
    if (auto applied = ApplyInputItems(value, state, row.memory); !applied) return Fail(applied.error());
    // This also covers blocks that came from setup, whose own line is not checked against the
    // windows.
    for (const MemoryBlock& block : row.memory) {
      if (!InCaseMemory(block.address, block.bytes.size())) {
        return Fail(fmt::format("memory at 0x{:08X} lies outside the windows of the harness", block.address));
      }
    }
    current_->rows.push_back(std::move(row));
    return {};
  }

  zav::Expected<void> Apply(std::string_view key, std::string_view value) {
    if (!current_) {
      if (key != "mode") return Fail("only mode may come before the first case");
      auto modes = ParseModes(value);
      if (!modes) return std::unexpected(modes.error());
      default_modes_ = *modes;
      return {};
    }
    Case& c = *current_;
    if (key == "mode") {
      auto modes = ParseModes(value);
      if (!modes) return std::unexpected(modes.error());
      c.modes = *modes;
    } else if (key == "asm" || key == "cpp") {
      // A second asm or cpp in the same case replaces the first text.
      auto text = HereDocument(value);
      if (!text) return std::unexpected(text.error());
      (key == "asm" ? c.assembly : c.cpp) = std::move(*text);
    } else if (key == "setup") {
      // Rows already read were built without this setup, so a late one would apply to just part of
      // the case.
      if (!c.rows.empty()) return Fail("setup must come before the rows");
      // This trial parse reports mistakes at the setup line itself. Its result is dropped; the
      // text is kept and parsed again for each row, and a second setup replaces the first.
      GuestState probe = DefaultState();
      std::vector<MemoryBlock> memory;
      if (auto applied = ApplyInputItems(value, probe, memory); !applied) return Fail(applied.error());
      setup_ = std::string(value);
    } else if (key == "row") {
      return ApplyRow(value);
    } else if (key == "watch") {
      const auto words = SplitWords(value);
      if (words.size() != 2) return Fail("watch = ADDRESS SIZE");
      auto address = ParseU32(words[0]);
      auto size = ParseU32(words[1]);
      if (!address) return Fail(address.error());
      if (!size) return Fail(size.error());
      if (!InCaseMemory(*address, *size)) return Fail("watched memory lies outside the windows of the harness");
      c.watches.push_back({*address, *size});
    } else if (key == "ignore") {
      // Fields add up over several ignore lines, unlike mode and setup.
      for (std::string_view field : SplitWords(value)) {
        if (!IsStateField(field)) return Fail(fmt::format("'{}' is not a state field", field));
        c.ignored.emplace_back(field);
      }
    } else {
      return Fail(fmt::format("unknown key '{}'", key));
    }
    return {};
  }

  std::string source_;
  std::vector<std::string> lines_;
  // Zero-based; messages add one.
  size_t index_ = 0;
  std::vector<Mode> default_modes_;
  // Empty until the first header, which is how Apply knows that just mode is allowed.
  std::optional<Case> current_;
  std::string setup_;
  std::set<std::string> names_;
  std::vector<Case> cases_;
};

}  // namespace

zav::Expected<std::vector<Case>> ParseCases(std::string_view text, std::string_view source) {
  return Parser(text, source).Run();
}

zav::Expected<std::vector<Case>> LoadCaseFile(const std::filesystem::path& path) {
  // Binary mode keeps carriage returns on every platform; Trim handles those on key lines and
  // headers. Positions in messages show the file name without its folder.
  std::ifstream in(path, std::ios::binary);
  if (!in) return zav::MakeError(zav::error_code::kOperationFailed, "cannot open {}", path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return ParseCases(text.str(), path.filename().string());
}

}  // namespace gt
