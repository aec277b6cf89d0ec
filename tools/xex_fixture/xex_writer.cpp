/*
 * Turns a linked ELF image and a FixtureSpec into the bytes of a XEX2 file. WriteXex gathers the
 * sections, puts the generated .pdata and .rsrc after the linked ones, and lays them out behind PE
 * headers in one flat memory image. Payload stores that image whole or with zero tails cut, and
 * AesEncrypt may then encrypt it in place. Header offsets are worked out before the file is
 * written, so the layout arithmetic and the writing code must change together. PE fields go
 * through the little-endian helpers, XEX fields through Bytes.
 */
#include "xex_writer.h"

#include <algorithm>
#include <map>
#include <memory>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "assembler.h"
#include "bytes.h"
#include "xdbf_writer.h"
#include "zav/runtime/xex2_format.h"

namespace zav::fixture {
namespace {

constexpr Key kRetailKey = {0x20, 0xB1, 0x85, 0xA5, 0x9D, 0x28, 0xFD, 0xC3,
                            0x40, 0x58, 0x3F, 0xBB, 0x08, 0x96, 0xBF, 0x91};
constexpr uint32_t kNtOffset = 0x80;
constexpr uint32_t kOptionalHeaderSize = 0xE0;
// 0x18 covers the 4-byte PE signature and the 20-byte file header, so the table starts at 0x178.
constexpr uint32_t kSectionTable = kNtOffset + 0x18 + kOptionalHeaderSize;
constexpr uint32_t kImageFlagSmallPages = 0x10000000;

// These values fill the low four bits of a page descriptor, so they must stay below 16.
enum PageInfo : uint8_t { kCode = 1, kData = 2, kReadOnly = 3 };

struct Section {
  std::string name;
  uint32_t rva = 0;
  std::vector<uint8_t> bytes;
  uint32_t characteristics = 0;
  PageInfo info = kReadOnly;
};

// Exact multiples stay as they are: with alignment 0x1000, 0x1234 becomes 0x2000 and 0x2000 stays.
// The alignment must not be 0 but need not be a power of two.
uint32_t RoundUp(uint32_t value, uint32_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// Symbols are tried first, so a symbol whose name looks like a number wins over the number. Base 0
// accepts decimal, 0x for hexadecimal and a leading 0 for octal.
Expected<uint32_t> Resolve(const ElfImage& linked, const std::string& target) {
  if (const ElfSymbol* symbol = linked.FindSymbol(target)) return symbol->value;
  char* end = nullptr;
  const unsigned long value = std::strtoul(target.c_str(), &end, 0);
  if (target.empty() || *end != '\0') return MakeError(zav::error_code::kInvalidInput, "unknown symbol '{}'", target);
  return static_cast<uint32_t>(value);
}

// One .pdata record per function: the function symbols of .text and the
// description's own entries, sorted by address.
Expected<std::vector<uint8_t>> BuildPdata(const FixtureSpec& spec, const ElfImage& linked,
                                         const ElfSection& text) {
  // Lowered to the first import stub, so that a last function without a size does not reach into
  // the stubs. Function import labels must exist as symbols here, because the lookup result is
  // dereferenced directly.
  uint32_t code_end = text.address + static_cast<uint32_t>(text.bytes.size());
  for (const LibrarySpec& library : spec.libraries) {
    for (const ImportSpec& import : library.imports) {
      if (import.is_function) code_end = std::min(code_end, linked.FindSymbol(import.label)->value);
    }
  }
  std::map<uint32_t, uint32_t> functions;  // start -> size in bytes, 0 when not given
  for (const ElfSymbol& s : linked.symbols) {
    // Several symbols may share an address; the largest size is kept, so an alias without a size
    // does not hide a known one.
    if (s.is_function && s.section == ".text") functions[s.value] = std::max(functions[s.value], s.size);
  }
  // A function without a size reaches the next function or the end of the code.
  auto length_of = [&](uint32_t start) {
    auto it = functions.find(start);
    if (it != functions.end() && it->second != 0) return it->second / 4;
    // Looks for the next start strictly after this one, so it also works for an address that has
    // no function symbol. Unsized functions at 0x82000000 and 0x82000040 give the first 0x40 / 4 =
    // 16 instructions.
    auto next = functions.upper_bound(start);
    return ((next == functions.end() ? code_end : next->first) - start) / 4;
  };
  std::map<uint32_t, uint32_t> records;  // address -> packed word
  auto pack = [](uint32_t length, uint32_t prolog, uint32_t type) {
    // The prolog takes bits 0-7, the length bits 8-29 and the type bits 30-31; larger values are
    // cut by the masks. Length 16, prolog 0 and type 1 pack to 0x40001000.
    return (prolog & 0xFF) | ((length & 0x3FFFFF) << 8) | ((type & 3) << 30);
  };
  if (spec.pdata_auto) {
    for (const auto& [start, size] : functions) records[start] = pack(length_of(start), 0, 1);
  }
  // Runs after the automatic records, so that the description's entry replaces the one at the same
  // address.
  for (const PdataSpec& entry : spec.pdata) {
    auto start = Resolve(linked, entry.target);
    if (!start) return std::unexpected(start.error());
    records[*start] = pack(entry.length.value_or(length_of(*start)), entry.prolog, entry.type);
  }
  Bytes out;
  for (const auto& [address, word] : records) out.Put(address).Put(word);
  return std::move(out.out());
}

// Expects a zero-filled image, since fields that are zero are not written, and a first page with
// room for the headers and the section table.
void WritePeHeaders(const FixtureSpec& spec, const std::vector<Section>& sections, uint32_t entry,
                    uint32_t image_size, std::vector<uint8_t>& image) {
  image[0] = 'M';
  image[1] = 'Z';
  PutLittle32(image, 0x3C, kNtOffset);
  image[kNtOffset] = 'P';
  image[kNtOffset + 1] = 'E';
  const bool dll = spec.module_flags & kXexModuleDll;
  PutLittle16(image, kNtOffset + 0x04, 0x01F2);
  PutLittle16(image, kNtOffset + 0x06, static_cast<uint16_t>(sections.size()));
  PutLittle32(image, kNtOffset + 0x08, spec.timestamp);
  PutLittle16(image, kNtOffset + 0x14, kOptionalHeaderSize);
  // The two values differ in bit 0x2000, which marks a DLL in the PE file header.
  PutLittle16(image, kNtOffset + 0x16, dll ? 0x2102 : 0x0102);
  const uint32_t optional = kNtOffset + 0x18;
  PutLittle16(image, optional + 0x00, 0x010B);
  // An entry of 0 means none and stays 0; subtracting the base would wrap to a meaningless offset.
  PutLittle32(image, optional + 0x10, entry == 0 ? 0 : entry - spec.base);
  PutLittle32(image, optional + 0x1C, spec.base);
  PutLittle32(image, optional + 0x20, spec.page_size);
  PutLittle32(image, optional + 0x24, spec.page_size);
  PutLittle32(image, optional + 0x38, image_size);
  PutLittle32(image, optional + 0x3C, spec.page_size);
  PutLittle16(image, optional + 0x44, 14);
  PutLittle32(image, optional + 0x5C, 16);
  for (size_t i = 0; i < sections.size(); ++i) {
    const Section& s = sections[i];
    const size_t at = kSectionTable + 40 * i;
    // PE section names have 8 bytes: longer ones are cut, shorter ones keep the image's zeros as
    // padding.
    std::copy_n(s.name.begin(), std::min<size_t>(s.name.size(), 8), image.begin() + at);
    const uint32_t size = static_cast<uint32_t>(s.bytes.size());
    PutLittle32(image, at + 0x08, size);
    PutLittle32(image, at + 0x0C, s.rva);
    PutLittle32(image, at + 0x10, size);
    // The file position equals the RVA, because the image is stored as it lies in memory.
    PutLittle32(image, at + 0x14, s.rva);
    PutLittle32(image, at + 0x24, s.characteristics);
    if (s.name == ".pdata") {
      // Data directory 3 is the exception directory. Directories start at 0x60 and take 8 bytes
      // each, so this one is at 0x78.
      PutLittle32(image, optional + 0x60 + 3 * 8, s.rva);
      PutLittle32(image, optional + 0x60 + 3 * 8 + 4, size);
    }
  }
}

// Works in place with padding off, so the length must be a multiple of 16. The update call then
// outputs all blocks and no final call is needed. The IV matters for CBC and is ignored by ECB.
bool AesEncrypt(const EVP_CIPHER* cipher, const Key& key, std::vector<uint8_t>& data) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                           &EVP_CIPHER_CTX_free);
  const uint8_t iv[16] = {};
  int written = 0;
  return context && EVP_EncryptInit_ex(context.get(), cipher, nullptr, key.data(), iv) == 1 &&
         EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1 &&
         EVP_EncryptUpdate(context.get(), data.data(), &written, data.data(),
                           static_cast<int>(data.size())) == 1;
}

struct OptionalHeader {
  uint32_t key = 0;
  uint32_t value = 0;          // the inline value
  // WriteXex tests for an empty body to tell the two kinds apart, and puts the body's file offset
  // into `value` for the others.
  std::vector<uint8_t> body;   // empty for an inline value
};

// A sized body: its total size first, then the fields.
std::vector<uint8_t> Sized(Bytes fields) {
  Bytes body;
  // The 4 is for the size field itself, which counts towards the total.
  body.Put(static_cast<uint32_t>(fields.size() + 4)).Put(fields.out());
  return std::move(body.out());
}

std::vector<uint8_t> ImportLibrariesBody(const FixtureSpec& spec, const ElfImage& linked) {
  Bytes names;
  for (const LibrarySpec& library : spec.libraries) names.Put(library.name).Put(uint8_t{0}).Align(4);
  Bytes fields;
  fields.Put(static_cast<uint32_t>(names.size())).Put(static_cast<uint32_t>(spec.libraries.size()));
  fields.Put(names.out());
  for (size_t i = 0; i < spec.libraries.size(); ++i) {
    const LibrarySpec& library = spec.libraries[i];
    std::vector<uint32_t> records;
    for (const ImportSpec& import : library.imports) {
      // A function import adds two records, its slot and then its stub, while a variable adds the
      // slot alone. Two functions and one variable give 5 records and a library size of 0x28 + 20
      // = 60 bytes.
      records.push_back(linked.FindSymbol(SlotLabel(import))->value);
      if (import.is_function) records.push_back(linked.FindSymbol(import.label)->value);
    }
    fields.Put(static_cast<uint32_t>(0x28 + 4 * records.size()));
    for (int k = 0; k < 5; ++k) fields.Put(uint32_t{0});  // next-import digest
    fields.Put(static_cast<uint32_t>(i)).Put(library.version).Put(library.min_version);
    // This index picks the name from the table above, so names and libraries must be written in
    // the same order.
    fields.Put(static_cast<uint16_t>(i)).Put(static_cast<uint16_t>(records.size()));
    for (uint32_t address : records) fields.Put(address);
  }
  return Sized(std::move(fields));
}

// The payload and the file format body; basic compression keeps each
// section's bytes up to its last non-zero 16-byte block.
std::pair<std::vector<uint8_t>, std::vector<uint8_t>> Payload(const FixtureSpec& spec,
                                                              const std::vector<uint8_t>& image,
                                                              const std::vector<Section>& runs) {
  const uint16_t encrypted = spec.encryption == Encryption::kNone ? 0 : 1;
  Bytes format;
  format.Put(encrypted).Put(static_cast<uint16_t>(spec.compression == Compression::kBasic ? 1 : 0));
  if (spec.compression == Compression::kNone) return {image, Sized(std::move(format))};
  std::vector<uint8_t> payload;
  for (size_t i = 0; i < runs.size(); ++i) {
    const uint32_t start = runs[i].rva;
    // A run reaches to the start of the next one, so the padding after a section counts as part of
    // its zero tail.
    const uint32_t end = i + 1 < runs.size() ? runs[i + 1].rva : static_cast<uint32_t>(image.size());
    uint32_t used = end;
    while (used > start && image[used - 1] == 0) --used;
    // If the last non-zero byte of a 0x10000-byte run is at offset 0x123, used - start is 0x124
    // and rounds up to 0x130, leaving 0xFED0 zeros to restore. A run of zeros stores no bytes at
    // all.
    used = std::min(end, start + RoundUp(used - start, 16));
    payload.insert(payload.end(), image.begin() + start, image.begin() + used);
    format.Put(used - start).Put(end - used);
  }
  return {payload, Sized(std::move(format))};
}

}  // namespace

