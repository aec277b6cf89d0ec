/*
 * Parses the line-based fixture description into a FixtureSpec. The text is split into lines once,
 * and a shared cursor moves through them: each statement takes one line, and statements with a
 * block also consume the lines up to "end". A table maps keywords to argument counts and handlers,
 * which write straight into the spec. Parsing stops at the first error, and the message gets the
 * line number of the statement it came from. Repeating a plain setting overwrites it, while
 * assembly, pdata entries and imports accumulate.
 */
#include "description.h"

#include <charconv>
#include <fstream>
#include <functional>
#include <sstream>

#include "zav/runtime/xex2_format.h"

namespace zav::fixture {
namespace {

using Words = std::vector<std::string>;

// Splits a line into words; "..." is one word with \" \\ and \n escapes;
// '#' outside quotes starts a comment.
Expected<Words> Tokenize(std::string_view line) {
  Words words;
  size_t at = 0;
  while (at < line.size()) {
    if (line[at] == ' ' || line[at] == '\t' || line[at] == '\r') {
      ++at;
    } else if (line[at] == '#') {
      break;
    } else if (line[at] == '"') {
      std::string word;
      for (++at; at < line.size() && line[at] != '"'; ++at) {
        // A backslash before n gives a newline; before another character it gives that character,
        // so an escaped quote does not end the string.
        if (line[at] == '\\' && at + 1 < line.size()) {
          ++at;
          word += line[at] == 'n' ? '\n' : line[at];
        } else {
          word += line[at];
        }
      }
      // Stopping at the line's end means no closing quote was found. Strings cannot span lines.
      if (at >= line.size()) return MakeError(zav::error_code::kInvalidInput, "unterminated string");
      ++at;
      words.push_back(std::move(word));
    } else {
      // A bare word runs to the next blank, so '#' or a quote inside it is an ordinary character:
      // a#b is one word. At the end of the line the search gives npos, which min turns into the
      // line's length.
      const size_t end = std::min(line.find_first_of(" \t\r", at), line.size());
      words.emplace_back(line.substr(at, end - at));
      at = end;
    }
  }
  return words;
}

// Accepts decimal or 0x-prefixed hex. A leading zero does not mean octal: "010" is ten.
Expected<uint64_t> Number(std::string_view word) {
  int radix = 10;
  if (word.starts_with("0x") || word.starts_with("0X")) {
    word.remove_prefix(2);
    radix = 16;
  }
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, radix);
  // Rejects a bare "0x", values beyond 64 bits, and trailing characters as in "12x", which
  // from_chars alone would accept up to the x.
  if (word.empty() || error != std::errc() || end != word.data() + word.size()) {
    return MakeError(zav::error_code::kInvalidInput, "'{}' is not a number", word);
  }
  return value;
}

Expected<uint32_t> Number32(std::string_view word) {
  auto value = Number(word);
  if (value && *value > 0xFFFFFFFF) return MakeError(zav::error_code::kInvalidInput, "{} does not fit in 32 bits", word);
  if (!value) return std::unexpected(value.error());
  return static_cast<uint32_t>(*value);
}

// "major.minor.build.qfe"
Expected<uint32_t> Version(std::string_view word) {
  uint32_t parts[4] = {};
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    // The last part takes the whole rest of the word, so "1.2.3.4.5" leaves "4.5", which fails as
    // a number. Too few dots fail at the search.
    const size_t dot = i < 3 ? word.find('.', start) : word.size();
    if (dot == std::string_view::npos) return MakeError(zav::error_code::kInvalidInput, "'{}' is not a version a.b.c.d", word);
    auto part = Number32(word.substr(start, dot - start));
    if (!part) return std::unexpected(part.error());
    parts[i] = *part;
    start = dot + 1;
  }
  return PackXexVersion({parts[0], parts[1], parts[2], parts[3]});
}

