/*
 * Builds a synthetic PowerPC image from a fixed random seed, so that repeated runs analyse the
 * same words. Generation has two passes: the first picks a kind and size for each function and
 * assigns its address, the second encodes the instructions, since a call may name a function
 * further on. The second pass must emit exactly the word counts the first one assumed. The
 * sections grow as host-order words in a Title, and ViewOf finally turns them into big-endian
 * bytes with section records.
 */
#pragma once

// A generated title at the scale of a real executable for the benchmarks:
// more than 4 MB of code and 24,000 functions (prologues through the
// save/restore helpers, calls, switch tables, virtual tables, padding and
// unreferenced code), as section words and as a BinaryView.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "codegen/image/binary_view.h"
#include "zav/byte_order.h"

namespace bench_title {

using zav::codegen::BinaryView;

constexpr uint32_t kText = 0x82010000;
constexpr uint32_t kFunctions = 24000;
constexpr uint32_t kClasses = 400;
constexpr uint32_t kSlots = 4;

// The unsigned difference wraps for a backward target, and the mask keeps its low 26 bits as a
// signed displacement, so a target must lie within 32 MB.
inline uint32_t Branch(uint32_t from, uint32_t to, bool link) {
  return 0x48000000 | ((to - from) & 0x03FFFFFC) | (link ? 1u : 0u);
}
// Only 16 bits of displacement fit here, so the target must lie within 32 KB of the branch.
inline uint32_t Conditional(uint32_t opcode_bits, uint32_t from, uint32_t to) { return opcode_bits | ((to - from) & 0xFFFC); }
inline uint32_t Li(uint32_t reg, int32_t value) { return 0x38000000 | (reg << 21) | (static_cast<uint32_t>(value) & 0xFFFF); }

constexpr uint32_t kBlr = 0x4E800020;
constexpr uint32_t kBctr = 0x4E800420;
constexpr uint32_t kMflrR12 = 0x7D8802A6;
constexpr uint32_t kMtctrR0 = 0x7C0903A6;
constexpr uint32_t kSlwiR0R3By2 = 0x5460103A;
constexpr uint32_t kLwzxR0 = 0x7C0B002E;  // lwzx r0,r11,r0
constexpr uint32_t kBeqCr6 = 0x419A0000;
constexpr uint32_t kBgtCr6 = 0x41990000;

// The kind decides what leads to a function: kPlain, kSwitch and kLeaf get .pdata entries,
// kCalledOnly appears only as a call target, kVirtual only in a virtual table, and kUnreferenced
// in none of these.
enum class Kind { kPlain, kSwitch, kLeaf, kCalledOnly, kVirtual, kUnreferenced };

struct Function {
  Kind kind;
  uint32_t body;  // filler words
  // Address and length are set by the layout pass in Generate; the length leaves out the padding
  // that follows.
  uint32_t start = 0;
  uint32_t words = 0;
};

// The generated title: section bytes and what the generator put in them.
struct Title {
  std::vector<uint32_t> text, rdata, data, pdata;
  uint32_t rdata_base = 0, data_base = 0, pdata_base = 0;
  uint32_t save_helper = 0, restore_helper = 0;
  size_t tables = 0;

