/*
 * Maps guest paths of the form "device:\folder\file" to host paths. Mount records a device name
 * with its host root; Resolve finds the device named before the colon and walks the remaining
 * components down from that root, matching each through FindEntry. Mount appends and the search
 * takes the first match, so the earliest mount of a name wins.
 */
#include "zav/system/guest_file_system.h"

#include <algorithm>
#include <optional>

#include "zav/system/paths.h"

namespace zav::system {
namespace {

std::string Lower(std::string_view text) {
  return NormalizeGuestPath(text);  // lower-cases ASCII; components hold no separators
}

// The entry of `folder` named `component`: the exact name when it exists,
// else the first (in name order) that matches without regard to case.
std::optional<std::filesystem::path> FindEntry(const std::filesystem::path& folder,
                                               const std::string& component) {
  std::error_code error;
  const std::filesystem::path exact = folder / component;
  if (std::filesystem::exists(exact, error)) return exact;
  const std::string wanted = Lower(component);
  std::optional<std::filesystem::path> found;
  // An error from opening or advancing ends the scan, and whatever matched until then is returned.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::filesystem::path& candidate = it->path();
    if (Lower(candidate.filename().string()) != wanted) continue;
    // Directory order is unspecified, so keeping the smallest name makes the choice repeatable:
    // with "Data" and "DATA" present, "data" finds "DATA".
    if (!found || candidate.filename() < found->filename()) found = candidate;
  }
  return found;
}

}  // namespace

void GuestFileSystem::Mount(std::string name, std::filesystem::path root) {
  devices_.push_back({Lower(name), std::move(root)});
}

std::expected<std::filesystem::path, Status> GuestFileSystem::Resolve(
    std::string_view guest_path) const {
  const size_t colon = guest_path.find(':');
  if (colon == std::string_view::npos) return std::unexpected(kStatusInvalidPath);
  const std::string device = Lower(guest_path.substr(0, colon));
  auto mounted = std::find_if(devices_.begin(), devices_.end(),
                              [&](const Device& d) { return d.name == device; });
  if (mounted == devices_.end() || mounted->root.empty()) {
    return std::unexpected(kStatusFileNotFound);
  }

  std::filesystem::path current = mounted->root;
  const std::string_view rest = guest_path.substr(colon + 1);
  size_t start = 0;
  // After the last component `start` is one past the size, which ends the loop. For "game:" the
  // rest is empty, so the single empty component is skipped and the root itself is returned.
  while (start <= rest.size()) {
    const size_t end = std::min(rest.find_first_of("\\/", start), rest.size());
    const std::string component(rest.substr(start, end - start));
    start = end + 1;
    if (component.empty() || component == ".") continue;
    // Refusing ".." keeps the walk from stepping upwards out of the root. The explicit length 2 is
    // needed for the set to include the zero byte as well as the colon.
    if (component == ".." || component.find_first_of(std::string_view(":\0", 2)) != std::string::npos) {
      return std::unexpected(kStatusInvalidPath);
    }
    // Each component must already exist, so the path of a file yet to be created does not resolve.
    std::optional<std::filesystem::path> next = FindEntry(current, component);
    if (!next) return std::unexpected(kStatusFileNotFound);
    current = std::move(*next);
  }
  return current;
}

}  // namespace zav::system
