#pragma once

#include <string_view>

#include "corvane/cli_context.h"
#include "corvane/presentation.h"

namespace corvane::cli {

// The presentation settings for the standard error stream: interactive on a
// terminal, and coloured there unless NO_COLOR holds a non-empty value.
ui::InitOptions TerminalOptions();

// Starts the presentation, prints the banner, runs the pending action (an
// empty one succeeds), prints the result line and shuts the presentation
// down. Returns the exit status: 0 on success, 1 on an error. An exception
// escaping the action counts as an error with the exception's text.
int RunPendingAction(const ui::InitOptions& options, std::string_view banner,
                     const PendingAction& action);

}  // namespace corvane::cli
