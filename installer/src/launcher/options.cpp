/*
 * Holds the fixed table of game options and hands out references and pointers into it.
 * option_groups owns the table, all_options flattens it in display order, and find_option searches
 * that list by key. The table is constant and lives until the program ends, so callers may keep
 * the pointers.
 */
#include "launcher/options.h"

namespace launcher {

const std::vector<OptionGroup>& option_groups() {
  using K = OptionKind;
  // Built once, on the first call. In each entry values and value_labels run in parallel and
  // default_index points into both: texture filtering has index 2, so it stores "3" and shows "4x
  // Anisotropic". Labels can read opposite to the value, as with tovin2_disable_msaa, where
  // "false" is shown as on. The order here also fixes the order of the window's rows.
  static const std::vector<OptionGroup> groups = {
      {
          {"fullscreen", "Display Mode", "Also switchable in game with F11.", {"false", "true"},
           {"Windowed", "Fullscreen"}, 1, K::boolean},
          {"vsync", "VSync", "Synchronise frames with the monitor's refresh rate.", {"true", "false"},
           {"On", "Off"}, 0, K::boolean},
          {"tovin2_frame_rate", "Frame Rate", "Above 30 FPS some animations and physics may run differently.",
           {"30", "60", "120"}, {"30 FPS (original)", "60 FPS", "120 FPS"}, 0, K::integer},
          {"resolution_scale", "Render Resolution",
           "Internal resolution; 2x is much sharper and much heavier on the GPU.", {"1", "2", "3"},
           {"Native (1x)", "2x (sharper)", "3x (very demanding)"}, 0, K::integer},
      },
      {
          {"anisotropic_override", "Texture Filtering", "", {"0", "2", "3", "4", "5"},
           {"Off", "2x Anisotropic", "4x Anisotropic", "8x Anisotropic", "16x Anisotropic"}, 2, K::integer},
          {"swap_post_effect", "Anti-Aliasing (FXAA)", "Smooths edges; can soften fine detail and text.",
           {"none", "fxaa", "fxaa_extreme"}, {"Off", "FXAA", "FXAA (strong)"}, 0, K::string},
          {"tovin2_disable_msaa", "Game MSAA", "The game's own multisampling; off is faster.", {"false", "true"},
           {"On (original)", "Off (faster)"}, 0, K::boolean},
      },
      {
          {"mnk_mode", "Input", "A controller always works; this turns the keyboard and mouse on or off.",
           {"true", "false"}, {"Keyboard & Mouse", "Controller only"}, 1, K::boolean},
          {"tovin2_mouse_sensitivity", "Mouse Sensitivity", "",
           {"0.25", "0.5", "0.75", "1.0", "1.25", "1.5", "2.0", "3.0"},
           {"0.25x", "0.5x", "0.75x", "1.0x", "1.25x", "1.5x", "2.0x", "3.0x"}, 3, K::real},
          {"tovin2_mouse_y_scale", "Vertical Sensitivity", "", {"0.5", "0.75", "1.0", "1.5", "2.0"},
           {"0.5x", "0.75x", "1.0x", "1.5x", "2.0x"}, 2, K::real},
          {"tovin2_mouse_invert_y", "Invert Vertical Look", "", {"false", "true"}, {"Off", "On"}, 0, K::boolean},
          {"tovin2_lock_cursor", "Mouse Cursor", "Keeps the cursor inside the window while playing (Alt+Tab frees it).",
           {"true", "false"}, {"Locked to the game", "Free"}, 0, K::boolean},
      },
  };
  return groups;
}

std::vector<const OptionDesc*> all_options() {
  std::vector<const OptionDesc*> options;
  // Both loops must go by reference, since the addresses taken are those of the table's own
  // entries; a copy would leave dangling pointers.
  for (const OptionGroup& group : option_groups()) {
    for (const OptionDesc& option : group) options.push_back(&option);
  }
  return options;
}

// Compares the exact text, case included. An unknown key gives null, and so does
// kLegacyFrameRateKey, which has no entry in the table, so callers must check the result.
const OptionDesc* find_option(std::string_view key) {
  for (const OptionDesc* option : all_options()) {
    if (option->key == key) return option;
  }
  return nullptr;
}

}  // namespace launcher
