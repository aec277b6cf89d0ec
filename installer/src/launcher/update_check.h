#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "launcher/launch_config.h"
#include "launcher/process_spec.h"
#include "launcher/result.h"

// The background update check: the installer's `update --check` prints an
// "UPDATE-CHECK " line, which tells whether the port's repository has a
// newer version; and the update the Update button starts.
namespace launcher {

struct UpdateCheckResult {
  bool available = false;
  std::string commit;  // as printed; not used by the launcher
  uint64_t files = 0;
  uint64_t bytes = 0;
};

inline constexpr std::string_view kTooOldMessage =
    "This installation is too old to update itself. Install again into the same folder with this setup once; it "
    "only redoes what changed.";

// Not in settings-only mode, not with TOVIN2_NO_UPDATE_CHECK set to 1, and
// only with the installer and the install state present.
bool update_check_enabled(const GameLaunch& launch);

// The installer's `update --check --root <root>`, started in the root.
ProcessSpec update_check_process(const fs::path& root);

// The check line in the installer's output (standard output followed by
// standard error); without one, the reason the check failed.
Result<UpdateCheckResult> parse_update_check_output(std::string_view text);

// Runs the check and waits for it.
Result<UpdateCheckResult> run_update_check(const fs::path& root);

// The question the Update button asks.
std::string update_prompt_text(uint64_t files, uint64_t bytes);

// The update found by the check, shared between the check's thread and the
// window's: (files, bytes), (0, 0) until one is stored.
void store_pending_update(uint64_t files, uint64_t bytes);
std::pair<uint64_t, uint64_t> pending_update();

// The update's process, in a console of its own: the update script through
// the system's command processor (found in `system_folder`) when the
// checkout has one and its path can be given to it safely, else the
// installer's `update`.
ProcessSpec update_process(const fs::path& root, const fs::path& system_folder);

}  // namespace launcher
