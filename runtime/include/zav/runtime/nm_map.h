#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "zav/error.h"

namespace zav::runtime {

struct MapParseOptions {
  // Addresses below this base are offsets from it; 0 takes every address as is.
  uint64_t base_address = 0;
};

struct MapSymbol {
  std::string name;
  uint64_t address = 0;
  char type = '?';  // nm's symbol type letter
};

// Reads the symbol lines of `nm` output ("ADDRESS TYPE NAME"). Lines without
// an address (undefined symbols) and lines that are not symbol lines are
// skipped. Error code 1 when the file cannot be read.
Expected<std::vector<MapSymbol>> ParseNmMap(const std::filesystem::path& path,
                                            const MapParseOptions& options);

}  // namespace zav::runtime
