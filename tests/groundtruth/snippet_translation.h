#pragma once

#include "groundtruth/gt_case.h"
#include "groundtruth/guest_program.h"
#include "groundtruth/native_program.h"
#include "zav/error.h"

namespace gt {

// Translates a snippet's words through function emission. The snippet's
// entry and every target of a `bl` inside it start a function that runs to
// the next start; calls and branches from one to another are the functions'
// call edges. Every function is named after its address (sub_XXXXXXXX).
zav::Expected<Translation> TranslateSnippet(const Case& c, const Snippet& snippet);

}  // namespace gt
