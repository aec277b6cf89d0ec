#include "iso/extract.h"

#include <limits>
#include <set>
#include <string>
#include <vector>

#include "iso/image_reads.h"
#include "util/console.h"
#include "util/files.h"
#include "util/format_size.h"
#include "util/real_folders.h"

namespace installer {

namespace {

namespace fs = std::filesystem;

constexpr size_t kChunkBytes = 4 * 1024 * 1024;
// The longest name a file system holds, in bytes (Windows counts UTF-16
// units, never more than a name's UTF-8 bytes).
constexpr size_t kLongestName = 255;
constexpr std::string_view kPartExtension = ".part~";

struct Destination {
  fs::path path;
  fs::path part;  // the file while it is written
  bool complete = false;
};

bool is_file_of_size(const fs::path& path, uint64_t size) {
  const auto status = platform::link_status(path);
  return status && status->kind == platform::EntryKind::file && status->size == size;
}

uint64_t file_size_or_zero(const fs::path& path) {
  const auto status = platform::link_status(path);
  return status && status->kind == platform::EntryKind::file ? status->size : 0;
}

// The name a file has while it is written: its extension replaced by
// "part~" (added when it has none). Where that would make the name longer
// than a file system holds, the stem is cut, at the start of a character.
fs::path part_path(const fs::path& dest) {
  fs::path part = dest;
  part.replace_extension(kPartExtension);
  if (path_text(part.filename()).size() <= kLongestName) return part;
  std::string stem = path_text(dest.stem());
  size_t keep = kLongestName - kPartExtension.size();
  while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
  stem.resize(keep);
  return dest.parent_path() / text_path(stem + std::string(kPartExtension));
}

// Where each file goes, and whether its copy is already complete.
Result<std::vector<Destination>> destinations(const DiscImage& image, const fs::path& out) {
  std::vector<Destination> out_files;
  out_files.reserve(image.files.size());
  for (const DiscFile& file : image.files) {
    auto dest = join_checked(out, file.path);
    if (!dest) return std::unexpected(std::move(dest.error()));
    if (auto refused = refuse_link(*dest); !refused) return std::unexpected(std::move(refused.error()));
    fs::path part = part_path(*dest);
    const bool complete = is_file_of_size(*dest, file.size);
    out_files.push_back({std::move(*dest), std::move(part), complete});
  }
  return out_files;
}

// Entries may share their data, so a small image can list far more bytes
// than it holds: what is left to write must fit the output's file system.
// A "part~" file left by a stopped copy is truncated first, so its bytes
// count as free, once however many files share its name.
Result<> check_free_space(const DiscImage& image, const std::vector<Destination>& dests, const fs::path& out) {
  uint64_t needed = 0;
  uint64_t reusable = 0;
  std::set<fs::path> parts_counted;
  for (size_t i = 0; i < dests.size(); ++i) {
    if (dests[i].complete) continue;
    const uint64_t size = image.files[i].size;
    needed = needed > std::numeric_limits<uint64_t>::max() - size ? std::numeric_limits<uint64_t>::max()
                                                                  : needed + size;
    if (parts_counted.insert(dests[i].part).second) reusable += file_size_or_zero(dests[i].part);
  }
  needed = needed > reusable ? needed - reusable : 0;
  const auto available = platform::available_space(out);
  if (!available) return std::unexpected("reading the free space of " + path_text(out) + ": " + available.error().text);
  if (needed <= *available) return {};
  return std::unexpected(fill("not enough free space in {}: the disc image's files need {} more, {} is free",
                              {path_text(out), format_size(needed), format_size(*available)}));
}

std::string_view parent_of(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

Result<> copy_one(DiscImage& image, const DiscFile& file, const Destination& dest, const fs::path& out,
                  std::vector<char>& buffer, uint64_t& done, uint64_t total, const ExtractProgress& progress) {
  if (auto parents = make_real_folders(out, parent_of(file.path)); !parents) return parents;
  if (auto refused = refuse_link(dest.part); !refused) return refused;
  auto part = creating_file_error.wrap(platform::create_output(dest.part), dest.part);
  if (!part) return std::unexpected(std::move(part.error()));
  // An empty file's sector may point anywhere; there is nothing to read.
  if (file.size > 0) {
    if (auto moved = image.file.seek(file.offset); !moved) return std::unexpected(moved.error().text);
  }
  for (uint64_t left = file.size; left > 0;) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(left, kChunkBytes));
    const std::span<char> piece(buffer.data(), chunk);
    if (auto got = disc_read_error.wrap(read_exact(image.file, piece), file.path); !got) return got;
    if (auto written = writing_error.wrap(part->write(std::string_view(piece.data(), chunk)), dest.part); !written) {
      return written;
    }
    left -= chunk;
    done += chunk;
    progress(done, total, file.path);
  }
  if (auto closed = writing_error.wrap(part->close(), dest.part); !closed) return closed;
  return renaming_temp_error.wrap(platform::rename_replace(dest.part, dest.path), dest.part);
}

}  // namespace

Result<> extract_disc_files(DiscImage& image, const fs::path& out, const ExtractProgress& progress) {
  if (auto made = creating_dir_error.wrap(create_dir_all(out), out); !made) return made;
  auto dests = destinations(image, out);
  if (!dests) return std::unexpected(std::move(dests.error()));
  if (auto space = check_free_space(image, *dests, out); !space) return space;
  for (const std::string& folder : image.folders) {
    if (auto checked = join_checked(out, folder); !checked) return std::unexpected(std::move(checked.error()));
    if (auto made = make_real_folders(out, folder); !made) return made;
  }

  uint64_t total = 0;
  for (const DiscFile& file : image.files) total += file.size;
  uint64_t done = 0;
  std::vector<char> buffer(kChunkBytes);
  for (size_t i = 0; i < image.files.size(); ++i) {
    const DiscFile& file = image.files[i];
    const Destination& dest = (*dests)[i];
    if (dest.complete || is_file_of_size(dest.path, file.size)) {
      done += file.size;
      progress(done, total, file.path);
      continue;
    }
    if (auto copied = copy_one(image, file, dest, out, buffer, done, total, progress); !copied) return copied;
  }
  progress(total, total, "");
  return {};
}

ExtractProgress print_extract_progress() {
  return [last = std::numeric_limits<uint64_t>::max()](uint64_t done, uint64_t total,
                                                       std::string_view path) mutable {
    const uint64_t percent = total == 0 ? 100 : done * 100 / total;
    if (percent == last) return;
    last = percent;
    print("    extracting " + std::to_string(percent) + "% " + std::string(path) + "\n");
  };
}

}  // namespace installer
