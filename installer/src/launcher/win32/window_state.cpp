/*
 * Keeps one window state per thread in a slot: it is put in, lent out through a borrow, and
 * finally taken out, which also destroys its fonts.
 */
#include "launcher/win32/window_state.h"

namespace launcher {

namespace {

thread_local WindowSlot slot;

}  // namespace

void put_window_state(WindowState state) { slot.put(std::move(state)); }

bool take_window_state() {
  const auto state = slot.take();
  if (!state) return false;
  delete_fonts(state->fonts);
  return state->played;
}

WindowSlot::Borrow borrow_window_state() { return slot.borrow(); }

void delete_fonts(const Fonts& fonts) {
  for (HFONT font : {fonts.normal, fonts.banner, fonts.link, fonts.link_hover}) {
    if (font) DeleteObject(font);
  }
}

}  // namespace launcher
