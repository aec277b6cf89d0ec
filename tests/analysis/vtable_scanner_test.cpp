/*
 * Lays out type descriptors, locators and virtual tables as guest bytes and checks which of them
 * VTableScanner accepts and what names and slots it reports. Most tests fill a TypeInfoImage from
 * the bottom up, since a locator needs the address of its type and a table that of its locator,
 * and then call view() to turn the collected data into sections. The scanner reads that view,
 * first for locators and then for the tables that refer to them. The last test writes its bytes by
 * hand, because it needs a name with no terminator.
 */
#include <gtest/gtest.h>

#include "analysis/synthetic_image.h"
#include "codegen/image/binary_view.h"
#include "codegen/config/config_test_support.h"
#include "codegen/analysis/vtable_scanner.h"
#include "zav/byte_order.h"

namespace zav::codegen {
namespace {

using namespace testing_support;

// The bases are 0x10000 apart, as are kCode and kRdataBase, so the small sections built here
// cannot overlap.
constexpr uint32_t kRdataBase = 0x82020000;
constexpr uint32_t kDataBase = 0x82030000;

// Type information laid out the way the guest compiler does: type
// descriptors in .data, locators and virtual tables in .rdata.
class TypeInfoImage {
 public:
  // Writes 8 zero bytes, the name and its terminator, then pads to a multiple of 4 so the next
  // descriptor is aligned. The 15 characters of ".?AVWidget@ui@@" take 8 + 15 + 1 = 24 bytes,
  // which puts the next type at kDataBase + 24.
  uint32_t addType(std::string_view name) {
    const auto address = kDataBase + static_cast<uint32_t>(data_.size());
    data_.resize(data_.size() + 8);
    data_.insert(data_.end(), name.begin(), name.end());
    data_.push_back(0);
    data_.resize((data_.size() + 3) & ~size_t{3});
    return address;
  }
  // Five words, with the address of the type descriptor in the fourth.
  uint32_t addLocator(uint32_t type) { return put({0, 0, 0, type, 0}); }
  // The word pointing at the locator, then the slots; returns the table.
  uint32_t addTable(uint32_t locator, std::initializer_list<uint32_t> slots) {
    // The locator word must directly precede the slots. The returned address is that of the first
    // slot, 4 bytes past this word.
    put({locator});
    return put(slots);
  }
  uint32_t put(std::initializer_list<uint32_t> words) {
    const auto address = kRdataBase + static_cast<uint32_t>(4 * rdata_.size());
    rdata_.insert(rdata_.end(), words);
    return address;
  }

  // Call it after the last add, since the sections are made from what has been collected so far.
  // Each call replaces the module of the call before. The .text section spans 0x100 bytes, so
  // slots from kCode up to kCode + 0xFF point into code.
  BinaryView view(bool with_rdata = true) {
    module_ = std::make_unique<FakeModule>();
    module_->image = 0x40000;
    module_->addSection(".text", kCode, std::vector<uint8_t>(0x100, 0x60), true);
    std::vector<uint8_t> rdata;
    for (uint32_t w : rdata_) {
      rdata.resize(rdata.size() + 4);
      StoreBigEndian<uint32_t>(rdata.data() + rdata.size() - 4, w);
    }
    if (with_rdata) module_->addSection(".rdata", kRdataBase, rdata, false);
    module_->addSection(".data", kDataBase, data_, false);
    return BinaryView::fromModule(*module_);
  }

