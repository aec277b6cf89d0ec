/*
 * Draws the banner, the option panel with its labels and separators, and the repository link into
 * a device context, in that order. The panel and link positions come from the layout kept in the
 * window state, while the banner's are computed at each paint from its measured letters. The
 * drawing helpers create and delete their own brushes and pens; the fonts belong to the state and
 * are only selected here, so they must outlive the call.
 */
#include <string_view>
#include <vector>

#include "launcher/win32/wide.h"
#include "launcher/win32/window_look.h"

namespace launcher {

namespace {

constexpr COLORREF kBannerFill = RGB(0x10, 0x15, 0x28);
constexpr COLORREF kBannerGold = RGB(0x8A, 0x6A, 0x2A);  // frame and rules
constexpr COLORREF kLetterGold = RGB(0xD9, 0xB8, 0x6C);  // letters and diamonds
constexpr COLORREF kPanelFill = RGB(0xFB, 0xF6, 0xEA);
constexpr COLORREF kPanelFrame = RGB(0xC9, 0xB9, 0x92);
constexpr COLORREF kLabelText = RGB(0x2B, 0x22, 0x14);
constexpr COLORREF kSeparator = RGB(0xD8, 0xCB, 0xA8);
constexpr COLORREF kLink = RGB(0x6D, 0x6D, 0x6D);
constexpr COLORREF kLinkHover = RGB(0x8A, 0x64, 0x20);

void fill(HDC dc, const Rect& r, COLORREF colour) {
  const HBRUSH brush = CreateSolidBrush(colour);
  const RECT rect = to_win(r);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

void frame(HDC dc, const Rect& r, COLORREF colour) {
  const HBRUSH brush = CreateSolidBrush(colour);
  const RECT rect = to_win(r);
  FrameRect(dc, &rect, brush);
  DeleteObject(brush);
}

// Polygon outlines with the current pen and fills with the current brush, so both get the same
// gold. The previous objects are selected back before the deletes, because a GDI object must not
// be deleted while a device context still has it selected.
void diamond(HDC dc, const std::array<Point, 4>& corners) {
  const HBRUSH brush = CreateSolidBrush(kLetterGold);
  const HPEN pen = CreatePen(PS_SOLID, 1, kLetterGold);
  const HGDIOBJ old_brush = SelectObject(dc, brush);
  const HGDIOBJ old_pen = SelectObject(dc, pen);
  POINT points[4];
  for (size_t i = 0; i < 4; ++i) points[i] = POINT{corners[i].x, corners[i].y};
  Polygon(dc, points, 4);
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(pen);
  DeleteObject(brush);
}

void paint_banner(const WindowState& state, HDC dc, int width) {
  // The font must be selected before anything is measured: the letter widths and the text height
  // below are those of the font current in the device context. It is still selected on return, and
  // paint_window puts the original back.
  SelectObject(dc, state.fonts.banner);
  std::vector<int> widths;
  for (const char16_t letter : kBannerLetters) {
    const wchar_t c = static_cast<wchar_t>(letter);
    SIZE size{};
    GetTextExtentPoint32W(dc, &c, 1, &size);
    widths.push_back(size.cx);
  }
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  const BannerLayout banner = compute_banner(state.dpi, width, widths, metrics.tmHeight);

  // The fill covers the whole rectangle, border included, so the frame has to be drawn after it.
  fill(dc, banner.frame, kBannerFill);
  frame(dc, banner.frame, kBannerGold);
  fill(dc, banner.left_rule, kBannerGold);
  fill(dc, banner.right_rule, kBannerGold);
  diamond(dc, banner.left_diamond);
  diamond(dc, banner.right_diamond);
  SetTextColor(dc, kLetterGold);
  for (size_t i = 0; i < kBannerLetters.size(); ++i) {
    const wchar_t c = static_cast<wchar_t>(kBannerLetters[i]);
    TextOutW(dc, banner.letter_x[i], banner.letter_y, &c, 1);
  }
}

}  // namespace

void paint_window(const WindowState& state, HDC dc) {
  SetBkMode(dc, TRANSPARENT);
  // Kept for the last line, so that the device context does not go back with one of the state's
  // fonts selected.
  const HGDIOBJ original_font = GetCurrentObject(dc, OBJ_FONT);
  paint_banner(state, dc, state.layout.client_width);

  fill(dc, state.layout.panel, kPanelFill);
  frame(dc, state.layout.panel, kPanelFrame);
  SelectObject(dc, state.fonts.normal);
  SetTextColor(dc, kLabelText);
  for (const RowLabel& row : state.layout.rows) {
    const std::wstring label = wide(row.label);
    RECT rect = to_win(label_rect(state.layout.panel, row, state.dpi));
    DrawTextW(dc, label.c_str(), -1, &rect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  for (const int y : state.layout.separators) fill(dc, separator_rect(state.layout.panel, y), kSeparator);

  // The strip is repainted without erasing when the mouse comes or goes, so
  // its background is laid first: the text of the other state, its
  // underline above all, must not show through.
  RECT link = to_win(state.layout.link_area);
  // This brush belongs to the system and is not deleted, unlike the ones fill creates.
  FillRect(dc, &link, GetSysColorBrush(COLOR_BTNFACE));
  SelectObject(dc, state.hover ? state.fonts.link_hover : state.fonts.link);
  SetTextColor(dc, state.hover ? kLinkHover : kLink);
  DrawTextW(dc, repository_link_text(), -1, &link, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  SelectObject(dc, original_font);
}

}  // namespace launcher
