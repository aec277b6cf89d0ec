/*
 * Produces C++ translations by running the emitter over instruction words. TranslateWords does so
 * for a given list of words; TranslateVmx128Twin first builds such a list from marked lines in the
 * case's assembly, with the vector registers renumbered and copied around them, and then calls it
 * too.
 */
#include "groundtruth/emitted_translation.h"

#include <set>
#include <sstream>

#include "codegen/emit/emission_test_support.h"
#include "codegen/isa/instruction_encoder.h"
#include "zav/error_codes.h"

namespace gt {
namespace {

// The trailing space is part of the marker, so what follows it is the bare instruction.
constexpr std::string_view kTwinMarker = "#128 ";
constexpr uint32_t kBlr = 0x4E800020;

std::vector<std::string> TwinLines(const Case& c) {
  std::vector<std::string> lines;
  std::istringstream in(c.assembly);
  for (std::string line; std::getline(in, line);) {
    const size_t start = line.find_first_not_of(" \t");
    if (start != std::string::npos && std::string_view(line).substr(start).starts_with(kTwinMarker)) {
      lines.push_back(line.substr(start + kTwinMarker.size()));
    }
  }
  return lines;
}

// The line with every vector register n (below 32) written as 127 - n, except
// the vperm128 control register, whose field holds 0 to 7 only.
std::string Renumbered(const std::string& line, std::set<int>& named) {
  const size_t space = line.find_first_of(" \t");
  const std::string mnemonic = line.substr(0, space);
  std::string out = mnemonic;
  std::istringstream operands(space == std::string::npos ? "" : line.substr(space));
  size_t index = 0;
  for (std::string operand; std::getline(operands, operand, ','); ++index) {
    operand.erase(0, operand.find_first_not_of(" \t"));
    operand.erase(operand.find_last_not_of(" \t") + 1);
    const bool control = mnemonic == "vperm128" && index == 3;
    // Only a v followed by nothing but digits is a register here, so mnemonics and other operands
    // pass unchanged. Example: v3 becomes v124 and 3 goes into named, while v40 stays as it is.
    if (!control && operand.size() >= 2 && operand[0] == 'v' &&
        operand.find_first_not_of("0123456789", 1) == std::string::npos && std::stoi(operand.substr(1)) < 32) {
      const int n = std::stoi(operand.substr(1));
      named.insert(n);
      operand = fmt::format("v{}", 127 - n);
    }
    out += (index == 0 ? " " : ", ") + operand;
  }
  return out;
}

}  // namespace

Translation TranslateWords(uint32_t address, const std::vector<uint32_t>& words) {
  zav::codegen::testing_support::EmissionImage image;
  image.base = address;
  image.words = words;
  // The size is in bytes, four for each word.
  image.function(address, static_cast<uint32_t>(4 * words.size()));
  return Translation{image.emit(address), fmt::format("sub_{:08X}", address)};
}

bool HasVmx128Twin(const Case& c) { return !TwinLines(c).empty(); }

zav::Expected<Translation> TranslateVmx128Twin(const Case& c, const Snippet& snippet) {
  std::set<int> named;
  std::vector<std::string> body;
  // The body has to be renumbered before the copies are written, because this loop is what fills
  // named.
  for (const std::string& line : TwinLines(c)) body.push_back(Renumbered(line, named));
  std::vector<std::string> lines;
  // For n = 3 this gives "vor128 v124, v3, v3", a copy since OR of a value with itself is that
  // value. Sources are v0 to v31 and targets v96 to v127, so no copy overwrites a register that a
  // later one reads.
  for (int n : named) lines.push_back(fmt::format("vor128 v{0}, v{1}, v{1}", 127 - n, n));
  lines.insert(lines.end(), body.begin(), body.end());
  // The way back, "vor128 v3, v124, v124". It covers registers that the body only reads as well,
  // which then get their own value again.
  for (int n : named) lines.push_back(fmt::format("vor128 v{1}, v{0}, v{0}", 127 - n, n));
  std::vector<uint32_t> words;
  for (const std::string& line : lines) {
    auto word = zav::codegen::testing_support::EncodeInstruction(line);
    if (!word) return zav::MakeError(zav::error_code::kInvalidInput, "{}: [{}] {}", c.source, c.name, word.error().message);
    words.push_back(*word);
  }
  // The return comes after the copies back, or they would not run.
  words.push_back(kBlr);
  return TranslateWords(snippet.address, words);
}

}  // namespace gt
