#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "corvane/cli_context.h"

namespace corvane::cli {

// Each adds its subcommand (with its options) to the app. When the parse of
// that subcommand completes, its callback stores the subcommand's work into
// `pending_action`; the work reads `context` only when it runs. Both must
// outlive the parse and the run.
void RegisterCodegen(CLI::App& app, const CliContext& context, PendingAction& pending_action);
void RegisterInit(CLI::App& app, const CliContext& context, PendingAction& pending_action);
void RegisterRecompileTests(CLI::App& app, const CliContext& context,
                            PendingAction& pending_action);

// The body of `codegen`: checks and loads the manifest, shows its summary,
// refreshes generated/corvane.cmake, recompiles the project and records the
// toolkit's version in the manifest.
zav::Expected<> CodegenFromConfig(const std::string& config_path, const CliContext& context,
                                  const std::vector<std::string>& targets, bool ignore_stamp);

}  // namespace corvane::cli
