/*
 * Checks small helpers that need no files or processes: size texts, processor checks, UTF
 * conversion, trimming and number parsing. The processor rules take register values as plain data,
 * so each missing feature can be simulated on any machine; one line per test then ties the rule to
 * the real processor. The text functions come in strict forms that report bad input and lossy
 * forms that replace it.
 */
#include <gtest/gtest.h>

#include "util/cpu_features.h"
#include "util/format_size.h"
#include "util/text.h"

namespace installer {
namespace {

TEST(FormatSize, UnitsAndRounding) {
  // The unit is chosen before rounding, so 1048575 stays in KB and reads "1024.0 KB". Exact ties
  // go to the even digit: 1280 is 1.25 and gives 1.2, while 1792 is 1.75 and gives 1.8. GB is the
  // largest unit, even for the highest 64-bit value.
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "0 B"},           {1023, "1023 B"},         {1024, "1.0 KB"},        {1536, "1.5 KB"},
      {1280, "1.2 KB"},     {1792, "1.8 KB"},         {1048575, "1024.0 KB"},  {1048576, "1.0 MB"},
      {1073741823, "1024.0 MB"}, {1073741824, "1.0 GB"}, {5000000000, "4.7 GB"},
      {18446744073709551615u, "17179869184.0 GB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(format_size(bytes), text) << bytes;
}

TEST(CpuFeatures, EveryFeatureAndTheSavedAvxStateAreNeeded) {
  constexpr uint32_t kFma = 1u << 12, kXsave = 1u << 26, kOsxsave = 1u << 27;
  constexpr uint32_t kBmi1 = 1u << 3, kAvx2 = 1u << 5, kBmi2 = 1u << 8;
  // The same bit number as AVX2 but in another register, so the order of the fields in CpuidValues
  // matters.
  constexpr uint32_t kLzcnt = 1u << 5;
  // The last value is the state mask the system has enabled; its bit 2 stands for the AVX
  // registers, so 0x7 has it and 0x3 below does not.
  const CpuidValues full{kFma | kXsave | kOsxsave, kBmi1 | kAvx2 | kBmi2, kLzcnt, 0x7};
  EXPECT_TRUE(fast_build_supported(full));

  struct Case {
    const char* what;
    CpuidValues values;
  };
  // Each row but the last takes exactly one thing away from the full set, so a check that is
  // forgotten makes its own row fail.
  const Case lacking[] = {
      {"no AVX state saved", {full.leaf1_ecx, full.leaf7_ebx, full.ext1_ecx, 0x3}},
      {"no OSXSAVE", {kFma | kXsave, full.leaf7_ebx, full.ext1_ecx, 0x7}},
      {"no XSAVE", {kFma | kOsxsave, full.leaf7_ebx, full.ext1_ecx, 0x7}},
      {"no FMA", {kXsave | kOsxsave, full.leaf7_ebx, full.ext1_ecx, 0x7}},
      {"no AVX2", {full.leaf1_ecx, kBmi1 | kBmi2, full.ext1_ecx, 0x7}},
      {"no BMI1", {full.leaf1_ecx, kAvx2 | kBmi2, full.ext1_ecx, 0x7}},
      {"no BMI2", {full.leaf1_ecx, kBmi1 | kAvx2, full.ext1_ecx, 0x7}},
      {"no LZCNT", {full.leaf1_ecx, full.leaf7_ebx, 0, 0x7}},
      {"nothing", {}},
  };
  for (const Case& c : lacking) EXPECT_FALSE(fast_build_supported(c.values)) << c.what;
  // Holds on any machine, whatever its processor offers, since only agreement is tested.
  EXPECT_EQ(cpu_has_avx2(), fast_build_supported(read_cpuid()));
}

TEST(CpuFeatures, TheCompatibleBuildNeedsSse42AndPopcnt) {
  constexpr uint32_t kSse42 = 1u << 20, kPopcnt = 1u << 23;
  EXPECT_TRUE(compat_build_supported({kSse42 | kPopcnt, 0, 0, 0}));
  EXPECT_FALSE(compat_build_supported({kSse42, 0, 0, 0}));
  // Every bit in the other registers cannot make up for the missing SSE4.2.
  EXPECT_FALSE(compat_build_supported({kPopcnt, 0xFFFFFFFF, 0xFFFFFFFF, 0x7}));
  EXPECT_EQ(cpu_has_sse42_popcnt(), compat_build_supported(read_cpuid()));
}

TEST(Text, Utf8AndUtf16) {
  EXPECT_TRUE(is_valid_utf8("caf\xC3\xA9 \xF0\x9F\x98\x80"));
  // In order: a byte that never occurs, a cut-off pair, an overlong form, an encoded surrogate, a
  // value above U+10FFFF and a cut-off triple.
  const char* invalid[] = {"\xFF", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82"};
  for (const char* text : invalid) EXPECT_FALSE(is_valid_utf8(text)) << text;
  // A cut-off sequence becomes one replacement character, not one per byte. The literals are split
  // because a hex escape would otherwise swallow the following letter b or c as another digit.
  EXPECT_EQ(utf8_lossy("a\xFF" "b\xE2\x82" "c"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c");
  EXPECT_EQ(utf8_to_utf16("\xF0\x9F\x98\x80\xC3\xA9"), (std::u16string{0xD83D, 0xDE00, 0xE9}));
  EXPECT_EQ(utf16_to_utf8_lossy(std::u16string{u'a', 0xD800, u'b'}), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(utf16_to_utf8(std::u16string{u'a', 0xDC00}), std::nullopt);
  EXPECT_EQ(utf16_to_utf8(std::u16string{0xD83D, 0xDE00}), "\xF0\x9F\x98\x80");
  EXPECT_EQ(path_text(text_path("dir/caf\xC3\xA9")), "dir/caf\xC3\xA9");
}

TEST(Text, TrimAndFill) {
  EXPECT_EQ(trim_unicode(" \t\xE2\x80\x83x y\xE3\x80\x80\r\n"), "x y");
  EXPECT_EQ(trim_unicode("\xC2\xA0"), "");
  // An invalid byte is not white space: it stays and does not stop the trimming of the blank after
  // it.
  EXPECT_EQ(trim_unicode("\xFF "), "\xFF");
  EXPECT_EQ(fill("reading {} -> {}: {{x}}", {"a", "b"}), "reading a -> b: {x}");
}

TEST(Text, UnsignedNumbers) {
  // One leading plus and leading zeros are accepted, up to the full 64-bit range.
  const std::pair<const char*, uint64_t> good[] = {{"0", 0}, {"+8", 8}, {"007", 7}, {"18446744073709551615", ~0ull}};
  for (const auto& [text, value] : good) EXPECT_EQ(parse_unsigned(text), value) << text;
  // Digits are read from the left and the first problem wins: the twentieth 9 overflows before the
  // x is reached. A lone sign is a bad digit, not an empty string.
  const std::pair<const char*, const char*> bad[] = {
      {"", "cannot parse integer from empty string"},
      {"+", "invalid digit found in string"},
      {"-", "invalid digit found in string"},
      {"-1", "invalid digit found in string"},
      {"++1", "invalid digit found in string"},
      {"1 ", "invalid digit found in string"},
      {"18446744073709551616", "number too large to fit in target type"},
      {"99999999999999999999x", "number too large to fit in target type"},
  };
  for (const auto& [text, reason] : bad) EXPECT_EQ(parse_unsigned(text).error(), reason) << text;
}

}  // namespace
}  // namespace installer
