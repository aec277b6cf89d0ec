/*
 * Turns the text description of a disc image into a Description, and supplies generated contents
 * for its files. parse_description takes one line at a time, splits it into tokens and hands file
 * and set lines to helpers. Those helpers return bare messages, and the caller adds the line
 * number. The first error ends the parse, so no partial Description is returned. Statements are
 * stored in the order written, and nothing here checks that a path named by a set line exists.
 */
#include "description.h"

#include <charconv>
#include <optional>

namespace xdvdfs_image {

namespace {

using Tokens = std::vector<std::string>;

std::unexpected<std::string> fail(size_t line, std::string_view what) {
  return std::unexpected("line " + std::to_string(line) + ": " + std::string(what));
}

// Returns -1 for anything else, which callers must test before combining digits.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Blank-separated words; a word in double quotes may hold blanks and the
// escapes \" \\ \n \t \xHH. "#" outside quotes starts a comment.
std::expected<Tokens, std::string> tokenize(std::string_view line) {
  // Quotes count only at the start of a word: a"b is one bare word holding the quote, while "a"b
  // gives two tokens. A pair of quotes with nothing between them still yields a token, so an empty
  // value can be written.
  Tokens out;
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    // Carriage return counts as a blank, so files with "\r\n" endings parse the same way.
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      std::string word;
      for (++i;; ++i) {
        if (i >= line.size()) return std::unexpected(std::string("unterminated string"));
        if (line[i] == '"') break;
        if (line[i] != '\\') {
          word += line[i];
          continue;
        }
        if (++i >= line.size()) return std::unexpected(std::string("unterminated string"));
        switch (line[i]) {
          case 'n': word += '\n'; break;
          case 't': word += '\t'; break;
          case 'x': {
            // Both lengths are tested before the reads, so an escape cut off by the end of the
            // line is reported as bad. For example, \x41 gives 4 * 16 + 1 = 65, the letter A.
            const int high = i + 1 < line.size() ? hex_digit(line[i + 1]) : -1;
            const int low = i + 2 < line.size() ? hex_digit(line[i + 2]) : -1;
            if (high < 0 || low < 0) return std::unexpected(std::string("bad \\x escape"));
            word += static_cast<char>(high * 16 + low);
            // Leaves i on the second digit; the loop's own increment then moves past it.
            i += 2;
            break;
          }
          // Handles the escaped quote and backslash, and keeps any other escaped character as
          // itself.
          default: word += line[i];
        }
      }
      ++i;
      out.push_back(std::move(word));
    } else {
      const size_t end = line.find_first_of(" \t\r#", i);
      out.emplace_back(line.substr(i, end == std::string_view::npos ? line.npos : end - i));
      i = end == std::string_view::npos ? line.size() : end;
    }
  }
  return out;
}

// Decimal or 0x hexadecimal, with an optional K, M or G (powers of 1024).
std::optional<uint64_t> number(std::string_view text) {
  // The suffix is removed before the prefix is looked at, so both may appear: 4K is 4096 and 0x10K
  // is 16 * 1024 = 16384.
  uint64_t scale = 1;
  if (!text.empty()) {
    switch (text.back()) {
      case 'K': scale = 1ull << 10; break;
      case 'M': scale = 1ull << 20; break;
      case 'G': scale = 1ull << 30; break;
      default: break;
    }
    if (scale != 1) text.remove_suffix(1);
  }
  int base = 10;
  // from_chars does not accept the 0x prefix itself, even in base 16.
  if (text.starts_with("0x") || text.starts_with("0X")) {
    base = 16;
    text.remove_prefix(2);
  }
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // from_chars stops quietly at the first character it cannot use, so the end pointer is compared
  // to refuse "12z". The empty test covers a lone "K" or "0x".
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value * scale;
}

// "major.minor.build.qfe" as the XEX2 version word.
std::optional<uint32_t> version_word(std::string_view text) {
  uint64_t parts[4] = {};
  for (int i = 0; i < 4; ++i) {
    const size_t dot = text.find('.');
    // The first three parts must be followed by a dot and the fourth must not be. Thus "1.2.3"
    // fails at the third part and "1.2.3.4.5" at the fourth.
    if ((i < 3) == (dot == std::string_view::npos)) return std::nullopt;
    const auto value = number(text.substr(0, dot));
    if (!value) return std::nullopt;
    parts[i] = *value;
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  }
  if (parts[0] > 15 || parts[1] > 15 || parts[2] > 0xFFFF || parts[3] > 0xFF) return std::nullopt;
  return static_cast<uint32_t>(parts[0] << 28 | parts[1] << 24 | parts[2] << 8 | parts[3]);
}

