#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "zav/status.h"

namespace zav::system {

// Maps guest paths ("game:\media\intro.wmv") onto host folders. Device names
// and path components match without regard to ASCII case, as on a game disc.
// A path never leaves its device's folder: ".." components are refused.
class GuestFileSystem {
 public:
  // Mounts `root` as the device `name` (without the colon, e.g. "game").
  // An empty root leaves the device unmounted.
  void Mount(std::string name, std::filesystem::path root);

  // The host path of an existing file or folder, or kStatusFileNotFound /
  // kStatusInvalidPath.
  std::expected<std::filesystem::path, Status> Resolve(std::string_view guest_path) const;

 private:
  struct Device {
    std::string name;
    std::filesystem::path root;
  };
  std::vector<Device> devices_;
};

}  // namespace zav::system
