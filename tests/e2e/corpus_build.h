#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/tools.h"
#include "zav/error.h"

namespace e2e {

// One way of compiling the corpus: its name ("O2") and the flags it adds;
// and the configuration switches (keys set to true) it is recompiled with.
struct Level {
  std::string name;
  std::vector<std::string> flags;
  std::vector<std::string> switches = {};
};
inline void PrintTo(const Level& level, std::ostream* out) { *out << level.name; }

// The corpus as one guest executable.
struct GuestExecutable {
  std::filesystem::path xex;                    // <dir>/game/default.xex
  std::map<std::string, uint32_t> functions;    // function symbols and their addresses
};

// The corpus sources (every .c file of the corpus folder), sorted by name.
std::vector<std::filesystem::path> CorpusSources(const Tools& tools);

// Compiles the sources as one translation unit into assembly with the cross
// compiler and builds the XEX2 file from it with the fixture builder: one
// .pdata record per function, base 0x82000000.
zav::Expected<GuestExecutable> BuildCorpus(const Tools& tools, const std::vector<std::filesystem::path>& sources,
                                           const Level& level, const std::filesystem::path& dir);

}  // namespace e2e
