/*
 * Links the update check and the update's start to the options window. The worker runs on its own
 * thread and touches the window only by posting a message; the rest runs on the window's thread
 * when the player presses Update.
 */
#include "launcher/win32/update_window.h"

#include <string>

#include "launcher/platform/platform.h"
#include "launcher/update_check.h"
#include "launcher/win32/options_window.h"
#include "launcher/win32/wide.h"
#include "launcher/win32/window_state.h"

namespace launcher {

namespace {

Result<fs::path> system_folder() {
  wchar_t buffer[MAX_PATH];
  const UINT length = GetSystemDirectoryW(buffer, MAX_PATH);
  // On success the length excludes the terminator; when the buffer is too small it is the size
  // needed, so a value of MAX_PATH or more means failure.
  if (length == 0 || length >= MAX_PATH) {
    return std::unexpected("the system folder is unknown (os error " + std::to_string(GetLastError()) + ")");
  }
  return fs::path(std::wstring(buffer, length));
}

}  // namespace

void update_check_worker(fs::path root, HWND window) {
  const auto result = run_update_check(root);
  // A failed check stays silent, because the player did not ask for it.
  if (!result || !result->available) return;
  // Stored before the message is posted, so the counts are there once the Update button appears.
  store_pending_update(result->files, result->bytes);
  PostMessageW(window, kUpdateAvailableMessage, 0, 0);
}

void ask_about_update(HWND window) {
  const auto [files, bytes] = pending_update();
  const std::wstring question = wide(update_prompt_text(files, bytes));
  if (MessageBoxW(window, question.c_str(), L"Tovin II Arvast", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  // The state is borrowed only inside this call, so the error box and DestroyWindow run with it
  // released. On failure the window stays open.
  if (auto accepted = on_update_accepted(); !accepted) {
    show_error_box(accepted.error());
    return;
  }
  DestroyWindow(window);
}

Result<> on_update_accepted() {
  auto state = borrow_window_state();
  if (!state) return std::unexpected(std::string("the window is gone"));
  // Changed settings are written before the update starts, because the launcher closes right after
  // it; a failed save stops the update.
  if (settings_dirty(state->settings)) {
    if (auto saved = save_settings(state->launch, state->settings); !saved) return saved;
  }
  return start_update(state->launch);
}

Result<> start_update(const GameLaunch& launch) {
  auto folder = system_folder();
  if (!folder) return std::unexpected("Could not start the update: " + folder.error());
  if (auto started = platform::start_process(update_process(launch.root, *folder)); !started) {
    return std::unexpected("Could not start the update: " + started.error());
  }
  return {};
}

}  // namespace launcher
