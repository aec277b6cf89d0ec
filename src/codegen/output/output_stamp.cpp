/*
 * Lets a run recognise that earlier output still fits its inputs. ComputeInputFingerprint
 * condenses the version, flag lines and file digests into one hash; an OutputStamp stores that
 * hash with the list of produced files, and IsUpToDate compares it with a newly computed one. A
 * stamp that Load cannot use gives no value, so callers handle it like a first run.
 */
#include "codegen/output/output_stamp.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "codegen/log_categories.h"
#include "codegen/output/output_files.h"
#include "zav/hash.h"

namespace zav::codegen {
namespace {

using Json = nlohmann::json;

// Written by Serialize and required by Load; a stamp with another number is passed over without a
// log message.
constexpr int kStampVersion = 1;

// 100-nanosecond ticks between 1601-01-01 and 1970-01-01.
constexpr int64_t kTicksFrom1601To1970 = 116444736000000000;

// Whether the path names something (links followed); any error of the
// query counts as absent.
bool Present(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  return !error && status.type() != std::filesystem::file_type::not_found;
}

// A digest that a later successful read will not match: size and time.
std::string UnreadableDigest(const std::filesystem::path& path) {
  std::error_code error;
  uint64_t size = std::filesystem::file_size(path, error);
  // A failed query is replaced by an extreme value, so a text results even if neither size nor
  // time is available.
  if (error) size = std::numeric_limits<uint64_t>::max();
  int64_t ticks = std::numeric_limits<int64_t>::min();
  const std::filesystem::file_time_type written = std::filesystem::last_write_time(path, error);
  if (!error) {
    const auto since_epoch = std::chrono::file_clock::to_sys(written).time_since_epoch();
    // Counts in units of 100 ns from 1601: a file of 20 bytes written at the start of 1970 gives
    // "<unreadable:20:116444736000000000>", and one second later the last number is larger by
    // 10000000.
    ticks = std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10000000>>>(since_epoch)
                .count() +
            kTicksFrom1601To1970;
  }
  return fmt::format("<unreadable:{}:{}>", size, ticks);
}

// An empty result of the hash means the file could not be read. The bracketed texts stand in for a
// digest, so a file that appears, vanishes or becomes readable changes the fingerprint.
std::string FileDigest(const std::filesystem::path& path) {
  if (!Present(path)) return "<missing>";
  std::string digest = zav::hash_file(path);
  if (!digest.empty()) return digest;
  CG_LOG_WARN("Could not read {} for fingerprinting", path.string());
  return UnreadableDigest(path);
}

}  // namespace

std::string ComputeInputFingerprint(const std::vector<std::filesystem::path>& inputs,
                                    std::string_view sdk_version, const std::vector<std::string>& flags) {
  std::string text = fmt::format("sdk={}\n", sdk_version);
  for (const std::string& flag : flags) text += fmt::format("flag={}\n", flag);
  for (const std::filesystem::path& input : inputs) {
    // The folder is left out, so moving the whole tree keeps the fingerprint. The order of
    // `inputs` does matter, hence the need for a sorted list.
    text += fmt::format("file={} {}\n", input.filename().string(), FileDigest(input));
  }
  return zav::hash_bytes(text);
}

std::optional<OutputStamp> OutputStamp::Load(const std::filesystem::path& path) {
  const std::optional<std::string> text = ReadWholeFile(path);
  if (!text) return std::nullopt;
  const Json root = Json::parse(*text, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/false);
  if (!root.is_object()) {
    CG_LOG_WARN("Ignoring malformed codegen stamp: {}", path.string());
    return std::nullopt;
  }
  auto version = root.find("version");
  if (version == root.end() || !version->is_number_integer() || version->get<int64_t>() != kStampVersion) {
    return std::nullopt;
  }
  OutputStamp stamp;
  if (auto fingerprint = root.find("fingerprint"); fingerprint != root.end() && fingerprint->is_string()) {
    stamp.fingerprint = fingerprint->get<std::string>();
  }
  // Catches a fingerprint that is absent, not a string or empty.
  if (stamp.fingerprint.empty()) return std::nullopt;
  if (auto outputs = root.find("outputs"); outputs != root.end() && outputs->is_array()) {
    for (const Json& output : *outputs) {
      // Entries that are not strings are skipped. A stamp left with no outputs still loads, but
      // IsUpToDate refuses it.
      if (output.is_string()) stamp.outputs.push_back(output.get<std::string>());
    }
  }
  return stamp;
}

std::string OutputStamp::Serialize() const {
  const Json root = {{"fingerprint", fingerprint}, {"outputs", outputs}, {"version", kStampVersion}};
  return root.dump(2) + "\n";
}

bool OutputStamp::IsUpToDate(std::string_view new_fingerprint, const std::filesystem::path& output_folder) const {
  // The cheap comparison comes first, so the disk is asked only on a match. The emptiness test is
  // needed because all_of is true for an empty list.
  if (fingerprint != new_fingerprint || outputs.empty()) return false;
  // Presence is all that is checked; an output whose contents were edited still counts.
  return std::all_of(outputs.begin(), outputs.end(),
                     [&](const std::string& output) { return Present(output_folder / output); });
}

}  // namespace zav::codegen
