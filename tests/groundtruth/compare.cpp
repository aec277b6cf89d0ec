/*
 * Turns two run results into a list of readable differences. CompareOutputs passes the registers
 * and then the watched memory to a Comparer, whose methods skip ignored or equal fields and append
 * one line for each other field. The order of those calls is therefore the order of the report,
 * and Take hands the list over at the end.
 */
#include "groundtruth/compare.h"

#include <algorithm>
#include <bit>

#include <fmt/format.h>

namespace gt {
namespace {

class Comparer {
 public:
  Comparer(const std::vector<std::string>& ignored, Mode mode) : ignored_(ignored), mode_(mode) {}

  void Word(const std::string& field, uint64_t guest, uint64_t native, uint64_t mask) {
    if (Ignored(field) || (guest & mask) == (native & mask)) return;
    // One hex digit for every four bits up to the mask's highest set bit: 0xF gives (4 + 3) / 4 =
    // 1 digit, 0xFF gives 2 and 0xE0000000 gives 8.
    const int digits = (std::bit_width(mask) + 3) / 4;
    Add(field, fmt::format("0x{:0{}X}", guest & mask, digits), fmt::format("0x{:0{}X}", native & mask, digits));
  }

  void Gpr(const std::string& field, uint64_t guest, uint64_t native) {
    Word(field, guest, native, mode_ == Mode::k64 ? ~uint64_t{0} : 0xFFFFFFFFu);
  }

  void Float(const std::string& field, uint64_t guest, uint64_t native) {
    // The bit patterns are compared, not the doubles, so 0.0 and -0.0 differ while two NaNs with
    // the same bits are equal.
    if (Ignored(field) || guest == native) return;
    Add(field, fmt::format("0x{:016X} ({})", guest, std::bit_cast<double>(guest)),
        fmt::format("0x{:016X} ({})", native, std::bit_cast<double>(native)));
  }

  void Vector(const std::string& field, const std::array<uint8_t, 16>& guest,
              const std::array<uint8_t, 16>& native) {
    if (Ignored(field) || guest == native) return;
    Add(field, Hex(guest.data(), 16), Hex(native.data(), 16));
  }

  void Memory(const MemoryRange& range, const uint8_t* guest, const uint8_t* native) {
    if (Ignored("memory") || std::equal(guest, guest + range.size, native)) return;
    Add(fmt::format("memory 0x{:08X}+{}", range.address, range.size), Hex(guest, range.size),
        Hex(native, range.size));
  }

  std::vector<std::string> Take() { return std::move(lines_); }

 private:
  static std::string Hex(const uint8_t* bytes, size_t size) {
    std::string text;
    for (size_t i = 0; i < size; ++i) text += fmt::format("{}{:02X}", i > 0 && i % 4 == 0 ? "_" : "", bytes[i]);
    return text;
  }

  bool Ignored(const std::string& field) const {
    // Lets "cr" in the ignore list cover cr0 to cr7. The check for "cr" keeps ctr, also three
    // letters long, out of this rule.
    const bool cr_field = field.size() == 3 && field.starts_with("cr");
    return std::find(ignored_.begin(), ignored_.end(), field) != ignored_.end() ||
           (cr_field && std::find(ignored_.begin(), ignored_.end(), "cr") != ignored_.end());
  }

  void Add(const std::string& field, const std::string& guest, const std::string& native) {
    lines_.push_back(fmt::format("{}: guest {}, native {}", field, guest, native));
  }

  // Held by reference, so the caller's list must outlive the Comparer.
  const std::vector<std::string>& ignored_;
  Mode mode_;
  std::vector<std::string> lines_;
};

}  // namespace

std::vector<std::string> CompareOutputs(const RunOutput& guest, const RunOutput& native,
                                        const Run& run, const std::vector<std::string>& ignored) {
  Comparer compare(ignored, run.mode);
  const GuestState& g = guest.state;
  const GuestState& n = native.state;
  for (int i = 0; i < 32; ++i) compare.Gpr(fmt::format("r{}", i), g.gpr[i], n.gpr[i]);
  for (int i = 0; i < 32; ++i) compare.Float(fmt::format("f{}", i), g.fpr[i], n.fpr[i]);
  for (int i = 0; i < 32; ++i) compare.Vector(fmt::format("v{}", i), g.vr[i], n.vr[i]);
  for (int i = 0; i < 8; ++i) {
    // cr0 is the top nibble: cr2 has shift 28 - 8 = 20, which turns 0x00800000 into 0x8.
    const int shift = 28 - 4 * i;
    compare.Word(fmt::format("cr{}", i), g.cr >> shift, n.cr >> shift, 0xF);
  }
  compare.Word("xer", g.xer, n.xer, kComparedXerBits);
  compare.Gpr("ctr", g.ctr, n.ctr);
  compare.Gpr("lr", g.lr, n.lr);
  compare.Word("fpscr", g.fpscr, n.fpscr, kComparedFpscrBits);
  // RunOutput::memory holds the watched ranges back to back in the order of run.watches. Ranges of
  // 2 and 4 bytes start at offsets 0 and 2, so both outputs must hold at least the sum of the
  // sizes.
  size_t offset = 0;
  for (const MemoryRange& range : run.watches) {
    compare.Memory(range, guest.memory.data() + offset, native.memory.data() + offset);
    offset += range.size;
  }
  return compare.Take();
}

}  // namespace gt
