#include "codegen/isa/ppc_disassembler.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "codegen/emit/small_copy.h"
#include "codegen/isa/instruction_fields.h"

namespace zav::codegen::ppc {
namespace {

// Every dialect bit but ANY: the second pass of a dialect that asks for any
// instruction.
constexpr uint32_t kAllDialects = 0xFFFFFF7F;

const OperandDesc& Describe(uint8_t operand) {
  static const OperandDesc* const descriptions = OperandTable().data();
  return descriptions[operand];
}

int32_t OperandValue(const OperandDesc& desc, uint32_t word, uint32_t dialect) {
  if (desc.extract != nullptr) {
    bool invalid = false;
    return desc.extract(word, dialect, &invalid);
  }
  const uint32_t value = (word >> desc.shift) & desc.bitm;
  if (desc.flags & kOperandSigned) return fields::SignExtend(value, static_cast<int>(std::bit_width(desc.bitm)));
  return static_cast<int32_t>(value);
}

bool OperandsAreValid(const OpcodeEntry& entry, uint32_t word, uint32_t dialect) {
  bool invalid = false;
  for (uint8_t operand : entry.operands) {
    if (operand == kNoOperand) break;
    const OperandDesc& desc = Describe(operand);
    if (desc.extract != nullptr) desc.extract(word, dialect, &invalid);
  }
  return !invalid;
}

// The table's entries by primary opcode and, within one, by up to twelve
// further bits that most of its masks test: a bucket lists, in table order,
// every entry whose mask agrees with the bucket's bits, so the first match
// in a word's bucket is the first match in the table.
class EntryIndex {
 public:
  EntryIndex() {
    const std::span<const OpcodeEntry> table = OpcodeTable();
    std::array<std::vector<uint16_t>, 64> by_primary;
    for (size_t i = 0; i < table.size(); ++i) by_primary[table[i].opcode >> 26].push_back(static_cast<uint16_t>(i));
    for (uint32_t primary = 0; primary < 64; ++primary) {
      Primary& index = primaries_[primary];
      index.bits = KeyBits(table, by_primary[primary]);
      index.runs = Runs(index.bits);
      const uint32_t buckets = 1u << index.bits.size();
      index.first = static_cast<uint32_t>(starts_.size());
      // An entry belongs to every bucket whose key agrees with its opcode in
      // the key bits its mask tests: counted first, then placed in table
      // order.
      const auto each_bucket = [&](const OpcodeEntry& entry, auto&& visit) {
        const uint32_t tested = Key(index, entry.mask);
        const uint32_t fixed = Key(index, entry.opcode) & tested;
        const uint32_t free = (buckets - 1) & ~tested;
        for (uint32_t part = free;; part = (part - 1) & free) {
          visit(fixed | part);
          if (part == 0) break;
        }
      };
      std::vector<uint32_t> offsets(buckets + 1, 0);
      for (const uint16_t i : by_primary[primary]) each_bucket(table[i], [&](uint32_t key) { ++offsets[key + 1]; });
      for (uint32_t key = 0; key < buckets; ++key) offsets[key + 1] += offsets[key];
      const size_t base = entries_.size();
      entries_.resize(base + offsets[buckets]);
      for (uint32_t key = 0; key < buckets; ++key) starts_.push_back(static_cast<uint32_t>(base + offsets[key]));
      for (const uint16_t i : by_primary[primary]) {
        const OpcodeEntry& entry = table[i];
        const Candidate candidate{entry.mask, entry.opcode, entry.flags, i, HasExtractor(entry)};
        each_bucket(entry, [&](uint32_t key) { entries_[base + offsets[key]++] = candidate; });
      }
    }
    starts_.push_back(static_cast<uint32_t>(entries_.size()));
  }

  // What the search needs of an entry, kept beside the others of its
  // bucket: its match and whether operand extractors can refuse the word.
  struct Candidate {
    uint32_t mask;
    uint32_t opcode;
    uint32_t flags;
    uint16_t index;  // in the table
    bool validates;
  };

  // The entries that may match `word`, in table order.
  std::span<const Candidate> candidates(uint32_t word) const {
    const Primary& index = primaries_[word >> 26];
    const uint32_t bucket = index.first + Key(index, word);
    return std::span<const Candidate>(entries_).subspan(starts_[bucket], starts_[bucket + 1] - starts_[bucket]);
  }

 private:
  static bool HasExtractor(const OpcodeEntry& entry) {
    for (uint8_t operand : entry.operands) {
      if (operand == kNoOperand) break;
      if (Describe(operand).extract != nullptr) return true;
    }
    return false;
  }

  // Adjacent key bits, taken from the word in one step.
  struct Run {
    uint32_t shift;  // of the run's lowest bit in the word
    uint32_t mask;
    uint32_t to;  // of the run's lowest bit in the key
  };
  struct Primary {
    std::vector<uint8_t> bits;  // word bit positions, ascending; key bit k is bits[k]
    std::vector<Run> runs;
    uint32_t first = 0;  // its first bucket in starts_
  };

