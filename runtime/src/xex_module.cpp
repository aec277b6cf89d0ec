#include "zav/runtime/xex_module.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "byte_reader.h"
#include "load_error.h"
#include "pe_image.h"
#include "runtime_log.h"
#include "xex2_headers.h"
#include "xex2_imports.h"
#include "xex2_payload.h"
#include "zav/filesystem.h"

namespace zav::runtime {
namespace {

constexpr uint8_t kPageCode = 1;
constexpr uint32_t kThunkSize = 16;
// Well above any image the console can hold (see kMaxImageSize).
constexpr uint64_t kMaxFileSize = uint64_t{1} << 30;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

uint32_t InlineValue(const xex2::Headers& headers, ByteReader& file, uint32_t key,
                     uint32_t fallback) {
  const xex2::OptHeader* entry = headers.Find(key);
  return entry == nullptr ? fallback : file.U32BE(entry->body_offset);
}

std::expected<std::vector<BinarySection>, LoadError> MapSections(const pe::Image& pe,
                                                                 const std::vector<uint8_t>& image,
                                                                 uint32_t base) {
  std::vector<BinarySection> sections;
  for (const pe::Section& s : pe.sections) {
    if (s.virtual_address >= image.size()) {
      return Fail(kStatusMalformedImage, "section '{}' starts at 0x{:X}, past the image end 0x{:X}",
                  s.name, s.virtual_address, image.size());
    }
    const uint32_t room = static_cast<uint32_t>(image.size()) - s.virtual_address;
    if (s.virtual_size > room) {
      ZAV_LOG_DEBUG(RuntimeLogCategory(), "section '{}' clipped to the image end", s.name);
    }
    BinarySection section;
    section.name = s.name;
    section.address = base + s.virtual_address;
    section.size = std::min(s.virtual_size, room);
    section.data = image.data() + s.virtual_address;
    section.executable = (s.characteristics & (pe::kSectionCode | pe::kSectionExecute)) != 0;
    section.writable = (s.characteristics & pe::kSectionWrite) != 0;
    sections.push_back(std::move(section));
  }
  std::vector<const BinarySection*> by_address;
  for (const BinarySection& s : sections) {
    if (s.size != 0) by_address.push_back(&s);
  }
  std::sort(by_address.begin(), by_address.end(),
            [](const BinarySection* a, const BinarySection* b) { return a->address < b->address; });
  for (size_t i = 1; i < by_address.size(); ++i) {
    const BinarySection& a = *by_address[i - 1];
    const BinarySection& b = *by_address[i];
    if (uint64_t{a.address} + a.size > b.address) {
      return Fail(kStatusMalformedImage, "sections '{}' and '{}' overlap", a.name, b.name);
    }
  }
  return sections;
}

// The end of the last run of code pages, when it cuts an executable section
// short; 0 when the code pages and the code sections agree.
uint32_t CodeScanLimit(const xex2::Headers& headers, const std::vector<BinarySection>& sections,
                       uint32_t base) {
  uint64_t offset = 0;
  uint64_t code_end = 0;
  for (const xex2::PageRun& run : headers.page_runs) {
    offset += uint64_t{run.pages} * headers.page_size;
    if (run.info == kPageCode) code_end = offset;
  }
  const uint64_t limit = uint64_t{base} + code_end;
  for (const BinarySection& s : sections) {
    if (s.executable && s.address < limit && limit < uint64_t{s.address} + s.size) {
      return static_cast<uint32_t>(limit);
    }
  }
  return 0;
}

}  // namespace

std::expected<std::unique_ptr<XexModule>, LoadError> XexModule::LoadFile(
    const std::filesystem::path& path, std::string name) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error) {
    ZAV_LOG_ERROR(RuntimeLogCategory(), "Cannot load XEX image '{}': {}", name, error.message());
    return Fail(kStatusFileNotFound, "{}", error.message());
  }
  if (size > kMaxFileSize) {
    ZAV_LOG_ERROR(RuntimeLogCategory(), "Cannot load XEX image '{}': {} bytes is too large", name,
                  size);
    return Fail(kStatusMalformedHeaders, "the file is too large to be an XEX2 image");
  }
  std::vector<uint8_t> file(static_cast<size_t>(size));
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(filesystem::OpenFile(path, "rb"),
                                                         &std::fclose);
  if (!stream || std::fread(file.data(), 1, file.size(), stream.get()) != file.size()) {
    ZAV_LOG_ERROR(RuntimeLogCategory(), "Cannot load XEX image '{}': read error", name);
    return Fail(kStatusIoError, "cannot read {}", path.string());
  }
  return Load(std::move(file), std::move(name));
}

std::expected<std::unique_ptr<XexModule>, LoadError> XexModule::Load(std::vector<uint8_t> file,
                                                                     std::string name) {
  auto module = std::unique_ptr<XexModule>(new XexModule());
  module->name_ = std::move(name);
  if (auto ok = module->Decode(file); !ok) {
    ZAV_LOG_ERROR(RuntimeLogCategory(), "Cannot load XEX image '{}': {}", module->name_,
                  ok.error().message);
    return std::unexpected(ok.error());
  }
  ZAV_LOG_DEBUG(RuntimeLogCategory(),
                "Loaded XEX image '{}': base 0x{:08X}, size 0x{:X}, entry 0x{:08X}, {} sections, "
                "{} import thunks",
                module->name_, module->base_, module->image_.size(), module->entry_point_,
                module->sections_.size(), module->symbols_.size());
  return module;
}

