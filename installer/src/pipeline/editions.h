#pragma once

#include <optional>
#include <string_view>

// What the installer knows of the game's editions: readable names for the
// title IDs of the discs, and the executable the port was made from.
namespace installer {

struct Edition {
  std::string_view title_id;  // 8 upper-case hexadecimal digits
  std::string_view name;
};

// The name of the edition with exactly this title ID, if it is known.
std::optional<std::string_view> edition_name(std::string_view title_id);

// The executable on the game disc that the port was made from.
struct ExpectedExecutable {
  std::string_view title;
  std::string_view title_id;
  std::string_view media_id;
};
inline constexpr ExpectedExecutable kExpectedExecutable{"Tovin II", "425207D3", "5A3E91C2"};

}  // namespace installer
