/*
 * Turns a fixture description into a loaded guest module with a codegen context on top, for
 * analysis tests to run on. Build loads the module first, then the export tables, and last derives
 * the context from the module's view; a failed step is reported as a test failure. The readers
 * treat .data as big-endian words: a list of functions closed by 0, then extra facts. The two
 * writers edit the section bytes that the view holds.
 */
#include "analysis/guest_image.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "support/xex_fixture.h"
#include "zav/byte_order.h"

namespace zav::codegen::testing_support {

std::unique_ptr<GuestImage> GuestImage::Build(std::string_view description) {
  auto path = test::BuildXexFixture(description);
  if (!path) {
    ADD_FAILURE() << "fixture: " << path.error().message;
    return nullptr;
  }
  auto module = runtime::XexModule::LoadFile(*path, "default.xex");
  if (!module) {
    ADD_FAILURE() << "load: " << module.error().message;
    return nullptr;
  }
  std::unique_ptr<GuestImage> image(new GuestImage());
  image->module_ = std::move(*module);
  for (const char* library : {"xboxkrnl.exe", "xam.xex"}) {
    auto loaded = image->resolver_.LoadTable(
        library, fmt::format("{}/runtime/data/exports/{}.tsv", TEST_SOURCE_DIR, library));
    EXPECT_TRUE(loaded) << library;
  }
  image->context_ = CodegenContext(BinaryView::fromModule(*image->module_), CodegenConfig{});
  // Set after the assignment above, which replaces the whole context. The pointer aims at a member
  // of the heap-allocated image, so it stays valid when the unique_ptr is moved.
  image->context_.export_resolver = &image->resolver_;
  image->context_.analysis.entry_address = image->module_->entry_point();
  return image;
}

std::vector<uint32_t> GuestImage::dataWords() const {
  const BinaryView::Section* data = context_.view.findSectionByName(".data");
  std::vector<uint32_t> words;
  if (data == nullptr) return words;
  for (uint32_t offset = 0; offset + 4 <= data->size; offset += 4) {
    words.push_back(LoadBigEndian<uint32_t>(data->data + offset));
  }
  return words;
}

std::vector<uint32_t> GuestImage::expectedFunctions() const {
  std::vector<uint32_t> words = dataWords();
  words.resize(std::find(words.begin(), words.end(), 0u) - words.begin());
  return words;
}

uint32_t GuestImage::fact(size_t index) const {
  const std::vector<uint32_t> words = dataWords();
  const size_t terminator = std::find(words.begin(), words.end(), 0u) - words.begin();
  // For words {A, B, 0, X, Y} the terminator is at 2, so fact(1) reads word 4, Y. An index past
  // the end, or a list with no 0, gives 0.
  return terminator + 1 + index < words.size() ? words[terminator + 1 + index] : 0;
}

void GuestImage::poke(uint32_t address, uint32_t value) {
  BinaryView& view = context_.view;
  for (size_t i = 0; i < view.sections.size(); ++i) {
    const BinaryView::Section& s = view.sections[i];
    // The first test keeps the unsigned subtraction from wrapping; the + 4 demands room for the
    // whole word.
    if (address >= s.address && address - s.address + 4 <= s.size) {
      StoreBigEndian<uint32_t>(view.section_data[i].data() + (address - s.address), value);
      return;
    }
  }
  ADD_FAILURE() << fmt::format("no section holds 0x{:08X}", address);
}

void GuestImage::truncate(std::string_view section, uint32_t size) {
  BinaryView& view = context_.view;
  for (size_t i = 0; i < view.sections.size(); ++i) {
    if (view.sections[i].name != section) continue;
    view.section_data[i].resize(size);
    view.section_data[i].shrink_to_fit();
    // Resizing and shrinking may move the buffer, so the section's pointer is taken again.
    view.sections[i].data = view.section_data[i].data();
    view.sections[i].size = size;
    return;
  }
  ADD_FAILURE() << "no section " << section;
}

std::string GameDescription(std::string_view extra) {
  return fmt::format(R"(asm_file analysis/helpers.s
asm_file analysis/game.s
import xboxkrnl.exe
  function 3 DbgPrint
  function 207 NtClose
  function 421 __C_specific_handler
end
pdata_entry seh_function prolog 4 type 3
pdata_entry cxx_function prolog 3 type 3
{}
)",
                     extra);
}

}  // namespace zav::codegen::testing_support
