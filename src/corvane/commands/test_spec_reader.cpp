/*
 * Reads test specs out of assembly text and turns them into JSON for the test templates. A line
 * reader trims the text and cuts out block comments. The reading loop stays one line ahead, finds
 * known labels and hands the comment lines before and after the instructions to one line parser
 * with different keywords. Vector words are stored in reverse and put back in written order on the
 * way to JSON. Spec lines with missing fields are dropped without a message.
 */
#include "corvane/commands/test_spec_reader.h"

#include <istream>
#include <optional>

#include <fmt/format.h>

namespace corvane::cli {
namespace {

constexpr std::string_view kTrimmed = " \t\r\n";

std::string Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kTrimmed);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kTrimmed);
  return std::string(text.substr(first, last - first + 1));
}

// The lines of a ".s" file, trimmed, with /* */ comments cut out.
class SpecLineReader {
 public:
  explicit SpecLineReader(std::istream& in) : in_(in) {}

  // Reads the next line into line(); false at the end of the input.
  bool ReadSpecLine() {
    while (std::getline(in_, line_)) {
      line_ = Trim(line_);
      // Inside a comment that began on an earlier line, everything up to its end is dropped and
      // the text behind it is handled as a line of its own.
      if (in_comment_) {
        const std::size_t close = line_.find("*/");
        if (line_.size() < 2 || close == std::string::npos) continue;
        in_comment_ = false;
        line_ = Trim(std::string_view(line_).substr(close + 2));
        if (line_.empty()) continue;
      }
      const std::size_t open = line_.size() >= 2 ? line_.find("/*") : std::string::npos;
      if (open != std::string::npos) {
        // Searching two characters on keeps the star of the opening mark from also serving as part
        // of a closing one.
        const std::size_t close = line_.find("*/", open + 2);
        if (close != std::string::npos) {
          line_ = line_.substr(0, open) + line_.substr(close + 2);
        } else {
          line_ = line_.substr(0, open);
          in_comment_ = true;
        }
        line_ = Trim(line_);
        // Only lines emptied by a removed comment are skipped. A line that was blank from the
        // start is returned, and it ends a block of spec lines.
        if (line_.empty()) continue;
      }
      return true;
    }
    return false;
  }

  const std::string& line() const { return line_; }

 private:
  std::istream& in_;
  std::string line_;
  bool in_comment_ = false;
};

bool IsCommentLine(const std::string& line) { return !line.empty() && line.front() == '#'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes two characters a byte and skips spaces between pairs: "01 0A ff" gives 1, 10, 255, and so
// does "010Aff". A pair with a bad first digit gives 0; one with only a bad second digit gives the
// first digit's value. The index never passes the end, so the unsigned subtraction cannot wrap.
std::vector<uint8_t> ParseBytes(std::string_view text) {
  std::vector<uint8_t> bytes;
  std::size_t i = 0;
  while (text.size() - i >= 2) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    const int high = HexDigit(text[i]);
    const int low = HexDigit(text[i + 1]);
    uint8_t byte = 0;
    if (high >= 0) byte = static_cast<uint8_t>(low >= 0 ? high * 16 + low : high);
    bytes.push_back(byte);
    i += 2;
  }
  return bytes;
}

// "[w0, w1, w2, w3]" into the host lanes 3, 2, 1, 0.
std::optional<std::array<std::string, 4>> ParseVectorWords(std::string_view value) {
  std::size_t start = value.find('[');
  if (start == std::string_view::npos) return std::nullopt;
  ++start;
  std::array<std::string, 4> lanes;
  for (int word = 0; word < 4; ++word) {
    const char end_mark = word < 3 ? ',' : ']';
    const std::size_t end = value.find(end_mark, start);
    if (end == std::string_view::npos) return std::nullopt;
    // Word 0 goes to lane 3 and word 3 to lane 0: "[A, B, C, D]" fills the lanes with D, C, B, A.
    lanes[3 - word] = std::string(value.substr(start, end - start));
    // Steps over the mark and the one space expected after it.
    start = end + 2;
  }
  return lanes;
}

// The two fields after the keyword: the text up to the next space, and the
// rest of the line. No value when the first field is missing or empty.
struct Fields {
  std::string first;
  std::string rest;
  std::size_t first_end;  // the space that ends the first field, or npos
};

// For "#_ REGISTER_IN r3 5" the keyword starts at 3, the first field is "r3" and the rest is "5".
// Two spaces after the keyword make the first field empty, which gives no value.
std::optional<Fields> SplitFields(const std::string& line, std::size_t keyword) {
  const std::size_t space = line.find(' ', keyword);
  if (space == std::string::npos) return std::nullopt;
  const std::size_t end = line.find(' ', space + 1);
  Fields fields;
  fields.first =
      line.substr(space + 1, end == std::string::npos ? std::string::npos : end - space - 1);
  fields.rest = end == std::string::npos ? std::string() : line.substr(end + 1);
  fields.first_end = end;
  if (fields.first.empty()) return std::nullopt;
  return fields;
}

}  // namespace