 private:
  std::vector<uint32_t> rdata_;
  std::vector<uint8_t> data_;
  std::unique_ptr<FakeModule> module_;
};

TEST(VTableScanner, FindsTablesWithTheirClassNames) {
  TypeInfoImage image;
  // The three names cover a full one, one without the closing "@@" and one that is nothing but the
  // prefix.
  const uint32_t widget = image.addLocator(image.addType(".?AVWidget@ui@@"));
  const uint32_t plain = image.addLocator(image.addType(".?AVPlain"));
  const uint32_t bare = image.addLocator(image.addType(".?AV"));
  const uint32_t widget_table = image.addTable(widget, {kCode, kCode + 4, kCode + 8});
  // The next locator word ends the table before it: it lies in .rdata.
  const uint32_t plain_table = image.addTable(plain, {kCode + 12});
  const uint32_t bare_table = image.addTable(bare, {kCode + 16, 0});
  const BinaryView view = image.view();
  const VTableScanner scanner(&view);
  EXPECT_EQ(scanner.findCompleteObjectLocators(), (std::vector<uint32_t>{widget, plain, bare}));
  const std::vector<VTableInfo> tables = scanner.scan();
  ASSERT_EQ(tables.size(), 3u);
  EXPECT_EQ(tables[0].address, widget_table);
  EXPECT_EQ(tables[0].class_name, "Widget@ui");
  EXPECT_EQ(tables[0].slots, (std::vector<uint32_t>{kCode, kCode + 4, kCode + 8}));
  EXPECT_EQ(tables[1].address, plain_table);
  // The prefix is stripped only when the closing "@@" is there too; otherwise the whole name is
  // kept as it stands.
  EXPECT_EQ(tables[1].class_name, ".?AVPlain");
  EXPECT_EQ(tables[1].slots.size(), 1u);
  EXPECT_EQ(tables[2].address, bare_table);
  EXPECT_EQ(tables[2].class_name, ".?AV");
}

TEST(VTableScanner, SkipsImplausibleRecords) {
  LogCapture log;
  TypeInfoImage image;
  // The name starts with ".?AW" instead of ".?AV", so this record is not even listed as a locator,
  // although a table with a good slot refers to it.
  const uint32_t enumeration = image.addLocator(image.addType(".?AWColor@@"));
  const uint32_t unreferenced = image.addLocator(image.addType(".?AVLonely@@"));
  const uint32_t zero_slot = image.addLocator(image.addType(".?AVZero@@"));
  const uint32_t data_slot = image.addLocator(image.addType(".?AVData@@"));
  const uint32_t odd_slot = image.addLocator(image.addType(".?AVOdd@@"));
  image.addTable(enumeration, {kCode});
  // The first slot decides: a zero there leaves the table empty even though a code address
  // follows.
  image.addTable(zero_slot, {0, kCode});
  image.addTable(data_slot, {kDataBase});
  // The address is inside .text but not on a word boundary, so it cannot be the start of an
  // instruction.
  const uint32_t odd_table = image.addTable(odd_slot, {kCode + 2});
  const BinaryView view = image.view();
  const VTableScanner scanner(&view);
  EXPECT_EQ(scanner.findCompleteObjectLocators(),
            (std::vector<uint32_t>{unreferenced, zero_slot, data_slot, odd_slot}));
  EXPECT_TRUE(scanner.scan().empty());
  EXPECT_TRUE(log.contains(fmt::format("trace|VTableScanner: COL at 0x{:08X} has no referencing vtable",
                                       unreferenced)));
  EXPECT_TRUE(log.contains(fmt::format("trace|VTableScanner: vtable at 0x{:08X} has no valid slots", odd_table)));
}

TEST(VTableScanner, ImageWithoutRdataWarnsOnce) {
  LogCapture log;
  TypeInfoImage image;
  image.addType(".?AVWidget@@");
  const BinaryView view = image.view(false);
  // A missing section gives an empty list and a warning, not an error.
  EXPECT_TRUE(VTableScanner(&view).scan().empty());
  EXPECT_TRUE(log.contains("warning|VTableScanner: .rdata section not found"));
}

// Names run to the end of their section at most.
TEST(VTableScanner, NameAtTheEndOfItsSectionStopsThere) {
  FakeModule module;
  module.image = 0x40000;
  module.addSection(".text", kCode, Words({kBlr}), true);
  // The first five words are the locator, the sixth points back at it, and the seventh is the only
  // slot.
  module.addSection(".rdata", kRdataBase, BigEndianWords({0, 0, 0, kDataBase, 0, kRdataBase, kCode}), false);
  // The name fills the section to its last byte with no terminator. addType() cannot produce this,
  // as it adds a zero and padding.
  std::vector<uint8_t> name = {0, 0, 0, 0, 0, 0, 0, 0, '.', '?', 'A', 'V', 'X', 'Y'};
  module.addSection(".data", kDataBase, name, false);
  const BinaryView view = BinaryView::fromModule(module);
  const std::vector<VTableInfo> tables = VTableScanner(&view).scan();
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].class_name, ".?AVXY");
}

}  // namespace
}  // namespace zav::codegen
