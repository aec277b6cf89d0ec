/*
 * Finds the readable name of a title ID in a fixed table; the comparison is exact, so lower-case
 * digits find nothing.
 */
#include "pipeline/editions.h"

namespace installer {

namespace {

constexpr Edition kEditions[] = {
    {"425207D3", "Tovin II"},
    {"425207D4", "Tovin II (Europe)"},
    {"425207D5", "Tovin II (Japan)"},
    {"42520FA0", "Tovin II Demo"},
};

}  // namespace

std::optional<std::string_view> edition_name(std::string_view title_id) {
  for (const Edition& edition : kEditions) {
    if (edition.title_id == title_id) return edition.name;
  }
  return std::nullopt;
}

}  // namespace installer
