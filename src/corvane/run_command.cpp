/*
 * Runs one command between the start and the end of the terminal presentation. The action's
 * outcome, exceptions included, becomes one result value, which selects the closing line and the
 * exit status.
 */
#include "corvane/run_command.h"

#include <chrono>
#include <cstdio>
#include <exception>

#include "zav/error_codes.h"
#include "zav/platform/console.h"
#include "zav/platform/env.h"

namespace corvane::cli {
namespace {

// No exception leaves this function, so the caller gets to print a result line and shut the
// presentation down even when the action throws.
zav::Expected<> Invoke(const PendingAction& action) {
  if (!action) return {};
  try {
    return action();
  } catch (const std::exception& e) {
    return std::unexpected(zav::Error{zav::error_code::kOperationFailed, e.what(), 0});
  } catch (...) {
    return std::unexpected(zav::Error{zav::error_code::kOperationFailed, "unknown exception", 0});
  }
}

}  // namespace

ui::InitOptions TerminalOptions() {
  ui::InitOptions options;
  // Standard error is tested because the presentation writes there; redirecting standard output
  // changes nothing.
  options.interactive = zav::platform::console::is_tty(stderr);
  const auto no_color = zav::platform::env::get("NO_COLOR");
  options.color = options.interactive && !(no_color && !no_color->empty());
  return options;
}

int RunPendingAction(const ui::InitOptions& options, std::string_view banner,
                     const PendingAction& action) {
  ui::Init(options);
  ui::Banner(banner);
  // Started after the banner and on a steady clock, so changes to the system time do not distort
  // the duration.
  const auto start = std::chrono::steady_clock::now();
  const zav::Expected<> result = Invoke(action);
  const auto elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count();
  int status = 0;
  if (result) {
    ui::Done(elapsed_ms);
  } else {
    ui::Failed(result.error().ToString(), elapsed_ms);
    status = 1;
  }
  // Comes after the result line, which needs the presentation to be up.
  ui::Shutdown();
  return status;
}

}  // namespace corvane::cli
