// Damaged and hostile files: each is refused with its status, never a crash
// or a read outside the file (the suite runs under the address sanitizer).
#include <functional>
#include <sstream>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include "runtime/xex_samples.h"
#include "support/xex_fixture.h"
#include "zav/byte_order.h"
#include "zav/logging.h"
#include "zav/runtime/xex_module.h"

namespace zav::runtime {
namespace {

// A built file with the offsets of its parts, read the way the loader reads them.
struct XexFile {
  std::vector<uint8_t> bytes;

  uint32_t U32(size_t at) const { return LoadBigEndian<uint32_t>(bytes.data() + at); }
  void Set32(size_t at, uint32_t value) { StoreBigEndian(bytes.data() + at, value); }
  void Set16(size_t at, uint16_t value) { StoreBigEndian(bytes.data() + at, value); }
  void SetLittle32(size_t at, uint32_t value) { StoreBigEndian(bytes.data() + at, std::byteswap(value)); }
  void SetLittle16(size_t at, uint16_t value) { StoreBigEndian(bytes.data() + at, std::byteswap(value)); }

  uint32_t header_size() const { return U32(0x08); }
  uint32_t security() const { return U32(0x10); }
  size_t Entry(uint32_t key) const {
    for (size_t at = 0x18; at < 0x18 + 8 * U32(0x14); at += 8) {
      if (U32(at) == key) return at;
    }
    ADD_FAILURE() << "no optional header " << key;
    return 0;
  }
  uint32_t Body(uint32_t key) const { return U32(Entry(key) + 4); }
  // The file offset of an image offset; the image is stored as is in a raw,
  // unencrypted file.
  size_t Image(size_t offset) const { return header_size() + offset; }
  size_t SectionHeader(size_t index) const { return Image(0x178 + 40 * index); }
};

XexFile Build(std::string_view description) {
  auto bytes = test::BuildXexFixtureBytes(description);
  EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error().message);
  return {bytes ? std::move(*bytes) : std::vector<uint8_t>(0x100)};
}

struct Damage {
  std::string name;
  XexFile file;
  Status status;
};

Status LoadStatus(const XexFile& file) {
  auto module = XexModule::Load(file.bytes, "damaged.xex");
  return module ? kStatusSuccess : module.error().status;
}

std::vector<Damage> Cases() {
  const XexFile raw = Build(test::SampleXexDescription());
  const XexFile basic = Build(test::SampleXexDescription("compression basic"));
  const XexFile encrypted = Build(test::SampleXexDescription("encryption retail"));
  std::vector<Damage> cases;
  auto add = [&](std::string name, const XexFile& base, Status status,
                 const std::function<void(XexFile&)>& damage) {
    XexFile file = base;
    damage(file);
    cases.push_back({std::move(name), std::move(file), status});
  };
  auto truncate = [](size_t size) { return [size](XexFile& f) { f.bytes.resize(size); }; };

  add("empty file", raw, kStatusNotXex2, truncate(0));
  add("magic XEX1", raw, kStatusNotXex2, [](XexFile& f) { f.bytes[3] = '1'; });
  add("a bare PE image", raw, kStatusNotXex2,
      [](XexFile& f) { f.bytes.erase(f.bytes.begin(), f.bytes.begin() + f.header_size()); });
  add("truncated main header", raw, kStatusMalformedHeaders, truncate(0x10));
  // Truncated inside each header, with the header size cut there as well, so
  // that each header's own bounds check must catch it: the directory, every
  // optional header body, the security info and its page descriptors.
  std::vector<std::pair<std::string, size_t>> cuts = {{"directory", 0x18 + 4},
                                                      {"security info", raw.security() + 0x100},
                                                      {"page descriptors", raw.security() + 0x190}};
  for (size_t at = 0x18; at < 0x18 + 8 * raw.U32(0x14); at += 8) {
    if ((raw.U32(at) & 0xFF) > 1) cuts.push_back({fmt::format("body of {:08X}", raw.U32(at)), raw.U32(at + 4) + 2});
  }
  for (const auto& [where, size] : cuts) {
    add("truncated in the " + where, raw, kStatusMalformedHeaders, [size](XexFile& f) {
      f.bytes.resize(size);
      f.Set32(0x08, static_cast<uint32_t>(size));
    });
  }
  add("basic payload truncated", basic, kStatusMalformedHeaders, truncate(basic.header_size() + 0x100));
  add("encrypted payload of 8 bytes", encrypted, kStatusMalformedHeaders,
      truncate(encrypted.header_size() + 8));

  add("truncated in the headers", raw, kStatusMalformedHeaders, truncate(raw.header_size() - 1));
  add("header size past the end", raw, kStatusMalformedHeaders,
      [](XexFile& f) { f.Set32(0x08, static_cast<uint32_t>(f.bytes.size()) + 1); });
  add("huge header count", raw, kStatusMalformedHeaders, [](XexFile& f) { f.Set32(0x14, 0x10000000); });
  add("security info past the headers", raw, kStatusMalformedHeaders,
      [](XexFile& f) { f.Set32(0x10, f.header_size() - 0x100); });
  add("body offset past the headers", raw, kStatusMalformedHeaders,
      [](XexFile& f) { f.Set32(f.Entry(kXexHeaderFileFormatInfo) + 4, 0xFFFFFFF8); });
  add("sized body larger than the headers", raw, kStatusMalformedHeaders,
      [](XexFile& f) { f.Set32(f.Body(kXexHeaderImportLibraries), 0x7FFFFFFF); });
  add("huge page descriptor count", raw, kStatusMalformedHeaders,
      [](XexFile& f) { f.Set32(f.security() + 0x180, 0x0AAAAAAA); });
  // A console hashes every page the descriptors list, so in a real file they
  // cover the image exactly.
  add("image size unlike the page descriptors", raw, kStatusMalformedHeaders,
      [](XexFile& f) { f.Set32(f.security() + 4, 0x70000); });
  add("image size 0", raw, kStatusMalformedHeaders, [](XexFile& f) {
    f.Set32(f.security() + 4, 0);
    f.Set32(f.security() + 0x180, 0);
  });
  // Without the file format header the payload cannot be read; every real
  // file has one.
  add("no file format header", raw, kStatusMalformedHeaders,
      [](XexFile& f) { f.Set32(f.Entry(kXexHeaderFileFormatInfo), 0x00FF03FF); });
  add("unknown encryption type", raw, kStatusMalformedHeaders,
      [](XexFile& f) { f.Set16(f.Body(kXexHeaderFileFormatInfo) + 4, 7); });
  add("LZX compression", raw, kStatusUnsupportedCompression,
      [](XexFile& f) { f.Set16(f.Body(kXexHeaderFileFormatInfo) + 6, 2); });
  add("delta compression", raw, kStatusUnsupportedCompression,
      [](XexFile& f) { f.Set16(f.Body(kXexHeaderFileFormatInfo) + 6, 3); });
  add("unknown compression type", raw, kStatusUnsupportedCompression,
      [](XexFile& f) { f.Set16(f.Body(kXexHeaderFileFormatInfo) + 6, 9); });
  add("basic blocks expand past the image", basic, kStatusMalformedHeaders,
      [](XexFile& f) { f.Set32(f.Body(kXexHeaderFileFormatInfo) + 12, 0xFFFFFF00); });
  add("basic table of partial blocks", basic, kStatusMalformedHeaders, [](XexFile& f) {
    const size_t body = f.Body(kXexHeaderFileFormatInfo);
    f.Set32(body, f.U32(body) - 4);
  });
  add("patch file", raw, kStatusNotSupported, [](XexFile& f) { f.Set32(0x04, 0x41); });
  add("image past the address space", raw, kStatusMalformedHeaders,
      [](XexFile& f) { f.Set32(f.Entry(kXexHeaderImageBaseAddress) + 4, 0xFFFF0000); });
  add("entry point outside the image", raw, kStatusMalformedHeaders,
      [](XexFile& f) { f.Set32(f.Entry(kXexHeaderEntryPoint) + 4, 0x90000000); });
  add("import library name index out of range", raw, kStatusMalformedHeaders, [](XexFile& f) {
    const size_t body = f.Body(kXexHeaderImportLibraries);
    f.Set16(body + 12 + f.U32(body + 4) + 0x24, 9);
  });
  add("import record outside the image", raw, kStatusMalformedHeaders, [](XexFile& f) {
    const size_t body = f.Body(kXexHeaderImportLibraries);
    f.Set32(body + 12 + f.U32(body + 4) + 0x28, 0x81000000);
  });
  add("more import libraries than records", raw, kStatusMalformedHeaders, [](XexFile& f) {
    f.Set32(f.Body(kXexHeaderImportLibraries) + 8, 1000);
  });
  add("resource outside the image", raw, kStatusMalformedHeaders,
      [](XexFile& f) { f.Set32(f.Body(kXexHeaderResourceInfo) + 12, 0x8205FFF0); });
  add("resource larger than the image", raw, kStatusMalformedHeaders,
      [](XexFile& f) { f.Set32(f.Body(kXexHeaderResourceInfo) + 16, 0xFFFFFFFF); });

  add("image without MZ", raw, kStatusMalformedImage, [](XexFile& f) { f.bytes[f.Image(0)] = 'X'; });
  add("e_lfanew past the image end", raw, kStatusMalformedImage,
      [](XexFile& f) { f.SetLittle32(f.Image(0x3C), 0x7FFFFFF0); });
  add("image for x86", raw, kStatusMalformedImage,
      [](XexFile& f) { f.SetLittle16(f.Image(0x84), 0x014C); });
  add("PE32+ image", raw, kStatusMalformedImage,
      [](XexFile& f) { f.SetLittle16(f.Image(0x98), 0x020B); });
  add("section table past the image end", raw, kStatusMalformedImage,
      [](XexFile& f) { f.SetLittle16(f.Image(0x86), 0xFFFF); });
  add("overlapping sections", raw, kStatusMalformedImage,
      [](XexFile& f) { f.SetLittle32(f.SectionHeader(1) + 0x0C, 0x10010); });
  add("section past the image end", raw, kStatusMalformedImage,
      [](XexFile& f) { f.SetLittle32(f.SectionHeader(4) + 0x0C, 0x70000); });
  add("exception directory past the image end", raw, kStatusMalformedImage,
      [](XexFile& f) { f.SetLittle32(f.Image(0x98 + 0x60 + 3 * 8 + 4), 0xFFFFFFF0); });

  add("encrypted with an unknown key",
      Build(test::SampleXexDescription("encryption key 00112233445566778899AABBCCDDEEFF")),
      kStatusDecryptionFailed, [](XexFile&) {});
  add("damaged file key", encrypted, kStatusDecryptionFailed,
      [](XexFile& f) { f.bytes[f.security() + 0x150] ^= 0x01; });
  add("damaged basic-compressed encrypted payload",
      Build(test::SampleXexDescription("compression basic\nencryption devkit")),
      kStatusDecryptionFailed, [](XexFile& f) { f.bytes[f.header_size()] ^= 0x80; });
  return cases;
}

class Silence : public testing::Test {
 protected:
  void SetUp() override {
    logger_ = GetLoggerRaw(RegisterLogCategory("runtime"));
    level_ = logger_->level();
    logger_->set_level(spdlog::level::off);
  }
  void TearDown() override { logger_->set_level(level_); }