Expected<Key> HexKey(std::string_view word) {
  Key key{};
  // The length check comes first because the loop below reads 32 characters without further bounds
  // checks.
  if (word.size() != 32) return MakeError(zav::error_code::kInvalidInput, "a key is 32 hex digits, not '{}'", word);
  for (size_t i = 0; i < 16; ++i) {
    const auto [end, error] = std::from_chars(word.data() + 2 * i, word.data() + 2 * i + 2, key[i], 16);
    // Checking the end pointer catches a pair such as "1g", where from_chars succeeds after one
    // digit.
    if (error != std::errc() || end != word.data() + 2 * i + 2) {
      return MakeError(zav::error_code::kInvalidInput, "'{}' is not a hex key", word);
    }
  }
  return key;
}

// Reads "name value" pairs from words[first...] into the given setters.
using Options = std::vector<std::pair<std::string_view, std::function<Expected<void>(std::string_view)>>>;
// Setters run as their pairs are read, so earlier ones have already taken effect when a later pair
// fails. A repeated name runs its setter again and the last value wins.
Expected<void> ReadOptions(const Words& words, size_t first, const Options& options) {
  for (size_t i = first; i < words.size(); i += 2) {
    auto option = std::find_if(options.begin(), options.end(),
                               [&](const auto& o) { return o.first == words[i]; });
    // A known name without a value gets the same message as an unknown name.
    if (option == options.end() || i + 1 >= words.size()) {
      return MakeError(zav::error_code::kInvalidInput, "unexpected '{}'", words[i]);
    }
    if (auto ok = option->second(words[i + 1]); !ok) return ok;
  }
  return {};
}

// Makes a setter that parses a number into the target. The target is captured by reference and
// must outlive the returned function; on a parse error it keeps its value.
template <typename T>
std::function<Expected<void>(std::string_view)> Into(T& target) {
  return [&target](std::string_view word) -> Expected<void> {
    auto value = Number32(word);
    if (!value) return std::unexpected(value.error());
    target = static_cast<T>(*value);
    return {};
  };
}

// next_ is the index of the next unread line. Run, Block and WordBlock all advance it, which is
// how a statement's block is skipped once it has been handled.
class Parser {
 public:
  Parser(std::string_view text, std::filesystem::path base_folder)
      : base_folder_(std::move(base_folder)) {
    // The <= lets the text's last line through even when empty, so "a\n" gives "a" and an empty
    // line, which Run ignores. After the last line, start becomes size + 1 and the loop ends.
    for (size_t start = 0; start <= text.size();) {
      const size_t end = std::min(text.find('\n', start), text.size());
      lines_.emplace_back(text.substr(start, end - start));
      start = end + 1;
    }
  }

  Expected<FixtureSpec> Run() {
    while (next_ < lines_.size()) {
      // Taken before the cursor moves, so an error inside a block is reported under the line of
      // the statement that opened it.
      const size_t number = next_ + 1;
      auto words = Tokenize(lines_[next_++]);
      Expected<void> ok = words ? (words->empty() ? Expected<void>{} : Statement(*words))
                                : Expected<void>(std::unexpected(words.error()));
      if (!ok) return MakeError(zav::error_code::kInvalidInput, "description line {}: {}", number, ok.error().message);
    }
    return spec_;
  }

 private:
  // The raw lines up to a line holding only "end".
  Expected<std::string> Block() {
    std::string body;
    while (next_ < lines_.size()) {
      const std::string_view line = lines_[next_++];
      auto words = Tokenize(line);
      // Comparing words instead of raw text allows indentation and a trailing comment after "end".
      // A line that does not tokenize, such as assembly with an odd quote, simply belongs to the
      // body.
      if (words && words->size() == 1 && (*words)[0] == "end") return body;
      body.append(line).push_back('\n');
    }
    return MakeError(zav::error_code::kInvalidInput, "block without 'end'");
  }

