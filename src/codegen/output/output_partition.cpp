/*
 * Keeps functions in stable numbered files across runs. The expected order is Load, Assign, Save:
 * Assign reuses the loaded indices where it can, places the remaining functions, then rewrites the
 * members that Save turns into text. Unusable stored data leads to a fresh or partly fresh
 * partition instead of an error.
 */
#include "codegen/output/output_partition.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "codegen/log_categories.h"
#include "codegen/output/output_files.h"

namespace zav::codegen {
namespace {

using Json = nlohmann::json;

// Load accepts this number alone and Save writes it, so raising it discards the partitions stored
// so far.
constexpr int kSidecarVersion = 2;
// More files than this is no partition this writer made (even at the
// smallest budget it would be gigabytes of C++); such a count is dropped so
// that a damaged sidecar cannot make Assign allocate without bound.
constexpr uint64_t kMaxFileCount = 65536;

// A key of "assignments": one or more hex digits of either case, nothing
// else, at most FFFFFFFF.
std::optional<uint32_t> ParseAddressKey(const std::string& key) {
  uint32_t address = 0;
  const char* end = key.data() + key.size();
  // Rules out an empty key, whose front() may not be used that way, and a leading sign or blank.
  if (key.empty() || !std::isxdigit(static_cast<unsigned char>(key.front()))) return std::nullopt;
  const auto [stop, error] = std::from_chars(key.data(), end, address, 16);
  // A prefix fails here: "0x10" parses as 0 and stops at the "x". "100000000" fails as out of
  // range.
  if (error != std::errc() || stop != end) return std::nullopt;
  return address;
}

// A missing, negative, fractional or non-numeric member reads as 0, which for the file count means
// that no partition exists.
uint64_t UnsignedMember(const Json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_number_unsigned() ? it->get<uint64_t>() : 0;
}

}  // namespace

OutputPartition OutputPartition::Load(const std::filesystem::path& path) {
  OutputPartition partition;
  const std::optional<std::string> text = ReadWholeFile(path);
  if (!text) return partition;
  // With exceptions off, a syntax error gives a discarded value. That is not an object, so the
  // next test covers both broken text and a root of another type.
  const Json root = Json::parse(*text, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/false);
  if (!root.is_object()) {
    CG_LOG_WARN("Ignoring malformed partition sidecar: {}", path.string());
    return partition;
  }
  auto version = root.find("version");
  if (version == root.end() || !version->is_number_integer() || version->get<int64_t>() != kSidecarVersion) {
    CG_LOG_DEBUG("Ignoring partition sidecar from another version: {}", path.string());
    return partition;
  }
  partition.file_count = UnsignedMember(root, "file_count");
  if (partition.file_count > kMaxFileCount) partition.file_count = 0;
  partition.max_file_bytes = UnsignedMember(root, "max_file_bytes");
  if (auto assignments = root.find("assignments"); assignments != root.end() && assignments->is_object()) {
    for (const auto& [key, value] : assignments->items()) {
      const std::optional<uint32_t> address = ParseAddressKey(key);
      // A bad entry is dropped alone; Assign then treats its function as new. An index past the
      // file count is kept here and filtered there.
      if (!address || !value.is_number_unsigned()) continue;
      partition.assignments[*address] = value.get<uint64_t>();
    }
  }
  return partition;
}

// The text is written directly, as the JSON library writes the object with
// an indent of two: keys in byte order (the eight-digit addresses sort as
// their values do), an empty object as "{}".
std::string OutputPartition::Save() const {
  // The hash map has no fixed order; sorting makes equal partitions give equal text.
  std::vector<std::pair<uint32_t, uint64_t>> sorted(assignments.begin(), assignments.end());
  std::sort(sorted.begin(), sorted.end());
  std::string text;
  // An entry with a two-digit file index takes exactly 20 characters.
  text.reserve(64 + 20 * sorted.size());
  text += "{\n  \"assignments\": ";
  if (sorted.empty()) {
    text += "{}";
  } else {
    text += "{\n";
    for (size_t i = 0; i < sorted.size(); ++i) {
      fmt::format_to(std::back_inserter(text), "    \"{:08X}\": {}{}\n", sorted[i].first, sorted[i].second,
                     i + 1 < sorted.size() ? "," : "");
    }
    text += "  }";
  }
  fmt::format_to(std::back_inserter(text), ",\n  \"file_count\": {},\n  \"max_file_bytes\": {},\n  \"version\": {}\n}}\n",
                 file_count, max_file_bytes, kSidecarVersion);
  return text;
}

// Works in two passes so that functions with a stored file are all counted before new ones look
// for the lightest file. The budget sets the number of files but is no cap: a kept function stays
// put even when its file has grown beyond it.
std::vector<std::vector<std::size_t>> OutputPartition::Assign(const std::vector<PartitionItem>& functions,
                                                              uint64_t budget) {
  if (file_count == 0 || budget != max_file_bytes) {
    if (file_count != 0) {
      CG_LOG_DEBUG("Byte budget changed ({} -> {}), repartitioning from scratch", max_file_bytes, budget);
      assignments.clear();
    }
    uint64_t total = 0;
    for (const PartitionItem& item : functions) total += item.size;
    // Rounds up without adding to `total`, which could overflow. With a budget of 1000, a total of
    // 2500 gives 2 + 1 = 3 files and 2000 gives 2. No functions, or a budget of 0, gives one file.
    file_count = budget == 0 ? 1 : std::max<uint64_t>(1, total / budget + (total % budget != 0));
    CG_LOG_DEBUG("Partitioning {} functions across {} output file(s)", functions.size(), file_count);
  }
  max_file_bytes = budget;

  std::vector<std::vector<std::size_t>> files(file_count);
  std::vector<uint64_t> loads(file_count, 0);
  std::vector<bool> placed(functions.size(), false);
  for (std::size_t i = 0; i < functions.size(); ++i) {
    auto it = assignments.find(functions[i].address);
    if (it == assignments.end() || it->second >= file_count) continue;
    files[it->second].push_back(i);
    loads[it->second] += functions[i].size;
    placed[i] = true;
  }
  for (std::size_t i = 0; i < functions.size(); ++i) {
    if (placed[i]) continue;
    // Ties go to the lowest index: loads of 500, 300 and 300 pick file 1, and after a function of
    // 250 makes it 550, the next goes to file 2. At least one file exists here, so the iterator
    // can be used.
    const std::size_t lightest = std::min_element(loads.begin(), loads.end()) - loads.begin();
    files[lightest].push_back(i);
    loads[lightest] += functions[i].size;
  }

  // Rebuilding from the result drops addresses that are no longer among the functions.
  assignments.clear();
  for (std::size_t index = 0; index < files.size(); ++index) {
    std::sort(files[index].begin(), files[index].end(), [&](std::size_t a, std::size_t b) {
      return functions[a].address < functions[b].address;
    });
    for (const std::size_t position : files[index]) assignments[functions[position].address] = index;
  }
  return files;
}

}  // namespace zav::codegen