std::expected<void, LoadError> XexModule::Decode(std::vector<uint8_t>& file) {
  auto headers = xex2::ReadHeaders(file);
  if (!headers) return std::unexpected(headers.error());
  if (headers->module_flags & kXexModulePatchMask) {
    return Fail(kStatusNotSupported, "the file is a patch, not an image");
  }
  ByteReader header_bytes(std::span<const uint8_t>(file).first(headers->header_size));
  module_flags_ = headers->module_flags;
  base_ = InlineValue(*headers, header_bytes, kXexHeaderImageBaseAddress, headers->load_address);
  if (uint64_t{base_} + headers->image_size > (uint64_t{1} << 32)) {
    return Fail(kStatusMalformedHeaders, "the image (0x{:X} bytes at 0x{:08X}) exceeds the address "
                "space", headers->image_size, base_);
  }
  auto image = xex2::DecodeImage(*headers, std::span(file).subspan(headers->header_size));
  if (!image) return std::unexpected(image.error());
  image_ = std::move(*image);

  auto pe = pe::ReadImage(image_);
  if (!pe) return std::unexpected(pe.error());
  auto sections = MapSections(*pe, image_, base_);
  if (!sections) return std::unexpected(sections.error());
  sections_ = std::move(*sections);

  ByteReader image_bytes(image_);
  if (pe->exception_size != 0) {
    if (!image_bytes.Has(pe->exception_rva, pe->exception_size)) {
      return Fail(kStatusMalformedImage, "the exception directory lies past the image end");
    }
    pdata_address_ = base_ + pe->exception_rva;
    pdata_size_ = pe->exception_size;
  }
  const uint32_t pe_entry = pe->entry_rva == 0 ? 0 : base_ + pe->entry_rva;
  entry_point_ = InlineValue(*headers, header_bytes, kXexHeaderEntryPoint, pe_entry);
  if (entry_point_ != 0 && !containsAddress(entry_point_)) {
    return Fail(kStatusMalformedHeaders, "the entry point 0x{:08X} lies outside the image",
                entry_point_);
  }
  default_stack_size_ = InlineValue(*headers, header_bytes, kXexHeaderDefaultStackSize, 0);
  time_stamp_ = pe->time_stamp;
  if (const xex2::OptHeader* stamp = headers->Find(kXexHeaderChecksumTimestamp)) {
    time_stamp_ = header_bytes.U32BE(stamp->body_offset + 4);
  }
  code_scan_limit_ = CodeScanLimit(*headers, sections_, base_);

  if (const xex2::OptHeader* imports = headers->Find(kXexHeaderImportLibraries)) {
    auto libraries = xex2::ReadImportLibraries(
        header_bytes.Bytes(imports->body_offset, imports->body_size), image_, base_);
    if (!libraries) return std::unexpected(libraries.error());
    import_libraries_ = std::move(*libraries);
  }
  for (const XexImportLibrary& library : import_libraries_) {
    for (const XexImport& import : library.imports) {
      if (import.thunk_address == 0) continue;
      symbols_.push_back({fmt::format("{}@{}", library.name, import.ordinal), import.thunk_address,
                          kThunkSize, SymbolType::kImportThunk});
    }
  }
  if (auto ok = ReadResources(*headers, header_bytes); !ok) return ok;

  headers_.assign(file.begin(), file.begin() + headers->header_size);
  for (const xex2::OptHeader& h : headers->opt_headers) {
    opt_headers_.push_back({h.key, h.body_offset});
  }
  return {};
}

std::expected<void, LoadError> XexModule::ReadResources(const xex2::Headers& headers,
                                                        ByteReader& header_bytes) {
  const xex2::OptHeader* info = headers.Find(kXexHeaderResourceInfo);
  if (info == nullptr) return {};
  constexpr uint32_t kEntrySize = 16;
  ByteReader image(image_);
  for (uint64_t at = info->body_offset + 4; at + kEntrySize <= uint64_t{info->body_offset} + info->body_size;
       at += kEntrySize) {
    const std::span<const uint8_t> raw_name = header_bytes.Bytes(at, 8);
    std::string resource_name(raw_name.begin(), raw_name.end());
    resource_name.resize(std::min(resource_name.find('\0'), resource_name.size()));
    const uint32_t address = header_bytes.U32BE(at + 8);
    const uint32_t size = header_bytes.U32BE(at + 12);
    const uint64_t offset = uint64_t{address} - base_;
    if (address < base_ || !image.Has(offset, size)) {
      return Fail(kStatusMalformedHeaders, "resource '{}' (0x{:X} bytes at 0x{:08X}) lies outside "
                  "the image", resource_name, size, address);
    }
    resources_.push_back({std::move(resource_name), static_cast<uint32_t>(offset), size});
  }
  return {};
}

bool XexModule::is_executable() const { return (module_flags_ & kXexModuleDll) == 0; }

bool XexModule::containsAddress(uint32_t address) const {
  return address >= base_ && uint64_t{address} < uint64_t{base_} + image_.size();
}

bool XexModule::GetOptHeader(uint32_t key, const void** out) const {
  *out = nullptr;
  for (const OptHeader& h : opt_headers_) {
    if (h.key == key) {
      *out = headers_.data() + h.offset;
      return true;
    }
  }
  return false;
}

uint32_t XexModule::title_id() const {
  const xex2_opt_execution_info* info = nullptr;
  return GetOptHeader(kXexHeaderExecutionInfo, &info) ? info->title_id.get() : 0;
}

std::span<const uint8_t> XexModule::FindResource(std::string_view resource_name) const {
  for (const Resource& r : resources_) {
    if (EqualsIgnoringCase(r.name, resource_name)) {
      return std::span(image_).subspan(r.offset, r.size);
    }
  }
  return {};
}

}  // namespace zav::runtime
