#pragma once

#include <optional>
#include <string>
#include <vector>

// The port's patch set, installer/generated.lock with one unified diff per
// changed file under installer/patches/: every generated file with the hash
// the pipeline produces and the hash it must have after the port's edits.
namespace installer {

struct PatchEntry {
  std::string path;                 // below the checkout root, "/"-separated
  std::optional<std::string> base;  // absent: the pipeline does not produce the file
  std::optional<std::string> final;  // absent: the file must not exist after patching
};

struct PatchSet {
  std::vector<PatchEntry> entries;  // in file order
  std::optional<std::string> xex;   // the default.xex the set was made from
};

}  // namespace installer
