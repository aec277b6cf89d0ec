#pragma once

#include <cstdint>
#include <string>

#include "update/planning.h"

// The one line `update --check` prints for the launcher:
// "UPDATE-CHECK available|current <commit> <files> <bytes>".
namespace installer {

struct UpdateCheckResult {
  bool available = false;  // files to download or remove, or an unfinished update
  std::string commit;      // all 40 digits
  uint64_t files = 0;      // to download
  uint64_t bytes = 0;      // their size by the tree
};

UpdateCheckResult check_result(const UpdatePlan& plan, bool pending);

// With its line feed.
std::string format_check_line(const UpdateCheckResult& result);

uint64_t download_size(const UpdatePlan& plan);

}  // namespace installer
