#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "update/planning.h"
#include "update/update_source.h"
#include "util/error_context.h"

// Carries out an update plan: fetches the planned files, checks each
// against its blob id before anything on disk changes, puts them in place,
// removes what the plan removes and records the update state.
namespace installer {

// Up to this many changed files are fetched one by one; more come as one
// zip of the commit.
inline constexpr size_t kRawDownloadLimit = 150;

// Receives one progress line at a time.
using UpdateProgress = std::function<void(std::string_view line)>;

// A failure while fetching or checking leaves every file of the checkout
// as it was. A file being replaced is moved aside first and put back when
// its replacement fails; a replaced file that cannot be deleted (a running
// program) stays aside with the extension "old" until a later update.
Result<> apply_update(const std::filesystem::path& root, const UpdateSource& source, const UpdatePlan& plan,
                      const UpdateProgress& progress);

Result<> verify_downloaded_blob(const std::filesystem::path& file, const PlanEntry& entry);

// "installer 2, native 14, 3 removed": the downloads by first folder, then
// the removals.
std::string summarize_update(const UpdatePlan& plan);

}  // namespace installer
