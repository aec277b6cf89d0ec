/*
 * Creates the window's fonts and computes where its controls go. layout_window needs the fonts to
 * be set on the controls already, because it measures the lists and the link text before it sizes
 * the window. After a DPI change, recreate_fonts therefore has to run before it.
 */
#include <string_view>
#include <vector>

#include "launcher/win32/window_look.h"

namespace launcher {

namespace {

HFONT make_font(const wchar_t* face, unsigned dpi, int size, LONG weight, bool underline) {
  LOGFONTW font{};
  // A negative height asks for a character height instead of a full cell height.
  font.lfHeight = -scale(size, dpi);
  font.lfWeight = weight;
  font.lfUnderline = underline ? TRUE : FALSE;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = CLEARTYPE_QUALITY;
  // Copies at most LF_FACESIZE - 1 characters; the zeroed structure supplies the terminator.
  std::wstring_view(face).copy(font.lfFaceName, LF_FACESIZE - 1);
  return CreateFontIndirectW(&font);
}

void place(HWND control, const Placement& at) {
  SetWindowPos(control, nullptr, at.x, at.y, at.width, at.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

int link_text_width(HWND window, HFONT font) {
  const HDC dc = GetDC(window);
  const HGDIOBJ previous = SelectObject(dc, font);
  SIZE size{};
  const std::wstring_view text = repository_link_text();
  GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
  // The font has to be deselected before the device context is released, so that it can be deleted
  // later.
  SelectObject(dc, previous);
  ReleaseDC(window, dc);
  return size.cx;
}

}  // namespace

const wchar_t* repository_address() { return LAUNCHER_REPOSITORY_ADDRESS; }

const wchar_t* repository_link_text() {
  const std::wstring_view address = LAUNCHER_REPOSITORY_ADDRESS;
  const size_t scheme = address.find(L"://");
  return scheme == std::wstring_view::npos ? address.data() : address.data() + scheme + 3;
}

Fonts create_fonts(unsigned dpi) {
  return Fonts{
      make_font(L"Segoe UI", dpi, 12, FW_NORMAL, false),
      make_font(L"Palatino Linotype", dpi, 21, FW_BOLD, false),
      make_font(L"Segoe UI", dpi, 11, FW_NORMAL, false),
      make_font(L"Segoe UI", dpi, 11, FW_NORMAL, true),
  };
}

void recreate_fonts(WindowState& state) {
  // The old fonts are deleted last, because controls keep using the handle they were given until
  // WM_SETFONT replaces it.
  const Fonts old = state.fonts;
  state.fonts = create_fonts(state.dpi);
  std::vector<HWND> controls;
  for (const auto& [option, combo] : state.combos) controls.push_back(combo);
  controls.insert(controls.end(), {state.restore, state.update, state.save, state.play});
  for (HWND control : controls) {
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(state.fonts.normal), TRUE);
  }
  delete_fonts(old);
}

void layout_window(WindowState& state, std::optional<POINT> position) {
  std::vector<int> heights;
  for (const auto& [option, combo] : state.combos) {
    RECT rect{};
    GetWindowRect(combo, &rect);
    // A list sets its closed height from its font, so the real height is read from the control and
    // handed to the layout.
    heights.push_back(rect.bottom - rect.top);
  }
  state.layout = compute_layout(state.dpi, heights);
  const WindowLayout& layout = state.layout;
  for (size_t i = 0; i < state.combos.size() && i < layout.combos.size(); ++i) {
    place(state.combos[i].second, layout.combos[i]);
  }
  place(state.restore, layout.restore);
  place(state.update, layout.update);
  place(state.play, layout.play);
  place(state.save, layout.save);
  state.link_width = link_text_width(state.window, state.fonts.link);

  RECT frame{0, 0, layout.client_width, layout.client_height};
  // Turns the wanted client size into the outer size, which needs the same style the window was
  // created with.
  AdjustWindowRectExForDpi(&frame, kWindowStyle, FALSE, 0, state.dpi);
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  // Without a position the window keeps its place, and the (0, 0) below is ignored.
  if (!position) flags |= SWP_NOMOVE;
  const POINT at = position.value_or(POINT{0, 0});
  SetWindowPos(state.window, nullptr, at.x, at.y, frame.right - frame.left, frame.bottom - frame.top, flags);
  InvalidateRect(state.window, nullptr, TRUE);
}

}  // namespace launcher
