#pragma once

#include <string>
#include <string_view>

#include "launcher/text.h"

// UTF-8 texts to the UTF-16 strings of the Windows API and back.
namespace launcher {

inline std::wstring wide(std::string_view text) {
  const std::u16string units = utf8_to_utf16(text);
  return std::wstring(units.begin(), units.end());
}

inline std::string narrow(std::wstring_view text) {
  return utf16_to_utf8_lossy(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

}  // namespace launcher
