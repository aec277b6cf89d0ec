// Bounded random mutation of the three readers that take outside text,
// and a round-trip property of the diff. Fixed seeds: every run is the
// same, and a failure names its input.
#include <random>

#include <gtest/gtest.h>

#include "diff/diff.h"
#include "toml/json.h"
#include "toml/toml.h"

namespace installer {
namespace {

constexpr int kReaderRounds = 20000;
// Each of these rounds diffs and applies three times, once for each context size.
constexpr int kDiffRounds = 2000;

// Makes damaged variants of sample texts. All choices draw from one generator, so a text depends
// on the seed and on every call made before it; adding or reordering a call changes all later
// inputs.
class Mutator {
 public:
  explicit Mutator(uint32_t seed) : random_(seed) {}

  // Gives a number from 0 to n - 1. Zero is handled apart because n - 1 would wrap around to the
  // largest value.
  size_t below(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

  // Applies one to four edits in a row, each to the result of the one before. The seeds must not
  // be empty, since one may be picked as a source to splice from.
  std::string mutate(std::string text, const std::vector<std::string>& seeds) {
    static constexpr std::string_view kBytes = "[]{}\"'\\=,.#:+-_ \t\r\n0123456789abcdefuxtrnl@\x00\xC3\xA9\xFF";
    const int edits = 1 + static_cast<int>(below(4));
    for (int e = 0; e < edits; ++e) {
      // The position may equal the size, which makes an insertion append and an erasure do
      // nothing.
      const size_t at = below(text.size() + 1);
      switch (below(5)) {
        case 0:
          // Earlier erasures may have emptied the text, and then there is no byte to overwrite.
          if (!text.empty()) text[below(text.size())] = static_cast<char>(below(256));
          break;
        case 1:
          text.insert(at, 1, kBytes[below(kBytes.size())]);
          break;
        case 2:
          text.erase(at, below(8));
          break;
        case 3: {
          const size_t from = below(text.size() + 1);
          // substr makes a copy first, so inserting a text into itself is well defined. Up to 15
          // bytes are repeated, which can produce duplicate keys or nested brackets.
          text.insert(at, text.substr(from, below(16)));
          break;
        }
        default: {
          const std::string& other = seeds[below(seeds.size())];
          const size_t from = below(other.size() + 1);
          text.insert(at, other.substr(from, below(32)));
          break;
        }
      }
    }
    return text;
  }

 private:
  std::mt19937 random_;
};

TEST(Fuzz, TomlReader) {
  const std::vector<std::string> seeds = {
      "[game]\ntitle = \"Tovin \\u00e9\"\nids = [1, 0x10, -5, 'x']\n[[step]]\nid = 'a'\nenv = { K = true }\n",
      "a = [\n  [1, 2], # c\n  {x = 'y'},\n]\n[t.u]\n\"k\" = false\n",
  };
  Mutator mutator(11);
  for (int i = 0; i < kReaderRounds; ++i) {
    const std::string text = mutator.mutate(seeds[mutator.below(seeds.size())], seeds);
    const auto parsed = parse_toml(text);
    // A mutated text can still be valid, so success is accepted without looking at the result.
    if (parsed) continue;
    // An error may lie on the piece after the last line feed, so the highest line number is the
    // count of line feeds plus one.
    const uint64_t lines = 1 + static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n'));
    ASSERT_GE(parsed.error().line, 1u) << text;
    ASSERT_LE(parsed.error().line, lines) << text;
    ASSERT_FALSE(parsed.error().message.empty()) << text;
  }
}

TEST(Fuzz, JsonReader) {
  const std::vector<std::string> seeds = {
      "{\"sha\":\"abc\",\"tree\":[{\"path\":\"a\\/b\",\"size\":12.5e1,\"x\":null},true,false,\"\\ud83d\\ude00\"]}",
      "[1, -2.5, \"\\u00ff\\n\", {}, [[]], {\"a\": {\"b\": [0]}}]",
  };
  Mutator mutator(22);
  for (int i = 0; i < kReaderRounds; ++i) {
    const std::string text = mutator.mutate(seeds[mutator.below(seeds.size())], seeds);
    const auto parsed = parse_json(text);
    if (parsed) continue;
    const std::string& error = parsed.error();
    ASSERT_TRUE(error.starts_with("bad JSON: ")) << error;
    // The position is optional. The search runs from the end so that the same words earlier in the
    // message are not taken for it, and 9 is the length of " at byte ".
    const size_t at = error.rfind(" at byte ");
    if (at != std::string::npos) {
      // A position equal to the size is allowed, as a text can fail by ending too soon.
      ASSERT_LE(std::stoull(error.substr(at + 9)), text.size()) << text;
    }
  }
}

TEST(Fuzz, PatchReader) {
  const std::string old_text = "one\ntwo\nthree\nfour\nfive\nsix\nseven\n";
  const std::vector<std::string> seeds = {
      unified_diff(old_text, "one\n2\nthree\nfour\nfive\nsix\n7", "f.txt", 3).text,
      unified_diff(old_text, "zero\none\ntwo\nthree\r\nfour\nfive\nsix\nseven\neight\n", "f.txt", 1).text,
      "# eol crlf\n--- a/f\n+++ b/f\n@@ -1 +1 @@\n-one\n+1\n",
  };
  Mutator mutator(33);
  for (int i = 0; i < kReaderRounds; ++i) {
    const std::string patch = mutator.mutate(seeds[mutator.below(seeds.size())], seeds);
    const auto applied = apply_patch(old_text, patch);
    // A mutated patch may still apply and give some other text, so only a refusal is checked,
    // which must come with a message.
    if (!applied) {
      ASSERT_FALSE(applied.error().empty()) << patch;
    }
  }
}

// Random texts from a few repeated lines (so that the Myers search and the
// anchors both get work), with and without a final line feed and with
// mixed line ends: the patch must always give the new text back.
TEST(Fuzz, DiffRoundTrip) {
  static constexpr std::string_view kLines[] = {"a\n", "b\n", "}\n", "\n", "x\r\n", "unique\n", "c"};
  Mutator mutator(44);
  const auto random_text = [&] {
    std::string text;
    const size_t count = mutator.below(40);
    for (size_t i = 0; i < count; ++i) {
      const std::string_view line = kLines[mutator.below(std::size(kLines))];
      // Only "c" lacks a line feed. Before another line it gets one, as it would otherwise fuse
      // with that line; in last place it stays bare and gives a text without a final line feed.
      text += line == "c" && i + 1 < count ? "c\n" : std::string(line);
    }
    return text;
  };
  for (int i = 0; i < kDiffRounds; ++i) {
    const std::string old_text = random_text();
    // About a third of the rounds edit the old text, which leaves long common parts; two
    // independent texts share lines mostly by chance.
    const std::string new_text = mutator.below(3) == 0 ? mutator.mutate(old_text, {old_text}) : random_text();
    // With no context, a pure insertion has an old count of 0, a form that the larger sizes
    // produce less often.
    for (const size_t context : {size_t{0}, size_t{1}, size_t{3}}) {
      const UnifiedDiff diff = unified_diff(old_text, new_text, "f", context);
      const auto applied = apply_patch(old_text, diff.text);
      ASSERT_TRUE(applied.has_value()) << "old:\n" << old_text << "\nnew:\n" << new_text << "\npatch:\n"
                                       << diff.text << "\n" << applied.error();
      ASSERT_EQ(*applied, new_text) << "old:\n" << old_text << "\nnew:\n" << new_text << "\npatch:\n" << diff.text;
    }
  }
}

}  // namespace
}  // namespace installer