  // The tokenized lines of a block, each with its line number.
  Expected<std::vector<std::pair<size_t, Words>>> WordBlock() {
    const size_t first = next_ + 1;
    auto body = Block();
    if (!body) return std::unexpected(body.error());
    std::vector<std::pair<size_t, Words>> result;
    size_t number = first;
    std::istringstream lines(*body);
    for (std::string line; std::getline(lines, line); ++number) {
      auto words = Tokenize(line);
      if (!words) return MakeError(zav::error_code::kInvalidInput, "line {}: {}", number, words.error().message);
      // Blank and comment lines are dropped but still counted, so the numbers stay right. Callers
      // can rely on each returned line having a first word.
      if (!words->empty()) result.emplace_back(number, std::move(*words));
    }
    return result;
  }

  Expected<void> Statement(const Words& w);
  Expected<void> Import(const Words& w);
  Expected<void> Xdbf();

  std::vector<std::string> lines_;
  size_t next_ = 0;
  std::filesystem::path base_folder_;
  FixtureSpec spec_;
};

Expected<void> Expect(const Words& w, size_t min, size_t max) {
  // The keyword itself is not counted. The subtraction cannot wrap, because Run never passes an
  // empty line on.
  if (w.size() - 1 < min || w.size() - 1 > max) {
    return MakeError(zav::error_code::kInvalidInput, "'{}' takes {} to {} arguments", w[0], min, max);
  }
  return {};
}

