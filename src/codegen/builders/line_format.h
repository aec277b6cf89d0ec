#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>

#include "codegen/emit/small_copy.h"

// The formatting of the emitted lines. The format texts are checked by fmt
// when the builders are compiled; at run time the common fields (texts,
// integers in decimal or hexadecimal, types that append themselves) are
// written straight into the body, and every other field goes through fmt,
// so a line reads exactly as fmt::format would write it.
namespace zav::codegen::line_format {

// A value that writes its own text: "{}" of it appends that text.
template <typename T>
concept SelfAppending = requires(const T& value, std::string& out) { value.appendTo(out); };

// The end of the text being written: a line is gathered on the stack and
// joins the text in one append.
class LineBuffer {
 public:
  explicit LineBuffer(std::string& out) : out_(out) {}
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;
  ~LineBuffer() { flush(); }

  void put(char c) {
    if (size_ == sizeof(data_)) flush();
    data_[size_++] = c;
  }
  void put(std::string_view text) {
    if (text.size() > sizeof(data_) - size_) {
      flush();
      if (text.size() > sizeof(data_)) {
        out_.append(text);
        return;
      }
    }
    CopySmall(data_ + size_, text.data(), text.size());
    size_ += text.size();
  }
  // The text itself, with everything put so far in it.
  std::string& text() {
    flush();
    return out_;
  }

 private:
  void flush() {
    out_.append(data_, size_);
    size_ = 0;
  }

  std::string& out_;
  char data_[256];
  size_t size_ = 0;
};

// The first '{' or '}' from `at` on, or `end`.
inline const char* NextBrace(const char* at, const char* end) {
  while (at != end && *at != '{' && *at != '}') ++at;
  return at;
}

// One argument of a line with its type erased.
struct Arg {
  const void* value = nullptr;
  // Appends the value as the field's spec asks; false when the spec is not
  // one of the common forms (the caller then lets fmt write the field).
  bool (*append)(LineBuffer& out, const void* value, std::string_view spec) = nullptr;
  // Appends the value through fmt with the spec.
  void (*append_with_fmt)(std::string& out, const void* value, std::string_view spec) = nullptr;
};

// Appends `value` as "{:<spec>}" writes it, through fmt.
template <typename T>
void AppendWithFmt(std::string& out, const void* value, std::string_view spec) {
  const T& typed = *static_cast<const T*>(value);
  if (spec.empty()) {
    fmt::format_to(std::back_inserter(out), "{}", typed);
    return;
  }
  std::string field = "{:";
  field.append(spec);
  field.push_back('}');
  fmt::format_to(std::back_inserter(out), fmt::runtime(field), typed);
}

// Integers: "" decimal, "X" or "x" hexadecimal, "0<width>X" or "0<width>x"
// zero-padded hexadecimal; a negative value with a hexadecimal spec is left
// to fmt.
bool AppendInteger(LineBuffer& out, uint64_t magnitude, bool negative, std::string_view spec);

template <typename T>
bool AppendFast(LineBuffer& out, const void* value, std::string_view spec) {
  const T& typed = *static_cast<const T*>(value);
  if constexpr (std::is_same_v<T, bool>) {
    return false;
  } else if constexpr (std::is_same_v<T, char>) {
    if (!spec.empty()) return false;
    out.put(typed);
    return true;
  } else if constexpr (std::is_integral_v<T>) {
    if constexpr (std::is_signed_v<T>) {
      const bool negative = typed < 0;
      const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(typed) : static_cast<uint64_t>(typed);
      return AppendInteger(out, magnitude, negative, spec);
    } else {
      return AppendInteger(out, static_cast<uint64_t>(typed), false, spec);
    }
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    if (!spec.empty()) return false;
    out.put(std::string_view(typed));
    return true;
  } else if constexpr (SelfAppending<T>) {
    if (!spec.empty()) return false;
    typed.appendTo(out.text());
    return true;
  } else {
    return false;
  }
}

template <typename T>
Arg Erase(const T& value) {
  return {&value, &AppendFast<T>, &AppendWithFmt<T>};
}

// Appends `format` with its fields replaced by `args` ("{}", "{N}", each
// with an optional ":spec"; "{{" and "}}" are single braces). False, with
// `out` as it was, for a text this does not read (a field that nests braces
// in its spec, or one that fmt would refuse).
bool Format(std::string& out, std::string_view format, std::span<const Arg> args);

// Appends one formatted line and a newline.
template <typename... Args>
void AppendLine(std::string& out, fmt::format_string<Args...> format, Args&&... args) {
  const fmt::string_view text = format;
  bool written = false;
  if constexpr (sizeof...(Args) == 0) {
    written = Format(out, {text.data(), text.size()}, {});
  } else {
    const Arg erased[] = {Erase(args)...};
    written = Format(out, {text.data(), text.size()}, erased);
  }
  if (!written) fmt::format_to(std::back_inserter(out), format, std::forward<Args>(args)...);
  out.push_back('\n');
}

}  // namespace zav::codegen::line_format

// fmt writes a self-appending value as its text too: format texts naming one
// are checked, and a field with a spec formats it.
template <typename T>
  requires zav::codegen::line_format::SelfAppending<T>
struct fmt::formatter<T, char, void> : fmt::formatter<std::string_view> {
  template <typename FormatContext>
  auto format(const T& value, FormatContext& ctx) const {
    std::string text;
    value.appendTo(text);
    return fmt::formatter<std::string_view>::format(text, ctx);
  }
};
