/*
 * Builds the options window, runs its message loop and reports how the player left it.
 * run_options_window fills a WindowState with controls, fonts and layout, then puts it into a
 * shared slot from which the message handler borrows it. handle_message works on the borrowed
 * state and returns an Outcome; window_proc carries that out after the borrow has ended, since
 * message boxes and DestroyWindow send further messages to this same window. A detached thread
 * looks for updates and reports back by a posted message. Destroying the window ends the loop, and
 * the state is then taken out of the slot.
 */
#include "launcher/win32/options_window.h"

#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <thread>

#include "launcher/start_game.h"
#include "launcher/update_check.h"
#include "launcher/win32/update_window.h"
#include "launcher/win32/wide.h"
#include "launcher/win32/window_look.h"

namespace launcher {

namespace {

constexpr wchar_t kClassName[] = L"Tovin2PcLauncher";
constexpr wchar_t kTitle[] = L"Tovin II Arvast - Options";
constexpr wchar_t kTitleWithUpdate[] = L"Tovin II Arvast - Options  (update available)";
constexpr wchar_t kCaption[] = L"Tovin II Arvast";

// Play and cancel use the standard dialog ids because IsDialogMessageW sends IDOK for Enter and
// IDCANCEL for Escape when no button claims the key.
constexpr int kPlayId = IDOK;
constexpr int kCancelId = IDCANCEL;
constexpr int kRestoreId = 10;
constexpr int kSaveId = 11;
constexpr int kUpdateId = 12;
// The lists take consecutive ids from here on, so button ids have to stay below 100.
constexpr int kFirstOptionId = 100;

// What the window procedure does once a message is handled.
struct Outcome {
  // `error`, `close` and `ask_update` stand for work that must wait until the state is no longer
  // borrowed.
  enum class Kind { not_handled, handled, error, close, ask_update };
  Kind kind = Kind::not_handled;
  // Returned to Windows for `handled` only; for `not_handled` the default procedure supplies the
  // result.
  LRESULT result = 0;
  std::string error;