// The table is rebuilt for each statement with handlers that refer to its words and to the spec.
// Building it reads no argument; w[1] and beyond are touched only when a handler runs, after the
// count has been checked.
Expected<void> Parser::Statement(const Words& w) {
  const std::string& keyword = w[0];
  FixtureSpec& s = spec_;
  using Handler = std::function<Expected<void>()>;
  auto number_of = [&](auto& target) -> Handler {
    return [&] { return Into(target)(w[1]); };
  };
  // The target stays empty when the keyword is absent, which keeps "not given" distinct from 0.
  auto optional_of = [&](std::optional<uint32_t>& target) -> Handler {
    return [&]() -> Expected<void> {
      auto value = Number32(w[1]);
      if (!value) return std::unexpected(value.error());
      target = *value;
      return {};
    };
  };
  auto version_of = [&](uint32_t& target) -> Handler {
    return [&]() -> Expected<void> {
      auto value = Version(w[1]);
      if (!value) return std::unexpected(value.error());
      target = *value;
      return {};
    };
  };
  auto key_of = [&](Key& target, std::string_view word) -> Expected<void> {
    auto key = HexKey(word);
    if (!key) return std::unexpected(key.error());
    target = *key;
    return {};
  };

  struct Row {
    std::string_view keyword;
    size_t min, max;
    Handler handler;
  };
  const Row rows[] = {
      {"base", 1, 1, number_of(s.base)},
      {"entry", 1, 1, [&] { s.entry = w[1]; return Expected<void>{}; }},
      {"title_id", 1, 1, optional_of(s.title_id)},
      {"version", 1, 1, version_of(s.version)},
      {"base_version", 1, 1, version_of(s.base_version)},
      {"media_id", 1, 1, number_of(s.media_id)},
      {"disc", 2, 2, [&]() -> Expected<void> {
         if (auto ok = Into(s.disc_number)(w[1]); !ok) return ok;
         return Into(s.disc_count)(w[2]);
       }},
      {"module_flags", 1, 1, number_of(s.module_flags)},
      {"timestamp", 1, 1, number_of(s.timestamp)},
      {"stack_size", 1, 1, optional_of(s.stack_size)},
      {"page_size", 1, 1, [&]() -> Expected<void> {
         auto size = Number32(w[1]);
         // A word that is not a number gets the same message as a wrong size.
         if (!size || (*size != 0x1000 && *size != 0x10000)) {
           return MakeError(zav::error_code::kInvalidInput, "page_size is 0x1000 or 0x10000");
         }
         s.page_size = *size;
         return {};
       }},
      {"compression", 1, 1, [&]() -> Expected<void> {
         if (w[1] != "none" && w[1] != "basic") return MakeError(zav::error_code::kInvalidInput, "compression is none or basic");
         s.compression = w[1] == "basic" ? Compression::kBasic : Compression::kNone;
         return {};
       }},
      {"encryption", 1, 2, [&]() -> Expected<void> {
         // The sizes include the keyword: 2 for a plain mode, 3 for "key HEX". A stray argument
         // after "none", or "key" without its digits, falls through to the error.
         if (w[1] == "none" && w.size() == 2) s.encryption = Encryption::kNone;
         else if (w[1] == "retail" && w.size() == 2) s.encryption = Encryption::kRetail;
         else if (w[1] == "devkit" && w.size() == 2) s.encryption = Encryption::kDevkit;
         else if (w[1] == "key" && w.size() == 3) {
           s.encryption = Encryption::kCustom;
           return key_of(s.custom_key, w[2]);
         } else {
           return MakeError(zav::error_code::kInvalidInput, "encryption is none, retail, devkit or key HEX");
         }
         return {};
       }},
      {"session_key", 1, 1, [&] { return key_of(s.session_key, w[1]); }},
      {"pdata", 1, 1, [&]() -> Expected<void> {
         if (w[1] != "auto" && w[1] != "none") return MakeError(zav::error_code::kInvalidInput, "pdata is auto or none");
         s.pdata_auto = w[1] == "auto";
         return {};
       }},
      {"pdata_entry", 1, 7, [&]() -> Expected<void> {
         // The limit of seven arguments is the first word plus three option pairs. The length goes
         // through a plain variable and a flag, so an entry without the option keeps an empty
         // length, distinct from a given 0.
         PdataSpec entry{w[1], std::nullopt, 0, 1};
         uint32_t length = 0;
         bool has_length = false;
         auto ok = ReadOptions(w, 2, {{"length", [&](std::string_view v) {
                                         has_length = true;
                                         return Into(length)(v);
                                       }},
                                      {"prolog", Into(entry.prolog)},
                                      {"type", Into(entry.type)}});
         if (!ok) return ok;
         if (has_length) entry.length = length;
         s.pdata.push_back(std::move(entry));
         return {};
       }},
      {"asm", 0, 0, [&]() -> Expected<void> {
         auto body = Block();
         if (!body) return std::unexpected(body.error());
         // Appends, so several asm and asm_file statements form one source in the order they
         // appear.
         s.assembly += *body;
         return {};
       }},
      {"asm_file", 1, 1, [&]() -> Expected<void> {
         // A relative path is resolved against the base folder; an absolute one replaces it, as
         // path's operator/ defines.
         std::ifstream file(base_folder_ / w[1]);
         if (!file) return MakeError(zav::error_code::kInvalidInput, "cannot read {}", (base_folder_ / w[1]).string());
         std::ostringstream text;
         text << file.rdbuf();
         // The added newline keeps a file without a final one from merging with the text that
         // follows.
         s.assembly += text.str() + "\n";
         return {};
       }},
      {"import", 1, 5, [&] { return Import(w); }},
      {"xdbf", 0, 0, [&] { return Xdbf(); }},
  };
  for (const Row& row : rows) {
    if (row.keyword != keyword) continue;
    // This check has to come before the handler, which indexes the words without looking at their
    // count.
    if (auto ok = Expect(w, row.min, row.max); !ok) return ok;
    return row.handler();
  }
  return MakeError(zav::error_code::kInvalidInput, "unknown keyword '{}'", keyword);
}