void ParseSpecLine(const std::string& line, std::string_view register_keyword,
                   std::string_view memory_keyword, std::vector<RegisterSpec>& registers,
                   std::vector<MemorySpec>& memory) {
  if (line.size() < 2 || line[1] != '_') return;
  // A line that holds the register keyword is never tried as a memory line, even when its fields
  // are missing.
  if (const std::size_t keyword = line.find(register_keyword); keyword != std::string::npos) {
    const auto fields = SplitFields(line, keyword);
    if (!fields || fields->rest.empty()) return;
    RegisterSpec spec;
    spec.reg = fields->first;
    // `front` is valid because SplitFields rejects an empty first field.
    if (spec.reg.front() == 'v') {
      const auto lanes = ParseVectorWords(fields->rest);
      if (!lanes) return;
      spec.is_vector = true;
      spec.values = *lanes;
    } else {
      spec.value = fields->rest;
      // The value's spelling decides, not the register's name: "1.5" is a float, "1" is not. The
      // search starts behind the first field.
      spec.is_float = line.find('.', fields->first_end) != std::string::npos;
    }
    registers.push_back(std::move(spec));
    return;
  }
  if (const std::size_t keyword = line.find(memory_keyword); keyword != std::string::npos) {
    const auto fields = SplitFields(line, keyword);
    if (!fields) return;
    std::vector<uint8_t> bytes = ParseBytes(fields->rest);
    if (bytes.empty()) return;
    memory.push_back({fields->first, std::move(bytes)});
  }
}

std::vector<TestSpec> ReadTestSpecs(std::istream& in,
                                    const std::unordered_map<std::string, std::string>& labels) {
  std::vector<TestSpec> tests;
  SpecLineReader reader(in);
  bool more = reader.ReadSpecLine();
  while (more) {
    // A copy, because the next read overwrites the reader's line.
    const std::string line = reader.line();
    more = reader.ReadSpecLine();
    const std::size_t colon = line.find(':');
    if (line.empty() || IsCommentLine(line) || colon == std::string::npos) continue;
    const auto label = labels.find(line.substr(0, colon));
    if (label == labels.end()) continue;

    TestSpec spec{label->first, label->second, {}, {}, {}, {}};
    // The input block must follow its label directly; a blank line or an instruction ends it.
    // Everything up to the next comment line is then passed over as instructions, including any
    // further labels.
    for (; more && IsCommentLine(reader.line()); more = reader.ReadSpecLine()) {
      ParseSpecLine(reader.line(), "REGISTER_IN", "MEMORY_IN", spec.registers_in, spec.memory_in);
    }
    while (more && !IsCommentLine(reader.line())) more = reader.ReadSpecLine();
    for (; more && IsCommentLine(reader.line()); more = reader.ReadSpecLine()) {
      ParseSpecLine(reader.line(), "REGISTER_OUT", "MEMORY_OUT", spec.registers_out,
                    spec.memory_out);
    }
    // The line that ended the output block is looked at as a label in the
    // next round, so a test may follow its predecessor's last spec line.
    if (!spec.registers_in.empty() || !spec.registers_out.empty() || !spec.memory_in.empty() ||
        !spec.memory_out.empty()) {
      tests.push_back(std::move(spec));
    }
  }
  return tests;
}

nlohmann::json RegisterSpecsToJson(const std::vector<RegisterSpec>& registers) {
  nlohmann::json array = nlohmann::json::array();
  for (const RegisterSpec& spec : registers) {
    nlohmann::json item = {{"reg", spec.reg}};
    if (spec.reg == "cr") {
      item["type"] = "cr";
      item["value"] = spec.value;
    } else if (spec.is_vector) {
      item["type"] = "vector";
      // Undoes the lane order of ParseVectorWords, so the first written word comes first again.
      item["values"] = {spec.values[3], spec.values[2], spec.values[1], spec.values[0]};
    } else {
      item["type"] = spec.is_float ? "float" : "gpr";
      item["value"] = spec.value;
    }
    array.push_back(std::move(item));
  }
  return array;
}

// Offsets count from the spec's address in hex: the byte at index 16 with the value 10 gives
// offset "10" and value "0A".
nlohmann::json MemorySpecsToJson(const std::vector<MemorySpec>& memory) {
  nlohmann::json array = nlohmann::json::array();
  for (const MemorySpec& spec : memory) {
    nlohmann::json bytes = nlohmann::json::array();
    for (std::size_t i = 0; i < spec.bytes.size(); ++i) {
      bytes.push_back(
          {{"offset", fmt::format("{:X}", i)}, {"value", fmt::format("{:02X}", spec.bytes[i])}});
    }
    array.push_back({{"address", spec.address}, {"bytes", std::move(bytes)}});
  }
  return array;
}

}  // namespace corvane::cli
