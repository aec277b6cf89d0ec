/*
 * Converts between UTF-8, UTF-16 and paths, and trims, splits and compares UTF-8 text. decode_utf8
 * is the one place where bytes become characters: validation, conversion and, through
 * for_each_char, the trimming functions all rest on it, so they agree on what is invalid. The
 * functions that return string_views copy nothing; their results point into the caller's text and
 * must not outlive it.
 */
#include "launcher/text.h"

#ifdef _WIN32
#include "launcher/win32/wide.h"
#endif

namespace launcher {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes the UTF-8 sequence at `pos` and moves past it. An invalid
// sequence moves past its longest valid start (at least one byte) and gives
// nothing, so that each invalid run becomes one replacement character.
std::optional<char32_t> decode_utf8(std::string_view s, size_t& pos) {
  // char may be signed, and without the cast bytes from 0x80 up would compare as negative numbers.
  // The caller makes sure that `pos` is inside the text.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(pos++);
  if (lead < 0x80) return lead;
  size_t length = 0;
  // The range allowed for the next byte. It is narrower right after some lead bytes: E0 and F0
  // rule out overlong forms, ED the surrogates, and F4 anything above U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  char32_t cp = 0;
  // C0 and C1 could only start overlong forms, so they are refused along with stray continuation
  // bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return std::nullopt;
  }
  for (size_t n = 0; n < length; ++n) {
    // `pos` stays on the byte that does not fit, so it is read next as a start of its own: E2 82
    // 41 gives one invalid run and then "A".
    if (pos >= s.size() || byte(pos) < low || byte(pos) > high) return std::nullopt;
    // Each byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (byte(pos) & 0x3F);
    ++pos;
    low = 0x80;
    high = 0xBF;
  }
  return cp;
}

// Does no checking: the callers pass decoded characters or the replacement, never a surrogate.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Calls visit(start, end, is_space) for each character of the text.
template <typename Visit>
void for_each_char(std::string_view text, Visit&& visit) {
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = pos;
    const auto cp = decode_utf8(text, pos);
    // Invalid bytes count as non-blank, so trimming does not remove them.
    visit(start, pos, cp && is_unicode_space(*cp));
  }
}

template <bool kLossy>
std::optional<std::string> from_utf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      unit = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      // A surrogate without its partner has no UTF-8 form: the strict version gives up on the
      // whole text, the lossy one replaces just this unit.
      if (!kLossy) return std::nullopt;
      unit = kReplacement;
    }
    append_utf8(out, unit);
  }
  return out;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  size_t pos = 0;
  while (pos < bytes.size()) {
    if (!decode_utf8(bytes, pos)) return false;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t pos = 0;
  while (pos < bytes.size()) {
    append_utf8(out, decode_utf8(bytes, pos).value_or(kReplacement));
  }
  return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  // Enough for any input: no sequence yields more UTF-16 units than it has bytes, and an invalid
  // run yields one.
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const char32_t cp = decode_utf8(text, pos).value_or(kReplacement);
    if (cp >= 0x10000) {
      // The reverse of the joining in from_utf16: 0x1F600 less 0x10000 is 0xF600, which splits
      // into 0x3D and 0x200, giving D83D DE00.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

// The lossy version always returns a value, so it can be dereferenced unchecked.
std::string utf16_to_utf8_lossy(std::u16string_view text) { return *from_utf16<true>(text); }

std::optional<std::string> utf16_to_utf8(std::u16string_view text) { return from_utf16<false>(text); }

std::string path_text(const fs::path& path) {
#ifdef _WIN32
  return narrow(path.native());
#else
  // Here a path is plain bytes, passed on without a check that they are UTF-8.
  return path.native();
#endif
}

fs::path text_path(std::string_view text) {
#ifdef _WIN32
  return fs::path(wide(text));
#else
  return fs::path(std::string(text));
#endif
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Independent of the locale; bytes outside A to Z, those of non-ASCII characters included, must
  // match exactly.
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view trim_unicode(std::string_view text) {
  // text.size() means that no non-blank character was seen yet; no character can start there.
  size_t first = text.size();
  size_t last = 0;
  for_each_char(text, [&](size_t start, size_t end, bool space) {
    if (space) return;
    if (first == text.size()) first = start;
    last = end;
  });
  return first == text.size() ? std::string_view() : text.substr(first, last - first);
}

std::string_view trim_end_unicode(std::string_view text) {
  size_t last = 0;
  for_each_char(text, [&](size_t, size_t end, bool space) {
    if (!space) last = end;
  });
  return text.substr(0, last);
}

std::vector<std::string_view> split_whitespace(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t piece_start = std::string_view::npos;
  for_each_char(text, [&](size_t start, size_t, bool space) {
    if (space && piece_start != std::string_view::npos) {
      pieces.push_back(text.substr(piece_start, start - piece_start));
      piece_start = std::string_view::npos;
    } else if (!space && piece_start == std::string_view::npos) {
      piece_start = start;
    }
  });
  // The last piece has no blank after it to close it, so it is added here.
  if (piece_start != std::string_view::npos) pieces.push_back(text.substr(piece_start));
  return pieces;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  // A newline at the very end starts no further line: "a\r\n\nb\n" gives "a", "" and "b", and an
  // empty text gives no lines.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace launcher
