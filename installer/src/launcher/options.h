#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// The twelve game options the launcher offers, in the order the window
// shows them.
namespace launcher {

// How an option's values are matched and written.
enum class OptionKind {
  boolean = 0,  // the value text, bare; matched by text
  integer = 1,  // the value text, bare; also matched as a number
  real = 2,     // the number with six decimals; also matched as a number
  string = 3,   // the value text in double quotes; matched by text
};

struct OptionDesc {
  std::string_view key;
  std::string_view label;
  std::string_view description;  // kept with the option; not shown here
  std::vector<std::string_view> values;        // as stored in the file
  std::vector<std::string_view> value_labels;  // one per value
  size_t default_index = 0;
  OptionKind kind = OptionKind::boolean;
};

using OptionGroup = std::vector<OptionDesc>;

// Three groups, shown top to bottom with a separator between groups.
const std::vector<OptionGroup>& option_groups();

// The options of every group, in table order.
std::vector<const OptionDesc*> all_options();

const OptionDesc* find_option(std::string_view key);

// The older form of the frame rate, read when the frame rate gives no
// choice and written beside it.
inline constexpr std::string_view kFrameRateKey = "tovin2_frame_rate";
inline constexpr std::string_view kLegacyFrameRateKey = "tovin2_60fps";

}  // namespace launcher
