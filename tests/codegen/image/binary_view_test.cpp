/*
 * Checks how BinaryView::fromModule builds a view from a module: which sections it keeps, what it
 * copies, and how it finds the range of import thunks. The tests fill a FakeModule first, then
 * build the view and query it. Sections keep the order in which they were added, and that order
 * settles lookups where they overlap. Several cases sit at the top of the 32-bit address space,
 * where an end computed in 32 bits would wrap to a low address.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/image/binary_view.h"
#include "codegen/config/config_test_support.h"
#include "codegen/image/image_test_support.h"

namespace zav::codegen {
namespace {

using runtime::SymbolType;
using testing_support::BigEndianWords;
using testing_support::FakeModule;
using testing_support::LogCapture;

// One section offered to the view; when mapped is false it is added with a null data pointer.
struct SectionCase {
  const char* what;
  uint32_t address;
  uint32_t size;
  bool mapped;
  bool kept;
};

// The image end is exclusive: 0x8200FF00 + 0x100 is exactly 0x82010000 and fits, and one more byte
// does not. In the last row the end wraps to 0x100 in 32 bits, which would pass a test of the end
// alone.
TEST(BinaryView, KeepsOnlyMappedSectionsInsideTheImage) {
  // The image is [0x82000000, 0x82010000).
  const SectionCase cases[] = {
      {"ends exactly at the image end", 0x8200FF00, 0x100, true, true},
      {"one byte past the image end", 0x8200FF00, 0x101, true, false},
      {"unmapped with a size", 0x82000000, 0x100, false, false},
      {"mapped with size 0", 0x82000000, 0, true, false},
      {"wraps past the top of the address space", 0xFFFFFF00, 0x200, true, false},
  };
  // As long as the largest size in the table, so each mapped row has enough bytes to copy.
  const std::vector<uint8_t> bytes(0x200, 0xAB);
  for (const SectionCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeModule module;
    module.addRawSection(".text", c.address, c.size, c.mapped ? bytes.data() : nullptr);
    const BinaryView view = BinaryView::fromModule(module);
    ASSERT_EQ(view.sections.size(), c.kept ? 1u : 0u);
    // A dropped section leaves nothing at index 0 to look at.
    if (!c.kept) continue;
    EXPECT_EQ(view.sections[0].address, c.address);
    EXPECT_EQ(view.sections[0].size, c.size);
    EXPECT_NE(view.sections[0].data, bytes.data()) << "the view keeps its own copy";
  }
}

TEST(BinaryView, AnImageRunningToTheTopOfTheAddressSpaceKeepsItsSections) {
  // base + image size is 0x100010000: in 32 bits it would wrap to 0x10000.
  FakeModule module;
  // With the wrapped end, this section would seem to run past the image and be dropped.
  module.base = 0xFFFF0000;
  module.image = 0x20000;
  module.addSection(".text", 0xFFFF0000, BigEndianWords({0x60000000}));
  EXPECT_EQ(BinaryView::fromModule(module).sections.size(), 1u);
}

TEST(BinaryView, CopiesImageFieldsAndLogsEachStep) {
  LogCapture log;
  FakeModule module;
  module.entry = 0x82000100;
  module.scan_limit = 0x82000400;
  module.pdata_at = 0x82008000;
  module.pdata_bytes = 0x40;
  module.addSection(".text", 0x82000000, BigEndianWords({1, 2, 3, 4}), true);
  // This section lies inside the image, so the null data pointer alone is the reason to skip it.
  module.addRawSection(".bss", 0x82004000, 0x100, nullptr, false);
  // 0x8200FFF0 + 0x20 is 0x82010010, 16 bytes past the image end.
  module.addSection(".big", 0x8200FFF0, std::vector<uint8_t>(0x20), false);
  module.addSection(".rdata", 0x82008000, BigEndianWords({5, 6}), false);
  const BinaryView view = BinaryView::fromModule(module);
  EXPECT_EQ(view.base, 0x82000000u);
  EXPECT_EQ(view.image_size, 0x10000u);
  EXPECT_EQ(view.entry_point, 0x82000100u);
  EXPECT_EQ(view.code_scan_limit, 0x82000400u);
  EXPECT_EQ(view.pdata_address, 0x82008000u);
  EXPECT_EQ(view.pdata_size, 0x40u);
  ASSERT_EQ(view.sections.size(), 2u);
  // Kept sections close up: .rdata was added fourth but has index 1, and section_names holds
  // entries for the kept sections only.
  EXPECT_EQ(view.sections[1].name, ".rdata");
  EXPECT_FALSE(view.sections[1].executable);
  EXPECT_EQ(view.section_names.size(), 2u);
  EXPECT_TRUE(log.contains("debug|BinaryView: copied 0 import symbols"));
  EXPECT_TRUE(log.contains("debug|BinaryView: section '.text' at 0x82000000 size 0x10 exec=true"));
  EXPECT_TRUE(log.contains("debug|BinaryView: skipping unmapped section '.bss'"));
  EXPECT_TRUE(
      log.contains("debug|BinaryView: skipping section '.big' (extends past image end 0x82010000)"));
  EXPECT_TRUE(log.contains("debug|BinaryView: section '.rdata' at 0x82008000 size 0x8 exec=false"));
  EXPECT_TRUE(log.contains("debug|BinaryView: loaded 2 sections, base=0x82000000, size=0x10000"));
}

TEST(BinaryView, LookupsTakeTheFirstSectionHoldingTheAddress) {
  FakeModule module;
  // Relative to the base, a covers [0, 4), b covers [4, 6) and c covers [2, 6). Offset 3 is in
  // both a and c, and offsets 4 and 5 are in both b and c. Since c was added last, it loses each
  // time, although it starts below b.
  module.addSection("a", 0x82000000, {1, 2, 3, 4}, true);
  module.addSection("b", 0x82000004, {5, 6}, false);
  module.addSection("c", 0x82000002, {7, 8, 9, 10}, false);  // overlaps both
  module.addSection(".text1", 0x82000100, {11}, true);
  const BinaryView view = BinaryView::fromModule(module);

  ASSERT_NE(view.translate(0x82000003), nullptr);
  EXPECT_EQ(*view.translate(0x82000003), 4) << "last byte of a; a wins over c";
  EXPECT_EQ(*view.translate(0x82000004), 5) << "one past a is b's first byte";
  EXPECT_EQ(*view.translate(0x82000005), 6);
  EXPECT_EQ(view.translate(0x82000006), nullptr) << "past b and c";
  EXPECT_EQ(view.translate(0x81FFFFFF), nullptr);
  EXPECT_TRUE(view.isExecutable(0x82000000));
  EXPECT_FALSE(view.isExecutable(0x82000004));
  // An address outside the sections counts as not executable.
  EXPECT_FALSE(view.isExecutable(0x90000000));
  EXPECT_EQ(view.findSection(0x82000004)->name, "b");
  EXPECT_EQ(view.findSection(0x82000006), nullptr);

  // Names must match in full and in case.
  EXPECT_EQ(view.findSectionByName(".text"), nullptr) << ".text does not match .text1";
  EXPECT_EQ(view.findSectionByName(".TEXT1"), nullptr);
  EXPECT_EQ(view.findSectionByName(".text1")->address, 0x82000100u);
  EXPECT_EQ(view.findSectionByName(""), nullptr);
}

TEST(BinaryView, ImportThunkRange) {
  LogCapture log;
  FakeModule module;
  module.addSection(".text", 0x82000000, std::vector<uint8_t>(0x100), true);
  module.addSection(".idata", 0x82001000, std::vector<uint8_t>(0x80), false);
  // The lowest thunk is added last and a thunk at 0 comes before it, so neither the first entry
  // nor a plain minimum gives the right start.
  module.addSymbol("xboxkrnl.exe@51", 0x82001040, SymbolType::kImportThunk);
  module.addSymbol("main", 0x82000010, SymbolType::kFunction);
  module.addSymbol("xam.xex@5", 0, SymbolType::kImportThunk);
  module.addSymbol("xboxkrnl.exe@52", 0x82001020, SymbolType::kImportThunk);
  const BinaryView view = BinaryView::fromModule(module);

  ASSERT_EQ(view.imports.size(), 3u) << "other symbol types are ignored";
  EXPECT_EQ(view.imports[0].name, "xboxkrnl.exe@51");
  EXPECT_EQ(view.imports[1].address, 0u) << "a thunk at 0 is copied";
  EXPECT_EQ(view.import_thunk_start, 0x82001020u) << "but never becomes the minimum";
  // The end comes from the .idata section, 0x82001000 + 0x80, and not from the last thunk.
  EXPECT_EQ(view.import_range_end, 0x82001080u);
  EXPECT_TRUE(log.contains("debug|BinaryView: import thunk table starts at 0x82001020"));
  EXPECT_TRUE(log.contains(
      "debug|BinaryView: import/export range ends at 0x82001080 (end of .idata section)"));
  EXPECT_TRUE(log.contains("debug|BinaryView: copied 3 import symbols"));
}

TEST(BinaryView, ThunkRangeEndStaysAboveItsStartAtTheTopOfTheAddressSpace) {
  FakeModule module;
  // 0xFFFFF000 + 0x1000 is 2^32, which doesn't fit in 32 bits, so the end is held at the highest
  // address. The section has no data and so isn't kept in the view, yet its end still counts.
  module.addRawSection(".idata", 0xFFFFF000, 0x1000, nullptr, false);
  module.addSymbol("xam.xex@5", 0xFFFFF800, SymbolType::kImportThunk);
  const BinaryView view = BinaryView::fromModule(module);
  EXPECT_EQ(view.import_thunk_start, 0xFFFFF800u);
  EXPECT_EQ(view.import_range_end, 0xFFFFFFFFu) << "not the wrapped end 0";
}

TEST(BinaryView, NoImportsMeansAnEmptyThunkRange) {
  FakeModule module;
  module.addSection(".text", 0x82000000, {0, 0, 0, 0});
  // The only thunk is at 0 and can't set a start, so both ends stay 0.
  module.addSymbol("xam.xex@5", 0, SymbolType::kImportThunk);
  const BinaryView view = BinaryView::fromModule(module);
  EXPECT_EQ(view.import_thunk_start, 0u);
  EXPECT_EQ(view.import_range_end, 0u);
}

TEST(BinaryView, MovingKeepsSectionPointersAndEmptiesTheSource) {
  FakeModule module;
  module.entry = 0x82000000;
  module.addSection(".t", 0x82000000, {1, 2, 3, 4});
  BinaryView source = BinaryView::fromModule(module);
  // Taken before the move, to show that the bytes stay where they are and are not copied again.
  const uint8_t* data = source.sections[0].data;
  BinaryView moved = std::move(source);
  EXPECT_EQ(moved.sections[0].data, data);
  // The name is a view into section_names. Text as short as this may be stored inside the string
  // object itself, so the view has to point into the moved list, not at a place left behind.
  EXPECT_EQ(moved.sections[0].name.data(), moved.section_names[0].data());
  EXPECT_EQ(moved.findSectionByName(".t"), &moved.sections[0]);
  EXPECT_EQ(moved.entry_point, 0x82000000u);
  EXPECT_TRUE(source.sections.empty());
  EXPECT_TRUE(source.section_data.empty());
  // Moving an integer only copies it, so the source's number fields have to be reset separately.
  EXPECT_EQ(source.base, 0u);
  EXPECT_EQ(source.entry_point, 0u);
}

}  // namespace
}  // namespace zav::codegen
