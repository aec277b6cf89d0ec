/*
 * Sorts a Windows directory entry into link, directory or file by its bits alone.
 */
#include "platform/entry_kind.h"

namespace installer::platform {

namespace {

constexpr uint32_t kDirectory = 0x10;        // FILE_ATTRIBUTE_DIRECTORY
constexpr uint32_t kReparsePoint = 0x400;    // FILE_ATTRIBUTE_REPARSE_POINT
constexpr uint32_t kNameSurrogate = 0x20000000;

}  // namespace

EntryKind windows_entry_kind(uint32_t attributes, uint32_t reparse_tag) {
  // Tested before the directory bit, because a junction carries both; its tag 0xA0000003 includes
  // the surrogate bit.
  if ((attributes & kReparsePoint) && (reparse_tag & kNameSurrogate)) return EntryKind::link;
  return (attributes & kDirectory) ? EntryKind::directory : EntryKind::file;
}

}  // namespace installer::platform
