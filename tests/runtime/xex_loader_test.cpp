/*
 * Builds XEX2 files from text descriptions, loads them through XexModule and compares what the
 * module reports with the layout the description asks for. Tests of well-formed files mostly go
 * through LoadSample, which loads a fixture by path. Tests that need an altered file take its
 * bytes from BuildRaw, overwrite big-endian words in place and hand the result to XexModule::Load.
 * Many expected addresses follow from the sample's assembly and from sections starting one page
 * apart, so a change to the sample's instructions or sections moves the constants here.
 */
#include <gtest/gtest.h>

#include "runtime/xex_samples.h"
#include "support/xex_fixture.h"
#include "zav/byte_order.h"
#include "zav/runtime/xex_module.h"

namespace zav::runtime {
namespace {

// A build or load error is recorded as a non-fatal failure and returned as null, so the caller
// must ASSERT on the pointer before using it.
std::unique_ptr<XexModule> LoadSample(std::string_view variant) {
  auto path = test::BuildXexFixture(test::SampleXexDescription(variant));
  if (!path) {
    ADD_FAILURE() << path.error().message;
    return nullptr;
  }
  auto module = XexModule::LoadFile(*path, "default.xex");
  if (!module) {
    ADD_FAILURE() << module.error().message;
    return nullptr;
  }
  return std::move(*module);
}

// Reads a big-endian word by guest address. There is no range check: the address and the three
// bytes after it must lie inside the image.
uint32_t Word(const XexModule& module, uint32_t address) {
  return LoadBigEndian<uint32_t>(module.image().data() + (address - module.base_address()));
}

// The target of the "bl" at `address`.
uint32_t CallTarget(const XexModule& module, uint32_t address) {
  const uint32_t word = Word(module, address);
  // The mask keeps the primary opcode and the two lowest bits, so only a relative branch that sets
  // the link register matches, not a plain "b" or an absolute "bla".
  EXPECT_EQ(word & 0xFC000003, 0x48000001u) << "not a bl";
  // Shifting left by 6 drops the opcode, the signed shift back extends the displacement's sign,
  // and & ~3 clears the two flag bits. For the sample's "bl helper" at 0x82010008 the word is
  // 0x48000015: that leaves 0x15, then 0x14, and the target is 0x8201001C.
  return address + static_cast<uint32_t>(static_cast<int32_t>(word << 6) >> 6 & ~3);
}

// The parameter is the text added to the sample description; a newline inside it separates two
// description lines.
class XexVariants : public testing::TestWithParam<const char*> {};

// Every variant holds the same image: the raw, basic-compressed and
// encrypted files all decode to the bytes the builder laid out. The PE
// headers inside are little-endian, as every real image has them.
TEST_P(XexVariants, LoadWithTheSampleContents) {
  std::unique_ptr<XexModule> raw = LoadSample("");
  std::unique_ptr<XexModule> module = LoadSample(GetParam());
  ASSERT_TRUE(raw && module);
  EXPECT_TRUE(std::ranges::equal(module->image(), raw->image()));
  // The encrypted files really are: their payload does not start with "MZ".
  auto file = test::BuildXexFixtureBytes(test::SampleXexDescription(GetParam()));
  ASSERT_TRUE(file);
  const uint32_t header_size = LoadBigEndian<uint32_t>(file->data() + 8);
  // 0x4D5A is "MZ" read as a big-endian half-word. It must be visible in the payload exactly when
  // the variant has no encryption line, which also shows that basic compression alone leaves the
  // start readable.
  const bool plain = LoadBigEndian<uint16_t>(file->data() + header_size) == 0x4D5A;
  EXPECT_EQ(plain, std::string_view(GetParam()).find("encryption") == std::string_view::npos);

  EXPECT_EQ(module->base_address(), 0x82000000u);
  EXPECT_EQ(module->image_size(), 6u * 0x10000);  // headers, .text, .rdata, .data, .pdata, .rsrc
  EXPECT_EQ(module->entry_point(), 0x82010000u);
  EXPECT_TRUE(module->is_executable());
  EXPECT_EQ(module->time_stamp(), 0x5F5E1000u);
  EXPECT_EQ(Word(*module, module->entry_point()), 0x7D8802A6u);  // mflr r12

  const std::vector<std::string> names = {".text", ".rdata", ".data", ".pdata", ".rsrc"};
  ASSERT_EQ(module->binary_sections().size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    const BinarySection& s = module->binary_sections()[i];
    EXPECT_EQ(s.name, names[i]);
    // Each section fits in one 64 KiB page, so they follow each other at that distance: .rsrc,
    // with i = 4, starts at 0x82050000.
    EXPECT_EQ(s.address, 0x82010000u + 0x10000u * i);
    EXPECT_EQ(s.executable, i == 0) << s.name;
    EXPECT_EQ(s.writable, s.name == ".data") << s.name;
    EXPECT_EQ(s.data, module->image().data() + (s.address - module->base_address()));
  }
  // Building the view from a plain pointer relies on the zero byte that .asciz puts after the
  // text.
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(module->FindSectionByName(".rdata")->data)),
            "hello");
}

