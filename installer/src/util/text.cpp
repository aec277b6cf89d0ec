/*
 * Converts text between UTF-8, UTF-16, native path strings and program arguments, and adds small
 * helpers for ASCII case, trimming, lines, numbers and templates. decode_utf8 is the one UTF-8
 * reader: validation, lossy repair, conversion to UTF-16 and trimming all step a position through
 * it, while append_utf8 encodes single code points. Lossy routes put U+FFFD where strict ones give
 * nothing. trim_unicode and take_line return views into the caller's buffer, which must outlive
 * them.
 */
#include "util/text.h"

#include <algorithm>
#include <type_traits>

namespace installer {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at `pos` and moves past it. An invalid
// sequence moves past its maximal valid prefix (at least one byte) and
// gives nothing, so that each invalid run maps to one replacement.
std::optional<char32_t> decode_utf8(std::string_view s, size_t& pos) {
  // Plain char may be signed; without the cast, bytes from 0x80 up would compare as negative
  // numbers.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(pos);
  ++pos;
  if (lead < 0x80) return lead;
  size_t length = 0;
  // Bounds for the next continuation byte. Only the first one after certain leads is narrower: E0
  // and F0 raise the low end to exclude overlong forms, ED lowers the high end to exclude
  // surrogates, and F4 lowers it to stop at U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  char32_t cp = 0;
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
    // Stray continuation bytes end here, as do C0, C1 and F5 to FF, which begin no valid sequence;
    // just the one byte is consumed.
    return std::nullopt;
  }
  for (size_t n = 0; n < length; ++n) {
    // The offending byte is not consumed, so it is decoded afresh by the next call: E2 82 41 gives
    // one failure and then "A".
    if (pos >= s.size() || byte(pos) < low || byte(pos) > high) return std::nullopt;
    // Each continuation byte adds six bits: for E2 82 AC, cp goes from 2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (byte(pos) & 0x3F);
    ++pos;
    low = 0x80;
    high = 0xBF;
  }
  return cp;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Shared body of the strict and lossy conversions; only the strict one can return nothing, at the
// first unpaired surrogate.
template <bool kLossy>
std::optional<std::string> from_utf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      if (!kLossy) return std::nullopt;
      append_utf8(out, kReplacement);
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  // The loop needs no increment because decode_utf8 moves pos by at least one byte, even on
  // failure.
  for (size_t pos = 0; pos < bytes.size();) {
    if (!decode_utf8(bytes, pos)) return false;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t pos = 0; pos < bytes.size();) {
    const size_t start = pos;
    if (decode_utf8(bytes, pos)) {
      out.append(bytes.substr(start, pos - start));
    } else {
      append_utf8(out, kReplacement);
    }
  }
  return out;
}

// Surrogates and values above 0x10FFFF are not checked here, so callers must rule them out first.
// The size of the code point picks one to four bytes: 0xE9 becomes C3 A9.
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

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const char32_t cp = decode_utf8(text, pos).value_or(kReplacement);
    if (cp >= 0x10000) {
      // The 20 bits left after subtracting 0x10000 are split in two: the upper ten go into the
      // high surrogate, the lower ten into the low one.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

// The dereference holds because the lossy form has no path that returns nothing.
std::string utf16_to_utf8_lossy(std::u16string_view text) { return *from_utf16<true>(text); }

std::optional<std::string> utf16_to_utf8(std::u16string_view text) {
  return from_utf16<false>(text);
}

namespace {

// Native path strings: bytes as they are, or UTF-16 converted.
template <typename String>
std::string native_text(const String& native) {
  // The branch must be chosen at compile time: returning a wide native string as std::string would
  // not compile.
  if constexpr (std::is_same_v<typename String::value_type, char>) {
    return native;
  } else {
    // Unpaired surrogates in a native name become U+FFFD, so text made from such a path does not
    // lead back to the same path.
    return utf16_to_utf8_lossy(std::u16string(native.begin(), native.end()));
  }
}

template <typename String>
String native_string(std::string_view text) {
  if constexpr (std::is_same_v<typename String::value_type, char>) {
    return String(text);
  } else {
    const std::u16string wide = utf8_to_utf16(text);
    return String(wide.begin(), wide.end());
  }
}

}  // namespace

std::vector<std::string> arguments_text(int argc, char** argv) {
  // With argc 0 the start stays at argv instead of passing the end of the range.
  return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

std::vector<std::string> arguments_text(int argc, wchar_t** argv) {
  std::vector<std::string> out;
  for (int i = 1; i < argc; ++i) {
    const std::wstring_view arg = argv[i];
    if constexpr (sizeof(wchar_t) == 2) {
      out.push_back(utf16_to_utf8_lossy(std::u16string(arg.begin(), arg.end())));
    } else {
      // A wider wchar_t holds a whole code point, so no pairs are joined; surrogates and
      // out-of-range values are replaced before append_utf8 would encode them.
      std::string text;
      for (const wchar_t c : arg) {
        const auto cp = static_cast<char32_t>(c);
        append_utf8(text, cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? kReplacement : cp);
      }
      out.push_back(std::move(text));
    }
  }
  return out;
}

std::string path_text(const std::filesystem::path& path) { return native_text(path.native()); }

std::filesystem::path text_path(std::string_view text) {
  return std::filesystem::path(native_string<std::filesystem::path::string_type>(text));
}

// Independent of the locale, and bytes of multi-byte UTF-8 sequences pass unchanged.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

std::string_view trim_unicode(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t pos = begin;
    const auto cp = decode_utf8(text, pos);
    // Invalid bytes are not white space; they end the trimming and stay in the text.
    if (!cp || !is_unicode_space(*cp)) break;
    begin = pos;
  }
  size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last sequence (at most four bytes).
    size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    size_t pos = start;
    const auto cp = decode_utf8(text, pos);
    // The decoded sequence must end exactly at end. With a space followed by a stray 0x80,
    // decoding succeeds at the space but stops one byte short, so both are kept.
    if (!cp || pos != end || !is_unicode_space(*cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string_view take_line(std::string_view& rest) {
  const size_t end = rest.find('\n');
  std::string_view line = rest.substr(0, end);
  // A final "\n" leaves rest empty, so "a\n" and "a" both give one line and no empty line after
  // it.
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

std::string char_of_byte(unsigned char byte) {
  std::string out;
  append_utf8(out, byte);
  return out;
}

std::expected<uint64_t, std::string> parse_unsigned(std::string_view text) {
  if (text.empty()) return std::unexpected("cannot parse integer from empty string");
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::unexpected("invalid digit found in string");
  uint64_t value = 0;
  constexpr uint64_t kMax = ~uint64_t{0};
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::unexpected("invalid digit found in string");
    const auto digit = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, since unsigned overflow would wrap silently. At
    // 1844674407370955161 a further digit 5 still fits, giving the maximum, while 6 lowers the
    // limit to 1844674407370955160 and is refused.
    if (value > (kMax - digit) / 10) return std::unexpected("number too large to fit in target type");
    value = value * 10 + digit;
  }
  return value;
}

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string out;
  auto next = values.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    const std::string_view rest = pattern.substr(i);
    // Doubled braces are tested first, so "{{}}" gives "{}" without taking a value.
    if (rest.starts_with("{{") || rest.starts_with("}}")) {
      out += pattern[i];
      ++i;
    } else if (rest.starts_with("{}") && next != values.end()) {
      out += *next++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace installer
