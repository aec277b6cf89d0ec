#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "util/text.h"

namespace installer {

// A failed operating-system call: the system's message for the error code
// followed by " (os error N)", or the file routines' own short text.
enum class SysErrorKind { other, not_found };
struct SysError {
  std::string text;
  SysErrorKind kind = SysErrorKind::other;
};

template <typename T = void>
using SysResult = std::expected<T, SysError>;

// What every fallible installer operation returns: its value or a message
// text that names the action and the path.
template <typename T = void>
using Result = std::expected<T, std::string>;

inline std::string display(const std::filesystem::path& path) { return path_text(path); }
inline std::string display(std::string_view text) { return std::string(text); }
inline std::string display(const std::string& text) { return text; }
inline std::string display(const char* text) { return text; }

// One error context: the action text with its values in front of the
// system error text, "{action}: {system error}".
struct ErrorContext {
  std::string_view action;

  template <typename... Values>
  std::string operator()(const SysError& error, const Values&... values) const {
    return fill(action, {std::string_view(display(values))...}) + ": " + error.text;
  }

  // Passes a value through unchanged and words a failure.
  template <typename T, typename... Values>
  Result<T> wrap(SysResult<T>&& result, const Values&... values) const {
    if (!result) return std::unexpected((*this)(result.error(), values...));
    if constexpr (std::is_void_v<T>) {
      return {};
    } else {
      return std::move(*result);
    }
  }
};

inline constexpr ErrorContext reading_error{"reading {}"};
inline constexpr ErrorContext reading_dir_error{"reading {}"};
inline constexpr ErrorContext opening_error{"opening {}"};
inline constexpr ErrorContext opening_input_error{"opening {}"};
inline constexpr ErrorContext creating_file_error{"creating {}"};
inline constexpr ErrorContext creating_output_error{"creating {}"};
inline constexpr ErrorContext creating_dir_error{"creating {}"};
inline constexpr ErrorContext creating_parent_error{"creating {}"};
inline constexpr ErrorContext writing_error{"writing {}"};
inline constexpr ErrorContext writing_update_error{"writing {}"};
inline constexpr ErrorContext renaming_error{"renaming {} -> {}"};
inline constexpr ErrorContext renaming_temp_error{"renaming {}"};
inline constexpr ErrorContext replacing_error{"replacing {}"};
inline constexpr ErrorContext removing_error{"removing {}"};
inline constexpr ErrorContext replacing_in_use_error{"replacing {} (is the game still running?)"};
inline constexpr ErrorContext copying_error{"copying {} -> {}"};
inline constexpr ErrorContext disc_read_error{"reading {} from the disc image"};
inline constexpr ErrorContext start_error{"could not start: {}"};
inline constexpr ErrorContext spawn_error{"could not start: {}"};

}  // namespace installer
