/*
 * Checks the PE headers at the start of a decoded image and extracts the entry point, image base,
 * exception directory and section list. Each header is located through the one before it, so the
 * checks run in file order and every size is tested before the data behind it is used. Wrong
 * signatures, machine or sizes fail the read, while an unusual subsystem or flag only logs a
 * warning.
 */
#include "pe_image.h"

#include "byte_reader.h"
#include "load_error.h"
#include "runtime_log.h"

namespace zav::runtime::pe {
namespace {

constexpr uint16_t kMachinePowerPcBigEndian = 0x01F2;
constexpr uint16_t kMagicPe32 = 0x010B;
constexpr uint16_t kCharacteristic32BitMachine = 0x0100;
constexpr uint16_t kSubsystemXbox = 14;
constexpr uint32_t kExceptionDirectory = 3;
constexpr uint32_t kSectionHeaderSize = 40;

// A name that fills the whole field has no terminator and is kept in full; otherwise it ends at
// the first NUL.
std::string SectionName(std::span<const uint8_t> raw) {
  std::string name(raw.begin(), raw.end());
  name.resize(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
  return name;
}

}  // namespace

std::expected<Image, LoadError> ReadImage(std::span<const uint8_t> bytes) {
  ByteReader image(bytes);
  if (image.U16BE(0) != 0x4D5A) return Fail(kStatusMalformedImage, "the image has no MZ header");
  const uint32_t nt = image.U32LE(0x3C);
  // 0x18 bytes cover the 4-byte signature and the 20-byte file header read below.
  if (!image.Has(nt, 0x18) || image.U32BE(nt) != 0x50450000) {
    return Fail(kStatusMalformedImage, "the image has no PE header at 0x{:X}", nt);
  }
  const uint16_t machine = image.U16LE(nt + 0x04);
  if (machine != kMachinePowerPcBigEndian) {
    return Fail(kStatusMalformedImage, "the image is for machine 0x{:04X}, not PowerPC (0x01F2)",
                machine);
  }
  const uint16_t section_count = image.U16LE(nt + 0x06);
  const uint16_t optional_size = image.U16LE(nt + 0x14);
  const uint16_t characteristics = image.U16LE(nt + 0x16);
  // Widened to 64 bits so that a large header offset cannot wrap.
  const uint64_t optional = uint64_t{nt} + 0x18;
  // 0x60 is where the data directories start, so the fixed fields read below are inside the
  // header.
  if (!image.Has(optional, optional_size) || optional_size < 0x60) {
    return Fail(kStatusMalformedImage, "the PE optional header ({} bytes) is truncated",
                optional_size);
  }
  if (image.U16LE(optional) != kMagicPe32) {
    return Fail(kStatusMalformedImage, "the PE optional header is not PE32 (magic 0x{:04X})",
                image.U16LE(optional));
  }
  const uint16_t subsystem = image.U16LE(optional + 0x44);
  if (!(characteristics & kCharacteristic32BitMachine) || subsystem != kSubsystemXbox) {
    ZAV_LOG_WARN(RuntimeLogCategory(),
                 "unusual PE header: characteristics 0x{:04X}, subsystem {} (expected 0x0100 set, 14)",
                 characteristics, subsystem);
  }

  Image result;
  result.time_stamp = image.U32LE(nt + 0x08);
  result.entry_rva = image.U32LE(optional + 0x10);
  result.image_base = image.U32LE(optional + 0x1C);
  const uint32_t directory_count = image.U32LE(optional + 0x5C);
  const uint64_t exception_entry = optional + 0x60 + kExceptionDirectory * 8;
  // Entry 3 lies at 0x60 + 3 * 8 = 0x78. It must be covered by both the directory count and the
  // declared header size; otherwise the exception fields stay 0.
  if (directory_count > kExceptionDirectory && exception_entry + 8 <= optional + optional_size) {
    result.exception_rva = image.U32LE(exception_entry);
    result.exception_size = image.U32LE(exception_entry + 4);
  }

  // Sections follow the optional header at its declared size, not at a fixed offset.
  const uint64_t table = optional + optional_size;
  if (!image.Has(table, uint64_t{section_count} * kSectionHeaderSize)) {
    return Fail(kStatusMalformedImage, "the table of {} sections lies past the image end",
                section_count);
  }
  for (uint32_t i = 0; i < section_count; ++i) {
    const uint64_t at = table + uint64_t{i} * kSectionHeaderSize;
    // The virtual address at 0x0C is read before the size at 0x08 to match the field order of
    // Section.
    result.sections.push_back({SectionName(image.Bytes(at, 8)), image.U32LE(at + 0x0C),
                               image.U32LE(at + 0x08), image.U32LE(at + 0x24)});
  }
  return result;
}

}  // namespace zav::runtime::pe
