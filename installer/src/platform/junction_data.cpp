/*
 * Builds the byte buffer that turns a folder into a junction. The target is first reduced to its
 * plain drive or share form, then written twice, as substitute name and as print name, behind a
 * header of little-endian fields. Both names are UTF-16 with a terminator that the length fields
 * leave out.
 */
#include "platform/junction_data.h"

#include <cstdint>

namespace installer::platform {

namespace {

constexpr uint32_t kMountPointTag = 0xA0000003;  // IO_REPARSE_TAG_MOUNT_POINT
constexpr size_t kMaximumReparseData = 16 * 1024;
constexpr size_t kHeaderBytes = 8;               // tag, data length, reserved
constexpr size_t kMountPointFieldBytes = 8;      // the four name offsets and lengths

bool separator(char16_t c) { return c == u'\\' || c == u'/'; }

bool letter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

void put16(std::string& out, size_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

void put_name(std::string& out, std::u16string_view name) {
  for (const char16_t c : name) put16(out, separator(c) ? u'\\' : c);
  put16(out, 0);
}

}  // namespace

std::optional<std::string> mount_point_reparse_data(std::u16string_view target) {
  std::u16string_view print = target;
  if (print.size() >= 4 && separator(print[0]) && separator(print[1]) && print[2] == u'?' && separator(print[3])) {
    print.remove_prefix(4);
    if (print.size() >= 4 && print.substr(0, 3) == u"UNC" && separator(print[3])) {
      print.remove_prefix(4);
      // "\\?\UNC\server\share" becomes "\\server\share" and goes through the checks again as an
      // ordinary share path.
      return mount_point_reparse_data(u"\\\\" + std::u16string(print));
    }
  }
  std::u16string substitute = u"\\??\\";
  if (print.size() >= 3 && letter(print[0]) && print[1] == u':' && separator(print[2])) {
    substitute += print;
  } else if (print.size() >= 3 && separator(print[0]) && separator(print[1]) && !separator(print[2])) {
    substitute += u"UNC\\";
    substitute += print.substr(2);
  } else {
    return std::nullopt;
  }

  const size_t substitute_bytes = substitute.size() * 2;
  const size_t print_bytes = print.size() * 2;
  // For "C:\a" the substitute name takes 16 bytes and the print name 8, so the data length is 8 +
  // 16 + 2 + 8 + 2 = 36 and the print name starts at offset 18.
  const size_t data_length = kMountPointFieldBytes + substitute_bytes + 2 + print_bytes + 2;
  // This limit also keeps every length and offset below within the 16 bits that put16 writes.
  if (kHeaderBytes + data_length > kMaximumReparseData) return std::nullopt;

  std::string out;
  out.reserve(kHeaderBytes + data_length);
  put32(out, kMountPointTag);
  put16(out, data_length);
  put16(out, 0);
  put16(out, 0);                     // substitute name offset
  put16(out, substitute_bytes);      // and length, without the terminator
  put16(out, substitute_bytes + 2);  // print name offset
  put16(out, print_bytes);
  put_name(out, substitute);
  put_name(out, print);
  return out;
}

}  // namespace installer::platform
