/*
 * Reads a symbol map of "address type name" lines into a list, in file order. Lines that do not
 * fit that form are skipped; only a file that cannot be opened or read is an error.
 */
#include "zav/runtime/nm_map.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace zav::runtime {
namespace {

bool is_hex(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!digit) return false;
  }
  return true;
}

}  // namespace

Expected<std::vector<MapSymbol>> ParseNmMap(const std::filesystem::path& path,
                                            const MapParseOptions& options) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return MakeError(zav::error_code::kOperationFailed, "Cannot open symbol map {}", path.string());
  std::vector<MapSymbol> symbols;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream fields(line);
    std::string address_text, type_text, name;
    // An undefined symbol has no address, so "U puts" fills only two fields and is dropped for its
    // empty name.
    if (!(fields >> address_text >> type_text)) continue;
    // Takes the rest of the line, so names containing spaces stay whole.
    std::getline(fields >> std::ws, name);
    if (name.empty()) continue;
    // Sixteen hex digits fill 64 bits exactly, so the conversion below cannot overflow.
    if (type_text.size() != 1 || address_text.size() > 16 || !is_hex(address_text)) continue;
    uint64_t address = 0;
    std::from_chars(address_text.data(), address_text.data() + address_text.size(), address, 16);
    // With base 0x82000000, 0x1234 becomes 0x82001234, while addresses at or above the base stay
    // unchanged.
    if (options.base_address != 0 && address < options.base_address) address += options.base_address;
    symbols.push_back({std::move(name), address, type_text[0]});
  }
  if (in.bad()) return MakeError(zav::error_code::kOperationFailed, "Failed while reading symbol map {}", path.string());
  return symbols;
}

}  // namespace zav::runtime
