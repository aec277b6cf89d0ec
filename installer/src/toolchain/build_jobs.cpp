/*
 * Derives the number of parallel compile jobs from an explicit option or, without one, from the
 * processor count and the memory figure.
 */
#include "toolchain/build_jobs.h"

#include <algorithm>

namespace installer {

namespace {

// Each compiler of the recompiled code needs several GB.
constexpr uint64_t kMemoryPerJob = uint64_t{4} << 30;
constexpr uint64_t kMostJobs = 8;
constexpr uint64_t kJobsWithoutMemoryFigure = 4;

}  // namespace

uint32_t processors_or_four(uint32_t reported) { return reported == 0 ? 4 : reported; }

uint64_t build_job_count(std::optional<uint64_t> option, uint32_t reported_processors,
                         std::optional<uint64_t> total_memory) {
  if (option) return *option;
  const uint64_t processors = processors_or_four(reported_processors);
  if (!total_memory) return std::min(processors, kJobsWithoutMemoryFigure);
  if (*total_memory < kMemoryPerJob) return 1;
  // With 16 processors and 12 GiB this gives min(16, 3, 8) = 3; the check above keeps the quotient
  // from being 0.
  return std::min({processors, *total_memory / kMemoryPerJob, kMostJobs});
}

}  // namespace installer
