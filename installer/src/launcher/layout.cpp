/*
 * Computes the pixel positions of the options window and its banner from the DPI and measured text
 * or control sizes. compute_layout walks the option table with a running y, then places the
 * buttons, the link strip and the client height below the last row. compute_banner centres the
 * letters first and fits the rules into the space left on both sides. Lengths are scaled one by
 * one and then added, so merging two of them into one scale call can move a result by a pixel.
 */
#include "launcher/layout.h"

#include <algorithm>

namespace launcher {

namespace {

constexpr int kWidth = 420;
constexpr int kPad = 9;
constexpr int kRow = 27;
constexpr int kBannerHeight = 76;
constexpr int kListWidth = 190;
constexpr int kListGap = 8;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 6;
constexpr int kUpdateWidth = 90;
constexpr int kPlayWidth = 80;

// The letters after which the banner leaves a wider gap: the first "I" of
// "II" and the "A" of "ARVAST".
constexpr size_t kGapBefore[] = {5, 7};

// Screen y grows downwards, so cy - d is the top corner.
std::array<Point, 4> diamond(int cx, int cy, int d) {
  return {Point{cx, cy - d}, Point{cx + d, cy}, Point{cx, cy + d}, Point{cx - d, cy}};
}

}  // namespace

// 48 is half the divisor: 9 at 144 DPI is 13.5 and becomes (1296 + 48) / 96 = 14.
int scale(int n, unsigned dpi) { return (n * static_cast<int>(dpi) + 48) / 96; }

int half(int n, unsigned dpi) { return scale(n, dpi) >> 1; }

// 128 * dpi leaves 0, 32 or 64 over a multiple of 96, and adding 32 rounds up only the last: 98
// DPI gives 131.
int restore_width(unsigned dpi) { return (128 * static_cast<int>(dpi) + 32) / 96; }

WindowLayout compute_layout(unsigned dpi, std::span<const int> combo_heights) {
  const auto s = [dpi](int n) { return scale(n, dpi); };
  WindowLayout layout;
  const int w = s(kWidth);
  const int pad = s(kPad);
  const int row = s(kRow);
  layout.client_width = w;

  const int panel_top = pad + s(kBannerHeight) + pad;
  int y = panel_top + s(4);
  const auto& groups = option_groups();
  size_t index = 0;
  for (size_t g = 0; g < groups.size(); ++g) {
    for (const OptionDesc& option : groups[g]) {
      layout.rows.push_back({y + half(kRow, dpi), option.label});
      // index runs on across the groups, so combo_heights must be in table order. A missing height
      // counts as 0 and puts the list's top at the middle of the row.
      const int list_height = index < combo_heights.size() ? combo_heights[index] : 0;
      layout.combos.push_back({w - pad - (s(kListGap) + s(kListWidth)), y + (row - list_height) / 2, s(kListWidth),
                               s(300)});
      y += row;
      ++index;
    }
    // Separators stand only between groups, none after the last. At 96 DPI the line lies 4 pixels
    // into the 9 pixel gap.
    if (g + 1 < groups.size()) {
      layout.separators.push_back(y + half(kPad, dpi));
      y += pad;
    }
  }
  y += s(4);
  layout.panel = {pad, panel_top, w - pad, y};

  const int buttons_top = y + pad;
  const int button_height = s(kButtonHeight);
  layout.restore = {pad, buttons_top, restore_width(dpi), button_height};
  layout.update = {layout.restore.x + layout.restore.width + s(kButtonGap), buttons_top, s(kUpdateWidth),
                   button_height};
  // Play hangs on the right edge and Save is placed from it, so Play must come first. At 96 DPI
  // Save starts at 245 and Play at 331.
  layout.play = {w - pad - s(kPlayWidth), buttons_top, s(kPlayWidth), button_height};
  layout.save = {layout.play.x - s(kButtonGap) - s(kPlayWidth), buttons_top, s(kPlayWidth), button_height};

  const int link_top = buttons_top + button_height + s(5);
  layout.link_area = {0, link_top, w, link_top + s(16)};
  // At 96 DPI the twelve rows and two gaps run from 98 to 440, the panel ends at 444, the buttons
  // start at 453 and the height comes to 505.
  layout.client_height = layout.link_area.bottom + s(6);
  return layout;
}

Rect label_rect(const Rect& panel, const RowLabel& row, unsigned dpi) {
  return {panel.left + scale(10, dpi), row.y - half(kRow, dpi), scale(kWidth, dpi) / 2, row.y + half(kRow, dpi)};
}

Rect separator_rect(const Rect& panel, int y) { return {panel.left + 1, y, panel.right - 1, y + 1}; }

bool on_link(const Rect& link_area, int link_width, int x, int y) {
  const int middle = (link_area.left + link_area.right) / 2;
  // The right and bottom edges are exclusive, and the link width is halved with the remainder
  // dropped.
  return y >= link_area.top && y < link_area.bottom && x >= middle - link_width / 2 && x < middle + link_width / 2;
}

BannerLayout compute_banner(unsigned dpi, int client_width, std::span<const int> letter_widths, int text_height) {
  const auto s = [dpi](int n) { return scale(n, dpi); };
  const int pad = s(kPad);
  const int w = client_width;
  BannerLayout banner;
  banner.frame = {pad, pad, w - pad, pad + s(kBannerHeight)};

  const auto lead_gap = [&](size_t i) {
    return std::find(std::begin(kGapBefore), std::end(kGapBefore), i) != std::end(kGapBefore) ? s(13) : 0;
  };
  int total = 0;
  for (size_t i = 0; i < letter_widths.size(); ++i) total += lead_gap(i) + letter_widths[i];
  // Spacing lies only between letters. The check for an empty list is needed because size() - 1 is
  // unsigned and would wrap.
  if (!letter_widths.empty()) total += s(5) * static_cast<int>(letter_widths.size() - 1);

  banner.ymid = (banner.frame.top + banner.frame.bottom) / 2;
  const int thickness = std::max(s(1), 1);
  const int x0 = w / 2 - total / 2;
  const int rule_top = banner.ymid - thickness / 2;
  banner.left_rule = {pad + s(22), rule_top, x0 - s(18), rule_top + thickness};
  // s(36) - s(18) is not always s(18): at 120 DPI it is 45 - 23 = 22, a pixel less than the gap on
  // the left.
  banner.right_rule = {x0 + total + s(36) - s(18), rule_top, w - pad - s(22), rule_top + thickness};
  banner.left_diamond = diamond(pad + s(18), banner.ymid, s(4));
  banner.right_diamond = diamond(w - pad - s(18), banner.ymid, s(4));

  banner.letter_y = banner.ymid - text_height / 2;
  int x = x0;
  for (size_t i = 0; i < letter_widths.size(); ++i) {
    // These steps must match the sum in total, or the letters drift off centre.
    x += lead_gap(i);
    banner.letter_x.push_back(x);
    x += s(5) + letter_widths[i];
  }
  return banner;
}

}  // namespace launcher
