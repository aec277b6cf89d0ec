#pragma once

#include <cstdint>
#include <vector>

#include "description.h"

namespace zav::fixture {

// An XDBF (SPA) resource: XACH achievements, an XSTC default language,
// one XSTR table per language and PNG images, all big-endian.
std::vector<uint8_t> BuildXdbf(const XdbfSpec& spec);

}  // namespace zav::fixture
