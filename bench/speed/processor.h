#pragma once

#include <string>
#include <vector>

#include "zav/error.h"

// Where the speed benchmark runs its programs. On a shared machine the
// processors differ in how busy their neighbours keep them, so the same
// program takes very different times on different processors; the
// benchmark times every program on one processor, the quickest one for a
// short calibration run.
namespace bench {

// Runs `calibration` on every processor this process may use (each twice)
// and binds this process, and so every program it starts, to the one that
// ran it quickest. Returns that processor's number.
zav::Expected<int> BindToQuickestProcessor(const std::vector<std::string>& calibration);

}  // namespace bench
