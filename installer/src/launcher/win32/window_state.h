#pragma once

#include <windows.h>

#include <utility>
#include <vector>

#include "launcher/layout.h"
#include "launcher/settings.h"
#include "launcher/state_slot.h"

namespace launcher {

struct Fonts {
  HFONT normal = nullptr;      // every control, the option labels
  HFONT banner = nullptr;      // the banner letters
  HFONT link = nullptr;        // the link, and its measurement
  HFONT link_hover = nullptr;  // the link under the mouse (underlined)
};

// Everything the window procedure needs; it lives in the main thread's
// slot while the window exists.
struct WindowState {
  GameLaunch launch;
  LauncherSettings settings;
  HWND window = nullptr;
  Fonts fonts;
  unsigned dpi = 96;
  WindowLayout layout;  // filled by layout_window
  std::vector<std::pair<const OptionDesc*, HWND>> combos;  // table order
  HWND restore = nullptr;
  HWND save = nullptr;
  HWND play = nullptr;
  HWND update = nullptr;
  int link_width = 0;
  bool hover = false;   // the mouse is over the link text
  bool played = false;  // the window was closed through Play
};

using WindowSlot = StateSlot<WindowState>;

void put_window_state(WindowState state);

// Empties the slot after the message loop, destroys the fonts and returns
// whether Play closed the window (false for an empty slot).
bool take_window_state();

// The state for one message's handling; empty while it is already lent
// out or before it is put.
WindowSlot::Borrow borrow_window_state();

void delete_fonts(const Fonts& fonts);

}  // namespace launcher