  // Address that the next word pushed to rdata will get; meaningful only once rdata_base is set.
  uint32_t rdataAddress() const { return rdata_base + static_cast<uint32_t>(4 * rdata.size()); }
};

// Must agree with what EmitFunction pushes for each kind. A switch has 9 + 16 + 2 + 4 = 31 words
// whatever its body value.
inline uint32_t Words(const Function& f) {
  switch (f.kind) {
    case Kind::kSwitch:
      return 9 + 8 * 2 + 2 + 4;  // compare, table load, cases, default, epilogue
    case Kind::kLeaf:
      return f.body + 1;
    default:
      return 3 + f.body + 3;  // prologue, body, a call, epilogue
  }
}

inline void EmitHelpers(Title& t) {
  t.save_helper = kText;
  // One store per register, so a caller enters at word n - 14 to save rn through r31. The slots
  // lie below r1: r14 at -152, r31 at -16, and r12, which holds the return address, at -8.
  for (uint32_t n = 14; n <= 31; ++n) {
    t.text.push_back(0xF8000000 | (n << 21) | (1 << 16) | (static_cast<uint32_t>(-(8 * (32 - n) + 8)) & 0xFFFC));
  }
  t.text.insert(t.text.end(), {0x9181FFF8, kBlr});
  t.restore_helper = kText + static_cast<uint32_t>(4 * t.text.size());
  for (uint32_t n = 14; n <= 31; ++n) {
    t.text.push_back(0xE8000000 | (n << 21) | (1 << 16) | (static_cast<uint32_t>(-(8 * (32 - n) + 8)) & 0xFFFC));
  }
  t.text.insert(t.text.end(), {0x8181FFF8, 0x7D8803A6, kBlr, 0});
}

// Needs the start of every function and rdata_base set beforehand, and must be called in index
// order, because it appends to the text.
inline void EmitFunction(Title& t, const std::vector<Function>& all, size_t index, std::mt19937& random) {
  const Function& f = all[index];
  auto at = [&] { return kText + static_cast<uint32_t>(4 * t.text.size()); };
  auto callee = [&] {
    // Draws again until the function may be called directly; the loop relies on at least one such
    // function.
    for (;;) {
      const Function& g = all[random() % all.size()];
      if (g.kind != Kind::kUnreferenced && g.kind != Kind::kVirtual) return g.start;
    }
  };
  if (at() != f.start) {
    std::fprintf(stderr, "layout mismatch at function %zu\n", index);
    std::abort();
  }
  if (f.kind == Kind::kLeaf) {
    for (uint32_t k = 0; k < f.body; ++k) t.text.push_back(0x38630001);  // addi r3,r3,1
    t.text.push_back(kBlr);
    return;
  }
  if (f.kind == Kind::kSwitch) {
    const uint32_t table = t.rdataAddress();
    // The addi that adds the low half sign-extends it, so the high half is rounded up when bit 15
    // is set: for 0x82598004 it is 0x825A, and 0x825A0000 - 0x7FFC gives the address back.
    const uint32_t high = (table + 0x8000) >> 16;
    const uint32_t start = at();
    const uint32_t cases = start + 4 * 9;
    const uint32_t join = cases + 4 * 17;
    t.text.push_back(0x2B030007);  // cmplwi cr6,r3,7
    // Values above 7 skip the eight two-word cases and land on the default at word 16; the cases
    // themselves jump to word 17, just past its li.
    t.text.push_back(Conditional(kBgtCr6, at(), cases + 4 * 16));
    t.text.insert(t.text.end(), {0x3D600000 | high, 0x396B0000 | (table & 0xFFFF), kSlwiR0R3By2, kLwzxR0, kMtctrR0,
                                 kBctr, 0x60000000});
    for (uint32_t k = 0; k < 8; ++k) {
      t.rdata.push_back(at());
      t.text.push_back(Li(3, static_cast<int32_t>(k)));
      t.text.push_back(Branch(at(), join, false));
    }
    t.text.push_back(Li(3, -1));
    t.text.push_back(0x60000000);
    t.text.insert(t.text.end(), {0x38630000, 0x38630000, 0x60000000, kBlr});
    ++t.tables;
    return;
  }
  // mflr r12; bl __savegprlr_28; stwu r1,-112(r1); body with calls; epilogue.
  t.text.push_back(kMflrR12);
  // Enters the save helper 14 words in, at the store of r28, so r28 to r31 are saved.
  t.text.push_back(Branch(at(), t.save_helper + 4 * (28 - 14), true));
  t.text.push_back(0x9421FF90);
  for (uint32_t k = 0; k < f.body; ++k) {
    const uint32_t pick = random() % 16;
    if (pick == 0 && f.kind != Kind::kVirtual) {
      // Random calls are left out of virtual functions, which draw a load instead.
      t.text.push_back(Branch(at(), callee(), true));
    } else if (pick == 1 && k + 2 < f.body) {
      // Skips one word; the bound on k keeps the target inside the body.
      t.text.push_back(Conditional(kBeqCr6, at(), at() + 8));
    } else {
      t.text.push_back(pick % 2 == 0 ? 0x809F0008 : 0x909F000C);  // lwz/stw r4 at r31
    }
  }
  // A function of kind kCalledOnly has no .pdata entry, so a framed function right before it calls
  // it here. Otherwise a nop fills the slot and the length stays the same.
  if (index + 1 < all.size() && all[index + 1].kind == Kind::kCalledOnly) {
    t.text.push_back(Branch(at(), all[index + 1].start, true));
  } else {
    t.text.push_back(0x60000000);
  }
  t.text.push_back(0x38210070);  // addi r1,r1,112
  // Branches without link: the restore helper reloads the return address and returns straight to
  // this function's caller.
  t.text.push_back(Branch(at(), t.restore_helper + 4 * (28 - 14), false));
}

inline Title Generate() {
  std::mt19937 random(20260101);
  std::vector<Function> functions;
  for (uint32_t i = 0; i < kFunctions; ++i) {
    const uint32_t r = random() % 100;
    const Kind kind = r < 10   ? Kind::kSwitch
                      : r < 30 ? Kind::kLeaf
                      : r < 35 ? Kind::kCalledOnly
                      : r < 38 ? Kind::kUnreferenced
                               : Kind::kPlain;
    functions.push_back({kind, 20 + static_cast<uint32_t>(random() % 70)});
  }
  for (uint32_t i = 0; i < kClasses * kSlots; ++i) functions.push_back({Kind::kVirtual, 8});

  Title t;
  EmitHelpers(t);
  // Lay out first, so that every call can name its callee's address.
  uint32_t address = kText + static_cast<uint32_t>(4 * t.text.size());
  // Kept from the layout pass, because the second pass must insert the same one to three zero
  // words after each function.
  std::vector<uint32_t> padding;
  for (Function& f : functions) {
    f.start = address;
    f.words = Words(f);
    padding.push_back(1 + random() % 3);
    address += 4 * (f.words + padding.back());
  }
  // Rounds up to the next 64 KB boundary, 0x82590010 to 0x825A0000. It has to precede emission,
  // since switches encode their table addresses.
  t.rdata_base = (address + 0xFFFF) & ~0xFFFFu;
  for (size_t i = 0; i < functions.size(); ++i) {
    EmitFunction(t, functions, i, random);
    t.text.insert(t.text.end(), padding[i], 0);
  }
  // 1 MB holds .rdata even if all 24,000 functions were switches: 768,000 bytes of tables and
  // 16,000 for the classes.
  t.data_base = t.rdata_base + 0x100000;
  const uint32_t virtuals = kFunctions;
  for (uint32_t c = 0; c < kClasses; ++c) {
    const uint32_t descriptor = t.data_base + static_cast<uint32_t>(4 * t.data.size());
    t.data.insert(t.data.end(), {0, 0});
    const std::string name = fmt::format(".?AVClass{:04}@game@@", c);
    // Packs the name big-endian, four characters a word. The extra byte in the bound guarantees a
    // terminating zero: 20 characters take six words, the last one all zero.
    for (size_t k = 0; k < name.size() + 1; k += 4) {
      uint32_t word = 0;
      for (size_t b = 0; b < 4; ++b) word = word << 8 | (k + b < name.size() ? uint8_t(name[k + b]) : 0);
      t.data.push_back(word);
    }
    const uint32_t locator = t.rdataAddress();
    // The first five words form the locator, which points to the type descriptor; the sixth points
    // back to the locator and so sits directly before slot 0 of the virtual table.
    t.rdata.insert(t.rdata.end(), {0, 0, 0, descriptor, 0, locator});
    for (uint32_t s = 0; s < kSlots; ++s) t.rdata.push_back(functions[virtuals + c * kSlots + s].start);
  }
  t.pdata_base = t.data_base + 0x100000;
  for (const Function& f : functions) {
    if (f.kind == Kind::kCalledOnly || f.kind == Kind::kUnreferenced || f.kind == Kind::kVirtual) continue;
    t.pdata.push_back(f.start);
    // The length in words starts at bit 8, so a 31-word switch gives 0x40001F00. Functions are
    // visited in address order, which leaves the entries sorted.
    t.pdata.push_back(0x40000000 | (f.words << 8));
  }
  return t;
}

inline BinaryView ViewOf(const Title& t) {
  BinaryView view;
  struct Part {
    const char* name;
    uint32_t base;
    const std::vector<uint32_t>* words;
    bool executable;
  };
  const Part parts[] = {{".text", kText, &t.text, true},
                        {".rdata", t.rdata_base, &t.rdata, false},
                        {".data", t.data_base, &t.data, false},
                        {".pdata", t.pdata_base, &t.pdata, false}};
  view.section_names.reserve(4);
  view.section_data.reserve(4);
  for (const Part& p : parts) {
    std::vector<uint8_t>& bytes = view.section_data.emplace_back(4 * p.words->size());
    for (size_t i = 0; i < p.words->size(); ++i) zav::StoreBigEndian<uint32_t>(bytes.data() + 4 * i, (*p.words)[i]);
    view.section_names.emplace_back(p.name);
  }
  // Runs after the loop above because each section takes a pointer into section_data, whose
  // buffers must already have their final size.
  for (size_t i = 0; i < 4; ++i) {
    view.sections.push_back({view.section_names[i], parts[i].base, static_cast<uint32_t>(view.section_data[i].size()),
                             view.section_data[i].data(), parts[i].executable});
  }
  view.base = kText - 0x10000;
  view.image_size = t.pdata_base + 0x100000 - view.base;
  view.entry_point = kText;
  view.pdata_address = t.pdata_base;
  view.pdata_size = static_cast<uint32_t>(4 * t.pdata.size());
  return view;
}

}  // namespace bench_title
