#pragma once

#include <string>
#include <vector>

#include "groundtruth/run_data.h"

namespace gt {

// Bits of XER and FPSCR that both sides model: SO, OV and CA; the FPSCR's
// control bits (exception enables, NI, RN). FPSCR status bits are not computed
// by translated code.
inline constexpr uint32_t kComparedXerBits = 0xE0000000;
inline constexpr uint32_t kComparedFpscrBits = 0xFF;

// The fields in which the native result of a run differs from the guest's,
// one line each ("r3: guest 0x..., native 0x..."). GPRs, CTR and LR compare
// the mode's width; ignored fields (names as IsStateField takes them) are
// skipped.
std::vector<std::string> CompareOutputs(const RunOutput& guest, const RunOutput& native,
                                        const Run& run, const std::vector<std::string>& ignored);

}  // namespace gt
