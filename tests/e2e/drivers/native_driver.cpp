// The native side of the end-to-end suite: runs the translated functions of
// a generated project on the run table of a file (layout in e2e_layout.h)
// over a guest memory that holds the image, and writes one record per run
// to standard output, flushed at once, so that a run that crashes leaves the
// records before it. Linked with the project's generated sources, whose
// image description and function mappings it reads.
//
// Usage: driver IMAGE-FILE RUN-TABLE-FILE [SKIPPED-RUN...]
// Skipped runs (indexes) are passed over: neither performed nor reported.

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <set>
#include <vector>

#include <xmmintrin.h>

#include <zav/image_info.h>
#include <zav/ppc.h>

#include "e2e_layout.h"

// Performs the runs in table order over one memory mapping that is indexed by guest address. The
// start of main loads the image and fills the dispatch slots, which must be done before the first
// call because Slot is how a run finds its function. Each run then gets its blocks copied in, a
// fresh context from SetInputs, the call, and a record from AppendResults plus the watched bytes.
// Registers start anew for every run, but memory does not: what one run writes stays for the next.
extern const zav::PPCImageInfo PPCImageConfig;
extern PPCFuncMapping PPCFuncMappings[];

namespace {

// Building the value from bytes works at any alignment and host byte order; the casts keep the
// shift by 24 out of signed int.
uint32_t Read32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint64_t Read64(const uint8_t* p) { return uint64_t(Read32(p)) << 32 | Read32(p + 4); }
void Append32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (24 - 8 * i)));
}
void Append64(std::vector<uint8_t>& out, uint64_t v) {
  Append32(out, uint32_t(v >> 32));
  Append32(out, uint32_t(v));
}

// A file that cannot be opened gives an empty vector, which the size checks in main reject.
std::vector<uint8_t> ReadFile(const char* path) {
  std::vector<uint8_t> bytes;
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return bytes;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(file);
  return bytes;
}

// The dispatch slot of a guest code address, where the generated code's
// indirect calls look (after the image, one host pointer per code word).
PPCFunc*& Slot(uint8_t* base, uint32_t guest) {
  // A code word has 4 bytes and a host pointer 8, so the offset doubles: code_base + 0x10 is word
  // 4, at byte 0x20 of the table. The product is 64-bit and cannot wrap. The address must lie in
  // the code range.
  return *reinterpret_cast<PPCFunc**>(base + PPCImageConfig.image_base + PPCImageConfig.image_size +
                                      uint64_t(guest - uint32_t(PPCImageConfig.code_base)) * 2);
}

// The order matters: entry i is r14 + i, for the input patterns as well as for the record.
PPCRegister PPCContext::* const kNonVolatileGprs[18] = {
    &PPCContext::r14, &PPCContext::r15, &PPCContext::r16, &PPCContext::r17, &PPCContext::r18, &PPCContext::r19,
    &PPCContext::r20, &PPCContext::r21, &PPCContext::r22, &PPCContext::r23, &PPCContext::r24, &PPCContext::r25,
    &PPCContext::r26, &PPCContext::r27, &PPCContext::r28, &PPCContext::r29, &PPCContext::r30, &PPCContext::r31};
PPCRegister PPCContext::* const kNonVolatileFprs[18] = {
    &PPCContext::f14, &PPCContext::f15, &PPCContext::f16, &PPCContext::f17, &PPCContext::f18, &PPCContext::f19,
    &PPCContext::f20, &PPCContext::f21, &PPCContext::f22, &PPCContext::f23, &PPCContext::f24, &PPCContext::f25,
    &PPCContext::f26, &PPCContext::f27, &PPCContext::f28, &PPCContext::f29, &PPCContext::f30, &PPCContext::f31};
PPCRegister PPCContext::* const kArgGprs[E2E_ARG_GPRS] = {&PPCContext::r3, &PPCContext::r4, &PPCContext::r5,
                                                         &PPCContext::r6, &PPCContext::r7, &PPCContext::r8,
                                                         &PPCContext::r9, &PPCContext::r10};
PPCRegister PPCContext::* const kArgFprs[E2E_ARG_FPRS] = {&PPCContext::f1, &PPCContext::f2, &PPCContext::f3,
                                                         &PPCContext::f4, &PPCContext::f5, &PPCContext::f6,
                                                         &PPCContext::f7, &PPCContext::f8};

void SetInputs(PPCContext& ctx, const uint8_t* run) {
  ctx.r1.u64 = E2E_STACK_TOP;
  for (int i = 0; i < 18; ++i) {
    (ctx.*kNonVolatileGprs[i]).u64 = E2E_NONVOLATILE_GPR(14 + i);
    (ctx.*kNonVolatileFprs[i]).u64 = E2E_NONVOLATILE_FPR(14 + i);
  }
  // The function address takes the first 4 bytes, so the GPRs start at 4 and the FPRs at 4 + 32 =
  // 36. Values are zero-extended to 64 bits.
  for (int i = 0; i < E2E_ARG_GPRS; ++i) (ctx.*kArgGprs[i]).u64 = Read32(run + 4 + 4 * i);
  for (int i = 0; i < E2E_ARG_FPRS; ++i) (ctx.*kArgFprs[i]).u64 = Read64(run + 4 + 4 * E2E_ARG_GPRS + 8 * i);
  ctx.fpscr.storeFromGuest(0);
}