INSTANTIATE_TEST_SUITE_P(Files, XexVariants,
                         testing::Values("compression none", "compression basic",
                                         "encryption retail", "encryption devkit",
                                         "compression basic\nencryption retail",
                                         "compression basic\nencryption devkit"));

TEST(XexModule, ExceptionDirectoryListsEveryFunction) {
  std::unique_ptr<XexModule> module = LoadSample("compression basic");
  ASSERT_TRUE(module);
  const BinarySection* pdata = module->FindSectionByName(".pdata");
  ASSERT_NE(pdata, nullptr);
  EXPECT_EQ(module->pdata_address(), pdata->address);
  // Two entries of 8 bytes: a start address, then a word that packs the function's length.
  ASSERT_EQ(module->pdata_size(), 16u);
  // _start is 7 instructions, helper 3; both "normal functions" with prolog 0.
  EXPECT_EQ(Word(*module, pdata->address), 0x82010000u);
  // The length is counted in instructions from bit 8 up, so this word is 0x40000700. Seven
  // instructions of 4 bytes also put helper at 0x82010000 + 0x1C, the next entry's start.
  EXPECT_EQ(Word(*module, pdata->address + 4), (1u << 30) | (7u << 8));
  EXPECT_EQ(Word(*module, pdata->address + 8), 0x8201001Cu);
  EXPECT_EQ(Word(*module, pdata->address + 12), (1u << 30) | (3u << 8));
}

TEST(XexModule, ImportThunksAreSymbolsThatCallsReach) {
  std::unique_ptr<XexModule> module = LoadSample("encryption retail");
  ASSERT_TRUE(module);
  // The sample has three imports but only two symbols, since the imported variable has no thunk to
  // name.
  ASSERT_EQ(module->binary_symbols().size(), 2u);
  const BinarySymbol* print = module->FindSymbolByName("xboxkrnl.exe@3");
  const BinarySymbol* input = module->FindSymbolByName("xam.xex@401");
  ASSERT_TRUE(print && input);
  EXPECT_EQ(print->type, SymbolType::kImportThunk);
  EXPECT_EQ(print->size, 16u);
  // The call is the second instruction of _start; the one checked next is the second of helper, at
  // 0x8201001C + 4.
  EXPECT_EQ(CallTarget(*module, 0x82010004), print->address);  // bl DbgPrint
  EXPECT_EQ(CallTarget(*module, 0x82010020), input->address);  // bl XamInputGetState
  // Offset 12 is the last instruction of the 16-byte thunk, so the lookup must match by range and
  // not just by start address.
  EXPECT_EQ(module->FindSymbolContainingAddress(input->address + 12), input);
  // The image still holds the import record here: type 1 in the top byte and ordinal 3 in the low
  // half. The variable's slot below has type 0, so it reads as the bare ordinal.
  EXPECT_EQ(Word(*module, print->address), 0x01000003u);
  EXPECT_TRUE(module->FindSectionByAddress(print->address)->executable);

  const std::vector<XexImportLibrary>& libraries = module->import_libraries();
  ASSERT_EQ(libraries.size(), 2u);
  EXPECT_EQ(libraries[0].name, "xboxkrnl.exe");
  // Version 2.0.1234.0 packed as 4, 4, 16 and 8 bits: 2 << 28 | 1234 << 8, where 1234 is 0x4D2.
  EXPECT_EQ(libraries[0].version, 0x2004D200u);
  ASSERT_EQ(libraries[0].imports.size(), 2u);
  const XexImport& function = libraries[0].imports[0];
  const XexImport& variable = libraries[0].imports[1];
  EXPECT_EQ(function.ordinal, 3);
  EXPECT_EQ(function.thunk_address, print->address);
  EXPECT_NE(function.slot_address, 0u);
  EXPECT_EQ(variable.ordinal, 173);
  EXPECT_EQ(variable.thunk_address, 0u);
  EXPECT_EQ(Word(*module, variable.slot_address), 173u);
  EXPECT_EQ(libraries[1].name, "xam.xex");
  EXPECT_EQ(libraries[1].imports.at(0).thunk_address, input->address);
}