Expected<std::vector<uint8_t>> WriteXex(const FixtureSpec& spec, const ElfImage& linked) {
  const ElfSection* text = linked.FindSection(".text");
  if (text == nullptr) return MakeError(zav::error_code::kInvalidInput, "the fixture has no code (.text)");
  for (const ElfSection& s : linked.sections) {
    if (s.name != ".text" && s.name != ".rdata" && s.name != ".data") {
      return MakeError(zav::error_code::kInvalidInput, "unsupported section '{}'", s.name);
    }
  }
  const uint32_t page = spec.page_size;
  std::vector<Section> sections;
  struct Kind {
    const char* name;
    uint32_t characteristics;
    PageInfo info;
  };
  // The order must match the ascending addresses of the linked image: next_rva takes the last
  // section as the highest, and a run ends where the next begins.
  for (const Kind& kind : {Kind{".text", 0x60000020, kCode}, Kind{".rdata", 0x40000040, kReadOnly},
                           Kind{".data", 0xC0000040, kData}}) {
    if (const ElfSection* s = linked.FindSection(kind.name)) {
      sections.push_back({kind.name, s->address - spec.base, s->bytes, kind.characteristics, kind.info});
    }
  }
  // Reads the last section at the time of the call, so each new section must be added before the
  // next address is asked for.
  auto next_rva = [&] {
    return RoundUp(sections.back().rva + static_cast<uint32_t>(sections.back().bytes.size()), page);
  };
  auto pdata = BuildPdata(spec, linked, *text);
  if (!pdata) return std::unexpected(pdata.error());
  if (!pdata->empty()) sections.push_back({".pdata", next_rva(), *pdata, 0x40000040, kReadOnly});
  uint32_t xdbf_rva = 0, xdbf_size = 0;
  if (spec.xdbf) {
    // The title id is required because the resource is named after it in the resource info header.
    if (!spec.title_id) return MakeError(zav::error_code::kInvalidInput, "an xdbf resource needs a title_id");
    std::vector<uint8_t> xdbf = BuildXdbf(*spec.xdbf);
    xdbf_rva = next_rva();
    xdbf_size = static_cast<uint32_t>(xdbf.size());
    sections.push_back({".rsrc", xdbf_rva, std::move(xdbf), 0x40000040, kReadOnly});
  }
  const uint32_t image_size = next_rva();

  uint32_t entry = text->address;
  if (!spec.entry.empty() || linked.FindSymbol("_start")) {
    auto resolved = Resolve(linked, spec.entry.empty() ? "_start" : spec.entry);
    if (!resolved) return std::unexpected(resolved.error());
    entry = *resolved;
  }

  std::vector<uint8_t> image(image_size, 0);
  WritePeHeaders(spec, sections, entry, image_size, image);
  for (const Section& s : sections) std::copy(s.bytes.begin(), s.bytes.end(), image.begin() + s.rva);

  // Page runs: the headers page, then one run per section.
  std::vector<Section> runs = {{"headers", 0, {}, 0, kReadOnly}};
  runs.insert(runs.end(), sections.begin(), sections.end());
  auto [payload, format] = Payload(spec, image, runs);

  // Stays zero, and is written that way, when the file is not encrypted.
  Key file_key{};
  if (spec.encryption != Encryption::kNone) {
    // The conditional yields a temporary Key, and binding it to a const reference keeps it alive
    // to the end of this block.
    const Key& key = spec.encryption == Encryption::kRetail ? kRetailKey
                     : spec.encryption == Encryption::kDevkit ? Key{}
                                                              : spec.custom_key;
    std::vector<uint8_t> block(spec.session_key.begin(), spec.session_key.end());
    // Two layers: the chosen key encrypts the session key as a single block, and the plain session
    // key encrypts the payload. A loader undoes them in the same order.
    if (!AesEncrypt(EVP_aes_128_ecb(), key, block) ||
        !AesEncrypt(EVP_aes_128_cbc(), spec.session_key, payload)) {
      return MakeError(zav::error_code::kOperationFailed, "AES encryption failed");
    }
    std::copy(block.begin(), block.end(), file_key.begin());
  }

  std::vector<OptionalHeader> headers;
  if (spec.xdbf) {
    Bytes fields;
    // The resource name is always eight upper-case hexadecimal digits, so title id 0xABC gives
    // 00000ABC.
    fields.Put(fmt::format("{:08X}", *spec.title_id)).Put(spec.base + xdbf_rva).Put(xdbf_size);
    headers.push_back({kXexHeaderResourceInfo, 0, Sized(std::move(fields))});
  }
  headers.push_back({kXexHeaderFileFormatInfo, 0, format});
  headers.push_back({kXexHeaderEntryPoint, entry, {}});
  headers.push_back({kXexHeaderImageBaseAddress, spec.base, {}});
  headers.push_back({kXexHeaderImportLibraries, 0, ImportLibrariesBody(spec, linked)});
  Bytes stamp;
  stamp.Put(uint32_t{0}).Put(spec.timestamp);
  headers.push_back({kXexHeaderChecksumTimestamp, 0, std::move(stamp.out())});
  if (spec.stack_size) headers.push_back({kXexHeaderDefaultStackSize, *spec.stack_size, {}});
  if (spec.title_id) {
    Bytes info;
    info.Put(spec.media_id).Put(spec.version).Put(spec.base_version).Put(*spec.title_id);
    info.Put(uint8_t{0}).Put(uint8_t{0}).Put(static_cast<uint8_t>(spec.disc_number));
    info.Put(static_cast<uint8_t>(spec.disc_count)).Put(uint32_t{0});
    headers.push_back({kXexHeaderExecutionInfo, 0, std::move(info.out())});
  }

  // Main header, directory, bodies, security info.
  uint32_t at = 0x18 + 8 * static_cast<uint32_t>(headers.size());
  // Bodies start after the 0x18-byte main header and 8 directory bytes per header. The rounding to
  // 8 here must match the Align(8) in the writing loop, or the directory would point beside the
  // bodies.
  for (OptionalHeader& h : headers) {
    if (h.body.empty()) continue;
    at = RoundUp(at, 8);
    h.value = at;
    at += static_cast<uint32_t>(h.body.size());
  }
  const uint32_t security = RoundUp(at, 16);
  // 0x184 is the total of the fixed fields written below, and each page run adds a 4-byte
  // descriptor and a 20-byte digest. Four runs give 0x184 + 96 = 0x1E4.
  const uint32_t security_size = 0x184 + 24 * static_cast<uint32_t>(runs.size());
  const uint32_t header_size = RoundUp(security + security_size, 16);

  Bytes file;
  file.Put("XEX2").Put(spec.module_flags).Put(header_size).Put(uint32_t{0}).Put(security);
  file.Put(static_cast<uint32_t>(headers.size()));
  for (const OptionalHeader& h : headers) file.Put(h.key).Put(h.value);
  for (const OptionalHeader& h : headers) {
    if (h.body.empty()) continue;
    file.Align(8).Put(h.body);
  }
  file.Align(16);
  file.Put(security_size).Put(image_size);
  // The zero fills reserve fields at their full width, which keeps the later ones at their
  // offsets.
  file.out().resize(file.size() + 256, 0);  // signature
  file.Put(uint32_t{0x174}).Put(page == 0x1000 ? kImageFlagSmallPages : 0u).Put(spec.base);
  file.out().resize(file.size() + 20, 0);  // image hash
  file.Put(static_cast<uint32_t>(spec.libraries.size()));
  file.out().resize(file.size() + 20 + 16, 0);  // import digest, media id
  file.out().insert(file.out().end(), file_key.begin(), file_key.end());
  file.Put(uint32_t{0});  // export table
  file.out().resize(file.size() + 20, 0);  // header hash
  file.Put(0xFFFFFFFFu).Put(0xFFFFFFFFu).Put(static_cast<uint32_t>(runs.size()));
  for (size_t i = 0; i < runs.size(); ++i) {
    const uint32_t end = i + 1 < runs.size() ? runs[i + 1].rva : image_size;
    // The page count sits above the four info bits: a code run of 0x20000 bytes with 0x10000-byte
    // pages gives 2 << 4 | 1 = 0x21.
    file.Put(((end - runs[i].rva) / page) << 4 | runs[i].info);
    file.out().resize(file.size() + 20, 0);
  }
  // The alignment brings the file to header_size, the offset at which the main header says the
  // payload starts.
  file.Align(16).Put(payload);
  return std::move(file.out());
}

}  // namespace zav::fixture
