/*
 * Collects analysis errors and logs them as a report grouped by kind. The grouping sorts a list of
 * pointers, so the entries themselves keep the order in which they were added. A kind's integer
 * value is both its index into the name table and its sort key in the report.
 */
#include "codegen/graph/analysis_errors.h"

#include <algorithm>
#include <utility>

#include "codegen/log_categories.h"

namespace zav::codegen {
namespace {

// Indexed by the enum's value, so the order must match AnalysisErrorKind and a new kind needs its
// name at the same position.
constexpr std::string_view kKindNames[] = {"UnresolvedCall", "MissingJumpTable",
                                           "JumpTargetOutOfBounds", "DiscontinuousFunction",
                                           "UnimplementedInsn"};

}  // namespace

std::string_view AnalysisErrorKindName(AnalysisErrorKind kind) {
  const auto value = static_cast<int32_t>(kind);
  return value >= 0 && static_cast<size_t>(value) < std::size(kKindNames) ? kKindNames[value]
                                                                          : "Unknown";
}

void AnalysisErrors::Add(AnalysisErrorKind kind, uint32_t address, uint32_t from_address,
                         std::string message) {
  entries_.push_back({kind, address, from_address, std::move(message)});
}

void AnalysisErrors::Add(AnalysisErrorKind kind, uint32_t address, std::string message) {
  // A source of 0 makes PrintReport leave out the "from" part.
  Add(kind, address, 0, std::move(message));
}

size_t AnalysisErrors::Count(AnalysisErrorKind kind) const {
  return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(),
                                           [kind](const AnalysisError& e) { return e.kind == kind; }));
}

void AnalysisErrors::PrintReport() const {
  if (entries_.empty()) return;
  CG_LOG_ERROR("=== ANALYSIS ERRORS ===");
  std::vector<const AnalysisError*> sorted;
  sorted.reserve(entries_.size());
  for (const AnalysisError& entry : entries_) sorted.push_back(&entry);
  // Stable, so errors of one kind stay in the order added: kinds 4, 0, 4 come out as 0, the first
  // 4, the second 4.
  std::stable_sort(sorted.begin(), sorted.end(), [](const AnalysisError* a, const AnalysisError* b) {
    return static_cast<int32_t>(a->kind) < static_cast<int32_t>(b->kind);
  });
  for (auto group = sorted.begin(); group != sorted.end();) {
    const AnalysisErrorKind kind = (*group)->kind;
    // After the sort each kind is one unbroken run, so the first different kind ends the group and
    // the distance to it is the count.
    const auto group_end = std::find_if(group, sorted.end(),
                                        [kind](const AnalysisError* e) { return e->kind != kind; });
    CG_LOG_ERROR("{} ({}):", AnalysisErrorKindName(kind), group_end - group);
    for (; group != group_end; ++group) {
      const AnalysisError& e = **group;
      if (e.from_address != 0) {
        CG_LOG_ERROR("  0x{:08X} from 0x{:08X}: {}", e.address, e.from_address, e.message);
      } else {
        CG_LOG_ERROR("  0x{:08X}: {}", e.address, e.message);
      }
    }
  }
  CG_LOG_ERROR("Total: {} errors", entries_.size());
}

}  // namespace zav::codegen