  static Outcome not_handled() { return {}; }
  static Outcome handled(LRESULT result = 0) { return {Kind::handled, result, {}}; }
  static Outcome failed(std::string text) { return {Kind::error, 0, std::move(text)}; }
  static Outcome close() { return {Kind::close, 0, {}}; }
  static Outcome ask_update() { return {Kind::ask_update, 0, {}}; }
};

// The position and the 10 by 10 size are placeholders until layout_window places the control. For
// a child window the menu parameter carries the control's id, which comes back in WM_COMMAND.
HWND create_child_control(HWND parent, HFONT font, const wchar_t* class_name, const wchar_t* text, DWORD style,
                          int id) {
  const HWND control = CreateWindowExW(WS_EX_NOPARENTNOTIFY, class_name, text, style | WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                                       0, 0, 10, 10, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                       GetModuleHandleW(nullptr), nullptr);
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
}

// Gives the list index to show: the stored choice, or the default when the settings hold none for
// this key. A stored index beyond the end is cut to the last value, so 7 with three values shows
// index 2. The option needs at least one value.
size_t shown_choice(const WindowState& state, const OptionDesc& option) {
  const auto it = state.settings.current.find(std::string(option.key));
  const size_t choice = it == state.settings.current.end() ? option.default_index : it->second;
  return std::min(choice, option.values.size() - 1);
}

// Greys Save out when nothing is left to save. A Save button that loses
// its enabled state while it has the focus hands the focus to Play, so the
// keyboard keeps working.
void refresh_save(const WindowState& state) {
  const bool dirty = settings_dirty(state.settings);
  // The focus has to move before the button is disabled, because a disabled window gets no
  // keyboard input.
  if (!dirty && GetFocus() == state.save) SetFocus(state.play);
  EnableWindow(state.save, dirty ? TRUE : FALSE);
}

// Saves first, so the game isn't started when changed settings could not be written. In
// settings-only mode the work ends after saving. On an error the caller leaves the window open,
// and the player can try again.
Result<> on_play(WindowState& state) {
  if (settings_dirty(state.settings)) {
    if (auto saved = save_settings(state.launch, state.settings); !saved) return saved;
  }
  if (state.launch.settings_only) return {};
  return start_game(state.launch);
}

Outcome on_command(WindowState& state, int id, int code) {
  if (id == kPlayId && code == BN_CLICKED) {
    if (auto played = on_play(state); !played) return Outcome::failed(played.error());
    state.played = true;
    return Outcome::close();
  }
  // No notification code is tested here, so the cancel command closes the window however it was
  // sent. Unsaved changes are dropped without a question.
  if (id == kCancelId) return Outcome::close();
  if (id == kRestoreId && code == BN_CLICKED) {
    restore_defaults(state.settings);
    for (const auto& [option, combo] : state.combos) {
      // CB_SETCURSEL sends no CBN_SELCHANGE, so the lists and the Save button have to be brought
      // up to date by hand after the settings change.
      SendMessageW(combo, CB_SETCURSEL, shown_choice(state, *option), 0);
    }
    refresh_save(state);
    return Outcome::handled();
  }
  if (id == kSaveId && code == BN_CLICKED) {
    auto saved = save_settings(state.launch, state.settings);
    // Runs after a failed save too, so the button matches the settings before the error is shown.
    refresh_save(state);
    return saved ? Outcome::handled() : Outcome::failed(saved.error());
  }
  if (id == kUpdateId && code == BN_CLICKED) return Outcome::ask_update();
  // Turns the control id back into a position in `combos`: id 102 is index 2, the third list.
  // Button ids give a negative index and fall through.
  const int index = id - kFirstOptionId;
  if (index >= 0 && static_cast<size_t>(index) < state.combos.size() && code == CBN_SELCHANGE) {
    const auto& [option, combo] = state.combos[index];
    const LRESULT selected = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL gives a negative value when nothing is selected; the setting then stays as it
    // was.
    if (selected >= 0) state.settings.current[std::string(option->key)] = static_cast<size_t>(selected);
    refresh_save(state);
    return Outcome::handled();
  }
  return Outcome::handled();
}

void invalidate_link(const WindowState& state) {
  const RECT link = to_win(state.layout.link_area);
  InvalidateRect(state.window, &link, FALSE);
}

Outcome handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto state = borrow_window_state();
  // Messages that arrive while the window is being created find no state for it and go to the
  // default procedure.
  if (!state || state->window != window) return Outcome::not_handled();
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      // BeginPaint also marks the area as painted; without it Windows would keep sending WM_PAINT.
      const HDC dc = BeginPaint(window, &paint);
      paint_window(*state, dc);
      EndPaint(window, &paint);
      return Outcome::handled();
    }
    case WM_SETCURSOR:
      if (state->hover && LOWORD(lparam) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        // TRUE stops further cursor handling, which would otherwise put the class's arrow back
        // over the link.
        return Outcome::handled(TRUE);
      }
      return Outcome::not_handled();
    case WM_COMMAND:
      return on_command(*state, LOWORD(wparam), HIWORD(wparam));
    case WM_MOUSEMOVE: {
      const bool hover =
          on_link(state->layout.link_area, state->link_width, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
      // Repaints only when the pointer enters or leaves the link, not on each move.
      if (hover != state->hover) {
        state->hover = hover;
        invalidate_link(*state);
      }
      // A leave request is used up once WM_MOUSELEAVE has been sent, so it is made anew on each
      // move.
      TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
      TrackMouseEvent(&track);
      return Outcome::handled();
    }
    case WM_LBUTTONUP:
      if (on_link(state->layout.link_area, state->link_width, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam))) {
        ShellExecuteW(window, L"open", repository_address(), nullptr, nullptr, SW_SHOWNORMAL);
      }
      return Outcome::handled();
    case WM_MOUSELEAVE:
      if (state->hover) {
        state->hover = false;
        invalidate_link(*state);
      }
      return Outcome::handled();
    case WM_DPICHANGED: {
      // The order matters: the fonts are made for the new DPI, and the layout then measures the
      // lists and the link with those fonts. Only the corner of the suggested rectangle is used,
      // since layout_window works out the size itself.
      state->dpi = std::max<unsigned>(HIWORD(wparam), 96);
      recreate_fonts(*state);
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      layout_window(*state, POINT{suggested->left, suggested->top});
      return Outcome::handled();
    }
    case kUpdateAvailableMessage:
      ShowWindow(state->update, SW_SHOW);
      SetWindowTextW(window, kTitleWithUpdate);
      return Outcome::handled();
    default:
      return Outcome::not_handled();
  }
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Destroying the window is what ends the message loop, whether it began with Play, cancel, the
  // close box or an accepted update.
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  if (message == WM_CLOSE) {
    DestroyWindow(window);
    return 0;
  }
  // The borrow of the state ends inside handle_message, so the message
  // boxes below may pump messages that reach the state again.
  const Outcome outcome = handle_message(window, message, wparam, lparam);
  switch (outcome.kind) {
    case Outcome::Kind::not_handled:
      return DefWindowProcW(window, message, wparam, lparam);
    case Outcome::Kind::handled:
      return outcome.result;
    case Outcome::Kind::error:
      show_error_box(outcome.error);
      return 0;
    case Outcome::Kind::close:
      DestroyWindow(window);
      return 0;
    case Outcome::Kind::ask_update:
      ask_about_update(window);
      return 0;
  }
  return 0;
}

