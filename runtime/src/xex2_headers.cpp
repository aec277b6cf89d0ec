/*
 * Parses the big-endian headers of an XEX2 file into Headers. ReadHeaders checks the main header,
 * then reads the optional header directory, the security info and the file format, in that order,
 * because the format is looked up in the directory. Offsets and counts from the file are checked
 * against the header area before use. The first problem ends the parse with a status and a
 * message, so a caller gets either complete headers or an error.
 */
#include "xex2_headers.h"

#include "byte_reader.h"
#include "load_error.h"
#include "runtime_log.h"

namespace zav::runtime::xex2 {
namespace {

constexpr uint32_t kDirectoryEntrySize = 8;
constexpr uint32_t kSecurityFixedSize = 0x184;
constexpr uint32_t kPageDescriptorSize = 24;
constexpr uint32_t kImageFlagSmallPages = 0x10000000;
constexpr uint32_t kSmallPageSize = 0x1000;
constexpr uint32_t kLargePageSize = 0x10000;

// Gives each entry the offset and size of its body, checked to lie within the headers, so
// ReadFileFormat can use them directly. The caller has already bounded count by the header size.
std::expected<std::vector<OptHeader>, LoadError> ReadDirectory(ByteReader& file, uint32_t header_size,
                                                               uint32_t count) {
  std::vector<OptHeader> entries;
  ByteReader headers(file.Bytes(0, header_size));
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t at = kMainHeaderSize + uint64_t{i} * kDirectoryEntrySize;
    OptHeader entry{headers.U32BE(at), headers.U32BE(at + 4), 0, 0};
    // The low byte of the key tells where the body is: 0 or 1 means the value itself, 0xFF a body
    // that starts with its own length, and anything else a length in 4-byte words. A low byte of
    // 0x06 thus means 24 bytes at offset value.
    const uint32_t size_code = entry.key & 0xFF;
    if (size_code <= 0x01) {
      // Points at the entry's value field, so inline values can be read like any other body.
      entry.body_offset = static_cast<uint32_t>(at + 4);
      entry.body_size = 4;
    } else {
      entry.body_offset = entry.value;
      entry.body_size = size_code == 0xFF ? headers.U32BE(entry.value) : size_code * 4;
      if (!headers.ok()) {
        return Fail(kStatusMalformedHeaders, "optional header 0x{:08X} lies past the headers' end",
                    entry.key);
      }
      // The stored length includes its own 4-byte field, so a smaller one is invalid.
      if (size_code == 0xFF && entry.body_size < 4) {
        return Fail(kStatusMalformedHeaders, "optional header 0x{:08X} has size {}", entry.key,
                    entry.body_size);
      }
      if (!headers.Has(entry.body_offset, entry.body_size)) {
        return Fail(kStatusMalformedHeaders,
                    "optional header 0x{:08X} (0x{:X} bytes at 0x{:X}) lies past the headers' end "
                    "0x{:X}",
                    entry.key, entry.body_size, entry.body_offset, header_size);
      }
    }
    entries.push_back(entry);
  }
  return entries;
}

std::expected<void, LoadError> ReadSecurityInfo(ByteReader& file, uint32_t security_offset,
                                                Headers& headers) {
  ByteReader all(file.Bytes(0, headers.header_size));
  if (!all.Has(security_offset, kSecurityFixedSize)) {
    return Fail(kStatusMalformedHeaders, "security info at 0x{:X} lies past the headers' end 0x{:X}",
                security_offset, headers.header_size);
  }
  // A reader over the rest of the headers makes the offsets below relative to the security info.
  ByteReader security(all.Bytes(security_offset, all.size() - security_offset));
  headers.image_size = security.U32BE(0x004);
  headers.image_flags = security.U32BE(0x10C);
  headers.load_address = security.U32BE(0x110);
  const std::span<const uint8_t> key = security.Bytes(0x150, 16);
  std::copy(key.begin(), key.end(), headers.file_key.begin());
  const uint32_t run_count = security.U32BE(0x180);
  // The size is computed in 64 bits, so a huge count fails here instead of wrapping and passing.
  if (!security.Has(kSecurityFixedSize, uint64_t{run_count} * kPageDescriptorSize)) {
    return Fail(kStatusMalformedHeaders, "{} page descriptors do not fit in the headers", run_count);
  }

  headers.page_size = (headers.image_flags & kImageFlagSmallPages) ? kSmallPageSize : kLargePageSize;
  // Only a warning: the page size chosen from the flag is kept.
  if (headers.page_size == kSmallPageSize && headers.load_address < 0x90000000) {
    ZAV_LOG_WARN(RuntimeLogCategory(),
                 "image flags ask for 4 KB pages although the image loads at 0x{:08X}; using 4 KB",
                 headers.load_address);
  }
  uint64_t pages = 0;
  for (uint32_t i = 0; i < run_count; ++i) {
    // Only the first word of each 24-byte descriptor is used. Its low 4 bits go with the run and
    // the rest is a page count, so 0x123 means 0x12 pages with a low part of 3.
    const uint32_t packed = security.U32BE(kSecurityFixedSize + uint64_t{i} * kPageDescriptorSize);
    headers.page_runs.push_back({packed >> 4, static_cast<uint8_t>(packed & 0xF)});
    pages += packed >> 4;
    // Stopping early cannot hide a bad table: the total already exceeds the largest image size
    // accepted below, so the coverage check must fail.
    if (pages > kMaxImageSize) break;  // far too many; reported below
  }
  if (headers.image_size == 0 || headers.image_size > kMaxImageSize) {
    return Fail(kStatusMalformedHeaders, "image size 0x{:X} is not possible", headers.image_size);
  }
  // The runs must cover the image exactly; 0x12 large pages, for example, need an image size of
  // 0x120000.
  if (pages * headers.page_size != headers.image_size) {
    return Fail(kStatusMalformedHeaders,
                "page descriptors cover 0x{:X} bytes but the image is 0x{:X} bytes",
                pages * headers.page_size, headers.image_size);
  }
  return {};
}

// Accepts uncompressed and basic-compressed images; other compression types fail with
// kStatusUnsupportedCompression, so callers can tell them from damaged headers.
std::expected<void, LoadError> ReadFileFormat(ByteReader& file, Headers& headers) {
  const OptHeader* info = headers.Find(kXexHeaderFileFormatInfo);
  if (info == nullptr) return Fail(kStatusMalformedHeaders, "the file format header is missing");
  ByteReader body(file.Bytes(info->body_offset, info->body_size));
  const uint16_t encryption = body.U16BE(4);
  const uint16_t compression = body.U16BE(6);
  if (!body.ok()) return Fail(kStatusMalformedHeaders, "the file format header is too short");
  // Checked before the cast, so only 0 and 1 become an Encryption value.
  if (encryption > 1) {
    return Fail(kStatusMalformedHeaders, "unknown encryption type {}", encryption);
  }
  headers.encryption = static_cast<Encryption>(encryption);
  switch (static_cast<Compression>(compression)) {
    case Compression::kNone:
      break;
    case Compression::kBasic: {
      // The first 8 bytes hold the length and the two types, and the rest is pairs of 32-bit
      // words. A body of 24 bytes leaves 16, which is two blocks.
      const uint32_t table = info->body_size - 8;
      if (table % 8 != 0) {
        return Fail(kStatusMalformedHeaders, "basic compression table of {} bytes is not whole blocks",
                    table);
      }
      for (uint32_t at = 8; at < info->body_size; at += 8) {
        headers.basic_blocks.push_back({body.U32BE(at), body.U32BE(at + 4)});
      }
      break;
    }
    case Compression::kNormal:
      return Fail(kStatusUnsupportedCompression,
                  "the image is LZX-compressed (\"normal\" compression); LZX-compressed images must "
                  "be decompressed first");
    case Compression::kDelta:
      return Fail(kStatusUnsupportedCompression,
                  "the image is delta-compressed, which only patch files use");
    default:
      return Fail(kStatusUnsupportedCompression, "unknown compression type {}", compression);
  }
  // Reached only for the two supported types, so no other value is stored.
  headers.compression = static_cast<Compression>(compression);
  return {};
}

}  // namespace