TEST(XexModule, ExecutionInfoThroughTheOptionalHeader) {
  std::unique_ptr<XexModule> module = LoadSample("");
  ASSERT_TRUE(module);
  const xex2_opt_execution_info* info = nullptr;
  ASSERT_TRUE(module->GetOptHeader(kXexHeaderExecutionInfo, &info));
  EXPECT_EQ(info->title_id.get(), 0x4D5307E6u);
  EXPECT_EQ(info->media_id.get(), 0x11223344u);
  const XexVersion version = UnpackXexVersion(info->version);
  EXPECT_EQ(version.major, 2u);
  EXPECT_EQ(version.minor, 0u);
  EXPECT_EQ(version.build, 1234u);
  EXPECT_EQ(version.qfe, 5u);
  EXPECT_EQ(module->title_id(), 0x4D5307E6u);

  const be<uint32_t>* entry = nullptr;
  ASSERT_TRUE(module->GetOptHeader(0x00010100, &entry));  // inline: the value itself
  EXPECT_EQ(entry->get(), module->entry_point());
  // The pointer still holds the entry point's address from the call above, so the null check after
  // this proves that a miss clears the output.
  ASSERT_FALSE(module->GetOptHeader(kXexHeaderDefaultStackSize, &entry));
  EXPECT_EQ(entry, nullptr);
}

TEST(XexModule, SmallPagesDllWithStackSize) {
  std::unique_ptr<XexModule> module =
      LoadSample("base 0x98000000\npage_size 0x1000\nmodule_flags 0x8\nstack_size 0x40000\n"
                 "compression basic");
  ASSERT_TRUE(module);
  EXPECT_FALSE(module->is_executable());
  EXPECT_EQ(module->image_size(), 6u * 0x1000);
  EXPECT_EQ(module->base_address(), 0x98000000u);
  // Index 1 is .rdata, the third page after the headers and .text: 0x98000000 + 2 * 0x1000.
  EXPECT_EQ(module->binary_sections()[1].address, 0x98002000u);
  EXPECT_EQ(module->default_stack_size(), 0x40000u);
}

TEST(XexModule, ImageWithoutExtrasLoads) {
  // With no title, imports, resource or exception directory, the accessors must report zero or
  // empty values and the load must still succeed.
  auto path = test::BuildXexFixture("pdata none\nasm\n\tli r3, 0\n\tblr\nend\n");
  ASSERT_TRUE(path) << path.error().message;
  auto module = XexModule::LoadFile(*path, "tiny.xex");
  ASSERT_TRUE(module) << module.error().message;
  EXPECT_EQ((*module)->pdata_size(), 0u);
  EXPECT_EQ((*module)->pdata_address(), 0u);
  EXPECT_EQ((*module)->title_id(), 0u);
  EXPECT_TRUE((*module)->binary_symbols().empty());
  EXPECT_EQ((*module)->entry_point(), 0x82010000u);
  EXPECT_TRUE((*module)->FindResource("4D5307E6").empty());
}