unsigned window_dpi(HWND window) {
  // GetDpiForWindow gives 0 on failure; the system's DPI then stands in, and the result is never
  // below 96.
  unsigned dpi = GetDpiForWindow(window);
  if (dpi == 0) dpi = GetDpiForSystem();
  return std::max(dpi, 96u);
}

void register_window_class(HINSTANCE instance) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = window_proc;
  window_class.hInstance = instance;
  window_class.hIcon = create_brand_icon(32);
  window_class.hIconSm = create_brand_icon(16);
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A system colour used as a class brush is given as its index plus one.
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = kClassName;
  RegisterClassExW(&window_class);
}

void create_controls(WindowState& state) {
  const HWND window = state.window;
  const HFONT font = state.fonts.normal;
  state.restore = create_child_control(window, font, L"BUTTON", L"Restore to Defaults", BS_PUSHBUTTON, kRestoreId);
  state.save = create_child_control(window, font, L"BUTTON", L"Save", BS_PUSHBUTTON, kSaveId);
  state.play = create_child_control(window, font, L"BUTTON", L"Play", BS_DEFPUSHBUTTON, kPlayId);
  state.update = create_child_control(window, font, L"BUTTON", L"Update", BS_PUSHBUTTON, kUpdateId);
  // Stays hidden until kUpdateAvailableMessage arrives.
  ShowWindow(state.update, SW_HIDE);
}

void create_option_lists(WindowState& state) {
  int id = kFirstOptionId;
  for (const OptionDesc* option : all_options()) {
    const HWND combo =
        create_child_control(state.window, state.fonts.normal, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL, id++);
    for (const std::string_view label : option->value_labels) {
      // The list is unsorted, so an item's index equals the index of its value. The converted text
      // lives until the call returns, which is long enough because SendMessageW waits.
      SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(label).c_str()));
    }
    // For a drop-down list the height given here includes the opened part, not just the closed
    // box.
    SetWindowPos(combo, nullptr, 0, 0, scale(190, state.dpi), scale(300, state.dpi), SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(combo, CB_SETMINVISIBLE, 12, 0);
    SendMessageW(combo, CB_SETCURSEL, shown_choice(state, *option), 0);
    state.combos.emplace_back(option, combo);
  }
  // The buttons go behind the lists, which sets the tab order: the lists
  // from top to bottom, then Restore to Defaults, Update, Save and Play.
  for (HWND button : {state.restore, state.update, state.save, state.play}) {
    SetWindowPos(button, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

void centre_on_work_area(HWND window) {
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT frame{};
  GetWindowRect(window, &frame);
  // Starting from the work area's own corner keeps the window clear of a taskbar at the left or
  // top. With a work area from 0 to 1920 and a frame 500 wide, x is 710.
  const int x = work.left + ((work.right - work.left) - (frame.right - frame.left)) / 2;
  const int y = work.top + ((work.bottom - work.top) - (frame.bottom - frame.top)) / 2;
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
}

}  // namespace

void show_error_box(const std::string& text) {
  MessageBoxW(nullptr, wide(text).c_str(), kCaption, MB_ICONERROR);
}

bool run_options_window(GameLaunch launch, LauncherSettings settings) {
  // Has to come before the first window is created, or that window would not get per-monitor
  // scaling.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  // Common Controls 6 comes from the program's own manifest resource.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  register_window_class(instance);
  const HWND window = CreateWindowExW(WS_EX_CONTROLPARENT, kClassName, kTitle, kWindowStyle, CW_USEDEFAULT,
                                      CW_USEDEFAULT, 100, 100, nullptr, nullptr, instance, nullptr);
  if (!window) return launch.settings_only;

  WindowState state;
  state.launch = std::move(launch);
  state.settings = std::move(settings);
  state.window = window;
  state.dpi = window_dpi(window);
  state.fonts = create_fonts(state.dpi);
  create_controls(state);
  // The thread gets its own copy of the root, as it is detached and the state is moved away below.
  // If it finishes early, its message waits in the queue until the loop runs, when the state is in
  // its slot.
  if (update_check_enabled(state.launch)) std::thread(update_check_worker, state.launch.root, window).detach();
  create_option_lists(state);
  layout_window(state, std::nullopt);
  EnableWindow(state.save, settings_dirty(state.settings) ? TRUE : FALSE);
  centre_on_work_area(window);

  // Copied out because `state` is moved from on the next line. The state has to be in the slot
  // before the window is shown, since painting needs it.
  const HWND play = state.play;
  put_window_state(std::move(state));
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  SetFocus(play);

  MSG message{};
  // GetMessageW gives 0 for the quit message and -1 for an error; both end the loop.
  // IsDialogMessageW comes first to handle Tab, Enter and Escape.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (!IsDialogMessageW(window, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return take_window_state();
}

}  // namespace launcher