 private:
  spdlog::logger* logger_ = nullptr;
  spdlog::level::level_enum level_ = spdlog::level::info;
};

using DamagedXex = Silence;

TEST_F(DamagedXex, EachIsRefusedWithItsStatus) {
  for (const Damage& damage : Cases()) {
    EXPECT_EQ(LoadStatus(damage.file), damage.status) << damage.name;
  }
}

TEST(DamagedXexLog, LzxImageIsNamedWithTheAdvice) {
  XexFile file = Build(test::SampleXexDescription());
  file.Set16(file.Body(kXexHeaderFileFormatInfo) + 6, 2);
  std::ostringstream out;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
  sink->set_pattern("%v");
  ReplaceConsoleSink(sink);
  auto module = XexModule::Load(file.bytes, "game.xex");
  ReplaceConsoleSink(nullptr);
  ASSERT_FALSE(module);
  EXPECT_EQ(module.error().status, kStatusUnsupportedCompression);
  EXPECT_NE(out.str().find("game.xex"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("LZX-compressed images must be decompressed first"), std::string::npos)
      << out.str();
}

// Uncompressed images may be stored shorter than the image; the rest is zero.
// An encrypted payload that ends in a partial cipher block keeps that tail as
// stored (real payloads are whole blocks; nothing better can be done with it).
TEST(DamagedXexLog, ShortUncompressedPayloadIsZeroFilled) {
  XexFile file = Build(test::SampleXexDescription());
  file.bytes.resize(file.Image(0x50000));  // drops the .rsrc section's page
  auto module = XexModule::Load(file.bytes, "short.xex");
  ASSERT_TRUE(module) << module.error().message;
  const BinarySection* resource = (*module)->FindSectionByName(".rsrc");
  ASSERT_NE(resource, nullptr);
  EXPECT_TRUE(std::all_of(resource->data, resource->data + resource->size, [](uint8_t b) { return b == 0; }));

  XexFile encrypted = Build(test::SampleXexDescription("encryption retail"));
  const std::vector<uint8_t> stored_tail(encrypted.bytes.begin() + encrypted.Image(0x50000),
                                         encrypted.bytes.begin() + encrypted.Image(0x50008));
  encrypted.bytes.resize(encrypted.Image(0x50008));
  auto partial = XexModule::Load(encrypted.bytes, "partial.xex");
  ASSERT_TRUE(partial) << partial.error().message;
  const BinarySection* tail = (*partial)->FindSectionByName(".rsrc");
  EXPECT_TRUE(std::equal(stored_tail.begin(), stored_tail.end(), tail->data));
  EXPECT_EQ(tail->data[8], 0);
  EXPECT_EQ((*partial)->FindSectionByName(".text")->data[0], 0x7D) << "the rest decrypts";
}

}  // namespace
}  // namespace zav::runtime