// Patches a raw, unencrypted fixture: the image sits at header_size.
struct RawFile {
  std::vector<uint8_t> bytes;
  // The payload begins where the headers end, so this is also the file offset of the image's first
  // byte.
  uint32_t header_size() const { return LoadBigEndian<uint32_t>(bytes.data() + 8); }
  uint32_t security() const { return LoadBigEndian<uint32_t>(bytes.data() + 0x10); }
  void Set32(size_t at, uint32_t value) { StoreBigEndian(bytes.data() + at, value); }
  // Takes an offset from the image base, not a guest address. It only works while the payload is
  // stored uncompressed and unencrypted.
  void SetImage32(uint32_t offset, uint32_t value) { Set32(header_size() + offset, value); }
  void SetRun(size_t index, uint32_t pages, uint32_t info) {
    // Run entries are 24 bytes apart. The page count sits above a 4-bit info field, so 2 pages
    // with info 1 become 0x21; a larger info would spill into the count.
    Set32(security() + 0x184 + 24 * index, pages << 4 | info);
  }
};

RawFile BuildRaw(std::string_view description) {
  auto bytes = test::BuildXexFixtureBytes(description);
  // The error may only be read when there is one, hence the conditional in the message.
  EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error().message);
  return {bytes ? std::move(*bytes) : std::vector<uint8_t>()};
}

// The code scan limit is where the code pages end when they end inside a
// code section; 0 while pages and sections agree.
TEST(XexModule, CodeScanLimitFollowsTheCodePages) {
  // .text holds 8 + 0x2800 = 0x2808 bytes, which takes three 0x1000 pages, from 0x98001000 up to
  // 0x98004000.
  RawFile file = BuildRaw(
      "base 0x98000000\npage_size 0x1000\nasm\n\t.text\n\tli r3, 0\n\tblr\n\t.space 0x2800\n"
      "\t.section .rdata,\"a\"\n\t.long 1\nend\n");
  auto agreeing = XexModule::Load(file.bytes, "agree.xex");
  ASSERT_TRUE(agreeing) << agreeing.error().message;
  EXPECT_EQ((*agreeing)->code_scan_limit(), 0u);
  // Runs: headers (1 page), .text (3 pages), .rdata (1 page); make the last
  // .text page read-only data.
  file.SetRun(1, 2, 1);
  // The data run grows by the page the code run lost, so the total stays at five pages. Code pages
  // now end after 1 + 2 pages, at 0x98003000, which is inside .text.
  file.SetRun(2, 2, 3);
  auto module = XexModule::Load(file.bytes, "limit.xex");
  ASSERT_TRUE(module) << module.error().message;
  EXPECT_EQ((*module)->code_scan_limit(), 0x98003000u);
}

// Thunks that a tool already rewrote to "li r3, library; li r4, ordinal" are
// still import thunks; records of unknown types are skipped.
TEST(XexModule, RewrittenThunksAndUnknownRecords) {
  RawFile file = BuildRaw(test::SampleXexDescription());
  auto original = XexModule::Load(file.bytes, "sample.xex");
  ASSERT_TRUE(original);
  const uint32_t base = (*original)->base_address();
  const XexImportLibrary& kernel = (*original)->import_libraries()[0];
  const uint32_t thunk = kernel.imports[0].thunk_address - base;
  // These two words encode "li r3, 0" and "li r4, 3": library index 0, the kernel, and the ordinal
  // of DbgPrint.
  file.SetImage32(thunk, 0x38600000);
  file.SetImage32(thunk + 4, 0x38800003);
  // The low half keeps ordinal 0xAD (173) and only the type byte changes, so the missing variable
  // below is due to its type alone.
  file.SetImage32(kernel.imports[1].slot_address - base, 0x070000AD);  // the variable's slot
  auto module = XexModule::Load(file.bytes, "rewritten.xex");
  ASSERT_TRUE(module) << module.error().message;
  const BinarySymbol* print = (*module)->FindSymbolByName("xboxkrnl.exe@3");
  ASSERT_NE(print, nullptr);
  EXPECT_EQ(print->address, base + thunk);
  ASSERT_EQ((*module)->import_libraries()[0].imports.size(), 1u);
  EXPECT_EQ((*module)->import_libraries()[0].imports[0].ordinal, 3);
}

}  // namespace
}  // namespace zav::runtime
