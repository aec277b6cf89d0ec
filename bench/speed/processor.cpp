/*
 * Tries the allowed processors one after another, with the calibration program as the yardstick,
 * and stays on the winner. It works because a child inherits the processor binding of the process
 * that starts it.
 */
#include "processor.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "process.h"
#include "zav/error_codes.h"

namespace bench {
namespace {

zav::Expected<void> Bind(int processor) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(processor, &set);
  // Process id 0 means the caller itself.
  if (sched_setaffinity(0, sizeof set, &set) != 0) {
    return zav::MakeError(zav::error_code::kOperationFailed, "cannot bind to processor {}: {}", processor, std::strerror(errno));
  }
  return {};
}

}  // namespace

zav::Expected<int> BindToQuickestProcessor(const std::vector<std::string>& calibration) {
  cpu_set_t allowed;
  // Read before the first Bind, which narrows this same mask to a single processor.
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
    return zav::MakeError(zav::error_code::kOperationFailed, "cannot read the processors of this process: {}", std::strerror(errno));
  }
  int quickest = -1;
  double best = std::numeric_limits<double>::infinity();
  for (int processor = 0; processor < CPU_SETSIZE; ++processor) {
    if (!CPU_ISSET(processor, &allowed)) continue;
    if (auto bound = Bind(processor); !bound) return std::unexpected(bound.error());
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto run = RunProcess(calibration);
      if (!run) return std::unexpected(run.error());
      if (!run->ok()) return zav::MakeError(zav::error_code::kInconsistentProject, "the calibration run failed ({}):\n{}", run->Describe(), run->output);
      // Keeps the lowest processor time, so one disturbed run does no harm: 0.30 s and 0.24 s
      // count as 0.24. On a tie the earlier processor stays.
      if (run->cpu_seconds < best) {
        best = run->cpu_seconds;
        quickest = processor;
      }
    }
  }
  // The loop leaves the process on the last processor tried, so it must be bound again.
  if (auto bound = Bind(quickest); !bound) return std::unexpected(bound.error());
  return quickest;
}

}  // namespace bench
