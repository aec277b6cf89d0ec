#pragma once

#include <string>
#include <utility>
#include <vector>

// What a setup stub would find in a setup file: walks the trailer and the
// entry records independently of the writer.
namespace installer::test {

struct ReadPayload {
  std::string stub;
  std::vector<std::pair<std::string, std::string>> entries;  // name, bytes
};

// The stub and the entries; the error says where the file is not what the
// stub relies on.
std::pair<ReadPayload, std::string> read_payload(const std::string& file);

}  // namespace installer::test
