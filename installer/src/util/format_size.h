#pragma once

#include <cstdint>
#include <string>

namespace installer {

// A byte count for people: "{} B" below 1024, else the quotient with one
// decimal and KB, MB or GB.
std::string format_size(uint64_t bytes);

}  // namespace installer
