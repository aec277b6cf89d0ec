/*
 * Turns the marked comments of a corpus source into calls with their registers and memory filled
 * in, and into records of calls to leave out. ParseCallTable goes through the text line by line
 * and hands each argument of a call row to an ArgumentWriter. The writer fills the Call it refers
 * to and remembers the next free register and window address, so arguments must arrive in
 * parameter order. The first row that cannot be read ends the whole parse with an error naming its
 * file and line.
 */
#include "e2e/call_table.h"

#include <bit>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <sstream>

#include "e2e/drivers/e2e_layout.h"
#include "zav/error_codes.h"

namespace e2e {
namespace {

constexpr std::string_view kRowMark = "//@";
// Begins with kRowMark as well, so a row has to be tested for this longer mark first.
constexpr std::string_view kDifferenceMark = "//@differs";

// The sign and the 0x prefix are removed by hand because from_chars accepts neither for an
// unsigned value. The digits must then reach the end of the text: "-0x10" gives -16, while "12a"
// gives nothing. Unsigned parsing lets a 64-bit pattern with its top bit set through.
std::optional<int64_t> ParseInteger(std::string_view text) {
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    base = 16;
    text.remove_prefix(2);
  }
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

std::optional<double> ParseReal(std::string_view text) {
  // strtod needs a terminated string, which a view does not promise.
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  if (copy.empty() || end != copy.c_str() + copy.size()) return std::nullopt;
  return value;
}

// Writes the lowest `bytes` bytes of the value, highest first: 0x0102 in two bytes gives 01 02,
// and -1 in one byte gives FF.
void AppendBigEndian(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The bytes of a block argument's values, each `width` bytes wide.
std::optional<std::vector<uint8_t>> BlockBytes(std::string_view kind, std::string_view values) {
  std::vector<uint8_t> bytes;
  size_t start = 0;
  while (start <= values.size()) {
    // After the last item there is no comma, so the end of the text stands in for one, and start
    // then moves past the end and stops the loop. An empty item, as after the comma in "1,", is
    // still visited and fails to parse.
    const size_t comma = std::min(values.find(',', start), values.size());
    const std::string_view item = values.substr(start, comma - start);
    start = comma + 1;
    if (kind == "fd" || kind == "ff") {
      const auto real = ParseReal(item);
      if (!real) return std::nullopt;
      if (kind == "fd") {
        AppendBigEndian(bytes, std::bit_cast<uint64_t>(*real), 8);
      } else {
        AppendBigEndian(bytes, std::bit_cast<uint32_t>(static_cast<float>(*real)), 4);
      }
      continue;
    }
    const auto integer = ParseInteger(item);
    if (!integer) return std::nullopt;
    // What remains for the last case is "q", since add() passes no other kind here.
    const int width = kind == "b" ? 1 : kind == "h" ? 2 : kind == "w" ? 4 : 8;
    AppendBigEndian(bytes, static_cast<uint64_t>(*integer), width);
  }
  return bytes;
}

// Places arguments into a call as the calling convention does.
class ArgumentWriter {
 public:
  // The writer keeps a reference, so the Call must stay in place until its last argument has been
  // added.
  explicit ArgumentWriter(Call& call) : call_(call) {}

  bool add(std::string_view arg) {
    // Only the first colon splits, so the text of an "s" argument may contain more of them.
    const size_t colon = arg.find(':');
    if (colon == std::string_view::npos) {
      const auto value = ParseInteger(arg);
      // A negative number becomes its 32-bit pattern: -1 is passed as 0xFFFFFFFF.
      return value && gpr(static_cast<uint32_t>(*value));
    }
    const std::string_view kind = arg.substr(0, colon);
    const std::string_view value = arg.substr(colon + 1);
    if (kind == "ll") {
      const auto integer = ParseInteger(value);
      if (!integer) return false;
      // Index 0 is r3, so an even index is an odd register. After one integer the index is 1 and
      // moves to 2: the pair takes r5 and r6, and r4 stays zero.
      next_gpr_ += next_gpr_ % 2;
      return gpr(static_cast<uint32_t>(static_cast<uint64_t>(*integer) >> 32)) &&
             gpr(static_cast<uint32_t>(*integer));
    }
    if (kind == "d" || kind == "f") {
      const auto real = ParseReal(value);
      if (!real || next_fpr_ >= call_.fpr.size()) return false;
      // Rounds to single precision before widening, so the register holds just what a float can
      // hold. Real arguments use up no general register.
      const double held = kind == "f" ? static_cast<double>(static_cast<float>(*real)) : *real;
      call_.fpr[next_fpr_++] = std::bit_cast<uint64_t>(held);
      return true;
    }
    std::optional<std::vector<uint8_t>> bytes;
    if (kind == "s") {
      bytes.emplace(value.begin(), value.end());
      bytes->push_back(0);
    } else if (kind == "z") {
      const auto size = ParseInteger(value);
      // The size is checked before the bytes are allocated, so a huge number in a row is refused
      // at once.
      if (size && *size > 0 && *size <= E2E_WINDOW_SIZE / 2) bytes.emplace(static_cast<size_t>(*size), 0);
    } else if (kind == "b" || kind == "h" || kind == "w" || kind == "q" || kind == "fd" || kind == "ff") {
      bytes = BlockBytes(kind, value);
    }
    // No bytes means an unknown kind or a value that could not be read. Blocks may fill only the
    // lower half of the window.
    if (!bytes || next_block_ + bytes->size() > E2E_WINDOW_BASE + E2E_WINDOW_SIZE / 2) return false;
    call_.blocks.push_back(Block{next_block_, std::move(*bytes)});
    // The next block starts at a multiple of 16: after 20 bytes placed on such a boundary it lies
    // 32 bytes further on. The size is read from the stored block because the local bytes have
    // been moved away.
    next_block_ = (next_block_ + static_cast<uint32_t>(call_.blocks.back().bytes.size()) + 15) & ~15u;
    return gpr(call_.blocks.back().address);
  }

 private:
  bool gpr(uint32_t value) {
    // There are no stack arguments: a value that would come after r10 makes the row fail.
    if (next_gpr_ >= call_.gpr.size()) return false;
    call_.gpr[next_gpr_++] = value;
    return true;
  }

  Call& call_;
  size_t next_gpr_ = 0;
  size_t next_fpr_ = 0;
  uint32_t next_block_ = E2E_WINDOW_BASE;
};

std::vector<std::string> Words(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

zav::Expected<Difference> ParseDifference(std::string_view rest, const std::string& source) {
  // The first colon ends the head, so the reason may contain colons. The head must be exactly two
  // words, which rules out spaces in the list of levels.
  const size_t colon = rest.find(':');
  const auto head = Words(rest.substr(0, colon));
  if (colon == std::string_view::npos || head.size() != 2) {
    return zav::MakeError(zav::error_code::kInvalidInput, "{}: a difference row reads //@differs LEVELS NAME: REASON", source);
  }
  Difference difference{{}, head[1], std::string(rest.substr(colon + 1)), source};
  // A reason of spaces alone is erased completely and then refused below.
  difference.reason.erase(0, difference.reason.find_first_not_of(' '));
  std::istringstream levels(head[0]);
  for (std::string level; std::getline(levels, level, ',');) difference.levels.push_back(level);
  if (difference.reason.empty()) return zav::MakeError(zav::error_code::kInvalidInput, "{}: the difference gives no reason", source);
  return difference;
}

}  // namespace

zav::Expected<CallTable> ParseCallTable(std::string_view text, std::string_view file) {
  CallTable table;
  std::istringstream in{std::string(text)};
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    // Counts skipped lines too, so that the source matches the line in the file.
    ++number;
    std::string_view row(line);
    // Rows may be indented. A blank line has no first character to find, so the count is limited
    // to its length.
    row.remove_prefix(std::min(row.find_first_not_of(" \t"), row.size()));
    if (!row.starts_with(kRowMark)) continue;
    const std::string source = fmt::format("{}:{}", file, number);
    if (row.starts_with(kDifferenceMark)) {
      auto difference = ParseDifference(row.substr(kDifferenceMark.size()), source);
      if (!difference) return std::unexpected(difference.error());
      table.differences.push_back(std::move(*difference));
      continue;
    }
    const auto words = Words(row.substr(kRowMark.size()));
    if (words.empty()) return zav::MakeError(zav::error_code::kInvalidInput, "{}: the row names no function", source);
    // There is at least one word, so the row is longer than the mark and skipping one more
    // character stays in range.
    Call call{words[0], std::string(row.substr(kRowMark.size() + 1)), source, {}, {}, {}};
    ArgumentWriter writer(call);
    for (size_t i = 1; i < words.size(); ++i) {
      if (!writer.add(words[i])) return zav::MakeError(zav::error_code::kInvalidInput, "{}: cannot place the argument {}", source, words[i]);
    }
    table.calls.push_back(std::move(call));
  }
  return table;
}

}  // namespace e2e
