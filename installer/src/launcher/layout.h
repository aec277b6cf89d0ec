#pragma once

#include <array>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "launcher/options.h"

// The options window's geometry at any DPI: every length is given for
// 96 DPI and scaled. Pure arithmetic; the window code applies it.
namespace launcher {

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const Rect&) const = default;
};

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

// A child control's place: x, y, width and height.
struct Placement {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Placement&) const = default;
};

// s(n) = (n * dpi + 48) / 96, rounded to the nearest pixel, halves up.
int scale(int n, unsigned dpi);
// s(n) halved, rounded down.
int half(int n, unsigned dpi);
// Restore to Defaults is the one length scaled differently.
int restore_width(unsigned dpi);

struct RowLabel {
  int y = 0;  // the vertical centre of the row
  std::string_view label;
};

struct WindowLayout {
  int client_width = 0;
  int client_height = 0;
  std::vector<RowLabel> rows;  // one per option, table order
  std::vector<int> separators;
  Rect panel;
  std::vector<Placement> combos;  // one per option, table order
  Placement restore, update, save, play;
  Rect link_area;
};

// The layout for the DPI, given the closed height of each drop-down list
// (one per option, table order).
WindowLayout compute_layout(unsigned dpi, std::span<const int> combo_heights);

// Where a row's label is drawn (left half of the window, clipped there).
Rect label_rect(const Rect& panel, const RowLabel& row, unsigned dpi);
// The one-pixel line of a separator.
Rect separator_rect(const Rect& panel, int y);

// Whether the point is on the link text, which is centred in its strip.
bool on_link(const Rect& link_area, int link_width, int x, int y);

// The banner's letters, each drawn on its own.
inline constexpr std::u16string_view kBannerLetters = u"TOVINIIARVAST";

struct BannerLayout {
  Rect frame;
  int ymid = 0;
  Rect left_rule, right_rule;
  std::array<Point, 4> left_diamond, right_diamond;  // top, right, bottom, left
  std::vector<int> letter_x;
  int letter_y = 0;
};

// The banner for the DPI and the window width, given each letter's width
// and the banner font's text height.
BannerLayout compute_banner(unsigned dpi, int client_width, std::span<const int> letter_widths, int text_height);

}  // namespace launcher
