#pragma once

#include "zav/error.h"

// The analysis that finds every function of one guest executable and seals
// its function graph for emission.
namespace zav::codegen {

class CodegenContext;
class ProgressReporter;

// Decodes the executable sections, then runs the phases Register, Scan,
// Discover, GapFill, Merge and Validate in this order, announcing each to
// the reporter (which may be null). The first failing phase's error is
// returned as it is. A context is analysed once: a second call is refused
// with code 8, since the nodes point into the decoded store of the first.
Expected<void> Analyze(CodegenContext& context, ProgressReporter* reporter);

namespace phases {

// Seeds the graph with helpers, imports, declared functions and the
// exception directory's functions; code 3 without a usable directory.
Expected<void> Register(CodegenContext& context, ProgressReporter* reporter);
// Cuts the executable sections into code and data regions.
Expected<void> Scan(CodegenContext& context, ProgressReporter* reporter);
// Follows calls and virtual tables until no new function appears.
Expected<void> Discover(CodegenContext& context, ProgressReporter* reporter);
// Registers code that nothing leads to as functions of its own.
Expected<void> GapFill(CodegenContext& context, ProgressReporter* reporter);
// Resolves waiting jumps and seals every function that is ready.
Expected<void> Merge(CodegenContext& context, ProgressReporter* reporter);
// Checks every direct branch; code 9 when some lead nowhere.
Expected<void> Validate(CodegenContext& context, ProgressReporter* reporter);

}  // namespace phases
}  // namespace zav::codegen