  static std::vector<Run> Runs(const std::vector<uint8_t>& bits) {
    std::vector<Run> runs;
    for (size_t k = 0; k < bits.size(); ++k) {
      if (k > 0 && bits[k] == bits[k - 1] + 1) {
        runs.back().mask = runs.back().mask << 1 | 1u;
      } else {
        runs.push_back({bits[k], 1u, static_cast<uint32_t>(k)});
      }
    }
    return runs;
  }

  // The bits below the primary opcode that at least half of the entries
  // test, the most tested twelve of them, in ascending order.
  static std::vector<uint8_t> KeyBits(std::span<const OpcodeEntry> table, const std::vector<uint16_t>& entries) {
    std::vector<std::pair<size_t, uint8_t>> tested;
    for (uint8_t bit = 0; bit < 26; ++bit) {
      size_t count = 0;
      for (const uint16_t i : entries) count += table[i].mask >> bit & 1u;
      if (count > 1 && 2 * count >= entries.size()) tested.emplace_back(count, bit);
    }
    std::stable_sort(tested.begin(), tested.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    if (tested.size() > 12) tested.resize(12);
    std::vector<uint8_t> bits;
    for (const auto& [count, bit] : tested) bits.push_back(bit);
    std::sort(bits.begin(), bits.end());
    return bits;
  }

  // The key bits of a word.
  static uint32_t Key(const Primary& index, uint32_t word) {
    uint32_t key = 0;
    for (const Run& run : index.runs) key |= (word >> run.shift & run.mask) << run.to;
    return key;
  }

  std::array<Primary, 64> primaries_;
  std::vector<uint32_t> starts_;
  std::vector<Candidate> entries_;
};

const OpcodeEntry* FindEntry(uint32_t word, uint32_t dialect) {
  static const EntryIndex index;
  const std::span<const OpcodeEntry> table = OpcodeTable();
  for (const EntryIndex::Candidate& candidate : index.candidates(word)) {
    if ((word & candidate.mask) != candidate.opcode || (candidate.flags & dialect) == 0) continue;
    const OpcodeEntry& entry = table[candidate.index];
    if (!candidate.validates || OperandsAreValid(entry, word, dialect)) return &entry;
  }
  return nullptr;
}

// Whether the optional operands from `first` on are all left out: every one
// of them is 0 and no operand with the next flag comes first.
bool OmitOptionalOperands(const uint8_t* first, const uint8_t* end, uint32_t word, uint32_t dialect) {
  for (const uint8_t* it = first; it != end && *it != kNoOperand; ++it) {
    const OperandDesc& desc = Describe(*it);
    if (desc.flags & kOperandNext) return false;
    if ((desc.flags & kOperandOptional) && OperandValue(desc, word, dialect) != 0) return false;
  }
  return true;
}

// Appends to the NUL-terminated text, cutting it at its capacity.
class TextWriter {
 public:
  explicit TextWriter(char (&text)[164]) : text_(text) {}

  void put(std::string_view part) {
    const size_t count = std::min(part.size(), room());
    CopySmall(text_ + length_, part.data(), count);
    length_ += count;
    text_[length_] = '\0';
  }

  // A signed decimal number, as "{}" writes it.
  void decimal(int32_t value) {
    if (room() >= kWidestNumber) {
      finish(std::to_chars(text_ + length_, text_ + length_ + kWidestNumber, value).ptr);
      return;
    }
    char digits[kWidestNumber];
    cut({digits, std::to_chars(digits, digits + sizeof(digits), value).ptr});
  }

  // "0x" and the lower-case hexadecimal digits, as "0x{:x}" writes them.
  void hex(uint32_t value) {
    if (room() >= kWidestNumber) {
      text_[length_] = '0';
      text_[length_ + 1] = 'x';
      finish(std::to_chars(text_ + length_ + 2, text_ + length_ + kWidestNumber, value, 16).ptr);
      return;
    }
    char digits[kWidestNumber] = {'0', 'x'};
    cut({digits, std::to_chars(digits + 2, digits + sizeof(digits), value, 16).ptr});
  }

 private:
  // "-2147483648" and "0xffffffff" take at most this many characters.
  static constexpr size_t kWidestNumber = 11;

  size_t room() const { return sizeof(text_) - 1 - length_; }
  void finish(const char* end) {
    length_ = static_cast<size_t>(end - text_);
    text_[length_] = '\0';
  }
  // What fits of a number near the capacity.
  void cut(std::string_view part) {
    const size_t count = std::min(part.size(), room());
    std::copy_n(part.data(), count, text_ + length_);
    length_ += count;
    text_[length_] = '\0';
  }

