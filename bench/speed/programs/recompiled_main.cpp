// The host program of the speed benchmark's generated project, in place of
// the application that `corvane init` writes: it puts the guest executable's
// image (a file that the benchmark extracts from it) into a guest memory of
// 4 GB, with the dispatch table of indirect calls after it, and calls the
// translation of the entry point, bench_run, as the guest would: the kernel
// number, the repetitions and the guest work area in r3 to r5. Prints the
// checksum that bench_run returns, in hexadecimal.
//
// Usage: PROGRAM IMAGE KERNEL REPS

#include <sys/mman.h>
#include <zav/image_info.h>
#include <zav/ppc.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "kernels.h"

extern const zav::PPCImageInfo PPCImageConfig;
extern PPCFuncMapping PPCFuncMappings[];
ZAV_EXTERN(xstart);

namespace {

// Reads the image file to the image's base; false when it has another size.
bool LoadImage(const char* path, uint8_t* base) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  const size_t size = std::fread(base + PPCImageConfig.image_base, 1, PPCImageConfig.image_size, file);
  const bool complete = size == PPCImageConfig.image_size && std::fgetc(file) == EOF;
  std::fclose(file);
  return complete;
}

// The slot of a guest code address in the dispatch table (one host pointer
// per code word, after the image).
PPCFunc*& Slot(uint8_t* base, uint32_t guest) {
  return *reinterpret_cast<PPCFunc**>(base + PPCImageConfig.image_base + PPCImageConfig.image_size +
                                      uint64_t(guest - uint32_t(PPCImageConfig.code_base)) * 2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s IMAGE KERNEL REPS\n", argv[0]);
    return 2;
  }
  void* memory = mmap(nullptr, 1ull << 32, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (memory == MAP_FAILED) {
    std::perror("mmap of guest memory");
    return 2;
  }
  uint8_t* base = static_cast<uint8_t*>(memory);
  if (!LoadImage(argv[1], base)) {
    std::fprintf(stderr, "%s is not the image of this program's executable\n", argv[1]);
    return 2;
  }
  for (const PPCFuncMapping* m = PPCFuncMappings; m->host != nullptr; ++m) {
    if (m->guest - PPCImageConfig.code_base < PPCImageConfig.code_size) Slot(base, m->guest) = m->host;
  }

  PPCContext ctx{};
  ctx.r1.u64 = BENCH_GUEST_STACK_TOP - 64;
  ctx.r3.u64 = std::strtoul(argv[2], nullptr, 10);
  ctx.r4.u64 = std::strtoul(argv[3], nullptr, 10);
  ctx.r5.u64 = BENCH_GUEST_WORK;
  ctx.fpscr.storeFromGuest(0);
  try {
    xstart(ctx, base);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "the guest code stopped: %s\n", e.what());
    return 1;
  }
  std::printf("%08x\n", ctx.r3.u32);
  return 0;
}