// The frame's output part, as the guest trampoline stores it.
void AppendResults(const PPCContext& ctx, std::vector<uint8_t>& record) {
  // Only the low 32 bits of each GPR are recorded, since the guest side stores words.
  Append32(record, ctx.r1.u32);
  Append32(record, ctx.r3.u32);
  Append32(record, ctx.r4.u32);
  for (auto reg : kNonVolatileGprs) Append32(record, (ctx.*reg).u32);
  const PPCCRRegister* crs[3] = {&ctx.cr2, &ctx.cr3, &ctx.cr4};
  uint32_t cr = 0;
  // The shifts 20, 16 and 12 put each field where the guest CR has it, together E2E_CR_COMPARED; a
  // cr2 of 4 becomes 0x00400000.
  for (int i = 0; i < 3; ++i) cr |= crs[i]->raw() << (20 - 4 * i);
  Append32(record, cr);
  Append64(record, ctx.f1.u64);
  for (auto reg : kNonVolatileFprs) Append64(record, (ctx.*reg).u64);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s IMAGE-FILE RUN-TABLE-FILE [SKIPPED-RUN...]\n", argv[0]);
    return 2;
  }
  std::set<uint32_t> skipped;
  for (int i = 3; i < argc; ++i) skipped.insert(uint32_t(std::strtoul(argv[i], nullptr, 10)));
  const std::vector<uint8_t> image = ReadFile(argv[1]);
  const std::vector<uint8_t> table = ReadFile(argv[2]);
  if (image.size() != PPCImageConfig.image_size || table.size() < 4) {
    std::fprintf(stderr, "cannot read %s and %s\n", argv[1], argv[2]);
    return 2;
  }
  // The last term is the dispatch table: 0x1000 bytes of code need 0x400 pointers, 0x2000 bytes.
  const uint64_t size = PPCImageConfig.image_base + PPCImageConfig.image_size + 2 * PPCImageConfig.code_size;
  // At least 4 GiB, so that any 32-bit guest address falls inside the mapping. Anonymous pages
  // read as zero, which leaves unfilled slots null for the check before the call.
  void* memory = mmap(nullptr, size > (1ull << 32) ? size : 1ull << 32, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (memory == MAP_FAILED) {
    std::perror("mmap of guest memory");
    return 2;
  }
  uint8_t* base = static_cast<uint8_t*>(memory);
  std::copy(image.begin(), image.end(), base + PPCImageConfig.image_base);
  for (const PPCFuncMapping* m = PPCFuncMappings; m->host != nullptr; ++m) {
    // The table has slots only for code_size bytes of code, so other mappings get none.
    if (m->guest - PPCImageConfig.code_base < PPCImageConfig.code_size) Slot(base, m->guest) = m->host;
  }

  const uint8_t* cursor = table.data();
  const uint32_t runs = Read32(cursor);
  cursor += 4;
  for (uint32_t run = 0; run < runs; ++run) {
    const uint8_t* inputs = cursor;
    cursor += 4 + 4 * E2E_ARG_GPRS + 8 * E2E_ARG_FPRS;
    const uint32_t blocks = Read32(cursor);
    cursor += 4;
    for (uint32_t b = 0; b < blocks; ++b) {
      const uint32_t address = Read32(cursor), length = Read32(cursor + 4);
      // The cast wraps the address at 4 GiB, as 32-bit guest arithmetic does.
      for (uint32_t i = 0; i < length; ++i) base[uint32_t(address + i)] = cursor[8 + i];
      // Steps over the 8-byte header and the padded data: a length of 5 advances 8 + 8 = 16.
      cursor += 8 + ((length + 3) & ~3u);
    }
    const uint32_t watches = Read32(cursor);
    const uint8_t* watch = cursor + 4;
    cursor = watch + 8 * watches;

    // Comes after the parsing because cursor must already stand at the next run. The blocks of a
    // skipped run have been written to memory all the same.
    if (skipped.contains(run)) continue;
    PPCFunc* function = Slot(base, Read32(inputs));
    if (function == nullptr) {
      std::fprintf(stderr, "run %u: no translated function at 0x%08X\n", run, Read32(inputs));
      continue;
    }
    PPCContext ctx{};
    // MXCSR belongs to the thread, not to ctx, so without this a run would inherit the modes and
    // flags left by the one before.
    _mm_setcsr(0x1F80);
    SetInputs(ctx, inputs);
    try {
      function(ctx, base);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "run %u: %s\n", run, e.what());
      continue;
    }

    std::vector<uint8_t> record;
    Append32(record, run);
    AppendResults(ctx, record);
    for (uint32_t w = 0; w < watches; ++w) {
      const uint32_t address = Read32(watch + 8 * w), length = Read32(watch + 8 * w + 4);
      for (uint32_t i = 0; i < length; ++i) record.push_back(base[uint32_t(address + i)]);
    }
    // The part before the watched bytes is 244 long, a multiple of 4, so rounding the whole pads
    // just as the guest does: 5 watched bytes make 249, then 252.
    record.resize((record.size() + 3) & ~size_t{3});
    std::fwrite(record.data(), 1, record.size(), stdout);
    std::fflush(stdout);
  }
  // Runs without a function or ended by a caught exception do not change the exit status; they
  // show as messages and absent records.
  return 0;
}