 private:
  char (&text_)[164];
  size_t length_ = 0;
};

void AppendCrBit(TextWriter& text, int32_t value) {
  static constexpr std::string_view kBitNames[] = {"lt", "gt", "eq", "so"};
  if (value >= 4) {
    text.put("4*cr");
    text.decimal(value / 4);
    text.put("+");
  }
  text.put(kBitNames[value & 3]);
}

void AppendOperand(TextWriter& text, const OperandDesc& desc, int32_t value, uint32_t address, uint32_t dialect) {
  const uint32_t flags = desc.flags;
  if ((flags & kOperandGpr) || ((flags & kOperandGpr0) && value != 0)) {
    text.put("r");
    text.decimal(value);
  } else if (flags & kOperandFpr) {
    text.put("f");
    text.decimal(value);
  } else if (flags & kOperandVr) {
    text.put("v");
    text.decimal(value);
  } else if (flags & (kOperandRelative | kOperandAbsolute)) {
    text.hex(fields::BranchDestination(address, value, (flags & kOperandAbsolute) != 0));
  } else if ((flags & kOperandCr) && (dialect & kDialectPpc)) {
    if (desc.bitm == 7) {
      text.put("cr");
      text.decimal(value);
    } else {
      AppendCrBit(text, value);
    }
  } else {
    text.decimal(value);
  }
}

void FormatOperands(const OpcodeEntry& entry, uint32_t address, uint32_t dialect, PpcDecoded& out) {
  TextWriter text(out.text);
  const uint8_t* const end = std::end(entry.operands);
  bool need_comma = false;
  bool need_paren = false;
  bool optional_decided = false;
  bool omit_optional = false;
  for (size_t slot = 0; slot < std::size(entry.operands) && entry.operands[slot] != kNoOperand; ++slot) {
    const OperandDesc& desc = Describe(entry.operands[slot]);
    if (desc.flags & kOperandFake) continue;
    if (desc.flags & kOperandOptional) {
      if (!optional_decided) {
        omit_optional = OmitOptionalOperands(&entry.operands[slot], end, out.word, dialect);
        optional_decided = true;
      }
      if (omit_optional) continue;
    }
    const int32_t value = OperandValue(desc, out.word, dialect);
    out.operands[slot] = (desc.flags & kOperandRelative) ? fields::BranchDestination(address, value, false)
                                                         : static_cast<uint32_t>(value);

    if (need_comma) {
      text.put(",");
      need_comma = false;
    }
    AppendOperand(text, desc, value, address, dialect);
    if (need_paren) {
      text.put(")");
      need_paren = false;
    }
    if (desc.flags & kOperandParens) {
      text.put("(");
      need_paren = true;
    } else {
      need_comma = true;
    }
  }
}

bool ReadWord(const DecoderState& state, uint32_t address, uint32_t& word) {
  const uint32_t offset = address - state.source_address;
  if (state.source == nullptr || address < state.source_address || state.source_length < 4 ||
      offset > state.source_length - 4) {
    return false;
  }
  const uint8_t* bytes = state.source + offset;
  word = uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
  return true;
}

// Whether the entry's text or operand values depend on the word's address:
// only relative branch destinations do (an absolute one is the field itself).
bool DependsOnAddress(const OpcodeEntry& entry) {
  for (uint8_t operand : entry.operands) {
    if (operand == kNoOperand) break;
    if (Describe(operand).flags & kOperandRelative) return true;
  }
  return false;
}

}  // namespace

DecoderState& ThreadDecoderState() {
  thread_local DecoderState state;
  return state;
}

int DisassembleWord(DecoderState& state, const uint8_t* bytes, size_t length, uint32_t address, PpcDecoded& out) {
  if (length < 4) return 0;
  state.source = bytes;
  state.source_length = length;
  state.source_address = address;
  return DecodeOpcode(address, state, out);
}

int DecodeOpcode(uint32_t address, DecoderState& state, PpcDecoded& out) {
  out.entry = nullptr;
  out.word = 0;
  std::fill(std::begin(out.operands), std::end(out.operands), 0u);
  out.text[0] = '\0';
  uint32_t word = 0;
  if (!ReadWord(state, address, word)) {
    fmt::print("Address 0x{:x} is out of bounds.\n", address);
    return -1;
  }
  out.word = word;

  uint32_t dialect = state.dialect;
  const OpcodeEntry* entry = FindEntry(word, dialect);
  if (entry == nullptr && (dialect & kDialectAny)) {
    dialect = kAllDialects;
    entry = FindEntry(word, dialect);
  }
  if (entry == nullptr) {
    TextWriter text(out.text);
    text.put(".long ");
    text.hex(word);
    return 4;
  }
  out.entry = entry;
  FormatOperands(*entry, address, dialect, out);
  return 4;
}

const PpcDecoded& DecodeCache::decode(DecoderState& state, const uint8_t* bytes, uint32_t word, uint32_t address) {
  Slot& slot = slots_[(word * 0x9E3779B1u) >> (32 - kSlotBits)];
  if (slot.filled && slot.word == word && slot.dialect == state.dialect) return slot.decoded;
  DisassembleWord(state, bytes, 4, address, scratch_);
  if (scratch_.entry != nullptr && DependsOnAddress(*scratch_.entry)) return scratch_;
  slot = {word, state.dialect, true, scratch_};
  return slot.decoded;
}

}  // namespace zav::codegen::ppc
