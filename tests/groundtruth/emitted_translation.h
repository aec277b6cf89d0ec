#pragma once

#include <cstdint>
#include <vector>

#include "groundtruth/harness.h"

namespace gt {

// The function that emission writes for the words at `address` (one sealed
// function over them, the default configuration).
Translation TranslateWords(uint32_t address, const std::vector<uint32_t>& words);

// Translates the VMX128 twin of a snippet instead of its words: the lines of
// its assembly that read "#128 INSTRUCTION" (encoded by
// testing_support::EncodeInstruction), then blr. Every vector register n
// from 0 to 31 that they name stands for register 127 - n: it is copied
// there first and back afterwards, so the twin reads and leaves the
// registers the guest snippet does.
zav::Expected<Translation> TranslateVmx128Twin(const Case& c, const Snippet& snippet);

// Whether the case has a twin to translate.
bool HasVmx128Twin(const Case& c);

}  // namespace gt
