#pragma once

#include <cstdint>
#include <optional>

// How many compilers the build runs at once.
namespace installer {

// The logical processors as the system reports them, 4 when it reports
// none.
uint32_t processors_or_four(uint32_t reported);

// The compile jobs: the --build-jobs option when given; otherwise the
// logical processors (4 when the system reports none), at most 8 and at
// most one per 4 GiB of physical memory (1 below 4 GiB), or at most 4 when
// the memory is not known.
uint64_t build_job_count(std::optional<uint64_t> option, uint32_t reported_processors,
                         std::optional<uint64_t> total_memory);

}  // namespace installer