// Needs at least four tokens, which parse_description checks before the call. The token count is
// part of choosing the form, so a known kind with the wrong number of values ends in the "unknown
// file form" error.
std::expected<FileSpec, std::string> file_statement(const Tokens& t) {
  FileSpec file;
  file.path = t[1];
  const std::string& kind = t[2];
  if (kind == "size" && (t.size() == 4 || (t.size() == 5 && t[4] == "sparse"))) {
    const auto size = number(t[3]);
    if (!size) return std::unexpected("bad size " + t[3]);
    file.size = *size;
    file.content = t.size() == 5 ? Content::sparse : Content::pattern;
  } else if (kind == "text" && t.size() == 4) {
    file.content = Content::bytes;
    file.bytes = t[3];
  } else if (kind == "xex" && (t.size() == 6 || t.size() == 8)) {
    const auto title = number(t[3]);
    const auto media = number(t[4]);
    const auto version = version_word(t[5]);
    // The short form leaves out the disc values and means disc 1 of 1.
    const auto disc = t.size() == 8 ? number(t[6]) : std::optional<uint64_t>(1);
    const auto count = t.size() == 8 ? number(t[7]) : std::optional<uint64_t>(1);
    if (!title || !media || !version || !disc || !count) return std::unexpected(std::string("bad xex values"));
    file.content = Content::bytes;
    file.bytes = xex_header(static_cast<uint32_t>(*title), static_cast<uint32_t>(*media), *version,
                            static_cast<uint8_t>(*disc), static_cast<uint8_t>(*count));
  } else {
    return std::unexpected("unknown file form " + kind);
  }
  // For literal contents the size follows from the bytes; the other kinds hold only a size and no
  // data.
  if (file.content == Content::bytes) file.size = file.bytes.size();
  return file;
}

std::expected<FieldChange, std::string> set_statement(const Tokens& t) {
  static constexpr std::string_view kFields[] = {"sector", "size", "left", "right", "attr", "name"};
  FieldChange change;
  change.path = t[1];
  change.field = t[2];
  bool known = false;
  for (const std::string_view field : kFields) known = known || field == change.field;
  if (!known) return std::unexpected("unknown field " + change.field);
  // A name is taken as written before the other forms are tried, so a new name may look like a
  // number or begin with "@".
  if (change.field == "name") {
    change.reference = t[3];
  } else if (t[3].starts_with('@')) {
    change.by_reference = true;
    change.reference = t[3].substr(1);
  } else if (const auto value = number(t[3])) {
    change.number = *value;
  } else {
    return std::unexpected("bad value " + t[3]);
  }
  return change;
}

}  // namespace

std::expected<Description, std::string> parse_description(std::string_view text) {
  Description out;
  size_t line_number = 0;
  while (!text.empty()) {
    // Counted before blank and comment lines are skipped, so error messages match the lines of the
    // source text.
    ++line_number;
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    auto tokens = tokenize(line);
    if (!tokens) return fail(line_number, tokens.error());
    const Tokens& t = *tokens;
    if (t.empty()) continue;
    const std::string& word = t[0];
    if (word == "partition" && t.size() == 2) {
      // The optional around the constant gives the branches a common type with number(). The
      // result must be a multiple of 2048: 4K passes and 1000 is refused. A later partition line
      // replaces an earlier one.
      const auto value = t[1] == "xiso" ? 0 : t[1] == "redump" ? std::optional<uint64_t>(0xFD90000) : number(t[1]);
      if (!value || *value % 2048 != 0) return fail(line_number, "bad partition offset " + t[1]);
      out.partition = *value;
    } else if (word == "dir" && t.size() == 2) {
      out.folders.push_back(t[1]);
    } else if (word == "file" && t.size() >= 4) {
      auto file = file_statement(t);
      if (!file) return fail(line_number, file.error());
      out.files.push_back(std::move(*file));
    } else if (word == "set" && t.size() == 4) {
      auto change = set_statement(t);
      if (!change) return fail(line_number, change.error());
      out.changes.push_back(std::move(*change));
    } else if (word == "truncate" && t.size() == 2) {
      const auto value = number(t[1]);
      if (!value) return fail(line_number, "bad byte count " + t[1]);
      out.truncate = *value;
    } else {
      // Also reached when a known word has the wrong number of tokens, such as dir with two paths.
      return fail(line_number, "unknown statement " + word);
    }
  }
  return out;
}

std::string xex_header(uint32_t title_id, uint32_t media_id, uint32_t version, uint8_t disc_number,
                       uint8_t disc_count) {
  std::string out = "XEX2";
  const auto put = [&out](uint32_t value) {
    // Writes the highest byte first whatever the host's byte order: 0x12000304 goes out as 12 00
    // 03 04.
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
  };
  put(1);   // module flags: a title
  // Equals the length of the finished header: 4 bytes of magic, eleven 4-byte words and 4 single
  // bytes. Adding a field means changing this and perhaps the offset 32 below, which counts the
  // magic and the seven words before the record.
  put(52);  // where the image data would start
  put(0);
  put(0);   // security info offset
  put(1);   // one optional-header entry
  put(0x00040006);
  put(32);  // the execution information record follows the entry
  put(media_id);
  put(version);
  put(version);  // base version
  put(title_id);
  out += '\0';  // platform
  out += '\0';  // executable table
  out += static_cast<char>(disc_number);
  out += static_cast<char>(disc_count);
  return out;
}

// Each byte depends only on the path and its absolute offset, so a file can be produced in pieces
// of any size and still come out the same.
std::string pattern_bytes(std::string_view path, uint64_t offset, size_t n) {
  uint32_t seed = 2166136261u;
  // The cast keeps bytes above 0x7F from being sign-extended where char is signed, which would
  // change the seed between platforms.
  for (const char c : path) seed = (seed ^ static_cast<unsigned char>(c)) * 16777619u;
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    const uint64_t at = offset + i;
    // The product alone repeats every 256 bytes, which would make all 2048-byte blocks of a file
    // identical. Adding at >> 11 shifts each block by one more: with seed 0, offset 0 gives 0 and
    // offset 2048 gives 1.
    out[i] = static_cast<char>((at * 131 + (at >> 11) + seed) & 0xFF);
  }
  return out;
}

}  // namespace xdvdfs_image
