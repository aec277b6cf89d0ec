/*
 * Sets up what the toolchain tests run against: fake programs copied from one helper executable,
 * and a small Python wheel written byte by byte. A fake program takes its rules from an ".answers"
 * file beside it and its runs are read back from a ".log" file there, so a test places programs,
 * runs the probe and then reads the logs. For the wheel, the contents are digested into a RECORD
 * entry first, and the whole list is then packed as a zip.
 */
#include "toolchain/toolchain_fixture.h"

#include <array>
#include <cstdint>
#include <fstream>

#include "hash/hash.h"
#include "platform/platform.h"
#include "util/text.h"

namespace installer::test {

fs::path here(const fs::path& folder, std::string_view windows_rel) {
  return platform::join_windows(folder, windows_rel);
}

fs::path stand_in(const fs::path& folder, std::string_view windows_rel, std::string_view rules) {
  const fs::path program = here(folder, windows_rel);
  fs::create_directories(program.parent_path());
  fs::copy_file(sibling_program("installer_test_tool"), program, fs::copy_options::overwrite_existing);
  // The temporary stream closes at the end of this statement, so the rules are on disk before the
  // path is returned. An older ".log" beside the program is not cleared.
  std::ofstream(text_path(path_text(program) + ".answers"), std::ios::binary) << rules;
  return program;
}

// A rule is one line with a tab after the words, so tabs and line breaks in the text must be
// escaped. Backslashes are doubled to keep a literal "\n" in the text apart from a real line
// break.
std::string print_rule(std::string_view words, std::string_view text) {
  std::string out = std::string(words) + "\tprint ";
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out + "\n";
}

std::string runs_of(const fs::path& program) { return slurp(text_path(path_text(program) + ".log")); }

std::string path_list(std::initializer_list<fs::path> folders) {
  std::string out;
  for (const fs::path& folder : folders) {
    if (!out.empty()) out += platform::path_list_separator(kNativePathStyle);
    out += path_text(folder);
  }
  return out;
}

Captured probe(std::vector<ProcessArg> args, const EnvList& env, const std::optional<fs::path>& cwd) {
  ProcessCommand command;
  command.program = sibling_program("installer_test_toolchain");
  command.args = std::move(args);
  command.env = env;
  command.cwd = cwd;
  return capture(std::move(command));
}

std::string with(std::string text, std::initializer_list<std::pair<std::string_view, std::string>> values) {
  for (const auto& [name, value] : values) {
    const std::string token = "<" + std::string(name) + ">";
    // The search goes on behind the inserted value, so a value that contains its own token cannot
    // loop forever. Later pairs do see text inserted by earlier ones.
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size())) {
      text.replace(at, token.size(), value);
    }
  }
  return text;
}

namespace {

uint32_t crc32(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    // Without the cast, a byte above 0x7F could be sign-extended and disturb the upper 24 bits.
    crc ^= static_cast<uint8_t>(c);
    // Subtracting the low bit from zero gives a mask of all ones or all zeros, which applies the
    // polynomial without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void put16(std::string& out, uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

// A zip archive of stored (uncompressed) entries.
std::string zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  constexpr uint32_t kDate = (1 << 5) | 1;  // 1980-01-01
  std::string out;
  std::string directory;
  for (const auto& [name, data] : entries) {
    // Taken before the local header is appended, because the directory must point at that header's
    // first byte.
    const uint32_t offset = static_cast<uint32_t>(out.size());
    const uint32_t crc = crc32(data);
    const auto size = static_cast<uint32_t>(data.size());
    // These fields stand in the same order in the local header and in the directory record, so
    // they are built once. Both sizes are equal because nothing is compressed.
    std::string common;
    put16(common, 0);  // flags
    put16(common, 0);  // stored
    put16(common, 0);  // time
    put16(common, kDate);
    put32(common, crc);
    put32(common, size);
    put32(common, size);
    put16(common, static_cast<uint32_t>(name.size()));
    put16(common, 0);  // extra field
    put32(out, 0x04034b50);
    put16(out, 20);
    out += common + name + data;
    put32(directory, 0x02014b50);
    put16(directory, 20);
    put16(directory, 20);
    directory += common;
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, 0);  // external attributes
    put32(directory, offset);
    directory += name;
  }
  const auto directory_offset = static_cast<uint32_t>(out.size());
  out += directory;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<uint32_t>(entries.size()));
  put16(out, static_cast<uint32_t>(entries.size()));
  put32(out, static_cast<uint32_t>(directory.size()));
  put32(out, directory_offset);
  put16(out, 0);
  return out;
}

// The digest of a wheel's RECORD: urlsafe base64 of the SHA-256, unpadded.
std::string record_digest(std::string_view data) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  const std::string hex = sha256_hex(data);
  std::string bytes;
  for (size_t i = 0; i < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  std::string out;
  uint32_t buffer = 0;
  int bits = 0;
  for (const char c : bytes) {
    buffer = (buffer << 8) | static_cast<uint8_t>(c);
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out += kAlphabet[(buffer >> bits) & 0x3F];
    }
  }
  // The 32 digest bytes are 256 bits: 42 full groups of six, with four bits left. Two zero bits
  // fill up the last group, which makes 43 characters.
  if (bits > 0) out += kAlphabet[(buffer << (6 - bits)) & 0x3F];
  return "sha256=" + out;
}

}  // namespace

fs::path write_sample_wheel(const fs::path& folder, std::string_view version) {
  const std::string info = "tovin_sample-" + std::string(version) + ".dist-info/";
  std::vector<std::pair<std::string, std::string>> entries = {
      {"tovin_sample/__init__.py", "VALUE = 'sample " + std::string(version) + "'\n"},
      {info + "METADATA", "Metadata-Version: 2.1\nName: tovin-sample\nVersion: " + std::string(version) + "\n"},
      {info + "WHEEL", "Wheel-Version: 1.0\nGenerator: tovin2-installer-tests\nRoot-Is-Purelib: true\n"
                       "Tag: py3-none-any\n"},
  };
  std::string record;
  for (const auto& [name, data] : entries) {
    record += name + "," + record_digest(data) + "," + std::to_string(data.size()) + "\n";
  }
  // RECORD cannot contain its own digest, so its line leaves digest and size blank.
  record += info + "RECORD,,\n";
  entries.emplace_back(info + "RECORD", record);
  fs::create_directories(folder);
  const fs::path wheel = folder / ("tovin_sample-" + std::string(version) + "-py3-none-any.whl");
  std::ofstream(wheel, std::ios::binary) << zip(entries);
  return wheel;
}

}  // namespace installer::test
