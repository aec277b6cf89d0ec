/*
 * Pins the pixel arithmetic of the launcher window: compute_layout takes the DPI and the measured
 * height of each of the twelve lists, compute_banner the DPI, the client width and the measured
 * letters. Exact figures are checked at 96 DPI, where scaling changes nothing, and at 144; other
 * DPIs are checked by relations between the parts. A Rect holds left, top, right and bottom, with
 * the last two just outside; a Placement holds x, y, width and height.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "launcher/layout.h"

namespace launcher {
namespace {

std::vector<int> heights(int each) { return std::vector<int>(12, each); }

TEST(Layout, FiguresAt96Dpi) {
  const WindowLayout layout = compute_layout(96, heights(23));
  EXPECT_EQ(layout.client_width, 420);
  EXPECT_EQ(layout.client_height, 505);
  EXPECT_EQ(layout.panel, (Rect{9, 94, 411, 444}));
  ASSERT_EQ(layout.rows.size(), 12u);
  // A row's y is its middle, not its top: half of 27, rounded down, is 13.
  EXPECT_EQ(layout.rows.front().y, 98 + 13);
  EXPECT_EQ(layout.rows.front().label, "Display Mode");
  EXPECT_EQ(layout.rows.back().label, "Mouse Cursor");
  // Each separator lies 4 pixels into the 9-pixel gap between groups: the first group ends at 179
  // + 27 = 206, the second at 269 + 27 = 296.
  EXPECT_EQ(layout.separators, (std::vector<int>{210, 300}));
  EXPECT_EQ(layout.restore, (Placement{9, 453, 128, 25}));
  EXPECT_EQ(layout.update, (Placement{143, 453, 90, 25}));
  EXPECT_EQ(layout.save, (Placement{245, 453, 80, 25}));
  EXPECT_EQ(layout.play, (Placement{331, 453, 80, 25}));
  EXPECT_EQ(layout.link_area, (Rect{0, 483, 420, 499}));
  ASSERT_EQ(layout.combos.size(), 12u);
  for (const Placement& combo : layout.combos) {
    EXPECT_EQ(combo.x, 213);
    EXPECT_EQ(combo.width, 190);
    // The placed height stays 300 although the lists measure 23; the measured height serves to
    // centre the list on its row, (27 - 23) / 2 = 2.
    EXPECT_EQ(combo.height, 300);
  }
  // Row tops 98, then 27 apart, with a 9-pixel gap after each group; a list
  // of 23 pixels sits 2 below its row's top.
  const int tops[] = {98, 125, 152, 179, 215, 242, 269, 305, 332, 359, 386, 413};
  for (size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(layout.combos[i].y, tops[i] + 2) << i;
    EXPECT_EQ(layout.rows[i].y, tops[i] + 13) << i;
  }
}

TEST(Layout, FiguresAt144Dpi) {
  const WindowLayout layout = compute_layout(144, heights(30));
  EXPECT_EQ(layout.client_width, 630);
  EXPECT_EQ(layout.client_height, 767);
  EXPECT_EQ(layout.restore.width, 192);
  EXPECT_EQ(layout.panel.left, 14);  // s(9) = (864 + 48) / 96
  // Counted from the right edge: margin s(9) = 14, inset s(8) = 12 and list width s(190) = 285
  // leave x at 319.
  EXPECT_EQ(layout.combos.front().x, 630 - 14 - (12 + 285));
  EXPECT_EQ(layout.update.x, 14 + 192 + 9);
  EXPECT_EQ(layout.play.x + layout.play.width, 616);
  // The buttons are also placed from the right: play ends at 630 - 14 = 616, and save lies one gap
  // of s(6) = 9 further left.
  EXPECT_EQ(layout.save.x, 616 - 120 - 9 - 120);
}

TEST(Layout, ScalingRoundsHalvesUp) {
  EXPECT_EQ(scale(9, 120), 11);    // 11.25
  EXPECT_EQ(scale(27, 120), 34);   // 33.75
  EXPECT_EQ(scale(1, 144), 2);     // 1.5 rounds up
  EXPECT_EQ(half(27, 144), 20);    // s(27) = 41, halved down; not s(13.5)
  EXPECT_EQ(restore_width(120), 160);
  EXPECT_EQ(restore_width(168), 224);
}

TEST(Layout, TallListsAreCentredOnTheirRowWithANegativeOffset) {
  const WindowLayout layout = compute_layout(96, heights(34));
  // Integer division rounds toward zero, so -7 / 2 is -3 and the list starts at 95; rounding down
  // would give 94.
  EXPECT_EQ(layout.combos.front().y, 98 + (27 - 34) / 2);
  EXPECT_EQ(layout.combos.front().y, 95);
}

TEST(Layout, OtherDpisKeepTheShape) {
  // Rounding differs from one DPI to the next, so these checks ask that parts keep their order and
  // do not overlap, and that the outer margins are the scaled 9 and 6.
  for (const unsigned dpi : {96u, 120u, 144u, 168u, 192u, 288u}) {
    const WindowLayout layout = compute_layout(dpi, heights(scale(23, dpi)));
    EXPECT_EQ(layout.client_width, scale(420, dpi)) << dpi;
    EXPECT_LT(layout.panel.bottom, layout.restore.y) << dpi;
    EXPECT_LE(layout.update.x + layout.update.width, layout.save.x) << dpi;
    EXPECT_EQ(layout.play.x + layout.play.width, layout.client_width - scale(9, dpi)) << dpi;
    EXPECT_EQ(layout.client_height, layout.link_area.bottom + scale(6, dpi)) << dpi;
  }
}

TEST(Layout, LabelsAndSeparators) {
  const WindowLayout layout = compute_layout(96, heights(23));
  EXPECT_EQ(label_rect(layout.panel, layout.rows[0], 96), (Rect{19, 98, 210, 124}));
  // The line is one pixel high and stops one pixel short of the panel's edge on both sides.
  EXPECT_EQ(separator_rect(layout.panel, 210), (Rect{10, 210, 410, 211}));
}

TEST(Layout, OnlyTheCentredLinkTextIsLive) {
  // The text is centred: (420 - 100) / 2 = 160. The strip's bottom, 499, is already outside, like
  // the first pixel after the text.
  const Rect strip{0, 483, 420, 499};
  const int width = 100;  // the text spans 160..259
  EXPECT_TRUE(on_link(strip, width, 160, 483));
  EXPECT_TRUE(on_link(strip, width, 259, 498));
  EXPECT_FALSE(on_link(strip, width, 159, 490));
  EXPECT_FALSE(on_link(strip, width, 260, 490));
  EXPECT_FALSE(on_link(strip, width, 10, 490));
  EXPECT_FALSE(on_link(strip, width, 200, 499));
  EXPECT_FALSE(on_link(strip, width, 200, 482));
}

TEST(Banner, LettersRulesAndDiamonds) {
  std::vector<int> widths(13, 10);
  const BannerLayout banner = compute_banner(96, 420, widths, 28);
  EXPECT_EQ(banner.frame, (Rect{9, 9, 411, 85}));
  EXPECT_EQ(banner.ymid, 47);
  // 13 letters of 10, two lead gaps of 13, twelve spacings of 5: 216 wide.
  const int x0 = 210 - 108;
  EXPECT_EQ(banner.letter_x.front(), x0);
  EXPECT_EQ(banner.letter_x[4], x0 + 4 * 15);
  EXPECT_EQ(banner.letter_x[5], x0 + 5 * 15 + 13);  // the first I
  EXPECT_EQ(banner.letter_x[6], x0 + 6 * 15 + 13);
  EXPECT_EQ(banner.letter_x[7], x0 + 7 * 15 + 26);  // the A of ARVAST
  EXPECT_EQ(banner.letter_x.back(), x0 + 12 * 15 + 26);
  EXPECT_EQ(banner.letter_y, 47 - 14);
  // The rule starts at the diamond's right tip, 31, and ends 18 before the first letter; the right
  // side mirrors it, 420 - 31 = 389.
  EXPECT_EQ(banner.left_rule, (Rect{31, 47, x0 - 18, 48}));
  EXPECT_EQ(banner.right_rule, (Rect{x0 + 216 + 18, 47, 389, 48}));
  EXPECT_EQ(banner.left_diamond, (std::array<Point, 4>{Point{27, 43}, {31, 47}, {27, 51}, {23, 47}}));
  EXPECT_EQ(banner.right_diamond[0], (Point{393, 43}));

  const BannerLayout large = compute_banner(144, 630, widths, 40);
  EXPECT_EQ(large.left_rule.bottom - large.left_rule.top, 2);  // s(1) at 144 DPI
  // A rule two pixels thick starts one above the middle, while the single pixel at 96 DPI sits on
  // it.
  EXPECT_EQ(large.left_rule.top, large.ymid - 1);
}

}  // namespace
}  // namespace launcher
