// `codegen` over a real executable against `objdump -d` over the same code:
// a C program of a few thousand generated functions (loops over arrays,
// dense switches, calls, floating point, structures, 64-bit arithmetic) is
// compiled at -O2 by the PowerPC cross compiler until its code passes 1 MB,
// wrapped into an XEX2 file by the fixture builder, recompiled by the
// project recompiler, and disassembled by objdump from the linked ELF file.
// Prints both times (the best of `kBenchRounds` runs each) and their ratio.

#include <random>

#include "bench_support.h"
#include "zav/error_codes.h"
#include "zav/logging.h"

namespace {

using namespace bench;

// The ratio at commit 917435e, before emission and writing were reworked,
// measured by this program on the machine the figures of the README come
// from.
constexpr double kRatioBefore = 2.41;
constexpr double kGoal = 0.6;

constexpr size_t kWantedCodeBytes = size_t{1} << 20;

// The flags of the end-to-end corpus: self-contained big-endian code
// without a C library (see tests/e2e/corpus_build.cpp).
const std::vector<std::string> kCompileFlags = {
    "-O2", "-fno-pic", "-fno-pie", "-msdata=none", "-mcpu=7400", "-mno-altivec", "-mabi=altivec",
    "-mno-vrsave", "-fno-math-errno", "-ffreestanding", "-fno-tree-loop-distribute-patterns", "-mno-multiple",
    "-fno-asynchronous-unwind-tables", "-fno-stack-protector", "-w"};

// The C source of `count` functions fn0 ... fn<count-1> (register names
// such as f1 are no labels for the assembler); each calls one
// before it, so the call graph reaches every kind from every other.
std::string Program(uint32_t count) {
  std::mt19937 random(20240617);
  const auto pick = [&](uint32_t below) { return random() % below; };
  std::string c =
      "typedef unsigned int u32; typedef int i32; typedef unsigned short u16; typedef unsigned char u8;\n"
      "typedef unsigned long long u64; typedef long long i64;\n"
      "struct S { u32 a; u16 b; u8 c; signed char d; u32 e[4]; double f; };\n"
      "static u32 data[64]; static struct S pool[64]; static double wave[32];\n"
      "u32 fn0(u32 a, u32 b, u32 c) { return a * 3 + b - c; }\n";
  for (uint32_t n = 1; n < count; ++n) {
    const uint32_t callee = pick(n);
    const uint32_t k1 = random(), k2 = random() | 1, k3 = 1u << pick(32);
    switch (pick(6)) {
      case 0:
        c += fmt::format(
            "u32 fn{0}(u32 a, u32 b, u32 c) {{\n  u32 acc = a ^ 0x{2:X}u;\n"
            "  for (u32 i = 0; i < (b & 15) + 3; ++i) {{\n"
            "    acc = ((acc << 3) | (acc >> 29)) + data[(i + c) & 63] * 0x{3:X}u;\n"
            "    if (acc & 0x{4:X}u) acc ^= b; else acc -= c;\n    data[i & 63] = acc;\n  }}\n"
            "  return acc + fn{1}(acc, b, c);\n}}\n",
            n, callee, k1, k2, k3);
        break;
      case 1:
        c += fmt::format(
            "u32 fn{0}(u32 op, u32 a, u32 b) {{\n  switch (op & 15) {{\n"
            "    case 0: return a + b * {2}u;\n    case 1: return a - (b >> 3);\n"
            "    case 2: return a * b + {3}u;\n    case 3: return a & ~b;\n    case 4: return a | (b << 2);\n"
            "    case 5: return (a ^ b) + data[a & 63];\n    case 6: return a / (b | 1);\n"
            "    case 7: return a % (b | 3);\n    case 8: return (i32)a >> (b & 31);\n"
            "    case 9: return fn{1}(b, a, op);\n    case 10: return a << (b & 7);\n"
            "    case 11: return pool[b & 63].a + a;\n    default: return fn{1}(a, b, op) ^ {4}u;\n  }}\n}}\n",
            n, callee, k1 & 0xFFFF, k2, k3);
        break;
      case 2:
        c += fmt::format(
            "static double gn{0}(double x, double y, u32 n) {{\n  double s = x;\n"
            "  for (u32 i = 0; i < n; ++i) s = s * {2}.0 / 65536.0 + y / (s * s + 1.5) - wave[i & 31];\n"
            "  wave[n & 31] = s;\n  return s;\n}}\n"
            "u32 fn{0}(u32 a, u32 b, u32 c) {{\n"
            "  double r = gn{0}((double)(i32)(a & 0xFFFF), (double)(i32)(b & 0xFFF), (c & 7) + 1);\n"
            "  return (u32)(i32)r + fn{1}(a, c, b);\n}}\n",
            n, callee, k1 & 0xFFFF);
        break;
      case 3:
        c += fmt::format(
            "u32 fn{0}(u32 a, u32 b, u32 c) {{\n  struct S* s = &pool[a & 63];\n"
            "  s->a += b;\n  s->b ^= (u16)c;\n  s->c = (u8)(s->c + a);\n  s->d = (signed char)(b >> 24);\n"
            "  s->e[b & 3] = s->a * s->c + 0x{2:X}u;\n  s->f = s->f * 0.5 + (double)s->d;\n"
            "  if (s->e[c & 3] > 0x{3:X}u) return fn{1}(s->e[c & 3], s->b, s->d);\n"
            "  return s->e[(a + c) & 3] + (u32)s->d;\n}}\n",
            n, callee, k1, k2);
        break;
      case 4:
        c += fmt::format(
            "u32 fn{0}(u32 a, u32 b, u32 c) {{\n  u64 x = ((u64)a << 32) | b;\n"
            "  x = x * 0x{2:X}{3:08X}ull + c;\n  x ^= x >> 17;\n  i64 y = (i64)x >> (c & 31);\n"
            "  if (y < 0) x += (u64)fn{1}((u32)y, a, b);\n  return (u32)(x >> 7) + (u32)x / (c | 1);\n}}\n",
            n, callee, k1, k2);
        break;
      default:
        c += fmt::format(
            "u32 fn{0}(u32 a, u32 b, u32 c) {{\n  u32 r = 0;\n"
            "  while (a != 0 && r < 64) {{\n    r += ((a & b) >> 3) & 7;\n"
            "    a = (a >> 1) ^ (-(a & 1) & 0x{2:X}u);\n    b = (b << 5) | (b >> 27);\n  }}\n"
            "  return r == 0x{3:X}u ? fn{1}(b, c, r) : r + c;\n}}\n",
            n, callee, k1, k2 & 0xFF);
        break;
    }
  }
  return c;
}

struct Guest {
  GuestBuild build;
  uint32_t functions = 0;
  double compile_seconds = 0;
};

zav::Expected<Guest> BuildProgram(const fs::path& root) {
  uint32_t count = 5200;
  for (int attempt = 0; attempt < 4; ++attempt) {
    std::ofstream(root / "program.c") << Program(count);
    std::vector<std::string> compile = {"powerpc-linux-gnu-gcc", "-S", "-o", (root / "program.s").string()};
    compile.insert(compile.end(), kCompileFlags.begin(), kCompileFlags.end());
    compile.push_back((root / "program.c").string());
    const auto start = Clock::now();
    if (auto compiled = zav::fixture::RunProgram(compile, root / "compile.log"); !compiled) {
      return std::unexpected(compiled.error());
    }
    const double compile_seconds = Seconds(start, Clock::now());
    auto built = BuildGuest("asm_file program.s\n", root);
    if (!built) return std::unexpected(built.error());
    if (built->code_bytes >= kWantedCodeBytes) return Guest{*built, count, compile_seconds};
    count = static_cast<uint32_t>(count * (1.05 * kWantedCodeBytes / static_cast<double>(built->code_bytes)) + 1);
  }
  return zav::MakeError(zav::error_code::kOperationFailed, "the program stays below {} bytes of code", kWantedCodeBytes);
}

}  // namespace

