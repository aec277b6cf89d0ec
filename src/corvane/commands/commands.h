#pragma once

#include <string_view>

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

// The result of a subcommand whose work has not landed in this build yet.
inline zav::Expected<> NotAvailableYet(std::string_view command) {
  return zav::MakeError(1, "'{}' is not available in this build yet", command);
}

}  // namespace corvane::cli
