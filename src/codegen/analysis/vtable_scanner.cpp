/*
 * Recovers virtual tables and their class names from ".rdata" in two steps. Words that look like a
 * locator are kept if their type descriptor leads to a class or struct name; then a second pass
 * finds the first word pointing at each locator, and the table's slots are read from the word
 * after it. Everything is read through the view, which must outlive the scanner. Candidates that
 * fail a test are dropped, so the result may be empty but is never an error.
 */
#include "codegen/analysis/vtable_scanner.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "codegen/image/binary_view.h"
#include "codegen/image/guest_words.h"
#include "codegen/log_categories.h"

namespace zav::codegen {
namespace {

constexpr uint32_t kLocatorSize = 20;
constexpr uint32_t kTypeDescriptorOffset = 12;  // in the locator
constexpr uint32_t kNameOffset = 8;             // in the type descriptor
// Enough for the locator test, which looks at the first four characters; the longer limit below is
// for the name that is kept.
constexpr size_t kLocatorNameLimit = 64;
constexpr size_t kClassNameLimit = 256;
constexpr std::string_view kNameEnd = "@@";

// A zero-terminated name from the section holding `address`, at most
// `limit` characters and never past the section's bytes.
std::string ReadName(const BinaryView& view, uint64_t address, size_t limit) {
  // The address arrives in 64 bits because adding the name offset can pass the top of guest
  // memory: 0xFFFFFFFC + 8 gives an empty name here instead of wrapping to 4.
  if (address > UINT32_MAX) return {};
  const BinaryView::Section* section = view.findSection(static_cast<uint32_t>(address));
  if (section == nullptr) return {};
  const auto* text = reinterpret_cast<const char*>(section->data + (address - section->address));
  const size_t available = std::min<size_t>(limit, section->address + uint64_t{section->size} - address);
  return std::string(text, std::find(text, text + available, '\0'));
}

bool IsTypeName(std::string_view name) {
  return name.size() >= 4 && (name.starts_with(".?AV") || name.starts_with(".?AU"));
}

// ".?AVWidget@ui@@" gives "Widget@ui"; names of another form stay whole.
std::string ClassName(std::string name) {
  // In the example "@@" is found at 13, so 9 characters are taken from position 4. A name cut off
  // before its "@@" keeps its prefix.
  const size_t end = name.find(kNameEnd);
  if (name.size() > 4 && IsTypeName(name) && end != std::string::npos) return name.substr(4, end - 4);
  return name;
}

const BinaryView::Section* FindRdata(const BinaryView& view) {
  const BinaryView::Section* rdata = view.findSectionByName(".rdata");
  return rdata != nullptr && rdata->data != nullptr && rdata->size != 0 ? rdata : nullptr;
}

}  // namespace

std::vector<uint32_t> VTableScanner::findCompleteObjectLocators() const {
  std::vector<uint32_t> locators;
  const BinaryView::Section* rdata = FindRdata(*view_);
  if (rdata == nullptr) {
    CG_LOG_WARN("VTableScanner: .rdata section not found");
    return locators;
  }
  // Locators are tried at each aligned word, and the last try starts 20 bytes before the end so
  // that all fields lie inside the section.
  for (uint64_t offset = 0; offset + kLocatorSize <= rdata->size; offset += 4) {
    const uint8_t* locator = rdata->data + offset;
    if (LoadWord(locator) != 0) continue;
    const uint32_t descriptor = LoadWord(locator + kTypeDescriptorOffset);
    if (view_->findSection(descriptor) == nullptr) continue;
    const std::string name = ReadName(*view_, uint64_t{descriptor} + kNameOffset, kLocatorNameLimit);
    if (!IsTypeName(name)) continue;
    const uint32_t address = rdata->address + static_cast<uint32_t>(offset);
    CG_LOG_TRACE("VTableScanner: found COL at 0x{:08X} -> {}", address, name);
    locators.push_back(address);
  }
  return locators;
}

std::vector<VTableInfo> VTableScanner::scan() const {
  const std::vector<uint32_t> locators = findCompleteObjectLocators();
  CG_LOG_DEBUG("VTableScanner: found {} Complete Object Locators", locators.size());
  std::vector<VTableInfo> tables;
  if (locators.empty()) return tables;

  // One pass over .rdata finds the first word that holds each locator's
  // address; the word after it starts the locator's virtual table.
  const BinaryView::Section& rdata = *FindRdata(*view_);
  const std::unordered_set<uint32_t> wanted(locators.begin(), locators.end());
  std::unordered_map<uint32_t, uint32_t> first_reference;
  for (uint64_t offset = 0; offset + 4 <= rdata.size; offset += 4) {
    const uint32_t value = LoadWord(rdata.data + offset);
    // try_emplace keeps the lowest address, so a locator gives at most one table even when several
    // words point at it.
    if (wanted.contains(value)) first_reference.try_emplace(value, rdata.address + static_cast<uint32_t>(offset));
  }

  for (const uint32_t locator : locators) {
    const auto reference = first_reference.find(locator);
    if (reference == first_reference.end()) {
      CG_LOG_TRACE("VTableScanner: COL at 0x{:08X} has no referencing vtable", locator);
      continue;
    }
    VTableInfo table;
    table.address = reference->second + 4;
    if (const std::optional<uint32_t> descriptor = ViewWord(*view_, locator + kTypeDescriptorOffset)) {
      table.class_name = ClassName(ReadName(*view_, uint64_t{*descriptor} + kNameOffset, kClassNameLimit));
    }
    // The table has no stored length; it ends at the first word that is not an aligned, non-zero
    // address of executable code. With the reference at 0x2000, slots are read from 0x2004 on. The
    // 64-bit counter stops at the top of the address space instead of wrapping.
    for (uint64_t slot = table.address; slot + 4 <= (uint64_t{1} << 32); slot += 4) {
      const std::optional<uint32_t> target = ViewWord(*view_, static_cast<uint32_t>(slot));
      if (!target || *target == 0 || !view_->isExecutable(*target) || *target % 4 != 0) break;
      table.slots.push_back(*target);
    }
    if (table.slots.empty()) {
      CG_LOG_TRACE("VTableScanner: vtable at 0x{:08X} has no valid slots", table.address);
      continue;
    }
    CG_LOG_DEBUG("VTableScanner: vtable at 0x{:08X} ({}) has {} slots", table.address, table.class_name,
                 table.slots.size());
    tables.push_back(std::move(table));
  }
  return tables;
}

}  // namespace zav::codegen
