#include <bit>
#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "groundtruth/native_table.h"
#include "groundtruth/toolchain.h"

// Vector instructions that qemu does not know (the VMX128-only ones and the
// Cell left/right loads and stores), checked on the native side against
// tables computed by hand from the instructions' definitions, and the
// estimates, checked against libm.
//
// Register text: guest byte 0 first, as in the case files. The states a
// row does not name keep the harness's distinct default values.
namespace gt {
namespace {

// One row: its inputs and the fields the instructions must leave.
struct HandRow {
  std::string input;
  std::string expected;
};

struct HandCase {
  std::string name;
  std::vector<std::string> code;
  std::string setup;
  std::vector<HandRow> rows;
  std::vector<MemoryRange> watches;
};

constexpr std::string_view kD = "v3=AAAAAAAA_BBBBBBBB_CCCCCCCC_DDDDDDDD";  // vD before a pack

std::vector<HandCase> HandCases() {
  std::vector<HandCase> cases = {
      // vD = vA * vB, one rounding; denormal inputs and results flush to
      // zero with their sign.
      {"vmulfp128",
       {"vmulfp128 v3, v1, v2"},
       "",
       {{"v1=3FC00000_40000000_C0400000_60AD78EC v2=40000000_3F000000_40800000_60AD78EC",
         "v3=40400000_3F800000_C1400000_7F800000"},
        {"v1=00400000_0D800000_8D800000_7F800000 v2=44800000_30800000_30800000_40000000",
         "v3=00000000_00000000_80000000_7F800000"}},
       {}},
      // vD = vA * vD + vB, the product rounded before the add: (1 + 2^-12)^2
      // rounds to 1 + 2^-11, so adding -(1 + 2^-11) gives 0 (a fused
      // multiply-add would give 2^-24).
      {"vmaddcfp128",
       {"vmaddcfp128 v3, v1, v3, v2"},
       "",
       {{"v1=3F800800_40000000_3F800000_C0000000 v3=3F800800_40400000_3F800000_3F000000 "
         "v2=BF801000_3F800000_BF800000_40000000",
         "v3=00000000_40E00000_00000000_3F800000"}},
       {}},
      // Dot products of x, y, z (vmsum3) and of all four lanes, in every lane.
      {"vmsum3fp128",
       {"vmsum3fp128 v3, v1, v2"},
       "",
       {{"v1=3F800000_40000000_40400000_40800000 v2=40A00000_40C00000_40E00000_41000000",
         "v3=42180000_42180000_42180000_42180000"},
        {"v1=3F800000_3F800000_3F800000_7149F2CA v2=3F800000_3F800000_3F800000_7149F2CA",
         "v3=40400000_40400000_40400000_40400000"}},
       {}},
      {"vmsum4fp128",
       {"vmsum4fp128 v3, v1, v2"},
       "",
       {{"v1=3F800000_40000000_40400000_40800000 v2=40A00000_40C00000_40E00000_41000000",
         "v3=428C0000_428C0000_428C0000_428C0000"},
        {"v1=3F800000_3F800000_3F800000_7149F2CA v2=3F800000_3F800000_3F800000_7149F2CA",
         "v3=7F800000_7F800000_7F800000_7F800000"}},
       {}},
  };

  // vpermwi128: word i takes word (PERM >> (6 - 2i)) & 3 of vB.
  const std::string words = "v2=00112233_44556677_8899AABB_CCDDEEFF";
  const std::pair<int, std::string> permutes[] = {
      {0x1B, "v3=00112233_44556677_8899AABB_CCDDEEFF"},
      {0xE4, "v3=CCDDEEFF_8899AABB_44556677_00112233"},
      {0x00, "v3=00112233_00112233_00112233_00112233"},
      {0x93, "v3=8899AABB_44556677_00112233_CCDDEEFF"},
  };
  for (const auto& [perm, expected] : permutes) {
    cases.push_back({fmt::format("vpermwi128 {:#x}", perm), {fmt::format("vpermwi128 v3, v2, {}", perm)}, words,
                     {{"", expected}}, {}});
  }

  // vrlimi128: t = vB rotated left by whole words; word i of vD takes word
  // i of t where mask bit 3 - i is set (bit 4 has no effect).
  const std::string old_d = "v3=AAAAAAAA_BBBBBBBB_CCCCCCCC_DDDDDDDD " + words;
  const std::tuple<int, int, std::string> inserts[] = {
      {0xF, 0, "v3=00112233_44556677_8899AABB_CCDDEEFF"},
      {0x0, 2, "v3=AAAAAAAA_BBBBBBBB_CCCCCCCC_DDDDDDDD"},
      {0x8, 1, "v3=44556677_BBBBBBBB_CCCCCCCC_DDDDDDDD"},
      {0x5, 3, "v3=AAAAAAAA_00112233_CCCCCCCC_8899AABB"},
      {0x1A, 2, "v3=8899AABB_BBBBBBBB_00112233_DDDDDDDD"},
  };
  for (const auto& [mask, rotate, expected] : inserts) {
    cases.push_back({fmt::format("vrlimi128 {:#x} {}", mask, rotate),
                     {fmt::format("vrlimi128 v3, v2, {}, {}", mask, rotate)}, old_d, {{"", expected}}, {}});
  }

  // The left and right loads from the quadword holding the address; the
  // hint forms and the VMX128 forms (on a high register) load the same.
  const std::string block = "r4=0x40000000 @0x40000020=00010203_04050607_08090A0B_0C0D0E0F "
                            "@0x40000030=10111213_14151617_18191A1B_1C1D1E1F";
  const std::vector<HandRow> left_right = {
      {"r5=0x25", "v3=05060708_090A0B0C_0D0E0F00_00000000 v4=00000000_00000000_00000000_01020304"},
      {"r5=0x20", "v3=00010203_04050607_08090A0B_0C0D0E0F v4=00000000_00000000_00000000_00000000"},
      {"r5=0x2F", "v3=0F000000_00000000_00000000_00000000 v4=00000102_03040506_0708090A_0B0C0D0E"},
      {"r5=0x31", "v3=11121314_15161718_191A1B1C_1D1E1F00 v4=00000000_00000000_00000000_00000010"},
  };
  const std::vector<std::vector<std::string>> loads = {
      {"lvlx v3, r4, r5", "lvrx v4, r4, r5"},
      {"lvlxl v3, r4, r5", "lvrxl v4, r4, r5"},
      {"lvlx128 v100, r4, r5", "lvrx128 v101, r4, r5", "vor128 v3, v100, v100", "vor128 v4, v101, v101"},
      {"lvlxl128 v100, r4, r5", "lvrxl128 v101, r4, r5", "vor128 v3, v100, v100", "vor128 v4, v101, v101"},
  };
  for (const auto& code : loads) cases.push_back({code[0].substr(0, code[0].find(' ')), code, block, left_right, {}});

  // The left store writes the bytes from the address to the end of its
  // quadword, the right store those from the start up to the address.
  const std::string source = block + " v1=A0A1A2A3_A4A5A6A7_A8A9AAAB_ACADAEAF";
  const std::vector<HandRow> left_stores = {
      {"r5=0x25", "@0x40000020=00010203_04A0A1A2_A3A4A5A6_A7A8A9AA"},
      {"r5=0x20", "@0x40000020=A0A1A2A3_A4A5A6A7_A8A9AAAB_ACADAEAF"},
      {"r5=0x2F", "@0x40000020=00010203_04050607_08090A0B_0C0D0EA0"},
  };
  const std::vector<HandRow> right_stores = {
      {"r5=0x25", "@0x40000020=ABACADAE_AF050607_08090A0B_0C0D0E0F"},
      {"r5=0x20", ""},
      {"r5=0x2F", "@0x40000020=A1A2A3A4_A5A6A7A8_A9AAABAC_ADAEAF0F"},
  };
  for (std::string_view form : {"stvlx", "stvlxl", "stvlx128", "stvlxl128", "stvrx", "stvrxl", "stvrx128",
                                "stvrxl128"}) {
    const bool wide = form.ends_with("128");
    std::vector<std::string> code;
    if (wide) code.push_back("vor128 v100, v1, v1");
    code.push_back(fmt::format("{} {}, r4, r5", form, wide ? "v100" : "v1"));
    cases.push_back({std::string(form), code, source, form.starts_with("stvl") ? left_stores : right_stores,
                     {{0x40000020, 32}}});
  }

  // vupkd3d128 by type (UIMM >> 2), the packed value in guest word 3 (word 0
  // and 1 for type 6); each also with vD the same register as vB.
  const std::tuple<int, std::string, std::string> unpacks[] = {
      // x from bits 16-23, y 8-15, z 0-7, w 24-31, each 1.0f plus the byte.
      {0, "11111111_22222222_33333333_80FF4001", "3F8000FF_3F800040_3F800001_3F800080"},
      // 3.0f plus x (high half) and y; z 0.0f, w 1.0f.
      {4, "11111111_22222222_33333333_7FFF8001", "40407FFF_403F8001_00000000_3F800000"},
      // 2-10-10-10: x 5, y -1, z -512, w 2.
      {8, "11111111_22222222_33333333_A00FFC05", "40400005_403FFFFF_403FFE00_3F800002"},
      // x -512 gives the NaN pattern.
      {8, "11111111_22222222_33333333_00000200", "7FC00000_40400000_40400000_3F800000"},
      // Halves: 1.0, -2.0; a zero exponent gives a signed zero, 31 no infinity.
      {12, "11111111_22222222_33333333_3C00C000", "3F800000_C0000000_00000000_3F800000"},
      {12, "11111111_22222222_33333333_00017C00", "00000000_47800000_00000000_3F800000"},
      {16, "11111111_22222222_0001FFFF_7FFF8000", "40400001_403FFFFF_40407FFF_403F8000"},
      {20, "11111111_22222222_3C00C000_80017BFF", "3F800000_C0000000_80000000_477FE000"},
      // 20-20-20-4: x 15, y -1, z -524288, w 524287.
      {24, "FFFFFF80_0007FFFF_33333333_44444444", "41700000_BF800000_C9000000_48FFFFE0"},
  };
  for (const auto& [uimm, packed, unpacked] : unpacks) {
    cases.push_back({fmt::format("vupkd3d128 {}", uimm),
                     {fmt::format("vupkd3d128 v3, v1, {}", uimm)},
                     "v1=" + packed,
                     {{"", "v3=" + unpacked}},
                     {}});
    cases.push_back({fmt::format("vupkd3d128 {} in place", uimm),
                     {fmt::format("vupkd3d128 v1, v1, {}", uimm)},
                     "v1=" + packed,
                     {{"", "v1=" + unpacked}},
                     {}});
  }

  // vpkd3d128 type, pack, shift; lanes in guest order x, y, z, w.
  const std::tuple<int, int, int, std::string, std::string> packs[] = {
      // Colour bytes of lanes biased at 3.0f: w, x, y, z from the top.
      {0, 1, 0, "404000FF_40400040_40400001_40400080", "AAAAAAAA_BBBBBBBB_CCCCCCCC_80FF4001"},
      // A NaN gives 0, lanes above the top byte 0xFF, lanes below 3.0f 0.
      {0, 1, 0, "7FC00000_501502F9_40000000_40400080", "AAAAAAAA_BBBBBBBB_CCCCCCCC_8000FF00"},
      {0, 2, 1, "404000FF_40400040_40400001_40400080", "AAAAAAAA_00000000_80FF4001_DDDDDDDD"},
      {0, 3, 3, "404000FF_40400040_40400001_40400080", "AAAAAAAA_BBBBBBBB_CCCCCCCC_00000000"},
      {0, 1, 3, "404000FF_40400040_40400001_40400080", "80FF4001_BBBBBBBB_CCCCCCCC_DDDDDDDD"},
      // Shorts clamp to -32767..32767; a negative float lies far below 3.0f.
      {1, 1, 0, "40409C40_BF800000_11111111_22222222", "AAAAAAAA_BBBBBBBB_CCCCCCCC_7FFF8001"},
      {1, 1, 2, "40400005_403FFFFB_11111111_22222222", "AAAAAAAA_0005FFFB_CCCCCCCC_DDDDDDDD"},
      // 2-10-10-10 of the unpacked values above gives the word back; lanes
      // beyond the field ranges clamp, a NaN gives 0.
      {2, 1, 0, "40400005_403FFFFF_403FFE00_3F800002", "AAAAAAAA_BBBBBBBB_CCCCCCCC_A00FFC05"},
      {2, 1, 0, "40500000_00000000_7FC00000_40400000", "AAAAAAAA_BBBBBBBB_CCCCCCCC_C00801FF"},
      // Halves, truncated; NaN and magnitudes above 65504 give 0x7FFF.
      {3, 1, 0, "3F800000_C0000000_11111111_22222222", "AAAAAAAA_BBBBBBBB_CCCCCCCC_3C00C000"},
      {3, 1, 0, "477FF000_7FC00000_11111111_22222222", "AAAAAAAA_BBBBBBBB_CCCCCCCC_7FFF7FFF"},
      {3, 1, 0, "35800000_80000000_11111111_22222222", "AAAAAAAA_BBBBBBBB_CCCCCCCC_00108000"},
      {4, 2, 0, "40400001_403FFFFF_BF800000_40409C40", "AAAAAAAA_BBBBBBBB_0001FFFF_80017FFF"},
      {4, 2, 2, "40400001_403FFFFF_BF800000_40409C40", "0001FFFF_80017FFF_CCCCCCCC_DDDDDDDD"},
      // Shift 3: only the halfwords inside the register (z and w).
      {4, 2, 3, "40400001_403FFFFF_BF800000_40409C40", "80017FFF_BBBBBBBB_CCCCCCCC_DDDDDDDD"},
      {5, 2, 0, "3F800000_C0000000_477FE000_3F000000", "AAAAAAAA_BBBBBBBB_3C00C000_7BFF3800"},
      // 20-20-20-4 of the unpacked values above; a NaN gives 0, lanes beyond
      // 32 bits saturate before the field bits are kept.
      {6, 2, 0, "41700000_BF800000_C9000000_48FFFFE0", "AAAAAAAA_BBBBBBBB_FFFFFF80_0007FFFF"},
      {6, 2, 2, "7FC00000_501502F9_D01502F9_40200000", "0FFFFF00_00000002_CCCCCCCC_DDDDDDDD"},
  };
  for (const auto& [type, pack, shift, lanes, result] : packs) {
    cases.push_back({fmt::format("vpkd3d128 {} {} {} of {}", type, pack, shift, lanes),
                     {fmt::format("vpkd3d128 v3, v1, {}, {}, {}", type, pack, shift)},
                     fmt::format("{} v1={}", kD, lanes),
                     {{"", "v3=" + result}},
                     {}});
  }

  // The halfword packs with vD the same register as vB read the values vB
  // held before the instruction.
  const std::tuple<int, int, int, std::string, std::string> in_place[] = {
      {3, 1, 3, "BF800000_40000000_11111111_22222222", "BC004000_40000000_11111111_22222222"},
      {4, 2, 1, "40400001_403FFFFF_BF800000_40409C40", "40400001_0001FFFF_80017FFF_40409C40"},
      {5, 2, 2, "BF800000_40000000_477FE000_3F000000", "BC004000_7BFF3800_477FE000_3F000000"},
  };
  for (const auto& [type, pack, shift, lanes, result] : in_place) {
    cases.push_back({fmt::format("vpkd3d128 {} {} {} in place", type, pack, shift),
                     {fmt::format("vpkd3d128 v1, v1, {}, {}, {}", type, pack, shift)},
                     "v1=" + lanes,
                     {{"", "v1=" + result}},
                     {}});
  }
  return cases;
}

class VectorNative : public ::testing::Test {
 protected:
  void SetUp() override {
    if (BuildToolchain().clangxx.empty()) GTEST_SKIP() << "clang++ was not found by the build";
  }
};

TEST_F(VectorNative, HandComputedTablesOfInstructionsQemuDoesNotKnow) {
  const std::vector<HandCase> hand = HandCases();
  std::vector<NativeCase> cases;
  for (const HandCase& c : hand) {
    NativeCase native{c.name, c.code, c.setup, {}, c.watches};
    for (const HandRow& row : c.rows) native.rows.push_back(row.input);
    cases.push_back(std::move(native));
  }
  auto results = RunNativeCases(cases);
  ASSERT_TRUE(results) << results.error().message;
  EXPECT_EQ(results->problem, "");
  for (size_t k = 0; k < results->runs.size(); ++k) {
    const gt::Run& run = results->runs[k];
    const HandCase& c = hand[run.case_index];
    const HandRow& row = c.rows[run.row];
    SCOPED_TRACE(fmt::format("[{}] row {}: {}", c.name, run.row + 1, row.input));
    ASSERT_TRUE(results->outputs[k].has_value());
    auto differences = CompareWithExpected(run, *results->outputs[k], row.expected);
    ASSERT_TRUE(differences) << differences.error().message;
    EXPECT_EQ(fmt::format("{}", fmt::join(*differences, "\n")), "");
  }
}

// Every 10-bit field value of x, y and z (the same in all three) and every
// w: vupkd3d128 then vpkd3d128 gives the word back, but for x = -512,
// which unpacks to a NaN (and packs to 0).
TEST_F(VectorNative, TwoTenTenTenPackOfEveryUnpackedValueGivesTheFieldBack) {
  NativeCase round_trip{"2-10-10-10 round trip", {"vupkd3d128 v2, v1, 8", "vpkd3d128 v3, v2, 2, 1, 0"}, "", {}, {}};
  std::vector<uint32_t> words;
  for (uint32_t field = 0; field < 1024; ++field) {
    const uint32_t word = (field & 3) << 30 | field << 20 | field << 10 | field;
    words.push_back(word);
    round_trip.rows.push_back(fmt::format("v1=00000000_00000000_00000000_{:08X}", word));
  }
  auto results = RunNativeCases({round_trip});
  ASSERT_TRUE(results) << results.error().message;
  EXPECT_EQ(results->problem, "");
  for (size_t k = 0; k < words.size(); ++k) {
    ASSERT_TRUE(results->outputs[k].has_value());
    const auto& v3 = results->outputs[k]->state.vr[3];
    const uint32_t packed = uint32_t(v3[12]) << 24 | uint32_t(v3[13]) << 16 | uint32_t(v3[14]) << 8 | v3[15];
    const uint32_t wanted = k == 512 ? words[k] & ~0x3FFu : words[k];
    EXPECT_EQ(packed, wanted) << fmt::format("field 0x{:03X}", k);
  }
}

// The estimates compute exactly (vrefp, vrsqrtefp), by a polynomial
// (vexptefp) or through log2f (vlogefp); each is checked lane by lane against
// libm with a relative tolerance, in both its VMX and VMX128 form. Invalid
// operations give any quiet NaN (the host's default NaN is negative, the
// guest's positive).
struct Estimate {
  std::string vmx;
  std::string vmx128;
  std::function<double(double)> reference;
  double tolerance;
};

float Lane(const RunOutput& output, int reg, int lane) {
  const auto& bytes = output.state.vr[reg];
  return std::bit_cast<float>(uint32_t(bytes[4 * lane]) << 24 | uint32_t(bytes[4 * lane + 1]) << 16 |
                              uint32_t(bytes[4 * lane + 2]) << 8 | bytes[4 * lane + 3]);
}

bool QuietNan(float value) { return std::isnan(value) && (std::bit_cast<uint32_t>(value) & 0x00400000) != 0; }

TEST_F(VectorNative, EstimatesAgreeWithLibmWithinTheirTolerance) {
  const Estimate estimates[] = {
      {"vrefp", "vrefp128", [](double x) { return 1.0 / x; }, 0x1p-23},
      {"vrsqrtefp", "vrsqrtefp128", [](double x) { return 1.0 / std::sqrt(x); }, 0x1p-22},
      {"vexptefp", "vexptefp128", [](double x) { return std::exp2(x); }, 0x1p-20},
      {"vlogefp", "vlogefp128", [](double x) { return std::log2(x); }, 0x1p-22},
  };
  const std::vector<float> inputs = {1.0f,   2.0f,    0.5f,     3.0f,    -3.0f,    0.1f,   10.5f,  -10.25f,
                                     100.0f, -100.0f, 0.0f,     -0.0f,   1e-30f,   1e30f,  127.5f, -126.5f,
                                     128.0f, 200.0f,  -127.0f,  -500.0f, INFINITY, -INFINITY, NAN,  -1.0f};
  std::vector<std::string> rows;
  for (size_t i = 0; i < inputs.size(); i += 4) {
    std::string row = "v1=";
    for (size_t k = i; k < i + 4; ++k) row += fmt::format("{:08X}", std::bit_cast<uint32_t>(inputs[k]));
    rows.push_back(row);
  }
  std::vector<NativeCase> cases;
  for (const Estimate& e : estimates) {
    cases.push_back({e.vmx, {e.vmx + " v3, v1"}, "", rows, {}});
    cases.push_back({e.vmx128, {e.vmx128 + " v100, v1", "vor128 v3, v100, v100"}, "", rows, {}});
  }
  auto results = RunNativeCases(cases);
  ASSERT_TRUE(results) << results.error().message;
  EXPECT_EQ(results->problem, "");
  for (size_t k = 0; k < results->runs.size(); ++k) {
    const gt::Run& run = results->runs[k];
    const Estimate& e = estimates[run.case_index / 2];
    ASSERT_TRUE(results->outputs[k].has_value());
    for (int lane = 0; lane < 4; ++lane) {
      const float x = inputs[4 * run.row + lane];
      const float got = Lane(*results->outputs[k], 3, lane);
      // Flush mode: the reference of a denormal result is 0.
      double want = e.reference(x);
      if (std::abs(want) < std::numeric_limits<float>::min()) want = 0.0 * want;
      SCOPED_TRACE(fmt::format("{} of {}: {} (wanted {})", cases[run.case_index].name, x, got, want));
      if (std::isnan(want)) {
        EXPECT_TRUE(QuietNan(got));
      } else if (std::isinf(want) || want == 0.0 || std::abs(want) > std::numeric_limits<float>::max()) {
        EXPECT_EQ(double(got), static_cast<double>(static_cast<float>(want)));
      } else {
        EXPECT_LE(std::abs(got - want), e.tolerance * std::abs(want));
      }
    }
  }
}

// Invalid operations give a quiet NaN, whatever its sign.
TEST_F(VectorNative, InvalidOperationsGiveAQuietNan) {
  const std::string operands = "v1=7F800000_00000000_FF800000_7F800000 v2=FF800000_7F800000_7F800000_7F800000";
  const std::vector<NativeCase> cases = {
      {"vaddfp", {"vaddfp v3, v1, v2"}, operands, {""}, {}},
      {"vsubfp128", {"vsubfp128 v3, v1, v1"}, operands, {""}, {}},
      {"vmulfp128", {"vmulfp128 v3, v1, v2", "vmulfp128 v4, v2, v1"}, operands, {""}, {}},
      {"vmaddfp", {"vmaddfp v3, v1, v2, v2"}, operands, {""}, {}},
  };
  auto results = RunNativeCases(cases);
  ASSERT_TRUE(results) << results.error().message;
  EXPECT_EQ(results->problem, "");
  // vaddfp: inf + -inf, and -inf + inf in lane 2; vsubfp128: inf - inf in
  // lanes 0, 2 and 3; vmulfp128: 0 * inf in lane 1; vmaddfp: lane 1
  // (0 * inf) and lane 2 (-inf + inf).
  const std::vector<std::vector<int>> nan_lanes = {{0, 2}, {0, 2, 3}, {1}, {1, 2}};
  for (size_t k = 0; k < results->runs.size(); ++k) {
    ASSERT_TRUE(results->outputs[k].has_value());
    for (int lane : nan_lanes[k]) {
      EXPECT_TRUE(QuietNan(Lane(*results->outputs[k], 3, lane))) << cases[k].name << " lane " << lane;
    }
  }
  EXPECT_TRUE(QuietNan(Lane(*results->outputs[2], 4, 1)));
}

}  // namespace
}  // namespace gt
