#pragma once

#include "zav/logging.h"

namespace zav {

// The runtime's own log category, "runtime".
LogCategoryId RuntimeLogCategory();

}  // namespace zav