// Returns the first entry with this key. The pointer goes into opt_headers and is valid only while
// that vector is unchanged.
const OptHeader* Headers::Find(uint32_t key) const {
  for (const OptHeader& h : opt_headers) {
    if (h.key == key) return &h;
  }
  return nullptr;
}

std::expected<Headers, LoadError> ReadHeaders(std::span<const uint8_t> bytes) {
  ByteReader file(bytes);
  const uint32_t magic = file.U32BE(0);
  // Tested before the magic, so a file that is too short gets its own message.
  if (!file.ok()) return Fail(kStatusNotXex2, "the file is too short to be an XEX2 image");
  if (magic != kMagic) {
    return Fail(kStatusNotXex2, "not an XEX2 image (magic 0x{:08X})", magic);
  }
  Headers headers;
  headers.module_flags = file.U32BE(0x04);
  headers.header_size = file.U32BE(0x08);
  const uint32_t security_offset = file.U32BE(0x10);
  const uint32_t header_count = file.U32BE(0x14);
  if (!file.ok()) return Fail(kStatusMalformedHeaders, "the main header is truncated");
  // Must come before the helpers, which take the first header_size bytes of the file as their
  // bounds.
  if (!file.Has(0, headers.header_size)) {
    return Fail(kStatusMalformedHeaders, "header size 0x{:X} exceeds the file size 0x{:X}",
                headers.header_size, file.size());
  }
  // Limits the count by the real header size, which also bounds how many entries ReadDirectory can
  // collect.
  if (kMainHeaderSize + uint64_t{header_count} * kDirectoryEntrySize > headers.header_size) {
    return Fail(kStatusMalformedHeaders, "{} optional headers do not fit in 0x{:X} header bytes",
                header_count, headers.header_size);
  }
  auto directory = ReadDirectory(file, headers.header_size, header_count);
  if (!directory) return std::unexpected(directory.error());
  headers.opt_headers = std::move(*directory);
  if (auto ok = ReadSecurityInfo(file, security_offset, headers); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = ReadFileFormat(file, headers); !ok) return std::unexpected(ok.error());
  return headers;
}

}  // namespace zav::runtime::xex2
