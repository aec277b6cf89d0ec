#include "codegen/analysis/analyze.h"

#include <string_view>

#include "codegen/graph/codegen_context.h"
#include "codegen/log_categories.h"
#include "codegen/progress_reporter.h"
#include "zav/error_codes.h"

namespace zav::codegen {
namespace {

struct PhaseRow {
  std::string_view name;
  Expected<void> (*run)(CodegenContext&, ProgressReporter*);
};

constexpr PhaseRow kPhases[] = {
    {"Register", phases::Register}, {"Scan", phases::Scan},   {"Discover", phases::Discover},
    {"GapFill", phases::GapFill},   {"Merge", phases::Merge}, {"Validate", phases::Validate},
};

}  // namespace

Expected<void> Analyze(CodegenContext& context, ProgressReporter* reporter) {
  if (context.decodedRegions() != nullptr) {
    return MakeError(error_code::kInvalidInput, "Analyze: the executable has already been analysed");
  }
  CG_LOG_TRACE("Analyze: starting analysis...");
  context.buildDecodedRegions();
  const DecodedRegions& store = *context.decodedRegions();
  CG_LOG_TRACE("Analyze: decoded {} instructions across {} code regions", store.instructionCount(),
               store.ranges().size());
  for (const PhaseRow& phase : kPhases) {
    if (reporter != nullptr) reporter->OnPhase(phase.name);
    if (auto result = phase.run(context, reporter); !result) return result;
  }
  CG_LOG_TRACE("Analyze: complete - {} functions ready for code generation", context.graph.size());
  return {};
}

}  // namespace zav::codegen
