#pragma once

#include "main/options.h"
#include "util/error_context.h"

namespace installer {

// Reports, before anything is built, whether this machine has what the
// build needs: Python, a processor that runs the game, the compiler tools,
// the patch set and, with --game, the right game executable. Changes
// nothing on disk; fails with "some requirements are missing (see above)"
// when a line is not OK.
Result<> doctor_command(const InstallerContext& context);

}  // namespace installer
