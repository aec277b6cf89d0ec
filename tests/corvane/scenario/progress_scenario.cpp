// Drives a progress view through one recompilation's events with the
// presentation set up for the real standard error stream, as `corvane` sets
// it up; the terminal tests run it with and without a pseudo-terminal.
#include <chrono>
#include <thread>

#include "codegen/log_categories.h"
#include "corvane/progress_view.h"
#include "corvane/run_command.h"

namespace {

zav::Expected<> Scenario() {
  corvane::ui::ProgressView view("Recompiling demo");
  zav::codegen::ModuleInfo info;
  info.name = "default.xex";
  info.title_id = 0x4D53081F;
  info.media_id = 0x12345678;
  info.version_major = 2;
  info.version_build = 3377;
  info.version_qfe = 49;
  info.time_stamp = 1234567890;
  view.OnModuleInfo(info);
  view.OnStepStart("default.xex", 0);
  view.OnPhase("Scan");
  std::this_thread::sleep_for(std::chrono::milliseconds(350));
  CORE_LOG_WARN("a log line while the step is live");
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  view.OnStepDone(2049);
  view.OnProjectPhaseStart("module_registry");
  view.OnProjectPhaseDone();
  view.OnStepStart("extra.xex", 1);
  return {};
}

}  // namespace

int main() {
  return corvane::cli::RunPendingAction(corvane::cli::TerminalOptions(), "Progress scenario",
                                        Scenario);
}
