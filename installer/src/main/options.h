#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "toml/manifest.h"

namespace installer {

// The parsed command line.
struct InstallerOptions {
  std::string command;  // "install" unless a command word or -h/--help is given
  std::optional<std::filesystem::path> game;
  std::optional<std::filesystem::path> iso;
  std::optional<std::filesystem::path> python;
  std::optional<std::filesystem::path> root;
  std::optional<std::filesystem::path> out;
  std::optional<std::string> repo;
  std::optional<std::string> branch;
  std::optional<std::string> cpu;  // "auto", "avx2", "compat" or "both"
  std::optional<uint64_t> jobs;
  std::optional<uint64_t> build_jobs;
  bool regen = false;
  bool no_build = false;
  bool force = false;
  bool allow_leaks = false;
  bool keep_fresh = false;
  bool yes = false;
  bool check = false;
  bool interactive = false;  // started by a double click or a drop: wait for Enter at the end
  bool from_update = false;  // only the update's rebuild sets it
};

// What every command receives: the options, the checkout, its installer
// folder and the port manifest.
struct InstallerContext {
  InstallerOptions options;
  std::filesystem::path root;
  std::filesystem::path installer;
  PortManifest manifest;
};

}  // namespace installer
