#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace installer::platform {

// What a Windows directory entry is, from its attributes and (for a
// reparse point) its tag: symbolic links and junctions carry a tag with the
// name-surrogate bit; other reparse points (cloud files, deduplicated
// files) are ordinary files and folders.
EntryKind windows_entry_kind(uint32_t attributes, uint32_t reparse_tag);

}  // namespace installer::platform