// Parses one library and its imports. The library is added to the spec after its whole block has
// been read, and the order of these statements gives the library index used in the import records.
Expected<void> Parser::Import(const Words& w) {
  LibrarySpec library{w[1], 0, 0, {}};
  auto version = [](uint32_t& target) {
    return [&target](std::string_view word) -> Expected<void> {
      auto value = Version(word);
      if (!value) return std::unexpected(value.error());
      target = *value;
      return {};
    };
  };
  if (auto ok = ReadOptions(w, 2, {{"version", version(library.version)},
                                   {"min_version", version(library.min_version)}});
      !ok) {
    return ok;
  }
  auto lines = WordBlock();
  if (!lines) return std::unexpected(lines.error());
  for (const auto& [number, words] : *lines) {
    // Starts out as an error and is replaced only for a line of three words, so shorter lines
    // never have words[1] read.
    Expected<uint32_t> ordinal = MakeError(zav::error_code::kInvalidInput, "");
    if (words.size() == 3) ordinal = Number32(words[1]);
    // The limit of 0xFFFF matters because the ordinal shares a 32-bit import record with the
    // library index.
    if (words.size() != 3 || (words[0] != "function" && words[0] != "variable") || !ordinal ||
        *ordinal > 0xFFFF) {
      return MakeError(zav::error_code::kInvalidInput, "line {}: expected 'function|variable ORDINAL LABEL'", number);
    }
    library.imports.push_back({words[0] == "function", static_cast<uint16_t>(*ordinal), words[2]});
  }
  spec_.libraries.push_back(std::move(library));
  return {};
}

// Fills a local spec and stores it at the end, so a second xdbf block replaces the first instead
// of adding to it.
Expected<void> Parser::Xdbf() {
  XdbfSpec xdbf;
  auto lines = WordBlock();
  if (!lines) return std::unexpected(lines.error());
  for (const auto& [number, words] : *lines) {
    std::vector<uint64_t> values;
    // A string line has two numbers and then text; on other lines all words after the first must
    // be numbers. An unknown line with a non-number therefore fails here, before its keyword is
    // looked at.
    const size_t numeric = words[0] == "string" ? 2 : words.size() - 1;
    for (size_t i = 1; i <= numeric && i < words.size(); ++i) {
      auto value = Number(words[i]);
      if (!value) return MakeError(zav::error_code::kInvalidInput, "line {}: {}", number, value.error().message);
      values.push_back(*value);
    }
    auto u16 = [](uint64_t v) { return static_cast<uint16_t>(v); };
    auto u32 = [](uint64_t v) { return static_cast<uint32_t>(v); };
    // The word count is tested before values is indexed: an achievement line of eight words has
    // filled values[0] to values[6].
    if (words[0] == "default_language" && words.size() == 2) {
      xdbf.default_language = u32(values[0]);
    } else if (words[0] == "string" && words.size() == 4) {
      xdbf.strings.push_back({u32(values[0]), u16(values[1]), words[3]});
    } else if (words[0] == "achievement" && words.size() == 8) {
      xdbf.achievements.push_back({u16(values[0]), u16(values[1]), u16(values[2]), u16(values[3]),
                                   u32(values[4]), u16(values[5]), u32(values[6])});
    } else if (words[0] == "image" && (words.size() == 3 || words.size() == 5)) {
      // The first number keeps all 64 bits. The short form sets the last two fields to 1, so
      // "image 5 0x8000" stores 5, 0x8000, 1, 1.
      xdbf.images.push_back({values[0], u32(values[1]), words.size() == 5 ? u32(values[2]) : 1,
                             words.size() == 5 ? u32(values[3]) : 1});
    } else {
      return MakeError(zav::error_code::kInvalidInput, "line {}: unknown or malformed xdbf line '{}'", number, words[0]);
    }
  }
  spec_.xdbf = std::move(xdbf);
  return {};
}

}  // namespace

Expected<FixtureSpec> ParseDescription(std::string_view text,
                                       const std::filesystem::path& base_folder) {
  return Parser(text, base_folder).Run();
}

}  // namespace zav::fixture
