// Loads a large XEX2 image (tens of MB of code) in three variants, raw,
// basic-compressed, and basic-compressed and encrypted, and prints the load
// speed and the heap the load needed, in multiples of the image size. The
// loader copies the image at most twice (reading the file, decoding it), so
// the peak stays near file size + image size.
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <vector>

#include <fmt/format.h>

#include "builder.h"
#include "zav/runtime/xex_module.h"

namespace {

std::atomic<size_t> g_heap{0};
std::atomic<size_t> g_peak{0};

void Track(void* block) {
  if (block == nullptr) return;
  const size_t now = g_heap += malloc_usable_size(block);
  size_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}

// 8 functions of 128 bytes per repetition, with zero padding between
// groups, so that basic compression has runs to drop.
std::string Description(std::string_view variant, int groups) {
  return fmt::format(R"({}
asm
	.text
	.macro body
	.type fn_\@, @function
fn_\@:
	mflr r12
	stw r12, -8(r1)
	.rept 28
	addi r3, r3, 1
	.endr
	mtlr r12
	blr
	.size fn_\@, .-fn_\@
	.endm
	.rept {}
	body
	body
	body
	body
	body
	body
	body
	body
	.space 256
	.endr
end
)",
                     variant, groups);
}

}  // namespace

void* operator new(size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  Track(block);
  return block;
}
void operator delete(void* block) noexcept {
  if (block != nullptr) g_heap -= malloc_usable_size(block);
  std::free(block);
}
void operator delete(void* block, size_t) noexcept { operator delete(block); }

int main(int argc, char** argv) {
  // Large blocks always come fresh from the system, as in a program's one real
  // load, instead of from pages an earlier run left behind.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  const int groups = argc > 1 ? std::atoi(argv[1]) : 24000;  // 24000 x 1280 bytes: about 29 MB
  const int repeats = 5;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "xex-load-bench";
  std::filesystem::create_directories(folder);
  fmt::print("{:<24} {:>9} {:>9} {:>7} {:>16}\n", "variant", "image MB", "file MB", "MB/s",
             "peak heap/image");
  const std::pair<const char*, const char*> variants[] = {
      {"raw", "compression none"},
      {"basic", "compression basic"},
      {"basic, encrypted", "compression basic\nencryption retail"}};
  for (const auto& [name, variant] : variants) {
    auto bytes = zav::fixture::BuildXex(Description(variant, groups), folder);
    if (!bytes) {
      fmt::print(stderr, "cannot build the fixture: {}\n", bytes.error().message);
      return 1;
    }
    const std::filesystem::path path = folder / "bench.xex";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    std::vector<double> seconds;
    size_t image_size = 0, peak = 0;
    for (int i = -1; i < repeats; ++i) {  // the first run brings the file into the cache
      const size_t before = g_heap.load();
      g_peak = before;
      const auto start = std::chrono::steady_clock::now();
      auto module = zav::runtime::XexModule::LoadFile(path, "bench.xex");
      const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (i >= 0) seconds.push_back(elapsed);
      if (!module) {
        fmt::print(stderr, "load failed: {}\n", module.error().message);
        return 1;
      }
      image_size = (*module)->image_size();
      peak = g_peak.load() - before;
    }
    std::sort(seconds.begin(), seconds.end());
    const double megabytes = static_cast<double>(image_size) / (1 << 20);
    fmt::print("{:<24} {:>9.1f} {:>9.1f} {:>7.0f} {:>16.2f}\n", name, megabytes,
               static_cast<double>(bytes->size()) / (1 << 20), megabytes / seconds[repeats / 2],
               static_cast<double>(peak) / static_cast<double>(image_size));
  }
  std::filesystem::remove_all(folder);
  return 0;
}
