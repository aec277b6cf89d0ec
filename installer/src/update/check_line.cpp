/*
 * Condenses an update plan into totals and formats them as one line of space-separated fields.
 */
#include "update/check_line.h"

namespace installer {

uint64_t download_size(const UpdatePlan& plan) {
  uint64_t total = 0;
  for (const PlanEntry& entry : plan.downloads) total += entry.size;
  return total;
}

UpdateCheckResult check_result(const UpdatePlan& plan, bool pending) {
  UpdateCheckResult result;
  // Removals alone, or an unfinished update, also count as available: one removal and no downloads
  // gives "available" with 0 files and 0 bytes.
  result.available = !plan.downloads.empty() || !plan.removals.empty() || pending;
  result.commit = plan.commit;
  result.files = plan.downloads.size();
  result.bytes = download_size(plan);
  return result;
}

std::string format_check_line(const UpdateCheckResult& result) {
  return "UPDATE-CHECK " + std::string(result.available ? "available" : "current") + " " + result.commit + " " +
         std::to_string(result.files) + " " + std::to_string(result.bytes) + "\n";
}

}  // namespace installer
