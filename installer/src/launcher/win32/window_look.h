#pragma once

#include <windows.h>

#include <optional>

#include "launcher/win32/window_state.h"

// The options window's look: fonts, the placing of every control, the
// painting of the client area and the brand icon.
namespace launcher {

// A layout rectangle as the Windows API takes it.
inline RECT to_win(const Rect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

inline constexpr DWORD kWindowStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

// The port's repository page, opened by the link; the link shows it without
// its scheme.
const wchar_t* repository_address();
const wchar_t* repository_link_text();

Fonts create_fonts(unsigned dpi);

// New fonts for the state's DPI, handed to every control; the old ones go.
void recreate_fonts(WindowState& state);

// Places every control, fills the state's geometry and sizes the window
// (moving it to `position` when given).
void layout_window(WindowState& state, std::optional<POINT> position);

void paint_window(const WindowState& state, HDC dc);

HICON create_brand_icon(unsigned size);

}  // namespace launcher
