#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

// A small XDVDFS disc image described as text (see FORMAT.md): its
// partition offset, folders and files, and the damage to do to it.
namespace xdvdfs_image {

enum class Content {
  pattern,  // bytes that depend on the path and the offset (pattern_bytes)
  sparse,   // zero bytes, never written: the image stays sparse
  bytes,    // the given bytes (text, or a generated XEX2 header)
};

struct FileSpec {
  std::string path;
  uint64_t size = 0;
  Content content = Content::pattern;
  std::string bytes;
};

// One field of an entry (or of the root, path "/") set after the layout.
// A reference takes the value from another entry: its sector, its size,
// or its place in the same folder table (left, right).
struct FieldChange {
  std::string path;
  std::string field;  // sector, size, left, right, attr or name
  uint64_t number = 0;
  std::string reference;  // the path after "@", or the new name
  bool by_reference = false;
};

struct Description {
  uint64_t partition = 0;
  std::vector<std::string> folders;
  std::vector<FileSpec> files;
  std::vector<FieldChange> changes;
  uint64_t truncate = 0;
};

std::expected<Description, std::string> parse_description(std::string_view text);

// The minimal XEX2 header that a reader of the execution information
// needs: the magic, one optional-header entry and its 20-byte record.
std::string xex_header(uint32_t title_id, uint32_t media_id, uint32_t version, uint8_t disc_number,
                       uint8_t disc_count);

// The bytes [offset, offset + n) of a patterned file.
std::string pattern_bytes(std::string_view path, uint64_t offset, size_t n);

}  // namespace xdvdfs_image