int main() {
  zav::InitLogging(zav::BuildLogConfig(nullptr, "error", {}));
  const fs::path root = fs::temp_directory_path() / fmt::format("gcc-executable-bench-{}", ::getpid());
  fs::create_directories(root);

  const auto guest = BuildProgram(root);
  if (!guest) {
    std::printf("cannot build the program: %s\n", guest.error().message.c_str());
    return 1;
  }
  std::printf("program: %u functions compiled at -O2 in %.1f s, %.2f MB of code, XEX file %.2f MB\n",
              guest->functions, guest->compile_seconds,
              static_cast<double>(guest->build.code_bytes) / (1024.0 * 1024.0),
              static_cast<double>(guest->build.xex_bytes) / (1024.0 * 1024.0));

  ReleaseFreeMemory();
  const fs::path manifest = WriteManifest(root, "program");
  // Rounds of codegen, each the first and only run of a process forked
  // from this one, alternating with objdump so that both see the same load
  // of the machine; for each its fastest run.
  const Measurement codegen = InChildProcess([&]() -> std::optional<Figures> {
    std::error_code ignored;
    fs::remove_all(root / "project" / "out", ignored);
    std::unique_ptr<zav::codegen::ProjectRecompiler> recompiler;
    const auto start = Clock::now();
    const auto run = Recompile(manifest, nullptr, recompiler);
    if (!run) {
      std::printf("recompilation failed: %s\n", run.error().message.c_str());
      return std::nullopt;
    }
    return Figures{{"seconds", Seconds(start, Clock::now())},
                   {"written", static_cast<double>(recompiler->written.size())}};
  });
  const auto best = BestOfRounds(kBenchRounds, {codegen, Objdump(guest->build.elf)});
  if (!best || (*best)[0].size() != 2) return 1;
  const double seconds = (*best)[0][0].second;
  const double objdump = (*best)[1][0].second;
  const double ratio = seconds / objdump;
  std::printf("codegen: %.3f s (%.0f files written), objdump -d over the same code: %.3f s (best of %d each, "
              "alternating; codegen in fresh processes)\n",
              seconds, (*best)[0][1].second, objdump, kBenchRounds);
  std::printf("codegen / objdump -d: %.2f (goal at most %.2f; at 917435e: %.2f)\n", ratio, kGoal, kRatioBefore);

  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
