/*
 * Formats guest printf-style text by handing each conversion to the host's snprintf.
 * FormatGuestText copies literal text, parses a conversion's parts into a Conversion and calls
 * Convert, which takes a value, narrows it to its guest width and prints it. One ArgumentList and
 * one read position are shared throughout, so arguments are used strictly from left to right, and
 * a '*' takes its value before the conversion it belongs to.
 */
#include "imports/guest_format.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace zav::imports {
namespace {

// A plain l means 32 bits here, the same as no modifier, so it has no kind of its own.
enum class Length { kDefault, kChar, kShort, kLong64 };

struct Conversion {
  std::string flags;
  std::string width;
  std::string precision;  // with its '.', or empty
  Length length = Length::kDefault;
  // Stays 0 when the format ends before a conversion letter.
  char type = 0;
};

// Hands out the arguments one at a time. Callers must check empty() before take(), which does no
// bounds check.
class ArgumentList {
 public:
  explicit ArgumentList(std::span<const uint64_t> arguments) : arguments_(arguments) {}
  bool empty() const { return next_ == arguments_.size(); }
  uint64_t take() { return arguments_[next_++]; }

 private:
  std::span<const uint64_t> arguments_;
  std::size_t next_ = 0;
};

// The first snprintf only measures; the second prints into a buffer with one extra byte for the
// terminator, which the final resize drops. An empty or failed result gives an empty string.
template <typename... Args>
std::string Printf(const std::string& spec, Args... args) {
  const int size = std::snprintf(nullptr, 0, spec.c_str(), args...);
  if (size <= 0) return {};
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  std::snprintf(text.data(), text.size(), spec.c_str(), args...);
  text.resize(static_cast<std::size_t>(size));
  return text;
}

// The digits, or a '*' that takes its value from the arguments.
bool ReadCount(std::string_view format, std::size_t& at, ArgumentList& arguments, std::string& out) {
  // The value is put into the spec as decimal text, so a width argument of 8 turns `%*d` into
  // `%8d`. A width of -8 becomes `%-8d`, which printf reads as left-aligned.
  if (at < format.size() && format[at] == '*') {
    ++at;
    if (arguments.empty()) return false;
    out += std::to_string(static_cast<int32_t>(arguments.take()));
    return true;
  }
  while (at < format.size() && format[at] >= '0' && format[at] <= '9') out += format[at++];
  return true;
}

Length ReadLength(std::string_view format, std::size_t& at) {
  const std::string_view rest = format.substr(at);
  // Longer modifiers must come before their prefixes: with "h" tried first, "%hhd" would leave the
  // second h as the conversion letter.
  for (const auto& [text, length] : {std::pair{std::string_view("hh"), Length::kChar},
                                     {"h", Length::kShort},
                                     {"ll", Length::kLong64},
                                     {"I64", Length::kLong64},
                                     {"I32", Length::kDefault},
                                     {"l", Length::kDefault}}) {
    if (rest.starts_with(text)) {
      at += text.size();
      return length;
    }
  }
  return Length::kDefault;
}

// Registers hold 64 bits, so the value is cut to its guest width and sign-extended: 0xFFFFFFFF
// gives -1 by default but 4294967295 with ll.
int64_t Signed(uint64_t value, Length length) {
  switch (length) {
    case Length::kChar: return static_cast<int8_t>(value);
    case Length::kShort: return static_cast<int16_t>(value);
    case Length::kLong64: return static_cast<int64_t>(value);
    case Length::kDefault: break;
  }
  return static_cast<int32_t>(value);
}

// Cuts the same way but fills with zeros: 0xFFFFFFFF gives 65535 with h and 255 with hh.
uint64_t Unsigned(uint64_t value, Length length) {
  switch (length) {
    case Length::kChar: return static_cast<uint8_t>(value);
    case Length::kShort: return static_cast<uint16_t>(value);
    case Length::kLong64: return value;
    case Length::kDefault: break;
  }
  return static_cast<uint32_t>(value);
}

// The text of one conversion, or nothing when it cannot be filled.
bool Convert(const uint8_t* base, const Conversion& c, ArgumentList& arguments, std::string& out) {
  // The guest's length modifier is left out, because the integer cases add "ll" to match the long
  // long they pass.
  const std::string spec = "%" + c.flags + c.width + c.precision;
  if (c.type == '%') {
    out += '%';
    return true;
  }
  // The test for 0 is needed because strchr also finds the terminator. Returning before take()
  // leaves the argument for the next conversion.
  if (c.type == 0 || std::strchr("diouxXcsp", c.type) == nullptr || arguments.empty()) return false;
  const uint64_t value = arguments.take();
  switch (c.type) {
    case 'd':
    case 'i':
      out += Printf(spec + "lld", static_cast<long long>(Signed(value, c.length)));
      return true;
    case 'c':
      out += Printf("%" + c.flags + c.width + "c", static_cast<int>(static_cast<unsigned char>(value)));
      return true;
    case 's': {
      const auto address = static_cast<uint32_t>(value);
      const std::string text = address == 0 ? std::string("(null)") : ReadGuestString(base, address);
      out += Printf(spec + "s", text.c_str());
      return true;
    }
    case 'p':
      out += Printf("%" + c.flags + c.width + "08X", static_cast<unsigned>(static_cast<uint32_t>(value)));
      return true;
    default:
      // For "%5hx" and 0x12345 the value is cut to 0x2345 and printed with "%5llx", giving one
      // space and "2345".
      out += Printf(spec + "ll" + c.type, static_cast<unsigned long long>(Unsigned(value, c.length)));
      return true;
  }
}

}  // namespace

std::string ReadGuestString(const uint8_t* base, uint32_t address, std::size_t limit) {
  std::string text;
  // The 64-bit counter lets the loop end after address 0xFFFFFFFF, where a 32-bit one would wrap
  // to 0.
  for (uint64_t a = address; a < (uint64_t{1} << 32) && text.size() < limit; ++a) {
    const char c = static_cast<char>(base[a]);
    if (c == '\0') break;
    text += c;
  }
  return text;
}

std::string FormatGuestText(const uint8_t* base, const std::string& format, std::span<const uint64_t> arguments) {
  ArgumentList list(arguments);
  std::string out;
  std::size_t at = 0;
  while (at < format.size()) {
    const std::size_t percent = format.find('%', at);
    out.append(format, at, percent == std::string::npos ? std::string::npos : percent - at);
    if (percent == std::string::npos) break;
    at = percent + 1;
    Conversion c;
    while (at < format.size() && std::strchr("-+ #0", format[at]) != nullptr) c.flags += format[at++];
    bool filled = ReadCount(format, at, list, c.width);
    if (filled && at < format.size() && format[at] == '.') {
      c.precision = ".";
      ++at;
      filled = ReadCount(format, at, list, c.precision);
    }
    c.length = ReadLength(format, at);
    if (at < format.size()) c.type = format[at++];
    // Copies from the percent sign up to the last character parsed. When a '*' found no argument,
    // parsing stopped early, and the rest of that conversion follows as literal text.
    if (!filled || !Convert(base, c, list, out)) out.append(format, percent, at - percent);
  }
  return out;
}

}  // namespace zav::imports
